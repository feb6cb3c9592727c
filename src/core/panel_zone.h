#pragma once
// The panel's time zone: archive addresses name their start in the panel's
// own wall-clock time, never the viewer's. The sign-in answer's server_info
// says which zone it is ("timezone", an IANA name, read with the system's
// zone rules so summer time is right on either side of a change); a panel
// that leaves it out or names one this computer does not know still shows
// its wall clock ("time_now") beside the moment ("timestamp_now"), and the
// difference, to the nearest quarter hour, is its offset from UTC. With
// neither, the panel is taken to run on UTC.

#include <QString>
#include <QTimeZone>
#include <optional>

#include "core/export.h"
#include "core/json.h"

class MIRAVO_EXPORT PanelZone {
public:
    // Where the zone came from.
    enum class Source { named, clock, utc };

    // UTC.
    PanelZone() = default;
    static PanelZone fromServerInfo(const Json &serverInfo);
    static PanelZone fromName(const QString &ianaName); // UTC when the name is unknown
    static PanelZone fromOffset(int secondsEastOfUtc);

    Source source() const { return m_source; }
    // The zone used, as a support person reads it: the IANA name, "UTC+05:30"
    // for an offset read from the panel's clock, or "UTC".
    QString name() const;
    // Seconds east of UTC at the moment `unixSeconds`.
    int offsetAt(qint64 unixSeconds) const;
    // The panel's wall-clock time of `unixSeconds` as archive addresses
    // write it: "YYYY-MM-DD:HH-MM" (seconds dropped).
    QString startText(qint64 unixSeconds) const;

    // The offset between the panel's wall clock and the moment, rounded to
    // 15 minutes; nothing when either is missing, unreadable or the result
    // is no real zone (beyond ±14 h).
    static std::optional<int> clockOffset(const QString &timeNow, qint64 timestampNow);

    bool operator==(const PanelZone &other) const;

private:
    Source m_source = Source::utc;
    QTimeZone m_zone;
    int m_offset = 0;
};
