// The multi-screen end to end under Xvfb, with real engines against the demo
// line: four stored channels come back and play (screenshot); the sound goes
// with a click; the line kills one cell's stream and that cell reconnects on
// its own while the other three keep playing, and its fault report reaches
// the maker's panel; two cells (screenshot); a channel chosen with the
// keyboard in the picker; Escape closes and releases every engine.

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QQuickItem>
#include <QQuickView>
#include <QQuickWindow>
#include <QStyleHints>
#include <QtTest>
#include <clocale>

#include "core/app_config.h"
#include "core/debug_log.h"
#include "core/fallas.h"
#include "core/motor.h"
#include "core/motor_view.h"
#include "core/native_services.h"
#include "demo_app.h"
#include "quick_items.h"
#include "screens/channel_picker.h"
#include "screens/multi_controller.h"

using namespace std::chrono_literals;

namespace {

QByteArray request(const QString &url, bool post) {
    QNetworkAccessManager nam;
    QNetworkRequest r{QUrl(url)};
    QNetworkReply *reply = post ? nam.post(r, QByteArray()) : nam.get(r);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    const QByteArray body = reply->error() == QNetworkReply::NoError ? reply->readAll() : QByteArray();
    reply->deleteLater();
    return body;
}

// A cell shows a picture when most of its middle is neither black (no frame
// yet) nor the page's own colours.
bool hasPicture(const QImage &img, const QRect &area) {
    int lit = 0, all = 0;
    for (int x = area.left() + area.width() / 4; x < area.right() - area.width() / 4; x += 12)
        for (int y = area.top() + area.height() / 4; y < area.bottom() - area.height() / 4; y += 12) {
            ++all;
            if (qGray(img.pixel(x, y)) > 40) ++lit;
        }
    return all > 0 && lit * 2 > all;
}

double volumeOf(PlayerEngine *engine) {
    auto *motor = qobject_cast<Motor *>(engine);
    return motor ? motor->propertyText(QStringLiteral("volume")).toDouble() : -1;
}

} // namespace

class TstMultiE2e : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    std::unique_ptr<DemoLine> m_demo;
    MemoryWindow m_window;
    DemoApp m_app;
    QQuickView *m_view = nullptr;
    QList<LiveChannel> m_channels;
    QString m_shots;

    void shot(const QString &name) { QVERIFY(saveShot(m_view, m_shots + "/" + name)); }

    QRect areaOf(int cell) {
        QQuickItem *item = itemNamed(m_view->rootObject(), "cell" + QString::number(cell));
        return item ? item->mapRectToScene(QRectF(0, 0, item->width(), item->height())).toRect() : QRect();
    }

    bool playing(MultiController *s, int cell) {
        auto *video =
            qobject_cast<MotorView *>(itemNamed(m_view->rootObject(), "cellVideo" + QString::number(cell)));
        return s->cell(cell)->started() && video && video->hasFrame();
    }

private slots:
    void initTestCase() {
        if (qEnvironmentVariableIsEmpty("MIRAVO_DEMO_PANEL")) QSKIP("demo panel not built");
        std::setlocale(LC_NUMERIC, "C");
        QLocale::setDefault(QLocale(QLocale::Spanish));
        Motor::setExtraOptions({{QStringLiteral("ao"), QStringLiteral("null")}});
        DebugLog::setSink([](const QString &) {});
        // Reconnections come sooner; a stall is still a stall only after the
        // full 10 s, so that a busy machine does not fail the other cells.
        RecoveryTimings fast;
        fast.reconnect = 1000ms;
        MultiController::defaultTimings = fast;
        m_shots = QStringLiteral(MULTI_SHOTS_DIR);
        QDir().mkpath(m_shots);

        m_demo = std::make_unique<DemoLine>(m_dir.filePath("data"),
                                            QStringList{"--media-dir", QStringLiteral(DEMO_MEDIA_DIR)});
        QVERIFY(m_demo->waitReady(true, 240000));
        AppConfig::setPanelBaseUrl(m_demo->panel);
        Fallas::resetForTest();
        NativeServices::registerWindowManager(&m_window);
        // HLS: the line's faults reach a stream that is already playing at
        // its next segment.
        QVERIFY(m_app.signIn(*m_demo, m_dir.filePath("cache"), QStringLiteral("hls")));

        // The grid the viewer left last time: four channels.
        m_channels = m_app.context->catalog()->live().mid(0, 5);
        QCOMPARE(m_channels.size(), 5);
        m_app.prefs.setValue(MultiController::modeKey, 4);
        for (int i = 0; i < 4; ++i)
            m_app.prefs.setValue(MultiController::channelKeyPrefix + QString::number(i), m_channels[i].id);

        QString error;
        QVERIFY2(m_app.show("MultiPage { }", &error), qPrintable(error));
        m_view = m_app.view.get();
        QVERIFY(QTest::qWaitForWindowExposed(m_view));
        m_view->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(m_view));
    }

    void cleanupTestCase() {
        m_app.view.reset();
        m_app.context.reset();
        m_demo.reset();
        NativeServices::registerWindowManager(nullptr);
        DebugLog::setSink(nullptr);
    }

    void fourCellsRecoverOnTheirOwn() {
        auto *s = m_view->rootObject()->property("controller").value<MultiController *>();
        QVERIFY(s);
        QCOMPARE(s->mode(), 4);
        for (int i = 0; i < 4; ++i)
            QTRY_VERIFY_WITH_TIMEOUT(playing(s, i), 60000);
        for (int i = 0; i < 4; ++i)
            QTRY_VERIFY_WITH_TIMEOUT(hasPicture(m_view->grabWindow(), areaOf(i)), 15000);
        shot("multi_four.png");

        // Only the selected cell is heard; a click on another moves the sound.
        QTRY_COMPARE(volumeOf(s->cell(0)->engine()), 100.0);
        for (int i : {1, 2, 3})
            QCOMPARE(volumeOf(s->cell(i)->engine()), 0.0);
        QTest::mouseClick(m_view, Qt::LeftButton, {}, areaOf(2).center());
        QTRY_COMPARE(s->selected(), 2);
        QTRY_COMPARE(volumeOf(s->cell(2)->engine()), 100.0);
        for (int i : {0, 1, 3})
            QTRY_COMPARE(volumeOf(s->cell(i)->engine()), 0.0);

        // A double click on another cell enlarges it and leaves the sound and
        // the selection where they were, also once the double-click interval
        // has passed.
        QTest::mouseDClick(m_view, Qt::LeftButton, {}, areaOf(3).center());
        QTRY_COMPARE(s->enlarged(), 3);
        QTest::qWait(2 * QGuiApplication::styleHints()->mouseDoubleClickInterval());
        QCOMPARE(s->selected(), 2);
        QCOMPARE(volumeOf(s->cell(2)->engine()), 100.0);
        QCOMPARE(volumeOf(s->cell(3)->engine()), 0.0);
        QTest::keyClick(m_view, Qt::Key_Escape);
        QCOMPARE(s->enlarged(), -1);

        // The line kills cell 1's stream: it stops moving a moment after the
        // cell connects again, then the line refuses it. The cell notices and
        // keeps trying by itself; the others never fail.
        bool othersFailed = false;
        for (int i : {0, 2, 3})
            connect(s->cell(i), &MultiCell::changed, this, [&othersFailed, c = s->cell(i)] {
                othersFailed = othersFailed || c->failureCount() > 0;
            });
        QList<qint64> before;
        for (int i : {0, 2, 3})
            before << s->cell(i)->engine()->position().count();
        const QString fault = m_demo->control + "/fault?kind=live&id=" + QString::number(m_channels[1].id);
        QVERIFY(!request(fault + "&mode=stall&seconds=1", true).isNull());
        QTRY_VERIFY_WITH_TIMEOUT(s->cell(1)->failureCount() >= 1, 30000);
        QVERIFY(!request(fault + "&mode=refuse", true).isNull());
        QTRY_VERIFY_WITH_TIMEOUT(s->cell(1)->down(), 30000);
        QTRY_VERIFY_WITH_TIMEOUT(hasPicture(m_view->grabWindow(), areaOf(0)), 5000);
        shot("multi_cell_down.png");
        QVERIFY(!request(fault + "&mode=clear", true).isNull());
        QTRY_VERIFY_WITH_TIMEOUT(s->cell(1)->started() && !s->cell(1)->down(), 40000);
        QCOMPARE(s->cell(1)->failureCount(), 0);
        QVERIFY(!othersFailed);
        for (int k = 0; k < 3; ++k) {
            const int i = QList<int>{0, 2, 3}.at(k);
            QVERIFY(s->cell(i)->started());
            QVERIFY2(s->cell(i)->engine()->position().count() > before.at(k) + 2000000,
                     "the cell stood still");
        }
        // One report for the run, named after the grid, at the maker's panel.
        const QString reports = QString::fromUtf8(request(m_demo->panel + "/fallas.php", false));
        QCOMPARE(reports.count("multipantalla"), 1);
        QVERIFY2(reports.contains("CANAL_CAIDO"), qPrintable(reports));

        // Two cells: 2 and 3 let go of their engines.
        QQuickItem *two = itemNamed(m_view->rootObject(), "mode2");
        QVERIFY(two);
        QTest::mouseClick(m_view, Qt::LeftButton, {},
                          two->mapToScene(QPointF(two->width() / 2, two->height() / 2)).toPoint());
        QTRY_COMPARE(s->mode(), 2);
        QCOMPARE(s->selected(), 0);
        QVERIFY(!s->cell(2)->engine() && !s->cell(3)->engine());
        for (int i = 0; i < 2; ++i)
            QTRY_VERIFY_WITH_TIMEOUT(hasPicture(m_view->grabWindow(), areaOf(i)), 15000);
        QTest::mouseMove(m_view, QPoint(800, 500));
        QTest::qWait(300);
        shot("multi_two.png");

        // Enter opens the picker on the selected cell; a search, Down and
        // Enter choose the first channel found, which plays in cell 0.
        QTest::keyClick(m_view, Qt::Key_Return);
        QQuickItem *search = itemNamed(m_view->contentItem(), "pickerSearch");
        QVERIFY(search);
        QTRY_VERIFY(search->hasActiveFocus());
        QString typed;
        for (QChar c : m_channels[4].name) {
            if (c.unicode() > 127 || typed.size() >= 12) break;
            typed += c;
        }
        QVERIFY(!typed.trimmed().isEmpty());
        for (QChar c : typed)
            QTest::keyClick(m_view, c.toLatin1());
        auto *picker = m_view->rootObject()->findChild<ChannelPicker *>();
        QVERIFY(picker);
        QTRY_COMPARE(picker->query(), typed);
        const qint64 first = picker->streamIdAt(0);
        QVERIFY(first > 0);
        QTest::qWait(300);
        shot("multi_picker.png");
        QTest::keyClick(m_view, Qt::Key_Down);
        QTest::keyClick(m_view, Qt::Key_Return);
        QTRY_VERIFY(s->cell(0)->channel() && s->cell(0)->channel()->id == first);
        QTRY_VERIFY_WITH_TIMEOUT(playing(s, 0), 60000);
        QCOMPARE(m_app.prefs.getInt(MultiController::channelKeyPrefix + "0").value_or(-1), first);

        // The keys are the grid's again: Escape closes and releases the cells.
        QSignalSpy closed(s, &MultiController::closeRequested);
        QTest::keyClick(m_view, Qt::Key_Escape);
        QCOMPARE(closed.size(), 1);
        for (int i = 0; i < 4; ++i)
            QVERIFY(!s->cell(i)->engine());
    }
};

QTEST_MAIN(TstMultiE2e)
#include "tst_multi_e2e.moc"
