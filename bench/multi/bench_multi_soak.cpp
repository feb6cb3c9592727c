// Opens and closes the four-cell multi-screen over the demo line's live
// channels, as a viewer going in and out of it, in one 1600 x 900 window (run
// it under Xvfb, or through run_soak.sh). The engines use the app's own audio
// outputs, so on a machine without a sound server they play without sound.
// Per cycle it prints the resident memory once the page is gone, its growth,
// how long the four cells took to start, and the longest the interface thread
// was held during the cycle; at the end, the growth per cycle over the last
// ten cycles and whether the window still answers.
//
//   bench_multi_soak [--cycles N] [--play-seconds S] [--media-dir DIR]

#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QTimer>
#include <algorithm>
#include <clocale>
#include <cstdio>
#include <vector>

#include "core/catalog.h"
#include "core/debug_log.h"
#include "core/motor.h"
#include "core/motor_view.h"
#include "demo_app.h"
#include "screens/multi_controller.h"

namespace {

void waitFor(const std::function<bool()> &done, int ms) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
}

void pump(int ms) {
    waitFor([] { return false; }, ms);
}

double residentMiB() {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    return -1;
}

int threadCount() {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith("Threads:")) return line.mid(8).trimmed().toInt();
    return -1;
}

} // namespace

int main(int argc, char **argv) {
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    QGuiApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    DebugLog::setSink([](const QString &) {});

    int cycles = 30;
    int playSeconds = 3;
    QString mediaDir;
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        const QString a = args.at(i);
        const QString next = args.value(i + 1);
        if (a == QLatin1String("--cycles"))
            cycles = std::max(1, next.toInt()), ++i;
        else if (a == QLatin1String("--play-seconds"))
            playSeconds = std::max(0, next.toInt()), ++i;
        else if (a == QLatin1String("--media-dir"))
            mediaDir = next, ++i;
        else {
            std::fprintf(stderr,
                         "usage: bench_multi_soak [--cycles N] [--play-seconds S] [--media-dir DIR]\n");
            return 2;
        }
    }
    if (qEnvironmentVariableIsEmpty("MIRAVO_DEMO_PANEL")) qputenv("MIRAVO_DEMO_PANEL", DEMO_PANEL_BIN);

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
    const QList<LiveChannel> channels = demoApp.context->catalog()->live().mid(0, 4);
    if (channels.size() < 4) {
        std::fprintf(stderr, "the line has fewer than four channels\n");
        return 1;
    }
    demoApp.prefs.setValue(MultiController::modeKey, 4);
    for (int i = 0; i < 4; ++i)
        demoApp.prefs.setValue(MultiController::channelKeyPrefix + QString::number(i), channels[i].id);

    // The window stays; each cycle makes the page in it and lets it go.
    QString error;
    QQuickItem *root = demoApp.show("Rectangle { color: \"black\" }", &error);
    if (!root) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    QQuickView &view = *demoApp.view;
    QQmlComponent pageComponent(view.engine());
    pageComponent.setData("import QtQuick\nimport Miravo\nMultiPage { anchors.fill: parent }", QUrl());

    // The interface thread's longest hold: a 10 ms timer that notes the
    // gaps between its turns.
    QElapsedTimer clock;
    clock.start();
    qint64 lastTick = clock.elapsed(), worstGap = 0;
    QTimer probe;
    probe.setTimerType(Qt::PreciseTimer);
    probe.setInterval(10);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        worstGap = std::max(worstGap, now - lastTick);
        lastTick = now;
    });
    probe.start();

    std::vector<double> rss;
    std::printf("cycle  resident MiB  growth MiB  start s  longest hold ms  threads  held contexts\n");
    std::fflush(stdout);
    bool stuck = false;
    for (int cycle = 1; cycle <= cycles && !stuck; ++cycle) {
        worstGap = 0;
        lastTick = clock.elapsed();
        auto *page = qobject_cast<QQuickItem *>(pageComponent.createWithInitialProperties(
            {{QStringLiteral("context"), QVariant::fromValue(demoApp.context.get())}}, view.rootContext()));
        if (!page) {
            std::fprintf(stderr, "%s\n", qPrintable(pageComponent.errorString()));
            return 1;
        }
        page->setParentItem(root);
        auto *screen = page->property("controller").value<MultiController *>();
        QElapsedTimer opened;
        opened.start();
        waitFor(
            [&] {
                for (int i = 0; i < 4; ++i)
                    if (!screen->cell(i)->started()) return false;
                return true;
            },
            60000);
        const double startSeconds = double(opened.elapsed()) / 1000.0;
        pump(playSeconds * 1000);

        screen->dispose();
        delete page;
        // The window has to draw again once the page is gone.
        bool drawn = false;
        const auto conn = QObject::connect(&view, &QQuickWindow::frameSwapped, &view, [&] { drawn = true; });
        view.update();
        waitFor([&] { return drawn; }, 30000);
        QObject::disconnect(conn);
        if (!drawn) stuck = true;
        // The engines are shut down on the global pool, in the background.
        QThreadPool::globalInstance()->waitForDone(30000);
        pump(500);
        rss.push_back(residentMiB());
        const double growth = rss.size() > 1 ? rss.back() - rss[rss.size() - 2] : 0.0;
        std::printf("%5d  %12.1f  %10.1f  %7.1f  %15lld  %7d  %13d\n", cycle, rss.back(), growth,
                    startSeconds, qint64(worstGap), threadCount(), MotorView::heldContexts());
        std::fflush(stdout);
    }

    if (rss.size() > 10) {
        const size_t n = rss.size();
        std::printf("\ngrowth over the last 10 cycles: %.2f MiB per cycle (%.1f -> %.1f MiB)\n",
                    (rss[n - 1] - rss[n - 11]) / 10.0, rss[n - 11], rss[n - 1]);
    }
    std::printf("window %s\n",
                stuck ? "FROZEN: no frame after closing the page" : "answers after every cycle");
    return stuck ? 1 : 0;
}
