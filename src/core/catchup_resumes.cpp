#include "core/catchup_resumes.h"

#include <algorithm>

#include "core/clock.h"
#include "core/json.h"
#include "core/native_services.h"

using namespace std::chrono;

namespace {
Json toJson(const CatchupResumes::Point &p) {
    Json o = Json::object();
    o["stream_id"] = p.streamId;
    o["start"] = p.start;
    o["stop"] = p.stop;
    o["position"] = p.positionMs;
    o["saved"] = p.savedMs;
    return o;
}
} // namespace

CatchupResumes::CatchupResumes(PreferenceStore *prefs, QObject *parent) : QObject(parent), m_prefs(prefs) {}

void CatchupResumes::setOwner(const QString &accountPrefix, qint64 profileId) {
    const QString prefix = accountPrefix.isEmpty() ? QStringLiteral("none") : accountPrefix;
    if (prefix == m_accountPrefix && profileId == m_profileId) return;
    m_accountPrefix = prefix;
    m_profileId = profileId;
    emit changed();
}

QString CatchupResumes::storageKey() const {
    return QStringLiteral("catchup_resume_") + m_accountPrefix + QLatin1Char('_') +
           QString::number(m_profileId);
}

bool CatchupResumes::_fresh(const Point &p, qint64 nowMs) {
    return p.savedMs > nowMs - keepMs && p.savedMs <= nowMs + keepMs;
}

QList<CatchupResumes::Point> CatchupResumes::_load() const {
    QList<Point> out;
    if (!m_prefs) return out;
    const auto text = m_prefs->getString(storageKey());
    if (!text) return out;
    const std::optional<Json> value = parseJson(*text);
    if (!value || !value->is_array()) return out;
    const qint64 now = Clock::nowMs();
    for (const Json &item : *value) {
        if (!item.is_object()) continue;
        const JsonNode o(item);
        Point p{asInt(o["stream_id"]), asInt(o["start"]), asInt(o["stop"]), asInt(o["position"]),
                asInt(o["saved"])};
        if (p.stop <= p.start || p.positionMs <= 0 || !_fresh(p, now)) continue;
        out.append(p);
        if (out.size() >= maxKept) break;
    }
    return out;
}

void CatchupResumes::_write(const QList<Point> &points) {
    if (!m_prefs) return;
    Json list = Json::array();
    for (const Point &p : points)
        list.push_back(toJson(p));
    m_prefs->setValue(storageKey(), jsonText(list));
    emit changed();
}

QList<CatchupResumes::Point> CatchupResumes::points() const {
    return _load();
}

std::optional<milliseconds> CatchupResumes::position(qint64 streamId, qint64 start) const {
    for (const Point &p : _load())
        if (p.streamId == streamId && p.start == start) return milliseconds(p.positionMs);
    return std::nullopt;
}

qint64 CatchupResumes::positionMs(qint64 streamId, qint64 start) const {
    const auto p = position(streamId, start);
    return p ? p->count() : -1;
}

void CatchupResumes::save(const CatchupProgramme &programme, microseconds position) {
    const qint64 totalMs = (programme.stop - programme.start) * 1000;
    if (totalMs <= 0) return;
    const qint64 positionMs = duration_cast<milliseconds>(position).count();
    const bool finished = totalMs - positionMs < 10000 || double(positionMs) / double(totalMs) > 0.97;
    // A barely started programme keeps whatever point it had.
    if (!finished && position < seconds(60)) return;
    QList<Point> points = _load();
    const auto same = [&](const Point &p) {
        return p.streamId == programme.streamId && p.start == programme.start;
    };
    const bool had = std::any_of(points.cbegin(), points.cend(), same);
    points.removeIf(same);
    if (finished) {
        if (had) _write(points);
        return;
    }
    points.prepend({programme.streamId, programme.start, programme.stop, positionMs, Clock::nowMs()});
    _write(points.mid(0, maxKept));
}

void CatchupResumes::remove(qint64 streamId, qint64 start) {
    QList<Point> points = _load();
    if (points.removeIf([&](const Point &p) { return p.streamId == streamId && p.start == start; }) > 0)
        _write(points);
}
