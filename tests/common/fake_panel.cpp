/*
 * Serves an in-memory profile API, a configuration document and an avatar catalogue over loopback
 * HTTP. A POST is parsed, recorded and shown to onRequest, then answered by the first source that
 * applies: failNext for its action, the scripted queue, or handle(). Of these three only handle()
 * touches the stored profiles and records, so an injected answer leaves them as they were. All
 * accounts share one id counter and one clock for the record stamps.
 */
#include "fake_panel.h"

#include <QHttpServerRequest>
#include <QHttpServerResponse>
#include <QTcpSocket>

namespace {
QByteArray headerOf(const QHttpServerRequest &req, const QByteArray &name) {
    for (const auto &h : req.headers())
        if (h.first.compare(name, Qt::CaseInsensitive) == 0) return h.second;
    return {};
}

FakePanel::Answer json(const Json &value, int status = 200) {
    return {status, QByteArray::fromStdString(value.dump())};
}
} // namespace

FakePanel::FakePanel() : m_tcp(new QTcpServer(&m_http)) {
    m_tcp->listen(QHostAddress::LocalHost, 0);
    // Saved because serverPort() gives 0 once the server is closed, while up() and baseUrl() still
    // need the number.
    m_port = m_tcp->serverPort();
    m_http.bind(m_tcp);

    m_http.route(QStringLiteral("/perfiles.php"), QHttpServerRequest::Method::Post,
                 [this](const QHttpServerRequest &req) {
                     Request r;
                     // With exceptions turned off, malformed JSON becomes a discarded value, which
                     // is not an object: the action stays empty and handle() answers 400.
                     r.body = Json::parse(req.body().toStdString(), nullptr, false);
                     if (r.body.is_object())
                         r.action = QString::fromStdString(r.body.value("action", std::string()));
                     r.contentType = headerOf(req, "Content-Type");
                     r.userAgent = headerOf(req, "User-Agent");
                     requests.append(r);
                     if (onRequest) onRequest(r);
                     Answer a;
                     // An injected answer is used once and goes ahead of the scripted queue, whose
                     // entries wait for later requests.
                     if (failNext.contains(r.action))
                         a = failNext.take(r.action);
                     else
                         a = scripted.isEmpty() ? handle(r) : scripted.takeFirst();
                     return QHttpServerResponse(QByteArray("application/json"), a.body,
                                                QHttpServerResponse::StatusCode(a.status));
                 });
    m_http.route(QStringLiteral("/config.json"), QHttpServerRequest::Method::Get, [this] {
        // Counted before the null check, so a fetch that ends in 404 counts too.
        ++configFetches;
        if (configDocument.is_null()) return QHttpServerResponse(QHttpServerResponse::StatusCode::NotFound);
        return QHttpServerResponse(QByteArray("application/json"),
                                   QByteArray::fromStdString(configDocument.dump()));
    });
    m_http.route(QStringLiteral("/avatars/avatars.json"), QHttpServerRequest::Method::Get, [this] {
        ++avatarFetches;
        return QHttpServerResponse(QByteArray("application/json"),
                                   QByteArray::fromStdString(avatarsDocument.dump()));
    });
}

FakePanel::~FakePanel() = default;

QString FakePanel::baseUrl() const {
    return QStringLiteral("http://127.0.0.1:%1").arg(m_port);
}

void FakePanel::down() {
    m_tcp->close();
    // Connections the client keeps alive must go too, or it would still reach us.
    for (QTcpSocket *s : m_tcp->findChildren<QTcpSocket *>())
        s->abort();
}

void FakePanel::up() {
    // Listening again on the saved port keeps the address from baseUrl() valid. A call while
    // already listening does nothing.
    if (!m_tcp->isListening()) m_tcp->listen(QHostAddress::LocalHost, m_port);
}

qint64 FakePanel::addProfile(const QString &account, const QString &name, bool kid, const QString &color,
                             const QString &avatar) {
    const qint64 id = m_nextId++;
    Json p = Json::object();
    p["id"] = id;
    p["name"] = name.toStdString();
    p["color"] = (color.isEmpty() ? QStringLiteral("#1E88E5") : color).toStdString();
    p["kid"] = kid ? 1 : 0; // the panel keeps flags as numbers
    p["avatar"] = avatar.toStdString();
    // Indexing adds a null value for a new account, which becomes an array here. handle() does the
    // same, so listing an unknown account gives an empty array.
    Json &list = m_profiles[account];
    if (!list.is_array()) list = Json::array();
    list.push_back(p);
    return id;
}

void FakePanel::setRecord(const QString &account, qint64 id, const Json &data) {
    // The clock moves before it is stored: the first record gets 1001, the next 1002, whichever
    // account they belong to.
    m_records[{account, id}] = Record{++m_clock, data};
}

FakePanel::Record FakePanel::record(const QString &account, qint64 id) const {
    // A missing record comes back as a default one, with stamp 0 and an empty object; hasRecord()
    // tells it from a stored one.
    return m_records.value({account, id});
}

QList<FakePanel::Request> FakePanel::requestsFor(const QString &action) const {
    QList<Request> out;
    for (const Request &r : requests)
        if (r.action == action) out.append(r);
    return out;
}

FakePanel::Answer FakePanel::handle(const Request &r) {
    if (!r.body.is_object()) return json({{"error", "JSON inválido"}}, 400);
    const QString account = QString::fromStdString(r.body.value("account", std::string()));
    if (account.size() != 64) return json({{"error", "Cuenta inválida"}}, 400);
    Json &profiles = m_profiles[account];
    if (!profiles.is_array()) profiles = Json::array();
    // Ids start at 1, so the default of 0 matches no profile.
    const qint64 id = r.body.value("id", qint64(0));

    if (r.action == QLatin1String("list")) {
        Json answer = {{"ok", true}, {"profiles", profiles}};
        // Extras go in last and replace a field of the same name, even "ok" or "profiles".
        for (auto &[k, v] : listExtras.items())
            answer[k] = v;
        return json(answer);
    }
    if (r.action == QLatin1String("create")) {
        Json p = {{"id", m_nextId++},
                  {"name", r.body.value("name", "")},
                  {"color", r.body.value("color", "")},
                  {"kid", r.body.value("kid", false) ? 1 : 0},
                  {"avatar", r.body.value("avatar", "")}};
        profiles.push_back(p);
        return json({{"ok", true}, {"id", p["id"]}});
    }
    // The actions below need an existing profile. An unknown action therefore gets 404 when its id
    // is not found, and the final 400 only when the profile exists.
    auto found = std::find_if(profiles.begin(), profiles.end(), [&](const Json &p) { return p["id"] == id; });
    if (found == profiles.end()) return json({{"error", "Perfil no encontrado"}}, 404);
    if (r.action == QLatin1String("update")) {
        // An update replaces everything but the id: a field left out of the request becomes empty
        // rather than staying as it was.
        for (const char *k : {"name", "color", "avatar"})
            (*found)[k] = r.body.value(k, "");
        (*found)["kid"] = r.body.value("kid", false) ? 1 : 0;
        return json({{"ok", true}});
    }
    if (r.action == QLatin1String("delete")) {
        profiles.erase(found);
        m_records.remove({account, id});
        return json({{"ok", true}});
    }
    if (r.action == QLatin1String("get")) {
        auto it = m_records.constFind({account, id});
        // A profile that never stored anything answers like PHP does for an
        // empty array.
        if (it == m_records.constEnd()) return json({{"ok", true}, {"updated", 0}, {"data", Json::array()}});
        return json({{"ok", true}, {"updated", it->updated}, {"data", it->data}});
    }
    if (r.action == QLatin1String("put")) {
        // Missing data is stored as an empty object, but an array is refused, even the empty one
        // that "get" returns for a profile without a record.
        const Json data = r.body.value("data", Json::object());
        if (!data.is_object()) return json({{"error", "data inválida"}}, 400);
        setRecord(account, id, data);
        // setRecord() has just moved the clock, so this is the stamp of the copy stored above.
        return json({{"ok", true}, {"updated", m_clock}});
    }
    return json({{"error", "Acción desconocida"}}, 400);
}
