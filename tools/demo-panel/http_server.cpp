/*
 * Turns parsed HTTP requests into Request values and writes the answers by hand, status line,
 * headers and framing included. handleRequest() hangs an Exchange on the socket and passes it to
 * the handler, which can answer with reply() for a body in memory or stream() for one pulled piece
 * by piece. Both go through writeHead(), and a completed answer ends in finish(), which schedules
 * the Exchange for deletion. While streaming, pump() is driven by the socket's bytesWritten and a
 * wait timer. Faults steer the same state: m_stallAt silences pump() from a set age on, and m_done
 * shuts it off for good.
 */
#include "http_server.h"

#include <QRegularExpression>
#include <QtHttpServer/QHttpServerRequest>

#include <algorithm>
#include <cstdio>

namespace demo {

bool g_logRequests = false;

namespace {

// Streams keep at most this much queued in the socket; the rest waits in the source.
constexpr qint64 kHighWater = 512 * 1024;

QString decodeComponent(QByteArray bytes, bool plusIsSpace) {
    // Must come before percent-decoding, so that an encoded "%2B" still ends up as a real plus
    // sign.
    if (plusIsSpace) bytes.replace('+', ' ');
    return QString::fromUtf8(QByteArray::fromPercentEncoding(bytes));
}

// The first value of a key wins, also across calls on the same hash: "a=1&a=2&b" gives a=1 and b
// with a null string.
void parseForm(const QByteArray &text, QHash<QString, QString> &out) {
    for (const QByteArray &pair : text.split('&')) {
        if (pair.isEmpty()) continue;
        // Splits at the first "=" only, so a value may itself contain "=".
        const int eq = pair.indexOf('=');
        const QString key = decodeComponent(eq < 0 ? pair : pair.left(eq), true);
        const QString value = eq < 0 ? QString() : decodeComponent(pair.mid(eq + 1), true);
        if (!out.contains(key)) out.insert(key, value);
    }
}

QByteArray methodName(QHttpServerRequest::Method m) {
    switch (m) {
    case QHttpServerRequest::Method::Get:
        return "GET";
    case QHttpServerRequest::Method::Put:
        return "PUT";
    case QHttpServerRequest::Method::Delete:
        return "DELETE";
    case QHttpServerRequest::Method::Post:
        return "POST";
    case QHttpServerRequest::Method::Head:
        return "HEAD";
    case QHttpServerRequest::Method::Options:
        return "OPTIONS";
    case QHttpServerRequest::Method::Patch:
        return "PATCH";
    default:
        return "OTHER";
    }
}

// Credentials sit in the paths of streams; keep them out of the log.
QByteArray loggablePath(const Request &r) {
    if (r.segments.size() >= 3 &&
        (r.segments[0] == QLatin1String("live") || r.segments[0] == QLatin1String("movie") ||
         r.segments[0] == QLatin1String("series"))) {
        QStringList s = r.segments;
        s[1] = s[2] = QStringLiteral("***");
        return "/" + s.join(QLatin1Char('/')).toUtf8();
    }
    if (r.segments.size() >= 3 && r.segments[0] == QLatin1String("timeshift")) {
        QStringList s = r.segments;
        s[1] = s[2] = QStringLiteral("***");
        return "/" + s.join(QLatin1Char('/')).toUtf8();
    }
    if (r.path.startsWith("/streaming/timeshift.php"))
        return "/streaming/timeshift.php?stream=" + r.params().value(QStringLiteral("stream")).toUtf8();
    if (r.path.startsWith("/player_api.php"))
        return "/player_api.php?action=" + r.params().value(QStringLiteral("action")).toUtf8();
    return r.path;
}

} // namespace

// Without a usable range the result spans the whole body with partial false. For 1000 bytes,
// "bytes=500-" gives 500 to 999, "bytes=-200" gives 800 to 999, "bytes=0-5000" is cut to 0 to 999,
// and "bytes=1000-" is unsatisfiable.
Range parseRange(const QByteArray &header, qint64 size) {
    Range r{0, size - 1, false, false};
    // The optional tail after a comma lets a multi-range header match, but only its first range is
    // used.
    static const QRegularExpression re(QStringLiteral("^\\s*bytes\\s*=\\s*(\\d*)\\s*-\\s*(\\d*)\\s*(,.*)?$"));
    const auto m = re.match(QString::fromLatin1(header));
    if (header.isEmpty() || !m.hasMatch() || (m.captured(1).isEmpty() && m.captured(2).isEmpty())) return r;
    bool okA = false, okB = false;
    // Eighteen digits always fit in a qint64, so an absurdly long number is shortened instead of
    // failing to parse. An empty capture leaves its ok flag false, which is how an open end is
    // recognised below.
    const qint64 a = m.captured(1).left(18).toLongLong(&okA), b = m.captured(2).left(18).toLongLong(&okB);
    if (m.captured(1).isEmpty()) {
        if (!okB || b == 0) {
            r.unsatisfiable = true;
            return r;
        }
        // A suffix longer than the body means the whole body, hence the floor at 0.
        r.from = std::max<qint64>(0, size - b);
    } else {
        if (!okA) return r;
        r.from = a;
        if (okB) {
            if (b < a) return r;
            r.to = std::min(b, size - 1);
        }
    }
    if (r.from >= size) {
        r.unsatisfiable = true;
        return r;
    }
    r.partial = true;
    return r;
}

QByteArray Request::header(QByteArrayView name) const {
    for (const auto &h : headers)
        if (QByteArrayView(h.first).compare(name, Qt::CaseInsensitive) == 0) return h.second;
    return {};
}

QHash<QString, QString> Request::params() const {
    QHash<QString, QString> out;
    // The query is parsed before the form body, so with parseForm's first-wins rule a query
    // parameter beats a form field of the same name.
    parseForm(url.query(QUrl::FullyEncoded).toLatin1(), out);
    if (method == "POST" && header("content-type").toLower().startsWith("application/x-www-form-urlencoded"))
        parseForm(body, out);
    return out;
}

// Being a child of the socket, the Exchange dies with it at the latest, even if no answer is ever
// finished. The age clock starts here, and all fault delays are measured on it.
Exchange::Exchange(Request request, QTcpSocket *socket)
    : QObject(socket), m_req(std::move(request)), m_socket(socket) {
    m_age.start();
    m_wait.setSingleShot(true);
    connect(&m_wait, &QTimer::timeout, this, &Exchange::pump);
}

bool Exchange::connected() const {
    return m_socket && m_socket->state() == QAbstractSocket::ConnectedState;
}

QByteArray Exchange::reason(int status) {
    switch (status) {
    case 200:
        return "OK";
    case 204:
        return "No Content";
    case 206:
        return "Partial Content";
    case 301:
        return "Moved Permanently";
    case 302:
        return "Found";
    case 304:
        return "Not Modified";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 409:
        return "Conflict";
    case 413:
        return "Payload Too Large";
    case 416:
        return "Range Not Satisfiable";
    case 429:
        return "Too Many Requests";
    case 500:
        return "Internal Server Error";
    case 502:
        return "Bad Gateway";
    case 503:
        return "Service Unavailable";
    case 504:
        return "Gateway Timeout";
    default:
        return "Status";
    }
}

void Exchange::writeHead(int status, const Headers &headers, qint64 length, Framing framing) {
    if (g_logRequests)
        fprintf(stderr, "%s %s -> %d\n", m_req.method.constData(), loggablePath(m_req).constData(), status);
    QByteArray head = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason(status) + "\r\n";
    head += "Server: MiravoDemo\r\n";
    for (const auto &h : headers)
        head += h.first + ": " + h.second + "\r\n";
    if (framing == Framing::Length)
        head += "Content-Length: " + QByteArray::number(length) + "\r\n";
    else if (framing == Framing::Chunked)
        head += "Transfer-Encoding: chunked\r\n";
    // With Framing::Close no length is announced, so the closed connection is what marks the end
    // of the body. The test has to agree with the one in finish(), or the header would promise
    // something else than what happens.
    const bool close = framing == Framing::Close || m_req.header("connection").toLower() == "close";
    head += close ? "Connection: close\r\n" : "Connection: keep-alive\r\n";
    head += "\r\n";
    m_socket->write(head);
}

void Exchange::reply(int status, const QByteArray &contentType, const QByteArray &body,
                     const Headers &extra) {
    if (!connected() || m_streaming) return;
    Headers headers = extra;
    if (!contentType.isEmpty()) headers.prepend({"Content-Type", contentType});
    // The length is that of the full body even for HEAD, where only the body itself is left out.
    writeHead(status, headers, body.size(), Framing::Length);
    if (!m_req.isHead()) m_socket->write(body);
    finish();
}

void Exchange::replyJson(int status, const QByteArray &json, const Headers &extra) {
    reply(status, "application/json; charset=utf-8", json, extra);
}

void Exchange::replyError(int status) {
    const QByteArray text = QByteArray::number(status) + ' ' + reason(status);
    reply(status, "text/html",
          "<html><head><title>" + text + "</title></head><body><center><h1>" + text +
              "</h1></center><hr><center>nginx</center></body></html>\n");
}

void Exchange::stream(int status, const Headers &headers, Framing framing, qint64 length, Source source) {
    if (!connected() || m_streaming) return;
    m_streaming = true;
    m_framing = framing;
    m_source = std::move(source);
    writeHead(status, headers, length, framing);
    // A HEAD request gets the headers of the stream, and the source is never asked for data.
    if (m_req.isHead()) {
        finish();
        return;
    }
    // Each write that leaves the socket makes room in its queue and so triggers the next pull. The
    // direct pump() call below gets the first piece moving.
    connect(m_socket, &QTcpSocket::bytesWritten, this, &Exchange::pump);
    pump();
}

void Exchange::pump() {
    if (m_done || !m_source || !connected()) return;
    // Past the stall age this returns without arming the timer or closing anything, so the client
    // sees an open connection that has gone quiet.
    if (m_stallAt >= 0 && m_age.elapsed() >= m_stallAt) return;
    while (m_socket->bytesToWrite() < kHighWater) {
        if (m_stallAt >= 0 && m_age.elapsed() >= m_stallAt) return;
        QByteArray chunk;
        // The budget is the room left below the high-water mark: with 100 KiB queued, the source
        // is asked for 412 KiB.
        const Pull p = m_source(chunk, kHighWater - m_socket->bytesToWrite());
        // Data is written before the verdict is looked at, so a source may hand over its last
        // bytes together with Done. An empty chunk must not be framed, because a zero-size chunk
        // ends a chunked body.
        if (!chunk.isEmpty()) {
            if (m_framing == Framing::Chunked)
                m_socket->write(QByteArray::number(chunk.size(), 16) + "\r\n" + chunk + "\r\n");
            else
                m_socket->write(chunk);
        }
        if (p.kind == Pull::Done) {
            if (m_framing == Framing::Chunked) m_socket->write("0\r\n\r\n");
            finish();
            return;
        }
        if (p.kind == Pull::Wait) {
            int ms = std::max(1, p.waitMs);
            // Wakes no later than the stall age: a wait of 500 ms at age 1800 with a stall at 2000
            // becomes 200 ms.
            if (m_stallAt >= 0) ms = int(std::clamp<qint64>(m_stallAt - m_age.elapsed(), 1, ms));
            m_wait.start(ms);
            return;
        }
    }
}

void Exchange::finish() {
    if (m_done) return;
    m_done = true;
    m_wait.stop();
    m_source = nullptr;
    if (m_socket) {
        // Detaches from the socket first, so bytes still leaving it no longer call pump() on a
        // finished Exchange.
        disconnect(m_socket, nullptr, this, nullptr);
        if (m_framing == Framing::Close || m_req.header("connection").toLower() == "close")
            m_socket->disconnectFromHost();
    }
    // Deferred because pump() may still be on the call stack, and so may a timer or socket signal.
    deleteLater();
}

void Exchange::refuse() {
    if (g_logRequests)
        fprintf(stderr, "%s %s -> (connection dropped)\n", m_req.method.constData(),
                loggablePath(m_req).constData());
    m_done = true;
    // abort() throws away whatever is queued, whereas disconnectFromHost() sends it first.
    if (m_socket) m_socket->abort();
}

void Exchange::stallAfter(qint64 ms) {
    m_stallAt = std::max<qint64>(0, ms);
}

void Exchange::endAfter(qint64 ms) {
    // The limit counts from the creation of the Exchange: 10000 ms set at age 200 fires after
    // 9800. With this as context, the timer is dropped if the Exchange is deleted earlier.
    QTimer::singleShot(std::max<qint64>(0, ms - m_age.elapsed()), this, [this] {
        m_done = true;
        m_wait.stop();
        if (m_socket) m_socket->disconnectFromHost();
    });
}

void Exchange::hang() {
    if (g_logRequests)
        fprintf(stderr, "%s %s -> (left hanging)\n", m_req.method.constData(),
                loggablePath(m_req).constData());
    // Only blocks pump(); the socket stays open and the Exchange lives on as its child.
    m_done = true;
}

HttpServer::HttpServer(Handler handler, QObject *parent)
    : QAbstractHttpServer(parent), m_handler(std::move(handler)) {}

bool HttpServer::handleRequest(const QHttpServerRequest &request, QTcpSocket *socket) {
    Request r;
    r.method = methodName(request.method());
    r.url = request.url();
    r.path = r.url.path(QUrl::FullyEncoded).toLatin1();
    // Split before decoding so that an encoded "/" inside a password stays inside its segment.
    const QList<QByteArray> raw = r.path.split('/');
    // Starts at 1 because the leading "/" yields an empty first part: "/live/a%2Fb/c" becomes
    // live, a/b, c. A "+" stays as it is, since it means a space only in form data.
    for (int i = 1; i < raw.size(); ++i)
        r.segments.append(decodeComponent(raw[i], false));
    r.headers = request.headers();
    r.body = request.body();
    // No one keeps the pointer here: the Exchange belongs to the socket and deletes itself in
    // finish(). Returning true tells the base class that the request is taken, so the handler is
    // responsible for the answer.
    m_handler(new Exchange(std::move(r), socket));
    return true;
}

void HttpServer::missingHandler(const QHttpServerRequest &, QTcpSocket *socket) {
    if (socket) socket->disconnectFromHost();
}

} // namespace demo
