// The player page's controller: keys, double-click, banner and guide, track
// labels, the report pause, volume and keep-awake, closing. Runs on a
// scripted engine and a manual clock; no window.

#include <QSignalSpy>
#include <QtTest>
#include <qcorotimer.h>

#include "core/await.h"
#include "core/clock.h"
#include "core/debug_log.h"
#include "core/native_services.h"
#include "core/session.h"
#include "fake_services.h"
#include "player_fakes.h"
#include "screens/playback.h"
#include "screens/player_controller.h"

using namespace std::chrono_literals;

// Keeps each call in order instead of just the latest state, so a test can check that the start
// asked once, `{true}`, and later look only at the last request.
class FakeKeepAwake : public KeepAwake {
public:
    QList<bool> states;
    void setEnabled(bool on) override { states << on; }
};

// One started controller on fakes. `engine` and `timers` are declared before `screen` because
// members are destroyed in reverse order: the controller was given pointers to both, and its
// disposal still does work, such as saving progress and leaving full screen.
struct Fixture {
    FakeEngine engine;
    ManualTimers timers;
    std::unique_ptr<PlayerController> screen;
    QStringList reports;
    bool closed = false;

    // `kind` "live" makes channels and any other text makes films. `count` items are built and
    // playback starts at index `start`. Without `epg` the controller gets an empty fetcher, and
    // without `prefs` a null preference store.
    Fixture(const QString &kind, int count, int start, PlayerController::EpgFetcher epg = {},
            PreferenceStore *prefs = nullptr) {
        QList<PlayItem> items;
        for (int i = 0; i < count; ++i) {
            PlayItem it;
            it.live = kind == QLatin1String("live");
            it.title = it.live ? QStringLiteral("Canal %1").arg(i + 1) : QStringLiteral("Película");
            it.number = it.live ? i : 0; // the first channel has number 0
            // The stream id is what the guide fetcher is asked with, so index 0 asks for 100 and
            // index 1 for 101. A film carries none.
            it.streamId = it.live ? std::optional<qint64>(100 + i) : std::nullopt;
            it.url = QStringLiteral("http://x/%1.ts").arg(i);
            items << it;
        }
        PlayerEnv env;
        env.preferences = prefs;
        screen = std::make_unique<PlayerController>(&engine, &timers, items, start, epg, env);
        // Both signals are connected before `start()`, so nothing it emits is missed. The handlers
        // capture `this`, so a fixture has to stay where it was built.
        QObject::connect(screen.get(), &PlayerController::closeRequested, [this] { closed = true; });
        QObject::connect(screen.get(), &PlayerController::reportRequested,
                         [this](const QString &t, const QString &c, const QString &m) {
                             reports << t + "|" + c + "|" + m;
                         });
        // The task is held but not awaited. A QCoro task runs at once up to its first suspension,
        // and the tests carry on from the state it has reached by then.
        auto started = screen->start();
        engine.calls.clear(); // the start's volume
    }
};

// The fakes are members because `NativeServices` is handed their addresses for the length of a
// test. A `Fixture` is local to its test function, so it is disposed before `cleanup()`
// unregisters them, and what the disposal asks of the window or of keep-awake is still recorded.
class TstPlayerController : public QObject {
    Q_OBJECT

    MemoryWindow m_window;
    FakeKeepAwake m_awake;
    MemoryPreferences m_prefs;

    // A name not in the table gives 0, the hash's default, without any warning, so a new key name
    // in a data row needs an entry here too. "X" is listed as a key the player is expected to
    // leave unhandled.
    static int keyOf(const QString &name) {
        static const QHash<QString, int> keys = {
            {"Space", Qt::Key_Space}, {"Media", Qt::Key_MediaTogglePlayPause},
            {"F", Qt::Key_F},         {"F11", Qt::Key_F11},
            {"Esc", Qt::Key_Escape},  {"M", Qt::Key_M},
            {"Left", Qt::Key_Left},   {"Right", Qt::Key_Right},
            {"Up", Qt::Key_Up},       {"Down", Qt::Key_Down},
            {"PgUp", Qt::Key_PageUp}, {"PgDn", Qt::Key_PageDown},
            {"L", Qt::Key_L},         {"N", Qt::Key_N},
            {"R", Qt::Key_R},         {"Enter", Qt::Key_Return},
            {"X", Qt::Key_X}};
        return keys.value(name);
    }

private slots:
    // Qt Test runs this before each data row, not just once per test function, so no row sees the
    // window calls, keep-awake states or preferences left by the one before. Assigning a new
    // `MemoryWindow` resets the object in place and its address stays the same.
    void init() {
        m_window = MemoryWindow();
        m_awake.states.clear();
        m_prefs.values.clear();
        NativeServices::registerWindowManager(&m_window);
        NativeServices::registerKeepAwake(&m_awake);
        DebugLog::setSink([](const QString &) {});
    }
    void cleanup() {
        NativeServices::registerWindowManager(nullptr);
        NativeServices::registerKeepAwake(nullptr);
        DebugLog::setSink(nullptr);
        // The clock is put back here and not at the end of the test that set it: a failed check
        // returns from the test function early, but `cleanup()` still runs, so a frozen time
        // cannot leak into later tests.
        Clock::setForTest({});
    }

    // Rows: item kind, play-list length, start index, keys pressed in turn
    // ("Ctrl+X" holds Control), then what it came to.
    void keys_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("start");
        QTest::addColumn<QStringList>("keys");
        // Six fields joined by spaces: flags print as 0 or 1, and an empty list of calls or
        // reports as "-". For example "1 0 0 0 - vivo|Canal 2|" is index 1, list closed, not full
        // screen, not closed, no engine call, and one report whose last part is empty.
        QTest::addColumn<QString>("expected"); // index list full closed calls reports

        QTest::newRow("live up zaps back") << "live" << 3 << 1 << QStringList{"Up"} << "0 0 0 0 - -";
        QTest::newRow("live up on the first does nothing")
            << "live" << 3 << 0 << QStringList{"Up"} << "0 0 0 0 - -";
        // Index 2 is the last of three, so none of the three keys moves on or wraps round to the
        // first channel.
        QTest::newRow("live page down on the last does nothing")
            << "live" << 3 << 2 << QStringList{"PgDn", "Down", "N"} << "2 0 0 0 - -";
        // Down goes from 0 to 1, N to 2, and PgUp back to 1.
        QTest::newRow("live down, page up, N")
            << "live" << 3 << 0 << QStringList{"Down", "N", "PgUp"} << "1 0 0 0 - -";
        QTest::newRow("live arrows sideways do nothing")
            << "live" << 2 << 0 << QStringList{"Left", "Right"} << "0 0 0 0 - -";
        // `keys()` sets the volume to 50 first and each press is a step of 5: 55, 60, then 55
        // again.
        QTest::newRow("film up and down are volume") << "movie" << 1 << 0 << QStringList{"Up", "Up", "Down"}
                                                     << "0 0 0 0 volume 55,volume 60,volume 55 -";
        // The position is 30 when the keys arrive. Left asks for 20, and Right counts from that
        // new target, not from 30 again, so it asks for 30 and not 40.
        QTest::newRow("film seeks ten seconds")
            << "movie" << 1 << 0 << QStringList{"Left", "Right"} << "0 0 0 0 seek 20,seek 30 -";
        QTest::newRow("space and media key")
            << "live" << 1 << 0 << QStringList{"Space", "Media"} << "0 0 0 0 playOrPause,playOrPause -";
        // The volume was 50 before muting, yet the second M gives 100: unmuting goes to full
        // volume, not back to the earlier level.
        QTest::newRow("mute and back to full")
            << "movie" << 1 << 0 << QStringList{"M", "M"} << "0 0 0 0 volume 0,volume 100 -";
        // Three toggles in a row: Enter opens the list, L closes it and L opens it again, hence
        // the 1 in the second field.
        QTest::newRow("live enter and L toggle the list")
            << "live" << 2 << 0 << QStringList{"Enter", "L", "L"} << "0 1 0 0 - -";
        QTest::newRow("film enter plays or pauses")
            << "movie" << 1 << 0 << QStringList{"Enter"} << "0 0 0 0 playOrPause -";
        QTest::newRow("film L sets the flag; Esc clears it first")
            << "movie" << 1 << 0 << QStringList{"L", "Esc"} << "0 0 0 0 - -";
        // Each Esc undoes one layer only. With F and L pressed first, it takes three of them
        // before a close is requested.
        QTest::newRow("escape: list, then full screen, then close")
            << "live" << 2 << 0 << QStringList{"F", "L", "Esc", "Esc", "Esc"} << "0 0 0 1 - -";
        QTest::newRow("escape with the list open closes only the list")
            << "live" << 2 << 0 << QStringList{"F11", "L", "Esc"} << "0 0 1 0 - -";
        QTest::newRow("R reports") << "live" << 2 << 1 << QStringList{"R"} << "1 0 0 0 - vivo|Canal 2|";
        // A modifier keeps the key from acting at all: Ctrl+Down does not zap, even though there
        // is a second channel to go to.
        QTest::newRow("modifiers are not ours")
            << "live" << 2 << 0 << QStringList{"Ctrl+Down", "Shift+F", "X"} << "0 0 0 0 - -";
    }
    void keys() {
        QFETCH(QString, kind);
        QFETCH(int, count);
        QFETCH(int, start);
        QFETCH(QStringList, keys);
        QFETCH(QString, expected);
        Fixture f(kind, count, start);
        // Gives the relative keys a known base, 30 s and volume 50. The calls are cleared
        // afterwards so that only what the keys cause is compared.
        f.engine.emitPosition(30);
        f.engine.emitVolume(50);
        f.engine.calls.clear();
        for (const QString &k : keys) {
            int mods = 0;
            QString name = k;
            if (k.startsWith("Ctrl+")) mods = Qt::ControlModifier, name = k.mid(5);
            if (k.startsWith("Shift+")) mods = Qt::ShiftModifier, name = k.mid(6);
            const bool handled = f.screen->handleKey(keyOf(name), mods);
            // Handled does not mean that something happened: a plain key such as Up on the first
            // channel or Left on a live one changes nothing and still returns true. Only a key
            // with a modifier, or the unknown X, is passed back as not handled.
            QCOMPARE(handled, mods == 0 && name != "X");
        }
        const QString got = QStringList{QString::number(f.screen->currentIndex()),
                                        QString::number(f.screen->channelListOpen()),
                                        QString::number(f.screen->fullScreen()),
                                        QString::number(f.closed),
                                        f.engine.calls.isEmpty() ? "-" : f.engine.calls.join(","),
                                        f.reports.isEmpty() ? "-" : f.reports.join(",")}
                                .join(' ');
        QCOMPARE(got, expected);
    }

    // Ten seconds back from 4 would be -6, so the target is held at 0 before the engine is asked.
    void seekNeverGoesBelowZero() {
        Fixture f("movie", 1, 0);
        f.engine.emitPosition(4);
        f.screen->handleKey(Qt::Key_Left, 0);
        QCOMPARE(f.engine.calls, QStringList{"seek 0"});
    }

    // Two presses count as a double-click only when they are less than 300 ms apart: 299 999 us
    // toggles and 300 000 us does not. A press that completes a pair is used up, so a third quick
    // click starts a new pair (1 toggle) and a fourth completes it (2).
    void doubleClick_data() {
        QTest::addColumn<QList<qint64>>("pressesUs");
        QTest::addColumn<int>("toggles");
        QTest::newRow("250 ms apart") << QList<qint64>{1000000, 1250000} << 1;
        QTest::newRow("299 999 us apart") << QList<qint64>{1000000, 1299999} << 1;
        QTest::newRow("300 ms apart") << QList<qint64>{1000000, 1300000} << 0;
        QTest::newRow("three quick clicks") << QList<qint64>{1000000, 1100000, 1200000} << 1;
        QTest::newRow("four quick clicks") << QList<qint64>{1000000, 1100000, 1200000, 1300000} << 2;
        // A single press 10 us into the clock must not pair with a "previous press" at time zero,
        // which would toggle full screen on the very first click.
        QTest::newRow("first click right after start") << QList<qint64>{10} << 0;
    }
    void doubleClick() {
        QFETCH(QList<qint64>, pressesUs);
        QFETCH(int, toggles);
        Fixture f("live", 1, 0);
        qint64 now = 0;
        // The clock reads `now` by reference, so the loop sets the time of each press in
        // microseconds and the test never waits. Each toggle shows up as one entry in the window's
        // `sets`.
        f.screen->setPointerClock([&now] { return now; });
        for (qint64 t : pressesUs) {
            now = t;
            f.screen->pointerPressed();
        }
        QCOMPARE(int(m_window.sets.size()), toggles);
    }

    void banner_data() {
        QTest::addColumn<int>("index");
        QTest::addColumn<QList<int>>("programmeMinutes"); // start offsets from now, each lasts 30 min
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("now");
        QTest::addColumn<QString>("next");
        // With 30 minutes each, P0 ran from -40 to -10 and is over, P1 runs from -10 to 20 and is
        // on air, and P2 starts at 20 and comes next.
        QTest::newRow("current and next") << 1 << QList<int>{-40, -10, 20} << "1  Canal 2"
                                          << "Ahora: P1"
                                          << "Después: P2";
        QTest::newRow("last programme has no next") << 1 << QList<int>{-40, -10} << "1  Canal 2"
                                                    << "Ahora: P1"
                                                    << "";
        QTest::newRow("all in the past") << 1 << QList<int>{-100, -70} << "1  Canal 2"
                                         << "Sin guía disponible"
                                         << "";
        QTest::newRow("number 0 shows the name alone") << 0 << QList<int>{} << "Canal 1"
                                                       << "Sin guía disponible"
                                                       << "";
        // The start belongs to the programme: one that begins at this very second is already the
        // current one.
        QTest::newRow("starting exactly now is current") << 1 << QList<int>{0} << "1  Canal 2"
                                                         << "Ahora: P0"
                                                         << "";
    }
    void banner() {
        QFETCH(int, index);
        QFETCH(QList<int>, programmeMinutes);
        QFETCH(QString, name);
        QFETCH(QString, now);
        QFETCH(QString, next);
        const QDateTime t0 = QDateTime::fromSecsSinceEpoch(1700000000);
        // Time is frozen before the fixture starts the player, so the offsets in the rows are
        // exact. The row that starts "exactly now" would not hold on a running clock.
        Clock::setForTest([t0] { return t0; });
        QList<EpgEntry> guide;
        for (int i = 0; i < programmeMinutes.size(); ++i) {
            EpgEntry e;
            e.title = QStringLiteral("P%1").arg(i);
            e.start = t0.addSecs(programmeMinutes[i] * 60);
            e.end = e.start.addSecs(30 * 60);
            guide << e;
        }
        // This fetcher answers without suspending, so the guide is already in place when the
        // banner is read on the next line.
        Fixture f("live", 2, index, [guide](qint64) -> QCoro::Task<QList<EpgEntry>> { co_return guide; });
        const QVariantMap b = f.screen->banner();
        QCOMPARE(b.value("name").toString(), name);
        QCOMPARE(b.value("now").toString(), now);
        QCOMPARE(b.value("next").toString(), next);
        QVERIFY(f.screen->bannerVisible());
        // The banner stays for 6000 ms: still up at 5999, gone one millisecond later. The wall
        // clock is frozen throughout, so hiding depends on the manual timers alone.
        f.timers.advance(5999);
        QVERIFY(f.screen->bannerVisible());
        f.timers.advance(1);
        QVERIFY(!f.screen->bannerVisible());
    }

    // Channel 100 answers after 60 ms and channel 101 after 5 ms, so the answer for the channel
    // that was left comes in last. It must not replace the guide of the channel now playing.
    void guideOfALeftChannelIsDropped() {
        QList<qint64> asked;
        auto epg = [&asked](qint64 id) -> QCoro::Task<QList<EpgEntry>> {
            asked << id;
            // This is a real wait on the event loop, which the manual timers do not drive. After
            // it the coroutine uses only `id`, a parameter kept in its own frame, and none of the
            // lambda's captures.
            co_await QCoro::sleepFor(std::chrono::milliseconds(id == 100 ? 60 : 5));
            EpgEntry e;
            e.title = QStringLiteral("de %1").arg(id);
            e.start = Clock::now().addSecs(-60);
            e.end = Clock::now().addSecs(600);
            co_return QList<EpgEntry>{e};
        };
        Fixture f("live", 2, 0, epg);
        f.screen->_zap(1);
        QTRY_COMPARE(f.screen->guide().size(), 1);
        // 100 ms is well past the 60 ms of the slower answer. Without this wait the title check
        // would pass before the late guide had a chance to overwrite the right one.
        QTest::qWait(100); // the first channel's answer arrives late
        QCOMPARE(f.screen->guide().first().title, QStringLiteral("de 101"));
        QCOMPARE(asked, (QList<qint64>{100, 101}));
    }

    // The ids "auto" and "no" have fixed wording, and for "no" the wording depends on whether it
    // is an audio or a subtitle track. Other tracks show title and language joined, or whichever
    // is there, and fall back to the id: "Pista 2".
    void trackLabels_data() {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("language");
        QTest::addColumn<bool>("audio");
        QTest::addColumn<QString>("label");
        QTest::newRow("auto") << "auto"
                              << ""
                              << "" << true << "Automático";
        QTest::newRow("no audio") << "no"
                                  << ""
                                  << "" << true << "Sin audio";
        QTest::newRow("no subtitles") << "no"
                                      << ""
                                      << "" << false << "Desactivados";
        QTest::newRow("both") << "1"
                              << "Director"
                              << "spa" << true << "Director · spa";
        QTest::newRow("language") << "3"
                                  << ""
                                  << "eng" << false << "eng";
        QTest::newRow("neither") << "2"
                                 << ""
                                 << "" << true << "Pista 2";
    }
    void trackLabels() {
        QFETCH(QString, id);
        QFETCH(QString, title);
        QFETCH(QString, language);
        QFETCH(bool, audio);
        QFETCH(QString, label);
        QCOMPARE(PlayerController::trackLabel(Track{id, title, language}, audio), label);
    }

    void pickingATrack() {
        Fixture f("movie", 1, 0);
        f.engine.setTracks({{"auto", {}, {}}, {"no", {}, {}}, {"1", "Original", "eng"}, {"2", {}, "spa"}},
                           {{"auto", {}, {}}, {"no", {}, {}}}, "2", "no");
        const QVariantList entries = f.screen->trackEntries(true);
        QCOMPARE(entries.size(), 4);
        QCOMPARE(entries[3].toMap().value("label").toString(), QStringLiteral("spa"));
        QVERIFY(entries[3].toMap().value("selected").toBool());
        QVERIFY(!entries[2].toMap().value("selected").toBool());
        // The number is a position in the entries, not a track id: position 2 of auto, no, 1, 2 is
        // the track with id "1", hence "aid 1". In the subtitle list position 1 is "no", hence
        // "sid no".
        f.screen->selectTrack(true, 2);
        f.screen->selectTrack(false, 1);
        QCOMPARE(f.engine.calls, (QStringList{"aid 1", "sid no"}));
    }

    // The report pauses a film only if it was playing, and closing the report resumes only what
    // the report itself paused. That is why the film paused by the viewer shows just the viewer's
    // own `playOrPause`, with no `pause` or `play` after it.
    void reportPausesAPlayingFilmOnly_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("pausedByViewer");
        QTest::addColumn<QString>("motivo");
        QTest::addColumn<QStringList>("calls");
        QTest::newRow("playing film") << "movie" << false << "" << QStringList{"pause", "play"};
        QTest::newRow("film paused by the viewer stays paused")
            << "movie" << true << "" << QStringList{"playOrPause"};
        QTest::newRow("live is never paused") << "live" << false << "" << QStringList{};
        QTest::newRow("from the error view")
            << "movie" << false << "no_carga" << QStringList{"pause", "play"};
    }
    void reportPausesAPlayingFilmOnly() {
        QFETCH(QString, kind);
        QFETCH(bool, pausedByViewer);
        QFETCH(QString, motivo);
        QFETCH(QStringList, calls);
        Fixture f(kind, 1, 0);
        f.engine.emitPosition(10);
        if (pausedByViewer) f.screen->togglePlay();
        f.screen->_reportar(motivo);
        QCOMPARE(f.reports.size(), 1);
        QVERIFY(f.reports.first().endsWith("|" + motivo));
        f.screen->reportClosed();
        QCOMPARE(f.engine.calls, calls);
    }

    void reportDoesNotResumeOverAnError() {
        // A film that fails while the dialog is up stays paused.
        Fixture g("movie", 1, 0);
        g.screen->_reportar(); // the open plays: it pauses now
        g.engine.emitError("Failed to open x");
        QVERIFY(!g.screen->errorMessage().isEmpty());
        // Drops the `pause` sent when the report opened, so the check sees only what closing it
        // does: no `play`, because the error has taken the place of the film.
        g.engine.calls.clear();
        g.screen->reportClosed();
        QCOMPARE(g.engine.calls, QStringList{});
    }

    // The stored level is read through `volume()` because the fixture has already cleared the
    // calls made during the start. In the other direction, a change announced by the engine is
    // written to the preferences at once, with no need to close the player.
    void volumeIsRememberedAndRestored() {
        m_prefs.values.insert("volume", 40.0);
        Fixture f("movie", 1, 0, {}, &m_prefs);
        QCOMPARE(f.engine.volume(), 40.0);
        f.engine.emitVolume(65);
        QCOMPARE(m_prefs.values.value("volume").toDouble(), 65.0);
    }

    void keepsAwakeWhilePlaying() {
        {
            Fixture f("live", 1, 0);
            QCOMPARE(m_awake.states, QList<bool>{true}); // the open plays
            f.screen->togglePlay();
            QCOMPARE(m_awake.states.last(), false);
            f.screen->togglePlay();
            QCOMPARE(m_awake.states.last(), true);
        }
        QCOMPARE(m_awake.states.last(), false); // disposal
    }

    // Closing and disposal are two steps: `_close()` leaves full screen, saves and emits the
    // signal while the controller still exists, and destroying it saves again. The same position
    // is therefore reported twice, so an `onProgress` handler has to accept repeats.
    void closingLeavesFullScreenAndSavesProgress() {
        QStringList saved;
        QList<PlayItem> items(1);
        items[0].url = "http://x/1.mp4";
        items[0].onProgress = [&](std::chrono::microseconds p, std::chrono::microseconds d) {
            // Microseconds are cut down to whole seconds, so 120 s of 600 s reads "120/600".
            saved << QStringLiteral("%1/%2").arg(p.count() / 1000000).arg(d.count() / 1000000);
        };
        FakeEngine engine;
        ManualTimers timers;
        auto screen = std::make_unique<PlayerController>(&engine, &timers, items, 0,
                                                         PlayerController::EpgFetcher{}, PlayerEnv{});
        QSignalSpy closing(screen.get(), &PlayerController::closeRequested);
        auto started = screen->start();
        engine.emitDuration(600);
        engine.emitPosition(120);
        screen->_toggleFullscreen();
        QVERIFY(m_window.full);
        screen->_close();
        QCOMPARE(closing.count(), 1);
        QVERIFY(!m_window.full);
        QCOMPARE(saved, QStringList{"120/600"});
        screen.reset(); // disposal saves once more
        QCOMPARE(saved, (QStringList{"120/600", "120/600"}));
    }

    void disposalLeavesFullScreen() {
        // Full screen is set on the fake directly, not through the controller, so `sets` is still
        // empty. The single `false` found at the end is then the one request made by disposal, and
        // the start made none.
        m_window.full = true;
        { Fixture f("live", 1, 0); }
        QCOMPARE(m_window.sets, QList<bool>{false});
    }

    // The list stays put when the row is near enough to the current offset; otherwise it jumps,
    // and the target is kept between 0 and `max`. Row 20 from the top gives 1000, while row 200
    // would lie past the end and gives the maximum, 3000.
    void listScrollTarget_data() {
        QTest::addColumn<double>("offset");
        QTest::addColumn<int>("index");
        QTest::addColumn<double>("max");
        QTest::addColumn<double>("result");
        QTest::newRow("near enough stays") << 0.0 << 5 << 5000.0 << 0.0;
        QTest::newRow("far jumps") << 0.0 << 20 << 5000.0 << 1000.0;
        QTest::newRow("clamped to the end") << 0.0 << 200 << 3000.0 << 3000.0;
        QTest::newRow("clamped to the top") << 2000.0 << 1 << 5000.0 << 0.0;
    }
    void listScrollTarget() {
        QFETCH(double, offset);
        QFETCH(int, index);
        QFETCH(double, max);
        QFETCH(double, result);
        QCOMPARE(PlayerController::listScrollTarget(offset, index, max), result);
    }

    // A playlist entry plays at its own address with its own headers; a
    // line's record at the line's address, with none.
    void playItemsTakeAnEntrysOwnSource_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("ownSource");
        QTest::addColumn<QString>("url");
        // Each kind gives two rows, six in all. For the line, the address is the server, a folder
        // for the kind, user, password, id and extension; note that an episode's folder is
        // "series".
        const struct {
            const char *kind, *line;
        } kinds[] = {{"live", "http://tv.example/live/u/p/7.ts"},
                     {"movie", "http://tv.example/movie/u/p/7.mkv"},
                     {"episode", "http://tv.example/series/u/p/7.mkv"}};
        for (const auto &k : kinds) {
            QTest::addRow("%s of a playlist", k.kind)
                << k.kind << true << QStringLiteral("http://cdn.example/%1/entrada.m3u8").arg(k.kind);
            QTest::addRow("%s of the line", k.kind) << k.kind << false << k.line;
        }
    }
    // `url` has two roles: in a playlist row it goes into the source and must come out unchanged,
    // and in a line row the source is empty and the address must be built from the session's
    // values.
    void playItemsTakeAnEntrysOwnSource() {
        QFETCH(QString, kind);
        QFETCH(bool, ownSource);
        QFETCH(QString, url);
        MemoryPreferences prefs;
        // The preferences and the password are filled in before `init()` is awaited, so the
        // session has them when the items are built. "live_format" supplies the ".ts" of the
        // channel's address; films and episodes bring their own extension.
        prefs.values.insert("user", "u");
        prefs.values.insert("dns", "http://tv.example");
        prefs.values.insert("live_format", "ts");
        MemoryCredentials creds;
        creds.values.insert("pass", "p");
        Session session(nullptr, &prefs, &creds);
        awaitSync(session.init());
        const StreamSource source = ownSource ? StreamSource(url, QStringLiteral("Reproductor/2.0"),
                                                             QStringLiteral("http://pagina.example/"))
                                              : StreamSource();
        PlayItem item;
        if (kind == "live") {
            LiveChannel c;
            c.id = 7;
            c.name = QStringLiteral("Canal");
            c.source = source;
            item = Playback::liveItems(session, {c}).first();
        } else if (kind == "movie") {
            Movie m;
            m.id = 7;
            m.name = QStringLiteral("Película");
            m.containerExtension = QStringLiteral("mkv");
            m.source = source;
            item = Playback::movieItem(session, nullptr, m, false);
        } else {
            Series s;
            // The series has a different id from the episode so that a mix-up would show: the
            // address must end in 7.mkv, the episode's id, and not in 3.
            s.id = 3;
            s.name = QStringLiteral("Serie");
            Episode e;
            e.id = 7;
            e.episodeNum = 1;
            e.title = QStringLiteral("Piloto");
            e.containerExtension = QStringLiteral("mkv");
            e.source = source;
            item = Playback::episodeItems(session, nullptr, s, QString(), QStringLiteral("1"), {e}, 0, false)
                       .first();
        }
        QCOMPARE(item.url, url);
        // `QString()` compares equal to any empty string, so a line's item passes whether its
        // headers are null or just empty.
        QCOMPARE(item.userAgent, ownSource ? QStringLiteral("Reproductor/2.0") : QString());
        QCOMPARE(item.referrer, ownSource ? QStringLiteral("http://pagina.example/") : QString());
    }
};

// Without a GUI the test still gets a `QCoreApplication`, whose event loop `QTRY_COMPARE`, `qWait`
// and the sleeping guide fetcher need. The `.moc` include has to follow because the `Q_OBJECT`
// class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TstPlayerController)
#include "tst_player_controller.moc"
