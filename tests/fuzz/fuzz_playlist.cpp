// Playlists as a line's server or a file hands them out. Read whole or in
// pieces cut anywhere, they must give the same catalogue; its episode store
// must come back the same from its bytes; and the extras file of the cache,
// read from whatever bytes follow its mark, must never crash its reader.

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>

#include "core/m3u_reader.h"
#include "core/playlist.h"
#include "core/playlist_cache.h"
#include "core/sealed_file.h"
#include "fuzz_common.h"

MIRAVO_FUZZ_INIT

namespace {

struct Read {
    ParsedCatalog catalog;
    bool ok = false;
    QString error;
};

Read read(const QByteArray &text, qsizetype piece) {
    PlaylistBuilder builder;
    M3uReader reader([&builder](const M3uEntry &e) {
        builder.add(e);
        return true;
    });
    reader.setCaps(2000, 4096);
    bool ok = true;
    for (qsizetype at = 0; ok && at < text.size(); at += piece)
        ok = reader.feed(QByteArrayView(text).sliced(at, std::min(piece, text.size() - at)));
    Read r;
    r.ok = ok && reader.finish();
    r.error = reader.error();
    r.catalog = builder.finish(reader.guideUrls());
    return r;
}

QStringList episodes(const PlaylistEpisodes &store) {
    QStringList out;
    for (qint64 id : store.seriesIds()) {
        const std::optional<SeriesInfo> info = store.seriesInfo(id);
        fuzz::check(bool(info));
        for (const QString &season : info->seasons)
            for (const Episode &e : info->episodes.value(season))
                out << season + QLatin1Char('|') + e.title + QLatin1Char('|') + e.source.url() +
                           QLatin1Char('|') + e.source.userAgent() + QLatin1Char('|') + e.movieImage;
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QByteArray text = fuzz::bytes(data, size);
    const Read whole = read(text, std::max<qsizetype>(1, text.size()));
    for (qsizetype piece : {qsizetype(1), qsizetype(7), std::max<qsizetype>(1, text.size() / 3)}) {
        const Read cut = read(text, piece);
        fuzz::check(cut.ok == whole.ok && cut.error == whole.error);
        fuzz::check(cut.catalog.live == whole.catalog.live && cut.catalog.movies == whole.catalog.movies &&
                    cut.catalog.series == whole.catalog.series &&
                    cut.catalog.liveCategories == whole.catalog.liveCategories);
    }
    const PlaylistEpisodes &store = *whole.catalog.playlist->episodes;
    const QStringList before = episodes(store);
    fuzz::check(before.size() == store.episodeCount());
    QBuffer bytes;
    bytes.open(QIODevice::ReadWrite);
    fuzz::check(store.write(bytes));
    bytes.seek(0);
    const std::unique_ptr<PlaylistEpisodes> again = PlaylistEpisodes::read(bytes);
    fuzz::check(again && episodes(*again) == before);

    // The extras file: its mark, then the input.
    static QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("playlist.bin"));
    static const QByteArray key(SealedFile::keyBytes, 'k');
    QFile file(path);
    fuzz::check(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    {
        SealedFile::Writer sealed(file, key);
        sealed.write(QByteArray("MVPLAY01") + text);
        fuzz::check(sealed.finish());
    }
    file.close();
    if (const auto extras = PlaylistCache::readExtras(path, key)) (void)episodes(*extras->episodes);
    return 0;
}
