/*
 * Talks to the maker's panel: each profile operation becomes one JSON POST to the same address,
 * told apart by its "action" field. The operations only fill in parameters and read the answer,
 * while the shared call sends the request and turns transport, decoding and status failures into a
 * ProfileError. The avatar catalogue goes another way, as a plain GET with its own timeout and its
 * own kinds of failure. Nothing is cached between calls, so callers keep the listings, records and
 * stamps they get back.
 */
#include "core/profiles_panel.h"

#include <QStringDecoder>
#include <QUrl>
#include <stdexcept>

#include "core/http.h"

namespace {

std::string utf8(const QString &s) {
    return s.toStdString();
}

} // namespace

Profile Profile::fromJson(const Json &object) {
    const JsonNode o(object);
    Profile p;
    p.id = asInt(o["id"]);
    p.name = asStr(o["name"]);
    p.color = asStr(o["color"]);
    const Json *kid = o["kid"].get();
    // The flag counts as set for a JSON true as well as for the number 1.
    p.kid = (kid && kid->is_boolean() && kid->get<bool>()) || asInt(o["kid"]) == 1;
    p.avatar = asStr(o["avatar"]);
    return p;
}

ProfilesPanel::ProfilesPanel(QString baseUrl) : m_baseUrl(std::move(baseUrl)) {
    // Paths are appended with their own leading slash, so a base ending in "panel//" is cut to
    // "panel" first.
    while (m_baseUrl.endsWith(QLatin1Char('/')))
        m_baseUrl.chop(1);
}

// Arguments are taken by value because the coroutine can suspend during the request, when a
// reference to a caller's temporary would dangle. Action and account are written last and replace
// any parameters of the same name.
QCoro::Task<Json> ProfilesPanel::call(QString action, QString account, Json params) const {
    Json body = std::move(params);
    body["action"] = utf8(action);
    body["account"] = utf8(account);
    HttpHeaders headers = Http::userAgentHeader();
    headers.prepend({QByteArray("Content-Type"), QByteArray("application/json; charset=utf-8")});
    const QUrl url(m_baseUrl + QString::fromUtf8("/perfiles.php"));
    const QByteArray bytes = jsonText(body).toUtf8();
    const HttpResponse r = co_await Http::post(url, headers, bytes, m_apiTimeout);
    if (!r.ok) throw ProfileError(ProfileMessages::noConnection);
    QStringDecoder decoder(QStringDecoder::Utf8);
    // Decoding happens on conversion to QString, so the type must stay explicit: with auto,
    // hasError() would be asked before any byte was decoded.
    const QString text = decoder.decode(r.body);
    if (decoder.hasError()) throw ProfileError(ProfileMessages::noConnection);
    std::optional<Json> answer = parseJson(text);
    // The body is checked before the status, so a 500 with an HTML page is reported as no
    // connection, while a 500 with a JSON object gives its "error" text or, if that is empty, the
    // prefix and 500.
    if (!answer || !answer->is_object()) throw ProfileError(ProfileMessages::noConnection);
    if (r.status != 200) {
        const QString error = asStr(JsonNode(*answer)["error"]);
        throw ProfileError(error.isEmpty() ? ProfileMessages::statusPrefix + QString::number(r.status)
                                           : error);
    }
    co_return std::move(*answer);
}

QCoro::Task<ProfileListing> ProfilesPanel::list(QString account) const {
    const Json answer = co_await call(QString::fromUtf8("list"), account, Json::object());
    ProfileListing listing;
    const Json *profiles = JsonNode(answer)["profiles"].get();
    if (profiles && profiles->is_array())
        for (const Json &item : *profiles)
            if (item.is_object()) listing.profiles.append(Profile::fromJson(item));
    const Json *colors = JsonNode(answer)["colors"].get();
    // An empty array still replaces the listing's colors; a missing or mistyped one leaves them at
    // their default.
    if (colors && colors->is_array()) {
        QStringList c;
        for (const Json &item : *colors)
            c.append(asStr(JsonNode(item)));
        listing.colors = c;
    }
    listing.max = asInt(JsonNode(answer)["max"], 5);
    const Json *base = JsonNode(answer)["avatar_base"].get();
    if (base && base->is_string()) {
        const QString b = asStr(JsonNode(base));
        // Any base that is not https is dropped, leaving the listing's default.
        if (b.startsWith(QString::fromUtf8("https://"))) listing.avatarBase = b;
    }
    co_return listing;
}

QCoro::Task<> ProfilesPanel::create(QString account, QString name, QString color, QString avatar,
                                    bool kid) const {
    Json params = Json::object();
    params["name"] = utf8(name);
    params["color"] = utf8(color);
    params["kid"] = kid;
    params["avatar"] = utf8(avatar);
    co_await call(QString::fromUtf8("create"), account, params);
}

QCoro::Task<> ProfilesPanel::update(QString account, qint64 id, QString name, QString color, QString avatar,
                                    bool kid) const {
    Json params = Json::object();
    params["id"] = id;
    params["name"] = utf8(name);
    params["color"] = utf8(color);
    params["kid"] = kid;
    params["avatar"] = utf8(avatar);
    co_await call(QString::fromUtf8("update"), account, params);
}

QCoro::Task<> ProfilesPanel::remove(QString account, qint64 id) const {
    Json params = Json::object();
    params["id"] = id;
    co_await call(QString::fromUtf8("delete"), account, params);
}

QCoro::Task<PanelRecord> ProfilesPanel::get(QString account, qint64 id) const {
    Json params = Json::object();
    params["id"] = id;
    const Json answer = co_await call(QString::fromUtf8("get"), account, params);
    PanelRecord record;
    record.updated = asInt(JsonNode(answer)["updated"]);
    const Json *data = JsonNode(answer)["data"].get();
    // Without a "data" field the record keeps its default data, and only the stamp is filled in.
    if (data) record.data = ViewingRecord::fromJson(*data);
    co_return record;
}

QCoro::Task<qint64> ProfilesPanel::put(QString account, qint64 id, ViewingRecord record) const {
    Json params = Json::object();
    params["id"] = id;
    params["data"] = record.snapshot().toJson();
    params["v"] = 2;
    const Json answer = co_await call(QString::fromUtf8("put"), account, params);
    // The panel's new stamp for the record, taken from its answer to the write.
    co_return asInt(JsonNode(answer)["updated"]);
}

// The base must end in a slash, since the file name is joined directly: "avatars" would give
// "avatarsavatars.json". A failed request or invalid JSON throws a runtime_error, not a
// ProfileError; another status or a missing list gives nullopt, which differs from an empty list.
QCoro::Task<std::optional<QList<AvatarInfo>>> ProfilesPanel::avatars(QString base) const {
    const QUrl url(base + QString::fromUtf8("avatars.json"));
    const HttpResponse r =
        co_await Http::get(url, Http::userAgentHeader(), m_avatarsTimeout, Http::smallAnswerBytes);
    if (!r.ok) throw std::runtime_error(r.error.toStdString());
    if (r.status != 200) co_return std::nullopt;
    const std::optional<Json> answer = parseJson(r.body);
    if (!answer) throw std::runtime_error("la respuesta no es JSON");
    const Json *avatars = JsonNode(*answer)["avatars"].get();
    if (!avatars || !avatars->is_array()) co_return std::nullopt;
    QList<AvatarInfo> list;
    for (const Json &item : *avatars) {
        if (!item.is_object()) continue;
        AvatarInfo a{asStr(JsonNode(item)["id"]), asStr(JsonNode(item)["name"])};
        // An entry without an id is left out; one without a name is kept.
        if (!a.id.isEmpty()) list.append(a);
    }
    co_return list;
}
