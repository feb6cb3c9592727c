// The Live TV page over a big line (30,000 channels, 300 categories): prints
// how long the interface thread is held when the page builds its list, when
// the viewer types a filter letter by letter, picks categories and stars a
// channel; then, with a window (run it under Xvfb), the frame times while the
// channel list is scrolled from top to bottom. Between the two, the first
// preview (it makes the preview's engine, and with the first engine of the
// process the player library is loaded) against a zap to the next channel
// once the engine exists, with the resident memory before and after.
//
//   bench_live [--no-window]

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "../catalog/big_line.h"
#include "../common/bench_figures.h"
#include "core/await.h"
#include "core/catalog.h"
#include "core/debug_log.h"
#include "core/profile_store.h"
#include "screens/live_controller.h"

extern void qml_register_types_Miravo();

using bench::Figures;
using bench::msSince;
using bench::writeFile;

namespace {
double residentMb() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024;
    return 0;
}

void settle(int ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}
} // namespace

int main(int argc, char **argv) {
    // The generated line's logos live on a host that does not exist; the
    // failed look-ups are expected and not worth printing.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    // The previews below open no stream (there is no line to ask for one).
    DebugLog::setSink([](const QString &) {});
    QGuiApplication app(argc, argv);
    const bool window = !app.arguments().contains(QStringLiteral("--no-window"));

    bigline::Sizes sizes;
    sizes.movies = 100;
    sizes.series = 100;
    const bigline::Line line = bigline::generate(sizes);
    QTemporaryDir dir;
    const QByteArray *texts[] = {&line.liveCat, &line.live,      &line.vodCat,
                                 &line.vod,     &line.seriesCat, &line.series};
    for (size_t i = 0; i < Catalog::kinds().size(); ++i)
        writeFile(dir.path() + QLatin1Char('/') + QLatin1String(Catalog::kinds()[i].key) +
                      QStringLiteral(".json"),
                  *texts[i]);
    Catalog catalog(nullptr);
    awaitSync(catalog.loadFolder(dir.path()));
    ProfileStore profiles(nullptr, nullptr, QString());
    std::printf("channels: %lld, categories: %lld\n", qlonglong(catalog.live().size()),
                qlonglong(catalog.visibleLiveCategories().size()));

    LiveController live;
    QElapsedTimer t;
    t.start();
    live.setStores(&catalog, &profiles, nullptr);
    std::printf("%-40s %7.2f ms (%d rows)\n", "first build, all channels", msSince(t),
                live.channelModel()->count());

    Figures typing, clearing, categories, starring;
    for (int round = 0; round < 5; ++round) {
        QString typed;
        for (QChar c : QStringLiteral("canal 7")) {
            typed += c;
            t.restart();
            live.setFilter(typed);
            typing.add(msSince(t));
        }
        t.restart();
        live.setFilter(QString());
        clearing.add(msSince(t));
    }
    const QVariantList entries = live.categories();
    for (int i = 2; i < entries.size(); ++i) {
        t.restart();
        live.selectCategory(entries.at(i).toMap().value(QStringLiteral("id")).toString());
        categories.add(msSince(t));
    }
    live.selectCategory(LiveController::allId);
    for (int i = 0; i < 20; ++i) {
        t.restart();
        live.toggleFavouriteRow(i * 97);
        starring.add(msSince(t));
    }
    typing.print("filter, one more letter");
    clearing.print("filter cleared (30,000 rows back)");
    categories.print("category chosen");
    starring.print("star toggled on the full list");

    // What the interface thread is held for when a row is previewed: the
    // first time the engine is made, afterwards the channel is only opened.
    std::printf("libmpv mapped before the first preview: %s\n", bench::mapped("libmpv") ? "yes" : "no");
    const double before = residentMb();
    t.restart();
    live.previewRow(0);
    const double firstPreview = msSince(t);
    settle(500);
    const double after = residentMb();
    Figures zaps;
    for (int i = 1; i <= 10; ++i) {
        t.restart();
        live.previewRow(i);
        zaps.add(msSince(t));
        settle(50);
    }
    std::printf("%-40s %7.2f ms (rss %.0f -> %.0f MB, libmpv mapped: %s)\n",
                "first preview (makes the engine)", firstPreview, before, after,
                bench::mapped("libmpv") ? "yes" : "no");
    zaps.print("preview zap, engine made");

    if (!window) return 0;

    qml_register_types_Miravo();
    QQuickView view;
    view.engine()->addImportPath(QStringLiteral("qrc:/"));
    view.setResizeMode(QQuickView::SizeRootObjectToView);
    view.resize(1600, 900);
    QQmlComponent page(view.engine());
    page.setData("import QtQuick\nimport Miravo\nLivePage { }", QUrl());
    auto *root = qobject_cast<QQuickItem *>(page.create(view.rootContext()));
    if (!root) {
        std::fprintf(stderr, "%s\n", qPrintable(page.errorString()));
        return 1;
    }
    view.setContent(QUrl(), nullptr, root);
    auto *controller = root->property("controller").value<LiveController *>();
    controller->setStores(&catalog, &profiles, nullptr);
    view.show();
    auto *list = root->findChild<QQuickItem *>(QStringLiteral("liveChannels"));

    // Scroll the whole list, a screenful per frame, and time the frames.
    Figures frames;
    QElapsedTimer frame;
    bool started = false;
    QObject::connect(&view, &QQuickWindow::frameSwapped, &view, [&] {
        if (started) frames.add(msSince(frame));
        frame.restart();
        started = true;
        const double y = list->property("contentY").toDouble() + 700;
        const double end = list->property("contentHeight").toDouble() - list->height();
        if (y >= end) {
            app.quit();
            return;
        }
        list->setProperty("contentY", y);
        view.update();
    });
    app.exec();
    frames.print("frame while scrolling 700 px per frame");
    DebugLog::setSink(nullptr);
    return 0;
}
