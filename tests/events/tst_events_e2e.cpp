// The events page end to end under Xvfb, inside the shell, against the demo
// line: the three sections with the line's own events, a live event played
// full-window on its channel, and an event whose channel the line no longer
// carries. Window grabs are saved under the build tree.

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
#include "core/http.h"
#include "core/motor.h"
#include "core/motor_view.h"
#include "core/profile_store.h"
#include "core/remote_config.h"
#include "core/session.h"
#include "demo_line.h"
#include "demo_shell.h"
#include "fake_services.h"
#include "quick_items.h"
#include "screens/events_controller.h"
#include "screens/player_controller.h"
#include "screens/shell_controller.h"

// Runs the demo line's server and the app's shell together for the whole run, and drives the one
// shell window with real clicks and keys. Items are found by object name, and the outcome is read
// from the controllers, the store and the texts on screen. The slots run in the order they are
// declared and share state: the first one opens the events page and keeps its controller in
// m_page, which the other two need. For that reason the league filter is cleared and the player
// closed again before the next slot starts.
extern void qml_register_types_Miravo();

using namespace std::chrono_literals;

namespace {
const QString ghostChannel = QStringLiteral("EVENTOS 99 (retirado)");

// Something other than one flat colour in the middle of the window.
bool hasPicture(const QImage &img) {
    // Samples every 16 pixels in the middle half of each side: a 1600x900 grab gives 50 columns by
    // 29 rows. A black frame counts one colour and fails; a null grab has no width, so the loops
    // never run and the answer is false.
    QSet<QRgb> colours;
    for (int x = img.width() / 4; x < img.width() * 3 / 4; x += 16)
        for (int y = img.height() / 4; y < img.height() * 3 / 4; y += 16)
            colours.insert(img.pixel(x, y));
    return colours.size() > 4;
}
} // namespace

class TstEventsE2e : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_shots;
    // Declared after m_dir and before m_ui: members are destroyed in reverse, so the shell goes
    // before the server it talks to, and the folder both use goes last.
    std::unique_ptr<DemoLine> m_demo;
    std::unique_ptr<DemoShell> m_ui;
    // Borrowed from m_ui, as are m_view and m_shell; all three dangle once m_ui is reset.
    AppContext *m_app = nullptr;
    QQuickView *m_view = nullptr;
    ShellController *m_shell = nullptr;
    EventsController *m_page = nullptr;

    QQuickItem *root() { return m_view->contentItem(); }
    void shot(const QString &name) {
        QTest::qWait(400); // animations settle
        // A failed QVERIFY returns from this helper only: the test is marked failed, but the
        // calling slot goes on.
        QVERIFY(saveShot(m_view, m_shots + QLatin1Char('/') + name));
    }
    bool click(QQuickItem *target) { return clickCentre(m_view, target); }
    // Null while no player page is open, so the tests also use it negated to wait for the player
    // to close.
    PlayerController *openPlayer() { return controllerOver<PlayerController>(m_view->contentItem()); }
    QQuickItem *card(const QString &channel) { return shownItemNamed(root(), "eventCard:" + channel); }

private slots:
    void initTestCase() {
        // A skip in initTestCase skips all the test slots, so none of them runs without a server.
        if (qEnvironmentVariableIsEmpty("MIRAVO_DEMO_PANEL")) QSKIP("demo panel not built");
        DemoShell::prepareProcess();
        DebugLog::setSink([](const QString &) {});
        m_shots = QStringLiteral(EVENTS_SHOTS_DIR);
        // Emptied first, so that the folder holds only the grabs of this run.
        QDir(m_shots).removeRecursively();
        QDir().mkpath(m_shots);

        m_demo = std::make_unique<DemoLine>(m_dir.filePath("data"),
                                            QStringList{"--media-dir", QStringLiteral(DEMO_MEDIA_DIR)});
        QVERIFY(m_demo->waitReady(true, 240000));

        m_ui = std::make_unique<DemoShell>();
        // open() reports failure as text; an empty string means the shell is up.
        const QString failure = m_ui->open(*m_demo, m_dir.filePath("cache"));
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        m_app = m_ui->app.get();
        m_view = m_ui->view.get();
        m_shell = m_ui->shell;
        QVERIFY(m_shell->events());
        QVERIFY(!m_app->catalog()->eventChannels().isEmpty());
    }

    void cleanupTestCase() {
        // The shell is closed while its server still runs, and the log sink is restored last, so
        // messages logged during the shutdown stay quiet too.
        m_ui.reset();
        m_demo.reset();
        DebugLog::setSink(nullptr);
    }

    void threeSections() {
        QTest::qWait(1000); // the shell's entrance is over
        QVERIFY(click(shownItemNamed(root(), "nav:Eventos")));
        QTRY_COMPARE(m_shell->current(), 2);
        // The assignment is part of the retried condition: it repeats until the page exists, and
        // leaves m_page set for the later slots.
        QTRY_VERIFY((m_page = controllerIn<EventsController>(root())));
        QTRY_COMPARE_WITH_TIMEOUT(m_page->body(), EventsController::Cards, 30000);
        EventsStore *store = m_shell->events();
        // Without this check an empty store would let the loop below pass with nothing compared.
        QVERIFY(!store->events().isEmpty());
        for (const EventItem &e : store->events())
            QVERIFY2(EventsController::channelIndex(m_app->catalog()->eventChannels(), e) >= 0,
                     qPrintable(e.channel));

        // Finished events are hidden at first.
        QTRY_VERIFY(shownItemNamed(root(), "section:live"));
        QVERIFY(shownItemNamed(root(), "section:upcoming"));
        QVERIFY(!shownItemNamed(root(), "section:finished"));
        // One snapshot serves all the checks that follow. contains() on a string list compares
        // whole strings, so "En vivo ahora" cannot stand in for the "EN VIVO" mark.
        const QStringList before = shownTexts(root());
        QVERIFY(before.contains(QStringLiteral("Eventos deportivos")));
        QVERIFY(before.contains(QStringLiteral("En vivo ahora")));
        QVERIFY(before.contains(QStringLiteral("Próximos")));
        QVERIFY(before.contains(QStringLiteral("EN VIVO")));
        QVERIFY(before.contains(QStringLiteral("PRÓXIMO")));
        QVERIFY(!before.contains(QStringLiteral("Finalizados")));
        QVERIFY(before.contains(QStringLiteral("Todas las ligas")));

        QVERIFY(click(shownItemNamed(root(), "finishedChip")));
        QTRY_VERIFY(shownTexts(root()).contains(QStringLiteral("Ocultar finalizados")));
        // The finished ones come last: down at the end of the list.
        QQuickItem *list = shownItemNamed(root(), "eventsList");
        QVERIFY(list);
        // The list makes its delegates near the visible part only, so the finished section has no
        // item to find until the view gets there.
        QMetaObject::invokeMethod(list, "positionViewAtEnd");
        QTRY_VERIFY(shownItemNamed(root(), "section:finished"));
        QTRY_VERIFY(shownTexts(root()).contains(QStringLiteral("FINAL")));
        // Back to the top, where the first live card is looked up next.
        QMetaObject::invokeMethod(list, "positionViewAtBeginning");

        // The team badges are the line's pictures, not the shields.
        const EventItem first = m_page->liveModel()->events().first();
        QTRY_VERIFY(card(first.channel));
        QQuickItem *firstCard = card(first.channel);
        QList<QQuickItem *> all;
        // The items are collected once; the wait below then reads their "ready" property afresh on
        // each retry. An item without that property reads as false.
        collectItems(firstCard, all);
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                int ready = 0;
                for (QQuickItem *item : all)
                    if (item->property("ready").toBool()) ++ready;
                return ready >= 3; // league and both sides
            }(),
            15000);
        shot("events_sections.png");

        // A league chip keeps that league only.
        const QString league = EventsApi::leagueOf(first);
        QVERIFY(click(shownItemNamed(root(), "league:" + league)));
        QTRY_COMPARE(m_page->leagueFilter(), league);
        // All three models must obey the filter; one that the league leaves empty passes without a
        // comparison.
        for (EventListModel *model : {m_page->liveModel(), m_page->upcomingModel(), m_page->finishedModel()})
            for (const EventItem &e : model->events())
                QCOMPARE(EventsApi::leagueOf(e), league);
        shot("events_league.png");
        // The chip with nothing after the colon stands for no league. Clearing the filter here
        // matters to the next slot, which takes its event from the live model.
        QVERIFY(click(shownItemNamed(root(), "league:")));
        QTRY_VERIFY(m_page->leagueFilter().isEmpty());
    }

    void liveEventPlaysItsChannel() {
        // Null when threeSections did not get as far as the page, for example when this slot is
        // run alone.
        QVERIFY(m_page);
        const EventItem live = m_page->liveModel()->events().first();
        const QList<LiveChannel> channels = m_app->catalog()->eventChannels();
        const int index = EventsController::channelIndex(channels, live);
        QVERIFY(index >= 0);

        QVERIFY(click(card(live.channel)));
        QTRY_VERIFY_WITH_TIMEOUT(openPlayer(), 10000);
        PlayerController *player = openPlayer();
        // The play list is the event channels, so the player zaps through them.
        QCOMPARE(player->count(), int(channels.size()));
        // Both indexes count in the catalogue's event channel list, so equal numbers mean that the
        // card opened its own channel.
        QCOMPARE(player->currentIndex(), index);
        QTRY_VERIFY_WITH_TIMEOUT(player->started(), 30000);
        // Full-window: the player page covers the whole window.
        QQuickItem *page = qobject_cast<QQuickItem *>(player->parent());
        QVERIFY(page);
        QCOMPARE(page->size(), QSizeF(m_view->size()));
        auto *video = page->findChild<MotorView *>();
        QVERIFY(video);
        // A decoded frame does not prove that it was drawn, so the window's own pixels are checked
        // next.
        QTRY_VERIFY_WITH_TIMEOUT(video->hasFrame(), 30000);
        QTRY_VERIFY_WITH_TIMEOUT(hasPicture(m_view->grabWindow()), 15000);
        shot("events_player.png");

        QTest::keyClick(m_view, Qt::Key_Escape);
        // The next slot clicks on the events page, so the player must be gone and the page showing
        // again.
        QTRY_VERIFY_WITH_TIMEOUT(!openPlayer(), 10000);
        QTRY_VERIFY(shownItemNamed(root(), "section:live"));
    }

    void vanishedChannelSaysSo() {
        QVERIFY(m_page);
        // The panel speaks of a channel the line does not carry.
        const QByteArray ghost =
            QStringLiteral(R"([{"channel":"%1","time":"21:00","league":"Liga MX","state":"in",
            "home":{"name":"Toluca"},"away":{"name":"León"},"detail":"12'","score":["0","0"]}])")
                .arg(ghostChannel)
                .toUtf8();
        // The event's channel is ghostChannel, put in place of %1, and its state is "in", as for a
        // match under way. awaitSync holds the test until the panel has answered, so the refresh
        // below cannot overtake the post.
        const HttpResponse added = awaitSync(Http::post(QUrl(m_demo->control + "/events"), {}, ghost, 10s));
        QCOMPARE(added.status, 200);

        // The refresh button asks the panel again.
        QVERIFY(click(shownItemNamed(root(), "eventsRefresh")));
        QTRY_VERIFY_WITH_TIMEOUT(card(ghostChannel), 15000);
        // itemNamed is used because the snack is expected to exist but be hidden at this point.
        QQuickItem *snack = itemNamed(root(), "shellSnack");
        QVERIFY(snack);
        QVERIFY(!snack->isVisible());

        QQuickItem *ghostCard = card(ghostChannel);
        auto *flick = shownItemNamed(root(), "eventsList");
        QVERIFY(flick);
        ghostCard->forceActiveFocus(); // the page scrolls it into view
        // A key press goes to the item with the focus, so Return must wait until the card has it.
        QTRY_VERIFY(ghostCard->hasActiveFocus());
        QTest::keyClick(m_view, Qt::Key_Return);
        QTRY_VERIFY(snack->isVisible());
        QCOMPARE(snack->property("text").toString(), QStringLiteral("Este evento ya no está disponible"));
        QVERIFY(!openPlayer());
        shot("events_gone.png");
        // It goes by itself after 4 s.
        QTRY_VERIFY_WITH_TIMEOUT(!snack->isVisible(), 8000);

        const HttpResponse removed = awaitSync(Http::post(QUrl(m_demo->control + "/events"), {}, "[]", 10s));
        QCOMPARE(removed.status, 200);
    }
};

QTEST_MAIN(TstEventsE2e)
#include "tst_events_e2e.moc"
