// The HTTP side of the demo panel. QAbstractHttpServer parses the requests; each
// one becomes an Exchange that writes its answer straight to the socket, which
// is what a panel that misbehaves on purpose needs: answers that arrive late,
// stop half way, never come, or are cut by a closed connection.
#pragma once

#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>
#include <QtHttpServer/QAbstractHttpServer>

#include <functional>

namespace demo {

using Headers = QList<QPair<QByteArray, QByteArray>>;

struct Request {
    QByteArray method;
    QUrl url;
    QByteArray path;      // as sent, still percent-encoded
    QStringList segments; // decoded path segments, without the leading empty one
    Headers headers;
    QByteArray body;

    QByteArray header(QByteArrayView name) const;
    // Query parameters, then form fields of a url-encoded POST body ("+" reads as a space).
    QHash<QString, QString> params() const;
    bool isHead() const { return method == "HEAD"; }
};

// A body source is asked for more whenever the socket has room. It appends at
// most `budget` bytes (a hint) and says whether more follows now, later, or never.
struct Pull {
    enum Kind { More, Wait, Done };
    Kind kind = Done;
    int waitMs = 0;
    static Pull more() { return {More, 0}; }
    static Pull wait(int ms) { return {Wait, ms}; }
    static Pull done() { return {Done, 0}; }
};
using Source = std::function<Pull(QByteArray &out, qint64 budget)>;

class Exchange : public QObject {
    Q_OBJECT
public:
    Exchange(Request request, QTcpSocket *socket);

    const Request &request() const { return m_req; }
    bool connected() const;
    qint64 ageMs() const { return m_age.elapsed(); }

    void reply(int status, const QByteArray &contentType, const QByteArray &body, const Headers &extra = {});
    void replyJson(int status, const QByteArray &json, const Headers &extra = {});
    // A bare error page like the web servers in front of panels send.
    void replyError(int status);

    enum class Framing { Length, Chunked, Close };
    void stream(int status, const Headers &headers, Framing framing, qint64 length, Source source);

    // Faults: drop the connection now; stop sending (but stay connected) once
    // `ms` have passed; close the connection once `ms` have passed; never answer.
    void refuse();
    void stallAfter(qint64 ms);
    void endAfter(qint64 ms);
    void hang();

    static QByteArray reason(int status);

private:
    void writeHead(int status, const Headers &headers, qint64 length, Framing framing);
    void pump();
    void finish();

    Request m_req;
    QPointer<QTcpSocket> m_socket;
    QElapsedTimer m_age;
    Source m_source;
    Framing m_framing = Framing::Length;
    QTimer m_wait;
    qint64 m_stallAt = -1;
    bool m_streaming = false;
    bool m_done = false;
};

class HttpServer : public QAbstractHttpServer {
    Q_OBJECT
public:
    using Handler = std::function<void(Exchange *)>;
    explicit HttpServer(Handler handler, QObject *parent = nullptr);

protected:
    bool handleRequest(const QHttpServerRequest &request, QTcpSocket *socket) override;
    void missingHandler(const QHttpServerRequest &request, QTcpSocket *socket) override;

private:
    Handler m_handler;
};

// One "bytes=" range of a body of `size` bytes; a malformed header is ignored
// (the whole body is sent), as web servers do.
struct Range {
    qint64 from = 0;
    qint64 to = -1; // inclusive
    bool partial = false;
    bool unsatisfiable = false;
};
Range parseRange(const QByteArray &header, qint64 size);

// Set by --verbose: one line per request on stderr.
extern bool g_logRequests;

} // namespace demo
