#pragma once
// What a channel's archive lets the viewer play again. A channel keeps the
// last N days ("tv_archive" 1 and "tv_archive_duration" N above 0, as the
// live channel record reads them); a programme can be asked for once it has
// started and as long as its start is inside those N days. Times are Unix
// seconds; `now` is the caller's clock, so tests and screens agree on it.

#include <QtGlobal>

#include "core/export.h"
#include "core/models.h"

namespace ArchiveRules {

inline constexpr qint64 secondsPerDay = 86400;

// Days of archive the channel offers; 0 when it has none.
inline int days(const LiveChannel &channel) {
    return channel.archiveDays();
}
inline bool hasArchive(const LiveChannel &channel) {
    return days(channel) > 0;
}

// The earliest start still inside an archive of `days` days at `now`.
inline qint64 oldestStart(int days, qint64 now) {
    return now - qint64(days) * secondsPerDay;
}

// Whether a programme that starts at `start` can be played from the archive
// at `now`: the channel has one, the programme has started and it started
// no earlier than the archive's oldest moment.
inline bool canPlayBack(int days, qint64 start, qint64 now) {
    return days > 0 && start <= now && start >= oldestStart(days, now);
}
inline bool canPlayBack(const LiveChannel &channel, qint64 start, qint64 now) {
    return canPlayBack(days(channel), start, now);
}

} // namespace ArchiveRules
