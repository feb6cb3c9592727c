// The ads layer's schedule, limits and placement, on a manual clock; and the
// real QML layer loading its image over HTTP from 127.0.0.1.

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QtTest>

#include "core/ad_overlay_controller.h"
#include "media_server.h"
#include "player_fakes.h"
#include "quick_items.h"

// Qt's build tooling generates this function for the QML module. Calling it by name registers the
// module's types, and the reference also makes the linker keep them if they come from a static
// library.
extern void qml_register_types_Miravo();

// The table tests check AdsConfig alone, with no clock. The schedule tests drive a controller
// through Layer, where loads are answered at once, and oneImageEveryTurn runs the QML item with a
// real load and a real fade.
class TstAds : public QObject {
    Q_OBJECT

    static Json block(const QString &text) { return *parseJson(text.toUtf8()); }

    // A controller with its clock and a loader that answers inside the request itself. When
    // advance() returns, the image is therefore already shown or skipped, and asked holds each
    // address requested, failed ones included.
    struct Layer {
        // Declared before the controller so that it is destroyed after it; the controller cancels
        // its timers as it goes.
        ManualTimers timers;
        AdOverlayController c;
        QStringList asked;
        explicit Layer(const Json &b, bool loadsSucceed = true) {
            c.setTimers(&timers);
            QObject::connect(&c, &AdOverlayController::loadRequested,
                             [this, loadsSucceed](const QString &url) {
                                 asked << url;
                                 c.imageLoaded(url, loadsSucceed);
                             });
            // Comes last because an enabled block starts the first delay: the manual clock and the
            // loader must be in place by then.
            c.setBlockJson(b);
        }
    };

private slots:
    void initTestCase() { qml_register_types_Miravo(); }
    // The counter that picks the next image is shared by all controllers and outlives them.
    // Without the reset, the addresses a test expects would depend on the tests run before it.
    void init() { AdOverlayController::setImageCounter(0); }

    void limits_data() {
        QTest::addColumn<QString>("json");
        QTest::addColumn<QString>("expected"); // active first every show size left top
        // The backslashes reach the parser, since the literals are raw; in JSON "\/" is just a
        // slash. Left and top both 0 mean the bottom right corner.
        QTest::newRow("defaults") << R"({"enabled":true,"images":["http:\/\/a/1.png"]})"
                                  << "1 20 5 15 30 0 0";
        // Each value is raised to its lower limit: the first delay from 1 to 3, the interval from
        // 0 to 1, the showing time from -4 to 3, the size from 2 to 10.
        QTest::newRow("low limits")
            << R"({"enabled":true,"images":["https:\/\/a"],"first_delay_seconds":1,"every_minutes":0,"show_seconds":-4,"size_percent":2})"
            << "1 3 1 3 10 0 0";
        // Each value is brought down to its upper limit: 99999 to 3600, 9000 to 600, 700 to 600
        // and 80 to 60.
        QTest::newRow("high limits")
            << R"({"enabled":true,"images":["https:\/\/a"],"first_delay_seconds":99999,"every_minutes":9000,"show_seconds":700,"size_percent":80})"
            << "1 3600 600 600 60 0 0";
        // Text holding a number counts as that number. Text that holds none gives the default, 15,
        // and not the lower limit, 3.
        QTest::newRow("numbers as text, malformed")
            << R"({"enabled":true,"images":["http:\/\/a"],"every_minutes":"2","show_seconds":"x"})"
            << "1 20 2 15 30 0 0";
        QTest::newRow("enabled must be true itself") << R"({"enabled":"true","images":["http:\/\/a"]})"
                                                     << "0 20 5 15 30 0 0";
        // A path without a host, an empty text, a number and an ftp address are all dropped. With
        // no image left the ads are inactive, though enabled is true.
        QTest::newRow("unusable images") << R"({"enabled":true,"images":["/img/a.png","",5,"ftp:\/\/x"]})"
                                         << "0 20 5 15 30 0 0";
        // The corner is read even when the ads are off, so these blocks need neither enabled nor
        // images.
        QTest::newRow("top left") << R"({"position":"top_left"})"
                                  << "0 20 5 15 30 1 1";
        QTest::newRow("bottom left") << R"({"position":"bottom_left"})"
                                     << "0 20 5 15 30 1 0";
        QTest::newRow("top right") << R"({"position":"top_right"})"
                                   << "0 20 5 15 30 0 1";
        QTest::newRow("not an object") << R"([1,2])"
                                       << "0 20 5 15 30 0 0";
    }
    void limits() {
        QFETCH(QString, json);
        QFETCH(QString, expected);
        const AdsConfig c = AdsConfig::fromJson(block(json));
        // The three flags print as 1 or 0, which lets one line of text compare the whole
        // configuration.
        const QString got = QStringList{QString::number(c.active()),     QString::number(c.firstDelaySeconds),
                                        QString::number(c.everyMinutes), QString::number(c.showSeconds),
                                        QString::number(c.sizePercent),  QString::number(c.left()),
                                        QString::number(c.top())}
                                .join(' ');
        QCOMPARE(got, expected);
    }

    void placement_data() {
        QTest::addColumn<QString>("position");
        QTest::addColumn<int>("size");
        QTest::addColumn<QSizeF>("image");
        QTest::addColumn<QRectF>("rect"); // layer 1000 x 500
        // 30 % of the width of 1000 is 300, so the 600 x 300 image is halved to 300 x 150. Margins
        // of 20 at the right and 60 at the bottom put it at 680, 290.
        QTest::newRow("bottom right, 30 %")
            << "bottom_right" << 30 << QSizeF(600, 300) << QRectF(680, 500 - 60 - 150, 300, 150);
        QTest::newRow("top left") << "top_left" << 30 << QSizeF(600, 300) << QRectF(20, 20, 300, 150);
        // The box is 600 wide and 300 high, 60 % of each side. The image, twice as wide as high,
        // meets both limits at once when halved.
        QTest::newRow("tall box limit: 60 % of the height")
            << "top_right" << 60 << QSizeF(1200, 600) << QRectF(1000 - 20 - 600, 20, 600, 300);
        // The box would allow a width of 300, but an image is only ever shrunk, so 200 x 100 stays
        // and lands at 780, 340.
        QTest::newRow("a small image keeps its size")
            << "bottom_right" << 30 << QSizeF(200, 100) << QRectF(1000 - 20 - 200, 500 - 60 - 100, 200, 100);
    }
    void placement() {
        QFETCH(QString, position);
        QFETCH(int, size);
        QFETCH(QSizeF, image);
        QFETCH(QRectF, rect);
        AdsConfig c;
        c.position = position;
        c.sizePercent = size;
        QCOMPARE(c.placement(1000, 500, image.width(), image.height()), rect);
    }

    // Uses the default times: first turn at 20 s, 15 s on screen, a turn every 5 minutes. Each
    // limit is checked one millisecond before and exactly on it.
    void cyclesThroughTheImages() {
        Layer l(block(R"({"enabled":true,"images":["http:\/\/a/1","http:\/\/a/2","http:\/\/a/3"]})"));
        l.timers.advance(19999);
        QVERIFY(l.asked.isEmpty());
        l.timers.advance(1);
        QCOMPARE(l.asked, QStringList{"http://a/1"});
        QVERIFY(l.c.shown());
        l.timers.advance(14999);
        QVERIFY(l.c.shown());
        l.timers.advance(1);
        QVERIFY(!l.c.shown());
        QCOMPARE(l.c.currentImage(), QStringLiteral("http://a/1")); // kept while hidden
        // The second turn is five minutes after the first began.
        l.timers.advance(5 * 60000 - 15000 - 1);
        // The clock stands at 20000 + 15000 + 284999 = 319999 ms; the second turn is due at
        // 320000.
        QCOMPARE(l.asked.size(), 1);
        l.timers.advance(1);
        QCOMPARE(l.asked, (QStringList{"http://a/1", "http://a/2"}));
        // A new layer (another channel) goes on with the next image.
        Layer other(block(R"({"enabled":true,"images":["http:\/\/a/1","http:\/\/a/2","http:\/\/a/3"]})"));
        // This layer's own clock starts at 0, so it waits a full first delay. Two images have been
        // asked for by then, hence the third.
        other.timers.advance(20000);
        QCOMPARE(other.asked, QStringList{"http://a/3"});
    }

    // A load that fails is not retried within its turn. The next request comes a full interval
    // after the failed one, at 80 s, and with a single image it asks for the same address.
    void failedLoadSkipsTheTurn() {
        Layer l(block(R"({"enabled":true,"images":["http:\/\/a/1"],"every_minutes":1})"), false);
        l.timers.advance(20000);
        QCOMPARE(l.asked.size(), 1);
        QVERIFY(!l.c.shown());
        l.timers.advance(60000);
        QCOMPARE(l.asked.size(), 2); // the cycle goes on
    }

    void switchingOffAndOn() {
        const Json on = block(R"({"enabled":true,"images":["http:\/\/a/1"]})");
        Layer l(on);
        l.timers.advance(20000);
        QVERIFY(l.c.shown());
        l.c.setBlockJson(block(R"({"enabled":false,"images":["http:\/\/a/1"]})"));
        QVERIFY(!l.c.shown()); // hidden at once
        // An hour would have held twelve turns of five minutes.
        l.timers.advance(3600000);
        QCOMPARE(l.asked.size(), 1); // and the cycle stopped
        l.c.setBlockJson(on);
        // Counted from the moment of switching on again, and not from the old schedule.
        l.timers.advance(19999);
        QCOMPARE(l.asked.size(), 1);
        l.timers.advance(1);
        QCOMPARE(l.asked.size(), 2); // a new first delay
    }

    // The QML layer with its one image: shown at the first turn, faded out,
    // and shown again at the second (the same address must load again),
    // drawn at its own size in a box that could hold it larger.
    void oneImageEveryTurn() {
        ManualTimers timers; // outlives the layer, which cancels its timers as it goes
        QTemporaryDir dir;
        QImage picture(40, 20, QImage::Format_RGB32);
        picture.fill(Qt::red);
        QVERIFY(picture.save(dir.filePath(QStringLiteral("ad.png"))));
        MediaServer server(dir.path());
        QQuickWindow window;
        window.resize(800, 600);
        QQmlEngine engine;
        // Lets "import Miravo" find the module in the program's resources.
        engine.addImportPath(QStringLiteral("qrc:/"));
        QQmlComponent component(&engine);
        component.setData("import QtQuick\nimport Miravo\nAdOverlay { width: 800; height: 600 }", QUrl());
        // Declared after the clock, the window and the engine, so it is destroyed before them.
        std::unique_ptr<QQuickItem> layer(qobject_cast<QQuickItem *>(component.create()));
        QVERIFY2(layer, qPrintable(component.errorString()));
        // Without a place in the window's item tree the layer would not be drawn.
        layer->setParentItem(window.contentItem());
        window.show();
        auto *schedule = controllerIn<AdOverlayController>(layer.get());
        QVERIFY(schedule);
        // Must come before the block is set: the block starts the schedule, which has to count on
        // this clock from its first delay.
        schedule->setTimers(&timers);
        const QString url = server.url(QStringLiteral("/media/ad.png"));
        layer->setProperty("block", QVariantMap{{"enabled", true},
                                                {"images", QVariantList{url}},
                                                {"first_delay_seconds", 3},
                                                {"every_minutes", 1},
                                                {"show_seconds", 5}});
        QQuickItem *ad = itemNamed(layer.get(), QStringLiteral("adImage"));
        QVERIFY(ad);

        for (int turn = 1; turn <= 2; ++turn) {
            // Turn 1 begins at 3000 ms and ends at 8000; 55000 more reach 63000, one minute after
            // it began.
            timers.advance(turn == 1 ? 3000 : 60000 - 5000);
            // The load and the fade take real time, so they are waited for, while the manual clock
            // stands still and cannot end the turn early.
            QTRY_VERIFY2(schedule->shown(), qPrintable(QStringLiteral("turn %1").arg(turn)));
            QTRY_COMPARE(ad->opacity(), 1.0);
            QCOMPARE(ad->size(), QSizeF(40, 20));
            // That is 744, 524. The margins here are 16 and 56, against 20 and 60 in the 1000 x
            // 500 layer of placement_data.
            QCOMPARE(ad->position(), QPointF(800 - 16 - 40, 600 - 56 - 20));
            timers.advance(5000);
            QVERIFY(!schedule->shown());
            QTRY_COMPARE(ad->opacity(), 0.0);
        }
    }

    // An empty list with enabled still true is not a switching off: nothing stops until the turn
    // at 320 s finds no image and ends the cycle. Only going from disabled to enabled starts a new
    // one, as switchingOffAndOn shows.
    void imagesRemovedWhileEnabled() {
        Layer l(block(R"({"enabled":true,"images":["http:\/\/a/1"]})"));
        l.timers.advance(20000);
        l.c.setBlockJson(block(R"({"enabled":true,"images":[]})"));
        l.timers.advance(3600000);
        QCOMPARE(l.asked.size(), 1); // the next turn found it disabled; no more
        // Other changes wait for the next turn: a new image list alone does
        // not restart the cycle.
        l.c.setBlockJson(block(R"({"enabled":true,"images":["http:\/\/a/2"]})"));
        l.timers.advance(3600000);
        QCOMPARE(l.asked.size(), 1);
    }
};

// Creates an application with a GUI, which the QQuickWindow above needs.
QTEST_MAIN(TstAds)
#include "tst_ads.moc"
