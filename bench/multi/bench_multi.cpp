// The multi-screen with four cells playing the demo line's live channels in a
// 1600 x 900 window (run it under Xvfb, or through run_bench.sh). After the
// cells have started and a short warm-up, it measures for N seconds and prints:
// the process's CPU use (100 % is one core) and where it goes by thread,
// per cell the frames shown and the frames dropped or late by libmpv's own
// counters, the memory, and how often the window drew and how long the
// interface thread was held.
//
//   bench_multi [--seconds N] [--cells 2|4] [--decoder-threads N] [--option name=value]...
//               [--media-dir DIR]
//
// --decoder-threads replaces the cells' decoding threads (0: libmpv's choice);
// --option adds a libmpv option to every cell engine (to compare savings).

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QMutex>
#include <QQuickItem>
#include <QQuickView>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <clocale>
#include <cstdio>
#include <map>
#include <unistd.h>
#include <vector>

#include "core/catalog.h"
#include "core/debug_log.h"
#include "core/motor.h"
#include "demo_app.h"
#include "screens/multi_controller.h"

namespace {

// Measures by difference: cumulative figures are read before and after a timed stretch in which
// main() only pumps events. Inside that stretch two probes collect timings, one on the render
// thread under a mutex and one on the interface thread without it. The order matters: the cells
// must have started and warmed up, and the baselines are taken just before the clock starts.
// Waiting always goes through waitFor(), which keeps the event loop turning, since both the page
// and the interface probe live on this thread. It checks the condition between turns and returns
// without saying whether it was met.
void waitFor(const std::function<bool()> &done, int ms) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
}

void pump(int ms) {
    waitFor([] { return false; }, ms);
}

// Keeps the first three of the file's space-separated fields, so "0.52 0.58 0.59 1/823 4211" gives
// "0.52 0.58 0.59".
QString loadAverage() {
    QFile f(QStringLiteral("/proc/loadavg"));
    if (!f.open(QIODevice::ReadOnly)) return QStringLiteral("?");
    return QString::fromLatin1(f.readAll()).section(QLatin1Char(' '), 0, 2);
}

// CPU seconds used by each thread of the process, by thread name.
std::map<QString, double> threadCpu() {
    std::map<QString, double> out;
    // The kernel counts thread time in clock ticks: with 100 ticks per second, 250 ticks are 2.5
    // s.
    const double tick = double(sysconf(_SC_CLK_TCK));
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString &tid : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile f(tasks.filePath(tid + QStringLiteral("/stat")));
        // A thread can end between the listing and this open, so a missing file is skipped rather
        // than treated as an error.
        if (!f.open(QIODevice::ReadOnly)) continue;
        const QString stat = QString::fromLatin1(f.readAll());
        // The name sits in parentheses and may itself hold spaces or parentheses, so it ends at
        // the last closing one; splitting the whole line on spaces would shift the fields after
        // it.
        const int open = stat.indexOf(QLatin1Char('(')), close = stat.lastIndexOf(QLatin1Char(')'));
        QString name = stat.mid(open + 1, close - open - 1);
        // "mpv/vd", "mpv/demux" …: one group per kind, whatever the cell.
        name.remove(QRegularExpression(QStringLiteral("[0-9]+$")));
        // Counting starts after ") ", so index 0 is the state, and 11 and 12 are the user and
        // system time.
        const QStringList fields = stat.mid(close + 2).split(QLatin1Char(' '));
        // Added rather than assigned, because several threads end up under one name once the
        // digits are gone.
        out[name] += (fields.value(11).toDouble() + fields.value(12).toDouble()) / tick;
    }
    return out;
}

double processCpu() {
    double sum = 0;
    for (const auto &[name, s] : threadCpu())
        sum += s;
    return sum;
}

// The key includes its colon, as in "VmRSS:". The rest of that line is a padded number and its
// unit, of which only the number is kept. Gives -1 if the file cannot be read or has no such line.
qint64 statusKb(const char *key) {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(int(qstrlen(key))).trimmed().split(' ').first().toLongLong();
    return -1;
}

// A snapshot of one engine. The drop and delay counts keep growing while it plays, so only the
// difference between two snapshots describes the measured stretch.
struct CellCounters {
    double timePos = 0;
    double fps = 0;
    qint64 dropped = 0, decoderDropped = 0, delayed = 0;

    static CellCounters read(Motor *m) {
        CellCounters c;
        // The callers pass the result of a qobject_cast, which is null for an engine of another
        // kind; such a cell reads as all zeros.
        if (!m) return c;
        // Properties arrive as text, and text that is not a number converts to 0.
        c.timePos = m->propertyText(QStringLiteral("time-pos")).toDouble();
        c.fps = m->propertyText(QStringLiteral("container-fps")).toDouble();
        c.dropped = m->propertyText(QStringLiteral("frame-drop-count")).toLongLong();
        c.decoderDropped = m->propertyText(QStringLiteral("decoder-frame-drop-count")).toLongLong();
        c.delayed = m->propertyText(QStringLiteral("vo-delayed-frame-count")).toLongLong();
        return c;
    }
};

// Takes its own copy, so sorting leaves the caller's order alone. The rank is rounded to the
// nearest element: for 600 values and p = 0.99, 0.99 * 599 + 0.5 = 593.51 picks index 593. With p
// = 1 it gives the maximum.
double percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(p * double(v.size() - 1) + 0.5))];
}

} // namespace

int main(int argc, char **argv) {
    // Quiet, unless the scene graph's own frame timings are asked for.
    if (qEnvironmentVariableIsEmpty("QSG_RENDER_TIMING"))
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    QGuiApplication app(argc, argv);
    // Has to follow the application's constructor, which takes the locale from the environment;
    // libmpv needs the C numeric locale, with a point for decimals.
    std::setlocale(LC_NUMERIC, "C");
    DebugLog::setSink([](const QString &) {});

    int seconds = 60;
    int cells = 4;
    QString mediaDir;
    MpvOptions extra{{QStringLiteral("ao"), QStringLiteral("null")}};
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        const QString a = args.at(i);
        // Past the last argument this is an empty string, which toInt() turns into 0.
        const QString next = args.value(i + 1);
        if (a == QLatin1String("--seconds"))
            seconds = next.toInt(), ++i;
        else if (a == QLatin1String("--cells"))
            cells = next.toInt() == 2 ? 2 : 4, ++i;
        else if (a == QLatin1String("--media-dir"))
            mediaDir = next, ++i;
        else if (a == QLatin1String("--decoder-threads"))
            MultiController::decoderThreads = next, ++i;
        else if (a == QLatin1String("--option")) {
            // Splits at the first equals sign only, so a value may contain more of them:
            // "vf=scale=w=640" becomes "vf" and "scale=w=640".
            extra.append({next.section(QLatin1Char('='), 0, 0), next.section(QLatin1Char('='), 1)});
            ++i;
        } else {
            std::fprintf(stderr, "usage: bench_multi [--seconds N] [--cells 2|4] [--decoder-threads N] "
                                 "[--option name=value]... [--media-dir DIR]\n");
            return 2;
        }
    }
    Motor::setExtraOptions(extra);
    // A panel already named in the environment wins over the built-in path. It is set before the
    // demo line is created below.
    if (qEnvironmentVariableIsEmpty("MIRAVO_DEMO_PANEL")) qputenv("MIRAVO_DEMO_PANEL", DEMO_PANEL_BIN);

    std::printf("load before: %s\n", qPrintable(loadAverage()));
    // Declared before the demo line and the app, so it is destroyed after them and their folders
    // outlast them.
    QTemporaryDir dir;
    QStringList demoArgs;
    if (!mediaDir.isEmpty()) demoArgs << QStringLiteral("--media-dir") << mediaDir;
    DemoLine demo(dir.filePath(QStringLiteral("data")), demoArgs);
    if (!demo.waitReady(true, 300000)) {
        std::fprintf(stderr, "the demo line did not start\n");
        return 1;
    }

    DemoApp demoApp;
    if (!demoApp.signIn(demo, dir.filePath(QStringLiteral("cache")))) {
        std::fprintf(stderr, "could not sign in to the demo line\n");
        return 1;
    }
    // Four channels are required even with --cells 2, because four preferences are filled below.
    const QList<LiveChannel> channels = demoApp.context->catalog()->live().mid(0, 4);
    if (channels.size() < 4) {
        std::fprintf(stderr, "the line has fewer than four channels\n");
        return 1;
    }
    // The layout and the channels reach the page through the preferences, so they are written
    // before it is shown.
    demoApp.prefs.setValue(MultiController::modeKey, cells);
    for (int i = 0; i < 4; ++i)
        demoApp.prefs.setValue(MultiController::channelKeyPrefix + QString::number(i), channels[i].id);

    QString error;
    QQuickItem *root = demoApp.show("MultiPage { }", &error);
    if (!root) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    QQuickView &view = *demoApp.view;
    auto *screen = root->property("controller").value<MultiController *>();

    QElapsedTimer sinceOpen;
    sinceOpen.start();
    // The wait ends after two minutes even if a cell has not started, so a printed time of about
    // 120 s means it ran out.
    waitFor(
        [&] {
            for (int i = 0; i < cells; ++i)
                if (!screen->cell(i)->started()) return false;
            return true;
        },
        120000);
    std::printf("cells started after %.1f s\n", double(sinceOpen.elapsed()) / 1000);
    pump(5000); // the demo line makes each channel's own loop on first use

    // Window frames (render thread) and interface-thread stalls.
    QMutex framesLock;
    std::vector<qint64> swaps;
    QElapsedTimer clock;
    clock.start();
    // The direct connection runs the lambda on the thread that emits the signal. Queued to the
    // interface thread, the times would include that thread's own delays. Hence the lock around
    // swaps.
    QObject::connect(
        &view, &QQuickWindow::frameSwapped, &view,
        [&] {
            QMutexLocker lock(&framesLock);
            swaps.push_back(clock.nsecsElapsed());
        },
        Qt::DirectConnection);
    std::vector<double> uiGaps;
    qint64 lastTick = clock.nsecsElapsed();
    QTimer probe;
    probe.setTimerType(Qt::PreciseTimer);
    probe.setInterval(10);
    // Runs on the interface thread, like the code that reads uiGaps, so it needs no lock. A free
    // thread gives gaps near 10 ms; if ticks run at 100 ms and then at 165 ms, the gap noted is 65
    // ms.
    QObject::connect(&probe, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        uiGaps.push_back(double(now - lastTick) / 1e6);
        lastTick = now;
    });

    // Read before the CPU baseline, and read again only after the closing CPU figure, so that
    // querying the engines is not charged to the measurement.
    std::vector<CellCounters> before;
    for (int i = 0; i < cells; ++i)
        before.push_back(CellCounters::read(qobject_cast<Motor *>(screen->cell(i)->engine())));
    const auto threadsBefore = threadCpu();
    const double cpuBefore = processCpu();
    const qint64 wallStart = clock.nsecsElapsed();
    {
        // Drops the frames swapped since the connection was made, which fall before the measured
        // stretch.
        QMutexLocker lock(&framesLock);
        swaps.clear();
    }
    // Without this the first gap would also contain the counter and /proc reads above.
    lastTick = clock.nsecsElapsed();
    probe.start();
    pump(seconds * 1000);
    probe.stop();
    // The real elapsed time is used for the rates, since the last turn of the event loop can
    // overrun the requested seconds.
    const double wall = double(clock.nsecsElapsed() - wallStart) / 1e9;
    const double cpu = processCpu() - cpuBefore;
    const auto threadsAfter = threadCpu();

    std::printf("\n%d cells, %d s, window 1600x900, decoder threads %s", cells, seconds,
                qPrintable(MultiController::decoderThreads));
    // Starts at 1 because entry 0 is the null audio output that main() adds itself.
    for (qsizetype i = 1; i < extra.size(); ++i)
        std::printf(", %s=%s", qPrintable(extra[i].first), qPrintable(extra[i].second));
    // For example, 90 CPU seconds over 60 s of wall time print as 150 %.
    std::printf("\nprocess CPU      %6.1f %% (100 %% = one core)\n", 100.0 * cpu / wall);
    std::vector<std::pair<double, QString>> byThread;
    for (const auto &[name, s] : threadsAfter) {
        const auto it = threadsBefore.find(name);
        // A group that appeared during the run has no baseline and counts from zero.
        const double used = s - (it == threadsBefore.end() ? 0.0 : it->second);
        // Groups below half a percent of a core are left out: under 0.3 s in a 60 s run.
        if (used / wall >= 0.005) byThread.push_back({used, name});
    }
    // Sorting through reverse iterators puts the busiest group first.
    std::sort(byThread.rbegin(), byThread.rend());
    for (const auto &[used, name] : byThread)
        std::printf("  %-22s %6.1f %%\n", qPrintable(name), 100.0 * used / wall);

    std::printf(
        "\ncell  channel                      frames  dropped  decoder-dropped  delayed  dropped %%\n");
    for (int i = 0; i < cells; ++i) {
        const CellCounters after = CellCounters::read(qobject_cast<Motor *>(screen->cell(i)->engine()));
        const CellCounters &b = before[size_t(i)];
        const double fps = after.fps > 0 ? after.fps : 25.0;
        // Frames are worked out from how far playback advanced, not counted: 60 s at 25 fps is
        // 1500. A position that moved backwards gives 0 instead of a negative count.
        const double frames = std::max(0.0, (after.timePos - b.timePos) * fps);
        const qint64 dropped = after.dropped - b.dropped;
        const qint64 decoderDropped = after.decoderDropped - b.decoderDropped;
        const qint64 delayed = after.delayed - b.delayed;
        // With 15 drops in 1500 frames this is 1.00. A cell that did not advance reports 100, so a
        // stalled picture cannot pass for a perfect one. Delayed frames are not part of it.
        const double pct = frames > 0 ? 100.0 * double(dropped + decoderDropped) / frames : 100.0;
        std::printf("%4d  %-28s %6.0f  %7lld  %15lld  %7lld  %8.2f\n", i,
                    qPrintable(screen->cell(i)->channelName().left(28)), frames, dropped, decoderDropped,
                    delayed, pct);
    }

    std::vector<double> intervals;
    {
        // The signal is still connected, so the render thread may be adding to swaps at this
        // moment.
        QMutexLocker lock(&framesLock);
        for (size_t k = 1; k < swaps.size(); ++k)
            intervals.push_back(double(swaps[k] - swaps[k - 1]) / 1e6);
    }
    const auto over = [](const std::vector<double> &v, double ms) {
        return std::count_if(v.begin(), v.end(), [ms](double x) { return x > ms; });
    };
    std::printf(
        "\nwindow frames    %zu (%.1f per second); interval median %.1f ms, p99 %.1f ms, max %.1f ms, "
        "over 50 ms: %lld\n",
        intervals.size() + 1, double(intervals.size() + 1) / wall, percentile(intervals, 0.5),
        percentile(intervals, 0.99), percentile(intervals, 1.0), qint64(over(intervals, 50)));
    std::printf("interface thread 10 ms probe: gap p99 %.1f ms, max %.1f ms, over 50 ms: %lld\n",
                percentile(uiGaps, 0.99), percentile(uiGaps, 1.0), qint64(over(uiGaps, 50)));
    std::printf("memory           resident %.0f MiB, peak %.0f MiB\n", double(statusKb("VmRSS:")) / 1024,
                double(statusKb("VmHWM:")) / 1024);
    std::printf("load after: %s\n", qPrintable(loadAverage()));

    // Done while the view and the app still exist; they are destroyed when main() returns.
    screen->dispose();
    return 0;
}
