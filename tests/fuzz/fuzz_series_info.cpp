// A series' details ("get_series_info"): seasons in any of the panels' forms.

#include "core/await.h"
#include "core/xtream.h"
#include "fuzz_common.h"

MIRAVO_FUZZ_INIT

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz::serve(fuzz::bytes(data, size));
    try {
        const SeriesInfo s = awaitSync(
            Xtream(QStringLiteral("http://panel.test"), QStringLiteral("ana"), QStringLiteral("secreto"))
                .seriesInfo(1));
        // Every season listed has its episodes, in episode order.
        fuzz::check(s.seasons.size() == s.episodes.size());
        for (const QString &season : s.seasons) {
            fuzz::check(s.episodes.contains(season));
            const QList<Episode> &episodes = s.episodes[season];
            for (qsizetype i = 1; i < episodes.size(); ++i)
                fuzz::check(episodes[i - 1].episodeNum <= episodes[i].episodeNum);
        }
    } catch (const XtreamException &) {
    }
    return 0;
}
