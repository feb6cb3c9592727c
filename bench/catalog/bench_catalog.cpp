// Loads a big line (30,000 channels, 120,000 movies, 20,000 series) from its
// six cache files into a ready, indexed catalogue and prints, side by side:
// the time to ready, simdjson's own parse of the same bytes, how long the
// interface thread was held, the search times and the peak memory.
//
//   bench_catalog [--runs N] [--keep DIR] [--loads-only] [--piece BYTES]

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>
#include <QThreadPool>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#ifdef Q_OS_LINUX
#include <malloc.h>
#endif
#include <sys/resource.h>
#ifdef Q_OS_UNIX
#include <sys/wait.h>
#include <unistd.h>
#endif
#include <time.h>

#include "big_line.h"
#include "core/await.h"
#include "core/catalog.h"
#include "core/clock.h"
#include "core/kid_rules.h"
#include "core/session.h"

namespace {

double msSince(const QElapsedTimer &t) {
    return double(t.nsecsElapsed()) / 1e6;
}

// CPU time of the calling thread, and of the whole process, in ms.
double threadCpuMs() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}
long minorFaults() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_minflt;
}

// What the first touch of a fresh page costs on this machine, in µs: under
// some hypervisors it is a large part of building anything big in memory.
double pageFaultMicros() {
    const size_t bytes = 64u << 20;
    QElapsedTimer t;
    t.start();
    char *p = static_cast<char *>(std::malloc(bytes));
    for (size_t i = 0; i < bytes; i += 4096)
        p[i] = 1;
    const double ms = msSince(t);
    std::free(p);
    return ms * 1000.0 / double(bytes / 4096);
}

double processCpuMs() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 +
           double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// Peak resident memory of the process in MiB (VmHWM).
double peakRssMiB() {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    return -1;
}

double rssMiB() {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    return -1;
}

// Starts a fresh peak measurement (Linux: clear_refs 5 resets VmHWM).
void resetPeak() {
#ifdef Q_OS_LINUX
    malloc_trim(0);
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly)) f.write("5");
#endif
}

void writeFile(const QString &path, const QByteArray &bytes) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size()) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        std::exit(1);
    }
}

// Lets go of everything the last load left behind (deferred deletes, the
// off-thread freeing) before the next measurement. (QThreadPool::waitForDone
// would also end the pool's threads, and new threads start new malloc
// arenas.)
void settle() {
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
        while (QThreadPool::globalInstance()->activeThreadCount() > 0)
            QThread::msleep(1);
    }
}

// Watches the interface thread: the longest time between two 1 ms ticks.
class StallMeter : public QObject {
public:
    StallMeter() {
        m_timer.setInterval(1);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            const double now = msSince(m_clock);
            m_longest = std::max(m_longest, now - m_last);
            m_last = now;
        });
    }
    void start() {
        m_longest = 0;
        m_clock.start();
        m_last = 0;
        m_timer.start();
    }
    double stop() {
        m_timer.stop();
        return std::max(m_longest, msSince(m_clock) - m_last);
    }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    double m_last = 0;
    double m_longest = 0;
};

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    int runs = 5;
    QString keep;
    bool loadsOnly = false; // for profiling the load alone
    const QStringList args = app.arguments();
    for (qsizetype i = 1; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--runs") && i + 1 < args.size())
            runs = std::max(1, args[++i].toInt());
        else if (args[i] == QLatin1String("--keep") && i + 1 < args.size())
            keep = args[++i];
        else if (args[i] == QLatin1String("--loads-only"))
            loadsOnly = true;
        else if (args[i] == QLatin1String("--piece") && i + 1 < args.size())
            CatalogParse::setPieceSize(args[++i].toLongLong());
    }

    QTemporaryDir tmp;
    const QString root = keep.isEmpty() ? tmp.path() : keep;
    const QString dir = root + QStringLiteral("/none"); // the cache id of a session without an account
    QDir().mkpath(dir);
    qint64 totalBytes = 0;
    auto generate = [&] {
        QElapsedTimer t;
        t.start();
        const bigline::Line line = bigline::generate();
        writeFile(dir + QStringLiteral("/live_cat.json"), line.liveCat);
        writeFile(dir + QStringLiteral("/live.json"), line.live);
        writeFile(dir + QStringLiteral("/vod_cat.json"), line.vodCat);
        writeFile(dir + QStringLiteral("/vod.json"), line.vod);
        writeFile(dir + QStringLiteral("/series_cat.json"), line.seriesCat);
        writeFile(dir + QStringLiteral("/series.json"), line.series);
        std::printf("generated %.1f MB in %.0f ms (live %.1f MB, movies %.1f MB, series %.1f MB)\n",
                    double(line.bytes()) / 1e6, msSince(t), double(line.live.size()) / 1e6,
                    double(line.vod.size()) / 1e6, double(line.series.size()) / 1e6);
        std::fflush(stdout);
    };
#ifdef Q_OS_UNIX
    // Generated in a child process, so that none of it shows in this one's
    // memory or profile.
    const pid_t child = fork();
    if (child == 0) {
        generate();
        _exit(0);
    }
    int childStatus = 0;
    waitpid(child, &childStatus, 0);
#else
    generate();
#endif
    for (const char *kind : {"live_cat", "live", "vod_cat", "vod", "series_cat", "series"})
        totalBytes +=
            QFileInfo(dir + QLatin1Char('/') + QLatin1String(kind) + QStringLiteral(".json")).size();
    const QByteArray meta = QStringLiteral("{\"live\":%1,\"vod\":%1}").arg(Clock::nowMs()).toUtf8();
    writeFile(dir + QStringLiteral("/meta.json"), meta);

    Session session(nullptr, nullptr, nullptr);
    Catalog catalog(&session);
    catalog.setCacheRoot(root);
    StallMeter stall;

    // ---- load to ready ----
    resetPeak();
    const double rssBefore = rssMiB();
    std::vector<double> readyMs, stallMs, uiCpuMs, cpuMs, faults;
    double peak = 0;
    auto load = [&] {
        awaitSync(catalog.ensureLoaded());
        if (catalog.status() != Catalog::CatalogStatus::ready || catalog.movies().size() != 120000) {
            std::fprintf(stderr, "load failed: %s\n", qPrintable(catalog.errorText()));
            std::exit(1);
        }
    };
    for (int r = 0; r < runs; ++r) {
        catalog.reset();
        settle(); // the previous catalogue is freed off-thread
        const double ui0 = threadCpuMs(), cpu0 = processCpuMs();
        const long faults0 = minorFaults();
        QElapsedTimer t;
        t.start();
        load();
        readyMs.push_back(msSince(t));
        uiCpuMs.push_back(threadCpuMs() - ui0);
        cpuMs.push_back(processCpuMs() - cpu0);
        faults.push_back(double(minorFaults() - faults0));
        if (r == 0) peak = peakRssMiB();
    }
    // The same loads into memory the allocator already holds (nothing given
    // back between loads): what the work itself costs, without the first
    // touch of fresh pages.
    std::vector<double> warmReadyMs;
    CatalogIndex::setReturnMemoryToSystem(false);
    for (int r = 0; r < runs + 1; ++r) {
        catalog.reset();
        settle();
        QElapsedTimer t;
        t.start();
        load();
        if (r > 0) warmReadyMs.push_back(msSince(t));
    }
    CatalogIndex::setReturnMemoryToSystem(true);
    catalog.reset();
    settle();
    load();

    if (loadsOnly) {
        std::printf("ready median %.1f ms, interface-thread CPU median %.1f ms\n", median(readyMs),
                    median(uiCpuMs));
        return 0;
    }
    // The interface thread's longest stall, watched by a 1 ms timer (a run of
    // its own: the ticks cost interface-thread time too).
    for (int r = 0; r < 3; ++r) {
        catalog.reset();
        settle();
        stall.start();
        load();
        stallMs.push_back(stall.stop());
    }
    settle();
    const double rssReady = rssMiB();

    // ---- the kids filter on the interface thread ----
    std::vector<double> kidsOn, kidsOff;
    for (int r = 0; r < 5; ++r) {
        QElapsedTimer t;
        t.start();
        catalog.setKidRules(KidRules::fromConfig(Json::object()));
        kidsOn.push_back(msSince(t));
        t.restart();
        catalog.setKidRules(std::nullopt);
        kidsOff.push_back(msSince(t));
    }

    // ---- search ----
    struct Query {
        const char *text;
        std::vector<double> ms;
        qsizetype hits = 0;
    };
    std::vector<Query> queries = {
        {"leon rey", {}}, {"corazon valiente", {}}, {"casa azul", {}}, {"sombra xyz", {}}, {"ca", {}}};
    for (Query &q : queries) {
        for (int r = 0; r < 50; ++r) {
            QElapsedTimer t;
            t.start();
            const SearchResults res = catalog.search(QString::fromUtf8(q.text));
            q.ms.push_back(msSince(t));
            q.hits = res.live.size() + res.movies.size() + res.series.size();
        }
    }

    // ---- simdjson alone on the same bytes ----
    std::vector<simdjson::padded_string> docs;
    for (const char *kind : {"live_cat", "live", "vod_cat", "vod", "series_cat", "series"}) {
        simdjson::padded_string s;
        if (simdjson::padded_string::load(
                (dir + QLatin1Char('/') + QLatin1String(kind) + QStringLiteral(".json")).toStdString())
                .get(s)) {
            std::fprintf(stderr, "cannot read %s\n", kind);
            return 1;
        }
        docs.push_back(std::move(s));
    }
    std::vector<double> coldMs, warmMs;
    for (int r = 0; r < runs; ++r) {
        QElapsedTimer t;
        t.start();
        for (const auto &d : docs) {
            simdjson::dom::parser parser; // a fresh parser, as a one-off load has
            simdjson::dom::element root;
            if (parser.parse(d).get(root)) return 1;
        }
        coldMs.push_back(msSince(t));
    }
    {
        simdjson::dom::parser parser;
        for (int r = 0; r < runs + 1; ++r) {
            QElapsedTimer t;
            t.start();
            for (const auto &d : docs) {
                simdjson::dom::element root;
                if (parser.parse(d).get(root)) return 1;
            }
            if (r > 0) warmMs.push_back(msSince(t)); // the first run only grows the parser
        }
    }

    const double ready = median(readyMs);
    const double warm = median(warmMs);
    std::printf("\nline: %lld channels, %lld movies, %lld series, %.1f MB of JSON\n",
                qlonglong(catalog.allLive().size()), qlonglong(catalog.allMovies().size()),
                qlonglong(catalog.allSeries().size()), double(totalBytes) / 1e6);
    std::printf("ready from the cache files (read, parse, index)   median %7.1f ms   min %7.1f   first %7.1f "
                " (%d runs)\n",
                ready, *std::min_element(readyMs.begin(), readyMs.end()), readyMs.front(), runs);
    std::printf(
        "the same into memory already mapped (warm heap)  median %7.1f ms   ratio to warm parse %.2f x\n",
        median(warmReadyMs), median(warmReadyMs) / warm);
    std::printf("CPU time of the load, all threads                 median %7.1f ms\n", median(cpuMs));
    const double faultUs = pageFaultMicros();
    std::printf("fresh pages touched during a load                 median %7.0f     (%.2f µs each here: %.0f "
                "ms of CPU)\n",
                median(faults), faultUs, median(faults) * faultUs / 1000.0);
    std::printf("simdjson parse alone, parser reused (warm)        median %7.1f ms\n", warm);
    std::printf("simdjson parse alone, fresh parser per document   median %7.1f ms\n", median(coldMs));
    std::printf("ratio ready / warm parse                                 %7.2f x   (goal <= 4)\n",
                ready / warm);
    std::printf("longest interface-thread stall during a load     median %7.1f ms   max %7.1f  (goal < 60)\n",
                median(stallMs), *std::max_element(stallMs.begin(), stallMs.end()));
    std::printf("interface-thread CPU time during a load           median %7.1f ms\n", median(uiCpuMs));
    std::printf("kids rules on  (filter + indexes, interface thread) median %5.1f ms\n", median(kidsOn));
    std::printf("kids rules off (interface thread)                 median %7.1f ms\n", median(kidsOff));
    for (const Query &q : queries)
        std::printf("search \"%s\"%*s median %7.3f ms   max %7.3f  (%lld results)\n", q.text,
                    int(30 - std::strlen(q.text)), "", median(q.ms),
                    *std::max_element(q.ms.begin(), q.ms.end()), qlonglong(q.hits));
    std::printf("peak resident memory during the first load            %7.1f MiB (goal < 250; %.1f MiB "
                "before, %.1f MiB "
                "when ready)\n",
                peak, rssBefore, rssReady);
    return 0;
}
