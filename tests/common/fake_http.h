/*
 * Turns each incoming request into a plain Request, records it, and passes it to a replaceable
 * handler whose Reply is written back or, when stalled, withheld. Listening starts in the
 * constructor, so a test sets the handler, gives base() to its client and later inspects the
 * recorded requests. The handler runs inside the event loop of the thread that owns the server.
 */
#pragma once
// A small HTTP server on 127.0.0.1 for tests: every request is recorded and
// answered by `handler`. A handler may answer "never" (stall) to exercise
// time-outs.

#include <QHostAddress>
#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QList>
#include <QUrlQuery>
#include <functional>
#include <memory>
#include <vector>

class FakeHttp {
public:
    struct Request {
        QUrl url;
        QByteArray method;
        QByteArray body;
        QList<QPair<QByteArray, QByteArray>> headers;
        // Header names match in any case; the first match wins, and a missing header gives an
        // empty array.
        QByteArray header(const QByteArray &name) const {
            for (const auto &h : headers)
                if (h.first.compare(name, Qt::CaseInsensitive) == 0) return h.second;
            return {};
        }
        // A missing key and an empty value both come back as an empty string.
        QString queryValue(const QString &key) const {
            return QUrlQuery(url).queryItemValue(key, QUrl::FullyDecoded);
        }
    };
    struct Reply {
        int status = 200;
        QByteArray body;
        QByteArray mime = "application/json";
        bool stall = false; // never answer
    };

    std::function<Reply(const Request &)> handler = [](const Request &) { return Reply{404, "not found"}; };
    QList<Request> requests;

    FakeHttp() {
        m_server.setMissingHandler([this](const QHttpServerRequest &r, QHttpServerResponder &&responder) {
            Request req;
            req.url = r.url();
            req.body = r.body();
            req.headers = r.headers();
            switch (r.method()) {
            case QHttpServerRequest::Method::Get:
                req.method = "GET";
                break;
            case QHttpServerRequest::Method::Post:
                req.method = "POST";
                break;
            case QHttpServerRequest::Method::Put:
                req.method = "PUT";
                break;
            case QHttpServerRequest::Method::Delete:
                req.method = "DELETE";
                break;
            default:
                req.method = "OTHER";
                break;
            }
            // Recorded before the handler runs, so the handler already sees the current request in
            // the list, and stalled requests are counted too.
            requests.append(req);
            const Reply reply = handler(req);
            if (reply.stall) {
                // Moved to the heap to outlive this callback; it stays unwritten until the server
                // object goes.
                m_stalled.push_back(std::make_unique<QHttpServerResponder>(std::move(responder)));
                return;
            }
            responder.write(reply.body, reply.mime, QHttpServerResponder::StatusCode(reply.status));
        });
        // Port 0 lets the system pick a free port, so parallel tests don't collide.
        m_port = m_server.listen(QHostAddress::LocalHost, 0);
    }

    quint16 port() const { return quint16(m_port); }
    QString base() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_port); }
    // Requests whose path is `path`.
    int count(const QString &path) const {
        // The query is ignored: /player_api.php with and without an action both count.
        int n = 0;
        for (const auto &r : requests)
            if (r.url.path() == path) ++n;
        return n;
    }

private:
    QHttpServer m_server;
    int m_port = 0;
    // Declared after m_server, so the held responders are destroyed before the server.
    std::vector<std::unique_ptr<QHttpServerResponder>> m_stalled;
};
