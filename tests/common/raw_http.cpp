/*
 * Listens on a free loopback port and answers each connection with raw bytes chosen by the test.
 * Every socket gathers input until a blank line ends the headers; then the target is recorded, the
 * handler is asked for a reply, and the reply's end mode decides the fate of the connection. The
 * buffer and timer belong to the socket's connections, so they last as long as the socket does.
 */
#include "raw_http.h"

#include <QHostAddress>
#include <QTcpSocket>
#include <QTimer>
#include <memory>
#include <sys/socket.h>

RawHttp::RawHttp() {
    m_server.listen(QHostAddress::LocalHost, 0);
    QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
        while (QTcpSocket *s = m_server.nextPendingConnection())
            serve(s);
    });
}

QByteArray RawHttp::response(int status, const QByteArray &headers, const QByteArray &body) {
    return "HTTP/1.1 " + QByteArray::number(status) + " X\r\nConnection: close\r\n" + headers + "\r\n" + body;
}

QByteArray RawHttp::ok(const QByteArray &body) {
    return response(
        200, "Content-Type: application/json\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n",
        body);
}

void RawHttp::serve(QTcpSocket *socket) {
    QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    auto buffer = std::make_shared<QByteArray>();
    QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
        buffer->append(socket->readAll());
        const qsizetype end = buffer->indexOf("\r\n\r\n");
        if (end < 0) return;
        const QByteArray request = buffer->left(end + 4);
        // Bytes past the blank line stay in the buffer and count towards the next request.
        buffer->remove(0, end + 4);
        const QList<QByteArray> line = request.left(request.indexOf("\r\n")).split(' ');
        // value(1) gives an empty array when the request line has no second word, so a malformed
        // line yields an empty URL instead of an index out of range.
        const QUrl target = QUrl::fromEncoded(line.value(1));
        requests.append(target);
        const Reply reply = handler ? handler(target, request) : Reply{ok("{}"), End::close};
        socket->write(reply.bytes);
        switch (reply.end) {
        case End::close:
            socket->disconnectFromHost();
            break;
        case End::reset: {
            // abort() discards unsent data, so the partial reply has to leave first.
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
                // Tops up only while under 1 MiB is waiting, so a client that reads slowly does
                // not make the queue grow without limit.
                if (socket->bytesToWrite() < (1 << 20)) socket->write(more);
            });
            timer->start(1);
            break;
        }
        }
    });
}
