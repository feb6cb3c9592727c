/*
 * Runs the full-window player page. Keys, clicks and calls from the view become commands to the
 * recovery, which holds the play list and opens streams, or to the engine, which plays them. Their
 * signals come back here and go on to the view as changed and timelineChanged. On a live channel
 * an archive programme can take the place of the live picture, and m_catchup holds its timeline
 * meanwhile. Coroutines that wait for an answer check that the same stream is still open before
 * they use it. Once dispose() clears m_shown, late events are ignored.
 */
#include "screens/player_controller.h"

#include <QGuiApplication>
#include <QJsonDocument>
#include <QLocale>
#include <QTimer>

#include "core/app_config.h"
#include "core/await.h"
#include "core/clock.h"
#include "core/debug_log.h"
#include "core/fallas.h"
#include "core/native_services.h"
#include "core/remote_config.h"
#include "screens/page_host.h"

using namespace std::chrono;

// Makes its own engine and timers and starts playback at once.
PlayerController::PlayerController(QList<PlayItem> items, int startIndex, EpgFetcher epg, PlayerEnv env,
                                   std::optional<PlayerCatchupStart> catchup, QObject *parent)
    : QObject(parent), m_ownEngine(std::make_unique<Motor>(PlayerConfig::fullWindow())),
      m_ownTimers(std::make_unique<QtPlayerTimers>()), m_epg(std::move(epg)), m_env(std::move(env)),
      m_startIndex(startIndex), m_startCatchup(std::move(catchup)) {
    // The rest of the class uses these raw pointers and need not know who owns the objects. They
    // must be set before the recovery is built on them.
    m_engine = m_ownEngine.get();
    m_timers = m_ownTimers.get();
    m_recovery = std::make_unique<PlayerRecovery>(
        m_engine, m_timers, std::move(items),
        [this](const QString &c, const QString &t, const QString &d, const QString &code) {
            Fallas::falla(c, t, d, code, profileName(), userName());
        },
        defaultTimings);
    init();
    start();
}

// Borrows the engine and the timers, which must outlive this object, and leaves the call to
// start() to the caller.
PlayerController::PlayerController(PlayerEngine *engine, PlayerTimers *timers, QList<PlayItem> items,
                                   int startIndex, EpgFetcher epg, PlayerEnv env, RecoveryTimings timings,
                                   QObject *parent)
    : QObject(parent), m_engine(engine), m_timers(timers), m_epg(std::move(epg)), m_env(std::move(env)),
      m_startIndex(startIndex) {
    m_recovery = std::make_unique<PlayerRecovery>(
        m_engine, m_timers, std::move(items),
        [this](const QString &c, const QString &t, const QString &d, const QString &code) {
            Fallas::falla(c, t, d, code, profileName(), userName());
        },
        timings);
    init();
}

void PlayerController::init() {
    m_monotonic.start();
    // Microseconds from an elapsed timer, so setting the system clock does not disturb the
    // double-click check.
    m_pointerClock = [this] { return m_monotonic.nsecsElapsed() / 1000; };
    // With 3 items, 7 becomes 2 and -1 becomes 0. The list needs at least one item, or the upper
    // bound would be -1.
    m_startIndex = qBound(0, m_startIndex, int(m_recovery->items().size()) - 1);
    // The change may be a new error. The archive check runs before the view is told, so the view
    // finds the waiting state and not an error that is about to be replaced.
    connect(m_recovery.get(), &PlayerRecovery::changed, this, [this] {
        _checkArchive();
        emit changed();
    });
    // Each open gets a new serial, which makes answers requested under the old one stale. The
    // guide and messages of the last stream go too, and the archive may be asked again. Only an
    // open in place keeps the timeline; any other open means the programme has been left.
    connect(m_recovery.get(), &PlayerRecovery::opening, this, [this] {
        m_guide.clear();
        ++m_openSerial;
        m_unavailable.clear();
        m_checking = false;
        m_checked = false;
        if (!m_recovery->inPlace()) {
            m_catchup.reset();
            m_timers->cancel(LivePointTimer);
        }
        emit changed();
        emit timelineChanged();
    });
    connect(m_recovery.get(), &PlayerRecovery::opened, this, [this] {
        if (!channelMode()) return;
        _showBanner();
        _loadEpg();
    });
    connect(m_recovery.get(), &PlayerRecovery::closeRequested, this, &PlayerController::_close);
    connect(m_recovery.get(), &PlayerRecovery::inPlaceEnded, this, &PlayerController::_onInPlaceEnded);
    if (m_engine) {
        connect(m_engine, &PlayerEngine::volumeChanged, this, &PlayerController::onVolume);
        connect(m_engine, &PlayerEngine::playingChanged, this, &PlayerController::onPlaying);
        connect(m_engine, &PlayerEngine::positionChanged, this, [this] {
            // Not from inside the engine's event: the recovery hears the same
            // position after us and must not take it for the live stream's.
            if (m_livePointQueued || !_atLivePoint()) return;
            // The flag keeps a single check in the queue however many positions arrive. The
            // condition is tested again when the check runs, because the viewer may have moved on
            // by then.
            m_livePointQueued = true;
            QMetaObject::invokeMethod(
                this,
                [this] {
                    m_livePointQueued = false;
                    if (_atLivePoint()) goLive();
                },
                Qt::QueuedConnection);
        });
    }
    if (m_env.remoteConfig)
        connect(m_env.remoteConfig, &RemoteConfig::changed, this, &PlayerController::adsChanged);
}

PlayerController::~PlayerController() {
    dispose();
}

QCoro::Task<> PlayerController::start() {
    QPointer<PlayerController> self(this);
    QPointer<PlayerEngine> engine(m_engine);
    // A channel that opens on an archive programme is not tuned as live, although its entry is a
    // live one.
    const bool startLive = m_recovery->items().at(m_startIndex).live && !m_startCatchup;
    // The tuning goes in before the first open: the first stream's demuxer
    // is made with the buffer sizes meant for it. A failing step ends the
    // tuning quietly.
    if (engine) co_await tuneFullWindow(engine, startLive);
    // The page may have been closed during the tuning, and no stream should be opened for it then.
    if (!self || !m_shown) co_return;
    PreferenceStore *prefs = m_env.preferences;
    // No preferences or no saved value gives 100, and a saved value is held between 0 and 100.
    const double volume = prefs ? prefs->getDouble(QString::fromUtf8("volume")).value_or(100.0) : 100.0;
    if (m_engine) detach(m_engine->setVolume(qBound(0.0, volume, 100.0)));
    // The programme is put in m_catchup before the recovery starts, so the handler for its opening
    // signal finds it. Taking it out of m_startCatchup leaves nothing to be opened a second time.
    if (m_startCatchup && m_recovery->items().at(m_startIndex).live) {
        PlayerCatchupStart c = *std::exchange(m_startCatchup, std::nullopt);
        m_catchup.emplace(c.programme, c.title);
        // Seconds into the programme at which the stream opens: a start of 90,000,000 microseconds
        // gives 90.0. _onInPlaceEnded() measures from here how much the stream has played.
        m_openedAt = c.item.start ? double(c.item.start->count()) / 1e6 : 0.0;
        m_timers->start(
            LivePointTimer, livePointStep, [this] { _livePointStep(); }, true);
        m_recovery->start(m_startIndex, std::move(c.item));
        co_return;
    }
    m_recovery->start(m_startIndex);
}

void PlayerController::dispose() {
    // The destructor calls this too, so a second run has to do nothing.
    if (!m_shown) return;
    m_recovery->shutdown(); // the last resume point, the recovery's timers
    m_shown = false;
    m_timers->cancelAll({BannerTimer, LivePointTimer});
    // Cut off before the engine is disposed of, so signals it sends while stopping do not reach
    // this object. A borrowed engine is only disconnected.
    if (m_engine) disconnect(m_engine, nullptr, this, nullptr);
    // With the signals cut, onPlaying() can no longer turn this off when playback stops.
    if (KeepAwake *k = NativeServices::keepAwake()) k->setEnabled(false);
    if (m_ownEngine) m_ownEngine->dispose();
    if (WindowManager *wm = NativeServices::windowManager(); wm && wm->isFullScreen())
        wm->setFullScreen(false);
}

// ---------------------------------------------------------------- state for the view

QVariantList PlayerController::channels() const {
    QVariantList list;
    for (const PlayItem &it : m_recovery->items())
        list.append(
            QVariantMap{{QStringLiteral("number"), it.number >= 1 ? QString::number(it.number) : QString()},
                        {QStringLiteral("name"), it.title},
                        {QStringLiteral("logo"), it.logo}});
    return list;
}

namespace {
QString clockText(qint64 unixSeconds) {
    return QLocale().toString(QDateTime::fromSecsSinceEpoch(unixSeconds).time(), QStringLiteral("h:mm a"));
}
} // namespace

// Takes the first source that has something to show: the archive programme, then the full guide,
// then the short guide. Each of the first two returns early, so nothing from a later source is
// mixed in.
QVariantMap PlayerController::banner() const {
    const PlayItem &it = m_recovery->item();
    QVariantMap b;
    b[QStringLiteral("name")] =
        it.number >= 1 ? QString::number(it.number) + QStringLiteral("  ") + it.title : it.title;
    const bool startOver = canStartOver();
    // canStartOver() is false while the archive is being asked, so m_resolving is what keeps the
    // action on the banner during the wait.
    b[QStringLiteral("action")] = m_catchup                  ? QStringLiteral("live")
                                  : startOver || m_resolving ? QStringLiteral("startOver")
                                                             : QString();
    if (m_catchup) {
        const CatchupProgramme &p = m_catchup->programme();
        b[QStringLiteral("keys")] =
            QStringLiteral("← → 10 s (Mayús: 1 min)  ·  ↑ ↓ cambiar canal  ·  V en vivo");
        b[QStringLiteral("hasGuide")] = true;
        // Still on air, it is the live programme from its start; otherwise
        // a recording of the archive.
        b[QStringLiteral("now")] = (m_catchup->onAir(_now()) ? QStringLiteral("Desde el inicio: ")
                                                             : QStringLiteral("Del archivo: ")) +
                                   m_catchup->title();
        b[QStringLiteral("start")] = clockText(p.start);
        b[QStringLiteral("end")] = clockText(p.stop);
        const double span = m_catchup->span();
        const double at = m_engine ? m_engine->positionSeconds() : 0.0;
        // At 900 s of a 3600 s programme this is 0.25. A span of zero gives 0, which avoids the
        // division.
        b[QStringLiteral("progress")] = span > 0 ? std::clamp(at / span, 0.0, 1.0) : 0.0;
        return b;
    }
    b[QStringLiteral("keys")] =
        startOver ? QStringLiteral("↑ ↓ cambiar canal  ·  L lista de canales  ·  I desde el inicio")
                  : QStringLiteral("↑ ↓ cambiar canal  ·  L lista de canales");
    const QDateTime now = Clock::now();
    // The full guide when it has the channel; the short guide otherwise.
    if (m_env.guide && it.streamId) {
        const auto [current, next] = m_env.guide(*it.streamId, now.toSecsSinceEpoch());
        if (current) {
            b[QStringLiteral("hasGuide")] = true;
            b[QStringLiteral("now")] = QStringLiteral("Ahora: ") + current->title;
            b[QStringLiteral("start")] = clockText(current->start);
            b[QStringLiteral("end")] = clockText(current->stop);
            const double length = double(current->seconds());
            // Worked out from the clock, not from the stream: a programme from 1000 to 4600 gives
            // 0.25 at 1900. The clamp holds the bar when the guide's times and the clock disagree.
            b[QStringLiteral("progress")] =
                length > 0 ? std::clamp(double(now.toSecsSinceEpoch() - current->start) / length, 0.0, 1.0)
                           : 0.0;
            if (next) b[QStringLiteral("next")] = QStringLiteral("Después: ") + next->title;
            return b;
        }
    }
    int current = -1;
    for (int i = 0; i < m_guide.size(); ++i) {
        // The end is exclusive, so at the instant one programme ends and another starts, the later
        // one is current.
        if (m_guide[i].start <= now && now < m_guide[i].end) {
            current = i;
            break;
        }
    }
    b[QStringLiteral("hasGuide")] = current >= 0;
    if (current < 0) {
        b[QStringLiteral("now")] = QStringLiteral("Sin guía disponible");
        return b;
    }
    const EpgEntry &e = m_guide[current];
    const QLocale locale;
    b[QStringLiteral("now")] = QStringLiteral("Ahora: ") + e.title;
    b[QStringLiteral("start")] = locale.toString(e.start.time(), QStringLiteral("h:mm a"));
    b[QStringLiteral("end")] = locale.toString(e.end.time(), QStringLiteral("h:mm a"));
    b[QStringLiteral("progress")] = e.progress(now);
    // What comes next is taken by position, which relies on the guide being in time order.
    if (current + 1 < m_guide.size())
        b[QStringLiteral("next")] = QStringLiteral("Después: ") + m_guide[current + 1].title;
    return b;
}

QString PlayerController::errorMessage() const {
    // The archive's answer outranks the recovery's error, because it tells the viewer more about
    // what happened.
    if (!m_unavailable.isEmpty()) return m_unavailable;
    // While the archive is asked why a programme failed, the page waits.
    if (m_checking) return QString();
    return m_recovery->errorMessage();
}

// Asks about the entry in the play list, not about the picture on screen. It stays true while an
// archive programme plays over a channel, and live() does not, so the two cannot replace each
// other.
bool PlayerController::channelMode() const {
    return m_recovery->items().at(m_recovery->currentIndex()).live;
}

bool PlayerController::_hasArchive() const {
    const PlayItem &entry = m_recovery->items().at(m_recovery->currentIndex());
    return entry.live && entry.streamId && !m_env.archive.isEmpty() &&
           m_env.archive.days(*entry.streamId) > 0;
}

std::optional<GuideProgramme> PlayerController::_programmeOnAir() const {
    const PlayItem &entry = m_recovery->items().at(m_recovery->currentIndex());
    if (!entry.streamId) return std::nullopt;
    const qint64 now = Clock::now().toSecsSinceEpoch();
    // The full guide goes first, but its entry counts only if it is on air by the clock. Otherwise
    // the short guide is searched, and the result then carries just the times and the title.
    if (m_env.guide) {
        if (auto current = m_env.guide(*entry.streamId, now).first; current && current->onAirAt(now))
            return current;
    }
    for (const EpgEntry &e : m_guide) {
        const qint64 start = e.start.toSecsSinceEpoch();
        const qint64 stop = e.end.toSecsSinceEpoch();
        if (start <= now && now < stop) {
            GuideProgramme p;
            p.start = start;
            p.stop = stop;
            p.title = e.title;
            return p;
        }
    }
    return std::nullopt;
}

bool PlayerController::canStartOver() const {
    // False while a request is out, so a second press does not ask the archive twice.
    if (m_resolving || !_hasArchive()) return false;
    // From inside the archive, starting over is a seek back to the beginning and needs no
    // programme on air.
    if (m_catchup) return true;
    const std::optional<GuideProgramme> p = _programmeOnAir();
    // A programme that has only just begun is its live picture.
    return p && !CatchupTimeline({0, p->start, p->stop}, p->title).atLive(0, _now());
}

QVariantMap PlayerController::timeline() const {
    if (!m_catchup) return {};
    const CatchupProgramme &p = m_catchup->programme();
    // The view gets -1 when there is no live point, since 0 is a real position in the programme.
    const std::optional<double> live = m_catchup->livePoint(_now());
    return {{QStringLiteral("span"), m_catchup->span()},
            {QStringLiteral("live"), live ? *live : -1.0},
            {QStringLiteral("start"), clockText(p.start)},
            {QStringLiteral("end"), clockText(p.stop)}};
}

// Wall time in seconds with the fraction kept, the scale the timeline is asked in: 1500 ms are
// 1.5.
double PlayerController::_now() {
    return double(Clock::nowMs()) / 1000.0;
}

QVariantMap PlayerController::ads() const {
    if (!m_env.remoteConfig) return {};
    const QByteArray text = jsonText(m_env.remoteConfig->ads()).toUtf8();
    // The trip through JSON text turns the configuration into plain values that the view can read.
    // Anything other than an object comes out as an empty map.
    return QJsonDocument::fromJson(text).toVariant().toMap();
}

QString PlayerController::userName() const {
    return m_env.userName ? m_env.userName() : QString();
}
QString PlayerController::profileName() const {
    return m_env.profileName ? m_env.profileName() : QString();
}
QString PlayerController::supportPhone() const {
    return m_env.remoteConfig ? m_env.remoteConfig->phone() : AppConfig::supportPhone();
}

// ---------------------------------------------------------------- events

void PlayerController::onVolume(double volume) {
    if (!m_shown || volume < 0) return;
    // start() reads this same preference, so the next player opens at the level the viewer left. A
    // negative volume is not stored.
    if (PreferenceStore *prefs = m_env.preferences) prefs->setValue(QStringLiteral("volume"), volume);
}

void PlayerController::onPlaying(bool playing) {
    if (!m_shown) return;
    if (KeepAwake *k = NativeServices::keepAwake()) k->setEnabled(playing);
    emit changed();
}

void PlayerController::_showBanner() {
    m_bannerVisible = true;
    m_timers->start(BannerTimer, bannerTime, [this] {
        if (!m_shown) return;
        m_bannerVisible = false;
        emit changed();
    });
    emit changed();
}

void PlayerController::_loadEpg() {
    const PlayItem &it = m_recovery->item();
    if (!it.streamId || !m_epg) return;
    // The full guide has the channel: no need to ask the panel.
    if (m_env.guide && m_env.guide(*it.streamId, Clock::now().toSecsSinceEpoch()).first) return;
    // The lambda captures nothing and takes what it needs as parameters. The coroutine's frame
    // keeps copies of those, while the lambda itself is gone as soon as this method returns.
    // startOver() and _checkArchive() do the same for the same reason.
    auto run = [](QPointer<PlayerController> self, EpgFetcher epg, qint64 streamId,
                  int index) -> QCoro::Task<> {
        QList<EpgEntry> entries;
        try {
            entries = co_await epg(streamId);
        } catch (...) {
            co_return; // the banner says there is no guide
        }
        // After a zap during the wait, this guide belongs to another channel and would be shown
        // under the wrong name.
        if (!self || !self->m_shown || self->currentIndex() != index) co_return;
        self->m_guide = entries;
        emit self->changed();
    };
    run(this, m_epg, *it.streamId, currentIndex());
}

// ---------------------------------------------------------------- controls

void PlayerController::_zap(int step) {
    const int target = currentIndex() + step;
    // The list does not wrap around: a step before the first entry or past the last does nothing.
    if (target >= 0 && target < count()) m_recovery->open(target);
}

void PlayerController::openIndex(int index) {
    if (index >= 0 && index < count()) m_recovery->open(index);
}

void PlayerController::setVolume(double volume) {
    // Only the engine is told here. The preference is written in onVolume(), once the engine
    // reports the change.
    if (m_engine) detach(m_engine->setVolume(qBound(0.0, volume, 100.0)));
}

void PlayerController::_volume(double delta) {
    if (!m_engine) return;
    // A negative reading counts as 0, so a step of 5 from -1 gives 5 and not 4.
    setVolume(qMax(0.0, m_engine->volume()) + delta);
}

void PlayerController::toggleMute() {
    if (!m_engine) return;
    // Muting is volume 0 and unmuting is 100; the level from before is not remembered.
    setVolume(m_engine->volume() > 0 ? 0.0 : 100.0);
}

void PlayerController::_seek(double seconds) {
    if (!m_engine || live()) return;
    // At 4 s, a step of -10 lands on 0 and not on -6.
    const double target = std::max(0.0, m_engine->positionSeconds() + seconds);
    seekTo(target);
}

void PlayerController::seekTo(double seconds) {
    if (!m_engine || live()) return;
    // A position in an archive programme may lie outside the stream that is open, so the timeline
    // decides how to get there. A film goes straight to the engine, with 2.5 s passed as 2,500,000
    // microseconds.
    if (m_catchup) {
        _seekInCatchup(seconds);
        return;
    }
    detach(m_engine->seek(microseconds(qint64(std::max(0.0, seconds) * 1e6))));
}

// ---------------------------------------------------------------- the archive

void PlayerController::startOver() {
    if (!canStartOver()) return;
    if (m_catchup) {
        _seekInCatchup(0);
        return;
    }
    const std::optional<GuideProgramme> on = _programmeOnAir();
    const PlayItem channel = m_recovery->item();
    const CatchupProgramme programme{*channel.streamId, on->start, on->stop};
    // Set before the request goes out, so that canStartOver() refuses another one in the meantime.
    m_resolving = true;
    emit changed();
    auto run = [](QPointer<PlayerController> self, PlayerArchive archive, PlayItem channel,
                  CatchupProgramme programme, QString title, quint64 serial) -> QCoro::Task<> {
        std::optional<CatchupSource> source;
        try {
            source = co_await archive.resolve(programme);
        } catch (...) {
            // A request that fails is handled like an answer without a source.
            source.reset();
        }
        if (!self || !self->m_shown) co_return;
        // Cleared before the serials are compared. Opening another stream does not reset this
        // flag, so a zap during the wait would otherwise leave starting over blocked.
        self->m_resolving = false;
        if (self->m_openSerial != serial) { // the viewer has moved on
            emit self->changed();
            co_return;
        }
        if (!source || source->status == CatchupSource::Status::gone) {
            // The live picture stays; the message says why nothing else came.
            self->m_unavailable = source ? CatchupMessages::gone : CatchupMessages::outside;
            emit self->changed();
            co_return;
        }
        self->_playInPlace(CatchupTimeline(programme, title),
                           archive.item(channel, title, programme, *source));
    };
    run(this, m_env.archive, channel, programme, on->title, m_openSerial);
}

void PlayerController::goLive() {
    if (!m_shown || !channelMode()) return;
    // Opening the current entry again is what leaves the programme: the recovery is then no longer
    // in place, and the handler for its opening signal drops the timeline. If the live picture is
    // already on, only the archive's message is taken away.
    if (m_recovery->inPlace()) {
        m_recovery->open(currentIndex());
        return;
    }
    if (!m_unavailable.isEmpty()) {
        m_unavailable.clear();
        emit changed();
    }
}

void PlayerController::_playInPlace(CatchupTimeline timeline, PlayItem item) {
    // Before the open: the recovery's "opening" must find the programme.
    m_catchup.emplace(std::move(timeline));
    // The point from which _onInPlaceEnded() judges whether the stream got any further.
    m_openedAt = item.start ? double(item.start->count()) / 1e6 : 0.0;
    m_recovery->openInPlace(std::move(item));
    m_timers->start(
        LivePointTimer, livePointStep, [this] { _livePointStep(); }, true);
    emit timelineChanged();
}

void PlayerController::_seekInCatchup(double target) {
    if (!m_engine || !m_catchup) return;
    // The target is brought into the programme first. From it, the clock and the length the engine
    // reports, the timeline then picks one of three ways: switch to live, open the archive stream
    // again at the target, or seek in the stream that is open.
    target = m_catchup->clamp(target);
    switch (m_catchup->seek(target, _now(), m_engine->durationSeconds())) {
    case CatchupTimeline::Seek::live:
        goLive();
        return;
    case CatchupTimeline::Seek::reopen:
        // The stream starts afresh from here, so the check at its end must measure from this point
        // and not from the earlier opening.
        m_openedAt = target;
        m_recovery->resumeAt(microseconds(qint64(target * 1e6)));
        return;
    case CatchupTimeline::Seek::inside:
        detach(m_engine->seek(microseconds(qint64(target * 1e6))));
        return;
    }
}

// Asked both when a position arrives and from the timer. A stream that has not started or shows an
// error never counts as having caught up, so a failed programme keeps its message and does not
// jump to live.
bool PlayerController::_atLivePoint() const {
    // The live stream is opened while the archive still has pictures to
    // show, so the switch costs no more than a zap.
    return m_shown && m_catchup && m_engine && started() && errorMessage().isEmpty() &&
           m_catchup->atLive(m_engine->positionSeconds(), _now());
}

void PlayerController::_livePointStep() {
    if (!m_shown || !m_catchup) return;
    // The live point moves with the clock and not with the picture, so the view has to read the
    // timeline again even if no new position has arrived.
    emit timelineChanged();
    if (_atLivePoint()) goLive();
}

void PlayerController::_onInPlaceEnded() {
    if (!m_shown || !m_catchup || !m_engine) return;
    const double at = m_engine->positionSeconds();
    switch (m_catchup->end(at, _now())) {
    case CatchupTimeline::End::over: {
        // Watched whole: its resume point goes.
        m_recovery->watched(microseconds(qint64(m_catchup->span() * 1e6)));
        // m_shown is tested again because the call above leaves this class and the page may have
        // gone in the meantime.
        if (m_shown) goLive();
        return;
    }
    case CatchupTimeline::End::live:
        goLive();
        return;
    // The stream ended but the programme goes on. Opened at 600 s and ended at 1200 s, it is
    // opened again at 1200. Ended at 603 s, it gave only 3 s, under the limit of 5, and the page
    // goes live. Moving m_openedAt to each new end is what keeps this from reopening the same spot
    // forever.
    case CatchupTimeline::End::more:
        // The archive gave nothing since the last time it was asked: it goes
        // no further, and what follows is live.
        if (at - m_openedAt < 5.0) {
            goLive();
            return;
        }
        m_openedAt = at;
        m_recovery->resumeAt(microseconds(qint64(at * 1e6)));
        return;
    }
}

void PlayerController::_checkArchive() {
    // A programme that fails may be one the archive no longer has: the
    // panel says which, and its answer is what the viewer reads.
    if (!m_catchup || m_checked || m_recovery->errorMessage().isEmpty() || m_env.archive.isEmpty()) return;
    // Set before the request, since each later change signal comes through here again with the
    // same error. The next opening clears it.
    m_checked = true;
    m_checking = true;
    auto run = [](QPointer<PlayerController> self, PlayerArchive archive, CatchupProgramme programme,
                  quint64 serial) -> QCoro::Task<> {
        std::optional<CatchupSource> source;
        // Keeps a failed request apart from an answer without a source. Only an answer may put the
        // blame on the archive; otherwise the recovery's own error is shown.
        bool asked = true;
        try {
            source = co_await archive.resolve(programme);
        } catch (...) {
            asked = false;
        }
        // A stale answer has nothing to tidy up, because the opening that changed the serial has
        // already cleared m_checking.
        if (!self || !self->m_shown || self->m_openSerial != serial) co_return;
        self->m_checking = false;
        if (asked && (!source || source->status == CatchupSource::Status::gone))
            self->m_unavailable = CatchupMessages::gone;
        emit self->changed();
    };
    run(this, m_env.archive, m_catchup->programme(), m_openSerial);
}

void PlayerController::togglePlay() {
    if (m_engine) detach(m_engine->playOrPause());
}

void PlayerController::clickVideo() {
    // A click leaves a live picture alone, while the space key pauses that as well.
    if (!live()) togglePlay();
}

void PlayerController::scrollVolume(int steps) {
    _volume(5.0 * steps);
}

void PlayerController::_toggleFullscreen() {
    WindowManager *wm = NativeServices::windowManager();
    // The window is asked first, since it can leave full screen without passing through here. The
    // flag decides only when there is no window manager.
    const bool isFull = wm ? wm->isFullScreen() : m_fullScreen;
    m_fullScreen = !isFull;
    if (wm) wm->setFullScreen(m_fullScreen);
    emit changed();
}

void PlayerController::toggleChannelList() {
    m_channelListOpen = !m_channelListOpen;
    emit changed();
}

void PlayerController::closeChannelList() {
    if (!m_channelListOpen) return;
    m_channelListOpen = false;
    emit changed();
}

void PlayerController::retry() {
    m_recovery->retry();
}

void PlayerController::_close() {
    if (!m_shown) return;
    // Progress is handed over before closeRequested goes out. The method does not take the page
    // down itself: it only asks for that, and dispose() does the rest.
    m_recovery->reportProgress();
    if (WindowManager *wm = NativeServices::windowManager(); wm && wm->isFullScreen())
        wm->setFullScreen(false);
    m_fullScreen = false;
    if (m_shown) emit closeRequested();
}

void PlayerController::pointerPressed() {
    const qint64 now = m_pointerClock();
    // The clock counts microseconds, so two presses up to 299.999 ms apart are a double click. At
    // 300 ms the later press becomes a new first one.
    if (m_lastPointerDown && now - *m_lastPointerDown <= 299999) {
        _toggleFullscreen();
        m_lastPointerDown.reset(); // a third click starts over
    } else {
        m_lastPointerDown = now;
    }
}

void PlayerController::_reportar(const QString &motivo) {
    // Remembers only a pause made here, so closing the report does not start a film that the
    // viewer had paused. A live picture goes on playing behind the report.
    m_resumeAfterReport = false;
    if (!live() && m_engine && m_engine->playing()) {
        m_resumeAfterReport = true;
        detach(m_engine->pause());
    }
    emit reportRequested(m_recovery->contentType(), m_recovery->item().nombre(), motivo);
}

void PlayerController::reportClosed() {
    // Read and cleared in one step, so a second close does not start playback again.
    const bool resume = std::exchange(m_resumeAfterReport, false);
    if (resume && m_shown && errorMessage().isEmpty() && m_engine) detach(m_engine->play());
}

QString PlayerController::trackLabel(const Track &track, bool audio) {
    if (track.id == QLatin1String("auto")) return QStringLiteral("Automático");
    if (track.id == QLatin1String("no"))
        return audio ? QStringLiteral("Sin audio") : QStringLiteral("Desactivados");
    // Title "Comentario" with language "es" reads "Comentario · es". A track that has neither is
    // named by its id, as in "Pista 2".
    QStringList parts;
    if (!track.title.isEmpty()) parts << track.title;
    if (!track.language.isEmpty()) parts << track.language;
    if (parts.isEmpty()) return QStringLiteral("Pista ") + track.id;
    return parts.join(QStringLiteral(" · "));
}

QVariantList PlayerController::trackEntries(bool audio) const {
    QVariantList list;
    if (!m_engine) return list;
    const QList<Track> &tracks = audio ? m_engine->audioTracks() : m_engine->subtitleTracks();
    const QString &selected = audio ? m_engine->audioTrack() : m_engine->subtitleTrack();
    // The entries keep the engine's order, because selectTrack() takes a position in this same
    // list.
    for (const Track &t : tracks)
        list.append(QVariantMap{{QStringLiteral("label"), trackLabel(t, audio)},
                                {QStringLiteral("selected"), t.id == selected}});
    return list;
}

void PlayerController::selectTrack(bool audio, int index) {
    if (!m_engine) return;
    const QList<Track> &tracks = audio ? m_engine->audioTracks() : m_engine->subtitleTracks();
    if (index < 0 || index >= tracks.size()) return;
    // The id is copied out first, as the list is only a reference to the engine's own and may
    // change once a track is set.
    const QString id = tracks.at(index).id;
    detach(audio ? m_engine->setAudioTrack(id) : m_engine->setSubtitleTrack(id));
}

void PlayerController::applicationSuspended() {
    // Pauses live pictures too, and nothing here resumes them afterwards.
    if (m_shown && m_engine && m_engine->playing()) detach(m_engine->pause());
}

double PlayerController::listScrollTarget(double offset, int index, double maxOffset) {
    // Row 20 gives 20 × 60 − 200 = 1000, and row 2 gives −80, which is held to 0. From offset 0
    // the list moves to 1000, but from 700 it stays, since 300 is not over 400. Nearby rows
    // therefore do not make the list jump.
    const double target = qBound(0.0, index * 60.0 - 200.0, qMax(0.0, maxOffset));
    return qAbs(offset - target) > 400.0 ? target : offset;
}

// The result says whether the key was used here, so an unused one can go on to others.
bool PlayerController::handleKey(int key, int modifiers) {
    if (modifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) return false;
    // Shift only makes a step sideways longer.
    const bool shift = modifiers & Qt::ShiftModifier;
    // Shift with any key but the two sideways arrows is refused, even if the key alone does
    // something.
    if (shift && key != Qt::Key_Left && key != Qt::Key_Right) return false;
    const double step = shift ? 60 : 10;
    // Two separate questions. An archive programme on a channel is not live but still zaps, so the
    // sideways arrows seek in it while up and down change the channel.
    const bool isLive = live();
    const bool zaps = channelMode();
    switch (key) {
    case Qt::Key_Space:
    case Qt::Key_MediaTogglePlayPause:
        togglePlay();
        return true;
    case Qt::Key_F:
    case Qt::Key_F11:
        _toggleFullscreen();
        return true;
    case Qt::Key_Escape:
        // Each press undoes one layer: first the channel list, then full screen, and only then the
        // page.
        if (m_channelListOpen)
            closeChannelList();
        else if (m_fullScreen)
            _toggleFullscreen();
        else
            _close();
        return true;
    case Qt::Key_M:
        toggleMute();
        return true;
    case Qt::Key_Left:
        // The key counts as used on a live picture too, although it does nothing there.
        if (!isLive) _seek(-step);
        return true;
    case Qt::Key_Right:
        if (!isLive) _seek(step);
        return true;
    case Qt::Key_Up:
        if (zaps)
            _zap(-1);
        else
            _volume(5);
        return true;
    case Qt::Key_Down:
        if (zaps)
            _zap(1);
        else
            _volume(-5);
        return true;
    case Qt::Key_I:
        if (!zaps) return false;
        startOver();
        return true;
    case Qt::Key_V:
        if (!zaps) return false;
        goLive();
        return true;
    case Qt::Key_PageUp:
        _zap(-1);
        return true;
    case Qt::Key_PageDown:
    case Qt::Key_N:
        _zap(1);
        return true;
    case Qt::Key_L:
        toggleChannelList();
        return true;
    case Qt::Key_R:
        _reportar();
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // On a live picture Enter opens the channel list; elsewhere, an archive programme
        // included, it pauses or plays.
        if (isLive)
            toggleChannelList();
        else
            togglePlay();
        return true;
    default:
        return false;
    }
}

// ---------------------------------------------------------------- the page

QCoro::Task<> PlayerController::open(PageHost *host, QList<PlayItem> items, int startIndex, EpgFetcher epg,
                                     PlayerEnv env, std::optional<PlayerCatchupStart> catchup) {
    // An empty list is turned away here because the controller reads the entry at its start index
    // as soon as it is made.
    if (!host || items.isEmpty()) co_return;
    // The controller goes with the page: its disposal runs when the page goes.
    auto *controller = new PlayerController(std::move(items), startIndex, std::move(epg), std::move(env),
                                            std::move(catchup));
    // The host's task ends with the page, and waiting for it is what lets callers know that the
    // player has closed.
    QCoro::Task<> shown = host->push(PageHost::Player, controller);
    co_await std::move(shown);
}
