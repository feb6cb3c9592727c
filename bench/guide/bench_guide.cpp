// The full guide of a big line: download, inflate, parse and store at once,
// on one core, with the memory it takes above what the app held before; the
// stored guide's resident size; the guide from its file as at the start of
// the app; the lookups of one screen of the grid; and the same document
// through the other streaming parser and through a DOM, for comparison.
//
//   bench_guide --server URL [--user U] [--pass P] [--no-dom]
//
// URL is a line's panel (bench/guide/run_bench.sh starts the demo line at
// --scale 100 and passes its address).

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <cstdio>
#include <ctime>
#include <malloc.h>

#ifdef MIRAVO_HAVE_PUGIXML
#include <pugixml.hpp>
#endif

#include "bench_figures.h"
#include "core/await.h"
#include "core/catalog.h"
#include "core/guide.h"
#include "core/guide_builder.h"
#include "core/session.h"
#include "fake_services.h"

namespace {

// CPU time of the calling thread alone, so a difference means something only when both readings
// are taken on the same thread. Time spent blocked, for instance waiting on the network, does not
// count.
double threadCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// CPU time summed over the threads of the process; set beside the thread's own figure, it shows
// how much work ran elsewhere.
double processCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// Reads one field of Linux's process status. The key carries its colon: for "VmRSS:   2048 kB" the
// prefix is cut, the padding trimmed and the first word gives 2048. Returns -1 when the file
// cannot be opened or has no such field.
qint64 statusKiB(const char *key) {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(qsizetype(strlen(key))).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

double residentMiB() {
    return double(statusKiB("VmRSS:")) / 1024.0;
}

// Starts a new peak: the kernel's high-water mark goes back to the resident
// size of now.
void resetPeak() {
    // Freed heap goes back to the kernel first; otherwise pages left over from earlier steps would
    // still be resident and raise the level the new peak starts from.
    malloc_trim(0);
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly)) f.write("5");
}

// The highest resident size since the last resetPeak(), for the whole process. It stays up after
// the memory is freed, so it can be read once the work is over.
double peakMiB() {
    return double(statusKiB("VmHWM:")) / 1024.0;
}

// Times are in seconds, before and peak in MiB. The result holds on to the guide it produced, so
// that guide stays in memory until the caller resets it.
struct Ingest {
    double seconds = 0, threadCpu = 0, processCpu = 0, before = 0, peak = 0;
    GuideIngest::Result result;
};

// Measures one whole ingest from the URL into the file at path. The peak is reset before the
// baseline is read, and both CPU clocks are read around the same call as the wall clock, so the
// figures describe the same stretch of work.
Ingest ingest(const QUrl &url, const QString &path, const GuideChannelFilter &filter,
              const QString &copyTo = {}) {
    Ingest out;
    resetPeak();
    out.before = residentMiB();
    QElapsedTimer wall;
    wall.start();
    const double cpu0 = threadCpuSeconds(), proc0 = processCpuSeconds();
    StreamFeed::Options options;
    options.timeout = Guide::downloadTimeout;
    options.maxRawBytes = Guide::maxDownloadBytes;
    out.result = GuideIngest::run(url, options, path, filter);
    out.threadCpu = threadCpuSeconds() - cpu0;
    out.processCpu = processCpuSeconds() - proc0;
    out.seconds = double(wall.nsecsElapsed()) / 1e9;
    out.peak = peakMiB();
    // Fetches the document a second time, after every figure has been taken, so writing the copy
    // adds nothing to the times or the peak.
    if (!copyTo.isEmpty()) {
        // The plain document on disk, for the parsers compared below.
        QFile f(copyTo);
        if (f.open(QIODevice::WriteOnly))
            StreamFeed::read(url, options,
                             [&](QByteArrayView b) { return f.write(b.data(), b.size()) == b.size(); });
    }
    return out;
}

void printIngest(const char *what, const Ingest &i) {
    // Rates are in decimal megabytes of inflated XML, for the gzip run too, which keeps both runs
    // comparable. With 1000 MB, 10 s of wall time and 8 s of thread CPU, the line shows 100 and
    // 125 MB/s.
    const double mb = double(i.result.feed.plainBytes) / 1e6;
    std::printf("%-34s %8.1f MB of XML (%6.1f MB over the wire), %9lld programmes kept\n", what, mb,
                double(i.result.feed.rawBytes) / 1e6, qlonglong(i.result.programmesKept));
    std::printf("  wall %6.2f s = %6.1f MB/s; parsing thread CPU %6.2f s = %6.1f MB/s on one core; process "
                "CPU %6.2f s\n",
                i.seconds, mb / i.seconds, i.threadCpu, mb / i.threadCpu, i.processCpu);
    std::printf("  resident before %6.1f MiB, peak during %6.1f MiB: %+6.1f MiB above\n", i.before, i.peak,
                i.peak - i.before);
    if (!i.result.error.isEmpty()) std::printf("  error: %s\n", qPrintable(i.result.error));
}

// The same reading with Qt's streaming reader: every programme's channel,
// times and first title, as the app's reader hands them on.
qint64 qtStreamProgrammes(const QString &path, double &seconds) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return -1;
    QElapsedTimer t;
    t.start();
    QXmlStreamReader xml(&f);
    qint64 n = 0;
    qint64 sum = 0;
    // atEnd() also turns true after a parse error, so a malformed document leaves the loop and is
    // told apart by hasError() below.
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement) continue;
        if (xml.name() == QLatin1String("programme")) {
            const QXmlStreamAttributes a = xml.attributes();
            const auto start = XmltvReader::parseTime(a.value(QLatin1String("start")).toUtf8());
            sum += start.value_or(0) + a.value(QLatin1String("channel")).size() +
                   a.value(QLatin1String("stop")).size();
            ++n;
        } else if (xml.name() == QLatin1String("title") || xml.name() == QLatin1String("desc")) {
            // readElementText() consumes everything up to the closing tag, so the loop goes on
            // after the element.
            sum += xml.readElementText().toUtf8().size();
        }
    }
    seconds = double(t.nsecsElapsed()) / 1e9;
    return xml.hasError() ? -1 : n + (sum & 0);
}

// Pushes the file through the app's own reader in blocks of 1 MiB, with no download or store.
// Returns the number of programmes, or -1 if the file cannot be opened or the reader rejects a
// block or the end of the document; seconds is set just on success.
qint64 expatProgrammes(const QString &path, double &seconds) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return -1;
    QElapsedTimer t;
    t.start();
    qint64 n = 0, sum = 0;
    XmltvReader reader([&](const XmltvReader::Programme &p) {
        ++n;
        sum += p.start + p.channel.size() + p.title.size() + p.description.size();
        return true;
    });
    QByteArray buffer(1 << 20, Qt::Uninitialized);
    for (;;) {
        const qint64 got = f.read(buffer.data(), buffer.size());
        if (got <= 0) break;
        // Only the bytes read are passed on: the last block is usually shorter than the buffer,
        // whose remainder holds old or uninitialized data.
        if (!reader.feed(QByteArrayView(buffer.constData(), got))) return -1;
    }
    if (!reader.finish()) return -1;
    seconds = double(t.nsecsElapsed()) / 1e9;
    return n + (sum & 0);
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    QString server, user = QStringLiteral("demo"), pass = QStringLiteral("demo");
    bool dom = true;
    const QStringList args = app.arguments();
    for (qsizetype i = 1; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--server") && i + 1 < args.size()) server = args[++i];
        if (args[i] == QLatin1String("--user") && i + 1 < args.size()) user = args[++i];
        if (args[i] == QLatin1String("--pass") && i + 1 < args.size()) pass = args[++i];
        if (args[i] == QLatin1String("--no-dom")) dom = false;
    }
    if (server.isEmpty()) {
        std::fprintf(stderr, "uso: bench_guide --server URL [--user U] [--pass P] [--no-dom]\n");
        return 2;
    }
    // Declared before the session and the catalogue, so it is destroyed after them; the caches,
    // stored guides and XML copy below all live in it and go with it.
    QTemporaryDir dir;
    // The session keeps pointers to these two, so they must outlive it.
    MemoryPreferences prefs;
    MemoryCredentials creds;
    Session session(nullptr, &prefs, &creds);
    awaitSync(session.login(user, pass, server));
    Catalog catalog(&session);
    // Has to come before ensureLoaded(), so that the catalogue is cached inside this run's own
    // directory.
    catalog.setCacheRoot(dir.filePath(QStringLiteral("cache")));
    awaitSync(catalog.ensureLoaded());
    if (catalog.status() != CatalogStatus::ready) {
        std::fprintf(stderr, "catalogue: %s\n", qPrintable(catalog.errorText()));
        return 1;
    }
    QStringList ids;
    for (const LiveChannel &c : catalog.allLive())
        ids.append(c.epgChannelId);
    const GuideChannelFilter filter = GuideChannelFilter::of(ids);
    std::printf("line: %lld channels, %lld with a guide id; %d archive days back, %d ahead\n",
                qlonglong(catalog.allLive().size()), qlonglong(filter.ids->size()), Guide::_daysBack(catalog),
                Guide::daysAhead);
    const QUrl plain = session.xtream().xmltvUrl(Guide::_daysBack(catalog), Guide::daysAhead);
    QUrl gz = plain;
    // Appended to the existing query, so the compressed request covers the same days as the plain
    // one.
    gz.setQuery(plain.query() + QStringLiteral("&gz=1"));
    const QString xml = dir.filePath(QStringLiteral("guia.xml"));

    Ingest a = ingest(plain, dir.filePath(QStringLiteral("a.bin")), filter, xml);
    printIngest("ingest, plain XML", a);
    // The first guide is still held here. It is part of this run's baseline, and the growth above
    // that baseline is what gets printed.
    Ingest b = ingest(gz, dir.filePath(QStringLiteral("b.bin")), filter);
    printIngest("ingest, gzip", b);
    if (!a.result.guide) return 1;
    // Path and count are taken while the guide exists; the file is needed again below, after the
    // object is gone.
    const QString cacheFile = a.result.guide->path();
    const qint64 programmes = a.result.guide->programmeCount();
    const qint64 fileBytes = QFileInfo(cacheFile).size();
    // Both guides are released so that the next measurement sees one guide alone. The timings and
    // memory figures in a stay valid for the DOM comparison at the end.
    a.result.guide.reset();
    b.result.guide.reset();

    // Resident size: the guide loaded alone, as the app holds it.
    {
        // Without this, the load could fill heap pages that are free but still resident, and the
        // growth would read too low.
        malloc_trim(0);
        const double before = residentMiB();
        QElapsedTimer t;
        t.start();
        const auto data = GuideData::load(cacheFile);
        const double ms = bench::msSince(t);
        const double after = residentMiB();
        std::printf(
            "guide held: %lld programmes of %d channels, %.1f MiB resident (%.1f MiB counted by the guide); "
            "file %.1f MB; loaded in %.1f ms\n",
            qlonglong(programmes), data ? data->channelCount() : 0, after - before,
            data ? double(data->memoryBytes()) / 1048576.0 : 0.0, double(fileBytes) / 1e6, ms);
    }

    // From the disk as at the start of the app: the store reads its file and
    // maps the line's streams to it (the first run of three is the coldest).
    bench::Figures fromDisk;
    // Each run builds a new Guide over a fresh copy of the file, and the clock starts once the
    // copy is in place.
    for (int run = 0; run < 3; ++run) {
        Guide guide(&session, &catalog);
        guide.setCacheRoot(dir.filePath(QStringLiteral("guide")));
        const QString path = Guide::cacheFileFor(guide.cacheRoot(), session.cacheId());
        QDir().mkpath(QFileInfo(path).path());
        // QFile::copy() refuses to overwrite, so the copy of the previous run has to go first.
        QFile::remove(path);
        QFile::copy(cacheFile, path);
        QElapsedTimer t;
        t.start();
        awaitSync(guide.ensureLoaded());
        fromDisk.add(bench::msSince(t));
        if (guide.status() != GuideStatus::ready)
            std::printf("  not ready: %s\n", qPrintable(guide.errorText()));
        // The lookups use the last store loaded, after its time was recorded, so they do not weigh
        // on the disk figures.
        if (run == 2) {
            // One screen of the grid: 20 rows of 3 hours, stepped a screen at a time.
            const auto snap = guide.snapshot();
            QList<qint64> rowsWithGuide;
            for (const LiveChannel &c : catalog.allLive())
                if (guide.hasChannel(c.id)) rowsWithGuide.append(c.id);
            const qint64 now = QDateTime::currentSecsSinceEpoch();
            bench::Figures screen;
            qint64 shown = 0;
            // Full screens only, and at most 200 of them: with 50 rows, those starting at 0 and 20
            // are timed and the last ten rows are left out.
            for (qsizetype first = 0; first + 20 <= rowsWithGuide.size() && first < 4000; first += 20) {
                QElapsedTimer s;
                s.start();
                for (qsizetype r = first; r < first + 20; ++r)
                    shown += guide.programmes(rowsWithGuide[r], now, now + 3 * 3600).size();
                screen.add(bench::msSince(s));
            }
            screen.print("one screen of the grid (20 rows x 3 h)");
            QElapsedTimer s;
            s.start();
            qint64 described = 0;
            for (int k = 0; k < 200; ++k) {
                // The step of 7 spreads the lookups over the rows: with 1000 rows they go 0, 7, 14
                // up to 994, then wrap round to 1.
                const auto p = guide.programmeAt(rowsWithGuide[k * 7 % rowsWithGuide.size()], now);
                if (p) described += snap->data->description(p->ref).size();
            }
            // The average covers finding the programme as well as reading its text, and divides by
            // 200 even when some rows have nothing on now.
            std::printf("a programme's description from the file: %.3f ms each (%lld programmes on screen)\n",
                        bench::msSince(s) / 200, qlonglong(shown + (described & 0)));
        }
    }
    fromDisk.print("guide from the disk at start (store ready)");

    // The same document through the two streaming parsers, parsing only.
    const double mb = double(QFileInfo(xml).size()) / 1e6;
    double expatSeconds = 0, qtSeconds = 0;
    const qint64 e = expatProgrammes(xml, expatSeconds);
    const qint64 q = qtStreamProgrammes(xml, qtSeconds);
    std::printf("streaming parse, expat:            %lld programmes, %6.2f s = %6.1f MB/s\n", qlonglong(e),
                expatSeconds, mb / expatSeconds);
    std::printf("streaming parse, QXmlStreamReader: %lld programmes, %6.2f s = %6.1f MB/s\n", qlonglong(q),
                qtSeconds, mb / qtSeconds);

#ifdef MIRAVO_HAVE_PUGIXML
    if (dom) {
        // Starts a new peak, since the one left by the earlier steps could hide that of the DOM.
        resetPeak();
        const double before = residentMiB();
        QElapsedTimer t;
        t.start();
        qint64 n = 0;
        {
            pugi::xml_document doc;
            const pugi::xml_parse_result r = doc.load_file(QFile::encodeName(xml).constData());
            if (r) {
                for (pugi::xml_node p = doc.child("tv").child("programme"); p;
                     p = p.next_sibling("programme")) {
                    const auto start = XmltvReader::parseTime(QByteArrayView(p.attribute("start").value()));
                    // Counts just the programmes whose start time parses, so this total can be
                    // lower than that of a parser counting every element.
                    n += start ? 1 : 0;
                    (void)p.child("title").text().get();
                }
            }
        }
        // Read after the document's scope has closed, so the time includes freeing the tree; the
        // peak is still there to read because the high-water mark does not fall.
        const double seconds = double(t.nsecsElapsed()) / 1e9;
        const double domPeak = peakMiB() - before;
        std::printf("DOM parse (pugixml): %lld programmes, %6.2f s = %6.1f MB/s, peak %+.1f MiB above\n",
                    qlonglong(n), seconds, mb / seconds, domPeak);
        // Below 1 means less than the DOM: 2 s of expat against 4 s prints 0.50. The ingest side
        // is the plain XML run, whose time also includes the download and the store.
        std::printf("  streaming parse / DOM time %.2f; whole ingest / DOM time %.2f; ingest / DOM peak "
                    "memory %.3f\n",
                    expatSeconds / seconds, a.seconds / seconds, (a.peak - a.before) / domPeak);
    }
#else
    Q_UNUSED(dom);
    std::printf("DOM parse: pugixml is not installed (libpugixml-dev)\n");
#endif
    return 0;
}
