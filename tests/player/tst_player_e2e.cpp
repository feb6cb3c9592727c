// The player page end to end, under Xvfb, against the demo line: a live
// channel plays (a screenshot is kept), the arrow keys zap, the line kills the
// stream and the player reconnects by itself, and a film left part-way
// resumes there when it is opened again; on a channel with archive the
// programme on air plays from its start, seeks, and "En vivo" is live again.
//
// The demo panel runs as a child process on a free port of 127.0.0.1; its
// media cache lives in the build tree so that it is made only once.

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QtTest>
#include <clocale>
#include <qcorotimer.h>

#include "core/await.h"
#include "core/catalog.h"
#include "core/catchup.h"
#include "core/debug_log.h"
#include "core/http.h"
#include "core/motor.h"
#include "core/motor_view.h"
#include "core/native_services.h"
#include "core/session.h"
#include "core/xtream.h"
#include "demo_control.h"
#include "fake_services.h"
#include "screens/page_host.h"
#include "screens/playback.h"
#include "screens/player_controller.h"

// Runs the whole player in one process against a panel it starts as a child, reading the panel's
// address from that child's output. initTestCase builds what the tests share: a logged-in session,
// a window and a PageHost over it. A test launches a coroutine that opens a player and sets a flag
// once the page has closed, then finds the controller among the window's items and drives it with
// keys while polling its state. Control requests to the panel inject faults and read back what the
// player asked for. Each test closes its player before it ends, so the next one finds the window
// free.
extern void qml_register_types_Miravo();

using namespace std::chrono_literals;

// The services and the session are members because raw pointers to them are handed to
// NativeServices, Session and the players. They are declared before m_session, m_view and m_host,
// so they are destroyed after them.
class TstPlayerE2e : public QObject {
    Q_OBJECT

    QProcess m_demo;
    // Holds the panel's data and the catalog's cache, so a run starts from empty ones; the
    // directory is removed with this object.
    QTemporaryDir m_dir;
    QString m_xtream;
    QString m_control;
    MemoryPreferences m_prefs;
    MemoryCredentials m_creds;
    MemoryWindow m_window;
    std::unique_ptr<Session> m_session;
    std::unique_ptr<QQuickView> m_view;
    QQuickItem *m_place = nullptr;
    std::unique_ptr<PageHost> m_host; // the player over the window

    // The first output line that starts with `prefix`, waiting up to `ms`.
    QString line(const char *prefix, int ms) {
        // Gives up early when the process stops running, so a panel that dies at start does not
        // cost the full wait. Both ways out return an empty string, which the callers check.
        QElapsedTimer t;
        t.start();
        QByteArray all;
        while (t.elapsed() < ms && m_demo.state() == QProcess::Running) {
            m_demo.waitForReadyRead(200);
            all += m_demo.readAllStandardOutput();
            m_out += all;
            all.clear();
            // Searches everything printed so far, since one read may bring several lines and the
            // one wanted now may have arrived during an earlier call. The first match from the
            // start of the output wins.
            for (const QByteArray &l : m_out.split('\n'))
                if (l.startsWith(prefix)) return QString::fromUtf8(l).trimmed();
        }
        return {};
    }
    // The panel's whole output, never trimmed; it is also the failure message when the media does
    // not get ready.
    QByteArray m_out;

    // A player page is recognised by its "controller" property. Null means no player is open,
    // which the tests use both to wait for a page and to check that it has gone; with several
    // open, the last child wins.
    PlayerController *openScreen() {
        PlayerController *found = nullptr;
        for (QQuickItem *child : m_view->contentItem()->childItems())
            if (auto *s = child->property("controller").value<PlayerController *>()) found = s;
        return found;
    }

    static bool hasPicture(const QImage &img) {
        // Something other than one flat colour in the middle band.
        QSet<QRgb> colours;
        // Samples every 16th pixel of the middle half: a 960x540 grab gives 30 columns by 17 rows,
        // 510 samples. An empty image gives none and so counts as no picture.
        for (int x = img.width() / 4; x < img.width() * 3 / 4; x += 16)
            for (int y = img.height() / 4; y < img.height() * 3 / 4; y += 16)
                colours.insert(img.pixel(x, y));
        // Five colours are the least that pass, so a blank page with a few flat areas is not taken
        // for video.
        return colours.size() > 4;
    }

    // Blocks until the panel answers. A failed request or a status other than 200 gives an empty
    // object, whose missing arrays read as empty.
    QJsonObject controlGet(const QString &path) {
        const HttpResponse r = awaitSync(Http::get(QUrl(m_control + path), {}, std::chrono::seconds(10)));
        return r.ok && r.status == 200 ? QJsonDocument::fromJson(r.body).object() : QJsonObject();
    }

private slots:
    void initTestCase() {
        // On Unix the Qt application object takes over the environment's locale, and under one
        // with a decimal comma the C library would misread numbers such as "1.5". This has to come
        // after that object exists, and it does: QTEST_MAIN creates it before the slots run.
        std::setlocale(LC_NUMERIC, "C");
        Motor::setExtraOptions({{QStringLiteral("ao"), QStringLiteral("null")}});
        DebugLog::setSink([](const QString &) {});
        // These have to be the defaults before a controller is created. With 3 s of buffering
        // tolerated and 1 s before a reconnection, the faults below show well within the 30 s
        // waits.
        RecoveryTimings fast;
        fast.reconnect = 1000ms;
        fast.buffering = 3000ms;
        fast.liveWatchdog = 8000ms;
        PlayerController::defaultTimings = fast;

        QDir().mkpath(QStringLiteral(DEMO_MEDIA_DIR));
        m_demo.setProgram(QStringLiteral(DEMO_PANEL_BIN));
        // Port 0 lets the system pick a free port, so the address is known only once the panel
        // prints it.
        m_demo.setArguments(
            {"--port", "0", "--data-dir", m_dir.filePath("data"), "--media-dir", DEMO_MEDIA_DIR});
        m_demo.start();
        QVERIFY(m_demo.waitForStarted(30000));
        // Drops the 8 characters of "xtream: ". If no line came, mid() of an empty string is empty
        // too, and the next check fails.
        m_xtream = line("xtream: ", 30000).mid(8);
        QVERIFY(!m_xtream.isEmpty());
        m_control = m_xtream + "/control";
        // Up to four minutes, because a first run has to make the clips; later runs find them in
        // the media directory.
        QVERIFY2(!line("media: ready", 240000).isEmpty(), m_out.constData());

        NativeServices::registerPreferences(&m_prefs);
        NativeServices::registerWindowManager(&m_window);
        m_session = std::make_unique<Session>(nullptr, &m_prefs, &m_creds);
        // Login needs the panel's address, so it comes after the output has been read; the tests
        // take their lists from this session.
        awaitSync(m_session->login("demo", "demo", m_xtream));
        QCOMPARE(m_session->state(), Session::loggedIn);

        qml_register_types_Miravo();
        m_view = std::make_unique<QQuickView>();
        m_view->engine()->addImportPath(QStringLiteral("qrc:/"));
        m_view->setResizeMode(QQuickView::SizeRootObjectToView);
        m_view->resize(960, 540);
        QQmlComponent root(m_view->engine());
        root.setData("import QtQuick\nRectangle { color: \"#030A1F\" }", QUrl());
        m_place = qobject_cast<QQuickItem *>(root.create());
        QVERIFY(m_place);
        m_view->setContent(QUrl(), nullptr, m_place);
        // Pages go over the view's content item, which is why openScreen() searches the children
        // of that item.
        m_host = std::make_unique<PageHost>(m_view->engine(), nullptr, m_view->contentItem(), nullptr);
        m_view->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_view.get()));
    }

    void cleanupTestCase() {
        // The host goes first because it was given the view's engine and content item. The
        // services are unregistered last, when no page is left to use them.
        m_host.reset();
        m_view.reset();
        m_demo.kill();
        m_demo.waitForFinished(10000);
        NativeServices::registerPreferences(nullptr);
        NativeServices::registerWindowManager(nullptr);
        DebugLog::setSink(nullptr);
    }

    void liveZapAndReconnect() {
        const QByteArray list =
            awaitSync(m_session->xtream()._get({{"action", "get_live_streams"}})).toUtf8();
        QList<LiveChannel> channels = LiveChannel::listFrom(list.toStdString());
        QVERIFY(channels.size() >= 3);
        // Three channels are enough to tell a zap from a wrap: down from 0 must give 1, and up
        // must give 0 again.
        channels = channels.mid(0, 3);

        bool closed = false;
        // The lambda captures nothing on purpose: captures live in the lambda object, which may be
        // gone when the coroutine resumes, while parameters are kept in the coroutine's frame.
        // `done` points to a local, so the test has to see the page closed before it returns.
        auto run = [](PageHost *host, Playback::Stores stores, QList<LiveChannel> ch,
                      bool *done) -> QCoro::Task<> {
            co_await Playback::live(host, stores, ch, 0);
            *done = true;
        };
        // Not awaited here, because the test has to go on driving the window while the page is
        // open; `closed` reports the end.
        auto task = run(m_host.get(), Playback::Stores{m_session.get(), nullptr, nullptr}, channels, &closed);
        QTRY_VERIFY_WITH_TIMEOUT(openScreen(), 5000);
        PlayerController *screen = openScreen();
        QTRY_VERIFY_WITH_TIMEOUT(screen->started(), 30000);
        auto *view = screen->parent()->findChild<MotorView *>();
        QVERIFY(view);
        // Three stages, each closer to the screen: the player reports a start, the view has a
        // frame, and the grabbed window shows more than flat colour.
        QTRY_VERIFY_WITH_TIMEOUT(view->hasFrame(), 30000);
        QTRY_VERIFY_WITH_TIMEOUT(hasPicture(m_view->grabWindow()), 10000);
        const QString shots = qEnvironmentVariable("MIRAVO_SHOTS", QStringLiteral(DEMO_MEDIA_DIR "/.."));
        m_view->grabWindow().save(shots + "/player_live.png");

        // Zap down and back up with the keys.
        QTest::keyClick(m_view.get(), Qt::Key_Down);
        QCOMPARE(screen->currentIndex(), 1);
        QTRY_VERIFY_WITH_TIMEOUT(screen->started(), 30000);
        QTest::keyClick(m_view.get(), Qt::Key_Up);
        QCOMPARE(screen->currentIndex(), 0);
        QTRY_VERIFY_WITH_TIMEOUT(screen->started(), 30000);

        // The line kills the stream of the second channel: it stops moving
        // a moment after the player connects, and then the line refuses it.
        // The player notices and keeps trying on its own.
        const QString id = QString::number(channels.at(1).id);
        const QString fault = m_control + "/fault?kind=live&id=" + id;
        // Set while channel 0 is playing, so the fault is in place when the zap connects to
        // channel 1.
        QVERIFY(postControl(fault + "&mode=stall&seconds=2"));
        QTest::keyClick(m_view.get(), Qt::Key_Down);
        QCOMPARE(screen->currentIndex(), 1);
        QTRY_VERIFY_WITH_TIMEOUT(screen->started(), 30000);
        QTRY_VERIFY_WITH_TIMEOUT(screen->recovery().failureCount() >= 1, 30000); // buffering too long
        // Takes over from the stall once a first failure has been counted, so that the next
        // attempt is turned away and the page shows the line as down.
        QVERIFY(postControl(fault + "&mode=refuse"));
        QTRY_VERIFY_WITH_TIMEOUT(screen->downView(), 30000); // the reconnection failed too
        // The line comes back: the player is playing again by itself.
        QVERIFY(postControl(fault + "&mode=clear"));
        QTRY_VERIFY_WITH_TIMEOUT(screen->started() && !screen->downView(), 30000);
        // A successful return clears the count, so a later drop starts from zero. The index shows
        // that recovery stayed on the same channel.
        QCOMPARE(screen->recovery().failureCount(), 0);
        QCOMPARE(screen->currentIndex(), 1);

        // Escape closes the page and the launch completes.
        QTest::keyClick(m_view.get(), Qt::Key_Escape);
        QTRY_VERIFY_WITH_TIMEOUT(closed, 5000);
        QVERIFY(!openScreen());
    }

    void startOverThenLive() {
        Catalog catalog(m_session.get());
        catalog.setCacheRoot(m_dir.filePath("cache"));
        awaitSync(catalog.ensureLoaded());
        // Holds a pointer to the catalog, so it is declared after it and destroyed before it.
        Catchup catchup(m_session.get(), &catalog, nullptr, &m_prefs);
        // A channel with archive whose programme on air began a while ago,
        // so that a step forward stays inside what has aired.
        const qint64 now = QDateTime::currentSecsSinceEpoch();
        QList<LiveChannel> shown;
        QJsonObject onAir;
        for (const LiveChannel &c : catalog.allLive()) {
            if (c.archiveDays() <= 0 || c.epgChannelId.isEmpty()) continue;
            const QJsonObject o = controlGet(QStringLiteral("/guide?stream_id=%1").arg(c.id));
            // Playback may be almost 60 s in when the step forward comes, and the step must gain
            // at least 50 s. That needs some 110 s already aired, and 180 leaves a margin.
            if (now - o["start"].toInteger() < 180) continue;
            shown = {c};
            onAir = o;
            break;
        }
        QVERIFY(!shown.isEmpty());
        // Adds one other channel behind it; the archive channel stays at index 0, the one opened.
        for (const LiveChannel &c : catalog.allLive())
            if (c.id != shown.first().id && shown.size() < 2) shown << c;
        QVERIFY(postControl(m_control + "/archive"));

        bool closed = false;
        auto run = [](PageHost *host, Playback::Stores stores, QList<LiveChannel> ch,
                      bool *done) -> QCoro::Task<> {
            co_await Playback::live(host, stores, ch, 0);
            *done = true;
        };
        Playback::Stores stores{m_session.get()};
        stores.catchup = &catchup;
        auto task = run(m_host.get(), stores, shown, &closed);
        QTRY_VERIFY_WITH_TIMEOUT(openScreen(), 5000);
        PlayerController *screen = openScreen();
        QTRY_VERIFY_WITH_TIMEOUT(screen->started(), 30000);
        // Kept to prove later that "En vivo" goes back to this very address.
        const QString liveUrl = screen->recovery().item().url;
        // The short guide names the programme on air.
        QTRY_VERIFY_WITH_TIMEOUT(screen->canStartOver(), 10000);

        // "Desde el inicio": the programme's start, asked for whole.
        QTest::keyClick(m_view.get(), Qt::Key_I);
        QTRY_VERIFY_WITH_TIMEOUT(screen->catchup() && screen->started(), 30000);
        QVERIFY(screen->engine()->positionSeconds() < 60);
        const QJsonArray asked = controlGet("/archive")["requests"].toArray();
        QVERIFY(!asked.isEmpty());
        const QJsonObject last = asked.last().toObject();
        QCOMPARE(last["stream_id"].toInteger(), shown.first().id);
        // The address carries whole minutes, so the start is rounded down: 1700000090 / 60 * 60
        // gives 1700000040. The programme the panel matched to it must still have the exact start.
        QCOMPARE(last["start_unix"].toInteger(), onAir["start"].toInteger() / 60 * 60);
        QCOMPARE(last["programme"]["start"].toInteger(), onAir["start"].toInteger());
        QCOMPARE(last["minutes"].toInt(),
                 CatchupAddress::minutes(onAir["start"].toInteger(), onAir["stop"].toInteger()));
        const QString shots = qEnvironmentVariable("MIRAVO_SHOTS", QStringLiteral(DEMO_MEDIA_DIR "/.."));
        QTest::mouseMove(m_view.get(), QPoint(480, 300)); // the bars come up
        QTest::mouseMove(m_view.get(), QPoint(500, 320));
        // A fixed wait for the screenshot; no check rests on it.
        QTest::qWait(400);
        m_view->grabWindow().save(shots + "/player_catchup.png");

        // A step forward inside the programme.
        const double before = screen->engine()->positionSeconds();
        QTest::keyClick(m_view.get(), Qt::Key_Right, Qt::ShiftModifier);
        // A lower bound, since playback goes on while the test polls.
        QTRY_VERIFY_WITH_TIMEOUT(screen->engine()->positionSeconds() >= before + 50, 10000);
        QVERIFY(screen->catchup());

        // "En vivo".
        QTest::keyClick(m_view.get(), Qt::Key_V);
        QVERIFY(!screen->catchup());
        QTRY_VERIFY_WITH_TIMEOUT(screen->live() && screen->started(), 30000);
        // Live again means the original stream, not an archive address that has caught up.
        QCOMPARE(screen->recovery().item().url, liveUrl);
        m_view->grabWindow().save(shots + "/player_live_archive.png");

        QTest::keyClick(m_view.get(), Qt::Key_Escape);
        QTRY_VERIFY_WITH_TIMEOUT(closed, 5000);
    }

    void filmResumesWhereItWasLeft() {
        // A film of the long clip (four minutes).
        const Xtream x = m_session->xtream();
        const QByteArray list = awaitSync(x._get({{"action", "get_vod_streams"}})).toUtf8();
        const QList<Movie> movies = Movie::listFrom(list.toStdString());
        std::optional<Movie> film;
        // One blocking request per film, so the search stops after 30.
        for (const Movie &m : movies.mid(0, 30)) {
            const VodInfo info = awaitSync(x.vodInfo(m.id));
            // Hours and minutes, so 00:04:00 to 00:04:59 match.
            if (info.duration.startsWith("00:04")) {
                film = m;
                break;
            }
        }
        QVERIFY(film);

        // Empty until a report comes, which tells "never reported" from "reported at zero". It
        // outlives the block because the callback writes to it by reference.
        std::optional<std::chrono::microseconds> saved;
        {
            bool closed = false;
            PlayItem it = Playback::movieItem(*m_session, nullptr, *film, false);
            it.onProgress = [&saved](std::chrono::microseconds p, std::chrono::microseconds) { saved = p; };
            auto run = [](PageHost *host, PlayItem it, bool *done) -> QCoro::Task<> {
                QList<PlayItem> items{it};
                co_await PlayerController::open(host, items, 0, {}, PlayerEnv{});
                *done = true;
            };
            auto task = run(m_host.get(), it, &closed);
            QTRY_VERIFY_WITH_TIMEOUT(openScreen(), 5000);
            PlayerController *screen = openScreen();
            QStringList errors;
            connect(screen->engine(), &PlayerEngine::errorOccurred, this,
                    [&errors](const QString &e) { errors << e; });
            QTRY_VERIFY_WITH_TIMEOUT(screen->started(), 30000);
            QVERIFY2(errors.isEmpty(), qPrintable(errors.join('\n')));
            screen->seekTo(100);
            QTRY_VERIFY_WITH_TIMEOUT(screen->engine()->positionSeconds() >= 100, 30000);
            QTest::keyClick(m_view.get(), Qt::Key_Escape); // stopped here
            QTRY_VERIFY_WITH_TIMEOUT(closed, 5000);
        }
        QVERIFY(saved);
        // The seek sets the lower bound. The upper one leaves 30 s for playback between the seek
        // and the close, and lies far from the end at 240 s, so a film that ran on would fail.
        QVERIFY(*saved >= 100s && *saved < 130s);
        const auto leftAt = *saved;

        {
            bool closed = false;
            PlayItem it = Playback::movieItem(*m_session, nullptr, *film, false);
            // The place is handed over directly, so this checks that the player honours a start,
            // not that a store remembers it.
            it.start = leftAt;
            auto run = [](PageHost *host, PlayItem it, bool *done) -> QCoro::Task<> {
                QList<PlayItem> items{it};
                co_await PlayerController::open(host, items, 0, {}, PlayerEnv{});
                *done = true;
            };
            auto task = run(m_host.get(), it, &closed);
            QTRY_VERIFY_WITH_TIMEOUT(openScreen(), 5000);
            PlayerController *screen = openScreen();
            QTRY_VERIFY_WITH_TIMEOUT(screen->started(), 30000);
            // Allows for a start landing slightly early: left at 101.4 s, anything from 100.4 s
            // passes.
            QVERIFY(screen->engine()->position() >= leftAt - 1s);
            screen->_close();
            QTRY_VERIFY_WITH_TIMEOUT(closed, 5000);
        }
    }
};

// Supplies main() with the application object. The .moc include that follows is needed because the
// Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(TstPlayerE2e)
#include "tst_player_e2e.moc"
