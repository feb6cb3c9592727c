// A movie's details ("get_vod_info").

#include "core/await.h"
#include "core/xtream.h"
#include "fuzz_common.h"

// Serves the input as the answer to a movie's details and reads the size of four resulting texts;
// an XtreamException is an accepted outcome, any other exception is not.
MIRAVO_FUZZ_INIT

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz::serve(fuzz::bytes(data, size));
    try {
        const VodInfo v = awaitSync(
            Xtream(QStringLiteral("http://panel.test"), QStringLiteral("ana"), QStringLiteral("secreto"))
                .vodInfo(1));
        (void)(v.plot.size() + v.backdrop.size() + v.duration.size() + v.youtubeTrailer.size());
    } catch (const XtreamException &) {
    }
    return 0;
}
