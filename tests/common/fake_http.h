#pragma once
// A small HTTP server on 127.0.0.1 for tests: every request is recorded and
// answered by `handler`. A handler may answer "never" (stall) to exercise
// time-outs.

#include <QByteArray>
#include <QHostAddress>
#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>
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
        QByteArray header(const QByteArray &name) const;
        QString queryValue(const QString &key) const;
    };
    struct Reply {
        int status = 200;
        QByteArray body;
        QByteArray mime = "application/json";
        bool stall = false; // never answer
    };

    std::function<Reply(const Request &)> handler = [](const Request &) { return Reply{404, "not found"}; };
    QList<Request> requests;

    FakeHttp();

    quint16 port() const { return quint16(m_port); }
    QString base() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_port); }
    // Requests whose path is `path`.
    int count(const QString &path) const;

private:
    QHttpServer m_server;
    int m_port = 0;
    // Declared after m_server, so the held responders are destroyed before the server.
    std::vector<std::unique_ptr<QHttpServerResponder>> m_stalled;
};
