/*
 * Works out which time zone a panel runs on and turns UTC moments into that panel's wall-clock
 * text. fromServerInfo() tries the zone name first, then an offset measured from the panel's
 * clock, and ends at UTC; the source that wins decides whether later calls read the zone or the
 * offset field. offsetAt() does that choice, and startText() builds on it.
 */
#include "core/panel_zone.h"

#include <QDateTime>
#include <cmath>
#include <cstdlib>

namespace {
constexpr int quarterHour = 15 * 60;
constexpr int maxOffset = 14 * 3600;
// IANA names are short ASCII words joined by slashes.
constexpr qsizetype maxNameLength = 64;

// A blank (0x20) lies below the lower bound, so a name with an inner space is refused, and what
// passes survives toLatin1() unchanged.
bool plausibleName(const QString &name) {
    if (name.isEmpty() || name.size() > maxNameLength) return false;
    for (QChar c : name)
        if (c.unicode() < 0x21 || c.unicode() > 0x7e) return false;
    return true;
}
} // namespace

PanelZone PanelZone::fromName(const QString &ianaName) {
    PanelZone zone;
    const QString name = ianaName.trimmed();
    if (!plausibleName(name)) return zone;
    QTimeZone tz(name.toLatin1());
    if (!tz.isValid()) return zone;
    zone.m_source = Source::named;
    zone.m_zone = tz;
    return zone;
}

PanelZone PanelZone::fromOffset(int secondsEastOfUtc) {
    PanelZone zone;
    zone.m_source = Source::clock;
    zone.m_offset = secondsEastOfUtc;
    return zone;
}

PanelZone PanelZone::fromServerInfo(const Json &serverInfo) {
    if (!serverInfo.is_object()) return {};
    const JsonNode info(serverInfo);
    const PanelZone named = fromName(asStr(info["timezone"]));
    if (named.source() == Source::named) return named;
    if (const auto offset = clockOffset(asStr(info["time_now"]), asInt(info["timestamp_now"])))
        return fromOffset(*offset);
    return {};
}

std::optional<int> PanelZone::clockOffset(const QString &timeNow, qint64 timestampNow) {
    if (timestampNow <= 0) return std::nullopt;
    const QString text = timeNow.trimmed();
    if (text.size() != 19) return std::nullopt;
    QDateTime wall = QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (!wall.isValid()) return std::nullopt;
    // Read as if it were UTC: what is left over is the panel's offset.
    wall.setTimeZone(QTimeZone::utc());
    // A panel at UTC+05:30 whose clock text lags the moment by 20 s leaves 19780; 19780 / 900 is
    // 21.98, rounded to 22, which gives 19800.
    const qint64 difference = wall.toSecsSinceEpoch() - timestampNow;
    // The spare quarter hour lets a UTC+14 panel with some clock skew reach the rounding: 50500
    // rounds to 50400 and passes, 51000 rounds to 51300 and is refused below.
    if (std::llabs(difference) > maxOffset + quarterHour) return std::nullopt;
    const qint64 rounded = qint64(std::llround(double(difference) / quarterHour)) * quarterHour;
    if (std::llabs(rounded) > maxOffset) return std::nullopt;
    return int(rounded);
}

QString PanelZone::name() const {
    switch (m_source) {
    case Source::named:
        return QString::fromLatin1(m_zone.id());
    case Source::clock: {
        // The sign is printed apart from the size: -12600 gives 210 minutes and "UTC-03:30".
        const int minutes = std::abs(m_offset) / 60;
        return QStringLiteral("UTC%1%2:%3")
            .arg(m_offset < 0 ? QLatin1Char('-') : QLatin1Char('+'))
            .arg(minutes / 60, 2, 10, QLatin1Char('0'))
            .arg(minutes % 60, 2, 10, QLatin1Char('0'));
    }
    case Source::utc:
        break;
    }
    return QStringLiteral("UTC");
}

int PanelZone::offsetAt(qint64 unixSeconds) const {
    switch (m_source) {
    case Source::named:
        return m_zone.offsetFromUtc(QDateTime::fromSecsSinceEpoch(unixSeconds, QTimeZone::utc()));
    case Source::clock:
        return m_offset;
    case Source::utc:
        break;
    }
    return 0;
}

QString PanelZone::startText(qint64 unixSeconds) const {
    // The offset is added to the moment and the sum formatted as UTC, so the digits come out as
    // panel time.
    const QDateTime wall =
        QDateTime::fromSecsSinceEpoch(unixSeconds + offsetAt(unixSeconds), QTimeZone::utc());
    return wall.toString(QStringLiteral("yyyy-MM-dd:HH-mm"));
}

bool PanelZone::operator==(const PanelZone &other) const {
    return m_source == other.m_source && m_offset == other.m_offset && m_zone == other.m_zone;
}
