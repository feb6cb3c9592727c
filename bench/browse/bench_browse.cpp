// The movie and series browsers over a big line (120,000 movies in 200
// categories, 20,000 series): prints how long the interface thread is held
// when the page builds "__all" sorted A - Z, when the viewer types a search
// letter by letter, picks categories and when the profile changes; then,
// with a window (run it under Xvfb), the frame times while the movie grid is
// scrolled from top to bottom and how much the process grew when the grid
// was shown.
//
//   bench_browse [--no-window]

#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <ctime>
#include <vector>

#include "../catalog/big_line.h"
#include "../common/bench_figures.h"
#include "core/await.h"
#include "core/catalog.h"
#include "core/profile_store.h"
#include "core/title_browse.h"
#include "screens/movies_controller.h"
#include "screens/series_controller.h"

// Writes a generated line as cache files into a temporary folder and loads them into one Catalog,
// which the controllers below share together with one ProfileStore. The first half calls the
// controllers directly, with no window, and times them on the main thread. The second half puts a
// MoviesPage into a QQuickView, hands its controller the same stores and takes memory and frame
// figures while the window draws. The steps build on each other: a figure depends on the sort,
// category and finished orders left by the steps before it, and the memory growth is the
// difference between two moments.
extern void qml_register_types_Miravo();

namespace {

using bench::Figures;
using bench::msSince;
using bench::writeFile;

// CPU time of this thread, in ms: on a machine shared with other work the
// wall clock also counts the time the thread waited for a core.
double threadCpuMs() {
    // This clock belongs to the calling thread, so only the difference of two readings taken on
    // the same thread means anything.
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

// Resident memory of the process, in MiB.
double residentMiB() {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly)) return 0;
    // The kernel gives the figure in kB: a line "VmRSS: 204800 kB" loses its label, keeps the
    // first word and becomes 200 MiB.
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    return 0;
}

// Asks for each frame itself, because an idle scene is not redrawn and would send no frameSwapped.
void waitFrames(QQuickWindow &view, int frames) {
    for (int i = 0; i < frames; ++i) {
        QEventLoop loop;
        QObject::connect(&view, &QQuickWindow::frameSwapped, &loop, &QEventLoop::quit);
        // Gives up on a frame after 2 s, so a window that is not being presented cannot hang the
        // run. The timer is tied to this loop and goes with it, so it cannot cut a later wait
        // short.
        QTimer::singleShot(2000, &loop, &QEventLoop::quit);
        view.update();
        loop.exec();
    }
}

} // namespace

int main(int argc, char **argv) {
    // The generated line's posters live on a host that does not exist; the
    // failed look-ups are expected and not worth printing.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &text) {
        if (qEnvironmentVariableIsSet("BENCH_VERBOSE")) std::fprintf(stderr, "%s\n", qPrintable(text));
    });
    QGuiApplication app(argc, argv);
    // Even with --no-window the QGuiApplication above has been created, so Qt still needs a
    // platform plugin it can start.
    const bool window = !app.arguments().contains(QStringLiteral("--no-window"));

    bigline::Sizes sizes;
    sizes.live = 100;
    const bigline::Line line = bigline::generate(sizes);
    QTemporaryDir dir;
    // Paired by position with Catalog::kinds() below, so the order here must follow the order
    // there, or a list would be written under another kind's file name.
    const QByteArray *texts[] = {&line.liveCat, &line.live,      &line.vodCat,
                                 &line.vod,     &line.seriesCat, &line.series};
    for (size_t i = 0; i < Catalog::kinds().size(); ++i)
        writeFile(dir.path() + QLatin1Char('/') + QLatin1String(Catalog::kinds()[i].key) +
                      QStringLiteral(".json"),
                  *texts[i]);
    Catalog catalog(nullptr);
    awaitSync(catalog.loadFolder(dir.path()));
    ProfileStore profiles(nullptr, nullptr, QString());
    std::printf("movies: %lld in %lld categories, series: %lld\n", qlonglong(catalog.movies().size()),
                qlonglong(catalog.movieCategories().size()), qlonglong(catalog.series().size()));

    QElapsedTimer t;
    {
        // The sorting alone, on positions, apart from the page around it.
        const auto view = catalog.view();
        const CatalogIndex::SearchText &names = view->base->movieNames;
        // The positions 0, 1, 2, ... in list order, which is the input each sort starts from.
        std::vector<int> all(size_t(view->base->all.movies.size()));
        for (size_t i = 0; i < all.size(); ++i)
            all[i] = int(i);
        // The names lie end to end in one buffer, and starts needs one entry more than there are
        // names. The last byte of each stretch is left out: starts of 0 and 9 give the 8 bytes
        // from 0 to 7. The result is a view into the buffer, not a copy.
        auto title = [&](int i) {
            return QByteArrayView(names.text.constData() + names.starts[size_t(i)],
                                  qsizetype(names.starts[size_t(i) + 1] - names.starts[size_t(i)] - 1));
        };
        auto date = [&](int i) { return view->base->all.movies.at(i).added; };
        auto rating = [&](int i) { return TitleBrowse::ratingValue(view->base->all.movies.at(i).rating); };
        for (BrowserSort s : {BrowserSort::az, BrowserSort::recent, BrowserSort::rating}) {
            t.start();
            const double cpu = threadCpuMs();
            const std::vector<int> order = TitleBrowse::sortedOrder(all, s, title, date, rating);
            std::printf("%-44s %7.2f ms (cpu %.2f ms)\n",
                        qPrintable(QStringLiteral("order only: ") + browserSortLabel(s)), msSince(t),
                        threadCpuMs() - cpu);
        }
    }

    {
        // A - Z chosen at once, before the list's orders are in: the page sorts.
        MoviesController hurried;
        // Done before the clock restarts, so only the sort is timed. The controller lives in its
        // own block and is gone before the favourites are toggled, where a second page on the same
        // store could add to the time.
        hurried.setStores(&catalog, &profiles, nullptr);
        t.restart();
        hurried.browser()->setSort(int(BrowserSort::az));
        std::printf("%-44s %7.2f ms\n", "A - Z at once (list order until sorted)", msSince(t));
    }

    MoviesController movies;
    t.restart();
    movies.setStores(&catalog, &profiles, nullptr);
    std::printf("%-44s %7.2f ms (%d titles)\n", "first build, all movies", msSince(t),
                movies.browser()->itemModel()->count());
    t.restart();
    // Events must be handled while waiting, so that results made on another thread can be
    // delivered to this one. The clock counts from the return of setStores, not from its start.
    while (!movies.listOrdersReady())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    std::printf("%-44s %7.2f ms (off the UI thread)\n", "orders of the whole list made", msSince(t));
    t.restart();
    movies.browser()->setSort(int(BrowserSort::az));
    std::printf("%-44s %7.2f ms\n", "all movies sorted A - Z (first time)", msSince(t));

    Figures typing, clearing, categories, categoriesSorted, profile, sorts;
    for (int round = 0; round < 5; ++round) {
        QString typed;
        // Nine prefixes a round, "l", "la", "la " and so on, hence 45 samples over the five
        // rounds; the sort stays A - Z throughout.
        for (QChar c : QStringLiteral("la casa 2")) {
            typed += c;
            t.restart();
            movies.browser()->setSearch(typed);
            typing.add(msSince(t));
        }
        t.restart();
        movies.browser()->setSearch(QString());
        clearing.add(msSince(t));
    }
    const QList<BrowserEntry> entries = movies.browser()->entries();
    // Two full passes rather than choosing each category twice in a row, so that the second choice
    // is again a change of category. The first pass fills categoriesSorted and the second
    // categories; both run under A - Z.
    for (int pass = 0; pass < 2; ++pass)
        for (qsizetype i = 4; i < entries.size(); ++i) {
            t.restart();
            movies.browser()->selectCategory(entries.at(i).id);
            (pass == 0 ? categoriesSorted : categories).add(msSince(t));
        }
    movies.browser()->selectCategory(CatalogBrowser::allId);
    // Starts with an order other than the current A - Z, so the first call is a real change, and
    // ends on A - Z, the order the favourite toggles below work under.
    for (int s : {int(BrowserSort::server), int(BrowserSort::recent), int(BrowserSort::rating),
                  int(BrowserSort::az)}) {
        t.restart();
        movies.browser()->setSort(s);
        sorts.add(msSince(t));
    }
    Movie someone;
    for (int i = 0; i < 20; ++i) {
        // Takes titles spread over the list: positions 0, 997, 1994 and so on up to 18,943, which
        // the movie list must be long enough to hold.
        someone.name = catalog.movies().at(i * 997).name;
        t.restart();
        profiles.toggleFavMovie(someone.name); // the page rebuilds on the store's notification
        profile.add(msSince(t));
    }
    typing.print("search, one more letter (A - Z)");
    clearing.print("search cleared (all titles back)");
    categoriesSorted.print("category chosen, first time (A - Z)");
    categories.print("category chosen again (A - Z)");
    sorts.print("sort chosen on all movies (first time)");
    profile.print("favourite toggled (page rebuild)");

    SeriesController series;
    // One clock runs over the build, the wait for the orders and the sort, unlike the movie
    // figures above, which are split.
    t.restart();
    series.setStores(&catalog, &profiles, nullptr);
    while (!series.listOrdersReady())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    series.browser()->setSort(int(BrowserSort::az));
    std::printf("%-44s %7.2f ms (%d titles)\n", "series page built, orders made, A - Z", msSince(t),
                series.browser()->itemModel()->count());

    if (!window) return 0;

    // Has to come before the page is compiled below, since its "import Miravo" needs the
    // registered types.
    qml_register_types_Miravo();
    QQuickView view;
    view.engine()->addImportPath(QStringLiteral("qrc:/"));
    view.setResizeMode(QQuickView::SizeRootObjectToView);
    view.resize(1600, 900);
    QQmlComponent empty(view.engine());
    empty.setData("import QtQuick\nRectangle { color: \"black\" }", QUrl());
    auto *blank = qobject_cast<QQuickItem *>(empty.create(view.rootContext()));
    // A plain rectangle as the root gives a memory baseline for the window alone; the page is
    // later hung under it.
    view.setContent(QUrl(), nullptr, blank);
    view.show();
    waitFrames(view, 10);
    const double blankMiB = residentMiB();

    QQmlComponent page(view.engine());
    page.setData("import QtQuick\nimport Miravo\nMoviesPage { }", QUrl());
    auto *root = qobject_cast<QQuickItem *>(page.create(view.rootContext()));
    // The message handler above hides Qt's own warnings, so a page that fails to load has to
    // report its errors here.
    if (!root) {
        std::fprintf(stderr, "%s\n", qPrintable(page.errorString()));
        return 1;
    }
    // The page first without a catalogue (its parts loaded, no grid), then
    // with the line: the difference is what the grid costs.
    auto *controller = root->property("controller").value<MoviesController *>();
    // An item made by QQmlComponent is not drawn until it has a visual parent. The view resizes
    // only its root item, so the page's size is set by hand.
    root->setParentItem(blank);
    root->setSize(QSizeF(view.width(), view.height()));
    waitFrames(view, 30);
    const double before = residentMiB();
    controller->setStores(&catalog, &profiles, nullptr);
    controller->browser()->setSort(int(BrowserSort::az));
    // Waits for the orders before the memory is read and the scrolling starts, so that neither
    // figure includes that work still going on.
    while (!controller->listOrdersReady())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    waitFrames(view, 30);
    const double shown = residentMiB();
    auto *grid = root->findChild<QQuickItem *>(QStringLiteral("browserGrid"));

    QThread *renderThread = nullptr;
    // Valid only after scroll has run, since its afterRendering handler fills in renderThread. If
    // drawing happens on the UI thread, its time is already part of the UI thread figure, and the
    // label says so.
    auto renderWhat = [&] {
        return renderThread == QThread::currentThread() ? QStringLiteral("scene graph cpu (in the above), ")
                                                        : QStringLiteral("render thread cpu a frame, ");
    };
    // Scrolls the grid from top to bottom, `step` px a frame (at least
    // enough to get there in `maxFrames`), and times the frames.
    auto scroll = [&](double step, int maxFrames) {
        Figures frames, cpu, renderCpu;
        // The scene graph's own share (synchronising and drawing), on its
        // thread when it has one.
        std::atomic<qint64> renderMicros{0};
        // The CPU clock is per thread, so the start is kept per thread too; both handlers below
        // run on the thread that renders.
        thread_local double syncStart = 0;
        const auto sync = QObject::connect(
            &view, &QQuickWindow::beforeSynchronizing, &view, [] { syncStart = threadCpuMs(); },
            Qt::DirectConnection);
        const auto drawn = QObject::connect(
            &view, &QQuickWindow::afterRendering, &view,
            [&] {
                // Whole microseconds, so that the total can be an atomic integer written here and
                // read on the UI thread: 1.25 ms adds 1250.
                renderMicros += qint64((threadCpuMs() - syncStart) * 1000);
                renderThread = QThread::currentThread();
            },
            Qt::DirectConnection);
        qint64 renderBefore = 0;
        // A grid's content need not begin at 0, so the top is originY, and the end below is
        // shifted by it as well.
        grid->setProperty("contentY", grid->property("originY"));
        waitFrames(view, 3);
        // The largest contentY that still fills the view: a content height of 30,000 from origin 0
        // in a grid 900 high gives 29,100.
        const double end = grid->property("contentHeight").toDouble() + grid->property("originY").toDouble() -
                           grid->height();
        // With 2000 frames at most, a distance of 3,000,000 px raises a step of 600 to 1500; a
        // shorter distance than 1,200,000 px leaves it at 600.
        step = std::max(step, (end - grid->property("contentY").toDouble()) / maxFrames);
        QElapsedTimer frame;
        double frameCpu = 0;
        bool started = false;
        QEventLoop loop;
        // Each swap closes one sample and sets off the next frame, so the grid moves one step a
        // frame. The loop is the receiver, which keeps the handler, and its CPU readings, on the
        // UI thread.
        const auto c = QObject::connect(&view, &QQuickWindow::frameSwapped, &loop, [&] {
            // The first swap has no earlier one to measure from and only starts the clocks.
            if (started) {
                frames.add(msSince(frame));
                cpu.add(threadCpuMs() - frameCpu);
                renderCpu.add(double(renderMicros - renderBefore) / 1000.0);
            }
            renderBefore = renderMicros;
            // Restarted before the grid is moved, so the work that the move causes counts towards
            // the next sample.
            frame.restart();
            frameCpu = threadCpuMs();
            started = true;
            const double y = grid->property("contentY").toDouble() + step;
            // Stops short of a step that would reach the end. A list shorter than one step
            // therefore gives no samples.
            if (y >= end) {
                loop.quit();
                return;
            }
            grid->setProperty("contentY", y);
            view.update();
        });
        view.update();
        loop.exec();
        // The handlers hold references to this call's locals while the view lives on, so they must
        // be cut off before returning.
        QObject::disconnect(c);
        QObject::disconnect(sync);
        QObject::disconnect(drawn);
        // The step goes back too, because it may have been raised and the labels print the one
        // really used.
        return std::tuple{frames, cpu, renderCpu, step};
    };
    const QString someCategory = controller->browser()->entries().at(4).id;
    controller->browser()->selectCategory(someCategory);
    waitFrames(view, 5);
    // The high frame limit keeps the step at 600 px unless the category is over 60,000,000 px
    // long; the whole list below is limited to about 2000 frames instead.
    auto [categoryFrames, categoryCpu, categoryRender, categoryStep] = scroll(600, 100000);
    const QString categoryWhat = QStringLiteral("a category (%1 titles), %2 px a frame")
                                     .arg(controller->browser()->itemModel()->count())
                                     .arg(categoryStep);
    categoryFrames.print(qPrintable(QStringLiteral("frame, ") + categoryWhat));
    categoryCpu.print(qPrintable(QStringLiteral("UI thread cpu a frame, ") + categoryWhat));
    categoryRender.print(qPrintable(renderWhat() + categoryWhat));
    controller->browser()->selectCategory(CatalogBrowser::allId);
    waitFrames(view, 5);
    auto [frames, cpu, render, step] = scroll(600, 2000);
    const QString allWhat = QStringLiteral("all movies, %1 px a frame").arg(int(step));
    frames.print(qPrintable(QStringLiteral("frame, ") + allWhat));
    cpu.print(qPrintable(QStringLiteral("UI thread cpu a frame, ") + allWhat));
    render.print(qPrintable(renderWhat() + allWhat));
    // The growth compares the page before and after it got its stores; the reading after scrolling
    // is taken here, as the line is printed.
    std::printf("%-44s %7.1f MiB (%.1f with the page empty, %.1f with the grid shown, %.1f after scrolling;\n"
                "%44s %.1f with a blank window before the page's parts were loaded)\n",
                "memory growth when the grid is shown", shown - before, before, shown, residentMiB(), "",
                blankMiB);
    return 0;
}
