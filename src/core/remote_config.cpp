#include "core/remote_config.h"

#include <QCoroSignal>
#include <QPointer>
#include <QStringDecoder>
#include <QUrl>

#include "core/app_config.h"
#include "core/clock.h"
#include "core/debug_log.h"
#include "core/http.h"
#include "core/json_read.h"
#include "core/native_services.h"

namespace {

// Whether a document's server address is broken: "windows" of the wrong
// type, or an address that is a list or an object, which no reading turns
// into a server. An empty, blank, null or absent address is not broken: it
// is the operator's way to let the viewer type the address.
bool brokenDns(const Json &doc) {
    const auto windows = doc.find("windows");
    if (windows == doc.end()) return false;
    if (!windows->is_object()) return true;
    const auto dns = windows->find("dns");
    return dns != windows->end() && (dns->is_array() || dns->is_object());
}

// The address a document gives when it gives a usable one, as it stands in
// the document.
const Json *usableDns(const Json &doc) {
    if (brokenDns(doc)) return nullptr;
    const JsonNode dns = JsonNode(doc)["windows"]["dns"];
    return asStr(dns).trimmed().isEmpty() ? nullptr : dns.get();
}

} // namespace

RemoteConfig::RemoteConfig(PreferenceStore *prefs, QString panelBaseUrl, QObject *parent)
    : QObject(parent), m_prefs(prefs), m_panelBaseUrl(std::move(panelBaseUrl)) {
    m_timer.setInterval(300000);
    connect(&m_timer, &QTimer::timeout, this, [this] { refresh(false); });
}

RemoteConfig::~RemoteConfig() = default;

void RemoteConfig::setRefreshInterval(std::chrono::milliseconds interval) {
    m_timer.setInterval(interval);
    m_minAge = interval;
}

void RemoteConfig::init() {
    if (m_prefs) {
        if (auto text = m_prefs->document(QString::fromLatin1(prefKey))) {
            auto value = parseJson(*text);
            if (value && value->is_object()) m_data = std::move(*value);
        }
    }
    refresh(false); // runs in the background
    m_timer.start();
}

void RemoteConfig::dispose() {
    m_timer.stop();
}

Json RemoteConfig::block(const char *key) const {
    auto it = m_data.find(key);
    if (it != m_data.end() && it->is_object()) return *it;
    return Json::object();
}

QString RemoteConfig::dns() const {
    const Json w = windows();
    return asStr(JsonNode(w)["dns"]).trimmed();
}

QString RemoteConfig::phone() const {
    const Json v = vencimiento();
    const QString raw = asStr(JsonNode(v)["telefono"]);
    QString digits;
    for (QChar c : raw)
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) digits += c;
    return digits.isEmpty() ? AppConfig::supportPhone() : digits;
}

QCoro::Task<> RemoteConfig::refresh(bool force) {
    if (!force && m_fetchedAt && m_fetchedAt->msecsTo(Clock::now()) < m_minAge.count()) co_return;
    QPointer<RemoteConfig> self(this);
    if (m_inflight) {
        co_await qCoro(this, &RemoteConfig::fetchFinished);
        co_return;
    }
    m_inflight = true;
    co_await _fetch();
    if (!self) co_return;
    m_inflight = false;
    emit fetchFinished();
}

QCoro::Task<> RemoteConfig::_fetch() {
    QPointer<RemoteConfig> self(this);
    try {
        QUrl url(m_panelBaseUrl + QLatin1String("/config.json"));
        url.setQuery(QString::fromUtf8("t=") + QString::number(Clock::nowMs()));
        const HttpResponse r =
            co_await Http::get(url, Http::userAgentHeader(), m_fetchTimeout, Http::smallAnswerBytes);
        if (!self) co_return;
        if (!r.ok) throw std::runtime_error(r.error.toStdString());
        if (r.status != 200) co_return;
        QStringDecoder utf8(QStringDecoder::Utf8);
        const QString text = utf8.decode(r.body);
        if (utf8.hasError()) throw std::runtime_error("la respuesta no es UTF-8 válido");
        JsonRefusal refusal = JsonRefusal::none;
        auto value = parseJson(text, &refusal);
        if (refusal == JsonRefusal::tooManyKeys) throw std::runtime_error("la respuesta es demasiado grande");
        if (!value) throw std::runtime_error("la respuesta no es JSON");
        if (!value->is_object()) co_return;
        // A broken server address must not take the place of a good one:
        // every viewer would be left without a server until the operator
        // mends the document. The one in use stays, and is stored with it.
        if (brokenDns(*value)) {
            if (const Json *previous = usableDns(m_data)) {
                Json &windows = (*value)["windows"];
                if (!windows.is_object()) windows = Json::object();
                windows["dns"] = *previous;
                DebugLog::write(QString::fromUtf8("config: "),
                                QString::fromUtf8("la dirección del servidor no sirve; se conserva ") +
                                    asStr(JsonNode(*previous)).trimmed());
            }
        }
        m_data = std::move(*value);
        m_fetchedAt = Clock::now();
        if (!m_prefs || !m_prefs->setDocument(QString::fromLatin1(prefKey), jsonText(m_data)))
            throw std::runtime_error("no se pudo guardar la configuración");
        emit changed();
    } catch (const std::exception &e) {
        DebugLog::write(QString::fromUtf8("config: "), QString::fromUtf8(e.what()));
    }
}
