/*
 * Stands in for the playback engine and the timers, so player logic runs without media or real
 * waiting. Each engine command records itself and then reports its effect at once through the
 * inherited update functions; other events come from the emit helpers. ManualTimers holds
 * callbacks by id and runs them only inside advance().
 */
#include "player_fakes.h"

QCoro::Task<> FakeEngine::setMpvProperty(QString name, QString value) {
    // Thrown inside a coroutine, so the caller meets it when it awaits the task. The failed
    // property is not recorded.
    if (failProperties) throw MotorDisposed();
    properties.append({name, value});
    co_return;
}

QCoro::Task<> FakeEngine::open(QString url, std::optional<std::chrono::microseconds> start,
                               StreamHeaders headers) {
    opens.append({url, start, headers});
    // Clears the end state left by an earlier stream before playback is reported. Position and
    // duration are left for the test to emit.
    updateCompleted(false);
    updatePlaying(true);
    co_return;
}

QCoro::Task<> FakeEngine::play() {
    calls << QStringLiteral("play");
    updatePlaying(true);
    co_return;
}

QCoro::Task<> FakeEngine::pause() {
    calls << QStringLiteral("pause");
    updatePlaying(false);
    co_return;
}

QCoro::Task<> FakeEngine::playOrPause() {
    calls << QStringLiteral("playOrPause");
    updatePlaying(!playing());
    co_return;
}

QCoro::Task<> FakeEngine::stop() {
    calls << QStringLiteral("stop");
    updatePlaying(false);
    co_return;
}

QCoro::Task<> FakeEngine::seek(std::chrono::microseconds p) {
    // Logged in seconds: 90500000 microseconds become "seek 90.5".
    calls << QStringLiteral("seek %1").arg(double(p.count()) / 1e6);
    updatePosition(p);
    co_return;
}

QCoro::Task<> FakeEngine::setVolume(double v) {
    calls << QStringLiteral("volume %1").arg(v);
    updateVolume(v);
    co_return;
}

QCoro::Task<> FakeEngine::setAudioTrack(QString id) {
    calls << QStringLiteral("aid ") + id;
    // Both selections are reported together, so the subtitle track is passed back unchanged.
    updateSelectedTracks(id, subtitleTrack());
    co_return;
}

QCoro::Task<> FakeEngine::setSubtitleTrack(QString id) {
    calls << QStringLiteral("sid ") + id;
    updateSelectedTracks(audioTrack(), id);
    co_return;
}

void FakeEngine::emitEnd() {
    updateBuffering(false);
    updatePlaying(false);
    // Completion comes last, so whoever reacts to it finds the engine already stopped and not
    // buffering.
    updateCompleted(true);
}

void FakeEngine::setTracks(QList<Track> audio, QList<Track> subs, QString aid, QString sid) {
    updateTracks(std::move(audio), std::move(subs));
    updateSelectedTracks(std::move(aid), std::move(sid));
}

void ManualTimers::start(int id, std::chrono::milliseconds after, std::function<void()> fire, bool periodic) {
    // Starting an id that is already active replaces its timer. A period of 0 marks a one-shot.
    m_timers[id] = {now + after.count(), periodic ? after.count() : 0, std::move(fire), ++m_serial};
}

// Each pass picks the earliest timer due by the target and sets the clock to its due time, so a
// callback sees the right time and anything it starts counts from there. With a 100 ms periodic
// timer started at 0, advance(250) fires at 100 and 200, then leaves the clock at 250 and the next
// firing at 300.
void ManualTimers::advance(qint64 ms) {
    const qint64 target = now + ms;
    for (;;) {
        auto next = m_timers.end();
        for (auto it = m_timers.begin(); it != m_timers.end(); ++it)
            if (it->second.due <= target && (next == m_timers.end() || it->second.due < next->second.due))
                next = it;
        if (next == m_timers.end()) break;
        now = next->second.due;
        // The callback is copied and its timer rescheduled or erased before the call, because the
        // callback may cancel or restart that same id.
        auto fire = next->second.fire;
        if (next->second.period > 0)
            next->second.due += next->second.period;
        else
            m_timers.erase(next);
        fire();
    }
    now = target;
}
