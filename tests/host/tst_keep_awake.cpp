// The display is kept awake while a film plays and let go when it stops: the
// host's hold against a stand-in org.freedesktop.ScreenSaver registered on
// the test's session bus (its own connection, so every call crosses the bus
// daemon as a real screen saver's would), with a real libmpv engine playing
// a clip served on 127.0.0.1.

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusMessage>
#include <QtTest>
#include <clocale>

#include "core/debug_log.h"
#include "core/motor.h"
#include "fake_services.h"
#include "host_keep_awake.h"
#include "media_server.h"
#include "screens/player_controller.h"

// Stands in for the desktop's screen saver: each granted Inhibit puts a cookie in `held`,
// UnInhibit takes it out, and both log to `calls`, so a test can check what is held now as well as
// the order of requests. The class info fixes the D-Bus interface name, which would otherwise be
// derived from the class name. Calls arrive through the event loop, so tests have to wait for
// their effects rather than read the fields straight away.
class ScreenSaverStandIn : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ScreenSaver")

public:
    QSet<uint> held;
    QStringList calls;        // "Inhibit <app>", "UnInhibit <cookie>"
    bool holdAnswers = false; // keep Inhibit's answer back until answer()
    QList<QDBusMessage> waiting;
    uint lastGranted = 0;

    // Matches by prefix, so "Inhibit " does not also count the "UnInhibit" entries.
    int count(const char *method) const {
        return int(std::count_if(calls.cbegin(), calls.cend(),
                                 [method](const QString &c) { return c.startsWith(QLatin1String(method)); }));
    }

    // Grants every call kept back, each with its own cookie, and replies over the connection named
    // by `m_bus`, the one that received them. The cookies enter `held` here, before the caller has
    // read its reply.
    void answer() {
        for (const QDBusMessage &m : std::as_const(waiting))
            QDBusConnection(m_bus).send(m.createReply(grant()));
        waiting.clear();
    }

    QString m_bus;

public slots:
    uint Inhibit(const QString &application, const QString &reason) {
        Q_UNUSED(reason);
        calls << QStringLiteral("Inhibit ") + application;
        if (holdAnswers) {
            // Stops Qt from replying with the return value, so the 0 below never reaches the
            // caller. The message is stored because `answer()` needs it to address the reply.
            setDelayedReply(true);
            waiting << message();
            return 0;
        }
        return grant();
    }
    void UnInhibit(uint cookie) {
        calls << QStringLiteral("UnInhibit %1").arg(cookie);
        held.remove(cookie);
    }

private:
    uint grant() {
        // Incremented first, so the first cookie is 1. `init()` leaves the counter alone, so a
        // cookie from one test is not reused in the next.
        held.insert(++lastGranted);
        return lastGranted;
    }
};

class TstKeepAwake : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    std::unique_ptr<MediaServer> m_server;
    ScreenSaverStandIn m_saver;
    MemoryPreferences m_prefs;
    MemoryWindow m_window;

    static PlayItem film(const QString &url) {
        PlayItem it;
        it.title = QStringLiteral("Película");
        it.url = url;
        return it;
    }

private slots:
    void initTestCase() {
        // libmpv needs the C numeric locale, and the Qt application object has already applied the
        // environment's by the time this runs.
        std::setlocale(LC_NUMERIC, "C");
        Motor::setExtraOptions({{QStringLiteral("ao"), QStringLiteral("null")}});
        DebugLog::setSink([](const QString &) {});
        QVERIFY(m_dir.isValid());
        QVERIFY(makeTestClip(m_dir.filePath(QStringLiteral("long.mp4")), 30));
        QVERIFY(makeTestClip(m_dir.filePath(QStringLiteral("short.mp4")), 2));
        m_server = std::make_unique<MediaServer>(m_dir.path());

        m_saver.m_bus = QStringLiteral("screensaver-stand-in");
        // The named connection outlives this local handle; it stays open until `cleanupTestCase()`
        // disconnects it by name.
        QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, m_saver.m_bus);
        QVERIFY2(bus.isConnected(), "no session bus: run under dbus-run-session");
        QVERIFY2(bus.registerService(QStringLiteral("org.freedesktop.ScreenSaver")),
                 qPrintable(bus.lastError().message()));
        QVERIFY(bus.registerObject(QStringLiteral("/org/freedesktop/ScreenSaver"), &m_saver,
                                   QDBusConnection::ExportAllSlots));
        NativeServices::registerPreferences(&m_prefs);
        NativeServices::registerWindowManager(&m_window);
    }
    void cleanupTestCase() {
        NativeServices::registerPreferences(nullptr);
        NativeServices::registerWindowManager(nullptr);
        NativeServices::registerKeepAwake(nullptr);
        QDBusConnection::disconnectFromBus(m_saver.m_bus);
        DebugLog::setSink(nullptr);
    }
    void init() {
        m_saver.held.clear();
        m_saver.calls.clear();
        m_saver.holdAnswers = false;
    }

    // Rows: the clip, and how playback stops.
    void followsPlayback_data() {
        QTest::addColumn<QString>("clip");
        QTest::addColumn<QString>("stop");
        QTest::newRow("the viewer pauses, then plays on") << "long.mp4"
                                                          << "pause";
        // This row waits for playback to run out, hence the short clip; the other two act while
        // the film is still playing.
        QTest::newRow("the film ends") << "short.mp4"
                                       << "end";
        QTest::newRow("the page closes") << "long.mp4"
                                         << "close";
    }
    void followsPlayback() {
        QFETCH(QString, clip);
        QFETCH(QString, stop);
        HostKeepAwake awake;
        NativeServices::registerKeepAwake(&awake);
        auto screen =
            std::make_unique<PlayerController>(QList<PlayItem>{film(m_server->url("/media/" + clip))}, 0,
                                               PlayerController::EpgFetcher{}, PlayerEnv{});

        QTRY_COMPARE_WITH_TIMEOUT(m_saver.held.size(), 1, 30000);
        QCOMPARE(m_saver.calls.first(), QStringLiteral("Inhibit Miravo TV"));
        // Copied now because the release removes it from the set, and the checks below need its
        // number.
        const uint cookie = *m_saver.held.cbegin();

        if (stop == QLatin1String("pause")) {
            QVERIFY(screen->handleKey(Qt::Key_Space, 0));
            QTRY_VERIFY_WITH_TIMEOUT(m_saver.held.isEmpty(), 10000);
            QCOMPARE(m_saver.calls.last(), QStringLiteral("UnInhibit %1").arg(cookie));
            // The same key resumes playback, which must bring a new hold: the first cookie has
            // already been given back.
            QVERIFY(screen->handleKey(Qt::Key_Space, 0));
            QTRY_COMPARE_WITH_TIMEOUT(m_saver.held.size(), 1, 10000);
        } else if (stop == QLatin1String("end")) {
            QTRY_VERIFY_WITH_TIMEOUT(m_saver.held.isEmpty(), 30000);
            QCOMPARE(m_saver.calls.last(), QStringLiteral("UnInhibit %1").arg(cookie));
        }
        // For "close" this is the stop under test; for "pause" it ends the second hold; after
        // "end" nothing is held any more.
        screen.reset();
        QTRY_VERIFY_WITH_TIMEOUT(m_saver.held.isEmpty(), 10000);
        NativeServices::registerKeepAwake(nullptr);
        // Every hold asked for was given back.
        QCOMPARE(m_saver.count("UnInhibit "), m_saver.count("Inhibit "));
    }

    // Playback stops before the screen saver has answered: the hold it then
    // grants is given back at once instead of lasting for the rest of the run.
    void stoppedBeforeTheAnswer() {
        HostKeepAwake awake;
        m_saver.holdAnswers = true;
        awake.setEnabled(true);
        QTRY_COMPARE_WITH_TIMEOUT(m_saver.waiting.size(), 1, 10000);
        awake.setEnabled(false);
        // Turning it on and off again while the answer is pending must not send a second Inhibit;
        // the exact list of two calls below checks that.
        awake.setEnabled(true);
        awake.setEnabled(false);
        m_saver.answer();
        QTRY_VERIFY_WITH_TIMEOUT(m_saver.calls.size() == 2, 10000);
        QVERIFY(m_saver.held.isEmpty());
        QCOMPARE(m_saver.calls,
                 (QStringList{"Inhibit Miravo TV", QStringLiteral("UnInhibit %1").arg(m_saver.lastGranted)}));
    }
};

QTEST_MAIN(TstKeepAwake)
#include "tst_keep_awake.moc"
