// The viewer's tour of the whole app against the demo line, in a 1600 x 900
// window: the demo account typed into the sign-in form, the main profile
// chosen, then every page of the sidebar in turn. For each page it prints
// the resident memory (now and peak), the frames drawn and the CPU used while
// nothing is touched, and how long the interface thread was held opening it.
//
//   bench_tour [--scale N] [--rest SECONDS] [--settle SECONDS] [--pages N] [--media-dir DIR]
//              [--snapshots DIR] [--trim] [--hold-start SECONDS] [--pool N]
//
// --pages N stops after the first N pages (to look at one under a profiler).
// --snapshots DIR keeps the mappings and the allocator's report of each
// moment, and of the peak, in DIR (mem_snapshots.h; smaps_summary.py reads it).
// --trim asks the allocator to give its free memory back after each page is
// measured, and prints the resident size after that as well.
// --pool N caps the global thread pool (the catalogue's parse and indexing
// run on it) at N threads, to see what the parse's width costs in memory.
// --hold-start waits that long at the start, before signing in (for a
// profiler to see the window up and nothing else).
//
// Run it through bench/tour/run_bench.sh (Xvfb, a throwaway home).

#include <QAtomicInteger>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QTimer>
#include <QtTest>
#include <cstdio>
#include <unistd.h>

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include "../common/bench_figures.h"
#include "core/app_config.h"
#include "core/app_context.h"
#include "core/debug_log.h"
#include "core/native_services.h"
#include "core/session.h"
#include "demo_line.h"
#include "fake_services.h"
#include "host_memory.h"
#include "mem_snapshots.h"
#include "quick_items.h"
#include "screens/shell_controller.h"
#include "screens/startup.h"

namespace {

using bench::msSince;

class NoOpener : public UrlOpener {
public:
    bool open(const QUrl &) override { return true; }
};

// Resident and peak resident memory of this process, in MB.
std::pair<double, double> residentMb() {
    QFile f(QStringLiteral("/proc/self/status"));
    double rss = 0, peak = 0;
    if (f.open(QIODevice::ReadOnly))
        for (const QByteArray &line : f.readAll().split('\n')) {
            const QList<QByteArray> parts = line.simplified().split(' ');
            if (parts.size() < 2) continue;
            if (parts[0] == "VmRSS:") rss = parts[1].toDouble() / 1024;
            if (parts[0] == "VmHWM:") peak = parts[1].toDouble() / 1024;
        }
    return {rss, peak};
}

// CPU time of this process (every thread), in seconds.
double cpuSeconds() {
    QFile f(QStringLiteral("/proc/self/stat"));
    if (!f.open(QIODevice::ReadOnly)) return 0;
    const QByteArray stat = f.readAll();
    const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13) return 0;
    return (fields[11].toDouble() + fields[12].toDouble()) / double(sysconf(_SC_CLK_TCK));
}

struct Page {
    QString name;
    double clickMs = 0;   // the click's own handling (the page built in it)
    double frameMs = 0;   // from the click to the first frame after it
    double blockedMs = 0; // the longest stretch the interface thread was busy while it settled
    double rss = 0, peak = 0;
    double fps = 0, cpu = 0;
};

class Tour {
public:
    QQuickWindow *window = nullptr;
    QAtomicInteger<qint64> frames = 0;
    QElapsedTimer clock;
    QAtomicInteger<qint64> lastFrameNs = 0;

    QQuickItem *item(const QString &name) const { return shownItemNamed(window->contentItem(), name); }
    QQuickItem *waitItem(const QString &name, int timeoutMs) const {
        QQuickItem *found = nullptr;
        return QTest::qWaitFor([&] { return (found = item(name)) != nullptr; }, timeoutMs) ? found : nullptr;
    }
    bool click(QQuickItem *target) const {
        if (!target) return false;
        if (!QTest::qWaitFor([target] { return !inTransition(target); }, 20000)) return false;
        const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
        QTest::mouseClick(window, Qt::LeftButton, {}, centre.toPoint());
        return true;
    }
    void type(const QString &text) const {
        for (const QChar c : text)
            QTest::keyClick(window, c.toLatin1());
    }

    // Runs the event loop for `ms`; gives the longest gap between two turns
    // of it (the interface thread held by one piece of work).
    double longestBlock(int ms) const {
        QElapsedTimer t;
        t.start();
        qint64 last = t.nsecsElapsed(), worst = 0;
        QTimer beat;
        beat.setInterval(0);
        QObject::connect(&beat, &QTimer::timeout, [&] {
            const qint64 now = t.nsecsElapsed();
            worst = std::max(worst, now - last);
            last = now;
        });
        beat.start();
        QTest::qWait(ms);
        return double(worst) / 1e6;
    }

    // Opens the page through its sidebar entry (`open` false: it is shown
    // already), lets it settle, then measures it at rest.
    Page visit(const QString &name, bool open, int settleMs, int restMs) {
        Page p;
        p.name = name;
        QQuickItem *entry = open ? item(QStringLiteral("nav:") + name) : nullptr;
        if (entry) {
            if (!QTest::qWaitFor([entry] { return !inTransition(entry); }, 20000))
                std::fprintf(stderr, "%s: the page stack was still busy\n", qPrintable(name));
            const QPointF centre = entry->mapToScene(QPointF(entry->width() / 2, entry->height() / 2));
            const qint64 before = clock.nsecsElapsed();
            QTest::mouseClick(window, Qt::LeftButton, {}, centre.toPoint());
            p.clickMs = double(clock.nsecsElapsed() - before) / 1e6;
            if (QTest::qWaitFor([&] { return lastFrameNs.loadRelaxed() > before; }, 20000))
                p.frameMs = double(lastFrameNs.loadRelaxed() - before) / 1e6;
            else
                std::fprintf(stderr, "%s: no frame after the click\n", qPrintable(name));
        }
        p.blockedMs = longestBlock(settleMs);
        const qint64 f0 = frames.loadRelaxed();
        const double c0 = cpuSeconds();
        QTest::qWait(restMs);
        p.fps = double(frames.loadRelaxed() - f0) * 1000.0 / restMs;
        p.cpu = (cpuSeconds() - c0) * 100000.0 / restMs;
        std::tie(p.rss, p.peak) = residentMb();
        return p;
    }
};

void print(const Page &p) {
    std::printf("%s rss %6.0f MB  peak %6.0f MB  rest %5.1f frames/s  cpu %5.1f %%  click %7.1f ms  "
                "first frame %7.1f ms  longest block %7.1f ms\n",
                qPrintable(p.name.leftJustified(14)), p.rss, p.peak, p.fps, p.cpu, p.clickMs, p.frameMs,
                p.blockedMs);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv) {
    HostMemory::setUpAllocator();
    HostMemory::dropPicturesOnceUploaded();
    // A throwaway home: the image cache, preferences and logs of this run only.
    QTemporaryDir home;
    for (const char *var : {"XDG_CACHE_HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME"})
        qputenv(var, home.filePath(QString::fromLatin1(var)).toLocal8Bit());
    QGuiApplication app(argc, argv);
    QString scale = QStringLiteral("1");
    QString mediaDir, snapshotDir;
    bool trim = false;
    int restS = 10, settleS = 5, pageCount = 100, holdStartS = 0;
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        const QString a = args.at(i);
        const QString next = args.value(i + 1);
        if (a == QLatin1String("--scale"))
            scale = next, ++i;
        else if (a == QLatin1String("--rest"))
            restS = std::max(1, next.toInt()), ++i;
        else if (a == QLatin1String("--settle"))
            settleS = std::max(1, next.toInt()), ++i;
        else if (a == QLatin1String("--pages"))
            pageCount = std::max(1, next.toInt()), ++i;
        else if (a == QLatin1String("--media-dir"))
            mediaDir = next, ++i;
        else if (a == QLatin1String("--snapshots"))
            snapshotDir = next, ++i;
        else if (a == QLatin1String("--pool"))
            QThreadPool::globalInstance()->setMaxThreadCount(std::max(1, next.toInt())), ++i;
        else if (a == QLatin1String("--hold-start"))
            holdStartS = std::max(0, next.toInt()), ++i;
        else if (a == QLatin1String("--trim"))
            trim = true;
        else {
            std::fprintf(stderr, "usage: bench_tour [--scale N] [--rest SECONDS] [--settle SECONDS] "
                                 "[--pages N] [--media-dir DIR] [--snapshots DIR] [--trim] [--hold-start "
                                 "SECONDS] [--pool N]\n");
            return 2;
        }
    }
    DebugLog::setSink([](const QString &) {});
    if (qEnvironmentVariableIsEmpty("MIRAVO_DEMO_PANEL")) qputenv("MIRAVO_DEMO_PANEL", DEMO_PANEL_BIN);

    QTemporaryDir dir;
    QStringList demoArgs{QStringLiteral("--scale"), scale};
    if (!mediaDir.isEmpty()) demoArgs << QStringLiteral("--media-dir") << mediaDir;
    DemoLine demo(dir.filePath(QStringLiteral("data")), demoArgs);
    if (!demo.waitReady(false, 600000)) {
        std::fprintf(stderr, "the demo line did not start\n");
        return 1;
    }
    qputenv("MIRAVO_PANEL_URL", demo.panel.toUtf8());
    AppConfig::applyOverrides({});

    MemoryPreferences prefs;
    MemoryCredentials creds;
    NoOpener opener;
    NativeServices::registerPreferences(&prefs);
    NativeServices::registerCredentials(&creds);
    NativeServices::registerUrlOpener(&opener);
    Startup::prepareProcess();
    int status = 0;
    bench::MemSnapshots snapshots(snapshotDir);
    // Measured after a page's own figures, so that they stay comparable.
    QQuickWindow *window = nullptr;
    auto afterPage = [&](const QString &name) {
        snapshots.take(name, window);
#ifdef __GLIBC__
        if (trim) {
            malloc_trim(0);
            std::printf("  [trim %s] rss after malloc_trim %.0f MB\n", qPrintable(name), residentMb().first);
            std::fflush(stdout);
        }
#endif
    };
    {
        Startup startup;
        Tour tour;
        tour.clock.start();
        tour.window = window = startup.createWindow();
        if (!tour.window) {
            std::fprintf(stderr, "no window\n");
            return 1;
        }
        QObject::connect(
            tour.window, &QQuickWindow::frameSwapped, tour.window,
            [&tour] {
                tour.frames.fetchAndAddRelaxed(1);
                tour.lastFrameNs.storeRelaxed(tour.clock.nsecsElapsed());
            },
            Qt::DirectConnection);
        tour.window->resize(1600, 900);
        startup.start();
        if (!QTest::qWaitForWindowExposed(tour.window)) std::fprintf(stderr, "the window was not shown\n");
        tour.window->requestActivate();
        if (!QTest::qWaitForWindowActive(tour.window)) std::fprintf(stderr, "the window is not active\n");
        std::printf("demo line scale %s, %d s at rest after %d s to settle\n", qPrintable(scale), restS,
                    settleS);
        if (holdStartS > 0) QTest::qWait(holdStartS * 1000);
        std::printf("%-14s rss %6.0f MB\n", "start", residentMb().first);
        std::fflush(stdout);
        snapshots.take(QStringLiteral("start"), window);

        // Signing in, typed.
        QQuickItem *user = tour.waitItem(QStringLiteral("userField"), 60000);
        QElapsedTimer t;
        t.start();
        if (!tour.click(user)) {
            std::fprintf(stderr, "no sign-in form\n");
            return 1;
        }
        tour.type(QStringLiteral("demo"));
        QTest::keyClick(tour.window, Qt::Key_Tab);
        tour.type(QStringLiteral("demo"));
        QTest::keyClick(tour.window, Qt::Key_Return);
        if (!tour.click(tour.waitItem(QStringLiteral("profileTile_0"), 600000))) {
            std::fprintf(stderr, "no profiles after signing in\n");
            return 1;
        }
        ShellController *shell = nullptr;
        const bool pages = QTest::qWaitFor(
            [&] {
                shell = controllerIn<ShellController>(tour.window->contentItem());
                return shell && shell->contentState() == ShellController::Pages;
            },
            900000);
        if (!pages) {
            std::fprintf(stderr, "the shell did not show its pages\n");
            return 1;
        }
        std::printf("signed in and catalogue ready in %.1f s\n", msSince(t) / 1000);
        std::fflush(stdout);
        snapshots.take(QStringLiteral("ready"), window);

        const QStringList tourPages{"Inicio",    "TV en vivo", "Guía",   "Eventos",
                                    "Películas", "Series",     "Buscar", "Ajustes"};
        const QStringList visited = tourPages.first(std::min<qsizetype>(pageCount, tourPages.size()));
        double worstPeak = 0;
        for (const QString &name : visited) {
            const Page p = tour.visit(name, name != tourPages.first(), settleS * 1000, restS * 1000);
            worstPeak = std::max(worstPeak, p.peak);
            print(p);
            afterPage(name);
        }
        const Page back =
            tour.visit(QStringLiteral("Inicio"), visited.size() > 1, settleS * 1000, restS * 1000);
        print(back);
        afterPage(QStringLiteral("end"));
        std::printf("end of tour: rss %.0f MB, peak %.0f MB, libmpv mapped: %s\n", back.rss,
                    std::max(worstPeak, back.peak), bench::mapped("libmpv") ? "yes" : "no");
        std::fflush(stdout);
        // Coming back to pages seen before: Películas made its view again,
        // TV en vivo kept its own.
        if (visited.size() > 1) {
            for (const QString &name : {QStringLiteral("Películas"), QStringLiteral("TV en vivo")}) {
                if (!visited.contains(name)) continue;
                Page again = tour.visit(name, true, settleS * 1000, restS * 1000);
                again.name = QStringLiteral("again ") + name;
                print(again);
            }
        }
    }
    NativeServices::registerPreferences(nullptr);
    NativeServices::registerCredentials(nullptr);
    NativeServices::registerUrlOpener(nullptr);
    DebugLog::setSink(nullptr);
    return status;
}
