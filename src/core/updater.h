#pragma once
// Self-update from the disk image the maker publishes. The remote
// configuration's "mac" block names the newest build; an offer is taken only
// from https on the panel's own host and only for a build number above the
// running one. The image is streamed to the temporary folder (never held in
// memory), checked against its SHA-256, handed to the system's opener, and
// the app quits so that the viewer can replace it.

#include <QCoroTask>
#include <QString>
#include <chrono>
#include <exception>
#include <functional>
#include <optional>

#include "core/export.h"
#include "core/json.h"

struct MIRAVO_EXPORT UpdateInfo {
    qint64 versionCode = 0;
    QString versionName;
    QString url;
    QString notes;
    QString sha256; // lower case; empty: not verified
    bool operator==(const UpdateInfo &) const = default;
};

class MIRAVO_EXPORT UpdateError : public std::exception {
public:
    explicit UpdateError(QString message) : m_message(std::move(message)), m_utf8(m_message.toUtf8()) {}
    const QString &message() const { return m_message; }
    const char *what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_message;
    QByteArray m_utf8;
};

class MIRAVO_EXPORT Updater {
public:
    static inline const QString mismatchMessage = QStringLiteral("El archivo descargado no coincide");
    static inline const QString installLog = QStringLiteral("instalar: ");
    // Larger answers are not a disk image of this app; they end the download.
    static constexpr qint64 maxImageBytes = qint64(4) * 1024 * 1024 * 1024;

    // The offer in `mac` for a panel at `panelBaseUrl` and a running build
    // `current`, or none (missing or malformed fields never raise).
    static std::optional<UpdateInfo> offer(const Json &mac, const QString &panelBaseUrl, qint64 current);
    static QCoro::Task<std::optional<UpdateInfo>> check(Json mac, QString panelBaseUrl);

    // The running build number (0 when it does not read as a whole number),
    // read once per run; and the version name.
    static QCoro::Task<qint64> currentVersion();
    static QCoro::Task<QString> currentVersionName();

    // "MIRAVOTV-Mac-<versionCode>.dmg" in the temporary folder.
    static QString imagePath(const UpdateInfo &info);
    // Downloads the image and gives its path. `onProgress` gets the share
    // received (0..1) after each chunk, or -1 while the size is not declared.
    // Raises UpdateError on any failure; a broken or mismatching download
    // leaves no image behind.
    static QCoro::Task<QString> download(UpdateInfo info, std::function<void(double)> onProgress);
    // Opens the image with the system's opener, then quits the app. Raises
    // (and logs "instalar: ") when the opener cannot do it.
    static QCoro::Task<> install(QString file);

    // Tests and development runs: where images go, the waits, the opener
    // program and what quitting does. Empty or zero values restore the defaults.
    struct Settings {
        QString tempDir;
        std::chrono::milliseconds firstByteTimeout{30000};
        // A transfer that stops moving for this long is broken; the
        // download as a whole has no limit.
        std::chrono::milliseconds stallTimeout{60000};
        QString opener;
        std::function<void()> quit;
    };
    static Settings &settings();
    static void resetForTest();
};
