// Home and Search end to end under Xvfb, inside the shell, against the demo
// line: Home's header, counts and rows; a film stopped past the resume
// threshold comes back in "Seguir viendo" and resumes from there; a search
// typed on the keyboard finds a channel, a film and a series, and the
// channel hits play as one list. Window grabs are saved under the build
// tree.

#include <QDir>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickView>
#include <QtTest>
#include <clocale>

#include "core/app_context.h"
#include "core/await.h"
#include "core/catalog.h"
#include "core/debug_log.h"
#include "core/events_store.h"
#include "core/motor.h"
#include "core/profile_store.h"
#include "core/remote_config.h"
#include "core/session.h"
#include "core/xtream.h"
#include "demo_line.h"
#include "demo_shell.h"
#include "fake_services.h"
#include "quick_items.h"
#include "screens/home_controller.h"
#include "screens/movie_detail_controller.h"
#include "screens/playback.h"
#include "screens/player_controller.h"
#include "screens/search_controller.h"
#include "screens/series_detail_controller.h"
#include "screens/shell_controller.h"

// Drives one window through a session that lasts the whole run: initTestCase starts the demo line
// and opens the shell on it, and the later slots work in that same window. The raw pointers to
// app, view and shell are taken out of m_ui and must not be used after cleanupTestCase resets it.
// Qt Test runs the slots in declaration order, so each one has to leave no player or detail page
// in the way of the next. Items are looked up by object name or shown text and clicked like a user
// would, and the outcome is read from the controllers, the player and the scene.
extern void qml_register_types_Miravo();

using namespace std::chrono_literals;

namespace {
// "00:02:30" as seconds; 0 when it does not read.
int seconds(const QString &duration) {
    // "01:02:05" gives 3600 + 120 + 5 = 3725. An empty string splits into a single part and so
    // returns 0, and a part that is not a number counts as 0 because toInt() fails that way.
    const QStringList parts = duration.split(QLatin1Char(':'));
    if (parts.size() != 3) return 0;
    return parts[0].toInt() * 3600 + parts[1].toInt() * 60 + parts[2].toInt();
}
} // namespace

class TstHomeE2e : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_shots;
    // Declared after m_dir and before m_ui, because members are destroyed in reverse: the shell
    // goes first, then the line it talks to, then the directory holding the data and cache of
    // both.
    std::unique_ptr<DemoLine> m_demo;
    std::unique_ptr<DemoShell> m_ui;
    AppContext *m_app = nullptr;
    QQuickView *m_view = nullptr;
    ShellController *m_shell = nullptr;
    HomeController *m_home = nullptr;

    QQuickItem *root() { return m_view->contentItem(); }
    void shot(const QString &name) {
        QTest::qWait(400); // animations settle
        QVERIFY(saveShot(m_view, m_shots + QLatin1Char('/') + name));
    }
    bool click(QQuickItem *target) {
        if (!target) return false;
        if (!QTest::qWaitFor([&] { return !inTransition(target); }, 15000)) return false;
        return clickCentre(m_view, target);
    }
    PlayerController *openPlayer() { return controllerOver<PlayerController>(m_view->contentItem()); }
    QQuickItem *homeRow(const QString &title) { return shownItemNamed(root(), "homeRow:" + title); }
    // The shown detail page's controller, if any.
    template <class T> static T *detailIn(QQuickItem *item) {
        if (!item || !item->isVisible()) return nullptr;
        if (auto *found = item->property("controller").value<T *>()) return found;
        for (QQuickItem *child : item->childItems())
            if (T *found = detailIn<T>(child)) return found;
        return nullptr;
    }
    // Activates a poster and waits for the detail page it opens; Escape closes it.
    template <class T> T *openDetail(QQuickItem *section, const QString &title) {
        if (!click(shownItemNamed(section, "poster:" + title))) return nullptr;
        T *detail = nullptr;
        return QTest::qWaitFor([&] { return (detail = detailIn<T>(root())) != nullptr; }, 10000) ? detail
                                                                                                 : nullptr;
    }
    // Escape closes the page; the page it came from takes clicks again.
    void closeDetail(const PageLauncher *from) {
        QVERIFY(QTest::qWaitFor([&] { return !inTransition(m_view->activeFocusItem()); }, 15000));
        QTest::keyClick(m_view, Qt::Key_Escape);
        QTRY_VERIFY_WITH_TIMEOUT(!from->busy(), 15000);
    }
    // Types plain letters on the keyboard.
    void type(const QString &text) {
        for (QChar c : text)
            QTest::keyClick(m_view, c.toLatin1());
    }
    // Whether the posters under `item` have drawn at least `count` pictures.
    static bool picturesReady(QQuickItem *item, int count) {
        QList<QQuickItem *> all;
        collectItems(item, all);
        int ready = 0;
        for (QQuickItem *i : all)
            if (i->objectName().isEmpty() && i->property("ready").toBool()) ++ready;
        return ready >= count;
    }

private slots:
    void initTestCase() {
        if (qEnvironmentVariableIsEmpty("MIRAVO_DEMO_PANEL")) QSKIP("demo panel not built");
        DemoShell::prepareProcess();
        DebugLog::setSink([](const QString &) {});
        m_shots = QStringLiteral(HOME_SHOTS_DIR);
        QDir(m_shots).removeRecursively();
        QDir().mkpath(m_shots);

        m_demo = std::make_unique<DemoLine>(
            m_dir.filePath("data"),
            QStringList{"--media-dir", QStringLiteral(DEMO_MEDIA_DIR), "--exp-days", "30"});
        QVERIFY(m_demo->waitReady(true, 240000));

        m_ui = std::make_unique<DemoShell>();
        const QString failure = m_ui->open(*m_demo, m_dir.filePath("cache"));
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        m_app = m_ui->app.get();
        m_view = m_ui->view.get();
        m_shell = m_ui->shell;
        QTRY_VERIFY_WITH_TIMEOUT((m_home = controllerIn<HomeController>(root())), 10000);
    }

    void cleanupTestCase() {
        // The shell is torn down while the line still answers, and the sink is put back last so
        // that the teardown stays quiet too.
        m_ui.reset();
        m_demo.reset();
        DebugLog::setSink(nullptr);
    }

    void homeShowsTheLine() {
        Catalog *catalog = m_app->catalog();
        QCOMPARE(m_shell->current(), 0);
        // The profile's greeting and avatar, and the account's expiry: the
        // line runs out 30 days from now.
        QTRY_VERIFY(m_home->greeting().endsWith(QStringLiteral(", Principal")));
        QVERIFY(shownItemNamed(root(), "homeAvatar"));
        QTRY_VERIFY_WITH_TIMEOUT(shownItemNamed(root(), "expiryPill"), 15000);
        static const char *const months[] = {"enero",      "febrero", "marzo",     "abril",
                                             "mayo",       "junio",   "julio",     "agosto",
                                             "septiembre", "octubre", "noviembre", "diciembre"};
        const QDate due = QDateTime::currentDateTime().addSecs(30 * 86400).date();
        QVERIFY(showsText(root(), QStringLiteral("Tu cuenta vence el %1 de %2")
                                      .arg(due.day())
                                      .arg(QString::fromUtf8(months[due.month() - 1]))));

        // The demo line's counts: 280 channels besides the event ones, 2,400
        // films, 250 series.
        QTRY_VERIFY(showsText(root(), QStringLiteral("280")));
        QVERIFY(showsText(root(), QStringLiteral("2.400")));
        QVERIFY(showsText(root(), QStringLiteral("250")));
        QVERIFY(showsText(root(), QStringLiteral("Canales en vivo")));

        // Its newest film leads the row.
        QTRY_VERIFY(homeRow("Películas recién agregadas"));
        QVERIFY(homeRow("Series con capítulos nuevos"));
        QVERIFY(
            shownTexts(homeRow("Películas recién agregadas")).contains(QStringLiteral("El último destino")));

        // Today's events that are not over, in the store's order.
        EventsStore *events = m_shell->events();
        QTRY_VERIFY_WITH_TIMEOUT(!events->events().isEmpty(), 30000);
        QList<EventItem> notOver;
        for (const EventItem &e : events->events())
            if (!e.isOver()) notOver << e;
        QVERIFY(!notOver.isEmpty());
        QTRY_VERIFY(homeRow("Eventos de hoy"));
        QCOMPARE(m_home->eventsModel()->events(), notOver);

        QTRY_VERIFY_WITH_TIMEOUT(picturesReady(homeRow("Películas recién agregadas"), 4), 20000);
        shot("home.png");

        // A new film opens its page.
        const Movie newest = catalog->latestMovies().first();
        auto *page = openDetail<MovieDetailController>(homeRow("Películas recién agregadas"), newest.name);
        QVERIFY(page);
        QCOMPARE(page->movie().id, newest.id);
        closeDetail(m_home->launcher());
        QTRY_VERIFY(!detailIn<MovieDetailController>(root()));

        // A count box leads to its page, "Ver todas" too.
        QVERIFY(click(shownItemNamed(root(), "stat:Películas")));
        QTRY_COMPARE(m_shell->current(), 3);
        QVERIFY(click(shownItemNamed(root(), "nav:Inicio")));
        QTRY_COMPARE(m_shell->current(), 0);
    }

    void filmStoppedMidwayComesBack() {
        // A film long enough to stop past the first minute.
        const Xtream x = m_app->session()->xtream();
        std::optional<Movie> film;
        int length = 0;
        for (const Movie &m : m_app->catalog()->latestMovies()) {
            length = seconds(awaitSync(x.vodInfo(m.id)).duration);
            if (length >= 120) {
                film = m;
                break;
            }
        }
        QVERIFY(film);

        // Watched elsewhere (its page, the browser) and stopped at 90 s.
        const Playback::Stores stores{m_app->session(), m_app->profiles(), m_app->remoteConfig()};
        QCoro::Task<> watching = Playback::movie(m_home->host(), stores, *film, false);
        QTRY_VERIFY_WITH_TIMEOUT(openPlayer(), 10000);
        PlayerController *player = openPlayer();
        QTRY_VERIFY_WITH_TIMEOUT(player->started(), 30000);
        player->seekTo(90);
        QTRY_VERIFY_WITH_TIMEOUT(player->engine()->positionSeconds() >= 90, 30000);
        QTest::keyClick(m_view, Qt::Key_Escape);
        QTRY_VERIFY_WITH_TIMEOUT(!openPlayer(), 10000);

        // First in "Seguir viendo", with the part watched.
        QTRY_VERIFY_WITH_TIMEOUT(homeRow("Seguir viendo"), 10000);
        const PosterItem first = m_home->continueModel()->items().first();
        QCOMPARE(first.name, film->name);
        QCOMPARE(first.kind, PosterItem::ResumeMovie);
        QVERIFY2(first.progress >= 85.0 / length && first.progress <= 100.0 / length,
                 qPrintable(QString::number(first.progress)));
        m_view->requestActivate();
        QTRY_VERIFY_WITH_TIMEOUT(picturesReady(homeRow("Seguir viendo"), 1), 20000);
        shot("home_continue.png");

        // Its card plays it from where it was left.
        QQuickItem *card = shownItemNamed(homeRow("Seguir viendo"), "poster:" + film->name);
        QVERIFY(card);
        QVERIFY(click(card));
        QTRY_VERIFY_WITH_TIMEOUT(openPlayer(), 10000);
        player = openPlayer();
        QTRY_VERIFY_WITH_TIMEOUT(player->started(), 30000);
        QVERIFY2(player->engine()->positionSeconds() >= 85,
                 qPrintable(QString::number(player->engine()->positionSeconds())));
        shot("home_resumed.png");
        QTest::keyClick(m_view, Qt::Key_Escape);
        QTRY_VERIFY_WITH_TIMEOUT(!openPlayer(), 10000);
    }

    void searchFindsAllThree() {
        // "vida" names four channels of the demo line, 25 films and a series.
        const QString word = QStringLiteral("vida");
        const SearchResults hits = m_app->catalog()->search(word);

        QVERIFY(click(shownItemNamed(root(), "nav:Buscar")));
        QTRY_COMPARE(m_shell->current(), 5);
        SearchController *search = nullptr;
        QTRY_VERIFY((search = controllerIn<SearchController>(root())));
        QTRY_VERIFY(showsText(root(), QStringLiteral("Escribe al menos 2 letras")));
        QQuickItem *field = shownItemNamed(root(), "searchField");
        QVERIFY(field);
        QTRY_VERIFY(field->hasActiveFocus());

        QSignalSpy searched(search, &SearchController::searched);
        type(word);
        QTRY_VERIFY_WITH_TIMEOUT(searched.size() >= 1, 5000);
        QTRY_COMPARE(search->query(), word);
        QVERIFY(shownItemNamed(root(), "section:channels"));
        QVERIFY(shownItemNamed(root(), "section:movies"));
        QVERIFY(shownItemNamed(root(), "section:series"));
        QVERIFY(showsText(root(), QStringLiteral("Canales (4)")));
        QVERIFY(showsText(root(), QStringLiteral("Películas (25)")));
        QVERIFY(showsText(root(), QStringLiteral("Series (1)")));
        QTRY_VERIFY_WITH_TIMEOUT(picturesReady(shownItemNamed(root(), "section:movies"), 4), 20000);
        shot("search.png");

        // A film and a series open their pages.
        auto *film =
            openDetail<MovieDetailController>(shownItemNamed(root(), "section:movies"), hits.movies[0].name);
        QVERIFY(film);
        QCOMPARE(film->movie().id, hits.movies[0].id);
        closeDetail(search->launcher());
        QTRY_VERIFY(!detailIn<MovieDetailController>(root()));
        auto *series =
            openDetail<SeriesDetailController>(shownItemNamed(root(), "section:series"), hits.series[0].name);
        QVERIFY(series);
        QCOMPARE(series->series().id, hits.series[0].id);
        shot("search_series.png");
        closeDetail(search->launcher());
        QTRY_VERIFY(!detailIn<SeriesDetailController>(root()));

        // The third tile plays the third hit; the next channel is the fourth.
        QQuickItem *third = shownItemNamed(root(), QStringLiteral("channelHit:Luz y Vida HD"));
        QVERIFY(third);
        QVERIFY(click(third));
        QTRY_VERIFY_WITH_TIMEOUT(openPlayer(), 10000);
        PlayerController *player = openPlayer();
        QCOMPARE(player->count(), 4);
        QTRY_VERIFY_WITH_TIMEOUT(player->started(), 30000);
        QCOMPARE(player->currentIndex(), 2);
        QCOMPARE(player->title(), QStringLiteral("Luz y Vida HD"));
        QTest::keyClick(m_view, Qt::Key_PageDown);
        QTRY_COMPARE(player->currentIndex(), 3);
        QCOMPARE(player->title(), QStringLiteral("Nueva Vida TV"));
        QTest::keyClick(m_view, Qt::Key_Escape);
        QTRY_VERIFY_WITH_TIMEOUT(!openPlayer(), 10000);

        // Nothing found.
        field = shownItemNamed(root(), "searchField");
        QVERIFY(field);
        field->forceActiveFocus();
        type(QStringLiteral("qqxz"));
        QTRY_VERIFY_WITH_TIMEOUT(showsText(root(), QStringLiteral("No encontramos nada con \"vidaqqxz\"")),
                                 5000);
        shot("search_none.png");
    }
};

QTEST_MAIN(TstHomeE2e)
#include "tst_home_e2e.moc"
