// The catalogue's cache files: the six lists (pieces 1 to 6, in the order
// live_cat, live, vod_cat, vod, series_cat, series) and "meta.json" (piece 7),
// loaded from a folder as at the start of the app. A piece 8 makes it a
// playlist line's folder, every file sealed with one key: its extras file is
// that piece after the file's mark.

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "core/await.h"
#include "core/catalog.h"
#include "core/playlist_cache.h"
#include "core/sealed_file.h"
#include "fuzz_common.h"

MIRAVO_FUZZ_INIT

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static QTemporaryDir dir;
    static const QByteArray key(SealedFile::keyBytes, 'k');
    const QByteArrayList in = fuzz::pieces(data, size, 8);
    const bool playlist = !in[7].isEmpty();
    auto put = [](const QString &path, const QByteArray &bytes, bool seal) {
        QFile file(path);
        fuzz::check(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        if (!seal) {
            file.write(bytes);
            return;
        }
        SealedFile::Writer sealed(file, key);
        sealed.write(bytes);
        fuzz::check(sealed.finish());
    };
    for (int i = 0; i < 7; ++i) {
        const QString name = i < 6 ? QLatin1String(Catalog::kinds()[size_t(i)].key) + QStringLiteral(".json")
                                   : QStringLiteral("meta.json");
        put(dir.path() + QLatin1Char('/') + name, in[i], playlist && i < 6);
    }
    const QString extras = dir.path() + QLatin1Char('/') + PlaylistCache::extrasFile;
    QFile::remove(extras);
    if (playlist) put(extras, QByteArray("MVPLAY01") + in[7], true);
    Catalog catalog(nullptr);
    awaitSync(catalog.loadFolder(dir.path(), key));
    // A playlist folder whose extras do not read is not loaded (it would be
    // downloaded again); any other folder always is.
    fuzz::check(catalog.status() == Catalog::CatalogStatus::ready || !in[7].isEmpty());
    for (const Series &s : catalog.allSeries())
        (void)catalog.playlistSeriesInfo(s.id);
    (void)Catalog::_isStale(dir.path());
    (void)catalog.search(QStringLiteral("el rey"));
    (void)catalog.latestMovies();
    (void)catalog.visibleLiveCategories();
    return 0;
}
