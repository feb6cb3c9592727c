// The catalogue's cache files: the six lists (pieces 1 to 6, in the order
// live_cat, live, vod_cat, vod, series_cat, series) and "meta.json" (piece 7),
// loaded from a folder as at the start of the app.

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "core/await.h"
#include "core/catalog.h"
#include "fuzz_common.h"

MIRAVO_FUZZ_INIT

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static QTemporaryDir dir;
    const QByteArrayList in = fuzz::pieces(data, size, 7);
    for (int i = 0; i < 7; ++i) {
        const QString name = i < 6 ? QLatin1String(Catalog::kinds()[size_t(i)].key) + QStringLiteral(".json")
                                   : QStringLiteral("meta.json");
        QFile file(dir.path() + QLatin1Char('/') + name);
        fuzz::check(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(in[i]);
    }
    Catalog catalog(nullptr);
    awaitSync(catalog.loadFolder(dir.path()));
    fuzz::check(catalog.status() == Catalog::CatalogStatus::ready);
    (void)Catalog::_isStale(dir.path());
    (void)catalog.search(QStringLiteral("el rey"));
    (void)catalog.latestMovies();
    (void)catalog.visibleLiveCategories();
    return 0;
}
