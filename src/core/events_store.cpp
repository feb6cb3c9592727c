#include "core/events_store.h"

#include <QHashFunctions>
#include <QUrl>

#include "core/catalog.h"
#include "core/debug_log.h"
#include "core/http.h"
#include "core/json_read.h"

namespace {

// A failed request, in the words of the debug log.
class EventsFailure : public std::exception {
public:
    explicit EventsFailure(const QString &message) : m_utf8(message.toUtf8()) {}
    const char *what() const noexcept override { return m_utf8.constData(); }

private:
    QByteArray m_utf8;
};

// Whether an answer holds a list of events (perhaps an empty one).
bool hasEventList(const Json &answer) {
    if (!answer.is_object()) return false;
    const auto it = answer.find("events");
    return it != answer.end() && it->is_array();
}

// The decoded answer of the feed for these names; throws on a failed request.
QCoro::Task<Json> answerOf(QString url, QStringList names) {
    HttpHeaders headers{
        {QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/json; charset=utf-8")},
        {QByteArrayLiteral("User-Agent"), QByteArray(Http::userAgent)}};
    const HttpResponse r =
        co_await Http::post(QUrl(url), headers, EventsApi::body(names), EventsApi::timeLimit);
    if (!r.ok) throw EventsFailure(r.error);
    if (r.status != 200) throw EventsFailure(QStringLiteral("eventos ") + QString::number(r.status));
    if (r.body.size() > EventsApi::maxAnswerBytes)
        throw EventsFailure(QStringLiteral("respuesta demasiado grande"));
    JsonRefusal refusal = JsonRefusal::none;
    std::optional<Json> answer = parseJson(r.body, &refusal);
    if (refusal == JsonRefusal::tooManyKeys)
        throw EventsFailure(QStringLiteral("respuesta demasiado grande"));
    if (!answer) throw EventsFailure(QStringLiteral("respuesta que no es JSON"));
    co_return std::move(*answer);
}

} // namespace

// ---- EventItem

EventItem EventItem::fromJson(const JsonNode &o) {
    EventItem e;
    e.channel = asStr(o["channel"]);
    e.time = asStr(o["time"]);
    e.league = asStr(o["league"]);
    e.leagueLogo = asStr(o["league_logo"]);
    // A side that is not an object reads as an empty one: its keys are missing.
    e.homeName = asStr(o["home"]["name"]);
    e.homeLogo = asStr(o["home"]["logo"]);
    e.awayName = asStr(o["away"]["name"]);
    e.awayLogo = asStr(o["away"]["logo"]);
    const QString state = asStr(o["state"]);
    if (!state.isEmpty()) e.state = state;
    e.detail = asStr(o["detail"]);
    const Json *score = o["score"].get();
    if (score && score->is_array() && score->size() == 2)
        e.score = std::pair{asStr(JsonNode(&(*score)[0])), asStr(JsonNode(&(*score)[1]))};
    return e;
}

QList<EventItem> EventItem::listFrom(const Json &answer) {
    QList<EventItem> out;
    if (!hasEventList(answer)) return out;
    const auto it = answer.find("events");
    out.reserve(qsizetype(it->size()));
    for (const Json &item : *it)
        if (item.is_object()) out.append(fromJson(item));
    return out;
}

// ---- EventsApi

EventsApi::EventsApi(QString panelBaseUrl) {
    while (panelBaseUrl.endsWith(QLatin1Char('/')))
        panelBaseUrl.chop(1);
    m_url = panelBaseUrl + QStringLiteral("/eventos.php");
}

QString EventsApi::leagueOf(const EventItem &event) {
    const QString league = event.league.trimmed();
    return league.isEmpty() ? QStringLiteral("Otros") : league;
}

QByteArray EventsApi::body(const QStringList &names) {
    Json list = Json::array();
    for (const QString &name : names)
        list.push_back(name.toStdString());
    Json o = Json::object();
    o["names"] = std::move(list);
    return jsonText(o).toUtf8();
}

QCoro::Task<QList<EventItem>> EventsApi::fetch(QStringList names) const {
    if (names.isEmpty()) co_return {};
    const Json answer = co_await answerOf(m_url, std::move(names));
    co_return EventItem::listFrom(answer);
}

// ---- EventsStore

EventsStore::EventsStore(Catalog *catalog, QString panelBaseUrl, QObject *parent)
    : QObject(parent), m_catalog(catalog), m_api(std::move(panelBaseUrl)) {
    if (m_catalog) connect(m_catalog, &Catalog::changed, this, &EventsStore::_onCatalog);
    _onCatalog();
    m_timer.setInterval(refreshInterval);
    connect(&m_timer, &QTimer::timeout, this, &EventsStore::refresh);
    m_timer.start();
}

EventsStore::~EventsStore() {
    dispose();
}

void EventsStore::dispose() {
    if (m_disposed) return;
    m_disposed = true;
    m_timer.stop();
    if (m_catalog) disconnect(m_catalog, &Catalog::changed, this, nullptr);
}

QStringList EventsStore::channelNames(const Catalog &catalog) {
    QStringList names;
    for (const LiveChannel &c : catalog.eventChannels())
        names.append(c.name);
    return names;
}

size_t EventsStore::namesHash(const QStringList &names) {
    return qHashRange(names.cbegin(), names.cend(), 0);
}

void EventsStore::_onCatalog() {
    if (!m_catalog || m_disposed) return;
    const size_t hash = namesHash(channelNames(*m_catalog));
    if (hash == m_channelsHash) return;
    m_channelsHash = hash;
    load();
}

void EventsStore::refresh() {
    load();
}

QCoro::Task<> EventsStore::load() {
    if (!m_catalog || m_disposed) co_return;
    const QStringList names = channelNames(*m_catalog);
    if (names.isEmpty()) {
        if (!m_events.isEmpty()) {
            m_events.clear();
            emit changed();
        }
        co_return;
    }
    if (m_loading) co_return;
    m_loading = true;
    if (m_events.isEmpty()) emit changed(); // the first load shows its progress

    QPointer<EventsStore> self(this);
    std::optional<Json> answer;
    QString failure;
    try {
        answer = co_await answerOf(m_api.url(), names);
    } catch (const std::exception &e) {
        failure = QString::fromUtf8(e.what());
    } catch (...) {
        failure = QStringLiteral("error desconocido");
    }
    if (!self || m_disposed) co_return;
    if (answer && !hasEventList(*answer)) {
        // An answer without a list of events (null, {}) says nothing about
        // the day's events: the ones shown stay (the first load has none).
        m_error.reset();
        DebugLog::write(
            QStringLiteral("eventos: "),
            QStringLiteral("la respuesta no trae la lista de eventos; se conservan los anteriores"));
    } else if (answer) {
        m_events = EventItem::listFrom(*answer);
        m_error.reset();
    } else {
        m_error = failedText;
        DebugLog::write(QStringLiteral("eventos: "), failure);
    }
    m_loading = false;
    emit changed();
    // The channel list changed while the request was out: its load was
    // dropped, so the answer in place may speak of channels that are gone.
    if (m_catalog && channelNames(*m_catalog) != names) load();
}

QVariantList EventsStore::eventList() const {
    QVariantList out;
    out.reserve(m_events.size());
    for (const EventItem &e : m_events)
        out.append(QVariant::fromValue(e));
    return out;
}
