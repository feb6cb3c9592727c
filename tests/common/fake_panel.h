#pragma once
// An in-memory "perfiles.php" on 127.0.0.1: profiles and viewing-data records
// per line account, with a stamp that grows on every stored copy, and the
// avatar catalogue under "avatars/". It can be taken down and brought up again
// on the same port, and it records every request it answers.

#include <QHttpServer>
#include <QMap>
#include <QTcpServer>
#include <functional>
#include <memory>
#include <optional>

#include "core/json.h"

class FakePanel {
public:
    struct Request {
        QString action;
        Json body; // keys in the order they were sent
        QByteArray contentType;
        QByteArray userAgent;
    };
    struct Record {
        qint64 updated = 0;
        Json data = Json::object();
    };
    struct Answer {
        int status = 200;
        QByteArray body;
    };

    FakePanel();
    ~FakePanel();

    QString baseUrl() const;
    void down();
    void up();

    // Profiles of one account; ids are given by the panel.
    qint64 addProfile(const QString &account, const QString &name, bool kid = false,
                      const QString &color = {}, const QString &avatar = {});
    void setRecord(const QString &account, qint64 id, const Json &data);
    Record record(const QString &account, qint64 id) const;
    bool hasRecord(const QString &account, qint64 id) const { return m_records.contains({account, id}); }

    // Extra fields of the "list" answer (colors, max, avatar_base).
    Json listExtras = Json::object();
    Json avatarsDocument = Json::object();
    // The next answers, whatever the request.
    QList<Answer> scripted;
    // The next answer to one action only.
    QMap<QString, Answer> failNext;
    // Called while a request is being answered, before the answer is made: the
    // client is waiting on it at that moment.
    std::function<void(const Request &)> onRequest;

    // "config.json", the remote configuration; null answers 404.
    Json configDocument;
    int configFetches = 0;

    QList<Request> requests;
    QList<Request> requestsFor(const QString &action) const;
    int avatarFetches = 0;

private:
    Answer handle(const Request &r);

    QHttpServer m_http;
    QTcpServer *m_tcp;
    quint16 m_port = 0;
    qint64 m_nextId = 1;
    qint64 m_clock = 1000;
    QMap<QString, Json> m_profiles; // account -> array of profile objects
    QMap<QPair<QString, qint64>, Record> m_records;
};
