/*
 * Answers four commands about a catalogue: its counts or a full dump, a search, the latest titles,
 * and the grouping key of a title. runCatalogCommand turns away foreign commands, parses the
 * options, answers titlekey without a session, and only then builds the stores, the session and
 * the Catalog, in that order because the later ones use the earlier. load fills the catalogue and
 * turns every state but ready into an error text. The record overloads and names convert core's
 * values to JSON, which goes to stdout, while messages go to stderr.
 */
#include "catalog_commands.h"

#include <QElapsedTimer>
#include <cstdio>

#include "core/await.h"
#include "core/catalog.h"
#include "core/json.h"
#include "core/native_services.h"
#include "core/session.h"
#include "memory_stores.h"
#include "scratch_folder.h"

const char *const catalogUsage =
    "  catalog [--dump]          las seis listas: cuántas hay de cada una y los segundos que tardó;\n"
    "                            con --dump, además una línea JSON por registro\n"
    "  search TEXTO              lo que encuentra el buscador (canales, películas, series)\n"
    "  latest                    las últimas películas y series añadidas, una por título\n"
    "  titlekey TEXTO            la clave con la que se agrupan las copias de un título\n"
    "  --cache-dir DIR           catalog, search y latest leen la carpeta de caché DIR en vez del panel\n"
    "  --m3u ARCHIVO_O_URL       catalog, search y latest leen esa lista M3U en vez de un panel Xtream\n";

namespace {

Json str(const QString &s) {
    return s.toStdString();
}

// Writes one compact JSON document per line: an indent of -1 puts no line breaks in, and breaks
// inside strings are escaped, so a reader can split the output on newlines. The replace handler
// swaps invalid UTF-8 for a replacement character, where the default handler would throw in the
// middle of a dump.
void printLine(const Json &doc) {
    const std::string text = doc.dump(-1, ' ', false, Json::error_handler_t::replace);
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fputc('\n', stdout);
}

// The indented form, for commands that print a single document. Its output spans several lines, so
// it must not be mixed into the line-by-line output of catalog.
void printDocument(const Json &doc) {
    const std::string text = doc.dump(2, ' ', false, Json::error_handler_t::replace);
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fputc('\n', stdout);
}

// Returns the exit code 1 so that callers can report and leave in one statement.
int fail(const QString &message) {
    std::fprintf(stderr, "%s\n", message.toUtf8().constData());
    return 1;
}

Json record(const char *kind, const Category &c) {
    Json j = Json::object();
    j["kind"] = kind;
    j["id"] = str(c.id);
    j["name"] = str(c.name);
    return j;
}

// A playlist entry's address, and its headers when it set them.
void addSource(Json &j, const StreamSource &s) {
    // An empty source adds no keys at all, so a reader has to treat url, userAgent and referrer as
    // optional.
    if (s.isEmpty()) return;
    j["url"] = str(s.url());
    if (!s.userAgent().isEmpty()) j["userAgent"] = str(s.userAgent());
    if (!s.referrer().isEmpty()) j["referrer"] = str(s.referrer());
}

// Integer fields go in as JSON numbers, while text goes through str. The id is a number here but a
// string in a category's record, so categoryId is a string as well and can be matched against it.
Json record(const LiveChannel &c) {
    Json j = Json::object();
    j["kind"] = "live";
    j["id"] = c.id;
    j["num"] = c.num;
    j["name"] = str(c.name);
    j["streamIcon"] = str(c.streamIcon);
    j["categoryId"] = str(c.categoryId);
    j["epgChannelId"] = str(c.epgChannelId);
    j["archiveDays"] = c.archiveDays();
    addSource(j, c.source);
    return j;
}

Json record(const Movie &m) {
    Json j = Json::object();
    j["kind"] = "movie";
    j["id"] = m.id;
    j["name"] = str(m.name);
    j["streamIcon"] = str(m.streamIcon);
    j["categoryId"] = str(m.categoryId);
    j["rating"] = str(m.rating);
    j["containerExtension"] = str(m.containerExtension);
    j["added"] = m.added;
    j["tmdb"] = str(m.tmdb);
    addSource(j, m.source);
    return j;
}

// Takes the catalogue as well because the episode count is not part of the Series value. The
// episodes key appears only when the catalogue says it is a playlist; for a panel the key is left
// out, which is not the same as a count of 0.
Json record(const Series &s, const Catalog &catalog) {
    Json j = Json::object();
    j["kind"] = "series";
    j["id"] = s.id;
    j["num"] = s.num;
    j["name"] = str(s.name);
    j["cover"] = str(s.cover);
    j["categoryId"] = str(s.categoryId);
    j["rating"] = str(s.rating);
    j["plot"] = str(s.plot);
    j["genre"] = str(s.genre);
    j["releaseDate"] = str(s.releaseDate);
    j["lastModified"] = s.lastModified;
    if (catalog.isPlaylist()) j["episodes"] = catalog.playlistEpisodeCount(s.id);
    return j;
}

// Keeps the order of the list and nothing but the names. Starting from Json::array() makes an
// empty list print as [] and not as null.
template <class T> Json names(const QList<T> &items) {
    Json out = Json::array();
    for (const T &item : items)
        out.push_back(str(item.name));
    return out;
}

// Loads the catalogue into `catalog`, from the cache folder when one is
// given, otherwise from the panel (into a throw-away cache). Returns an
// error text, or nothing.
std::optional<QString> load(Catalog &catalog, const QString &cacheDir,
                            std::optional<ScratchFolder> &scratch) {
    // A given cache folder wins over both the panel and a playlist, and no scratch folder is made
    // for it.
    if (!cacheDir.isEmpty()) {
        awaitSync(catalog.loadFolder(cacheDir));
    } else {
        // The folder is created in the caller's optional, so it is still there after load returns
        // and the catalogue goes on being used. The cache root has to be set before ensureLoaded,
        // which would otherwise run without knowing about this folder.
        scratch.emplace();
        if (!scratch->isValid()) return QStringLiteral("No se pudo crear una carpeta temporal");
        catalog.setCacheRoot(scratch->path());
        awaitSync(catalog.ensureLoaded());
    }
    // The awaited loads hand back no result that is looked at here; the status is what tells
    // success from failure.
    if (catalog.status() != Catalog::CatalogStatus::ready) return catalog.errorText();
    return std::nullopt;
}

} // namespace

std::optional<int> runCatalogCommand(const QString &command, const QStringList &args, const QString &server,
                                     const QString &user, const QString &pass, const QString &playlist) {
    static const QStringList commands = {QStringLiteral("catalog"), QStringLiteral("search"),
                                         QStringLiteral("latest"), QStringLiteral("titlekey")};
    // Returning nothing, as opposed to an exit code, lets the caller offer the command to the next
    // handler.
    if (!commands.contains(command)) return std::nullopt;

    QString cacheDir;
    bool dump = false;
    QStringList rest;
    // Options may stand before, between or after the words of the text, and whatever is not an
    // option is kept in order in rest. When --cache-dir is repeated, the last one counts.
    for (qsizetype i = 0; i < args.size(); ++i) {
        if (args.at(i) == QLatin1String("--cache-dir")) {
            if (i + 1 >= args.size()) return fail(QStringLiteral("Falta la carpeta después de --cache-dir"));
            cacheDir = args.at(++i);
        } else if (args.at(i).startsWith(QLatin1String("--cache-dir="))) {
            // 12 is the length of "--cache-dir=", so "--cache-dir=/tmp/c" leaves "/tmp/c". With
            // nothing after the equals sign the folder is empty, which counts as not given.
            cacheDir = args.at(i).mid(12);
        } else if (args.at(i) == QLatin1String("--dump")) {
            dump = true;
        } else {
            rest.append(args.at(i));
        }
    }

    // Handled before the sign-in data is checked, since the key is worked out from the text alone.
    if (command == QLatin1String("titlekey")) {
        if (rest.isEmpty()) return fail(QStringLiteral("uso: titlekey TEXTO"));
        // The shell has split the text into words, so they are joined again with single spaces:
        // the arguments La and casa become "La casa".
        const QString text = rest.join(QLatin1Char(' '));
        Json out = Json::object();
        out["text"] = str(text);
        out["titleKey"] = str(Catalog::titleKey(text));
        printDocument(out);
        return 0;
    }
    if (command == QLatin1String("search") && rest.isEmpty())
        return fail(QStringLiteral("uso: search TEXTO"));
    // One source is enough: a cache folder, a playlist, or a server with a user. The password is
    // not required here, so an empty one is passed on as it is.
    if (cacheDir.isEmpty() && playlist.isEmpty() && (server.isEmpty() || user.isEmpty()))
        return fail(
            QStringLiteral("Hacen falta --server, --user y --pass, --m3u ARCHIVO_O_URL o --cache-dir DIR"));

    // The sign-in data is put into the stores before session.init() runs, under the keys user, dns
    // and pass, as if it had been saved earlier. The stores are declared before the session
    // because it holds pointers to them and must be destroyed first.
    MemoryPreferences prefs;
    MemoryCredentials creds;
    prefs.values.insert(QStringLiteral("user"), user.trimmed());
    prefs.values.insert(QStringLiteral("dns"), server);
    creds.values.insert(QStringLiteral("pass"), pass);
    Session session(nullptr, &prefs, &creds);
    if (!playlist.isEmpty())
        session.usePlaylist(playlist);
    else if (cacheDir.isEmpty())
        awaitSync(session.init());
    std::optional<ScratchFolder> scratch; // outlives the catalogue that writes into it
    Catalog catalog(&session);

    // Started after the session is set up, so the seconds cover the loading of the catalogue and
    // not the sign-in above. 1234 ms is reported as 1.234.
    QElapsedTimer timer;
    timer.start();
    if (const auto error = load(catalog, cacheDir, scratch)) return fail(*error);
    const double seconds = double(timer.elapsed()) / 1000.0;

    if (command == QLatin1String("catalog")) {
        Json counts = Json::object();
        counts["liveCategories"] = catalog.allLiveCategories().size();
        counts["movieCategories"] = catalog.allMovieCategories().size();
        counts["seriesCategories"] = catalog.allSeriesCategories().size();
        counts["live"] = catalog.allLive().size();
        counts["movies"] = catalog.allMovies().size();
        counts["series"] = catalog.allSeries().size();
        counts["seconds"] = seconds;
        printLine(counts);
        // The counts line always comes first, and the records follow it one per line. Each kind's
        // categories come before its items, and the kind field tells a reader which sort of record
        // a line holds.
        if (dump) {
            for (const Category &c : catalog.allLiveCategories())
                printLine(record("live_cat", c));
            for (const LiveChannel &c : catalog.allLive())
                printLine(record(c));
            for (const Category &c : catalog.allMovieCategories())
                printLine(record("vod_cat", c));
            for (const Movie &m : catalog.allMovies())
                printLine(record(m));
            for (const Category &c : catalog.allSeriesCategories())
                printLine(record("series_cat", c));
            for (const Series &s : catalog.allSeries())
                printLine(record(s, catalog));
        }
    } else if (command == QLatin1String("search")) {
        const SearchResults r = catalog.search(rest.join(QLatin1Char(' ')));
        Json out = Json::object();
        out["live"] = names(r.live);
        out["movies"] = names(r.movies);
        out["series"] = names(r.series);
        printDocument(out);
    } else {
        // Only latest can get here: titlekey has returned already, and the list at the top let no
        // other name through. A command added to that list needs its own branch before this one,
        // or it would print the latest titles.
        Json out = Json::object();
        out["movies"] = names(catalog.latestMovies());
        out["series"] = names(catalog.latestSeries());
        printDocument(out);
    }
    return 0;
}
