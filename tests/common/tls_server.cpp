/*
 * Serves scripted replies over TLS, sending each body in pieces as the socket drains. A connection
 * takes one request; its header block goes out at once, and a shared pump function then runs again
 * whenever encrypted bytes leave the socket. A pump that reaches its hold point parks a callback
 * in a list, and release() runs those callbacks to let the bodies go on.
 */
#include "tls_server.h"

#include <QFile>
#include <QPointer>
#include <QProcess>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslSocket>
#include <QTemporaryDir>
#include <algorithm>
#include <memory>

// The static locals are initialised once, in order: the folder, the openssl run, then the path.
// The path is empty if openssl could not run, failed or took over a minute, which is what makes
// ready() false. The folder is removed when the process ends normally.
const QString &TlsServer::certDir() {
    static QTemporaryDir dir;
    static bool made = [] {
        QProcess openssl;
        openssl.start(QStringLiteral("openssl"),
                      {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                       "-keyout", dir.filePath("key.pem"), "-out", dir.filePath("cert.pem"), "-days", "2",
                       "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1,DNS:localhost"});
        return openssl.waitForFinished(60000) && openssl.exitCode() == 0;
    }();
    static const QString path = made ? dir.path() : QString();
    return path;
}

TlsServer::TlsServer() {
    QFile certFileIn(certFile()), keyFile(certDir() + QStringLiteral("/key.pem"));
    certFileIn.open(QIODevice::ReadOnly);
    keyFile.open(QIODevice::ReadOnly);
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    config.setLocalCertificate(QSslCertificate(&certFileIn, QSsl::Pem));
    config.setPrivateKey(QSslKey(&keyFile, QSsl::Ec, QSsl::Pem));
    // On the server side this means the client is not asked for a certificate.
    config.setPeerVerifyMode(QSslSocket::VerifyNone);
    m_server.setSslConfiguration(config);
    // QSslServer queues a connection once its TLS handshake is done, so the sockets taken here are
    // already encrypted.
    QObject::connect(&m_server, &QTcpServer::pendingConnectionAvailable, this, [this] {
        while (m_server.hasPendingConnections())
            accept();
    });
    m_server.listen(QHostAddress::LocalHost, 0);
}

void TlsServer::release() {
    // The list is set aside and cleared first, so the loop walks a copy that no callback can
    // change.
    const auto held = m_held;
    m_held.clear();
    for (const auto &pump : held)
        pump();
}

void TlsServer::accept() {
    QTcpSocket *next = m_server.nextPendingConnection();
    auto *socket = qobject_cast<QSslSocket *>(next);
    if (!socket) return;
    auto request = std::make_shared<QByteArray>();
    QObject::connect(socket, &QSslSocket::disconnected, socket, &QObject::deleteLater);
    QObject::connect(socket, &QSslSocket::readyRead, this, [this, socket, request] {
        request->append(socket->readAll());
        const qsizetype end = request->indexOf("\r\n\r\n");
        // After the first request the buffer is replaced by the word done, so anything the client
        // sends later on this connection is ignored.
        if (end < 0 || request->startsWith("done")) return;
        const QList<QByteArray> words = request->left(request->indexOf("\r\n")).split(' ');
        const QString path = QString::fromLatin1(words.value(1));
        *request = "done";
        answer(socket, path);
    });
}

void TlsServer::answer(QSslSocket *socket, const QString &path) {
    // Counted before the handler runs, so silent replies and 404s are included.
    m_requests[path] += 1;
    const Reply r = handler ? handler(path) : Reply{404};
    if (r.silent) return;
    // A pattern of 4 bytes with size 10 gives a 10-byte body, two and a half repeats; with size -1
    // it gives 4, and an empty pattern gives 0 whatever the size.
    const qint64 size = r.pattern.isEmpty() ? 0 : r.size < 0 ? r.pattern.size() : r.size;
    QByteArray head = "HTTP/1.1 " + QByteArray::number(r.status) + " X\r\n";
    head += "Content-Type: application/octet-stream\r\n";
    if (r.declareLength) head += "Content-Length: " + QByteArray::number(size) + "\r\n";
    if (!r.location.isEmpty()) head += "Location: " + r.location + "\r\n";
    head += "Connection: close\r\n\r\n";
    socket->write(head);
    auto offset = std::make_shared<qint64>(0);
    auto hold = std::make_shared<int>(0); // 0 not yet, 1 holding, 2 released
    auto pump = std::make_shared<std::function<void()>>();
    // The socket deletes itself on disconnection, yet a parked callback can outlive it; the guard
    // then turns the pump into a no-op.
    QPointer<QSslSocket> guard(socket);
    *pump = [this, guard, r, size, offset, hold, pump] {
        if (!guard || *hold == 1) return;
        QSslSocket *s = guard.data();
        // Both plain and encrypted unsent bytes count, which keeps the queue near 512 KiB however
        // large the body is.
        while (*offset < size && s->bytesToWrite() + s->encryptedBytesToWrite() < 512 * 1024) {
            // State 2 keeps a released body from stopping again at the same offset. A hold point
            // at or past the body's size is never reached, because the loop ends first.
            if (r.holdAfter >= 0 && *offset >= r.holdAfter && *hold == 0) {
                *hold = 1;
                m_held.append([hold, pump] {
                    *hold = 2;
                    (*pump)();
                });
                return;
            }
            if (r.breakAfter >= 0 && *offset >= r.breakAfter) {
                // What was written reaches the client; then the connection ends early.
                if (s->bytesToWrite() + s->encryptedBytesToWrite() == 0) s->disconnectFromHost();
                return;
            }
            qint64 n = std::min<qint64>(64 * 1024, size - *offset);
            // Chunks are clipped to stop exactly at the hold or break point: with holdAfter 100000
            // and offset 65536, n drops from 65536 to 34464.
            if (*hold == 0 && r.holdAfter > *offset) n = std::min(n, r.holdAfter - *offset);
            if (r.breakAfter > *offset) n = std::min(n, r.breakAfter - *offset);
            QByteArray chunk;
            chunk.reserve(n);
            while (chunk.size() < n) {
                // Continues the pattern where the last chunk left it: at offset 65536 a 1000-byte
                // pattern resumes at byte 536, gives 464 bytes, then wraps to 0.
                const qint64 at = (*offset + chunk.size()) % r.pattern.size();
                chunk.append(r.pattern.constData() + at,
                             std::min<qint64>(n - chunk.size(), r.pattern.size() - at));
            }
            s->write(chunk);
            *offset += n;
        }
        // Closes only once both queues are empty, so the tail is not cut off; an empty body gets
        // here as soon as its headers have drained.
        if (*offset >= size && s->bytesToWrite() + s->encryptedBytesToWrite() == 0) s->disconnectFromHost();
    };
    QObject::connect(socket, &QSslSocket::encryptedBytesWritten, this, [pump] { (*pump)(); });
    (*pump)();
}
