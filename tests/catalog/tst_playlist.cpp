// Playlist lines: the reader's rules over a small fixture that holds one of
// each, the catalogue built from it and loaded again from its cache, broken
// transfers, the caps, and the address kept secret.

#include "gzip_data.h"
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include "core/await.h"
#include "core/catalog.h"
#include "core/debug_log.h"
#include "core/kid_rules.h"
#include "core/m3u_reader.h"
#include "core/playlist.h"
#include "core/playlist_address.h"
#include "core/playlist_cache.h"
#include "core/sealed_file.h"
#include "core/session.h"
#include "fake_services.h"
#include "raw_http.h"

// Runs a playlist through reader, builder, session and catalogue and checks what comes out at each
// stage. Small free helpers do the shared work: one makes the text, one reads it in pieces, others
// flatten a catalogue or a folder into plain lists that compare with ==. The fixture is parsed
// once before the tests and serves as the expected result for loads from disk, from a local server
// and from the cache. Tests that touch the disk work in temporary folders, and load again after
// the source is gone or changed to tell a cache read from a download. The metatype lets a server
// reply be a column of a test table.
Q_DECLARE_METATYPE(RawHttp::Reply)

namespace {

// Long enough to pass the 2,048-byte line cap that caps() sets, yet the fixture must load under
// the reader's own default, so the entry that uses it has to survive.
const QByteArray kLongPath = QByteArray(3000, 'a');

// One entry of each rule, with CRLF line ends and a byte-order mark.
QByteArray fixture() {
    // The order of entries matters: live numbers, the group that #EXTGRP leaves in force and the
    // first-seen order of categories all depend on it. A new entry put in the middle shifts the
    // numbers expected in entries_data().
    QByteArray text = "\xEF\xBB\xBF#EXTM3U url-tvg=\"http://guia.prueba/a.xml, http://guia.prueba/b.xml\" "
                      "x-tvg-url=\"http://guia.prueba/a.xml\"\n"
                      "\n"
                      "#EXTINF:-1 tvg-id=\"uno.es\" tvg-chno=\"7\" tvg-logo=\"http://img.prueba/uno.png\" "
                      "group-title=\"Noticias, 24 horas;Nacional\" catchup=\"default\" catchup-days=\"5\" "
                      "catchup-source=\"http://tv.prueba/archivo/{utc}.ts\",Canal Uno, edición de noche\n"
                      "#EXTVLCOPT:http-user-agent=Reproductor/3.0\n"
                      "#EXTVLCOPT:http-referrer=http://portal.prueba/\n"
                      "http://tv.prueba/live/u/p/101.ts\n"
                      "#EXTINF:-1 tvg-name=\"Canal Dos\" group-title=\"Noticias, 24 horas\",\n"
                      "   http://tv.prueba/live/u/p/102.ts   \n"
                      "#KODIPROP:inputstream.adaptive.stream_headers=User-Agent=Kodi%2F21&Referer=http%3A%2F%"
                      "2Fkodi.prueba%2F\n"
                      "#EXTINF:-1 group-title=\"Deportes\",Canal Tres\n"
                      "http://tv.prueba/u/p/103\n"
                      "#EXTGRP:Música\n"
                      "#EXTINF:-1,Canal Cuatro\n"
                      "http://cdn.prueba/musica/cuatro.m3u8\n"
                      "#EXTINF:-1,Canal Cinco\n"
                      "http://cdn.prueba/musica/cinco.m3u8\n"
                      "#EXTINF:-1 group-title=\"Cine\",Título S01E01 (2019)\n"
                      "http://tv.prueba/movie/u/p/201.ts\n"
                      "#EXTINF:-1 group-title=\"Cine\",Canal en vivo\n"
                      "http://tv.prueba/live/u/p/202.mp4\n"
                      "#EXTINF:-1 group-title=\"Cine\",La Película (2021)\n"
                      "http://cdn.prueba/peliculas/pelicula.MKV\n"
                      "#EXTINF:-1 group-title=\"Series\",Serie Ejemplo S01E02\n"
                      "http://cdn.prueba/series/ejemplo/s01e02.mp4?token=1\n"
                      "#EXTINF:-1 group-title=\"Series\",Serie Ejemplo - S01 E01\n"
                      "http://cdn.prueba/series/ejemplo/s01e01.mkv\n"
                      "#EXTINF:-1 group-title=\"Series\",Serie Ejemplo 2x03\n"
                      "http://cdn.prueba/series/ejemplo/2x03.avi\n"
                      "#EXTINF:-1 group-title=\"Otras series\",Serie Ejemplo S01E01\n"
                      "http://cdn.prueba/otras/ejemplo.webm\n"
                      "#EXTINF:-1 group-title=\"Series\",Capítulo suelto\n"
                      "http://tv.prueba/series/u/p/301.mp4\n"
                      "#EXTINF:-1 group-title=\"Cine\",Resolución 1920x1080\n"
                      "http://cdn.prueba/peliculas/resolucion.mov\n"
                      "#EXTINF:-1 group-title=\"Cine\",Copia repetida\n"
                      "http://cdn.prueba/peliculas/pelicula.MKV\n"
                      "#EXTINF:-1 radio=\"true\" group-title=\"Radio\",Radio Uno\n"
                      "http://radio.prueba/uno.mp4\n"
                      "http://bare.prueba/canales/Canal%20Libre.m3u8\n"
                      "esto no es una dirección\n"
                      "#EXTINF:-1 group-title=\"Largas\",Dirección larga\n"
                      "http://largo.prueba/" +
                      kLongPath +
                      ".ts\n"
                      "#EXTINF:-1 group-title=\"Rotos\",Nombre \xFF roto\n"
                      "http://roto.prueba/canal.ts";
    // The literals hold bare \n only, so this gives each line one CRLF and none a doubled CR. The
    // last address has no line end at all, which leaves it to the reader's finish() to deliver.
    text.replace("\n", "\r\n");
    return text;
}

// A playlist read in pieces of `piece` bytes (0: whole) into records.
ParsedCatalog readPlaylist(const QByteArray &text, qsizetype piece = 0, QString *error = nullptr) {
    // The builder must outlive the reader, whose callback holds a reference to it. The callback
    // returns true for each entry, so a stop can come only from the reader itself.
    PlaylistBuilder builder;
    M3uReader reader([&builder](const M3uEntry &e) {
        builder.add(e);
        return true;
    });
    bool ok = true;
    // With piece 0 the step is the whole size and the loop runs once. With piece 7 and 20 bytes
    // the slices are 7, 7 and 6, the last one cut by std::min. Empty text skips the loop and goes
    // straight to finish().
    for (qsizetype at = 0; ok && at<text.size(); at += piece> 0 ? piece : text.size())
        ok = reader.feed(
            QByteArrayView(text).sliced(at, std::min(piece > 0 ? piece : text.size(), text.size() - at)));
    // finish() has to come before builder.finish(): a last line without a line end only becomes an
    // entry here. After a failed feed it is not called.
    ok = ok && reader.finish();
    // A failure does not empty the result: the caller still gets the entries read up to that point
    // and learns of the failure only through `error`.
    if (error) *error = ok ? QString() : reader.error();
    return builder.finish(reader.guideUrls());
}

// One flat shape for the three kinds, so a single table can check them. `detail` holds what
// differs by kind, joined with bars. The defaults are what a missing address gives: kind "absent"
// and the rest empty.
struct Found {
    QString kind = QStringLiteral("absent");
    QString name, category, agent, referrer, detail;
};

QString categoryName(const QList<Category> &cats, const QString &id) {
    // An id without a category gives "?" and not an empty string, so a dangling id shows up as a
    // wrong name in the comparison.
    for (const Category &c : cats)
        if (c.id == id) return c.name;
    return QStringLiteral("?");
}

// Where an address went in the catalogue, and what it became.
Found find(const ParsedCatalog &p, const QString &url) {
    Found f;
    // Addresses must match exactly, and the first hit wins in the order live, movies, episodes. An
    // address filed under two kinds would therefore be reported as the earlier one.
    for (const LiveChannel &c : p.live) {
        if (c.source.url() != url) continue;
        f = {QStringLiteral("live"),
             c.name,
             categoryName(p.liveCategories, c.categoryId),
             c.source.userAgent(),
             c.source.referrer(),
             QStringLiteral("%1|%2|%3").arg(c.num).arg(c.epgChannelId).arg(c.archiveDays())};
        return f;
    }
    for (const Movie &m : p.movies) {
        if (m.source.url() != url) continue;
        f = {QStringLiteral("movie"),
             m.name,
             categoryName(p.movieCategories, m.categoryId),
             m.source.userAgent(),
             m.source.referrer(),
             m.containerExtension};
        return f;
    }
    for (const Series &s : p.series) {
        // Each listed series must have its info, since the result is dereferenced unchecked. The
        // copy is held in a local so that the loops below walk one object.
        const SeriesInfo info = *p.playlist->episodes->seriesInfo(s.id);
        // `seasons` gives the order and `episodes` is looked up by the season's text, such as "1".
        for (const QString &season : info.seasons)
            for (const Episode &e : info.episodes.value(season)) {
                if (e.source.url() != url) continue;
                f = {QStringLiteral("episode"),
                     e.title,
                     categoryName(p.seriesCategories, s.categoryId),
                     e.source.userAgent(),
                     e.source.referrer(),
                     QStringLiteral("%1|%2|%3|%4")
                         .arg(s.name, season)
                         .arg(e.episodeNum)
                         .arg(e.containerExtension)};
                return f;
            }
    }
    return f;
}

void writeFile(const QString &path, const QByteArray &bytes) {
    // Opening for writing truncates, so the file ends up with just these bytes. It is closed when
    // the function returns, so callers can read it straight away. A failed QVERIFY here marks the
    // test as failed but leaves only this helper.
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Every file under `root`, by path, with its contents.
QMap<QString, QByteArray> filesUnder(const QString &root) {
    QMap<QString, QByteArray> out;
    // Hidden files and subfolders are included, so a check that something is nowhere in the cache
    // covers those too. A folder that does not exist gives an empty map, which
    // noKeyringKeepsNoCache() relies on.
    QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile f(path);
        // A file that cannot be opened still appears, with empty contents, so comparing two
        // snapshots notices its name.
        out.insert(path, f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray());
    }
    return out;
}

// Every address a catalogue plays from, its archives' and episodes' too.
QList<QByteArray> addressesOf(const ParsedCatalog &p) {
    QList<QByteArray> out;
    auto add = [&out](const StreamSource &s) {
        // Empty parts are left out because every byte array contains the empty one: a single empty
        // address would make the search through the cache files report a hit.
        for (int part : {0, 3})
            if (!s.part(part).isEmpty()) out << s.part(part).toByteArray();
    };
    for (const LiveChannel &c : p.live)
        add(c.source);
    for (const Movie &m : p.movies)
        add(m.source);
    for (const Series &s : p.series) {
        const std::optional<SeriesInfo> info = p.playlist->episodes->seriesInfo(s.id);
        // The keys of the map do not matter here, so the seasons are walked by value.
        for (const QList<Episode> &season : info->episodes)
            for (const Episode &e : season)
                add(e.source);
    }
    return out;
}

QStringList namesOf(const ParsedCatalog &p) {
    // Live and movies become "name@address", a series becomes its name and episode count, such as
    // "Serie Ejemplo#3". The lists keep their order, so equal results mean equal order too. Ids,
    // categories and headers are not part of it, so tests that care for those compare them
    // separately.
    QStringList out;
    for (const LiveChannel &c : p.live)
        out << c.name + QLatin1Char('@') + c.source.url();
    for (const Movie &m : p.movies)
        out << m.name + QLatin1Char('@') + m.source.url();
    for (const Series &s : p.series)
        out << s.name + QLatin1Char('#') + QString::number(p.playlist->episodes->episodeCount(s.id));
    return out;
}

} // namespace

// Each slot is run by Qt Test, and a slot with a twin ending in _data runs once for each row of
// that table. The members are shared by all the tests, so a test must leave m_fixture as it is and
// clear m_log before it reads it.
class TstPlaylist : public QObject {
    Q_OBJECT

    ParsedCatalog m_fixture;
    // Used by the plain load-and-cache test alone, which keeps its list and its cache folder side
    // by side in it. The other tests that write make a temporary folder of their own, so no cache
    // leaks from one to the next.
    QTemporaryDir m_dir;
    // Collects the lines that the log sends to the sink. It grows across tests until one clears
    // it.
    QStringList m_log;

private slots:
    void initTestCase() {
        // Read whole and without asking for the error: a failed read would show in the tests that
        // expect entries from the end of the fixture.
        m_fixture = readPlaylist(fixture());
        DebugLog::setSink([this](const QString &line) { m_log << line; });
    }
    // The sink captures this object, so it has to be taken out before the object goes away, or a
    // later log line would call into freed memory.
    void cleanupTestCase() { DebugLog::setSink(nullptr); }

    // ---- the reader's rules

    void entries_data() {
        // The columns must be added in the types that entries() fetches, and each row must fill
        // all seven. An empty string is a real expectation here: it says that the field stays
        // empty.
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("category");
        QTest::addColumn<QString>("agent");
        QTest::addColumn<QString>("referrer");
        QTest::addColumn<QString>(
            "detail"); // live: num|epg|days; movie: ext; episode: series|season|number|ext

        // The name starts at the first comma outside quotes, so "Noticias, 24 horas" does not cut
        // the line and the comma in the name stays. Of "Noticias, 24 horas;Nacional" only the part
        // before the semicolon becomes the category. The number 7 comes from tvg-chno and the 5
        // from catchup-days.
        QTest::newRow("commas inside quotes and in the name; headers of its own")
            << "http://tv.prueba/live/u/p/101.ts"
            << "live"
            << "Canal Uno, edición de noche"
            << "Noticias, 24 horas"
            << "Reproductor/3.0"
            << "http://portal.prueba/"
            << "7|uno.es|5";
        // The blanks around the address are trimmed, otherwise the lookup would find nothing.
        // Without a tvg-chno the number is the place among the live entries, here 2, even though
        // the first one calls itself 7.
        QTest::newRow("tvg-name for an empty name; no headers of the entry before")
            << "http://tv.prueba/live/u/p/102.ts"
            << "live"
            << "Canal Dos"
            << "Noticias, 24 horas"
            << ""
            << ""
            << "2||0";
        // The property stands before its #EXTINF and still belongs to the address that follows.
        // Its values are percent-decoded after the split at "&", so "Kodi%2F21" gives "Kodi/21".
        QTest::newRow("KODIPROP headers; bare Xtream path") << "http://tv.prueba/u/p/103"
                                                            << "live"
                                                            << "Canal Tres"
                                                            << "Deportes"
                                                            << "Kodi/21"
                                                            << "http://kodi.prueba/"
                                                            << "3||0";
        QTest::newRow("EXTGRP") << "http://cdn.prueba/musica/cuatro.m3u8"
                                << "live"
                                << "Canal Cuatro"
                                << "Música"
                                << ""
                                << ""
                                << "4||0";
        // The entry has no group of its own and no #EXTGRP between it and the one before, so the
        // group carries on. Headers behave the other way: they end with their entry.
        QTest::newRow("EXTGRP holds for the entries after it") << "http://cdn.prueba/musica/cinco.m3u8"
                                                               << "live"
                                                               << "Canal Cinco"
                                                               << "Música"
                                                               << ""
                                                               << ""
                                                               << "5||0";
        // The path decides first: /movie/ makes this a film although the name has S01E01 and the
        // extension is ts. The name keeps the mark untouched.
        QTest::newRow("movie path over a mark") << "http://tv.prueba/movie/u/p/201.ts"
                                                << "movie"
                                                << "Título S01E01 (2019)"
                                                << "Cine"
                                                << ""
                                                << ""
                                                << "ts";
        // The number is 6 because only live entries are counted: the film just before it in the
        // fixture takes no number.
        QTest::newRow("live path over a container") << "http://tv.prueba/live/u/p/202.mp4"
                                                    << "live"
                                                    << "Canal en vivo"
                                                    << "Cine"
                                                    << ""
                                                    << ""
                                                    << "6||0";
        // The extension comes out in lower case while the address keeps its "MKV". The fixture
        // repeats this address later as "Copia repetida", and the name expected here shows that
        // the first one is kept.
        QTest::newRow("container without a mark") << "http://cdn.prueba/peliculas/pelicula.MKV"
                                                  << "movie"
                                                  << "La Película (2021)"
                                                  << "Cine"
                                                  << ""
                                                  << ""
                                                  << "mkv";
        // The extension is read from the path, so "?token=1" does not end up in it. The series
        // name is the text before the mark, while the episode keeps the full title.
        QTest::newRow("S01E02, query after the extension")
            << "http://cdn.prueba/series/ejemplo/s01e02.mp4?token=1"
            << "episode"
            << "Serie Ejemplo S01E02"
            << "Series"
            << ""
            << ""
            << "Serie Ejemplo|1|2|mp4";
        // The mark is found with a blank inside it, and the dash before it is dropped from the
        // series name. Otherwise "Serie Ejemplo -" would become a series of its own.
        QTest::newRow("S01 E01 after a dash") << "http://cdn.prueba/series/ejemplo/s01e01.mkv"
                                              << "episode"
                                              << "Serie Ejemplo - S01 E01"
                                              << "Series"
                                              << ""
                                              << ""
                                              << "Serie Ejemplo|1|1|mkv";
        QTest::newRow("2x03") << "http://cdn.prueba/series/ejemplo/2x03.avi"
                              << "episode"
                              << "Serie Ejemplo 2x03"
                              << "Series"
                              << ""
                              << ""
                              << "Serie Ejemplo|2|3|avi";
        // The group is part of what makes a series, so this episode does not join the S01E01 of
        // the group "Series".
        QTest::newRow("same name, another group") << "http://cdn.prueba/otras/ejemplo.webm"
                                                  << "episode"
                                                  << "Serie Ejemplo S01E01"
                                                  << "Otras series"
                                                  << ""
                                                  << ""
                                                  << "Serie Ejemplo|1|1|webm";
        // The /series/ path makes it an episode even with nothing to number it by, so the whole
        // title serves as the series name and it becomes season 1, episode 1.
        QTest::newRow("series path without a mark") << "http://tv.prueba/series/u/p/301.mp4"
                                                    << "episode"
                                                    << "Capítulo suelto"
                                                    << "Series"
                                                    << ""
                                                    << ""
                                                    << "Capítulo suelto|1|1|mp4";
        // "1920x1080" has the same shape as "2x03", and taking it for a mark would turn the film
        // into an episode.
        QTest::newRow("a resolution is no mark") << "http://cdn.prueba/peliculas/resolucion.mov"
                                                 << "movie"
                                                 << "Resolución 1920x1080"
                                                 << "Cine"
                                                 << ""
                                                 << ""
                                                 << "mov";
        // The radio attribute outranks the mp4 extension. It is the seventh live entry, so its
        // number equals the one the first channel declares: numbers may repeat and cannot serve as
        // keys.
        QTest::newRow("radio over a container") << "http://radio.prueba/uno.mp4"
                                                << "live"
                                                << "Radio Uno"
                                                << "Radio"
                                                << ""
                                                << ""
                                                << "7||0";
        // With no #EXTINF the name is the last piece of the path, percent-decoded and with its
        // extension. The group is still the one from #EXTGRP: the group-title attributes in
        // between held for their own entries only.
        QTest::newRow("bare address") << "http://bare.prueba/canales/Canal%20Libre.m3u8"
                                      << "live"
                                      << "Canal Libre.m3u8"
                                      << "Música"
                                      << ""
                                      << ""
                                      << "8||0";
        QTest::newRow("stray text is no entry") << "esto no es una dirección"
                                                << "absent"
                                                << ""
                                                << ""
                                                << ""
                                                << ""
                                                << "";
        QTest::newRow("3,000-character address")
            << "http://largo.prueba/" + QString::fromLatin1(kLongPath) + ".ts"
            << "live"
            << "Dirección larga"
            << "Largas"
            << ""
            << ""
            << "9||0";
        // The one bad byte becomes one replacement character and the rest of the name survives.
        // Being the last line, it also shows that an address without a line end is not lost.
        QTest::newRow("invalid UTF-8") << "http://roto.prueba/canal.ts"
                                       << "live"
                                       << "Nombre \uFFFD roto"
                                       << "Rotos"
                                       << ""
                                       << ""
                                       << "10||0";
    }
    void entries() {
        QFETCH(QString, url);
        QFETCH(QString, kind);
        QFETCH(QString, name);
        QFETCH(QString, category);
        QFETCH(QString, agent);
        QFETCH(QString, referrer);
        QFETCH(QString, detail);
        // The kind is compared first because it says how `detail` is to be read. If it differs,
        // the test stops before comparing fields that would mean something else.
        const Found f = find(m_fixture, url);
        QCOMPARE(f.kind, kind);
        QCOMPARE(f.name, name);
        QCOMPARE(f.category, category);
        QCOMPARE(f.agent, agent);
        QCOMPARE(f.referrer, referrer);
        QCOMPARE(f.detail, detail);
    }

    void listsAsAWhole() {
        const ParsedCatalog &p = m_fixture;
        // Categories in order of first appearance, per kind.
        QStringList live, movies, series;
        for (const Category &c : p.liveCategories)
            live << c.name;
        for (const Category &c : p.movieCategories)
            movies << c.name;
        for (const Category &c : p.seriesCategories)
            series << c.name;
        // "Cine" is listed here and under movies as well, because one entry of that group is live
        // by its path. Each kind keeps its own list of categories.
        QCOMPARE(live, QStringList(
                           {"Noticias, 24 horas", "Deportes", "Música", "Cine", "Radio", "Largas", "Rotos"}));
        QCOMPARE(movies, QStringList({"Cine"}));
        QCOMPARE(series, QStringList({"Series", "Otras series"}));
        // The copy of an address is not a second film.
        QCOMPARE(p.movies.size(), 3);
        // The header names three addresses in two attributes, one of them twice and one after a
        // blank. What remains is each address once, trimmed, in the order first met.
        QCOMPARE(p.playlist->guideUrls,
                 QStringList({"http://guia.prueba/a.xml", "http://guia.prueba/b.xml"}));
        // The archive address stays with its channel.
        QCOMPARE(p.live.first().source.catchupSource(), QStringLiteral("http://tv.prueba/archivo/{utc}.ts"));
    }

    void episodesGroupIntoSeasons() {
        const ParsedCatalog &p = m_fixture;
        // "Serie Ejemplo" in two groups makes two, and "Capítulo suelto" is the third.
        QCOMPARE(p.series.size(), 3);
        const Series &s = p.series.first();
        QCOMPARE(s.name, QStringLiteral("Serie Ejemplo"));
        const std::optional<SeriesInfo> info = p.playlist->episodes->seriesInfo(s.id);
        QVERIFY(info);
        QCOMPARE(info->seasons, QStringList({"1", "2"}));
        QStringList order;
        for (const QString &season : info->seasons)
            for (const Episode &e : info->episodes.value(season))
                order << season + QLatin1Char('x') + QString::number(e.episodeNum) + QLatin1Char(' ') +
                             e.title;
        // The fixture gives episode 2 before episode 1, so this order shows that episodes are
        // sorted by number within a season rather than left as they came.
        QCOMPARE(order, QStringList({"1x1 Serie Ejemplo - S01 E01", "1x2 Serie Ejemplo S01E02",
                                     "2x3 Serie Ejemplo 2x03"}));
        QCOMPARE(p.playlist->episodes->episodeCount(s.id), 3);
        // An id that no series has gives a count of 0 and no info, so a caller can ask with a
        // stale id and must check the result.
        QCOMPARE(p.playlist->episodes->episodeCount(s.id + 1), 0);
        QVERIFY(!p.playlist->episodes->seriesInfo(s.id + 1));
    }

    // Line ends of every kind and pieces cut anywhere read the same.
    void piecesAndLineEnds_data() {
        QTest::addColumn<QByteArray>("lineEnd");
        QTest::addColumn<int>("piece");
        // Three line ends by four sizes make twelve rows. Pieces of 1 and 2 bytes split a CRLF,
        // the byte-order mark and accented letters between two calls, so the reader must carry its
        // state across them.
        for (const char *end : {"\n", "\r\n", "\r"})
            for (int piece : {1, 2, 7, 4096}) {
                // Line ends cannot be printed in a row's name, so they are percent-encoded: "\r\n"
                // in pieces of 7 becomes "%0D%0A by 7".
                const QByteArray tag =
                    QByteArray(end).toPercentEncoding() + " by " + QByteArray::number(piece);
                QTest::newRow(tag.constData()) << QByteArray(end) << piece;
            }
    }
    void piecesAndLineEnds() {
        QFETCH(QByteArray, lineEnd);
        QFETCH(int, piece);
        QByteArray text = fixture();
        // The fixture has CRLF throughout, so one replacement turns every line end; the "\r\n" row
        // leaves the text as it is.
        text.replace("\r\n", lineEnd);
        QCOMPARE(namesOf(readPlaylist(text, piece)), namesOf(m_fixture));
    }

    void noHeader() {
        QByteArray text = fixture();
        // Takes the first line with its two-byte line end, and the byte-order mark along with it.
        // What is left starts with the empty line, which must do no harm.
        text.remove(0, text.indexOf("\r\n") + 2);
        const ParsedCatalog p = readPlaylist(text);
        QCOMPARE(namesOf(p), namesOf(m_fixture));
        // Guide addresses come from the header line alone, so without it there are none while the
        // entries stay the same.
        QVERIFY(p.playlist->guideUrls.isEmpty());
    }

    // The same addresses get the same ids wherever they stand, so favourites
    // and resume points survive a refresh of a list that moved things about.
    void idsAreStable() {
        QByteArray text = fixture();
        // The cut falls at the start of an entry. Header, first part and last part become header,
        // last part, first part, and the added CRLF is needed because the fixture's last line has
        // no end.
        const qsizetype cut = text.indexOf("#EXTINF:-1 group-title=\"Series\",Serie Ejemplo S01E02");
        const QByteArray reordered = text.left(text.indexOf("\r\n") + 2) + text.mid(cut) + "\r\n" +
                                     text.mid(text.indexOf("\r\n") + 2, cut - text.indexOf("\r\n") - 2);
        // The move changes more than places: "Copia repetida" now comes before the film with the
        // same address and is the one kept, live numbers shift, and the bare address loses its
        // group. The ids must follow none of that.
        const ParsedCatalog again = readPlaylist(reordered);
        auto ids = [](const ParsedCatalog &p) {
            // Live and movies are keyed by address. A series has no address, so its name and
            // category stand in: the name alone would put the two "Serie Ejemplo" under one key
            // and hide one of them.
            QMap<QString, qint64> out;
            for (const LiveChannel &c : p.live)
                out.insert(c.source.url(), c.id);
            for (const Movie &m : p.movies)
                out.insert(m.source.url(), m.id);
            for (const Series &s : p.series)
                out.insert(s.name + QLatin1Char('|') + categoryName(p.seriesCategories, s.categoryId), s.id);
            return out;
        };
        QCOMPARE(ids(again), ids(m_fixture));
        // Ids are positive and below 2^52, a range in which a double still holds each whole number
        // exactly.
        for (qint64 id : ids(m_fixture))
            QVERIFY(id > 0 && id < (qint64(1) << 52));
        // Categories by name (the bare address now comes before the #EXTGRP
        // it followed, so it has none).
        for (const Category &c : again.liveCategories) {
            // The ungrouped category exists only in the reordered list, so there is nothing in the
            // fixture to compare it with.
            if (c.name == Playlist::ungroupedName()) continue;
            const auto same = std::find_if(m_fixture.liveCategories.cbegin(), m_fixture.liveCategories.cend(),
                                           [&c](const Category &o) { return o.name == c.name; });
            QVERIFY(same != m_fixture.liveCategories.cend());
            QCOMPARE(c.id, same->id);
        }
    }

    void caps_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("error");
        QTest::addColumn<int>("kept");
        QByteArray many;
        // Five complete entries against a cap of three: the fourth is refused, and the three
        // handed over before it are not taken back.
        for (int i = 0; i < 5; ++i)
            many += "#EXTINF:-1,C" + QByteArray::number(i) + "\nhttp://a/" + QByteArray::number(i) + ".ts\n";
        QTest::newRow("entries") << many << "La lista pasa de 3 entradas" << 3;
        QTest::newRow("line") << "#EXTINF:-1,A\nhttp://a/1.ts\n#EXTINF:-1," + QByteArray(3000, 'x') +
                                     "\nhttp://a/2.ts\n"
                              << "La línea 3 de la lista pasa de 2 KiB" << 1;
        // Here no line end ever comes, so the length has to be caught without one. The #EXTINF
        // line alone is no entry, hence 0 kept.
        QTest::newRow("last line without an end") << "#EXTINF:-1,A\nhttp://a/" + QByteArray(3000, 'x')
                                                  << "La línea 2 de la lista pasa de 2 KiB" << 0;
    }
    void caps() {
        QFETCH(QByteArray, text);
        QFETCH(QString, error);
        QFETCH(int, kept);
        // Byte by byte and all at once must give the same message and the same count, so where a
        // cap trips cannot depend on how the data arrives.
        for (qsizetype piece : {qsizetype(1), text.size()}) {
            int taken = 0;
            M3uReader reader([&taken](const M3uEntry &) {
                ++taken;
                return true;
            });
            // Set before the first feed. Small caps keep the rows short; the values here must
            // agree with the texts of the messages in the table.
            reader.setCaps(3, 2048);
            bool ok = true;
            for (qsizetype at = 0; ok && at < text.size(); at += piece)
                ok = reader.feed(QByteArrayView(text).sliced(at, std::min(piece, text.size() - at)));
            ok = ok && reader.finish();
            QVERIFY(!ok);
            QCOMPARE(reader.error(), error);
            QCOMPARE(taken, kept);
            // A failure is final: even a good line is refused afterwards, so a caller that goes on
            // feeding cannot get entries from beyond the break.
            QVERIFY(!reader.feed("http://a/9.ts\n"));
        }
    }

    // ---- the address of a line

    void xtreamInDisguise_data() {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("server"); // "" when it is no Xtream line
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        // The port stays in the server and the query values are decoded: "se%20cr%26t" becomes "se
        // cr&t". Decoding before splitting at "&" would cut the password in two.
        QTest::newRow("m3u_plus")
            << "http://panel.prueba:8080/get.php?username=ana&password=se%20cr%26t&type=m3u_plus&output=ts"
            << "http://panel.prueba:8080"
            << "ana"
            << "se cr&t";
        // The folder before get.php is part of the server. A "+" in the query stands for a blank,
        // so "x+y" reads as "x y", and the order of the parameters has no influence.
        QTest::newRow("below a folder, any order")
            << "https://p.prueba/iptv/get.php?type=m3u&password=x+y&username=ana"
            << "https://p.prueba/iptv"
            << "ana"
            << "x y";
        // A user alone is no login, so the address stays an ordinary playlist address.
        QTest::newRow("no password") << "http://p.prueba/get.php?username=ana&type=m3u_plus"
                                     << ""
                                     << ""
                                     << "";
        QTest::newRow("not a playlist") << "http://p.prueba/get.php?username=ana&password=x&type=json"
                                        << ""
                                        << ""
                                        << "";
        QTest::newRow("another document") << "http://p.prueba/lista.php?username=ana&password=x&type=m3u"
                                          << ""
                                          << ""
                                          << "";
        // A path on disk can have the very same tail, so the tail is not enough: it has to be a
        // web address.
        QTest::newRow("a file") << "/home/ana/get.php?username=ana&password=x&type=m3u"
                                << ""
                                << ""
                                << "";
    }
    void xtreamInDisguise() {
        QFETCH(QString, address);
        QFETCH(QString, server);
        QFETCH(QString, user);
        QFETCH(QString, password);
        const std::optional<XtreamLogin> line = PlaylistAddress::xtreamLine(address);
        QCOMPARE(bool(line), !server.isEmpty());
        // Compared only when there is a line, as there is nothing to dereference otherwise. The
        // inner brackets keep the commas of the braces from being taken as separate macro
        // arguments.
        if (line) QCOMPARE(*line, (XtreamLogin{server, user, password}));
    }

    // ---- the catalogue of a playlist line

    void loadsAndComesBackFromTheCache() {
        const QString file = m_dir.filePath(QStringLiteral("lista.m3u"));
        writeFile(file, fixture());
        const QString root = m_dir.filePath(QStringLiteral("cache-file"));
        Session session(nullptr, nullptr, nullptr);
        // The key is given outright, so the session needs no credential store. The same session
        // serves both catalogues below, and with it the same key and folder name.
        session.usePlaylist(file, SealedFile::newKey());
        QCOMPARE(session.lineKind(), Session::playlistLine);
        QStringList progress;
        ParsedCatalog first;
        {
            Catalog catalog(&session);
            catalog.setCacheRoot(root);
            // The signal may come several times with the same text, so each text is noted once.
            // The first and last are checked below, while those in between are left open.
            connect(&catalog, &Catalog::changed, this, [&] {
                if (!catalog.progressText().isEmpty() && !progress.contains(catalog.progressText()))
                    progress << catalog.progressText();
            });
            awaitSync(catalog.ensureLoaded());
            QCOMPARE(catalog.status(), Catalog::CatalogStatus::ready);
            QVERIFY(catalog.isPlaylist());
            QCOMPARE(catalog.progressText(), QString());
            // Copied out because the catalogue ends with this block. The second catalogue then has
            // only the disk to get its data from.
            first = catalog.view()->base->all;
        }
        QCOMPARE(progress.first(), QStringLiteral("Cargando lista..."));
        QCOMPARE(progress.last(), QStringLiteral("Organizando..."));
        QCOMPARE(namesOf(first), namesOf(m_fixture));
        // The folder is named after a hash of the address.
        QCOMPARE(QDir(root).entryList(QDir::Dirs | QDir::NoDotAndDotDot), QStringList({session.cacheId()}));
        QCOMPARE(session.cacheId(), PlaylistAddress::accountKey(file).left(16));
        // Not one of the entries' addresses lies in the cache's bytes.
        const QMap<QString, QByteArray> files = filesUnder(root);
        // Without this an empty folder would pass the search below with nothing searched.
        QVERIFY(!files.isEmpty());
        for (const QByteArray &address : addressesOf(first))
            for (auto it = files.cbegin(); it != files.cend(); ++it)
                QVERIFY2(!it.value().contains(address),
                         qPrintable(it.key() + QStringLiteral(": ") + address));

        // The next start reads the cache, not the playlist.
        QVERIFY(QFile::remove(file));
        Catalog again(&session);
        again.setCacheRoot(root);
        // The list is gone from the disk by now, so reaching "ready" is possible only through the
        // cache.
        awaitSync(again.ensureLoaded());
        QCOMPARE(again.status(), Catalog::CatalogStatus::ready);
        const ParsedCatalog &cached = again.view()->base->all;
        // Whole records are compared here, ids and headers included, where namesOf() would see
        // only names, addresses and counts.
        QCOMPARE(cached.liveCategories, first.liveCategories);
        QCOMPARE(cached.movieCategories, first.movieCategories);
        QCOMPARE(cached.seriesCategories, first.seriesCategories);
        QCOMPARE(cached.live, first.live);
        QCOMPARE(cached.movies, first.movies);
        QCOMPARE(cached.series, first.series);
        QCOMPARE(again.guideUrls(), first.playlist->guideUrls);
        for (const Series &s : first.series) {
            const SeriesInfo a = *first.playlist->episodes->seriesInfo(s.id);
            // Episodes are not part of the series records, so they are asked for one series at a
            // time and compared against the copy of the first load.
            const std::optional<SeriesInfo> b = again.playlistSeriesInfo(s.id);
            QVERIFY(b);
            QCOMPARE(b->seasons, a.seasons);
            for (const QString &season : a.seasons) {
                const QList<Episode> x = a.episodes.value(season), y = b->episodes.value(season);
                QCOMPARE(y.size(), x.size());
                for (qsizetype i = 0; i < x.size(); ++i) {
                    QCOMPARE(y[i].id, x[i].id);
                    QCOMPARE(y[i].title, x[i].title);
                    QCOMPARE(y[i].episodeNum, x[i].episodeNum);
                    QCOMPARE(y[i].source, x[i].source);
                }
            }
        }

        // Kids rules go by category names, as on an Xtream line.
        again.setKidRules(
            KidRules({QStringLiteral("música")}, {QStringLiteral("nada")}, {QStringLiteral("otras")}));
        QStringList visible;
        for (const Category &c : again.liveCategories())
            visible << c.name;
        // The rule is written "música" and the category "Música", so case does not count. "otras"
        // finds "Otras series", so part of a name is enough, and "nada" matches no movie category,
        // which leaves no film at all.
        QCOMPARE(visible, QStringList({"Música"}));
        QCOMPARE(again.movies().size(), 0);
        QCOMPARE(again.series().size(), 1);
    }

    // A cache that does not open with the line's key is not read: the list is
    // downloaded again, and sealed anew with the key there is.
    void cacheThatDoesNotOpenIsDownloadedAgain_data() {
        // A one-word code that the test turns into a different key, no key, or a changed file.
        QTest::addColumn<QString>("damage");
        QTest::newRow("another key") << "key";
        QTest::newRow("no key") << "none";
        QTest::newRow("a byte changed") << "byte";
        QTest::newRow("episodes cut short") << "cut";
    }
    void cacheThatDoesNotOpenIsDownloadedAgain() {
        QFETCH(QString, damage);
        QTemporaryDir tmp;
        const QString file = tmp.filePath(QStringLiteral("lista.m3u"));
        writeFile(file, fixture());
        const QString root = tmp.filePath(QStringLiteral("cache"));
        const QByteArray key = SealedFile::newKey();
        Session session(nullptr, nullptr, nullptr);
        session.usePlaylist(file, key);
        {
            Catalog first(&session);
            first.setCacheRoot(root);
            // This load writes an intact cache, sealed with `key`, for the rows to spoil. The
            // block ends before anything is changed on disk.
            awaitSync(first.ensureLoaded());
            QCOMPARE(first.status(), Catalog::CatalogStatus::ready);
        }
        const QString dir = Catalog::cacheDirFor(root, session.cacheId());
        // Index 1 is the file with the live channels, the same index
        // clearCacheOfBeforeIsDiscarded() writes them to.
        const QString live = PlaylistCache::listPath(dir, 1);
        const QString episodes = dir + QLatin1Char('/') + PlaylistCache::extrasFile;
        QByteArray usedKey = key;
        if (damage == QLatin1String("key")) usedKey = SealedFile::newKey();
        if (damage == QLatin1String("none")) usedKey.clear();
        if (damage == QLatin1String("byte")) {
            // The map is looked up by full path, so `live` must be spelt the way the iterator
            // builds it from `dir`. Flipping one bit with ^ 0x20 is sure to change the byte,
            // whatever it was.
            QByteArray bytes = filesUnder(dir).value(live);
            bytes[bytes.size() / 2] = char(bytes[bytes.size() / 2] ^ 0x20);
            writeFile(live, bytes);
        }
        if (damage == QLatin1String("cut")) QVERIFY(QFile::resize(episodes, QFileInfo(episodes).size() - 10));
        // Taken after the damage, so it is the state that a run without a key must leave exactly
        // as found.
        const QMap<QString, QByteArray> before = filesUnder(dir);
        // The list has changed since: what loads shows where it came from.
        writeFile(file, fixture() + "\n#EXTINF:-1,Canal Nuevo\nhttp://tv.prueba/live/u/p/999.ts\n");

        Session next(nullptr, nullptr, nullptr);
        next.usePlaylist(file, usedKey);
        Catalog again(&next);
        again.setCacheRoot(root);
        awaitSync(again.ensureLoaded());
        QCOMPARE(again.status(), Catalog::CatalogStatus::ready);
        // The new channel is only in the changed file. Had the old cache been read, it would be
        // missing, so its presence proves the download. The leading \n in the added text ends the
        // fixture's last line, which has no end of its own.
        QVERIFY(namesOf(again.view()->base->all).contains("Canal Nuevo@http://tv.prueba/live/u/p/999.ts"));
        if (usedKey.isEmpty()) {
            // Without a key nothing is written, and nothing is read.
            QCOMPARE(filesUnder(dir), before);
            return;
        }
        // The list is removed to show that the second load left a cache that opens with the key
        // now in use. The third catalogue has no other source.
        QVERIFY(QFile::remove(file));
        Catalog third(&next);
        third.setCacheRoot(root);
        awaitSync(third.ensureLoaded());
        QCOMPARE(third.status(), Catalog::CatalogStatus::ready);
        QCOMPARE(third.view()->base->all.live, again.view()->base->all.live);
    }

    // A folder written before the lists were sealed holds the addresses in the
    // clear: it is not read, and nothing of it stays.
    void clearCacheOfBeforeIsDiscarded() {
        QTemporaryDir tmp;
        const QString file = tmp.filePath(QStringLiteral("lista.m3u"));
        writeFile(file, fixture());
        const QString root = tmp.filePath(QStringLiteral("cache"));
        Session session(nullptr, nullptr, nullptr);
        session.usePlaylist(file, SealedFile::newKey());
        // The folder is made by hand at the very path the catalogue will look in; at another path
        // the test would pass without the old files ever being met.
        const QString dir = Catalog::cacheDirFor(root, session.cacheId());
        QVERIFY(QDir().mkpath(dir));
        const QByteArray old = "http://viejo.prueba/live/usuarioViejo/claveVieja/1.ts";
        LiveChannel channel;
        channel.id = 1;
        channel.name = QStringLiteral("Canal de antes");
        channel.source = StreamSource(QByteArrayView(old));
        // Each kind gets its file, with "[]" for the empty ones, so the folder is complete and
        // cannot be passed over just for a missing file.
        for (size_t i = 0; i < Catalog::kinds().size(); ++i)
            writeFile(PlaylistCache::listPath(dir, i), i == 1 ? PlaylistCache::liveText({channel}) : "[]");
        writeFile(dir + QLatin1Char('/') + PlaylistCache::extrasFile, "MVPLAY01" + old);

        Catalog catalog(&session);
        catalog.setCacheRoot(root);
        awaitSync(catalog.ensureLoaded());
        QCOMPARE(catalog.status(), Catalog::CatalogStatus::ready);
        // "Canal de antes" is absent from the fixture, so equal names show that the list was read
        // anew and nothing was merged from the old folder.
        QCOMPARE(namesOf(catalog.view()->base->all), namesOf(m_fixture));
        QVERIFY(PlaylistCache::isSealed(dir));
        // The old password was in the live list and in the extras file, so both must have been
        // replaced or removed for this to hold.
        const QMap<QString, QByteArray> files = filesUnder(root);
        for (auto it = files.cbegin(); it != files.cend(); ++it)
            QVERIFY2(!it.value().contains("claveVieja"), qPrintable(it.key()));
    }

    // With no credential store to keep a key in, the list works for the run
    // and nothing of it reaches the disk.
    void noKeyringKeepsNoCache() {
        QTemporaryDir tmp;
        const QString file = tmp.filePath(QStringLiteral("lista.m3u"));
        writeFile(file, fixture());
        MemoryCredentials credentials;
        // Set before the login, as the login is the moment when a key would be made and stored.
        credentials.unavailable = true;
        Session session(nullptr, nullptr, &credentials);
        // Goes through the login and not usePlaylist(), because whether there is a key has to be
        // the session's own decision here. The login succeeds all the same.
        awaitSync(session.loginPlaylist(file));
        QCOMPARE(session.lineKind(), Session::playlistLine);
        QVERIFY(session.playlistCacheKey().isEmpty());
        Catalog catalog(&session);
        catalog.setCacheRoot(tmp.filePath(QStringLiteral("cache")));
        awaitSync(catalog.ensureLoaded());
        QCOMPARE(catalog.status(), Catalog::CatalogStatus::ready);
        QCOMPARE(namesOf(catalog.view()->base->all), namesOf(m_fixture));
        // The cache folder need not even exist: filesUnder() then gives an empty map. The brackets
        // around the map type keep its comma from splitting the macro's arguments.
        QCOMPARE(filesUnder(tmp.filePath(QStringLiteral("cache"))), (QMap<QString, QByteArray>{}));
    }

    // A transfer that breaks off, or a list past a cap, is a failure: a first
    // load ends in an error, a refresh keeps the catalogue and its cache.
    void brokenAnswers_data() {
        QTest::addColumn<RawHttp::Reply>("reply");
        QTest::addColumn<bool>("firstLoadFails"); // else it gives an empty catalogue
        const QByteArray body = fixture();
        const QByteArray plain = "Content-Type: audio/x-mpegurl\r\n";
        // The header promises the full size and half of it is sent, so the number of bytes gives
        // the break away even though what came is readable entries.
        QTest::newRow("short of its length")
            << RawHttp::Reply{RawHttp::response(
                   200, plain + "Content-Length: " + QByteArray::number(body.size()) + "\r\n",
                   body.left(body.size() / 2))}
            << true;
        // A gzip stream ends with an 8-byte trailer, so taking 20 bytes removes it and some of the
        // compressed data before it.
        QTest::newRow("gzip cut") << RawHttp::Reply{RawHttp::response(
                                         200, plain, gzipped(body).left(gzipped(body).size() - 20))}
                                  << true;
        // A reset, or an orderly close of chunks cut short, is told from the
        // end of a body for certain only when its length was given or it is
        // gzip: the network layer may end a reply at a close whatever its
        // framing, and a playlist has no end mark of its own.
        QTest::newRow("reset")
            << RawHttp::Reply{RawHttp::response(
                                  200, plain + "Content-Length: " + QByteArray::number(body.size()) + "\r\n",
                                  body.left(400)),
                              RawHttp::End::reset}
            << true;
        QTest::newRow("404") << RawHttp::Reply{RawHttp::response(404, plain + "Content-Length: 0\r\n", "")}
                             << true;
        // 70,000 bytes against 65,536. The answer itself is complete, so the failure comes from
        // the reader's default cap and not from the transfer.
        QTest::newRow("a line past 64 KiB")
            << RawHttp::Reply{RawHttp::response(
                   200, plain, "#EXTM3U\n#EXTINF:-1," + QByteArray(70000, 'x') + "\nhttp://a/1.ts\n")}
            << true;
        // The status is 200 and the body arrives whole, so only its content can show that this is
        // no list.
        QTest::newRow("a page, no playlist")
            << RawHttp::Reply{RawHttp::response(200, "Content-Type: text/html\r\n",
                                                "<html><body>Cuenta suspendida</body></html>")}
            << true;
        // A header alone is a valid list with nothing in it, so a first load accepts it and ends
        // "ready". This is the one row where the first load succeeds.
        QTest::newRow("a bare header") << RawHttp::Reply{RawHttp::response(200, plain, "#EXTM3U\n")} << false;
    }
    void brokenAnswers() {
        QFETCH(RawHttp::Reply, reply);
        QFETCH(bool, firstLoadFails);
        RawHttp server;
        RawHttp::Reply answer{RawHttp::response(200, "Content-Type: audio/x-mpegurl\r\n", fixture())};
        // The handler holds a reference, so assigning to `answer` changes what the server sends
        // from the next request on. `answer` has to outlive the requests.
        server.handler = [&answer](const QUrl &, const QByteArray &) { return answer; };
        QTemporaryDir root;
        Session session(nullptr, nullptr, nullptr);
        session.usePlaylist(server.base() + QStringLiteral("/lista.m3u"), SealedFile::newKey());

        {
            // The good answer is put aside while the broken one is served, and put back before the
            // second catalogue loads.
            RawHttp::Reply good = answer;
            answer = reply;
            Catalog first(&session);
            first.setCacheRoot(root.path());
            awaitSync(first.ensureLoaded());
            QCOMPARE(first.status(),
                     firstLoadFails ? Catalog::CatalogStatus::error : Catalog::CatalogStatus::ready);
            QCOMPARE(first.errorText().isEmpty(), !firstLoadFails);
            // Holds for the failing rows and for the empty list alike: entries that arrived before
            // a break must not be shown.
            QVERIFY(first.allLive().isEmpty());
            answer = good;
        }

        // A new catalogue on the same folder. After a failed first load it has to download, so
        // this also shows that the failure left nothing behind that would be taken for a cache.
        Catalog catalog(&session);
        catalog.setCacheRoot(root.path());
        awaitSync(catalog.ensureLoaded());
        if (!firstLoadFails) awaitSync(catalog.refresh()); // the empty one was cached
        QCOMPARE(catalog.status(), Catalog::CatalogStatus::ready);
        // Both snapshots are taken with the good list loaded; the refresh below must change
        // neither the entries in memory nor a byte on disk.
        const QStringList before = namesOf(catalog.view()->base->all);
        const QMap<QString, QByteArray> files = filesUnder(root.path());
        answer = reply;
        m_log.clear();
        // For the bare header this is the opposite of the first load: an empty list is accepted
        // when there is nothing yet, but it may not replace a catalogue that has entries, and it
        // is logged like the other failures.
        awaitSync(catalog.refresh());
        QCOMPARE(catalog.status(), Catalog::CatalogStatus::ready);
        QCOMPARE(namesOf(catalog.view()->base->all), before);
        QCOMPARE(filesUnder(root.path()), files);
        // The log was cleared just before the refresh, so the line belongs to it. The catalogue
        // stays "ready", which makes the log the place where the failed refresh shows.
        QVERIFY2(!m_log.isEmpty() && m_log.last().startsWith(QStringLiteral("refresh: ")),
                 qPrintable(m_log.join('\n')));
    }

    // The address holds the credentials: they reach no log line, no error on
    // screen, no preference and no file or folder name of the cache.
    void addressStaysSecret() {
        RawHttp server;
        int status = 404;
        // `status` is captured by reference, so the one server first refuses and later delivers,
        // and both paths are searched for the secrets.
        server.handler = [&status](const QUrl &, const QByteArray &) {
            if (status == 200)
                return RawHttp::Reply{RawHttp::response(200, "Content-Type: audio/x-mpegurl\r\n", fixture())};
            return RawHttp::Reply{RawHttp::response(status, "Content-Length: 5\r\n", "nada!")};
        };
        const QString user = QStringLiteral("usuarioSecreto"), password = QStringLiteral("claveSecreta77");
        const QString address = server.base() + QStringLiteral("/get.php?username=") + user +
                                QStringLiteral("&password=") + password + QStringLiteral("&type=m3u_plus");
        MemoryPreferences prefs;
        MemoryCredentials credentials;
        Session session(nullptr, &prefs, &credentials);
        // The address would also pass as an Xtream login, but it is used as a playlist here, so
        // the full address with its query is what gets requested.
        session.usePlaylist(address, SealedFile::newKey());
        QTemporaryDir root;
        Catalog catalog(&session);
        catalog.setCacheRoot(root.path());
        m_log.clear();
        awaitSync(catalog.ensureLoaded());
        QCOMPARE(catalog.status(), Catalog::CatalogStatus::error);
        // Taken now because the second load succeeds, and the text of the failed one would be out
        // of reach after it.
        QStringList seen = {catalog.errorText()};
        // These two lines hand the address to the log on purpose, once inside a sentence like a
        // network error and once fully encoded. The log itself has to take the secrets out,
        // whoever writes to it.
        DebugLog::write(QStringLiteral("prueba: "),
                        QStringLiteral("Error transferring %1 - server replied").arg(address));
        DebugLog::write(QStringLiteral("prueba: "), QUrl(address).toString(QUrl::FullyEncoded));
        status = 200;
        // After an error ensureLoaded() tries again, so no separate retry is needed to reach the
        // successful path.
        awaitSync(catalog.ensureLoaded());
        QCOMPARE(catalog.status(), Catalog::CatalogStatus::ready);
        // Added after both loads, so it covers the failed request, the two lines written above and
        // the successful load.
        seen += m_log;
        for (auto it = prefs.values.cbegin(); it != prefs.values.cend(); ++it)
            seen << it.key() << it.value().toString();
        const QMap<QString, QByteArray> files = filesUnder(root.path());
        // A load that wrote nothing would make the search of the cache meaningless.
        QVERIFY(!files.isEmpty());
        // Paths are searched as well as contents. Sealed bytes are not valid UTF-8 throughout, but
        // the secrets are plain ASCII and would still be readable after the conversion.
        for (auto it = files.cbegin(); it != files.cend(); ++it)
            seen << it.key() << QString::fromUtf8(it.value());
        // User and password are looked for separately too, since a text with only a part of the
        // address would not contain the whole. On failure just the first 200 characters are
        // printed, as a cache file can be long.
        for (const QString &text : std::as_const(seen))
            for (const QString &secret : {address, user, password})
                QVERIFY2(!text.contains(secret), qPrintable(text.left(200)));
    }
};

// Provides main() with a core application and no GUI, which is enough for the event loop that the
// awaited loads and the local server need. The include after it brings in the meta-object code,
// needed because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TstPlaylist)
#include "tst_playlist.moc"
