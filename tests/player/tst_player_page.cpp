// The player page's view over a scripted engine, in a window: a double click
// toggles full screen, except when it lands on a dialog over the page; the
// banner's "Desde el inicio" over a programme the archive has lost shows why
// and takes the viewer back to live.

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QtTest>

#include "core/clock.h"
#include "core/native_services.h"
#include "fake_services.h"
#include "player_fakes.h"
#include "screens/player_controller.h"

// Puts a real PlayerController on a FakeEngine and ManualTimers, so no stream is needed, and shows
// the QML page for it in a window. Mouse events go in through that window, and the results are
// read from the controller, from the engine's list of opens and from the window service's record
// of calls. In both tests the controller is declared before the view and the page, so the page
// that refers to it is destroyed first.
extern void qml_register_types_Miravo();

class TstPlayerPage : public QObject {
    Q_OBJECT

    MemoryWindow m_window;

private slots:
    // The types have to be registered before a component imports Miravo, and the window service
    // before a page is clicked.
    void initTestCase() {
        qml_register_types_Miravo();
        NativeServices::registerWindowManager(&m_window);
    }
    void cleanupTestCase() { NativeServices::registerWindowManager(nullptr); }

    // `toggles` is the number of window calls expected after both clicks.
    void doubleClickOverADialog_data() {
        QTest::addColumn<QString>("dialog"); // what the two clicks land on; empty: the picture
        QTest::addColumn<int>("toggles");
        QTest::newRow("the picture") << "" << 1;
        QTest::newRow("the report dialog") << "reportDialog" << 0;
    }
    void doubleClickOverADialog() {
        QFETCH(QString, dialog);
        QFETCH(int, toggles);
        // Empties the record between rows. The object is assigned in place, so the registered
        // pointer stays valid.
        m_window = MemoryWindow();
        FakeEngine engine;
        ManualTimers timers;
        PlayItem film;
        film.title = QStringLiteral("Película");
        film.url = QStringLiteral("http://127.0.0.1:9/film.mp4");
        PlayerController screen(&engine, &timers, {film}, 0, {}, PlayerEnv{});
        // Microseconds, read by reference: the test moves the controller's idea of time by
        // changing this variable.
        qint64 now = 1'000'000;
        screen.setPointerClock([&now] { return now; });

        QQuickView view;
        view.engine()->addImportPath(QStringLiteral("qrc:/"));
        view.resize(960, 540);
        QQmlComponent component(view.engine());
        component.setData("import Miravo\nPlayerPage {}", QUrl());
        // The controller is passed at creation so that the page's bindings find it on their first
        // evaluation. The page gets no QObject parent, so the unique_ptr owns it; setParentItem
        // below sets the visual parent.
        std::unique_ptr<QObject> object(component.createWithInitialProperties(
            {{QStringLiteral("controller"), QVariant::fromValue(&screen)}}));
        auto *page = qobject_cast<QQuickItem *>(object.get());
        QVERIFY2(page, qPrintable(component.errorString()));
        page->setParentItem(view.contentItem());
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));

        QPoint at(480, 270);
        if (dialog == QLatin1String("reportDialog")) {
            screen._reportar();
            auto *report = page->findChild<QQuickItem *>(dialog);
            QTRY_VERIFY(report && report->isVisible());
            // On the panel, beside its title: nothing there to press but the panel.
            auto *panel = page->findChild<QQuickItem *>(QStringLiteral("reportPanel"));
            QVERIFY(panel);
            // 12 pixels in from the panel's right edge and 12 down from its top, turned into the
            // window coordinates that mouseClick expects.
            at = panel->mapToScene(QPointF(panel->width() - 12, 12)).toPoint();
        }
        QTest::mouseClick(&view, Qt::LeftButton, {}, at);
        // The gap is exactly 100 ms by the controller's clock, however slow the machine is.
        now += 100'000; // 100 ms later
        QTest::mouseClick(&view, Qt::LeftButton, {}, at);
        // Zero for the dialog shows that neither click got through to the page beneath it.
        QCOMPARE(int(m_window.sets.size()), toggles);
    }

    void startOverOfAProgrammeTheArchiveLost() {
        // A fixed "now", 20 minutes into a programme of one hour: it runs from t0 - 1200 to t0 +
        // 2400.
        const qint64 t0 = 1700000040;
        Clock::setForTest([t0] { return QDateTime::fromSecsSinceEpoch(t0); });
        FakeEngine engine;
        ManualTimers timers;
        PlayItem channel;
        channel.live = true;
        channel.title = QStringLiteral("Canal 1");
        channel.number = 1;
        channel.streamId = 100;
        channel.url = QStringLiteral("http://127.0.0.1:9/live/100.ts");
        PlayerEnv env;
        env.guide = [t0](qint64, qint64) -> GuideNowNext {
            return {GuideProgramme{t0 - 1200, t0 + 2400, QStringLiteral("Noticias"), 1}, std::nullopt};
        };
        env.archive.days = [](qint64) { return 3; };
        // Returns without suspending, so the answer is there by the time the click returns, and
        // the error message can be checked without waiting.
        env.archive.resolve = [](CatchupProgramme) -> QCoro::Task<std::optional<CatchupSource>> {
            CatchupSource gone;
            gone.status = CatchupSource::Status::gone;
            co_return gone;
        };
        env.archive.item = [](const PlayItem &c, const QString &, const CatchupProgramme &,
                              const CatchupSource &) { return c; };
        PlayerController screen(&engine, &timers, {channel}, 0, {}, env);
        auto started = screen.start();
        // A reported position stands for a live stream that is already playing.
        engine.emitPosition(5);

        QQuickView view;
        view.engine()->addImportPath(QStringLiteral("qrc:/"));
        view.resize(960, 540);
        QQmlComponent component(view.engine());
        component.setData("import Miravo\nPlayerPage {}", QUrl());
        std::unique_ptr<QObject> object(component.createWithInitialProperties(
            {{QStringLiteral("controller"), QVariant::fromValue(&screen)}}));
        auto *page = qobject_cast<QQuickItem *>(object.get());
        QVERIFY2(page, qPrintable(component.errorString()));
        page->setParentItem(view.contentItem());
        page->setSize(QSizeF(960, 540));
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));

        // Clicks the centre of an item wherever the layout has put it.
        const auto click = [&view](QQuickItem *item) {
            QTest::mouseClick(&view, Qt::LeftButton, {},
                              item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
        };
        auto *action = page->findChild<QQuickItem *>(QStringLiteral("bannerAction"));
        QTRY_VERIFY(action && action->isVisible());
        // The same item could carry another action, so its label is checked before it is pressed.
        QCOMPARE(action->property("text").toString(), QStringLiteral("Desde el inicio"));
        click(action);
        QCOMPARE(screen.errorMessage(), CatchupMessages::gone);
        auto *back = page->findChild<QQuickItem *>(QStringLiteral("errorAction"));
        QTRY_VERIFY(back && back->isVisible());
        QCOMPARE(back->property("text").toString(), QStringLiteral("Ver en vivo"));
        const QString shots = qEnvironmentVariable("MIRAVO_SHOTS");
        if (!shots.isEmpty()) view.grabWindow().save(shots + "/player_archive_gone.png");
        click(back);
        QCOMPARE(screen.errorMessage(), QString());
        // The one open is the first live one; a second would mean that the stream had been opened
        // again on the way back.
        QCOMPARE(engine.opens.size(), 1); // the live picture never stopped
        // The override is global, so it is lifted here or it would hold for whatever runs next.
        Clock::setForTest({});
    }
};

QTEST_MAIN(TstPlayerPage)
#include "tst_player_page.moc"
