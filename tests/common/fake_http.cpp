/*
 * Runs a loopback HTTP server with no routes, so the missing-route callback sees every request.
 * The callback copies the request into a record, stores it, asks the replaceable handler for a
 * reply and sends that. Answers are made only while the test's event loop runs.
 */
#include "fake_http.h"

#include <QHostAddress>
#include <QHttpServerRequest>
#include <QUrlQuery>

QByteArray FakeHttp::Request::header(const QByteArray &name) const {
    // The first match wins when a header is repeated, and an absent header gives the same empty
    // array as an empty one.
    for (const auto &h : headers)
        if (h.first.compare(name, Qt::CaseInsensitive) == 0) return h.second;
    return {};
}

QString FakeHttp::Request::queryValue(const QString &key) const {
    return QUrlQuery(url).queryItemValue(key, QUrl::FullyDecoded);
}

FakeHttp::FakeHttp() {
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
        // Stored before the handler runs, so a count taken inside the handler includes the current
        // request.
        requests.append(req);
        const Reply reply = handler(req);
        if (reply.stall) {
            // The responder must outlive this callback for the request to stay pending, so it
            // moves into a member.
            m_stalled.push_back(std::make_unique<QHttpServerResponder>(std::move(responder)));
            return;
        }
        responder.write(reply.body, reply.mime, QHttpServerResponder::StatusCode(reply.status));
    });
    m_port = m_server.listen(QHostAddress::LocalHost, 0);
}

int FakeHttp::count(const QString &path) const {
    int n = 0;
    for (const auto &r : requests)
        if (r.url.path() == path) ++n;
    return n;
}
