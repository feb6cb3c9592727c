// The guide page end to end under Xvfb, inside the shell, against the demo
// line: "Guía" in the sidebar, the keyboard down to a programme on air whose
// "Ver ahora" plays its channel on the guide's list, then left to a past
// programme of a channel with archive whose "Ver" plays it, the line asked
// for at its start; and a click on a block opens it. Window grabs are saved
// under the build tree.

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQuickItem>
#include <QQuickView>
#include <QtTest>

#include "core/app_context.h"
#include "core/await.h"
#include "core/catalog.h"
#include "core/clock.h"
#include "core/debug_log.h"
#include "core/guide.h"
#include "core/http.h"
#include "demo_control.h"
#include "demo_line.h"
#include "demo_shell.h"
#include "quick_items.h"
#include "screens/guide_controller.h"
#include "screens/player_controller.h"
#include "screens/shell_controller.h"

namespace {

QJsonObject controlGet(const QString &url) {
    const HttpResponse r = awaitSync(Http::get(QUrl(url), {}, std::chrono::seconds(10)));
    return r.ok && r.status == 200 ? QJsonDocument::fromJson(r.body).object() : QJsonObject();
}

} // namespace

class TstGuidePageE2e : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_shots;
    std::unique_ptr<DemoLine> m_demo;
    std::unique_ptr<DemoShell> m_ui;
    QQuickView *m_view = nullptr;
    GuideController *m_guide = nullptr;

    QQuickItem *root() { return m_view->contentItem(); }
    void shot(const QString &name) {
        QTest::qWait(400); // animations settle
        QVERIFY(saveShot(m_view, m_shots + QLatin1Char('/') + name));
    }
    bool click(QQuickItem *target) { return clickCentre(m_view, target); }
    PlayerController *openPlayer() { return controllerOver<PlayerController>(m_view->contentItem()); }
    void key(Qt::Key k) { QTest::keyClick(m_view, k); }
    const LiveChannel &focusedChannel() const { return m_guide->channels().at(m_guide->focusRow()); }
    // Down the grid, by the keyboard, to the first channel of the line's
    // XMLTV guide that `wanted` accepts.
    bool downTo(const std::function<bool(const LiveChannel &)> &wanted) {
        for (int i = 0; i < 60; ++i) {
            if (m_ui->app->guide()->hasChannel(focusedChannel().id) && wanted(focusedChannel())) return true;
            key(Qt::Key_Down);
        }
        return false;
    }
    // Plays what the panel's focused button offers, checks the player shows
    // it, and comes back to the guide.
    void playAndComeBack(const QString &button, const QString &picture, int count, int index) {
        QQuickItem *first = shownItemNamed(root(), "guideAction:" + button);
        QVERIFY(first);
        QTRY_VERIFY(first->hasActiveFocus());
        key(Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(openPlayer(), 15000);
        PlayerController *player = openPlayer();
        QCOMPARE(player->count(), count);
        QCOMPARE(player->currentIndex(), index);
        QTRY_VERIFY_WITH_TIMEOUT(player->started(), 30000);
        shot(picture);
        key(Qt::Key_Escape);
        QTRY_VERIFY_WITH_TIMEOUT(!openPlayer(), 10000);
        // Back on the programme's panel, with the keys, and Escape closes it.
        QTRY_VERIFY(m_guide->detail()->isOpen());
        QTRY_VERIFY(m_view->activeFocusItem() &&
                    m_view->activeFocusItem()->objectName().startsWith(QLatin1String("guideAction:")));
        key(Qt::Key_Escape);
        QTRY_VERIFY(!m_guide->detail()->isOpen());
    }

private slots:
    void initTestCase() {
        if (qEnvironmentVariableIsEmpty("MIRAVO_DEMO_PANEL")) QSKIP("demo panel not built");
        DemoShell::prepareProcess();
        DebugLog::setSink([](const QString &) {});
        m_shots = QStringLiteral(GUIDE_SHOTS_DIR);
        QDir(m_shots).removeRecursively();
        QDir().mkpath(m_shots);
        m_demo = std::make_unique<DemoLine>(m_dir.filePath("data"),
                                            QStringList{"--media-dir", QStringLiteral(DEMO_MEDIA_DIR)});
        QVERIFY(m_demo->waitReady(true, 240000));
        m_ui = std::make_unique<DemoShell>();
        const QString failure = m_ui->open(*m_demo, m_dir.filePath("cache"));
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        m_view = m_ui->view.get();
    }

    void cleanupTestCase() {
        m_ui.reset();
        m_demo.reset();
        DebugLog::setSink(nullptr);
    }

    void onAirPlaysItsChannel() {
        QTest::qWait(1000); // the shell's entrance is over
        QVERIFY(click(shownItemNamed(root(), "nav:Guía")));
        QTRY_COMPARE(m_ui->shell->current(), 7);
        QTRY_VERIFY((m_guide = controllerIn<GuideController>(root())));
        QTRY_COMPARE_WITH_TIMEOUT(m_ui->app->guide()->status(), GuideStatus::ready, 60000);
        QVERIFY(m_guide->channelCount() > 0);
        QTRY_VERIFY(shownItemNamed(root(), "guideBlock"));
        QVERIFY(shownTexts(root()).contains("Hoy"));
        QVERIFY(shownTexts(root()).contains("Ahora"));
        shot("guide_now.png");

        // Down to a programme on air, by the keyboard; it is what the line airs.
        QVERIFY(downTo([](const LiveChannel &) { return true; }));
        const qint64 now = Clock::now().toSecsSinceEpoch();
        QVERIFY(m_guide->focused() && m_guide->focused()->onAirAt(now));
        const QJsonObject aired = controlGet(
            m_demo->control + QStringLiteral("/guide?stream_id=%1&at=%2").arg(focusedChannel().id).arg(now));
        QCOMPARE(m_guide->focused()->title, aired["title"].toString());
        shot("guide_focus.png");

        key(Qt::Key_Return);
        QTRY_VERIFY(m_guide->detail()->isOpen());
        QCOMPARE(m_guide->detail()->title(), aired["title"].toString());
        QTRY_VERIFY(!m_guide->detail()->descriptionLoading());
        QCOMPARE(m_guide->detail()->description(), aired["desc"].toString());
        QCOMPARE(m_guide->detail()->actionList().first().text, QStringLiteral("Ver ahora"));
        shot("guide_panel_on_air.png");
        // The guide's channels are the player's list.
        playAndComeBack(GuideDetail::live, "guide_player_live.png", m_guide->channelCount(),
                        m_guide->focusRow());
    }

    void pastProgrammeFromTheArchive() {
        QVERIFY(m_guide);
        QVERIFY(postControl(m_demo->control + "/archive"));
        QVERIFY(downTo([](const LiveChannel &c) { return c.archiveDays() > 0; }));
        // Back to a programme that has ended.
        const qint64 now = Clock::now().toSecsSinceEpoch();
        for (int i = 0; i < 3 && !(m_guide->focused() && m_guide->focused()->stop <= now); ++i)
            key(Qt::Key_Left);
        QVERIFY(m_guide->focused() && m_guide->focused()->stop <= now);
        const GuideProgramme past = *m_guide->focused();
        shot("guide_past.png");

        key(Qt::Key_Return);
        QTRY_VERIFY(m_guide->detail()->isOpen());
        QVERIFY(m_guide->detail()->archive());
        QCOMPARE(m_guide->detail()->actionList().first().text, QStringLiteral("Ver"));
        shot("guide_panel_archive.png");
        // The guide's channels are the player's list here too: zapping from
        // the programme goes on to them live.
        playAndComeBack(GuideDetail::watch, "guide_player_archive.png", m_guide->channelCount(),
                        m_guide->focusRow());

        // The line was asked for that programme, from its start.
        const QJsonArray asked = controlGet(m_demo->control + "/archive")["requests"].toArray();
        QVERIFY(!asked.isEmpty());
        bool served = false;
        for (const QJsonValue &request : asked) {
            QCOMPARE(request["stream_id"].toInteger(), focusedChannel().id);
            QCOMPARE(request["start_unix"].toInteger(), past.start);
            QCOMPARE(request["programme"]["start"].toInteger(), past.start);
            served = served || request["status"].toInt() == 200 || request["status"].toInt() == 206;
        }
        QVERIFY(served);
    }

    // The mouse: a click on a programme block opens that programme.
    void clickOpensTheProgramme() {
        QVERIFY(m_guide);
        QQuickItem *lane = shownItemNamed(root(), "guideLane");
        QVERIFY(lane);
        QList<QQuickItem *> items;
        collectItems(lane, items);
        QQuickItem *block = nullptr;
        for (QQuickItem *item : items)
            if (item->objectName() == QLatin1String("guideBlock") && item->isVisible() && item->x() > 0 &&
                item->x() + item->width() < lane->width())
                block = item;
        QVERIFY(block);
        const QString title = block->property("title").toString();
        QVERIFY(click(block));
        QTRY_VERIFY(m_guide->detail()->isOpen());
        QCOMPARE(m_guide->detail()->title(), title);
        key(Qt::Key_Escape);
        QTRY_VERIFY(!m_guide->detail()->isOpen());
    }
};

QTEST_MAIN(TstGuidePageE2e)
#include "tst_guide_page_e2e.moc"
