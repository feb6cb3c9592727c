// What the catalogue costs in memory, step by step, and what each record is
// made of. Reads the six answers of a line from a folder (the cache layout:
// live_cat.json, live.json, vod_cat.json, vod.json, series_cat.json,
// series.json), as a first download holds them, then parses, indexes and
// filters them, printing after each step the bytes the allocator has handed
// out (all arenas and mmapped blocks) and the resident size.
//
// Then, per kind of record, the exact heap bytes of every text field: each
// string block counted once however many records share it, at the size the
// allocator gave it (its usable size plus the chunk's header), beside the
// same text in UTF-8.
//
//   bench_catalog_memory DIR [--threads N]
//
// --threads N sets the threads the parse runs on (CatalogParse::setWorkers; 4 by default).
//
// Run it with MALLOC_ARENA_MAX=1 to keep the parse's worker arenas out of the
// resident figures (the allocator figures are the same either way).

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QSet>
#include <QString>
#include <QThreadPool>
#include <cstdio>
#include <functional>
#include <vector>

#include <malloc.h>

#include "core/catalog_index.h"
#include "core/catalog_parse.h"
#include "core/models.h"

namespace {

double mb(double bytes) {
    return bytes / 1048576.0;
}

// Bytes handed out by malloc, in arenas and in mmapped blocks.
double inUse() {
    const struct mallinfo2 mi = mallinfo2();
    return double(mi.uordblks + mi.hblkhd);
}

double statusMb(const char *field) {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(qstrlen(field)).trimmed().split(' ').first().toDouble() / 1024;
    return 0;
}

void resetPeak() {
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly)) f.write("5");
}

class Steps {
public:
    void mark(const char *what) {
        const double now = inUse();
        std::printf("%-52s heap in use %8.1f MB (%+8.1f)  rss %7.1f MB  peak rss %7.1f MB\n", what, mb(now),
                    mb(now - m_last), statusMb("VmRSS:"), statusMb("VmHWM:"));
        std::fflush(stdout);
        m_last = now;
    }

private:
    double m_last = inUse();
};

// Heap bytes of one string block: what malloc gave plus its chunk header.
size_t blockBytes(const QString &s) {
    const void *d = const_cast<QString &>(s).data_ptr().d_ptr();
    return d ? malloc_usable_size(const_cast<void *>(d)) + sizeof(size_t) : 0;
}

struct FieldFigures {
    const char *name;
    size_t records = 0, blocks = 0, heap = 0, chars = 0, utf8 = 0, empty = 0;
    QSet<const void *> seen;
    void add(const QString &s) {
        ++records;
        if (s.isEmpty()) ++empty;
        const void *d = const_cast<QString &>(s).data_ptr().d_ptr();
        if (!d || seen.contains(d)) return;
        seen.insert(d);
        ++blocks;
        heap += blockBytes(s);
        chars += size_t(s.size());
        utf8 += size_t(s.toUtf8().size());
    }
};

template <class T>
void describe(const char *kind, const QList<T> &items,
              std::vector<std::pair<const char *, std::function<const QString &(const T &)>>> fields) {
    std::vector<FieldFigures> figures;
    for (const auto &f : fields)
        figures.push_back(FieldFigures{f.first, 0, 0, 0, 0, 0, 0, {}});
    for (const T &item : items)
        for (size_t i = 0; i < fields.size(); ++i)
            figures[i].add(fields[i].second(item));
    const double n = double(std::max<qsizetype>(items.size(), 1));
    const double array = double(items.capacity()) * double(sizeof(T));
    std::printf("\n%s: %lld records, %zu bytes each in the list (%.1f MB with its spare room)\n", kind,
                qlonglong(items.size()), sizeof(T), mb(array));
    std::printf("  %-20s %9s %9s %10s %10s %10s %10s\n", "field", "blocks", "empty", "heap MB", "B/record",
                "chars/blk", "UTF-8 MB");
    double heap = 0, utf8 = 0;
    for (const FieldFigures &f : figures) {
        heap += double(f.heap);
        utf8 += double(f.utf8);
        std::printf("  %-20s %9zu %9zu %10.2f %10.1f %10.1f %10.2f\n", f.name, f.blocks, f.empty,
                    mb(double(f.heap)), double(f.heap) / n,
                    f.blocks ? double(f.chars) / double(f.blocks) : 0.0, mb(double(f.utf8)));
    }
    std::printf("  %-20s %9s %9s %10.2f %10.1f %10s %10.2f\n", "all text", "", "", mb(heap), heap / n, "",
                mb(utf8));
    std::printf(
        "  record + text: %.1f bytes per record, %.1f MB; the same text in UTF-8 with 4-byte offsets: "
        "%.1f MB\n",
        (array + heap) / n, mb(array + heap), mb(utf8 + n * 4.0 * double(fields.size())));
}

QByteArray readAll(const QString &path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", qPrintable(path));
        std::exit(1);
    }
    return f.readAll();
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 2 && !(args.size() == 4 && args.at(2) == QLatin1String("--threads"))) {
        std::fprintf(stderr, "usage: bench_catalog_memory DIR [--threads N]\n");
        return 2;
    }
    const int workers = args.size() == 4 ? std::max(1, args.at(3).toInt()) : 4;
    CatalogParse::setWorkers(workers);
    const QString dir = app.arguments().at(1);
    auto file = [&](const char *kind) {
        return readAll(dir + QLatin1Char('/') + QLatin1String(kind) + ".json");
    };
    (void)CatalogIndex::CatalogBase::empty(); // its own few allocations, out of the figures
    malloc_trim(0);
    resetPeak();
    Steps steps;
    steps.mark("start");

    auto raw = std::make_unique<CatalogParse::RawTexts>();
    raw->liveCat = file("live_cat");
    raw->live = file("live");
    raw->vodCat = file("vod_cat");
    raw->vod = file("vod");
    raw->seriesCat = file("series_cat");
    raw->series = file("series");
    std::printf("texts: live %.1f MB, movies %.1f MB, series %.1f MB, categories %.2f MB\n",
                mb(raw->live.size()), mb(raw->vod.size()), mb(raw->series.size()),
                mb(raw->liveCat.size() + raw->vodCat.size() + raw->seriesCat.size()));
    steps.mark("the six answers held (as a download has them)");

    QElapsedTimer parseTime;
    parseTime.start();
    ParsedCatalog parsed = CatalogParse::parseAll(*raw);
    std::printf("parse: %.0f ms on %d worker threads\n", double(parseTime.nsecsElapsed()) / 1e6, workers);
    steps.mark("parsed into records (answers still held)");
    raw.reset();
    steps.mark("answers let go");
    malloc_trim(0);
    steps.mark("malloc_trim");

    describe<LiveChannel>(
        "channels", parsed.live,
        {{"name", [](const LiveChannel &c) -> const QString & { return c.name; }},
         {"streamIcon", [](const LiveChannel &c) -> const QString & { return c.streamIcon; }},
         {"categoryId", [](const LiveChannel &c) -> const QString & { return c.categoryId; }},
         {"epgChannelId", [](const LiveChannel &c) -> const QString & { return c.epgChannelId; }}});
    describe<Movie>(
        "films", parsed.movies,
        {{"name", [](const Movie &m) -> const QString & { return m.name; }},
         {"streamIcon", [](const Movie &m) -> const QString & { return m.streamIcon; }},
         {"categoryId", [](const Movie &m) -> const QString & { return m.categoryId; }},
         {"rating", [](const Movie &m) -> const QString & { return m.rating; }},
         {"containerExtension", [](const Movie &m) -> const QString & { return m.containerExtension; }},
         {"tmdb", [](const Movie &m) -> const QString & { return m.tmdb; }}});
    describe<Series>("series", parsed.series,
                     {{"name", [](const Series &s) -> const QString & { return s.name; }},
                      {"cover", [](const Series &s) -> const QString & { return s.cover; }},
                      {"categoryId", [](const Series &s) -> const QString & { return s.categoryId; }},
                      {"rating", [](const Series &s) -> const QString & { return s.rating; }},
                      {"plot", [](const Series &s) -> const QString & { return s.plot; }},
                      {"genre", [](const Series &s) -> const QString & { return s.genre; }},
                      {"releaseDate", [](const Series &s) -> const QString & { return s.releaseDate; }}});
    std::printf("\n");
    steps.mark("(after the per-field count)");

    auto base = CatalogIndex::CatalogBase::build(std::move(parsed));
    steps.mark("indexes built (groups, names, search text, ids)");
    std::printf("  search text: channels %.2f MB, films %.2f MB, series %.2f MB (+ %.2f MB of offsets)\n",
                mb(base->liveNames.text.capacity()), mb(base->movieNames.text.capacity()),
                mb(base->seriesNames.text.capacity()),
                mb(4.0 * double(base->liveNames.starts.capacity() + base->movieNames.starts.capacity() +
                                base->seriesNames.starts.capacity())));
    auto view = CatalogIndex::CatalogView::build(base, std::nullopt);
    steps.mark("view without kids rules");
    auto kids = CatalogIndex::CatalogView::build(base, KidRules::fromConfig(Json::object()));
    steps.mark("view with kids rules (a second view)");
    kids.reset();
    (void)view->moviesByCategory.value(view->moviesByCategory.keys().value(0));
    steps.mark("one category's list of films made");
    for (const QString &id : view->moviesByCategory.keys())
        (void)view->moviesByCategory.value(id);
    for (const QString &id : view->seriesByCategory.keys())
        (void)view->seriesByCategory.value(id);
    for (const QString &id : view->liveByCategory.keys())
        (void)view->liveByCategory.value(id);
    steps.mark("every category's list made (all pages browsed)");
    view.reset();
    base.reset();
    QThreadPool::globalInstance()->waitForDone(); // the catalogue frees itself on a worker
    steps.mark("catalogue let go");

    // The same lists read from the files piece by piece, as a cache load
    // does: no whole answer is ever held.
    malloc_trim(0);
    resetPeak();
    steps.mark("before reading the files");
    std::array<QString, 6> paths;
    const char *kinds[] = {"live_cat", "live", "vod_cat", "vod", "series_cat", "series"};
    for (size_t i = 0; i < paths.size(); ++i)
        paths[i] = dir + QLatin1Char('/') + QLatin1String(kinds[i]) + QStringLiteral(".json");
    std::optional<ParsedCatalog> fromFiles = CatalogParse::parseFiles(paths);
    steps.mark("parsed from the files (no answer held)");
    return fromFiles ? 0 : 1;
}
