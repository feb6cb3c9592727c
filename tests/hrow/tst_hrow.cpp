// The arithmetic behind the horizontal row: arrow flags, arrow targets and
// wheel targets, including the direction of Qt's wheel deltas.

#include <QtTest>

#include "widgets/hrow_scroll.h"

// Checks hrowFlags, hrowMoveTarget and hrowWheelTarget against tables of offsets, and the change
// signal of HRowScroll with a fixed run of updates. Each _data slot fills a table, and Qt Test
// then runs the slot of the same base name once per row, where QFETCH reads the columns by name.
// The tests share no state, so each can run alone and in any order.
class TstHRow : public QObject {
    Q_OBJECT
private slots:
    void flags_data() {
        QTest::addColumn<double>("offset");
        QTest::addColumn<double>("maxOffset");
        QTest::addColumn<bool>("left");
        QTest::addColumn<bool>("right");
        QTest::newRow("everything fits") << 0.0 << 0.0 << false << false;
        QTest::newRow("at the start") << 0.0 << 500.0 << false << true;
        // 0.8 lies less than one pixel from the start, so the left arrow stays off; below, 499.3
        // is 0.7 short of 500 and switches the right arrow off in the same way.
        QTest::newRow("within a pixel of the start") << 0.8 << 500.0 << false << true;
        QTest::newRow("in the middle") << 250.0 << 500.0 << true << true;
        QTest::newRow("within a pixel of the end") << 499.3 << 500.0 << true << false;
        QTest::newRow("at the end") << 500.0 << 500.0 << true << false;
    }
    void flags() {
        QFETCH(double, offset);
        QFETCH(double, maxOffset);
        QFETCH(bool, left);
        QFETCH(bool, right);
        const HRowFlags f = hrowFlags(offset, maxOffset);
        QCOMPARE(f.canGoLeft, left);
        QCOMPARE(f.canGoRight, right);
    }

    // The QML side redraws the arrows only on a notification.
    void notifiesOnlyOnChange() {
        HRowScroll scroll;
        QSignalSpy spy(&scroll, &HRowScroll::flagsChanged);
        scroll._update(0, 0);
        QCOMPARE(spy.count(), 0);
        scroll._update(0, 400);
        // Half a pixel leaves both flags as they were, so the two calls give one signal. At 400
        // both flags flip together, and that too has to arrive as a single signal.
        scroll._update(0.5, 400);
        QCOMPARE(spy.count(), 1);
        QVERIFY(scroll.canGoRight() && !scroll.canGoLeft());
        scroll._update(400, 400);
        QCOMPARE(spy.count(), 2);
        QVERIFY(!scroll.canGoRight() && scroll.canGoLeft());
    }

    void moveTarget_data() {
        QTest::addColumn<double>("offset");
        QTest::addColumn<double>("maxOffset");
        QTest::addColumn<int>("direction");
        QTest::addColumn<double>("width");
        QTest::addColumn<double>("target");
        // One step is three quarters of the width: 0.75 * 800 = 600. To the left, 1000 - 600 =
        // 400.
        QTest::newRow("right, three quarters") << 0.0 << 2000.0 << 1 << 800.0 << 600.0;
        QTest::newRow("left, three quarters") << 1000.0 << 2000.0 << -1 << 800.0 << 400.0;
        // 1800 + 600 would be 2400 and is cut to 2000; in the next row 100 - 600 = -500 is cut to
        // 0.
        QTest::newRow("right near the end stops there") << 1800.0 << 2000.0 << 1 << 800.0 << 2000.0;
        QTest::newRow("left near the start stops there") << 100.0 << 2000.0 << -1 << 800.0 << 0.0;
        QTest::newRow("no width yet counts 800") << 0.0 << 2000.0 << 1 << 0.0 << 600.0;
        QTest::newRow("nothing to scroll") << 0.0 << 0.0 << 1 << 800.0 << 0.0;
    }
    void moveTarget() {
        QFETCH(double, offset);
        QFETCH(double, maxOffset);
        QFETCH(int, direction);
        QFETCH(double, width);
        QFETCH(double, target);
        QCOMPARE(hrowMoveTarget(offset, maxOffset, direction, width), target);
    }

    void wheelTarget_data() {
        QTest::addColumn<double>("offset");
        QTest::addColumn<double>("maxOffset");
        QTest::addColumn<QPointF>("pixelDelta");
        QTest::addColumn<QPointF>("angleDelta");
        QTest::addColumn<double>("target"); // -1: left to the page
        QTest::newRow("row cannot scroll") << 0.0 << 0.0 << QPointF() << QPointF(0, -120) << -1.0;
        // A negative vertical delta moves the row forward, and 120 units make 100 pixels, so 100
        // becomes 200.
        QTest::newRow("wheel down scrolls on") << 100.0 << 1000.0 << QPointF() << QPointF(0, -120) << 200.0;
        QTest::newRow("wheel up scrolls back") << 100.0 << 1000.0 << QPointF() << QPointF(0, 120) << 0.0;
        // -60 sideways gives 500 + 50 = 550; the vertical 120 would have given 400.
        QTest::newRow("sideways wins over vertical")
            << 500.0 << 1000.0 << QPointF() << QPointF(-60, 120) << 550.0;
        // A touchpad sends pixels (and an angle made from them): the swipe
        // belongs to the page, sideways or not.
        QTest::newRow("touchpad swipe left to the page")
            << 500.0 << 1000.0 << QPointF(0, -30) << QPointF(0, -120) << -1.0;
        QTest::newRow("touchpad sideways swipe left to the page")
            << 500.0 << 1000.0 << QPointF(-30, 0) << QPointF(-120, 0) << -1.0;
        // -240 is worth 200 pixels, and 950 + 200 is cut to 1000.
        QTest::newRow("clamped at the end") << 950.0 << 1000.0 << QPointF() << QPointF(0, -240) << 1000.0;
    }
    void wheelTarget() {
        QFETCH(double, offset);
        QFETCH(double, maxOffset);
        QFETCH(QPointF, pixelDelta);
        QFETCH(QPointF, angleDelta);
        QFETCH(double, target);
        const auto got = hrowWheelTarget(offset, maxOffset, pixelDelta, angleDelta);
        // Real targets are cut at 0, which leaves negative values free to mean an empty result.
        if (target < 0) {
            QVERIFY(!got);
        } else {
            // A failed QVERIFY returns from the test, so an empty result is not dereferenced
            // below.
            QVERIFY(got);
            QCOMPARE(*got, target);
        }
    }
};

QTEST_GUILESS_MAIN(TstHRow)
#include "tst_hrow.moc"
