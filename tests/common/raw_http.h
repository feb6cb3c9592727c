#pragma once
// A hostile HTTP server on 127.0.0.1 for tests: it answers each request
// with bytes written as they are, so that a test can send what a broken
// server or connection sends: a body shorter than its Content-Length, a
// chunked body cut short, a body that never ends, a reset connection.

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>
#include <functional>
#include <memory>

class RawHttp {
public:
    // What to do once the bytes are written.
    enum class End {
        close,    // an orderly close
        reset,    // a reset (RST)
        keepOpen, // nothing more: the client waits
        trickle,  // then keep sending `more` until the client leaves
    };
    // Every field has an initializer, so a reply names only the fields it needs.
    struct Reply {
        QByteArray bytes{};
        End end = End::close;
        QByteArray more{};
    };
    // Given the request line's target (path and query) and the whole request.
    std::function<Reply(const QUrl &target, const QByteArray &request)> handler;
    QList<QUrl> requests;

    RawHttp();

    QString base() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort()); }

    // A plain HTTP/1.1 answer with these headers and body, as written. The
    // connection is never reused: every request gets its own.
    static QByteArray response(int status, const QByteArray &headers, const QByteArray &body);
    static QByteArray ok(const QByteArray &body);

private:
    void serve(QTcpSocket *socket);

    QTcpServer m_server;
};
