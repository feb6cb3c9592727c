/*
 * Runs the playback life of one item at a time, driven by engine signals and named timers.
 * Failures of live channels go to _channelDown(), which keeps reconnecting; on-demand failures go
 * to _fail(), which pauses and shows a message; early ends are resumed through reopen(). A
 * position above zero is what counts as started: it clears the failure state and stops the
 * watchdog. start() has to come first, since it makes the subscriptions, and shutdown() drops the
 * shown flag that the handlers test.
 */
#include "core/player_recovery.h"

#include <QRegularExpression>

#include "core/debug_log.h"

using namespace std::chrono;

PlayerRecovery::PlayerRecovery(PlayerEngine *engine, PlayerTimers *timers, QList<PlayItem> items,
                               FaultSink faultSink, RecoveryTimings timings, QObject *parent)
    : QObject(parent), m_engine(engine), m_timers(timers), m_items(std::move(items)),
      m_faultSink(std::move(faultSink)), m_timings(timings) {
    // item() and the clamp in start() need at least one entry; with an empty list the upper bound
    // would be -1.
    Q_ASSERT(!m_items.isEmpty());
}

PlayerRecovery::~PlayerRecovery() {
    // Covers an owner that did not call shutdown(); after an earlier call this one returns at
    // once.
    shutdown();
}

void PlayerRecovery::start(int startIndex, std::optional<PlayItem> inPlace) {
    m_index = qBound(0, startIndex, int(m_items.size()) - 1);
    m_inPlace = std::move(inPlace);
    if (m_engine) {
        m_subscriptions = {
            connect(m_engine, &PlayerEngine::positionChanged, this, &PlayerRecovery::_onPosition),
            connect(m_engine, &PlayerEngine::durationChanged, this,
                    [this](qint64 us) { m_duration = microseconds(us); }),
            connect(m_engine, &PlayerEngine::bufferingChanged, this, &PlayerRecovery::_onBuffering),
            connect(m_engine, &PlayerEngine::errorOccurred, this, &PlayerRecovery::_onError),
            connect(m_engine, &PlayerEngine::completedChanged, this, &PlayerRecovery::_onCompleted),
        };
    }
    m_timers->start(
        ProgressTimer, m_timings.progress, [this] { reportProgress(); }, true);
    _open(m_index, true);
}

void PlayerRecovery::shutdown() {
    if (!m_shown) return;
    // Has to come before the flag drops, because reportProgress() writes nothing once m_shown is
    // false.
    reportProgress();
    m_shown = false;
    // The timer callbacks capture `this`, so they must not outlive it. m_timers is a plain
    // pointer: the timers have to exist until the first shutdown() is done.
    m_timers->cancelAll({ProgressTimer, ReconnectTimer, BufferingTimer, WatchdogTimer});
    for (const auto &c : std::as_const(m_subscriptions))
        disconnect(c);
    m_subscriptions.clear();
}

QString PlayerRecovery::contentType() const {
    if (live()) return QStringLiteral("vivo");
    return item().kind.isEmpty() ? QStringLiteral("pelicula") : item().kind;
}

// The container test comes first, so a text like "Failed to recognize file format" is a container
// fault and not a network one. A text that fits neither group gets NO_ARRANCA.
QString PlayerRecovery::codigo(const QString &text) {
    const QString t = text.toLower();
    if (t.contains(QLatin1String("recognize file format")) || t.contains(QLatin1String("unrecognized")))
        return QStringLiteral("PARSING_CONTAINER_UNSUPPORTED");
    if (t.contains(QLatin1String("failed to open")) || t.contains(QLatin1String("loading failed")))
        return QStringLiteral("IO_NETWORK_CONNECTION_FAILED");
    return QStringLiteral("NO_ARRANCA");
}

// Replaces from the scheme up to the next whitespace, so punctuation stuck to an address goes with
// it.
QString PlayerRecovery::hideUrls(const QString &text) {
    static const QRegularExpression url(QStringLiteral("\\w+://\\S+"),
                                        QRegularExpression::UseUnicodePropertiesOption);
    QString out = text;
    out.replace(url, QStringLiteral("[url]"));
    return out;
}

void PlayerRecovery::open(int index) {
    if (!m_shown || index < 0 || index >= m_items.size()) return;
    // The item in place goes; its resume point is written before it does.
    reportProgress();
    m_inPlace.reset();
    _open(index, true);
}

void PlayerRecovery::openInPlace(PlayItem item) {
    if (!m_shown) return;
    reportProgress();
    // From here on item() names the new item, which is why the save comes first.
    m_inPlace = std::move(item);
    _open(m_index, true);
}

// Unlike _open(), this keeps position, duration and both counters, and emits no opening(). With
// the started flag down, the watchdog guards the new wait until a position above zero arrives.
void PlayerRecovery::resumeAt(microseconds at) {
    if (!m_shown) return;
    m_timers->cancelAll({ReconnectTimer, BufferingTimer});
    m_error.clear();
    m_downView = false;
    m_started = false;
    _armWait();
    reopen(at);
    emit changed();
}

void PlayerRecovery::watched(microseconds whole) {
    if (!m_shown || whole <= microseconds(0)) return;
    m_position = m_duration = whole;
    if (item().onProgress) item().onProgress(whole, whole);
}

void PlayerRecovery::retry() {
    if (!m_shown) return;
    m_failures = 0;
    // A film that failed after its last allowed cut still counts as started, so its position is
    // saved before _open() sets it to zero.
    _open(m_index, false);
}

void PlayerRecovery::_open(int index, bool saved) {
    if (!m_shown || index < 0 || index >= m_items.size()) return;
    if (!saved) reportProgress();
    m_timers->cancelAll({ReconnectTimer, BufferingTimer});
    m_index = index;
    m_error.clear();
    m_downView = false;
    m_failures = 0;
    m_cuts = 0;
    m_started = false;
    m_position = microseconds(0);
    m_duration = microseconds(0);
    emit opening(index);
    // Armed before the engine is asked, so an open that hangs still ends in the watchdog.
    _armWait();
    emit changed();

    // Each open and reopen takes a new serial. If open 5 is still waiting when a reopen moves the
    // serial to 6, open 5 comes back, sees the difference and leaves without calling onOpened or
    // emitting opened().
    const quint64 serial = ++m_openSerial;
    const PlayItem it = item();
    // The lambda has no captures, because they would die with `run` while the coroutine is
    // suspended; parameters are copied into its frame. The QPointers turn null if either object is
    // destroyed during the wait.
    auto run = [](QPointer<PlayerRecovery> self, QPointer<PlayerEngine> engine, PlayItem it, quint64 serial,
                  int index) -> QCoro::Task<> {
        if (!engine) co_return;
        // Named, not a temporary in the co_await (GCC 12 destroys some of
        // those twice).
        const StreamHeaders headers{it.userAgent, it.referrer};
        try {
            co_await engine->open(it.url, it.start, headers);
        } catch (const EngineUnavailable &e) {
            if (self && self->m_openSerial == serial) self->_unavailable(e.message());
            co_return;
        } catch (...) {
            co_return; // the engine is gone with its screen
        }
        if (!self || !self->m_shown || self->m_openSerial != serial) co_return;
        if (it.onOpened) it.onOpened();
        // Tested again because onOpened is outside code and may have destroyed this object.
        if (self) emit self->opened(index);
    };
    run(this, m_engine, it, serial, index);
}

// Starts the open and does not wait. Engine errors are swallowed here; the watchdog that each
// caller arms picks up a stream that does not start.
void PlayerRecovery::reopen(std::optional<microseconds> start) {
    if (!m_engine) return;
    ++m_openSerial;
    auto run = [](QPointer<PlayerEngine> engine, QString url, std::optional<microseconds> start,
                  StreamHeaders headers) -> QCoro::Task<> {
        try {
            if (engine) co_await engine->open(url, start, headers);
        } catch (...) {
        }
    };
    const StreamHeaders headers{item().userAgent, item().referrer};
    run(m_engine, item().url, start, headers);
}

void PlayerRecovery::_armWait() {
    // Arming again replaces the earlier wait, so every attempt gets the full time. The callback
    // looks at the state when it fires, not when it was armed.
    m_timers->start(WatchdogTimer, live() ? m_timings.liveWatchdog : m_timings.vodWatchdog, [this] {
        if (!m_shown || m_started) return;
        if (live()) {
            _channelDown(QStringLiteral("NO_ARRANCA"));
        } else {
            _fail(QStringLiteral("NO_ARRANCA"), QStringLiteral("no arrancó en 30 s"));
        }
    });
}

void PlayerRecovery::_onPosition(qint64 us) {
    if (!m_shown) return;
    m_position = microseconds(us);
    if (us <= 0) return;
    // The usual position tick ends here: nothing to clear, so no changed() for each update.
    if (m_started && m_error.isEmpty() && m_failures == 0) return;
    const bool wasStarted = m_started;
    m_started = true;
    // Ends the run of failures, so the next one is reported again.
    m_failures = 0;
    m_timers->cancel(WatchdogTimer);
    if (!wasStarted || !m_error.isEmpty() || m_downView) {
        m_error.clear();
        m_downView = false;
    }
    emit changed();
}

// Any event cancels the timer first, so it measures one unbroken stretch of buffering: true arms
// it, false stops it.
void PlayerRecovery::_onBuffering(bool flag) {
    if (!m_shown) return;
    m_timers->cancel(BufferingTimer);
    if (!live() || !flag) return;
    m_timers->start(BufferingTimer, m_timings.buffering, [this] {
        if (!m_shown || !live()) return;
        _channelDown(QStringLiteral("CANAL_CAIDO"), QStringLiteral("cargando más de 10 s"));
    });
}

void PlayerRecovery::_onError(const QString &text) {
    DebugLog::write(QStringLiteral("mpv: "), text);
    if (!m_shown || errorSinCorte(text)) return;
    if (live()) {
        _channelDown(codigo(text), text);
    } else if (!m_started) {
        _fail(codigo(text), text);
    }
    // An error once a film plays is left to the end-of-file handling.
}

void PlayerRecovery::_channelDown(const QString &code, const QString &detail) {
    if (!m_shown || !live()) return;
    // Only the first failure of a run is reported; the counter goes back to zero when playback
    // starts or an item is opened afresh.
    const int before = m_failures++;
    if (before == 0) {
        if (m_channelDownDetail)
            _falla(m_started ? QStringLiteral("CANAL_CAIDO") : QStringLiteral("NO_ARRANCA"),
                   *m_channelDownDetail);
        else
            _falla(code, detail);
    }
    // Dropped only after the report above, which may need to know whether the channel had played.
    m_started = false;
    // The first failure only schedules a reconnect; the second in the same run brings up the down
    // view.
    if (m_failures > 1 && !m_downView) m_downView = true;
    m_timers->cancelAll({BufferingTimer, WatchdogTimer, ReconnectTimer});
    // A reconnect that shows nothing comes back here through the watchdog, so with the default
    // timings a round takes 3 s + 12 s.
    m_timers->start(ReconnectTimer, m_timings.reconnect, [this] {
        if (!m_shown) return;
        _armWait();
        reopen(std::nullopt); // from the live edge
    });
    emit changed();
}

void PlayerRecovery::_unavailable(const QString &message) {
    if (!m_shown) return;
    // Nothing to wait for or to reconnect: no stream of any line would play.
    // Not a fault of the line either, so nothing is reported.
    m_timers->cancelAll({WatchdogTimer, BufferingTimer, ReconnectTimer});
    // With the count at one or more, a later _channelDown() sends no fault report either.
    m_failures = std::max(m_failures, 1);
    m_error = message;
    emit changed();
}

void PlayerRecovery::_fail(const QString &code, const QString &detail) {
    if (!m_shown) return;
    m_timers->cancel(WatchdogTimer);
    _falla(code, detail);
    if (m_engine) {
        auto run = [](QPointer<PlayerEngine> e) -> QCoro::Task<> {
            try {
                if (e) co_await e->pause();
            } catch (...) {
            }
        };
        run(m_engine);
    }
    m_error = failedMessage;
    emit changed();
}

void PlayerRecovery::_falla(const QString &code, const QString &detail) {
    if (m_faultSink) m_faultSink(item().nombre(), contentType(), hideUrls(detail), code);
}

void PlayerRecovery::_onCompleted(bool completed) {
    if (!m_shown || !completed) return;
    if (live()) {
        _channelDown(QStringLiteral("CANAL_CAIDO"), QStringLiteral("la transmisión terminó"));
        return;
    }
    // An archive programme that ends before its first picture is empty: a
    // failure, not the end of a programme that played.
    if (m_inPlace && !m_started) {
        _fail(QStringLiteral("NO_ARRANCA"), QStringLiteral("terminó sin imagen"));
        return;
    }
    // A 45 min episode that stops at 20 min was cut; one that stops at 44 min is inside the last
    // 90 s and ended normally. Items of two minutes or less do not count as cut.
    const bool earlyEnd = m_started && m_duration > seconds(120) && m_position < m_duration - seconds(90);
    if (earlyEnd) {
        // m_cuts counts resumed cuts and playback in between does not reset it: three are resumed,
        // the fourth fails with "4" in its text.
        if (m_cuts >= 3) {
            _fail(QStringLiteral("SE_CORTO"), QStringLiteral("se cortó %1 veces").arg(m_cuts + 1));
            return;
        }
        ++m_cuts;
        const qint64 at = duration_cast<minutes>(m_position).count();
        const qint64 of = duration_cast<minutes>(m_duration).count();
        _falla(QStringLiteral("SE_CORTO"), QStringLiteral("en %1 de %2 min").arg(at).arg(of));
        const microseconds resumeAt = m_position;
        // Until a position above zero returns, the watchdog counts and reportProgress() writes
        // nothing.
        m_started = false;
        _armWait();
        reopen(resumeAt);
        emit changed();
        return;
    }
    if (m_inPlace) {
        emit inPlaceEnded();
        return;
    }
    // A normal end: watched to the end, then the next episode or close.
    // From here the item counts as being at its end, so the saves that follow
    // (leaving it, closing the page) do not put back a resume point short of
    // the end over the "watched" record.
    if (m_duration > microseconds(0)) {
        m_position = m_duration;
        if (item().onProgress) item().onProgress(m_duration, m_duration);
    }
    // onProgress is outside code and may have led to shutdown().
    if (!m_shown) return;
    if (hasNext()) {
        _open(m_index + 1, false);
    } else {
        emit closeRequested();
    }
}

void PlayerRecovery::reportProgress() {
    if (!m_shown || live() || !m_started) return;
    // With no position or no known length nothing is written, so an item left early does not
    // overwrite its resume point.
    if (m_duration <= microseconds(0) || m_position <= microseconds(0) || !item().onProgress) return;
    item().onProgress(m_position, m_duration);
}
