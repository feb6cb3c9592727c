#pragma once
// The address of a programme in a channel's archive. Panels take one of two
// forms: the path form
//   {server}/timeshift/{user}/{password}/{minutes}/{YYYY-MM-DD:HH-MM}/{stream_id}.{ext}
// and, on panels that answer the path form with 404 or 405, the timeshift.php form
//   {server}/streaming/timeshift.php?username=&password=&stream=&start=&duration=
// The start is the panel's wall-clock time (PanelZone); the length is asked
// in whole minutes, rounded up so the programme's last seconds are not cut,
// and always the programme's planned length: a programme still on air played
// from its start asks for all of it, not for what has aired so far. The
// extension follows the viewer's live format, as live addresses do.

#include <QString>
#include <QtGlobal>
#include <optional>

#include "core/export.h"
#include "core/panel_zone.h"
#include "core/xtream.h"

enum class CatchupForm { path, php };

// One programme of one channel, in Unix seconds.
struct MIRAVO_EXPORT CatchupProgramme {
    qint64 streamId = 0;
    qint64 start = 0;
    qint64 stop = 0;
    bool operator==(const CatchupProgramme &) const = default;
};

namespace CatchupAddress {

// Minutes to ask for: from the start's whole minute (the address cannot say
// seconds) to the stop, rounded up; at least one.
MIRAVO_EXPORT int minutes(qint64 start, qint64 stop);

MIRAVO_EXPORT QString url(const Xtream &line, const PanelZone &zone, CatchupForm form,
                          const CatchupProgramme &programme, bool hls);

MIRAVO_EXPORT QString formName(CatchupForm form);
MIRAVO_EXPORT std::optional<CatchupForm> formFromName(const QString &name);

} // namespace CatchupAddress
