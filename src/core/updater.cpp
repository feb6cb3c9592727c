#include "core/updater.h"

#include <QCoreApplication>
#include <QCoroNetworkReply>
#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProcess>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <coroutine>
#include <memory>

#include "core/app_config.h"
#include "core/debug_log.h"
#include "core/http.h"
#include "core/native_services.h"

namespace {

std::optional<qint64> &cachedVersion() {
    static std::optional<qint64> version;
    return version;
}

constexpr QFile::Permissions kOwnerOnly = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;

// The download folders of this run that may still be in use.
QSet<QString> &foldersInUse() {
    static QSet<QString> folders;
    return folders;
}

// Folders of earlier downloads: their images were installed or given up.
void removeOldFolders(const QString &root) {
    const QDir dir(root);
    for (const QFileInfo &entry :
         dir.entryInfoList({QStringLiteral("update-*")}, QDir::Dirs | QDir::NoDotAndDotDot | QDir::System)) {
        if (foldersInUse().contains(entry.absoluteFilePath())) continue;
        if (entry.isSymLink())
            QFile::remove(entry.absoluteFilePath());
        else
            QDir(entry.absoluteFilePath()).removeRecursively();
    }
}

// One running download: the file being written, the digest of what was
// written, and the first failure seen (the rest of the body is dropped).
struct Transfer {
    explicit Transfer(const QString &path) : file(path) {}
    QFile file;
    QCryptographicHash hash{QCryptographicHash::Sha256};
    qint64 received = 0;
    qint64 expected = -1;
    bool headSeen = false;
    std::optional<QString> failure;
};

constexpr qint64 kChunk = 256 * 1024;

// Resumes once the process has ended or the limit has passed, from the event
// loop; gives whether it ended.
class ProcessEnd {
public:
    ProcessEnd(QProcess *process, std::chrono::milliseconds limit) : m_process(process), m_limit(limit) {}
    bool await_ready() const { return m_process->state() == QProcess::NotRunning; }
    void await_suspend(std::coroutine_handle<> h) {
        // The connections live as long as this wait.
        auto *scope = new QObject(m_process);
        auto wake = [scope, h] {
            if (scope->property("woken").toBool()) return;
            scope->setProperty("woken", true);
            scope->deleteLater();
            QTimer::singleShot(0, [h] { h.resume(); });
        };
        QObject::connect(m_process, &QProcess::finished, scope, wake);
        QTimer::singleShot(m_limit, scope, wake);
    }
    bool await_resume() const { return m_process->state() == QProcess::NotRunning; }

private:
    QProcess *m_process;
    std::chrono::milliseconds m_limit;
};

} // namespace

Updater::Settings &Updater::settings() {
    static Settings s;
    return s;
}

void Updater::resetForTest() {
    settings() = Settings{};
    cachedVersion().reset();
}

QString Updater::manifestKey() {
#if defined(Q_OS_MACOS)
    return QStringLiteral("mac");
#elif defined(Q_OS_LINUX)
    return QStringLiteral("linux");
#else
    return {};
#endif
}

Json Updater::manifest(const Json &config) {
    const QString key = manifestKey();
    if (key.isEmpty() || !config.is_object()) return Json::object();
    auto it = config.find(key.toStdString());
    if (it != config.end() && it->is_object()) return *it;
    return Json::object();
}

std::optional<UpdateInfo> Updater::offer(const Json &mac, const QString &panelBaseUrl, qint64 current) {
    const JsonNode block(mac);
    const qint64 versionCode = asInt(block["versionCode"]);
    const QString url = asStr(block["url"]).trimmed();
    if (versionCode <= 0 || url.isEmpty()) return std::nullopt;
    const QUrl image(url, QUrl::StrictMode);
    const QString panelHost = QUrl(panelBaseUrl).host();
    if (!image.isValid() || image.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) != 0)
        return std::nullopt;
    if (panelHost.isEmpty() || image.host().compare(panelHost, Qt::CaseInsensitive) != 0) return std::nullopt;
    if (versionCode <= current) return std::nullopt;
    return UpdateInfo{versionCode, asStr(block["versionName"]), url, asStr(block["notes"]),
                      asStr(block["sha256"]).trimmed().toLower()};
}

QCoro::Task<std::optional<UpdateInfo>> Updater::check(Json mac, QString panelBaseUrl) {
    const qint64 current = co_await currentVersion();
    co_return offer(mac, panelBaseUrl, current);
}

QCoro::Task<qint64> Updater::currentVersion() {
    if (!cachedVersion()) {
        const AppInfo *info = NativeServices::appInfo();
        const QString text = info ? info->versionCode() : AppConfig::versionCode();
        bool ok = false;
        const qint64 value = text.trimmed().toLongLong(&ok);
        cachedVersion() = ok ? value : 0;
    }
    co_return *cachedVersion();
}

QCoro::Task<QString> Updater::currentVersionName() {
    const AppInfo *info = NativeServices::appInfo();
    co_return info ? info->versionName() : AppConfig::versionName();
}

QString Updater::imageName(const UpdateInfo &info) {
#ifdef Q_OS_LINUX
    return QStringLiteral("MIRAVOTV-Linux-%1.deb").arg(info.versionCode);
#else
    return QStringLiteral("MIRAVOTV-Mac-%1.dmg").arg(info.versionCode);
#endif
}

QCoro::Task<QString> Updater::download(UpdateInfo info, std::function<void(double)> onProgress) {
    const QUrl url(info.url, QUrl::StrictMode);
    // Only what check() offers is fetched; anything else is refused here too.
    if (!url.isValid() || url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) != 0)
        throw UpdateError(QStringLiteral("dirección no válida"));

    // A shared folder under a name anyone can guess would let another user
    // plant a link there and have the image written over one of the viewer's
    // files: the image goes into a new folder of its own that only the viewer
    // can enter, and into a file that did not exist before.
    const QString root = settings().tempDir.isEmpty()
                             ? QStandardPaths::writableLocation(QStandardPaths::CacheLocation)
                             : settings().tempDir;
    if (!QDir().mkpath(root)) throw UpdateError(QStringLiteral("no se pudo crear ") + root);
    removeOldFolders(root);
    QTemporaryDir folder(QDir(root).filePath(QStringLiteral("update-XXXXXX")));
    if (!folder.isValid()) throw UpdateError(folder.errorString());
    const QString folderPath = QFileInfo(folder.path()).absoluteFilePath();
    constexpr QFile::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup |
                                          QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
    if (QFileInfo(folderPath).isSymLink() || !QFile::setPermissions(folderPath, kOwnerOnly) ||
        (QFileInfo(folderPath).permissions() & others))
        throw UpdateError(QStringLiteral("carpeta de descarga no privada"));
    const QString path = QDir(folderPath).filePath(imageName(info));
    foldersInUse().insert(folderPath);
    struct InUse {
        QString path;
        ~InUse() { foldersInUse().remove(path); }
    } inUse{folderPath};

    auto t = std::make_shared<Transfer>(path);
    // NewOnly refuses any existing entry under the name, a link included.
    if (QFileInfo(path).isSymLink() ||
        !t->file.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFile::ReadOwner | QFile::WriteOwner))
        throw UpdateError(t->file.errorString());

    QNetworkRequest request(url);
    request.setRawHeader("User-Agent", Http::userAgent);
    // Sizes and digests are of the bytes as published, never of a recoding.
    request.setRawHeader("Accept-Encoding", "identity");
    // A redirect may not lead off the panel's host or down to http.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    QNetworkReply *reply = Http::manager()->get(request);
    reply->setReadBufferSize(kChunk * 4);

    auto *timer = new QTimer(reply);
    timer->setSingleShot(true);
    const auto stall = settings().stallTimeout;
    // Failures stop the transfer from the event loop, never from inside one
    // of the reply's own signals.
    auto fail = [t, reply](const QString &why) {
        if (t->failure) return;
        t->failure = why;
        QMetaObject::invokeMethod(reply, &QNetworkReply::abort, Qt::QueuedConnection);
    };
    QObject::connect(timer, &QTimer::timeout, reply,
                     [fail] { fail(QStringLiteral("tiempo de espera agotado")); });
    timer->start(settings().firstByteTimeout);

    auto head = [t, reply, fail] {
        if (t->headSeen) return;
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        // A redirect's own answer is not the image: the manager follows it
        // (on the same origin) or refuses it, and the answer that counts
        // comes after.
        if (status >= 300 && status < 400 && reply->hasRawHeader("Location")) return;
        t->headSeen = true;
        if (status != 200) {
            fail(QStringLiteral("HTTP %1").arg(status));
            return;
        }
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid()) t->expected = length.toLongLong();
        if (t->expected > maxImageBytes) fail(QStringLiteral("el archivo es demasiado grande"));
    };
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [head, timer, stall] {
        head();
        timer->start(stall);
    });
    // Everything the reply holds goes to the file at once, so the reply never
    // keeps more than its small read buffer.
    auto drain = [t, reply, fail, onProgress] {
        if (t->failure || !t->headSeen) {
            if (reply->isOpen()) reply->skip(reply->bytesAvailable());
            return;
        }
        bool moved = false;
        while (reply->bytesAvailable() > 0) {
            const QByteArray chunk = reply->read(kChunk);
            if (chunk.isEmpty()) break;
            moved = true;
            t->received += chunk.size();
            if (t->received > maxImageBytes || (t->expected >= 0 && t->received > t->expected)) {
                fail(QStringLiteral("el servidor envió más de lo anunciado"));
                return;
            }
            t->hash.addData(chunk);
            if (t->file.write(chunk) != chunk.size()) {
                fail(t->file.errorString());
                return;
            }
        }
        if (moved && onProgress)
            onProgress(t->expected > 0 ? std::min(1.0, double(t->received) / double(t->expected)) : -1.0);
    };
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [head, drain, timer, stall] {
        head();
        timer->start(stall);
        drain();
    });

    co_await reply;
    timer->stop();
    reply->disconnect();
    reply->deleteLater();
    if (t->headSeen) drain();

    if (!t->failure) {
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (status.isValid() && status.toInt() != 200)
            t->failure = QStringLiteral("HTTP %1").arg(status.toInt());
        else if (reply->error() != QNetworkReply::NoError)
            t->failure = reply->errorString();
        else if (!status.isValid())
            t->failure = QStringLiteral("sin respuesta");
        else if (t->expected >= 0 && t->received != t->expected)
            t->failure = QStringLiteral("descarga incompleta");
    }
    if (!t->failure && !t->file.flush()) t->failure = t->file.errorString();
    t->file.close();
    // A broken or wrong image is of no use to anyone: its folder goes with it.
    if (t->failure) throw UpdateError(*t->failure);
    if (!info.sha256.isEmpty() &&
        QString::fromLatin1(t->hash.result().toHex()).compare(info.sha256, Qt::CaseInsensitive) != 0)
        throw UpdateError(mismatchMessage);
    // The whole, verified image stays for the installer.
    folder.setAutoRemove(false);
    co_return path;
}

QStringList Updater::installCommand(const QString &file,
                                    const std::function<bool(const QString &)> &available) {
#ifdef Q_OS_MACOS
    Q_UNUSED(available);
    return {QStringLiteral("open"), file};
#else
    // The desktops' own package installers show what is installed and ask
    // before doing it; without one, apt-get does the work behind pkexec's
    // password question.
    static const QList<QStringList> installers = {
        {QStringLiteral("gnome-software"), QStringLiteral("--local-filename")},
        {QStringLiteral("plasma-discover")},
        {QStringLiteral("gdebi-gtk")},
    };
    for (const QStringList &installer : installers)
        if (available(installer.first())) return installer + QStringList{file};
    if (available(QStringLiteral("pkexec")))
        return {QStringLiteral("pkexec"), QStringLiteral("apt-get"), QStringLiteral("install"),
                QStringLiteral("-y"), file};
    return {QStringLiteral("xdg-open"), file};
#endif
}

QCoro::Task<> Updater::install(QString file) {
    QStringList command =
        settings().opener.isEmpty()
            ? installCommand(
                  file, [](const QString &name) { return !QStandardPaths::findExecutable(name).isEmpty(); })
            : QStringList{settings().opener, file};
    const QString program = command.takeFirst();
    // The image's path is an argument of its own; no shell reads it.
    auto *process = new QProcess();
    process->setProgram(program);
    process->setArguments(command);
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    process->start();
    QString error;
    // Starting is only the fork and exec, done at once; the opener's own work
    // is awaited without blocking.
    if (!process->waitForStarted(10000)) {
        error = process->errorString();
    } else {
        // Openers normally hand over and end at once; one that keeps running
        // is showing the image, which is what was asked.
        const bool ended = co_await ProcessEnd(process, std::chrono::milliseconds(60000));
        if (ended && process->exitStatus() != QProcess::NormalExit)
            error = program + QStringLiteral(" se cerró de forma inesperada");
        else if (ended && process->exitCode() != 0)
            error = program + QStringLiteral(" terminó con el código %1").arg(process->exitCode());
    }
    if (process->state() == QProcess::NotRunning) process->deleteLater();
    if (!error.isEmpty()) {
        DebugLog::write(installLog, error);
        throw UpdateError(error);
    }
    if (settings().quit)
        settings().quit();
    else
        QCoreApplication::quit();
}
