/*
 * Stands in for the real player engine and for real time, so that player logic can be tested
 * without media or waiting. A command to the engine is first recorded, then reflected in the state
 * through the inherited update functions before the call returns, and the emit functions push the
 * events a real engine would raise by itself. The timer class keeps callbacks by id and runs them
 * inside advance(), on the caller's stack. Nothing happens between two calls from the test.
 */
#pragma once
// A scripted engine and a manual clock for the player's logic.

#include <QMap>
#include <QStringList>
#include <functional>
#include <map>

#include "core/motor.h"
#include "core/player_timers.h"

// An engine whose events the test produces; it records what it was asked.
class FakeEngine : public PlayerEngine {
public:
    struct Open {
        QString url;
        std::optional<std::chrono::microseconds> start;
        StreamHeaders headers;
    };
    QList<Open> opens;
    QList<QPair<QString, QString>> properties;
    QStringList calls; // pause, play, stop, seek N, volume N, aid X, sid X
    bool failProperties = false;

    // With failProperties set, the throw comes before the append, so a refused property leaves no
    // trace in the list. The exception is held by the task and reaches the caller where it awaits.
    QCoro::Task<> setMpvProperty(QString name, QString value) override {
        if (failProperties) throw MotorDisposed();
        properties.append({name, value});
        co_return;
    }
    // Goes to opens, not to calls. Clearing completed first matters after emitEnd(): a new stream
    // must not look finished once it plays. The start position is only recorded; the position
    // itself stays as it was.
    QCoro::Task<> open(QString url, std::optional<std::chrono::microseconds> start,
                       StreamHeaders headers) override {
        opens.append({url, start, headers});
        updateCompleted(false);
        updatePlaying(true);
        co_return;
    }
    QCoro::Task<> play() override {
        calls << QStringLiteral("play");
        updatePlaying(true);
        co_return;
    }
    QCoro::Task<> pause() override {
        calls << QStringLiteral("pause");
        updatePlaying(false);
        co_return;
    }
    QCoro::Task<> playOrPause() override {
        calls << QStringLiteral("playOrPause");
        updatePlaying(!playing());
        co_return;
    }
    QCoro::Task<> stop() override {
        calls << QStringLiteral("stop");
        updatePlaying(false);
        co_return;
    }
    // Logged in seconds: 90500000 microseconds become "seek 90.5".
    QCoro::Task<> seek(std::chrono::microseconds p) override {
        calls << QStringLiteral("seek %1").arg(double(p.count()) / 1e6);
        updatePosition(p);
        co_return;
    }
    QCoro::Task<> setVolume(double v) override {
        calls << QStringLiteral("volume %1").arg(v);
        updateVolume(v);
        co_return;
    }
    // The update takes both tracks, so the current subtitle is passed along to keep it selected.
    QCoro::Task<> setAudioTrack(QString id) override {
        calls << QStringLiteral("aid ") + id;
        updateSelectedTracks(id, subtitleTrack());
        co_return;
    }
    QCoro::Task<> setSubtitleTrack(QString id) override {
        calls << QStringLiteral("sid ") + id;
        updateSelectedTracks(audioTrack(), id);
        co_return;
    }

    // Events, as libmpv would produce them.
    void emitPosition(double s) { updatePosition(std::chrono::microseconds(qint64(s * 1e6))); }
    void emitDuration(double s) { updateDuration(std::chrono::microseconds(qint64(s * 1e6))); }
    void emitBuffering(bool b) { updateBuffering(b); }
    void emitError(const QString &t) { emit errorOccurred(t); }
    // Completed comes last, so whoever reacts to it already finds the engine stopped and not
    // buffering.
    void emitEnd() {
        updateBuffering(false);
        updatePlaying(false);
        updateCompleted(true);
    }
    void emitVolume(double v) { updateVolume(v); }
    void setTracks(QList<Track> audio, QList<Track> subs, QString aid, QString sid) {
        updateTracks(std::move(audio), std::move(subs));
        updateSelectedTracks(std::move(aid), std::move(sid));
    }
};

// Timers on a clock that only moves when the test says so.
class ManualTimers : public PlayerTimers {
public:
    qint64 now = 0; // ms

    // Starting an id that is already active replaces its entry, and the wait counts anew from now.
    // A period of 0 marks a timer that fires once.
    void start(int id, std::chrono::milliseconds after, std::function<void()> fire, bool periodic) override {
        m_timers[id] = {now + after.count(), periodic ? after.count() : 0, std::move(fire), ++m_serial};
    }
    void cancel(int id) override { m_timers.erase(id); }
    bool isActive(int id) const override { return m_timers.count(id) > 0; }

    // Moves the clock forward, firing what falls due, in time order.
    void advance(qint64 ms) {
        // Fixed before any callback runs. Timers that callbacks start are still seen by the loop:
        // with the clock at 0, advance(1000) fires a timer due at 300, and if that one starts
        // another of 200 ms, it fires at 500 in the same call.
        const qint64 target = now + ms;
        for (;;) {
            auto next = m_timers.end();
            // The strict comparison keeps the first entry found, so of two timers due at the same
            // moment the lower id fires first.
            for (auto it = m_timers.begin(); it != m_timers.end(); ++it)
                if (it->second.due <= target && (next == m_timers.end() || it->second.due < next->second.due))
                    next = it;
            if (next == m_timers.end()) break;
            // The clock stands at the due time while the callback runs, so a timer it starts is
            // measured from there and not from the target.
            now = next->second.due;
            // A copy, because the entry may be gone before the call: a single timer is erased
            // below, and a callback may cancel or restart its own id. For the same reason a
            // periodic timer is rearmed before it fires; a cancel from inside its callback then
            // holds.
            auto fire = next->second.fire;
            if (next->second.period > 0)
                next->second.due += next->second.period;
            else
                m_timers.erase(next);
            fire();
        }
        now = target;
    }

private:
    struct Entry {
        qint64 due;
        qint64 period;
        std::function<void()> fire;
        quint64 serial;
    };
    std::map<int, Entry> m_timers;
    quint64 m_serial = 0;
};
