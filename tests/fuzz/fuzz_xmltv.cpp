// The line's XMLTV guide, read as the app reads it (gzip told by its bytes)
// into a guide file that is then loaded and looked up. Whatever the
// document, a guide that loads keeps the ordering rules.

#include <QFile>
#include <QTemporaryDir>

#include "core/guide_builder.h"
#include "fuzz_common.h"

MIRAVO_FUZZ_INIT

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static QTemporaryDir dir;
    const QString source = dir.path() + QStringLiteral("/guia.xml");
    {
        QFile file(source);
        fuzz::check(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(fuzz::bytes(data, size));
    }
    GuideBuilder::Limits limits;
    limits.programmes = 2000;
    limits.channels = 200;
    limits.titleBytes = 1 << 20;
    const GuideIngest::Result r =
        GuideIngest::run(QUrl::fromLocalFile(source), {}, dir.path() + QStringLiteral("/guide.bin"),
                         GuideChannelFilter(), limits);
    fuzz::check(bool(r.guide) == r.error.isEmpty());
    if (!r.guide) return 0;
    const GuideData &g = *r.guide;
    for (int c = 0; c < g.channelCount(); ++c) {
        const GuideData::Range all = g.programmes(c);
        for (qint64 i = all.first; i < all.first + all.count; ++i) {
            fuzz::check(g.stop(i) > g.start(i));
            if (i > all.first) fuzz::check(g.start(i) >= g.stop(i - 1));
            (void)g.title(i);
            (void)g.description(i);
        }
        if (all.count > 0) {
            const qint64 mid = (g.start(all.first) + g.stop(all.first + all.count - 1)) / 2;
            const GuideData::Range w = g.window(c, mid - 3600, mid + 3600);
            fuzz::check(w.first >= all.first && w.first + w.count <= all.first + all.count);
            const qint64 at = g.at(c, mid);
            fuzz::check(at < 0 || (g.start(at) <= mid && mid < g.stop(at)));
        }
        fuzz::check(g.channelOf(g.channelId(c)) >= 0);
    }
    return 0;
}
