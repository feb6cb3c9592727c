// A channel's short guide ("get_short_epg"), titles and descriptions in
// Base64.

#include "core/await.h"
#include "core/xtream.h"
#include "fuzz_common.h"

// Serves the input as the panel's answer to a guide request, then checks that progress stays
// between 0 and 1 and that entries come in start order.
MIRAVO_FUZZ_INIT

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz::serve(fuzz::bytes(data, size));
    try {
        const QList<EpgEntry> guide = awaitSync(
            Xtream(QStringLiteral("http://panel.test"), QStringLiteral("ana"), QStringLiteral("secreto"))
                .shortEpg(1, 4));
        // A fixed moment makes progress repeatable for a saved input.
        const QDateTime now = QDateTime::fromSecsSinceEpoch(1760000000);
        for (qsizetype i = 0; i < guide.size(); ++i) {
            const double p = guide[i].progress(now);
            fuzz::check(p >= 0.0 && p <= 1.0);
            // Equal start times pass; a step backwards aborts.
            if (i) fuzz::check(!(guide[i].start < guide[i - 1].start));
        }
    } catch (const XtreamException &) {
    }
    return 0;
}
