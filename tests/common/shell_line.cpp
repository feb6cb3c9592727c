/*
 * Assembles the app context over fake servers and in-memory stores, signs it in, and then lets a
 * test choose the profile and the state of the catalogue. The order matters: the saved line is in
 * place before the session starts, and the chosen profile is in the preferences before the profile
 * store attaches. Asynchronous session and catalogue steps are awaited here, so a test continues
 * with them finished.
 */
#include "shell_line.h"

#include <QDir>
#include <QFile>
#include <chrono>

#include "core/await.h"
#include "core/catalog.h"
#include "core/session.h"

ShellLine::ShellLine() {
    // The lambda reads status and expiry at each request, so a test that changes them alters the
    // next answer without rebuilding anything.
    xtream.handler = [this](const FakeHttp::Request &r) {
        // Only the account request, which carries no action, is answered; player_api.php with any
        // non-empty action gets a 404.
        if (r.url.path() != QLatin1String("/player_api.php") || !r.queryValue("action").isEmpty())
            return FakeHttp::Reply{404, "{}"};
        Json info = Json::object();
        info["auth"] = 1;
        info["status"] = status.toStdString();
        if (expiry > 0) info["exp_date"] = std::to_string(expiry);
        Json answer = Json::object();
        answer["user_info"] = info;
        answer["server_info"] = Json::object();
        return FakeHttp::Reply{200, QByteArray::fromStdString(answer.dump())};
    };
    prefs.values.insert("user", "linea");
    prefs.values.insert("dns", xtream.base());
    creds.values.insert("pass", "clave");
    context = std::make_unique<AppContext>(&prefs, &creds, panel.baseUrl());
    awaitSync(context->session()->init());
    context->catalog()->setCacheRoot(dir.filePath("cache"));
    ProfileStore *store = context->profiles();
    store->setPullSpacing(std::chrono::milliseconds(0));
    // An hour is far longer than a test runs, so a delayed upload does not start by itself in the
    // middle of one.
    store->setUploadDelay(std::chrono::hours(1));
}

Profile ShellLine::attachWith(const QString &name, bool kid) {
    Profile p;
    if (!name.isEmpty()) {
        p.id = panel.addProfile(account(), name, kid);
        p.name = name;
        p.color = QString::fromUtf8("#1E88E5");
        p.kid = kid;
        // These keys describe the choice as already made, so they must be stored before attach()
        // below. With an empty name none is written and the returned profile keeps its defaults.
        prefs.values.insert("pf_account", account());
        prefs.values.insert("pf_id", p.id);
        prefs.values.insert("pf_name", p.name);
        prefs.values.insert("pf_color", p.color);
        prefs.values.insert("pf_kid", kid);
    }
    context->profiles()->attach();
    return p;
}

// Adds the profile to the panel only: neither the preferences nor the store is touched. The colour
// is set on the returned copy and is not passed to the panel.
Profile ShellLine::addProfile(const QString &name, bool kid) {
    Profile p;
    p.id = panel.addProfile(account(), name, kid);
    p.name = name;
    p.color = QString::fromUtf8("#F4511E");
    p.kid = kid;
    return p;
}

void ShellLine::catalogueReady(const QHash<QString, QByteArray> &lists) {
    const QString folder = dir.filePath("lists");
    QDir().mkpath(folder);
    for (const auto &kind : Catalog::kinds()) {
        QFile f(folder + QLatin1Char('/') + QLatin1String(kind.key) + QString::fromUtf8(".json"));
        f.open(QIODevice::WriteOnly);
        // A kind missing from the map is written as an empty JSON array, so its file still exists
        // and parses.
        f.write(lists.value(QLatin1String(kind.key), "[]"));
    }
    awaitSync(context->catalog()->loadFolder(folder));
}

void ShellLine::catalogueFailed() {
    awaitSync(context->catalog()->loadFolder(dir.filePath("nothing-here")));
}

QString ShellLine::account() const {
    // Dereferenced unchecked: call it only while the session has an account.
    return *context->session()->account();
}

int ShellLine::pulls() const {
    return panel.requestsFor(QString::fromUtf8("get")).size();
}
