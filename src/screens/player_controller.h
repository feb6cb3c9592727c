#pragma once
// PlayerScreen, the full-window player page: plays a play list one item at a
// time, with the recovery of PlayerRecovery, the channel banner and list, the
// track menus, full screen, the report flow and the keyboard. This controller
// holds the page's state and every rule; PlayerPage.qml only draws it and
// forwards input.

#include <QCoroTask>
#include <QDateTime>
#include <QElapsedTimer>
#include <QPointer>
#include <QQuickItem>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <memory>
#include <optional>

#include "core/catchup_address.h"
#include "core/catchup_resolver.h"
#include "core/export.h"
#include "core/guide_data.h"
#include "core/models.h"
#include "core/motor.h"
#include "core/play_item.h"
#include "core/player_recovery.h"
#include "core/player_timers.h"
#include "screens/catchup_timeline.h"

class PageHost;
class PreferenceStore;
class RemoteConfig;

// The full guide's programme on air on a channel and the one after it.
using GuideNowNext = std::pair<std::optional<GuideProgramme>, std::optional<GuideProgramme>>;

// What the page asks of the line's archive; a line without one leaves it
// empty.
struct MIRAVO_EXPORT PlayerArchive {
    // Days of archive of a channel; 0: none.
    std::function<int(qint64 streamId)> days;
    // The address of a programme; nothing when it is outside the archive.
    std::function<QCoro::Task<std::optional<CatchupSource>>(CatchupProgramme programme)> resolve;
    // The play list entry of a resolved programme of `channel`'s channel,
    // its progress kept as the programme's resume point.
    std::function<PlayItem(const PlayItem &channel, const QString &title, const CatchupProgramme &programme,
                           const CatchupSource &source)>
        item;
    bool isEmpty() const { return !days || !resolve || !item; }
};

// What the page reads from the app's stores: the names that go into fault
// reports, the remote configuration (ads, support number), the preferences
// that keep the volume (none: it is not kept), the full guide (now and next
// of a channel, empty when the guide does not have it) and the archive.
struct MIRAVO_EXPORT PlayerEnv {
    std::function<QString()> userName;
    std::function<QString()> profileName;
    QPointer<RemoteConfig> remoteConfig;
    PreferenceStore *preferences = nullptr;
    std::function<GuideNowNext(qint64 streamId, qint64 t)> guide;
    PlayerArchive archive;
};

// A programme of the archive the page opens on, in place of its channel's
// entry in the play list.
struct MIRAVO_EXPORT PlayerCatchupStart {
    CatchupProgramme programme;
    QString title;
    PlayItem item;
};

class MIRAVO_EXPORT PlayerController : public QObject {
    Q_OBJECT
    Q_MOC_INCLUDE("core/motor.h")
    QML_ELEMENT
    QML_UNCREATABLE("Opened with PlayerController::open")
    Q_PROPERTY(PlayerEngine *engine READ engine CONSTANT)
    Q_PROPERTY(int currentIndex READ currentIndex NOTIFY changed)
    Q_PROPERTY(int count READ count CONSTANT)
    Q_PROPERTY(bool live READ live NOTIFY changed)
    Q_PROPERTY(bool started READ started NOTIFY changed)
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY changed)
    Q_PROPERTY(bool downView READ downView NOTIFY changed)
    Q_PROPERTY(bool bannerVisible READ bannerVisible NOTIFY changed)
    Q_PROPERTY(bool channelListOpen READ channelListOpen NOTIFY changed)
    Q_PROPERTY(bool fullScreen READ fullScreen NOTIFY changed)
    Q_PROPERTY(bool hasNext READ hasNext NOTIFY changed)
    Q_PROPERTY(bool hasPrev READ hasPrev NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY changed)
    Q_PROPERTY(QString logo READ logo NOTIFY changed)
    Q_PROPERTY(QVariantList channels READ channels CONSTANT)
    Q_PROPERTY(QVariantMap banner READ banner NOTIFY changed)
    Q_PROPERTY(QVariantMap ads READ ads NOTIFY adsChanged)
    Q_PROPERTY(QString userName READ userName NOTIFY changed)
    Q_PROPERTY(QString profileName READ profileName NOTIFY changed)
    Q_PROPERTY(QString supportPhone READ supportPhone NOTIFY adsChanged)
    Q_PROPERTY(bool channelMode READ channelMode NOTIFY changed)
    Q_PROPERTY(bool catchup READ catchup NOTIFY changed)
    Q_PROPERTY(bool canStartOver READ canStartOver NOTIFY changed)
    Q_PROPERTY(bool startingOver READ startingOver NOTIFY changed)
    Q_PROPERTY(bool offersLive READ offersLive NOTIFY changed)
    Q_PROPERTY(QVariantMap timeline READ timeline NOTIFY timelineChanged)

public:
    using EpgFetcher = std::function<QCoro::Task<QList<EpgEntry>>(qint64 streamId)>;

    // Timer names of the page, after the recovery's.
    enum Timer { BannerTimer = PlayerRecovery::LastTimer, LivePointTimer };
    static constexpr std::chrono::milliseconds bannerTime{6000};
    // How often the live point of a programme on air moves on the seek bar.
    static constexpr std::chrono::milliseconds livePointStep{1000};
    // The recovery timings of pages opened with open(); tests shorten them.
    static inline RecoveryTimings defaultTimings{};

    // Opens the page through `host` and completes when it has been closed.
    // The window is not put in full screen.
    // With `catchup`, the page opens on that programme in place of the
    // start entry.
    static QCoro::Task<> open(PageHost *host, QList<PlayItem> items, int startIndex, EpgFetcher epg,
                              PlayerEnv env, std::optional<PlayerCatchupStart> catchup = std::nullopt);

    // The app's page: a libmpv engine with the full-window configuration and
    // QTimers. Starts at once.
    PlayerController(QList<PlayItem> items, int startIndex, EpgFetcher epg, PlayerEnv env,
                     std::optional<PlayerCatchupStart> catchup = std::nullopt, QObject *parent = nullptr);
    // Tests: any engine and timers, not owned; `start()` begins.
    PlayerController(PlayerEngine *engine, PlayerTimers *timers, QList<PlayItem> items, int startIndex,
                     EpgFetcher epg, PlayerEnv env, RecoveryTimings timings = {}, QObject *parent = nullptr);
    ~PlayerController() override;

    // Tests: the programme to open on, before start().
    void setStartCatchup(PlayerCatchupStart catchup) { m_startCatchup = std::move(catchup); }
    // Tunes the engine, restores the volume and opens the start item.
    QCoro::Task<> start();
    // Disposal: last resume point, timers and engine off, full screen left.
    void dispose();

    PlayerEngine *engine() const { return m_engine; }
    PlayerRecovery &recovery() { return *m_recovery; }
    int currentIndex() const { return m_recovery->currentIndex(); }
    int count() const { return int(m_recovery->items().size()); }
    bool live() const { return m_recovery->live(); }
    bool started() const { return m_recovery->started(); }
    QString errorMessage() const;
    bool downView() const { return m_recovery->downView(); }
    bool bannerVisible() const { return m_bannerVisible; }
    bool channelListOpen() const { return m_channelListOpen; }
    bool fullScreen() const { return m_fullScreen; }
    bool hasNext() const { return m_recovery->hasNext(); }
    bool hasPrev() const { return m_recovery->hasPrev(); }
    QString title() const { return m_recovery->item().title; }
    QString subtitle() const { return m_recovery->item().subtitle; }
    QString logo() const { return m_recovery->item().logo; }
    QVariantList channels() const;
    QVariantMap banner() const;
    QVariantMap ads() const;
    QString userName() const;
    QString profileName() const;
    QString supportPhone() const;
    const QList<EpgEntry> &guide() const { return m_guide; }
    // The play list is channels (live, or a programme of one in its place).
    bool channelMode() const;
    // A programme of the archive plays in place of the channel.
    bool catchup() const { return m_catchup.has_value(); }
    const std::optional<CatchupTimeline> &catchupTimeline() const { return m_catchup; }
    // "Desde el inicio" can replay the programme on air.
    bool canStartOver() const;
    // The archive is being asked for the programme on air.
    bool startingOver() const { return m_resolving; }
    // The error is the archive's: the way out is the channel live.
    bool offersLive() const { return !m_unavailable.isEmpty(); }
    // The seek bar of a programme of the archive: its span and live point
    // in the stream's seconds (-1: none), its start and end times.
    QVariantMap timeline() const;

    // ---- what the controls and keys do
    Q_INVOKABLE bool handleKey(int key, int modifiers);
    Q_INVOKABLE void _zap(int step);
    Q_INVOKABLE void openIndex(int index);
    Q_INVOKABLE void _volume(double delta);
    Q_INVOKABLE void setVolume(double volume);
    Q_INVOKABLE void toggleMute();
    Q_INVOKABLE void _seek(double seconds);
    Q_INVOKABLE void seekTo(double seconds);
    // "Desde el inicio": the programme on air from its start (its start
    // again while one plays).
    Q_INVOKABLE void startOver();
    // "En vivo": back to the channel's live stream.
    Q_INVOKABLE void goLive();
    Q_INVOKABLE void togglePlay();
    Q_INVOKABLE void clickVideo(); // on-demand only
    Q_INVOKABLE void scrollVolume(int steps);
    Q_INVOKABLE void _toggleFullscreen();
    Q_INVOKABLE void toggleChannelList();
    Q_INVOKABLE void closeChannelList();
    Q_INVOKABLE void retry();
    Q_INVOKABLE void _close();
    Q_INVOKABLE void pointerPressed();
    Q_INVOKABLE void _reportar(const QString &motivo = QString());
    // The report dialog has closed.
    Q_INVOKABLE void reportClosed();
    // Track menus: one entry per track, {label, selected}.
    Q_INVOKABLE QVariantList trackEntries(bool audio) const;
    Q_INVOKABLE void selectTrack(bool audio, int index);
    // The application went to the background.
    Q_INVOKABLE void applicationSuspended();
    // Where the channel list should scroll to keep the current row in sight.
    Q_INVOKABLE static double listScrollTarget(double offset, int index, double maxOffset);

    static QString trackLabel(const Track &track, bool audio);
    // Monotonic microseconds for double-click detection; tests replace it.
    void setPointerClock(std::function<qint64()> clock) { m_pointerClock = std::move(clock); }

signals:
    void changed();
    void adsChanged();
    void timelineChanged();
    // Open the report dialog of this content; reportClosed() when it closes.
    void reportRequested(const QString &contentType, const QString &content, const QString &motivo);
    // The page should go.
    void closeRequested();

private:
    void init();
    void _showBanner();
    void _loadEpg();
    void onVolume(double volume);
    void onPlaying(bool playing);
    std::optional<GuideProgramme> _programmeOnAir() const;
    bool _hasArchive() const;
    void _playInPlace(CatchupTimeline timeline, PlayItem item);
    void _seekInCatchup(double target);
    bool _atLivePoint() const;
    void _livePointStep();
    void _onInPlaceEnded();
    void _checkArchive();
    static double _now();

    QPointer<PlayerEngine> m_engine;
    std::unique_ptr<Motor> m_ownEngine;
    PlayerTimers *m_timers = nullptr;
    std::unique_ptr<QtPlayerTimers> m_ownTimers;
    std::unique_ptr<PlayerRecovery> m_recovery;
    EpgFetcher m_epg;
    PlayerEnv m_env;
    int m_startIndex = 0;
    bool m_shown = true;
    bool m_bannerVisible = false;
    bool m_channelListOpen = false;
    bool m_fullScreen = false;
    bool m_resumeAfterReport = false;
    std::optional<qint64> m_lastPointerDown; // none: the epoch
    std::function<qint64()> m_pointerClock;
    QElapsedTimer m_monotonic;
    QList<EpgEntry> m_guide;
    std::optional<PlayerCatchupStart> m_startCatchup;
    std::optional<CatchupTimeline> m_catchup;
    quint64 m_openSerial = 0; // every open of the recovery's; a later one supersedes answers
    double m_openedAt = 0;    // where the programme's stream was last opened from
    bool m_resolving = false; // asking the archive for the programme on air
    bool m_checking = false;  // asking the archive whether a failed programme is gone
    bool m_checked = false;
    bool m_livePointQueued = false;
    QString m_unavailable; // the archive's answer to show instead of the player's error
};
