// The guide's cache file, loaded at the start of the app: whatever is on
// the disk, a file that loads can be looked up without reading outside it.

#include <QFile>
#include <QTemporaryDir>

#include "core/guide_data.h"
#include "fuzz_common.h"

MIRAVO_FUZZ_INIT

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/guide.bin");
    {
        QFile file(path);
        fuzz::check(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(fuzz::bytes(data, size));
    }
    const auto g = GuideData::load(path);
    if (!g) return 0;
    for (int c = 0; c < g->channelCount(); ++c) {
        const GuideData::Range all = g->programmes(c);
        for (qint64 i = all.first; i < all.first + all.count; ++i) {
            (void)g->title(i);
            (void)g->description(i);
        }
        (void)g->window(c, 0, qint64(1) << 33);
        (void)g->at(c, 1741600000);
        (void)g->nextAfter(c, 1741600000);
        (void)g->channelOf(g->channelId(c));
    }
    return 0;
}
