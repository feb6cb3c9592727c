#pragma once
// Self-update from the image the maker publishes for this platform. The
// remote configuration's block of the platform ("mac": a disk image, "linux":
// a Debian package) names the newest build; a platform without a block of its
// own is offered nothing. An offer is taken only from https on the panel's own
// host and only for a build number above the running one. The image is
// streamed into a folder made for it that only the viewer can enter (never
// held in memory), checked against its SHA-256, handed to the system (the
// disk image to its opener, the package to its installer), and the app quits
// so that the viewer can replace it.

#include <QCoroTask>
#include <QString>
#include <QStringList>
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

    // The key of this platform's block in the remote configuration ("mac",
    // "linux"), empty on a platform that has none.
    static QString manifestKey();
    // This platform's block of the configuration document `config`; an empty
    // object when there is none or it is not an object.
    static Json manifest(const Json &config);

    // The offer in `mac` (a platform block) for a panel at `panelBaseUrl` and a running build
    // `current`, or none (missing or malformed fields never raise).
    static std::optional<UpdateInfo> offer(const Json &mac, const QString &panelBaseUrl, qint64 current);
    static QCoro::Task<std::optional<UpdateInfo>> check(Json mac, QString panelBaseUrl);

    // The running build number (0 when it does not read as a whole number),
    // read once per run; and the version name.
    static QCoro::Task<qint64> currentVersion();
    static QCoro::Task<QString> currentVersionName();

    // The image's file name: "MIRAVOTV-Mac-<versionCode>.dmg", or
    // "MIRAVOTV-Linux-<versionCode>.deb" on Linux.
    static QString imageName(const UpdateInfo &info);
    // Downloads the image into a new folder that only the viewer can enter,
    // made under the user's cache folder, and gives its path. `onProgress`
    // gets the share received (0..1) after each chunk, or -1 while the size
    // is not declared. Raises UpdateError on any failure; a broken or
    // mismatching download leaves nothing behind.
    static QCoro::Task<QString> download(UpdateInfo info, std::function<void(double)> onProgress);
    // Hands the image to the system (see installCommand), then quits the
    // app. Raises (and logs "instalar: ") when that cannot be done.
    static QCoro::Task<> install(QString file);
    // The program and arguments that install `file` here: on macOS the
    // opener, which mounts the disk image and shows its window; on Linux the
    // first desktop installer that `available` finds, else apt-get through
    // pkexec, which asks for the administrator's password.
    static QStringList installCommand(const QString &file,
                                      const std::function<bool(const QString &)> &available);

    // Tests and development runs: where the download folders are made, the
    // waits, the program given the image (its only argument) and what
    // quitting does. Empty or zero values restore the defaults.
    struct Settings {
        QString tempDir; // default: the user's cache folder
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
