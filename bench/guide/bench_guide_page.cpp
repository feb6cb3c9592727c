// The guide page over a big line: how long the interface thread is held
// when the page opens, when a category or a day is chosen and when "Ahora"
// jumps back, first for the page's rules and its row slots alone, then with
// the page drawn in a window (run it under Xvfb): the page made and on
// screen, each action with the frame after it, and the frames while the
// grid goes down a screen at a time and along the hours with the wheel.
//
//   bench_guide_page --server URL [--user U --pass P] [--cache DIR] [--shot FILE]
//                    [--no-window]
//
// URL is a line's panel (bench/guide/run_page_bench.sh starts the demo line at
// --scale 100 and passes its address). --cache keeps the catalogue and the
// guide between runs; --shot saves the page as drawn.

#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTemporaryDir>
#include <QTime>
#include <cstdio>
#include <memory>
#include <vector>

#include "bench_figures.h"
#include "core/app_context.h"
#include "core/await.h"
#include "core/catalog.h"
#include "core/guide.h"
#include "core/profile_store.h"
#include "core/session.h"
#include "fake_services.h"
#include "page_compose.h"
#include "screens/channel_lineup.h"
#include "screens/guide_controller.h"
#include "screens/guide_row_model.h"

extern void qml_register_types_Miravo();

using bench::Figures;
using bench::msSince;

namespace {

QString argument(const QStringList &args, const QString &name, const QString &fallback = {}) {
    const qsizetype i = args.indexOf(name);
    return i >= 0 && i + 1 < args.size() ? args.at(i + 1) : fallback;
}

// The category ids of the column, past the two pseudo-categories, at most `n`.
QStringList categoryIds(const GuideController &guide, int n) {
    QStringList out;
    for (const QVariant &v : guide.categories()) {
        const QString id = v.toMap().value(QStringLiteral("id")).toString();
        if (id != ChannelLineup::allId && id != ChannelLineup::favId) out << id;
        if (out.size() >= n) break;
    }
    return out;
}

// The events of a moment, with the deletions an event loop would run: the
// bench runs outside one, where processEvents() alone leaves every item a
// view let go of in memory.
void pump(int ms) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, ms);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The resident memory of the process, in MiB.
double residentMiB() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    return 0;
}

// The interface thread's share of the frames of a window: what runs between
// the end of the animations and the end of the scene's synchronisation
// (polish and sync; with the basic render loop, the drawing too).
class FrameClock : public QObject {
public:
    explicit FrameClock(QQuickWindow *window) {
        connect(
            window, &QQuickWindow::afterAnimating, this, [this] { m_sync.restart(); }, Qt::DirectConnection);
        connect(
            window, &QQuickWindow::afterSynchronizing, this,
            [this] {
                if (m_sync.isValid()) m_lastSync = msSince(m_sync);
            },
            Qt::DirectConnection);
        connect(
            window, &QQuickWindow::frameSwapped, this, [this] { ++m_frames; }, Qt::DirectConnection);
    }
    // Runs `action`, waits for the frame that shows it, and gives the time
    // the interface thread spent on both.
    int frames() const { return m_frames; }
    double timed(QQuickWindow *window, const std::function<void()> &action) {
        QElapsedTimer t;
        t.start();
        action();
        const double handler = msSince(t);
        const int before = m_frames;
        m_lastSync = 0;
        window->requestUpdate();
        QElapsedTimer wait;
        wait.start();
        while (m_frames == before && wait.elapsed() < 2000)
            pump(5);
        return handler + m_lastSync;
    }

private:
    QElapsedTimer m_sync;
    double m_lastSync = 0;
    int m_frames = 0;
};

} // namespace

int main(int argc, char **argv) {
    // The line's logos live on a host that does not answer; those failures
    // are expected.
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &, const QString &text) {
        if (type == QtFatalMsg || text.contains(QLatin1String("qml")))
            std::fprintf(stderr, "%s\n", qPrintable(text));
    });
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    const QString server = argument(args, QStringLiteral("--server"));
    if (server.isEmpty()) {
        std::fprintf(stderr, "usage: bench_guide_page --server URL [--user U --pass P] [--cache DIR] "
                             "[--shot FILE] [--no-window]\n");
        return 2;
    }
    const bool window = !args.contains(QStringLiteral("--no-window"));
    QTemporaryDir scratch;
    const QString cache = argument(args, QStringLiteral("--cache"), scratch.path());

    MemoryPreferences prefs;
    MemoryCredentials creds;
    AppContext context(&prefs, &creds, server + QStringLiteral("/panel"));
    awaitSync(
        context.session()->login(argument(args, "--user", "demo"), argument(args, "--pass", "demo"), server));
    if (context.session()->state() != Session::loggedIn) {
        std::fprintf(stderr, "the line did not sign in\n");
        return 1;
    }
    context.profiles()->skip();
    context.catalog()->setCacheRoot(cache + QStringLiteral("/cache"));
    context.guide()->setCacheRoot(cache + QStringLiteral("/guide"));
    QElapsedTimer loading;
    loading.start();
    awaitSync(context.catalog()->ensureLoaded());
    awaitSync(context.guide()->ensureLoaded());
    if (context.guide()->status() != GuideStatus::ready) {
        std::fprintf(stderr, "no guide: %s\n", qPrintable(context.guide()->errorText()));
        return 1;
    }
    std::printf("channels %lld, guide channels %d, programmes %lld (catalogue and guide ready in %.1f s)\n",
                qlonglong(context.catalog()->live().size()), context.guide()->channelCount(),
                qlonglong(context.guide()->programmeCount()), double(loading.elapsed()) / 1000.0);

    // ---- the page's rules and its row slots, without drawing
    const double withGuide = residentMiB();
    {
        Figures open, category, day, now, pageDown, wheel;
        for (int round = 0; round < 5; ++round) {
            QElapsedTimer t;
            t.start();
            GuideController guide;
            guide.setTimeWidth(900);
            guide.setPageRows(12);
            std::vector<std::unique_ptr<GuideRowModel>> rows;
            for (int slot = 0; slot <= guide.pageRows(); ++slot) {
                rows.push_back(std::make_unique<GuideRowModel>());
                rows.back()->setSlot(slot);
                rows.back()->setController(&guide);
            }
            guide.setContext(&context);
            open.add(msSince(t));
            if (round > 0) continue;
            for (const QString &id : categoryIds(guide, 60)) {
                t.restart();
                guide.selectCategory(id);
                category.add(msSince(t));
            }
            t.restart();
            guide.selectCategory(ChannelLineup::allId);
            category.add(msSince(t));
            for (int i = 0; i < guide.days().size(); ++i) {
                t.restart();
                guide.chooseDay(i);
                day.add(msSince(t));
                t.restart();
                guide.jumpToNow();
                now.add(msSince(t));
            }
            for (int i = 0; i < 200; ++i) {
                t.restart();
                guide.move(GuideController::Move::pageDown);
                pageDown.add(msSince(t));
            }
            for (int i = 0; i < 100; ++i) {
                t.restart();
                guide.wheel(0, -120, Qt::ShiftModifier);
                wheel.add(msSince(t));
            }
        }
        std::printf("\nrules and row slots (13 rows), no drawing:\n");
        open.print("page opened (all channels)");
        category.print("category chosen");
        day.print("day chosen");
        now.print("Ahora");
        pageDown.print("a screen down (Page Down)");
        wheel.print("a quarter hour along (Shift+wheel)");
    }
    std::printf("resident: %.1f MiB with the guide, %.1f MiB after the rules' moves\n", withGuide,
                residentMiB());
    if (!window) return 0;

    // ---- the page drawn
    qml_register_types_Miravo();
    QQuickView view;
    view.engine()->addImportPath(QStringLiteral("qrc:/"));
    view.setResizeMode(QQuickView::SizeRootObjectToView);
    view.resize(1600, 900);
    view.setColor(QColor(0x03, 0x0A, 0x1F));
    view.show();
    FrameClock frames(&view);
    // The engine's first page pays for loading the module's types once; the
    // figures are of a page opened after it.
    {
        QString error;
        QQuickItem *warm = composePage(view.engine(), "Item { }", &context, nullptr, &error);
        delete warm;
    }

    const double beforePage = residentMiB();
    Figures composed, drawn;
    QQuickItem *root = nullptr;
    for (int round = 0; round < 4; ++round) {
        delete root;
        QElapsedTimer t;
        t.start();
        QString error;
        root = composePage(view.engine(), "GuidePage { }", &context, nullptr, &error);
        if (!root) {
            std::fprintf(stderr, "%s\n", qPrintable(error));
            return 1;
        }
        root->setParentItem(view.contentItem());
        root->setSize(view.size());
        const double made = msSince(t);
        frames.timed(&view, [] {});
        composed.add(made);
        drawn.add(msSince(t));
    }
    auto *guide = root->property("controller").value<GuideController *>();
    root->forceActiveFocus();
    // The logos and the tables of the rows on screen come in: until a
    // second goes by without a frame, ten at most.
    QElapsedTimer settle, quiet;
    settle.start();
    quiet.start();
    for (int seen = frames.frames(); settle.elapsed() < 10000 && quiet.elapsed() < 1000;) {
        pump(20);
        if (frames.frames() != seen) {
            seen = frames.frames();
            quiet.restart();
        }
    }
    std::printf("\nsettled (logos and tables of the rows on screen) in %.1f s\n",
                double(settle.elapsed()) / 1000.0);
    const double pageShown = residentMiB();
    // At rest the page draws nothing: the red line moves at the turn of a
    // minute, which the count keeps out of its five seconds.
    while (QTime::currentTime().second() >= 50)
        pump(20);
    const int framesBefore = frames.frames();
    QElapsedTimer rest;
    rest.start();
    while (rest.elapsed() < 5000)
        pump(20);
    const int framesAtRest = frames.frames() - framesBefore;
    const QString shot = argument(args, QStringLiteral("--shot"));
    if (!shot.isEmpty() && view.grabWindow().save(shot)) std::printf("\nscreenshot: %s\n", qPrintable(shot));

    Figures category, day, now, pageDown, pageUp, wheel, keys;
    for (const QString &id : categoryIds(*guide, 30))
        category.add(frames.timed(&view, [&] { guide->selectCategory(id); }));
    category.add(frames.timed(&view, [&] { guide->selectCategory(ChannelLineup::allId); }));
    for (int i = 0; i < guide->days().size(); ++i) {
        day.add(frames.timed(&view, [&] { guide->chooseDay(i); }));
        now.add(frames.timed(&view, [&] { guide->jumpToNow(); }));
    }
    for (int i = 0; i < 150; ++i)
        pageDown.add(frames.timed(&view, [&] { guide->move(GuideController::Move::pageDown); }));
    for (int i = 0; i < 50; ++i)
        pageUp.add(frames.timed(&view, [&] { guide->move(GuideController::Move::pageUp); }));
    for (int i = 0; i < 100; ++i)
        wheel.add(frames.timed(&view, [&] { guide->wheel(0, -120, Qt::ShiftModifier); }));
    for (int i = 0; i < 100; ++i)
        keys.add(frames.timed(
            &view, [&] { guide->move(i % 2 ? GuideController::Move::down : GuideController::Move::right); }));

    std::printf("\nthe page drawn (1600 x 900, %d row slots), handler plus the interface thread's part of "
                "the next frame:\n",
                guide->pageRows() + 1);
    composed.print("page made (QML, all channels)");
    drawn.print("page made and its first frame");
    category.print("category chosen");
    day.print("day chosen");
    now.print("Ahora");
    pageDown.print("a screen down (Page Down)");
    pageUp.print("a screen up (Page Up)");
    wheel.print("a quarter hour along (Shift+wheel)");
    keys.print("one programme along or down (arrows)");
    std::printf("frames drawn at rest in 5 s: %d\n", framesAtRest);
    std::printf("resident: %.1f MiB with the guide, %.1f MiB with the page shown (+%.1f), "
                "%.1f MiB after the moves above\n",
                beforePage, pageShown, pageShown - beforePage, residentMiB());
    delete root;
    return 0;
}
