#pragma once
// A hostile HTTP server on 127.0.0.1 for tests: it answers each request
// with bytes written as they are, so that a test can send what a broken
// server or connection sends: a body shorter than its Content-Length, a
// chunked body cut short, a body that never ends, a reset connection.

#include <QHostAddress>
#include <QList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>
#include <functional>
#include <memory>
#include <sys/socket.h>

class RawHttp {
public:
    // What to do once the bytes are written.
    enum class End {
        close,    // an orderly close
        reset,    // a reset (RST)
        keepOpen, // nothing more: the client waits
        trickle,  // then keep sending `more` until the client leaves
    };
    struct Reply {
        QByteArray bytes;
        End end = End::close;
        QByteArray more;
    };
    // Given the request line's target (path and query) and the whole request.
    std::function<Reply(const QUrl &target, const QByteArray &request)> handler;
    QList<QUrl> requests;

    RawHttp() {
        m_server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
            while (QTcpSocket *s = m_server.nextPendingConnection())
                serve(s);
        });
    }

    QString base() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort()); }

    // A plain HTTP/1.1 answer with these headers and body, as written. The
    // connection is never reused: every request gets its own.
    static QByteArray response(int status, const QByteArray &headers, const QByteArray &body) {
        return "HTTP/1.1 " + QByteArray::number(status) + " X\r\nConnection: close\r\n" + headers + "\r\n" +
               body;
    }
    static QByteArray ok(const QByteArray &body) {
        return response(
            200,
            "Content-Type: application/json\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n",
            body);
    }

private:
    void serve(QTcpSocket *socket) {
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        auto buffer = std::make_shared<QByteArray>();
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
            buffer->append(socket->readAll());
            const qsizetype end = buffer->indexOf("\r\n\r\n");
            if (end < 0) return;
            const QByteArray request = buffer->left(end + 4);
            buffer->remove(0, end + 4);
            const QList<QByteArray> line = request.left(request.indexOf("\r\n")).split(' ');
            const QUrl target = QUrl::fromEncoded(line.value(1));
            requests.append(target);
            const Reply reply = handler ? handler(target, request) : Reply{ok("{}"), End::close};
            socket->write(reply.bytes);
            switch (reply.end) {
            case End::close:
                socket->disconnectFromHost();
                break;
            case End::reset: {
                socket->waitForBytesWritten(5000);
                // No linger: the close sends a reset instead of an orderly end.
                const struct linger none { 1, 0 };
                ::setsockopt(int(socket->socketDescriptor()), SOL_SOCKET, SO_LINGER, &none, sizeof none);
                socket->abort();
                break;
            }
            case End::keepOpen:
                break;
            case End::trickle: {
                auto *timer = new QTimer(socket);
                QObject::connect(timer, &QTimer::timeout, socket, [socket, more = reply.more] {
                    if (socket->bytesToWrite() < (1 << 20)) socket->write(more);
                });
                timer->start(1);
                break;
            }
            }
        });
    }

    QTcpServer m_server;
};
