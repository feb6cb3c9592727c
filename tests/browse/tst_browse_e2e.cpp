// Movies and series end to end under Xvfb against the demo line, inside the
// signed-in area: a category is browsed and searched, a film opened, played,
// stopped at minute 3, and its page then offers to continue there; a series
// is opened, its first episode played to its end, the next one starts by
// itself, and the series page then offers that next episode. Window grabs
// are kept in the build tree.

#include <QDir>
#include <QPointer>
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
#include "core/motor.h"
#include "core/native_services.h"
#include "core/profile_store.h"
#include "core/remote_config.h"
#include "core/session.h"
#include "core/xtream.h"
#include "demo_line.h"
#include "demo_shell.h"
#include "fake_services.h"
#include "quick_items.h"
#include "screens/movie_detail_controller.h"
#include "screens/movies_controller.h"
#include "screens/player_controller.h"
#include "screens/series_controller.h"
#include "screens/series_detail_controller.h"
#include "screens/shell_controller.h"

extern void qml_register_types_Miravo();

namespace {

QPointF centreIn(QQuickItem *item, QQuickItem *root) {
    return item->mapToItem(root, QPointF(item->width() / 2, item->height() / 2));
}

// The first shown item whose "controller" property holds a T.
template <class T> T *detailIn(QQuickItem *item) {
    if (!item || !item->isVisible()) return nullptr;
    if (auto *found = item->property("controller").value<T *>()) return found;
    for (QQuickItem *child : item->childItems())
        if (T *found = detailIn<T>(child)) return found;
    return nullptr;
}

} // namespace

class TstBrowseE2e : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    std::unique_ptr<DemoLine> m_demo;
    std::unique_ptr<DemoShell> m_ui;
    AppContext *m_app = nullptr;
    QQuickView *m_view = nullptr;
    ShellController *m_shell = nullptr;
    QString m_shots;

    QQuickItem *root() const { return m_view->contentItem(); }

    PlayerController *openPlayer() { return controllerOver<PlayerController>(m_view->contentItem()); }

    void shot(const QString &name) {
        QTest::qWait(400);
        QVERIFY(saveShot(m_view, m_shots + QLatin1Char('/') + name));
    }

    void click(QQuickItem *item) {
        QVERIFY(item);
        // A StackView swapping pages lets no click through, and under load
        // its transitions outlast their nominal length.
        QVERIFY(QTest::qWaitFor(
            [item] {
                for (QQuickItem *i = item; i; i = i->parentItem())
                    if (i->inherits("QQuickStackView") && i->property("busy").toBool()) return false;
                return true;
            },
            20000));
        QTest::mouseClick(m_view, Qt::LeftButton, {}, centreIn(item, root()).toPoint());
    }

    // Types into the browser's search field, as a viewer would.
    void search(const QString &text) {
        QQuickItem *field = shownItemNamed(root(), QStringLiteral("browserSearch"));
        click(field);
        QTRY_VERIFY(field->hasActiveFocus());
        field->setProperty("text", QString());
        for (QChar c : text)
            QTest::keyClick(m_view, c.toLatin1());
    }

    // The words of a title as typed on a plain keyboard: folded, and only
    // those of plain letters and digits.
    static QStringList typedWords(const QString &title) {
        static const QRegularExpression plain(QStringLiteral("^[a-z0-9]+$"));
        QStringList out;
        for (const QString &w : fold(title).split(QLatin1Char(' '), Qt::SkipEmptyParts))
            if (plain.match(w).hasMatch()) out << w;
        return out;
    }

    // Clicks the shown poster titled `title`.
    void openPoster(CatalogBrowser *browser, const QString &title) {
        const BrowserItemModel *model = browser->itemModel();
        int row = -1;
        for (int r = 0; r < model->count() && row < 0; ++r)
            if (model->data(model->index(r), BrowserItemModel::TitleRole).toString() == title) row = r;
        QVERIFY2(row >= 0, qPrintable(title));
        QQuickItem *grid = shownItemNamed(root(), QStringLiteral("browserGrid"));
        QVERIFY(grid);
        // Its row of tiles at the top of the grid.
        const double cellWidth = grid->property("cellWidth").toDouble();
        const double inner = grid->width() - grid->property("leftMargin").toDouble() -
                             grid->property("rightMargin").toDouble();
        const int columns = std::max(1, int(inner / cellWidth));
        grid->setProperty("contentY", grid->property("originY").toDouble() +
                                          (row / columns) * grid->property("cellHeight").toDouble());
        QQuickItem *poster = nullptr;
        QTRY_VERIFY((poster = shownItemNamed(root(), QStringLiteral("poster:%1").arg(row))));
        click(poster);
    }

private slots:
    void initTestCase() {
        if (qEnvironmentVariableIsEmpty("MIRAVO_DEMO_PANEL")) QSKIP("demo panel not built");
        DemoShell::prepareProcess();
        DebugLog::setSink([](const QString &s) {
            if (qEnvironmentVariableIsSet("SHOWLOG")) qInfo("%s", qPrintable(s));
        });
        m_shots = QStringLiteral(BROWSE_SHOTS_DIR);
        QDir().mkpath(m_shots);

        m_demo = std::make_unique<DemoLine>(m_dir.filePath("data"),
                                            QStringList{"--media-dir", QStringLiteral(DEMO_MEDIA_DIR)});
        QVERIFY(m_demo->waitReady(true, 300000));
        m_ui = std::make_unique<DemoShell>();
        const QString failure = m_ui->open(*m_demo, m_dir.filePath("cache"));
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        m_app = m_ui->app.get();
        m_view = m_ui->view.get();
        m_shell = m_ui->shell;
    }

    void cleanupTestCase() {
        m_ui.reset();
        m_demo.reset();
        DebugLog::setSink(nullptr);
    }

    void filmStoppedAtMinuteThreeContinuesThere() {
        // A film of the long clip (four minutes).
        const Xtream x = m_app->session()->xtream();
        std::optional<Movie> film;
        for (const Movie &m : m_app->catalog()->movies().mid(0, 40)) {
            if (awaitSync(x.vodInfo(m.id)).duration == QLatin1String("00:04:00")) {
                film = m;
                break;
            }
        }
        QVERIFY(film);

        m_shell->go(3);
        MoviesController *movies = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((movies = controllerIn<MoviesController>(root())), 10000);
        CatalogBrowser *browser = movies->browser();
        QCOMPARE(browser->selectedCategory(), QStringLiteral("__all"));

        // The film's category, from the column.
        QQuickItem *entry = nullptr;
        QTRY_VERIFY((entry = shownItemNamed(root(), "category:" + film->categoryId)));
        click(entry);
        QTRY_COMPARE(browser->selectedCategory(), film->categoryId);
        QCOMPARE(browser->itemModel()->count(), int(m_app->catalog()->moviesIn(film->categoryId).size()));
        QVERIFY(showsText(root(), browser->countText()));
        shot("browse_grid.png");

        // A search of two words of its title, typed without accents.
        const QStringList words = typedWords(film->name).mid(0, 2);
        QVERIFY(!words.isEmpty());
        search(words.join("  "));
        QTRY_COMPARE(browser->searchText(), words.join("  "));
        QVERIFY(browser->itemModel()->count() >= 1);
        shot("browse_search.png");

        // Its page: the main button has the focus, so Enter plays.
        openPoster(browser, film->name);
        MovieDetailController *detail = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((detail = detailIn<MovieDetailController>(root())), 5000);
        QCOMPARE(detail->movie().id, film->id);
        QTRY_VERIFY_WITH_TIMEOUT(!detail->loading(), 15000);
        QTRY_COMPARE(m_view->activeFocusItem()->objectName(), QStringLiteral("detailMain"));
        QCOMPARE(detail->mainLabel(), QStringLiteral("Reproducir"));
        QVERIFY(showsText(root(), QStringLiteral("Reproducir")));
        shot("browse_movie.png");

        QTest::keyClick(m_view, Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(openPlayer(), 10000);
        PlayerController *player = openPlayer();
        QTRY_VERIFY_WITH_TIMEOUT(player->started(), 30000);
        player->seekTo(180);
        QTRY_VERIFY_WITH_TIMEOUT(player->engine()->positionSeconds() >= 180, 30000);
        QTest::keyClick(m_view, Qt::Key_Escape); // stopped at minute 3
        QTRY_VERIFY_WITH_TIMEOUT(!openPlayer(), 10000);

        // Back on the page: continue from there, or start over.
        QTRY_COMPARE(detail->mainLabel(), QStringLiteral("Continuar (3min)"));
        QTRY_VERIFY(showsText(root(), QStringLiteral("Continuar (3min)")));
        QVERIFY(showsText(root(), QStringLiteral("Desde el inicio")));
        QTRY_COMPARE(m_view->activeFocusItem()->objectName(), QStringLiteral("detailMain"));
        shot("browse_movie_resume.png");

        // Escape closes the page; the browser kept its category and search,
        // and "Seguir viendo" now lists the film.
        QTest::keyClick(m_view, Qt::Key_Escape);
        QTRY_VERIFY(!detailIn<MovieDetailController>(root()));
        QCOMPARE(browser->selectedCategory(), film->categoryId);
        QCOMPARE(browser->searchText(), words.join("  "));
        QCOMPARE(browser->entries().at(1).id, QStringLiteral("__resume"));
        QCOMPARE(browser->entries().at(1).count, 1);
    }

    void episodeEndsNextStartsAndIsOffered() {
        // A series whose second episode is a long one: stopped a few seconds
        // in, it stays unfinished (the last minute and a half counts as
        // watched, so a short episode would count as done at once).
        const Xtream x = m_app->session()->xtream();
        std::optional<Series> show;
        int firstSeconds = 0;
        for (const Series &s : m_app->catalog()->series().mid(0, 60)) {
            const SeriesInfo info = awaitSync(x.seriesInfo(s.id));
            if (info.seasons.isEmpty()) continue;
            const QList<Episode> first = info.episodes.value(info.seasons.first());
            if (first.size() >= 2 && first.at(1).duration == QLatin1String("00:04:00")) {
                show = s;
                const QTime length = QTime::fromString(first.at(0).duration, QStringLiteral("HH:mm:ss"));
                firstSeconds = length.isValid() ? length.msecsSinceStartOfDay() / 1000 : 0;
                break;
            }
        }
        QVERIFY(show);
        QVERIFY(firstSeconds > 5);

        m_shell->go(4);
        SeriesController *screen = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((screen = controllerIn<SeriesController>(root())), 10000);
        CatalogBrowser *browser = screen->browser();
        QVERIFY(!typedWords(show->name).isEmpty());
        search(typedWords(show->name).mid(0, 3).join(' '));
        QTRY_VERIFY(browser->itemModel()->count() >= 1);
        openPoster(browser, show->name);
        SeriesDetailController *detail = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((detail = detailIn<SeriesDetailController>(root())), 5000);
        QTRY_VERIFY_WITH_TIMEOUT(detail->loaded(), 15000);
        QCOMPARE(detail->mainLabel(), QStringLiteral("Reproducir"));
        QTRY_COMPARE(m_view->activeFocusItem()->objectName(), QStringLiteral("detailMain"));
        shot("browse_series.png");

        // The first episode plays to its end; the second starts by itself.
        QTest::keyClick(m_view, Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(openPlayer(), 10000);
        PlayerController *player = openPlayer();
        QTRY_VERIFY_WITH_TIMEOUT(player->started(), 30000);
        QCOMPARE(player->currentIndex(), 0);
        player->seekTo(firstSeconds - 4);
        QTRY_COMPARE_WITH_TIMEOUT(player->currentIndex(), 1, 40000);
        QTRY_VERIFY_WITH_TIMEOUT(player->started(), 30000);
        QTRY_VERIFY_WITH_TIMEOUT(player->engine()->positionSeconds() >= 2, 30000);
        shot("browse_next_episode.png");
        QTest::keyClick(m_view, Qt::Key_Escape);
        QTRY_VERIFY_WITH_TIMEOUT(!openPlayer(), 10000);

        // The page now offers the episode that started: the second of the first season.
        QTRY_COMPARE(detail->mainLabel(), QStringLiteral("Continuar T1 · E2"));
        QTRY_VERIFY(showsText(root(), QStringLiteral("Continuar T1 · E2")));
        QCOMPARE(detail->selectedSeason(), QStringLiteral("1"));
        shot("browse_series_next.png");
        QTest::keyClick(m_view, Qt::Key_Escape);
        QTRY_VERIFY(!detailIn<SeriesDetailController>(root()));
        QCOMPARE(browser->entries().at(1).count, 1); // "Vistas recientemente"
    }

    // Películas left for Series lets its view go; back on it, the viewer
    // finds the category, search, place in the grid and focused tile as they
    // were.
    void leftPageComesBackAsLeft() {
        click(shownItemNamed(root(), QStringLiteral("nav:Películas")));
        MoviesController *movies = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((movies = controllerIn<MoviesController>(root())), 10000);
        CatalogBrowser *browser = movies->browser();
        // The biggest category, so that the grid scrolls well down.
        BrowserEntry biggest;
        for (const BrowserEntry &e : browser->entries())
            if (!e.id.startsWith(QLatin1String("__")) && e.count > biggest.count) biggest = e;
        QQuickItem *entry = nullptr;
        QTRY_VERIFY((entry = shownItemNamed(root(), "category:" + biggest.id)));
        click(entry);
        QTRY_COMPARE(browser->selectedCategory(), biggest.id);
        search(QStringLiteral("a"));
        QTRY_COMPARE(browser->searchText(), QStringLiteral("a"));

        QPointer<QQuickItem> grid = shownItemNamed(root(), QStringLiteral("browserGrid"));
        QVERIFY(grid);
        const auto scrolled = [](QQuickItem *g) {
            return g->property("contentY").toReal() - g->property("originY").toReal();
        };
        QTRY_VERIFY(grid->property("contentHeight").toReal() > grid->height() + 400);
        const qreal place = std::floor(std::min(2.0 * grid->property("cellHeight").toReal(),
                                                grid->property("contentHeight").toReal() - grid->height()));
        grid->setProperty("contentY", grid->property("originY").toReal() + place);
        QTRY_COMPARE(scrolled(grid), place);
        // A tile of the second row shown, reached with the keyboard.
        const int columns = int(grid->width() / grid->property("cellWidth").toReal());
        QQuickItem *tile = nullptr;
        QTRY_VERIFY((tile = shownItemNamed(root(), QStringLiteral("poster:%1").arg(2 * columns + 1))));
        tile->forceActiveFocus(Qt::TabFocusReason);
        QTRY_COMPARE(scrolled(grid), place);

        click(shownItemNamed(root(), QStringLiteral("nav:Series")));
        QTRY_VERIFY(controllerIn<SeriesController>(root()));
        QTRY_VERIFY(grid.isNull());

        click(shownItemNamed(root(), QStringLiteral("nav:Películas")));
        QTRY_COMPARE(controllerIn<MoviesController>(root()), movies);
        QQuickItem *again = nullptr;
        QTRY_VERIFY((again = shownItemNamed(root(), QStringLiteral("browserGrid"))));
        QCOMPARE(browser->selectedCategory(), biggest.id);
        QCOMPARE(shownItemNamed(root(), QStringLiteral("browserSearch"))->property("text").toString(),
                 QStringLiteral("a"));
        QTRY_COMPARE(scrolled(again), place);
        QQuickItem *focused = shownItemNamed(root(), QStringLiteral("poster:%1").arg(2 * columns + 1));
        QVERIFY(focused);
        QTRY_VERIFY(focused->hasFocus());
    }
};

QTEST_MAIN(TstBrowseE2e)
#include "tst_browse_e2e.moc"
