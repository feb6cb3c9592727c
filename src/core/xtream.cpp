/*
 * Turns calls on a panel's client into HTTP requests, and the answers into text, bytes, JSON or
 * models. Each public request method hands a copy of the client to a static coroutine. The detail
 * requests build an "action" query and go down through jsonOf and getOf to bodyOf, which turns a
 * failed transfer or a bad status into an XtreamException; feedOf does the same mapping for
 * answers streamed to a consumer. The functions that build URLs make no request.
 */
#include "core/xtream.h"

#include <QStringDecoder>
#include <QUrl>

#include "core/catalog_parse.h"
#include "core/http.h"
#include "core/json_read.h"

QString Xtream::normalizeDns(const QString &input) {
    QString text = input.trimmed();
    if (text.isEmpty()) return QString();
    // Must come before the parsing: QUrl would take the host in "example.com:8080" for a scheme.
    if (!text.contains(QLatin1String("://"))) text.prepend(QLatin1String("http://"));
    const QUrl url(text, QUrl::TolerantMode);
    if (!url.isValid() || url.host().isEmpty()) return QString();
    const QString scheme = url.scheme().toLower();
    QString host = url.host().toLower();
    // QUrl::host() returns the address without brackets, and its colons would run into the port
    // appended below.
    if (host.contains(QLatin1Char(':'))) host = QLatin1Char('[') + host + QLatin1Char(']'); // IPv6
    QString base = scheme + QLatin1String("://") + host;
    const int port = url.port();
    const bool defaultPort =
        (scheme == QLatin1String("http") && port == 80) || (scheme == QLatin1String("https") && port == 443);
    if (port >= 0 && !defaultPort) base += QLatin1Char(':') + QString::number(port);
    return base;
}

QString Xtream::hostOf(const QString &text) {
    const QString lower = text.toLower();
    const QString base = normalizeDns(lower);
    if (!base.isEmpty()) {
        QString host = QUrl(base).host();
        return host;
    }
    return lower.trimmed();
}

// The second argument lists characters to leave alone besides those QUrl already keeps (letters,
// digits and -._~). The result is plain ASCII, so Latin-1 loses nothing.
QString Xtream::_enc(const QString &text) {
    return QString::fromLatin1(QUrl::toPercentEncoding(text, "!*'()"));
}

QString Xtream::formEncode(const QString &text) {
    QString encoded = QString::fromLatin1(QUrl::toPercentEncoding(text, "*"));
    // A plus typed by the user is already %2B here and a percent sign %25, so only real spaces
    // turn into +: "a b+c" ends as "a+b%2Bc".
    encoded.replace(QLatin1String("%20"), QLatin1String("+"));
    return encoded;
}

// Names and values are encoded one by one before they are joined, so an & or = inside a password
// cannot split the query. fromEncoded then takes the text as already encoded and does not encode
// it twice.
QUrl Xtream::apiUrl(const Params &params) const {
    QString query = QLatin1String("username=") + formEncode(m_username) + QLatin1String("&password=") +
                    formEncode(m_password);
    for (const auto &p : params)
        query += QLatin1Char('&') + formEncode(p.first) + QLatin1Char('=') + formEncode(p.second);
    return QUrl::fromEncoded((m_dns + QLatin1String("/player_api.php?") + query).toLatin1(),
                             QUrl::StrictMode);
}

// Not a coroutine itself: *this is copied during the call, whereas a member coroutine would keep
// only the this pointer across its suspensions.
QCoro::Task<QString> Xtream::_get(Params params, std::chrono::milliseconds timeout, qint64 maxBytes) const {
    return getOf(*this, std::move(params), timeout, maxBytes);
}

QCoro::Task<QString> Xtream::getOf(Xtream self, Params params, std::chrono::milliseconds timeout,
                                   qint64 maxBytes) {
    const QByteArray body = co_await bodyOf(std::move(self), std::move(params), timeout, maxBytes);
    // Malformed UTF-8 is replaced, not refused: some panels mix encodings.
    QStringDecoder utf8(QStringDecoder::Utf8);
    co_return QString(utf8.decode(body));
}

QCoro::Task<QByteArray> Xtream::_getUtf8(Params params, std::chrono::milliseconds timeout,
                                         qint64 maxBytes) const {
    return getUtf8Of(*this, std::move(params), timeout, maxBytes);
}

// Skips the QString that getOf makes, which takes two bytes for every ASCII character.
QCoro::Task<QByteArray> Xtream::getUtf8Of(Xtream self, Params params, std::chrono::milliseconds timeout,
                                          qint64 maxBytes) {
    const QByteArray body = co_await bodyOf(std::move(self), std::move(params), timeout, maxBytes);
    co_return CatalogParse::cleanUtf8(body);
}

QCoro::Task<bool> Xtream::_feed(Params params, std::chrono::milliseconds timeout, qint64 maxBytes,
                                StreamFeed::Consumer consumer,
                                std::shared_ptr<std::atomic_bool> cancel) const {
    return feedOf(*this, std::move(params), timeout, maxBytes, std::move(consumer), std::move(cancel));
}

QCoro::Task<bool> Xtream::feedOf(Xtream self, Params params, std::chrono::milliseconds timeout,
                                 qint64 maxBytes, StreamFeed::Consumer consumer,
                                 std::shared_ptr<std::atomic_bool> cancel) {
    if (self.m_dns.isEmpty()) throw XtreamException(XtreamMessages::noServer);
    const QUrl url = self.apiUrl(params);
    // The feed also reads files; a panel's address never leads to one.
    const QString scheme = url.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        throw XtreamException(XtreamMessages::noConnection);
    StreamFeed::Options options;
    options.headers = Http::userAgentHeader();
    options.headers.append({QByteArrayLiteral("Accept"), QByteArrayLiteral("application/json")});
    options.timeout = timeout;
    options.maxRawBytes = maxBytes;
    options.cancel = std::move(cancel);
    const StreamFeedResult r = co_await StreamFeed::run(url, std::move(options), std::move(consumer));
    // The size comes first, so an answer over the cap is reported as such whatever ok says. A stop
    // comes next and returns false, so that it is not shown to the viewer as a lost connection.
    if (r.tooLarge) throw XtreamException(XtreamMessages::tooLarge);
    if (r.stopped) co_return false;
    // A status outside 2xx ends the transfer before its body; that is an
    // answer, not a lost connection.
    const bool refused = r.status != 0 && (r.status < 200 || r.status >= 300);
    // Status 0 or 200 without ok is a lost connection; 503 without ok goes on to the last line and
    // reads "El servidor respondió 503".
    if (!r.ok && !refused) throw XtreamException(XtreamMessages::noConnection);
    if (r.status == 200) co_return true;
    if (r.status == 401 || r.status == 403) throw XtreamException(XtreamMessages::suspended);
    // Other 2xx statuses end here too: a 204 is an error, since only 200 counts as the answer.
    throw XtreamException(XtreamMessages::statusPrefix + QString::number(r.status));
}

// The body of a 200 answer; every other outcome is an XtreamException.
QCoro::Task<QByteArray> Xtream::bodyOf(Xtream self, Params params, std::chrono::milliseconds timeout,
                                       qint64 maxBytes) {
    if (self.m_dns.isEmpty()) throw XtreamException(XtreamMessages::noServer);
    HttpHeaders headers = Http::userAgentHeader();
    headers.append({QByteArrayLiteral("Accept"), QByteArrayLiteral("application/json")});
    const HttpResponse r = co_await Http::get(self.apiUrl(params), headers, timeout, maxBytes);
    if (r.tooLarge) throw XtreamException(XtreamMessages::tooLarge);
    // Unlike in feedOf, the status is looked at only when ok is set: without it the message is
    // noConnection, even if a status came.
    if (!r.ok) throw XtreamException(XtreamMessages::noConnection);
    if (r.status == 200) co_return r.body;
    if (r.status == 401 || r.status == 403) throw XtreamException(XtreamMessages::suspended);
    throw XtreamException(XtreamMessages::statusPrefix + QString::number(r.status));
}

QCoro::Task<Json> Xtream::_json(Params params, qint64 maxBytes) const {
    return jsonOf(*this, std::move(params), maxBytes);
}

QCoro::Task<Json> Xtream::jsonOf(Xtream self, Params params, qint64 maxBytes) {
    const QString text = co_await getOf(self, std::move(params), defaultTimeout, maxBytes);
    JsonRefusal refusal = JsonRefusal::none;
    auto value = parseJson(text, &refusal);
    // An answer within the byte cap can still be refused for its number of keys; the viewer gets
    // the same message for both.
    if (refusal == JsonRefusal::tooManyKeys) throw XtreamException(XtreamMessages::tooLarge);
    if (!value) throw XtreamException(XtreamMessages::invalidAnswer);
    co_return std::move(*value);
}

QCoro::Task<Json> Xtream::auth() const {
    return authOf(*this);
}

QCoro::Task<Json> Xtream::authOf(Xtream self) {
    // No "action" is sent: the query holds the credentials alone.
    Json answer = co_await jsonOf(self, {}, authMaxBytes);
    const JsonNode info = JsonNode(answer)["user_info"];
    // A 200 answer can still be a refusal, so user_info has to be an object whose auth is 1. A 401
    // or 403 never gets this far: bodyOf has already thrown suspended.
    if (!answer.is_object() || !info.get() || !info.get()->is_object() || asInt(info["auth"]) != 1)
        throw XtreamException(XtreamMessages::badCredentials);
    co_return answer;
}

QCoro::Task<VodInfo> Xtream::vodInfo(qint64 movieId) const {
    return vodInfoOf(*this, movieId);
}

// On the way here only the status, the size and the JSON are checked; the shape of the answer is
// left to VodInfo::fromJson.
QCoro::Task<VodInfo> Xtream::vodInfoOf(Xtream self, qint64 movieId) {
    Params params = {{QString::fromUtf8("action"), QString::fromUtf8("get_vod_info")},
                     {QString::fromUtf8("vod_id"), QString::number(movieId)}};
    const Json answer = co_await jsonOf(self, std::move(params), detailMaxBytes);
    co_return VodInfo::fromJson(answer);
}

QCoro::Task<SeriesInfo> Xtream::seriesInfo(qint64 seriesId) const {
    return seriesInfoOf(*this, seriesId);
}

QCoro::Task<SeriesInfo> Xtream::seriesInfoOf(Xtream self, qint64 seriesId) {
    Params params = {{QString::fromUtf8("action"), QString::fromUtf8("get_series_info")},
                     {QString::fromUtf8("series_id"), QString::number(seriesId)}};
    const Json answer = co_await jsonOf(self, std::move(params), detailMaxBytes);
    co_return SeriesInfo::fromJson(answer);
}

QCoro::Task<QList<EpgEntry>> Xtream::shortEpg(qint64 streamId, int limit) const {
    return shortEpgOf(*this, streamId, limit);
}

// The limit is only asked of the panel: listFrom is not given it, and the list is not cut here.
QCoro::Task<QList<EpgEntry>> Xtream::shortEpgOf(Xtream self, qint64 streamId, int limit) {
    Params params = {{QString::fromUtf8("action"), QString::fromUtf8("get_short_epg")},
                     {QString::fromUtf8("stream_id"), QString::number(streamId)},
                     {QString::fromUtf8("limit"), QString::number(limit)}};
    const Json answer = co_await jsonOf(self, std::move(params), detailMaxBytes);
    co_return EpgEntry::listFrom(answer);
}

QCoro::Task<QList<EpgEntry>> Xtream::simpleDataTable(qint64 streamId) const {
    return simpleDataTableOf(*this, streamId);
}

// Sends no limit, so the answer is bounded by detailMaxBytes (16 MiB) alone.
QCoro::Task<QList<EpgEntry>> Xtream::simpleDataTableOf(Xtream self, qint64 streamId) {
    Params params = {{QString::fromUtf8("action"), QString::fromUtf8("get_simple_data_table")},
                     {QString::fromUtf8("stream_id"), QString::number(streamId)}};
    const Json answer = co_await jsonOf(self, std::move(params), detailMaxBytes);
    co_return EpgEntry::listFrom(answer);
}

// Only builds the address; the caller fetches it. An empty server is not refused here as it is in
// the requests.
QUrl Xtream::xmltvUrl(int prevDays, int nextDays) const {
    const QString query = QLatin1String("username=") + formEncode(m_username) + QLatin1String("&password=") +
                          formEncode(m_password) + QLatin1String("&prev_days=") + QString::number(prevDays) +
                          QLatin1String("&next_days=") + QString::number(nextDays);
    return QUrl::fromEncoded((m_dns + QLatin1String("/xmltv.php?") + query).toLatin1(), QUrl::StrictMode);
}

// The credentials use _enc and not formEncode, because in a path + is a plain plus and not a
// space. With password "x/y", id 7 and kind "live" the path is "/live/ana/x%2Fy/7.ts" for user
// "ana". The extension goes in unencoded and without its dot.
QString Xtream::streamUrl(const char *kind, qint64 id, const QString &extension) const {
    return m_dns + QLatin1Char('/') + QLatin1String(kind) + QLatin1Char('/') + _enc(m_username) +
           QLatin1Char('/') + _enc(m_password) + QLatin1Char('/') + QString::number(id) + QLatin1Char('.') +
           extension;
}

QString Xtream::liveUrl(qint64 streamId, bool hls) const {
    return streamUrl("live", streamId, hls ? QString::fromUtf8("m3u8") : QString::fromUtf8("ts"));
}
QString Xtream::movieUrl(qint64 streamId, const QString &extension) const {
    return streamUrl("movie", streamId, extension);
}
// The panel's path says "series", but the number is the episode's id, not the series_id that
// seriesInfo takes.
QString Xtream::episodeUrl(qint64 episodeId, const QString &extension) const {
    return streamUrl("series", episodeId, extension);
}
