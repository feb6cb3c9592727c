// The player page's view over a scripted engine, in a window: a double click
// toggles full screen, except when it lands on a dialog over the page.

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QtTest>

#include "core/native_services.h"
#include "fake_services.h"
#include "player_fakes.h"
#include "screens/player_controller.h"

extern void qml_register_types_Miravo();

class TstPlayerPage : public QObject {
    Q_OBJECT

    MemoryWindow m_window;

private slots:
    void initTestCase() {
        qml_register_types_Miravo();
        NativeServices::registerWindowManager(&m_window);
    }
    void cleanupTestCase() { NativeServices::registerWindowManager(nullptr); }

    void doubleClickOverADialog_data() {
        QTest::addColumn<QString>("dialog"); // what the two clicks land on; empty: the picture
        QTest::addColumn<int>("toggles");
        QTest::newRow("the picture") << "" << 1;
        QTest::newRow("the report dialog") << "reportDialog" << 0;
    }
    void doubleClickOverADialog() {
        QFETCH(QString, dialog);
        QFETCH(int, toggles);
        m_window = MemoryWindow();
        FakeEngine engine;
        ManualTimers timers;
        PlayItem film;
        film.title = QStringLiteral("Película");
        film.url = QStringLiteral("http://127.0.0.1:9/film.mp4");
        PlayerController screen(&engine, &timers, {film}, 0, {}, PlayerEnv{});
        qint64 now = 1'000'000;
        screen.setPointerClock([&now] { return now; });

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
            at = panel->mapToScene(QPointF(panel->width() - 12, 12)).toPoint();
        }
        QTest::mouseClick(&view, Qt::LeftButton, {}, at);
        now += 100'000; // 100 ms later
        QTest::mouseClick(&view, Qt::LeftButton, {}, at);
        QCOMPARE(int(m_window.sets.size()), toggles);
    }
};

QTEST_MAIN(TstPlayerPage)
#include "tst_player_page.moc"
