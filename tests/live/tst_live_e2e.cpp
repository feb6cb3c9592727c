// The Live TV page end to end under Xvfb against the demo line: the
// catalogue loads from the line, the page is hosted in a window, a category
// is picked and a channel previewed with its guide (screenshot), a double
// click opens the full-window player, Escape comes back and the preview
// starts again by itself.

#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QQuickWindow>
#include <QtTest>
#include <clocale>

#include "core/app_context.h"
#include "core/await.h"
#include "core/catalog.h"
#include "core/debug_log.h"
#include "core/motor.h"
#include "core/motor_view.h"
#include "core/native_services.h"
#include "core/profile_store.h"
#include "core/session.h"
#include "core/xtream.h"
#include "demo_control.h"
#include "demo_line.h"
#include "fake_services.h"
#include "page_compose.h"
#include "quick_items.h"
#include "screens/live_controller.h"
#include "screens/player_controller.h"

extern void qml_register_types_Miravo();

namespace {

bool hasPicture(const QImage &img, const QRect &area) {
    QSet<QRgb> colours;
    for (int x = area.left() + area.width() / 4; x < area.right() - area.width() / 4; x += 12)
        for (int y = area.top() + area.height() / 4; y < area.bottom() - area.height() / 4; y += 12)
            colours.insert(img.pixel(x, y));
    return colours.size() > 4;
}

QPointF centreIn(QQuickItem *item, QQuickItem *root) {
    return item->mapToItem(root, QPointF(item->width() / 2, item->height() / 2));
}

} // namespace

class TstLiveE2e : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    std::unique_ptr<DemoLine> m_demo;
    MemoryPreferences m_prefs;
    MemoryCredentials m_creds;
    MemoryWindow m_window;
    std::unique_ptr<AppContext> m_app;
    std::unique_ptr<QQuickView> m_view;
    std::unique_ptr<PageHost> m_host; // the player over the window
    QString m_shots;

    PlayerController *openPlayer() { return controllerOver<PlayerController>(m_view->contentItem()); }

    void shot(const QString &name) { QVERIFY(saveShot(m_view.get(), m_shots + "/" + name)); }

private slots:
    void initTestCase() {
        if (qEnvironmentVariableIsEmpty("MIRAVO_DEMO_PANEL")) QSKIP("demo panel not built");
        std::setlocale(LC_NUMERIC, "C");
        QLocale::setDefault(QLocale(QLocale::Spanish));
        Motor::setExtraOptions({{QStringLiteral("ao"), QStringLiteral("null")}});
        DebugLog::setSink([](const QString &) {});
        m_shots = QStringLiteral(LIVE_SHOTS_DIR);
        QDir().mkpath(m_shots);

        m_demo = std::make_unique<DemoLine>(m_dir.filePath("data"),
                                            QStringList{"--media-dir", QStringLiteral(DEMO_MEDIA_DIR)});
        QVERIFY(m_demo->waitReady(true, 240000));

        NativeServices::registerPreferences(&m_prefs);
        NativeServices::registerWindowManager(&m_window);
        m_app = std::make_unique<AppContext>(&m_prefs, &m_creds, m_demo->panel);
        awaitSync(m_app->session()->login("demo", "demo", m_demo->xtream));
        QCOMPARE(m_app->session()->state(), Session::loggedIn);
        m_app->catalog()->setCacheRoot(m_dir.filePath("cache"));
        awaitSync(m_app->catalog()->ensureLoaded());
        QCOMPARE(m_app->catalog()->status(), Catalog::CatalogStatus::ready);
        m_app->profiles()->skip();

        qml_register_types_Miravo();
        QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
        m_view = std::make_unique<QQuickView>();
        m_view->engine()->addImportPath(QStringLiteral("qrc:/"));
        m_view->setResizeMode(QQuickView::SizeRootObjectToView);
        m_view->resize(1600, 900);
        m_view->setColor(Qt::black);
        m_host = std::make_unique<PageHost>(m_view->engine(), nullptr, m_view->contentItem(), m_app.get());
        QString error;
        QQuickItem *root = composePage(m_view->engine(), "LivePage { }", m_app.get(), m_host.get(), &error);
        QVERIFY2(root, qPrintable(error));
        m_view->setContent(QUrl(), nullptr, root);
        m_view->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_view.get()));
    }

    void cleanupTestCase() {
        m_host.reset();
        m_view.reset();
        m_app.reset();
        m_demo.reset();
        NativeServices::registerPreferences(nullptr);
        NativeServices::registerWindowManager(nullptr);
        DebugLog::setSink(nullptr);
    }

    void previewFullWindowAndBack() {
        QQuickItem *root = m_view->rootObject();
        auto *live = root->property("controller").value<LiveController *>();
        QVERIFY(live);
        QVERIFY(live->categories().size() > 2);
        QTest::qWait(300);
        shot("live_start.png");

        // Pick the first real category in the column.
        const QVariantMap first = live->categories().at(2).toMap();
        auto *list = root->findChild<QQuickItem *>("liveChannels");
        QVERIFY(list);
        auto *entry = itemNamed(root, "category:" + first.value("id").toString());
        QVERIFY(entry);
        QTest::mouseClick(m_view.get(), Qt::LeftButton, {}, centreIn(entry, root).toPoint());
        QTRY_COMPARE(live->selectedCategory(), first.value("id").toString());
        QCOMPARE(live->shown().size(), first.value("count").toInt());
        QVERIFY(live->shown().size() >= 2);

        // Preview the second channel with a single click.
        QTest::qWait(200);
        auto rowAt = [&](int index) -> QQuickItem * {
            QList<QQuickItem *> all;
            collectItems(list, all);
            for (QQuickItem *item : all)
                if (item->property("index").toInt() == index && item->property("streamId").isValid() &&
                    item->isVisible() && item->height() == 64)
                    return item;
            return nullptr;
        };
        // A channel with a guide (some of the line's channels have none).
        int pick = -1;
        const Xtream x = m_app->session()->xtream();
        for (int i = 1; i < std::min<int>(8, int(live->shown().size())) && pick < 0; ++i)
            if (!awaitSync(x.shortEpg(live->shown().at(i).id, 10)).isEmpty()) pick = i;
        QVERIFY(pick > 0);
        QQuickItem *row = rowAt(pick);
        QVERIFY(row);
        const QPoint rowPoint = centreIn(row, root).toPoint() - QPoint(60, 0);
        QTest::mouseClick(m_view.get(), Qt::LeftButton, {}, rowPoint);
        QVERIFY(!live->hasSelection()); // not before the double-click interval
        QTRY_VERIFY(live->previewing());
        const LiveChannel chosen = live->shown().at(pick);
        QCOMPARE(live->selectedId(), chosen.id);
        QTRY_VERIFY_WITH_TIMEOUT(!live->guideLoading(), 15000);
        QVERIFY2(!live->guideCards().isEmpty(),
                 qPrintable(QString("guide entries: %1").arg(live->guide().size())));

        auto *video = qobject_cast<MotorView *>(itemNamed(root, "livePreviewVideo"));
        QVERIFY(video);
        QTRY_VERIFY_WITH_TIMEOUT(video->hasFrame(), 30000);
        const QRect videoArea = video->mapRectToScene(QRectF(0, 0, video->width(), video->height())).toRect();
        QTRY_VERIFY_WITH_TIMEOUT(hasPicture(m_view->grabWindow(), videoArea), 15000);
        // The pointer off the frame so it shows the plain picture.
        QTest::mouseMove(m_view.get(), QPoint(5, 5));
        QTest::qWait(300);
        shot("live_preview.png");

        // A double click on the first row opens the player on the shown list.
        QQuickItem *row0 = rowAt(0);
        QVERIFY(row0);
        QTest::mouseDClick(m_view.get(), Qt::LeftButton, {}, centreIn(row0, root).toPoint() - QPoint(60, 0));
        QTRY_VERIFY_WITH_TIMEOUT(openPlayer(), 10000);
        PlayerController *player = openPlayer();
        QVERIFY(!live->previewing());
        QCOMPARE(player->count(), int(live->shown().size()));
        QCOMPARE(player->currentIndex(), 0);
        QTRY_VERIFY_WITH_TIMEOUT(player->started(), 30000);
        QTest::qWait(500);
        shot("live_player.png");

        // Escape leaves the player; the preview of the selected channel returns.
        QTest::keyClick(m_view.get(), Qt::Key_Escape);
        QTRY_VERIFY_WITH_TIMEOUT(!openPlayer(), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(live->previewing(), 5000);
        QCOMPARE(live->selectedId(), chosen.id);
        QTRY_VERIFY_WITH_TIMEOUT(hasPicture(m_view->grabWindow(), videoArea), 30000);
        shot("live_back.png");
        // The header shows the channel's logo picture.
        QQuickItem *logo = itemNamed(root, "livePreviewLogo");
        QVERIFY(logo);
        QTRY_VERIFY_WITH_TIMEOUT(logo->childItems().at(0)->property("ready").toBool(), 10000);

        // A channel the line refuses: the picture of the one before goes,
        // the frame says the channel is not available, and it plays by
        // itself once the line serves it again.
        const LiveChannel down = live->shown().at(0);
        const QString fault = m_demo->control + QStringLiteral("/fault?kind=live&id=%1&mode=").arg(down.id);
        QVERIFY(postControl(fault + QStringLiteral("refuse")));
        QQuickItem *downRow = rowAt(0);
        QVERIFY(downRow);
        QTest::mouseClick(m_view.get(), Qt::LeftButton, {},
                          centreIn(downRow, root).toPoint() - QPoint(60, 0));
        QTRY_COMPARE(live->selectedId(), down.id);
        QVERIFY(!live->previewStarted());
        QTRY_VERIFY_WITH_TIMEOUT(live->previewUnavailable(), 20000);
        QVERIFY(showsText(root, QStringLiteral("Este canal no está disponible en este momento.")));
        QTest::mouseMove(m_view.get(), QPoint(5, 5));
        QTest::qWait(300);
        shot("live_unavailable.png");
        // Plain black above the message: the last frame of the channel
        // before is gone.
        const QRect aboveMessage(videoArea.left(), videoArea.top() + videoArea.height() / 12,
                                 videoArea.width(), videoArea.height() / 4);
        QVERIFY(!hasPicture(m_view->grabWindow(), aboveMessage));
        QVERIFY(postControl(fault + QStringLiteral("clear")));
        QTRY_VERIFY_WITH_TIMEOUT(live->previewStarted(), 30000);
        QVERIFY(!live->previewUnavailable());
        QTRY_VERIFY_WITH_TIMEOUT(hasPicture(m_view->grabWindow(), videoArea), 15000);

        // Filtering keeps what matches, by name or number.
        auto *filter = itemNamed(root, "liveFilter");
        QVERIFY(filter);
        filter->forceActiveFocus();
        for (QChar c : QString::number(chosen.num))
            QTest::keyClick(m_view.get(), c.toLatin1());
        QTRY_COMPARE(live->filter(), QString::number(chosen.num));
        bool found = false;
        for (const LiveChannel &c : live->shown())
            found = found || c.id == chosen.id;
        QVERIFY(found);
        QTest::qWait(200);
        shot("live_filtered.png");

        // The whole line, scrolled down: reused rows show their own channels.
        live->selectCategory(QStringLiteral("__all"));
        filter->forceActiveFocus();
        for (int i = 0; i < 4; ++i)
            QTest::keyClick(m_view.get(), Qt::Key_Backspace);
        QTRY_VERIFY(live->filter().isEmpty());
        QCOMPARE(list->property("contentY").toDouble(), list->property("originY").toDouble());
        list->setProperty("contentY", 64 * 150);
        QTest::qWait(1500);
        shot("live_scrolled.png");

        // Keyboard: a focused row is drawn as a hovered one, Tab reaches its
        // star and Space marks the channel.
        QTest::mouseMove(m_view.get(), QPoint(5, 5));
        QQuickItem *focusRow = nullptr;
        for (int i = 152; i < 160 && !focusRow; ++i)
            focusRow = rowAt(i);
        QVERIFY(focusRow);
        const qint64 starred = focusRow->property("streamId").toLongLong();
        focusRow->forceActiveFocus();
        QTest::keyClick(m_view.get(), Qt::Key_Tab);
        QTest::qWait(600); // the tooltip
        shot("live_keyboard.png");
        QTest::keyClick(m_view.get(), Qt::Key_Space);
        QTRY_VERIFY(m_app->profiles()->isFavLive(starred));
        QCOMPARE(live->categories().at(1).toMap().value("count").toInt(), 1);

        // Leaving the page stops the preview.
        live->setPageActive(false);
        QTRY_VERIFY(!live->previewing());
    }
};

QTEST_MAIN(TstLiveE2e)
#include "tst_live_e2e.moc"
