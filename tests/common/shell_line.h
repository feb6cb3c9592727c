#pragma once
// A signed-in line for the shell's tests: an Xtream panel that answers the
// account request, the maker's profiles panel, in-memory preferences and
// credentials, and the app's stores on top of them.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QString>
#include <QTemporaryDir>
#include <chrono>
#include <memory>

#include "core/app_context.h"
#include "core/await.h"
#include "core/catalog.h"
#include "core/profile_store.h"
#include "core/session.h"
#include "fake_http.h"
#include "fake_panel.h"
#include "fake_services.h"

struct ShellLine {
    FakeHttp xtream;
    FakePanel panel;
    MemoryPreferences prefs;
    MemoryCredentials creds;
    QTemporaryDir dir;
    std::unique_ptr<AppContext> context;
    // The account answer: status and expiry (seconds since the epoch, 0 for none).
    QString status = QString::fromUtf8("Active");
    qint64 expiry = 0;

    ShellLine();

    QString account() const;

    // Attaches the profile store with `name` (a panel profile) already
    // chosen on this computer, or with no profile when `name` is empty.
    Profile attachWith(const QString &name, bool kid = false);

    Profile addProfile(const QString &name, bool kid);

    // Makes the catalogue ready from six small lists (empty unless given by
    // kind key), or fails it with a folder that lacks them.
    void catalogueReady(const QHash<QString, QByteArray> &lists = {});
    void catalogueFailed();

    int pulls() const;
    int accountRequests() const { return xtream.count(QString::fromUtf8("/player_api.php")); }
};
