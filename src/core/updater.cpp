#include "core/updater.h"

#include <QCoreApplication>
#include <QCoroNetworkReply>
#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProcess>
#include <QSaveFile>
#include <QTimer>
#include <QUrl>
#include <coroutine>
#include <memory>

#include "core/app_config.h"
#include "core/http.h"
#include "core/log.h"
#include "core/services.h"

namespace {

std::optional<qint64> &cachedVersion() {
    static std::optional<qint64> version;
    return version;
}

QString defaultOpener() {
#ifdef Q_OS_MACOS
    return QStringLiteral("open");
#else
    return QStringLiteral("xdg-open");
#endif
}

// One running download: the file being written, the digest of what was
// written, and the first failure seen (the rest of the body is dropped).
struct Transfer {
    explicit Transfer(const QString &path) : file(path) {}
    QSaveFile file;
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

QString Updater::imagePath(const UpdateInfo &info) {
    const QString dir = settings().tempDir.isEmpty() ? QDir::tempPath() : settings().tempDir;
    return QDir(dir).filePath(QStringLiteral("MIRAVOTV-Mac-%1.dmg").arg(info.versionCode));
}

QCoro::Task<QString> Updater::download(UpdateInfo info, std::function<void(double)> onProgress) {
    const QUrl url(info.url, QUrl::StrictMode);
    // Only what check() offers is fetched; anything else is refused here too.
    if (!url.isValid() || url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) != 0)
        throw UpdateError(QStringLiteral("dirección no válida"));
    const QString path = imagePath(info);
    QDir().mkpath(QFileInfo(path).absolutePath());

    // The image reaches its final name only once it is whole and verified.
    auto t = std::make_shared<Transfer>(path);
    if (!t->file.open(QIODevice::WriteOnly)) throw UpdateError(t->file.errorString());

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
        t->headSeen = true;
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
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
        if (t->failure) {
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
    if (t->failure) {
        t->file.cancelWriting();
        throw UpdateError(*t->failure);
    }
    if (!info.sha256.isEmpty() &&
        QString::fromLatin1(t->hash.result().toHex()).compare(info.sha256, Qt::CaseInsensitive) != 0) {
        t->file.cancelWriting();
        // An older image under this name is not the published one either.
        QFile::remove(path);
        throw UpdateError(mismatchMessage);
    }
    if (!t->file.commit()) throw UpdateError(t->file.errorString());
    co_return path;
}

QCoro::Task<> Updater::install(QString file) {
    const QString program = settings().opener.isEmpty() ? defaultOpener() : settings().opener;
    // The image's path is the only argument; no shell reads it.
    auto *process = new QProcess();
    process->setProgram(program);
    process->setArguments({file});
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
