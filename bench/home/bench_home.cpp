// Home and Search over a big line (30,000 channels, 120,000 movies, 20,000
// series) and a well-used profile: prints how long the interface thread is
// held when Home builds and rebuilds, and when a search runs after the
// typing pause; then, with a window (run it under Xvfb), the same measured
// up to the scene being synchronised (the interface thread's share) and up
// to the frame being on screen.
//
//   bench_home [--no-window]
//
// The window part uses the basic render loop, so the frame times include
// drawing the frame on the interface thread (with Mesa's software OpenGL
// under Xvfb); a threaded loop draws it elsewhere.

#include <QElapsedTimer>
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
#include "core/profile_store.h"
#include "screens/home_controller.h"
#include "screens/search_controller.h"

extern void qml_register_types_Miravo();

using std::chrono::minutes;

namespace {

using bench::Figures;
using bench::msSince;
using bench::writeFile;

// A profile that has watched and marked a good deal of the line.
void fillProfile(ProfileStore &profiles, const Catalog &catalog) {
    const QList<Movie> &movies = catalog.movies();
    const QList<Series> &series = catalog.series();
    const QList<LiveChannel> &live = catalog.live();
    for (int i = 0; i < 40; ++i)
        profiles.saveMovieProgress(movies.at(i * 2999), minutes(10 + i), minutes(120));
    for (int i = 0; i < 30; ++i)
        profiles.toggleFavMovie(movies.at(i * 3989).name);
    for (int i = 0; i < 30; ++i)
        profiles.toggleFavSeries(series.at(i * 661).name);
    for (int i = 0; i < 40; ++i)
        profiles.toggleFavLive(live.at(i * 743).id);
    for (int i = 0; i < 20; ++i) {
        LastEpisode e;
        e.seriesName = series.at(i * 977).name;
        e.season = QStringLiteral("1");
        e.episodeNum = i + 1;
        e.title = QStringLiteral("Capítulo %1").arg(i + 1);
        e.key = ProfileStore::episodeKey(e.seriesName, e.season, e.title);
        profiles.saveEpisodeProgress(e, minutes(5 + i), minutes(45));
    }
}

const QStringList queries = {QStringLiteral("amor"),     QStringLiteral("noche ciudad"),
                             QStringLiteral("le"),       QStringLiteral("sombra"),
                             QStringLiteral("rey leon"), QStringLiteral("casa azul"),
                             QStringLiteral("tormenta"), QStringLiteral("ninos")};

// Runs `work`, then waits for the window's next frame; adds the time to the
// end of the scene's synchronisation and to the swapped frame.
template <class Work>
void timeToFrame(QGuiApplication &app, QQuickView &view, Work work, Figures &synced, Figures &shown) {
    QElapsedTimer t;
    bool done = false;
    const auto a = QObject::connect(
        &view, &QQuickWindow::afterSynchronizing, &view, [&] { synced.add(msSince(t)); },
        Qt::DirectConnection);
    const auto b = QObject::connect(&view, &QQuickWindow::frameSwapped, &view, [&] {
        shown.add(msSince(t));
        done = true;
    });
    t.start();
    work();
    view.update();
    while (!done)
        app.processEvents(QEventLoop::WaitForMoreEvents);
    QObject::disconnect(a);
    QObject::disconnect(b);
}

} // namespace

int main(int argc, char **argv) {
    // The generated line's pictures live on a host that does not exist; the
    // failed look-ups are expected and not worth printing.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    qputenv("QSG_RENDER_LOOP", "basic");
    QGuiApplication app(argc, argv);
    const bool window = !app.arguments().contains(QStringLiteral("--no-window"));

    const bigline::Line line = bigline::generate();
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
    fillProfile(profiles, catalog);
    std::printf("channels %lld, movies %lld, series %lld\n", qlonglong(catalog.live().size()),
                qlonglong(catalog.movies().size()), qlonglong(catalog.series().size()));

    Figures firstBuild, rebuild, unchanged, search;
    QElapsedTimer t;
    for (int round = 0; round < 5; ++round) {
        HomeController home;
        t.start();
        home.setStores(&catalog, &profiles, nullptr);
        firstBuild.add(msSince(t));
        if (round == 0)
            std::printf("rows: %d, continue %d, favourite channels %d\n", home.rows()->count(),
                        home.continueModel()->count(), home.channelsModel()->count());
        for (int i = 0; i < 10; ++i) {
            t.restart();
            profiles.toggleFavMovie(catalog.latestMovies().at(i).name); // notifies: Home rebuilds
            rebuild.add(msSince(t));
            t.restart();
            home.rebuild();
            unchanged.add(msSince(t));
        }
    }
    SearchController searching;
    searching.setStores(&catalog, &profiles);
    for (int round = 0; round < 3; ++round)
        for (const QString &q : queries) {
            t.restart();
            searching._run(q);
            search.add(msSince(t));
        }
    firstBuild.print("Home, first build");
    rebuild.print("Home, rebuild after a heart (store notifies)");
    unchanged.print("Home, rebuild with nothing changed");
    search.print("search after the pause");

    if (!window) return 0;

    qml_register_types_Miravo();
    QQuickView view;
    view.engine()->addImportPath(QStringLiteral("qrc:/"));
    view.setResizeMode(QQuickView::SizeRootObjectToView);
    view.resize(1600, 900);
    view.setColor(Qt::black);
    view.show();
    while (!view.isExposed())
        app.processEvents(QEventLoop::WaitForMoreEvents);

    Figures pageCreated, pageSynced, pageShown;
    for (int round = 0; round < 5; ++round) {
        QQmlComponent page(view.engine());
        page.setData("import QtQuick\nimport Miravo\nHomePage { }", QUrl());
        QQuickItem *root = nullptr;
        timeToFrame(
            app, view,
            [&] {
                QElapsedTimer c;
                c.start();
                root = qobject_cast<QQuickItem *>(page.create(view.rootContext()));
                if (!root) return;
                root->property("controller")
                    .value<HomeController *>()
                    ->setStores(&catalog, &profiles, nullptr);
                view.setContent(QUrl(), nullptr, root);
                pageCreated.add(msSince(c));
            },
            pageSynced, pageShown);
        if (!root) {
            std::fprintf(stderr, "%s\n", qPrintable(page.errorString()));
            return 1;
        }
    }
    pageCreated.print("Home page: created and filled");
    pageSynced.print("Home page: to the scene synchronised");
    pageShown.print("Home page: to the frame on screen");

    QQmlComponent searchPage(view.engine());
    searchPage.setData("import QtQuick\nimport Miravo\nSearchPage { }", QUrl());
    auto *root = qobject_cast<QQuickItem *>(searchPage.create(view.rootContext()));
    if (!root) {
        std::fprintf(stderr, "%s\n", qPrintable(searchPage.errorString()));
        return 1;
    }
    auto *controller = root->property("controller").value<SearchController *>();
    controller->setStores(&catalog, &profiles);
    view.setContent(QUrl(), nullptr, root);
    Figures ran, synced, shown;
    for (int round = 0; round < 3; ++round)
        for (const QString &q : queries)
            timeToFrame(
                app, view,
                [&] {
                    QElapsedTimer c;
                    c.start();
                    controller->_run(q);
                    ran.add(msSince(c));
                },
                synced, shown);
    ran.print("search page: search run and delegates made");
    synced.print("search page: to the scene synchronised");
    shown.print("search page: to the frame on screen");
    return 0;
}
