// The player page over a channel's archive: "Desde el inicio" and "En vivo"
// with their keys, seeking inside the programme, the move to the live stream
// at the live point, a programme the archive no longer has, and the banner
// read from the full guide. Runs on a scripted engine, a manual timer clock
// and a test wall clock; the archive is a fake that answers at once.

#include <QtTest>

#include "core/clock.h"
#include "core/debug_log.h"
#include "core/native_services.h"
#include "fake_services.h"
#include "player_fakes.h"
#include "screens/player_controller.h"

using namespace std::chrono;

namespace {

// A whole minute, so the programme's stream starts at its own start.
constexpr qint64 t0 = 1700000040;
// On air on every channel: began 20 minutes ago, ends in 40.
constexpr qint64 onAirStart = t0 - 1200;
constexpr qint64 onAirStop = t0 + 2400;

} // namespace

// Channels 100 (with archive) and 101 (without), the programme on air
// in the full guide, and an archive whose answer the test sets.
struct CatchupFixture {
    FakeEngine engine;
    ManualTimers timers;
    qint64 now = t0;
    std::unique_ptr<PlayerController> screen;
    std::optional<CatchupSource> answer; // what the archive says of a programme
    QList<CatchupProgramme> asked;
    QStringList saved; // resume points written, "position" in seconds
    QStringList reports;
    bool guideKnows = true;

    explicit CatchupFixture(int start = 0) {
        Clock::setForTest([this] { return QDateTime::fromSecsSinceEpoch(now); });
        CatchupSource ready;
        ready.status = CatchupSource::Status::ready;
        answer = ready;
        QList<PlayItem> items;
        for (int i = 0; i < 2; ++i) {
            PlayItem it;
            it.live = true;
            it.title = QStringLiteral("Canal %1").arg(i + 1);
            it.number = i + 1;
            it.streamId = 100 + i;
            it.url = QStringLiteral("http://x/live/%1.ts").arg(100 + i);
            items << it;
        }
        PlayerEnv env;
        env.guide = [this](qint64, qint64 t) -> GuideNowNext {
            if (!guideKnows) return {};
            GuideProgramme on{onAirStart, onAirStop, QStringLiteral("Noticias"), 1};
            GuideProgramme next{onAirStop, onAirStop + 1800, QStringLiteral("Deportes"), 2};
            if (on.onAirAt(t)) return {on, next};
            return {std::nullopt, next};
        };
        env.archive.days = [](qint64 id) { return id == 100 ? 3 : 0; };
        env.archive.resolve = [this](CatchupProgramme p) -> QCoro::Task<std::optional<CatchupSource>> {
            asked << p;
            std::optional<CatchupSource> a = answer;
            if (a) a->url = QStringLiteral("http://x/archive/%1/%2.ts").arg(p.streamId).arg(p.start);
            co_return a;
        };
        env.archive.item = [this](const PlayItem &channel, const QString &title, const CatchupProgramme &,
                                  const CatchupSource &source) {
            PlayItem it = channel;
            it.live = false;
            it.kind = QStringLiteral("catchup");
            it.subtitle = title;
            it.url = source.url;
            it.onProgress = [this](microseconds p, microseconds) {
                saved << QString::number(double(p.count()) / 1e6);
            };
            return it;
        };
        screen = std::make_unique<PlayerController>(&engine, &timers, items, start,
                                                    PlayerController::EpgFetcher{}, env);
        QObject::connect(
            screen.get(), &PlayerController::reportRequested,
            [this](const QString &t, const QString &c, const QString &) { reports << t + "|" + c; });
        auto started = screen->start();
        engine.emitPosition(5); // the live picture is up
    }
    ~CatchupFixture() { Clock::setForTest({}); }

    // "Desde el inicio", and the programme's first picture: `held` seconds
    // of it had aired when it opened.
    void fromTheStart(double position = 300, double held = 1200) {
        screen->startOver();
        engine.emitDuration(held);
        engine.emitPosition(position);
    }
    QString lastOpen() const { return engine.opens.isEmpty() ? QString() : engine.opens.last().url; }
    QString lastStart() const {
        const auto s = engine.opens.last().start;
        return s ? QString::number(double(s->count()) / 1e6) : QStringLiteral("-");
    }
    // Lets a position heard from inside the engine's event take effect.
    static void settle() { QCoreApplication::processEvents(); }
};

class TstPlayerCatchup : public QObject {
    Q_OBJECT

    MemoryWindow m_window;

    static int keyOf(const QString &name) {
        static const QHash<QString, int> keys = {
            {"I", Qt::Key_I},   {"V", Qt::Key_V},       {"Left", Qt::Key_Left}, {"Right", Qt::Key_Right},
            {"Up", Qt::Key_Up}, {"Down", Qt::Key_Down}, {"R", Qt::Key_R}};
        return keys.value(name);
    }

private slots:
    void init() {
        m_window = MemoryWindow();
        NativeServices::registerWindowManager(&m_window);
        DebugLog::setSink([](const QString &) {});
    }
    void cleanup() {
        NativeServices::registerWindowManager(nullptr);
        DebugLog::setSink(nullptr);
    }

    // Rows: where the viewer is ("archive": live on a channel with archive,
    // "plain": live on one without, "catchup": the programme on air from its
    // start, at 300 s of it), keys in turn ("Shift+" holds Shift), then what
    // it came to: index, whether a programme plays, the last address opened
    // and from where, the engine's calls, reports.
    void keys_data() {
        QTest::addColumn<QString>("where");
        QTest::addColumn<QStringList>("keys");
        QTest::addColumn<QString>("expected");

        const QString live0 = "0 0 http://x/live/100.ts -";
        const QString programme = "0 1 http://x/archive/100/" + QString::number(onAirStart) + ".ts -";

        QTest::newRow("archive: I replays the programme on air from its start")
            << "archive" << QStringList{"I"} << programme + " - -";
        QTest::newRow("archive: V and the sideways arrows leave live alone")
            << "archive" << QStringList{"V", "Left", "Right", "Shift+Left", "Shift+Right"} << live0 + " - -";
        QTest::newRow("plain: I and V do nothing")
            << "plain" << QStringList{"I", "V", "Shift+Right"} << "1 0 http://x/live/101.ts - - -";
        QTest::newRow("catchup: arrows seek 10 s, with Shift 60 s")
            << "catchup" << QStringList{"Right", "Shift+Right", "Left", "Shift+Left"}
            << programme + " seek 310,seek 370,seek 360,seek 300 -";
        QTest::newRow("catchup: Shift+Left near the start stops at it")
            << "catchup"
            << QStringList{"Shift+Left", "Shift+Left", "Shift+Left", "Shift+Left", "Shift+Left", "Shift+Left"}
            << programme + " seek 240,seek 180,seek 120,seek 60,seek 0,seek 0 -";
        QTest::newRow("catchup: I goes back to the programme's start")
            << "catchup" << QStringList{"I"} << programme + " seek 0 -";
        QTest::newRow("catchup: V is the channel live") << "catchup" << QStringList{"V"} << live0 + " - -";
        QTest::newRow("catchup: Up and Down zap to live channels")
            << "catchup" << QStringList{"Down"} << "1 0 http://x/live/101.ts - - -";
        QTest::newRow("catchup: a step onto the live point is live")
            << "late" << QStringList{"Right", "Shift+Right"} << live0 + " seek 1160 -";
        QTest::newRow("catchup: R reports the programme with its channel")
            << "catchup" << QStringList{"R"} << programme + " pause catchup|Canal 1 · Noticias";
    }
    void keys() {
        QFETCH(QString, where);
        QFETCH(QStringList, keys);
        QFETCH(QString, expected);
        CatchupFixture f(where == "plain" ? 1 : 0);
        if (where == "catchup") f.fromTheStart();
        if (where == "late") f.fromTheStart(1150);
        f.engine.calls.clear();
        for (const QString &k : keys) {
            const bool shift = k.startsWith("Shift+");
            QVERIFY(f.screen->handleKey(keyOf(shift ? k.mid(6) : k), shift ? int(Qt::ShiftModifier) : 0));
            CatchupFixture::settle();
        }
        QVERIFY(!f.screen->handleKey(Qt::Key_Up, Qt::ShiftModifier)); // Shift is only for the sideways step
        const QString got = QStringList{QString::number(f.screen->currentIndex()),
                                        QString::number(f.screen->catchup()),
                                        f.lastOpen(),
                                        f.lastStart(),
                                        f.engine.calls.isEmpty() ? "-" : f.engine.calls.join(","),
                                        f.reports.isEmpty() ? "-" : f.reports.join(",")}
                                .join(' ');
        QCOMPARE(got, expected);
    }

    void startOverAsksForTheWholeProgrammeOnAir() {
        CatchupFixture f;
        f.fromTheStart();
        QCOMPARE(f.asked, (QList<CatchupProgramme>{{100, onAirStart, onAirStop}}));
        const QVariantMap line = f.screen->timeline();
        QCOMPARE(line.value("span").toDouble(), 3600.0);
        QCOMPARE(line.value("live").toDouble(), 1200.0);
        QCOMPARE(f.screen->banner().value("action").toString(), QStringLiteral("live"));
    }

    // Rows: the wall clock moved on (s), then a script of what the stream
    // does ("pos S", "end", "tick": the page's one-second step), then where
    // it came to: "live", or "programme@S" (opened again from S), and the
    // resume points written.
    void livePoint_data() {
        QTest::addColumn<int>("later");
        QTest::addColumn<QStringList>("script");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<QStringList>("saved");

        QTest::newRow("short of the live point it plays on")
            << 0 << QStringList{"pos 1100", "tick"} << "programme@-" << QStringList{};
        QTest::newRow("within the lead of the live point: live at once")
            << 0 << QStringList{"pos 1195"} << "live" << QStringList{"1195"};
        QTest::newRow("playing on up to the live point: live")
            << 0 << QStringList{"pos 1100", "tick", "pos 1150", "tick", "pos 1191"} << "live"
            << QStringList{"1191"};
        QTest::newRow("the stream runs dry far behind the live point: asked again from there")
            << 600 << QStringList{"pos 1199", "end"} << "programme@1199" << QStringList{};
        QTest::newRow("dry again without anything new: live")
            << 600 << QStringList{"pos 1199", "end", "pos 1201", "end"} << "live" << QStringList{"1201"};
        QTest::newRow("played to its end after it went off the air: live, watched whole")
            << 2500 << QStringList{"pos 3590", "end"} << "live" << QStringList{"3600", "3600"};
        QTest::newRow("off the air there is no live point to reach")
            << 2500 << QStringList{"pos 3000", "tick"} << "programme@-" << QStringList{};
    }
    void livePoint() {
        QFETCH(int, later);
        QFETCH(QStringList, script);
        QFETCH(QString, expected);
        QFETCH(QStringList, saved);
        CatchupFixture f;
        f.fromTheStart(1, 1200);
        f.now += later;
        for (const QString &line : script) {
            const QString cmd = line.section(' ', 0, 0);
            const double arg = line.section(' ', 1).toDouble();
            if (cmd == "pos") f.engine.emitPosition(arg);
            if (cmd == "end") f.engine.emitEnd();
            if (cmd == "tick") f.timers.advance(PlayerController::livePointStep.count());
            CatchupFixture::settle();
        }
        const QString got = f.screen->catchup() ? "programme@" + f.lastStart() : QStringLiteral("live");
        QCOMPARE(got, expected);
        if (got == "live") QCOMPARE(f.lastOpen(), QStringLiteral("http://x/live/100.ts"));
        QCOMPARE(f.saved, saved);
    }

    void aProgrammeJustBegunIsItsLivePicture() {
        CatchupFixture f;
        f.now = onAirStart + 5;
        QVERIFY(!f.screen->canStartOver());
        f.now = onAirStart + 60;
        QVERIFY(f.screen->canStartOver());
        QCOMPARE(f.screen->banner().value("action").toString(), QStringLiteral("startOver"));
    }

    // Rows: the archive's answer to "Desde el inicio", then whether the
    // live picture stayed and what the page says.
    void startOverRefused_data() {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("message");
        QTest::newRow("gone") << "gone" << CatchupMessages::gone;
        QTest::newRow("outside the archive") << "none" << CatchupMessages::outside;
    }
    void startOverRefused() {
        QFETCH(QString, answer);
        QFETCH(QString, message);
        CatchupFixture f;
        if (answer == "none") {
            f.answer.reset();
        } else {
            f.answer->status = CatchupSource::Status::gone;
        }
        f.screen->startOver();
        QVERIFY(!f.screen->catchup());
        QCOMPARE(f.engine.opens.size(), 1); // the live stream goes on
        QCOMPARE(f.screen->errorMessage(), message);
        QVERIFY(f.screen->offersLive());
        f.screen->goLive();
        QCOMPARE(f.screen->errorMessage(), QString());
        QCOMPARE(f.engine.opens.size(), 1);
    }

    // Rows: the archive's answer once the programme failed to open, then the
    // message and whether the way out is live.
    void programmeFailsToOpen_data() {
        QTest::addColumn<QString>("recheck");
        QTest::addColumn<bool>("gone");
        QTest::newRow("the archive has lost it") << "gone" << true;
        QTest::newRow("the archive still has it: the player's error") << "ready" << false;
    }
    void programmeFailsToOpen() {
        QFETCH(QString, recheck);
        QFETCH(bool, gone);
        CatchupFixture f;
        f.screen->startOver();
        if (recheck == "gone") f.answer->status = CatchupSource::Status::gone;
        f.engine.emitError(QStringLiteral("Failed to open http://x/archive/100/1.ts"));
        CatchupFixture::settle();
        QVERIFY(!f.screen->errorMessage().isEmpty());
        QCOMPARE(f.screen->errorMessage() == CatchupMessages::gone, gone);
        QCOMPARE(f.screen->offersLive(), gone);
        QCOMPARE(f.asked.size(), 2);
        if (!gone) return;
        f.screen->goLive();
        QCOMPARE(f.lastOpen(), QStringLiteral("http://x/live/100.ts"));
        QCOMPARE(f.screen->errorMessage(), QString());
        QVERIFY(!f.screen->catchup());
    }

    // Rows: whether the full guide has the channel, then the banner's lines.
    void bannerReadsTheFullGuide_data() {
        QTest::addColumn<QString>("where");
        QTest::addColumn<bool>("guideKnows");
        QTest::addColumn<QString>("now");
        QTest::addColumn<QString>("next");
        QTest::addColumn<QString>("action");
        QTest::newRow("live, the guide has it") << "archive" << true << "Ahora: Noticias"
                                                << "Después: Deportes"
                                                << "startOver";
        QTest::newRow("live, neither guide") << "archive" << false << "Sin guía disponible"
                                             << ""
                                             << "";
        QTest::newRow("live without archive") << "plain" << true << "Ahora: Noticias"
                                              << "Después: Deportes"
                                              << "";
        QTest::newRow("the programme from its start") << "catchup" << true << "Desde el inicio: Noticias"
                                                      << ""
                                                      << "live";
        QTest::newRow("the programme once off the air") << "over" << true << "Del archivo: Noticias"
                                                        << ""
                                                        << "live";
    }
    void bannerReadsTheFullGuide() {
        QFETCH(QString, where);
        QFETCH(bool, guideKnows);
        QFETCH(QString, now);
        QFETCH(QString, next);
        QFETCH(QString, action);
        CatchupFixture f(where == "plain" ? 1 : 0);
        f.guideKnows = guideKnows;
        if (where == "catchup" || where == "over") f.fromTheStart();
        if (where == "over") f.now = onAirStop + 60;
        const QVariantMap b = f.screen->banner();
        QCOMPARE(b.value("now").toString(), now);
        QCOMPARE(b.value("next").toString(), next);
        QCOMPARE(b.value("action").toString(), action);
    }
};

QTEST_GUILESS_MAIN(TstPlayerCatchup)
#include "tst_player_catchup.moc"
