// Catch-up on the demo line, through the player engine itself (no window;
// the picture is decoded into the null output, no sound):
//  - from asking for a past programme (the address asked of the panel first,
//    as the app does) to its first picture, against a live zap on the same
//    line and engine, in both live formats (goal: within 1.2 times the zap);
//  - a seek inside a three-hour programme to its picture there (goal under
//    1 s), to the first position past the target once the engine says the
//    seek is over: the picture at the target is out;
//  - the move to live at the live point of the programme on air: from the
//    player's open of the live stream to its first picture (the black
//    between the two), after a seek onto the live point and when the
//    archive's stream runs out near it.
// Run it through run_bench.sh, which starts the demo line.
//
//   bench_catchup --server URL --control URL [--runs N]

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>
#include <clocale>
#include <cstdio>
#include <functional>

#include "bench_figures.h"
#include "core/await.h"
#include "core/catchup_resolver.h"
#include "core/debug_log.h"
#include "core/http.h"
#include "core/motor.h"
#include "core/session.h"
#include "screens/catchup_timeline.h"

using namespace std::chrono;

namespace {

constexpr int kTimeoutMs = 20000;

// Runs `start` and waits for the engine's position to satisfy `reached`;
// milliseconds from the start, or -1 on a time-out or an error.
double timeTo(Motor &motor, const std::function<QCoro::Task<>()> &start,
              const std::function<bool(qint64 us)> &reached) {
    QEventLoop loop;
    double ms = -1;
    QElapsedTimer clock;
    const auto position = QObject::connect(&motor, &PlayerEngine::positionChanged, &loop, [&](qint64 us) {
        if (ms >= 0 || !reached(us)) return;
        ms = bench::msSince(clock);
        loop.quit();
    });
    const auto error =
        QObject::connect(&motor, &PlayerEngine::errorOccurred, &loop, [&](const QString &text) {
            if (errorSinCorte(text)) return;
            std::fprintf(stderr, "engine: %s\n", qPrintable(DebugLog::redact(text)));
            loop.quit();
        });
    QTimer::singleShot(kTimeoutMs, &loop, &QEventLoop::quit);
    clock.start();
    QCoro::Task<> task = start();
    if (ms < 0) loop.exec();
    QObject::disconnect(position);
    QObject::disconnect(error);
    return ms;
}

// Waits until the position satisfies `reached` (true) or the stream ends
// first or times out (false).
bool playUntil(Motor &motor, const std::function<bool(qint64 us)> &reached, int timeoutMs,
               bool *ended = nullptr) {
    if (reached(motor.position().count())) return true;
    QEventLoop loop;
    bool ok = false;
    const auto position = QObject::connect(&motor, &PlayerEngine::positionChanged, &loop, [&](qint64 us) {
        if (ok || !reached(us)) return;
        ok = true;
        loop.quit();
    });
    const auto end = QObject::connect(&motor, &PlayerEngine::completedChanged, &loop, [&](bool done) {
        if (!done) return;
        if (ended) *ended = true;
        loop.quit();
    });
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    loop.exec();
    QObject::disconnect(position);
    QObject::disconnect(end);
    return ok;
}

void settle(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

QJsonObject controlGet(const QString &url) {
    const HttpResponse r = awaitSync(Http::get(QUrl(url), {}, seconds(10)));
    return r.ok && r.status == 200 ? QJsonDocument::fromJson(r.body).object() : QJsonObject();
}

void ratio(const char *what, bench::Figures &a, bench::Figures &b) {
    if (a.ms.empty() || b.ms.empty()) return;
    std::sort(a.ms.begin(), a.ms.end());
    std::sort(b.ms.begin(), b.ms.end());
    std::printf("%-46s %.2f (goal <= 1.20)\n", what, a.ms[a.ms.size() / 2] / b.ms[b.ms.size() / 2]);
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    DebugLog::setSink([](const QString &) {});
    QString server, control;
    int runs = 7;
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == QLatin1String("--server"))
            server = args[++i];
        else if (args[i] == QLatin1String("--control"))
            control = args[++i];
        else if (args[i] == QLatin1String("--runs"))
            runs = std::max(1, args[++i].toInt());
    }
    if (server.isEmpty() || control.isEmpty()) {
        std::fputs("uso: bench_catchup --server URL --control URL [--runs N]\n", stderr);
        return 2;
    }

    Session session(nullptr, nullptr, nullptr);
    awaitSync(session.login(QStringLiteral("demo"), QStringLiteral("demo"), server));
    const QByteArray list = awaitSync(session.xtream()._getUtf8(
        {{QStringLiteral("action"), QStringLiteral("get_live_streams")}}, seconds(60), 64LL << 20));
    qint64 other = 0, archived = 0;
    QList<qint64> withArchive;
    for (const LiveChannel &c : LiveChannel::listFrom(std::string_view(list.constData(), list.size()))) {
        if (c.archiveDays() > 0 && !c.epgChannelId.isEmpty() && withArchive.size() < 40) withArchive << c.id;
        if (c.archiveDays() > 0 && !c.epgChannelId.isEmpty() && !archived)
            archived = c.id;
        else if (c.archiveDays() == 0 && !other)
            other = c.id;
    }
    if (!archived || !other) {
        std::fputs("the line has no channel with archive\n", stderr);
        return 1;
    }
    CatchupResolver resolver(&session, nullptr);

    Motor::setExtraOptions({{QStringLiteral("ao"), QStringLiteral("null")}});
    Motor motor(PlayerConfig::fullWindow());
    awaitSync(tuneFullWindow(&motor, true));
    awaitSync(motor.setMpvProperty(QStringLiteral("vid"), QStringLiteral("auto")));
    awaitSync(motor.setMpvProperty(QStringLiteral("hwdec"), QStringLiteral("auto-safe")));
    const auto started = [](qint64 us) { return us > 0; };
    const auto open = [&](QString url) {
        return [&motor, url]() -> QCoro::Task<> { co_await motor.open(url); };
    };

    std::printf("demo line %s, %d runs, channel %lld (live) and %lld (archive)\n", qPrintable(server), runs,
                static_cast<long long>(other), static_cast<long long>(archived));
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    for (const char *format : {"ts", "hls"}) {
        awaitSync(session.setLiveFormat(QString::fromLatin1(format)));
        bench::Figures zap, catchup, probe;
        for (int run = 0; run < runs; ++run) {
            // The viewer is on a channel, then zaps to the archive channel live.
            if (timeTo(motor, open(session.liveUrl(other)), started) < 0) return 1;
            settle(1000);
            zap.add(timeTo(motor, open(session.liveUrl(archived)), started));
            // Back on the first channel, then a past programme of the other
            // one: a different programme every run, so no answer is reused.
            if (timeTo(motor, open(session.liveUrl(other)), started) < 0) return 1;
            settle(1000);
            const QJsonObject p = controlGet(
                control +
                QStringLiteral("/guide?stream_id=%1&at=%2").arg(archived).arg(now - 3600 * (run + 2)));
            const CatchupProgramme programme{archived, p["start"].toInteger(), p["stop"].toInteger()};
            double probeMs = 0;
            catchup.add(timeTo(
                motor,
                [&]() -> QCoro::Task<> {
                    QElapsedTimer t;
                    t.start();
                    const CatchupSource source = co_await resolver.resolve(programme);
                    probeMs = bench::msSince(t);
                    co_await motor.open(source.url);
                },
                started));
            probe.add(probeMs);
        }
        std::printf("\n%s\n", format);
        zap.print("live zap to its first picture");
        catchup.print("past programme to its first picture");
        probe.print("  of which the panel's answer to the probe");
        ratio("past programme / zap (medians)", catchup, zap);
    }

    // Seeking inside a programme of three hours.
    const qint64 minute = now / 60 * 60;
    const CatchupProgramme three{archived, minute - 4 * 3600, minute - 3600};
    const double targets[] = {5400, 2700, 9600, 600, 7200, 3600, 8400, 1800};
    for (const char *format : {"ts", "hls"}) {
        awaitSync(session.setLiveFormat(QString::fromLatin1(format)));
        const CatchupSource source = awaitSync(resolver.resolve(three));
        if (timeTo(motor, open(source.url), started) < 0) return 1;
        settle(1000);
        bench::Figures seek;
        for (double target : targets) {
            const qint64 us = qint64(target * 1e6);
            seek.add(timeTo(
                motor, [&motor, us]() -> QCoro::Task<> { co_await motor.seek(microseconds(us)); },
                [us, &motor](qint64 at) {
                    return at > us && at < us + 5000000 &&
                           motor.propertyText(QStringLiteral("seeking")) == "no";
                }));
            settle(500);
        }
        std::printf("\nseek inside a 3 h programme (%s, %u minutes)\n", format, unsigned(source.minutes));
        seek.print("seek to its picture (goal < 1000 ms)");
    }
    // The move to live at the live point of the programme on air, the two
    // ways playback gets there: a seek onto it (the player opens the live
    // stream at once, while the archive still plays), and the stream opened
    // from near the live point running out (the player opens the live
    // stream when the archive's stream ends).
    for (const char *format : {"ts", "hls"}) {
        awaitSync(session.setLiveFormat(QString::fromLatin1(format)));
        bench::Figures onSeek, onEnd;
        int endedNearLive = 0, playingOn = 0;
        for (int run = 0; run < runs; ++run) {
            // A channel whose programme on air began more than a few
            // minutes ago and goes on for a while.
            const auto wall = [] { return double(QDateTime::currentMSecsSinceEpoch()) / 1000.0; };
            std::optional<CatchupTimeline> found;
            for (qint64 id : std::as_const(withArchive)) {
                const QJsonObject p = controlGet(control + QStringLiteral("/guide?stream_id=%1").arg(id));
                const CatchupTimeline t({id, p["start"].toInteger(), p["stop"].toInteger()}, {});
                const std::optional<double> at = t.livePoint(wall());
                if (at && *at > 120 && t.span() - *at > 300) {
                    found = t;
                    break;
                }
            }
            if (!found) {
                std::fputs("no programme on air has begun long enough ago\n", stderr);
                return 1;
            }
            const CatchupTimeline timeline = *found;
            const qint64 channel = timeline.programme().streamId;
            const std::optional<double> live = timeline.livePoint(wall());
            const CatchupSource source = awaitSync(resolver.resolve(timeline.programme()));
            const auto seekTo = [&motor](double s) {
                const qint64 us = qint64(s * 1e6);
                return timeTo(
                    motor, [&motor, us]() -> QCoro::Task<> { co_await motor.seek(microseconds(us)); },
                    [us](qint64 at) { return at > us; });
            };
            // A minute behind, then a seek onto the live point.
            if (timeTo(motor, open(source.url), started) < 0) return 1;
            seekTo(*live - 60);
            settle(1000);
            if (timeline.seek(*timeline.livePoint(wall()) - 5, wall(), motor.durationSeconds()) !=
                CatchupTimeline::Seek::live)
                return 1;
            onSeek.add(timeTo(motor, open(session.liveUrl(channel)), started));
            // A few seconds before the end of what the archive holds.
            if (timeTo(motor, open(source.url), started) < 0) return 1;
            settle(300);
            seekTo(std::max(0.0, motor.durationSeconds() - 3));
            bool ended = false;
            playUntil(
                motor, [](qint64) { return false; }, kTimeoutMs, &ended);
            if (!ended) { // a playlist that grows as the programme airs does not end
                ++playingOn;
                continue;
            }
            QElapsedTimer sinceEnd;
            sinceEnd.start();
            if (timeline.end(motor.positionSeconds(), wall()) == CatchupTimeline::End::live) ++endedNearLive;
            const double open = timeTo(
                motor, [&]() -> QCoro::Task<> { co_await motor.open(session.liveUrl(channel)); }, started);
            onEnd.add(open < 0 ? -1 : bench::msSince(sinceEnd));
            settle(500);
        }
        std::printf("\nlive point to live (%s)\n", format);
        onSeek.print("seek onto it: live open to its picture");
        onEnd.print("archive's end near it: end to live picture");
        if (!onEnd.ms.empty())
            std::printf("%-46s %d of %zu\n", "  of which the player took for the live point", endedNearLive,
                        onEnd.ms.size());
        if (playingOn)
            std::printf("%-46s %d of %d\n", "archive's stream still playing after 20 s", playingOn, runs);
    }
    motor.dispose();
    return 0;
}
