#include "core/catchup_address.h"

#include <algorithm>

int CatchupAddress::minutes(qint64 start, qint64 stop) {
    const qint64 from = start - ((start % 60) + 60) % 60;
    const qint64 seconds = std::max<qint64>(stop - from, 1);
    // Programmes are hours long; the clamp only keeps a broken guide entry
    // from writing a number no panel reads.
    return int(std::clamp<qint64>((seconds + 59) / 60, 1, 100000));
}

QString CatchupAddress::url(const Xtream &line, const PanelZone &zone, CatchupForm form,
                            const CatchupProgramme &programme, bool hls) {
    // The start is digits, dashes and a colon only: written as it is, the
    // way panels document it, in the path and in the query alike.
    const QString start = zone.startText(programme.start);
    const QString length = QString::number(minutes(programme.start, programme.stop));
    const QString stream = QString::number(programme.streamId);
    if (form == CatchupForm::php)
        return line.dns() + QLatin1String("/streaming/timeshift.php?username=") +
               Xtream::formEncode(line.username()) + QLatin1String("&password=") +
               Xtream::formEncode(line.password()) + QLatin1String("&stream=") + stream +
               QLatin1String("&start=") + start + QLatin1String("&duration=") + length;
    return line.dns() + QLatin1String("/timeshift/") + Xtream::_enc(line.username()) + QLatin1Char('/') +
           Xtream::_enc(line.password()) + QLatin1Char('/') + length + QLatin1Char('/') + start +
           QLatin1Char('/') + stream + QLatin1Char('.') + (hls ? QLatin1String("m3u8") : QLatin1String("ts"));
}

QString CatchupAddress::formName(CatchupForm form) {
    return form == CatchupForm::php ? QStringLiteral("php") : QStringLiteral("path");
}

std::optional<CatchupForm> CatchupAddress::formFromName(const QString &name) {
    if (name == QLatin1String("path")) return CatchupForm::path;
    if (name == QLatin1String("php")) return CatchupForm::php;
    return std::nullopt;
}
