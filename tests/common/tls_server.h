#pragma once
// A small HTTPS server on 127.0.0.1 for the tests: a certificate made at
// start by openssl (trusted by the test through AppConfig::trustCertificates),
// and answers the test scripts per path. Bodies are made on the fly from a
// repeated pattern and written only as fast as the socket takes them, so a
// body of hundreds of megabytes costs no memory on this side.

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QProcess>
#include <QSet>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QString>
#include <QTemporaryDir>
#include <functional>
#include <memory>

class TlsServer : public QObject {
public:
    // Every field has an initializer, so a reply names only the fields it needs.
    struct Reply {
        int status = 200;
        QByteArray pattern{}; // the body is this, repeated up to `size`
        qint64 size = -1;     // -1: the pattern once
        bool declareLength = true;
        qint64 breakAfter = -1; // close the connection after this many body bytes
        qint64 holdAfter = -1;  // pause after this many body bytes until release()
        bool silent = false;    // read the request, never answer
        QByteArray location{};  // sent as the Location header (a redirect)
    };
    std::function<Reply(const QString &path)> handler;

    // The certificate and key, made once per test process.
    static const QString &certDir();
    static QString certFile() { return certDir() + QStringLiteral("/cert.pem"); }

    TlsServer();

    bool ready() const { return m_server.isListening() && !certDir().isEmpty(); }
    QString url(const QString &path) const {
        return QStringLiteral("https://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(path);
    }
    int requests(const QString &path) const { return m_requests.value(path); }
    bool holding() const { return !m_held.isEmpty(); }
    void release();

private:
    void accept();
    void answer(QSslSocket *socket, const QString &path);

    QSslServer m_server;
    QHash<QString, int> m_requests;
    QList<std::function<void()>> m_held;
};
