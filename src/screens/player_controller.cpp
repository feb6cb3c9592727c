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

PlayerController::PlayerController(QList<PlayItem> items, int startIndex, EpgFetcher epg, PlayerEnv env,
                                   QObject *parent)
    : QObject(parent), m_ownEngine(std::make_unique<Motor>(PlayerConfig::fullWindow())),
      m_ownTimers(std::make_unique<QtPlayerTimers>()), m_epg(std::move(epg)), m_env(std::move(env)),
      m_startIndex(startIndex) {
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
    m_pointerClock = [this] { return m_monotonic.nsecsElapsed() / 1000; };
    m_startIndex = qBound(0, m_startIndex, int(m_recovery->items().size()) - 1);
    connect(m_recovery.get(), &PlayerRecovery::changed, this, &PlayerController::changed);
    connect(m_recovery.get(), &PlayerRecovery::opening, this, [this] {
        m_guide.clear();
        emit changed();
    });
    connect(m_recovery.get(), &PlayerRecovery::opened, this, [this] {
        if (!live()) return;
        _showBanner();
        _loadEpg();
    });
    connect(m_recovery.get(), &PlayerRecovery::closeRequested, this, &PlayerController::_close);
    if (m_engine) {
        connect(m_engine, &PlayerEngine::volumeChanged, this, &PlayerController::onVolume);
        connect(m_engine, &PlayerEngine::playingChanged, this, &PlayerController::onPlaying);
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
    const bool startLive = m_recovery->items().at(m_startIndex).live;
    // The tuning goes in before the first open: the first stream's demuxer
    // is made with the buffer sizes meant for it. A failing step ends the
    // tuning quietly.
    if (engine) co_await tuneFullWindow(engine, startLive);
    if (!self || !m_shown) co_return;
    PreferenceStore *prefs = m_env.preferences;
    const double volume = prefs ? prefs->getDouble(QString::fromUtf8("volume")).value_or(100.0) : 100.0;
    if (m_engine) detach(m_engine->setVolume(qBound(0.0, volume, 100.0)));
    m_recovery->start(m_startIndex);
}

void PlayerController::dispose() {
    if (!m_shown) return;
    m_recovery->shutdown(); // the last resume point, the recovery's timers
    m_shown = false;
    m_timers->cancel(BannerTimer);
    if (m_engine) disconnect(m_engine, nullptr, this, nullptr);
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

QVariantMap PlayerController::banner() const {
    const PlayItem &it = m_recovery->item();
    QVariantMap b;
    b[QStringLiteral("name")] =
        it.number >= 1 ? QString::number(it.number) + QStringLiteral("  ") + it.title : it.title;
    const QDateTime now = Clock::now();
    int current = -1;
    for (int i = 0; i < m_guide.size(); ++i) {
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
    if (current + 1 < m_guide.size())
        b[QStringLiteral("next")] = QStringLiteral("Después: ") + m_guide[current + 1].title;
    return b;
}

QVariantMap PlayerController::ads() const {
    if (!m_env.remoteConfig) return {};
    const QByteArray text = jsonText(m_env.remoteConfig->ads()).toUtf8();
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
    auto run = [](QPointer<PlayerController> self, EpgFetcher epg, qint64 streamId,
                  int index) -> QCoro::Task<> {
        QList<EpgEntry> entries;
        try {
            entries = co_await epg(streamId);
        } catch (...) {
            co_return; // the banner says there is no guide
        }
        if (!self || !self->m_shown || self->currentIndex() != index) co_return;
        self->m_guide = entries;
        emit self->changed();
    };
    run(this, m_epg, *it.streamId, currentIndex());
}

// ---------------------------------------------------------------- controls

void PlayerController::_zap(int step) {
    const int target = currentIndex() + step;
    if (target >= 0 && target < count()) m_recovery->open(target);
}

void PlayerController::openIndex(int index) {
    if (index >= 0 && index < count()) m_recovery->open(index);
}

void PlayerController::setVolume(double volume) {
    if (m_engine) detach(m_engine->setVolume(qBound(0.0, volume, 100.0)));
}

void PlayerController::_volume(double delta) {
    if (!m_engine) return;
    setVolume(qMax(0.0, m_engine->volume()) + delta);
}

void PlayerController::toggleMute() {
    if (!m_engine) return;
    setVolume(m_engine->volume() > 0 ? 0.0 : 100.0);
}

void PlayerController::_seek(double seconds) {
    if (!m_engine || live()) return;
    const double target = std::max(0.0, m_engine->positionSeconds() + seconds);
    seekTo(target);
}

void PlayerController::seekTo(double seconds) {
    if (!m_engine || live()) return;
    detach(m_engine->seek(microseconds(qint64(std::max(0.0, seconds) * 1e6))));
}

void PlayerController::togglePlay() {
    if (m_engine) detach(m_engine->playOrPause());
}

void PlayerController::clickVideo() {
    if (!live()) togglePlay();
}

void PlayerController::scrollVolume(int steps) {
    _volume(5.0 * steps);
}

void PlayerController::_toggleFullscreen() {
    WindowManager *wm = NativeServices::windowManager();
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
    m_recovery->reportProgress();
    if (WindowManager *wm = NativeServices::windowManager(); wm && wm->isFullScreen())
        wm->setFullScreen(false);
    m_fullScreen = false;
    if (m_shown) emit closeRequested();
}

void PlayerController::pointerPressed() {
    const qint64 now = m_pointerClock();
    if (m_lastPointerDown && now - *m_lastPointerDown <= 299999) {
        _toggleFullscreen();
        m_lastPointerDown.reset(); // a third click starts over
    } else {
        m_lastPointerDown = now;
    }
}

void PlayerController::_reportar(const QString &motivo) {
    m_resumeAfterReport = false;
    if (!live() && m_engine && m_engine->playing()) {
        m_resumeAfterReport = true;
        detach(m_engine->pause());
    }
    emit reportRequested(m_recovery->contentType(), m_recovery->item().nombre(), motivo);
}

void PlayerController::reportClosed() {
    const bool resume = std::exchange(m_resumeAfterReport, false);
    if (resume && m_shown && errorMessage().isEmpty() && m_engine) detach(m_engine->play());
}

QString PlayerController::trackLabel(const Track &track, bool audio) {
    if (track.id == QLatin1String("auto")) return QStringLiteral("Automático");
    if (track.id == QLatin1String("no"))
        return audio ? QStringLiteral("Sin audio") : QStringLiteral("Desactivados");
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
    for (const Track &t : tracks)
        list.append(QVariantMap{{QStringLiteral("label"), trackLabel(t, audio)},
                                {QStringLiteral("selected"), t.id == selected}});
    return list;
}

void PlayerController::selectTrack(bool audio, int index) {
    if (!m_engine) return;
    const QList<Track> &tracks = audio ? m_engine->audioTracks() : m_engine->subtitleTracks();
    if (index < 0 || index >= tracks.size()) return;
    const QString id = tracks.at(index).id;
    detach(audio ? m_engine->setAudioTrack(id) : m_engine->setSubtitleTrack(id));
}

void PlayerController::applicationSuspended() {
    if (m_shown && m_engine && m_engine->playing()) detach(m_engine->pause());
}

double PlayerController::listScrollTarget(double offset, int index, double maxOffset) {
    const double target = qBound(0.0, index * 60.0 - 200.0, qMax(0.0, maxOffset));
    return qAbs(offset - target) > 400.0 ? target : offset;
}

bool PlayerController::handleKey(int key, int modifiers) {
    if (modifiers & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return false;
    const bool isLive = live();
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
        if (!isLive) _seek(-10);
        return true;
    case Qt::Key_Right:
        if (!isLive) _seek(10);
        return true;
    case Qt::Key_Up:
        if (isLive)
            _zap(-1);
        else
            _volume(5);
        return true;
    case Qt::Key_Down:
        if (isLive)
            _zap(1);
        else
            _volume(-5);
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
                                     PlayerEnv env) {
    if (!host || items.isEmpty()) co_return;
    // The controller goes with the page: its disposal runs when the page goes.
    auto *controller = new PlayerController(std::move(items), startIndex, std::move(epg), std::move(env));
    QCoro::Task<> shown = host->push(PageHost::Player, controller);
    co_await std::move(shown);
}
