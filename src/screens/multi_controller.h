#pragma once
// MultiScreen, the multi-screen page: two or four live channels at once, each
// cell with its own engine. One cell is selected: only its sound is heard and
// the keys act on it; a cell can be enlarged to the whole grid. The channels
// and the grid size are kept in the preference store and come back at the
// next opening.
//
// Each cell reconnects on its own with the full-window player's recovery
// (PlayerRecovery), one recovery per channel the cell plays, on its own block
// of the page's timers. This controller holds every rule; MultiPage.qml
// draws it and forwards input; tests drive it with scripted engines and a
// manual clock.

#include <QAbstractListModel>
#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <array>
#include <functional>
#include <memory>
#include <optional>

#include "core/app_context.h"
#include "core/export.h"
#include "core/models.h"
#include "core/motor.h"
#include "core/player_recovery.h"
#include "core/player_timers.h"

class Catalog;
class LiveChannelModel;
class PreferenceStore;
class ProfileStore;
class Session;

// One cell's share of the page's timers: its recovery names its timers from
// 1 up, and every cell gets a block of names of its own.
class MIRAVO_EXPORT TimerBlock : public PlayerTimers {
public:
    TimerBlock(PlayerTimers *base, int first) : m_base(base), m_first(first) {}
    void start(int id, std::chrono::milliseconds after, std::function<void()> fire,
               bool periodic = false) override {
        m_base->start(m_first + id, after, std::move(fire), periodic);
    }
    void cancel(int id) override { m_base->cancel(m_first + id); }
    bool isActive(int id) const override { return m_base->isActive(m_first + id); }

private:
    PlayerTimers *m_base;
    int m_first;
};

// One cell of the grid. The engine is made the first time the cell plays and
// lives until the cell is released; the channel stays through a release.
class MIRAVO_EXPORT MultiCell : public QObject {
    Q_OBJECT
    Q_MOC_INCLUDE("core/motor.h")
    QML_ELEMENT
    QML_UNCREATABLE("Owned by the multi-screen")
    Q_PROPERTY(int index READ index CONSTANT)
    Q_PROPERTY(PlayerEngine *engine READ engine NOTIFY changed)
    Q_PROPERTY(bool hasChannel READ hasChannel NOTIFY changed)
    Q_PROPERTY(QString channelName READ channelName NOTIFY changed)
    Q_PROPERTY(bool started READ started NOTIFY changed)
    Q_PROPERTY(bool down READ down NOTIFY changed)

public:
    MultiCell(int index, PlayerTimers *timers, QObject *parent);
    ~MultiCell() override;

    int index() const { return m_index; }
    PlayerEngine *engine() const { return m_engine; }
    const std::optional<LiveChannel> &channel() const { return m_channel; }
    bool hasChannel() const { return m_channel.has_value(); }
    QString channelName() const { return m_channel ? m_channel->name : QString(); }
    // A positive position has been seen since the last (re)open.
    bool started() const { return m_recovery && m_recovery->started(); }
    // The channel-down banner is shown (from the second failure of a run).
    bool down() const { return m_recovery && m_recovery->downView(); }
    int failureCount() const { return m_recovery ? m_recovery->failureCount() : 0; }
    PlayerRecovery *recovery() const { return m_recovery.get(); }

signals:
    void changed();
    // The engine's tuning has finished (or the engine went first).
    void tuned();

private:
    friend class MultiController;

    int m_index;
    TimerBlock m_timers;
    PlayerEngine *m_engine = nullptr;
    std::optional<LiveChannel> m_channel;
    // The reconnect loop of the channel being played: its timers and engine
    // subscriptions go with it.
    std::unique_ptr<PlayerRecovery> m_recovery;
    bool m_tuning = false;
    // Bumped by every play and release: a later one supersedes a play that
    // is still waiting for its engine.
    quint64 m_turn = 0;
};

class MIRAVO_EXPORT MultiController : public QObject {
    Q_OBJECT
    Q_MOC_INCLUDE("core/app_context.h")
    QML_ELEMENT
    Q_PROPERTY(AppContext *context READ context WRITE setContext NOTIFY contextChanged)
    Q_PROPERTY(int mode READ mode NOTIFY changed)
    Q_PROPERTY(int selected READ selected NOTIFY changed)
    Q_PROPERTY(int enlarged READ enlarged NOTIFY changed)
    Q_PROPERTY(QString notice READ notice NOTIFY changed)
    Q_PROPERTY(QString lineText READ lineText NOTIFY changed)

public:
    static constexpr int cellCount = 4;
    // Timer names: the notice's, then a block per cell.
    enum Timer { NoticeTimer = 1, CellTimerBlock = 100 };

    static inline const QString modeKey = QStringLiteral("multi_mode");
    static inline const QString channelKeyPrefix = QStringLiteral("multi_ch_");
    static inline const QString helpText =
        QStringLiteral("Clic: elegir cuadro (el sonido lo sigue) · doble clic: en grande · Enter: cambiar "
                       "canal · Esc: volver");
    static constexpr std::chrono::seconds helpTime{7};
    static constexpr std::chrono::seconds connectionsTime{9};
    static inline const QString reportDetail = QStringLiteral("multipantalla");
    // Decoding threads of every cell's engine ("vd-lavc-threads"), set after
    // its tuning; the benchmark compares other values.
    static inline QString decoderThreads = QStringLiteral("1");

    using EngineFactory = std::function<PlayerEngine *(QObject *parent)>;
    using FaultSink =
        std::function<void(const QString &content, const QString &contentType, const QString &detail,
                           const QString &code, const QString &profile, const QString &user)>;
    // The recovery timings of pages made from QML; tests shorten them.
    static inline RecoveryTimings defaultTimings{};

    // The page's own QTimers.
    explicit MultiController(QObject *parent = nullptr);
    // Tests: any timers, not owned.
    explicit MultiController(PlayerTimers *timers, QObject *parent = nullptr);
    ~MultiController() override;

    // The app's stores; QML gives the context, tests may give the stores.
    AppContext *context() const { return m_context; }
    void setContext(AppContext *context);
    void setStores(Catalog *catalog, Session *session, ProfileStore *profiles, PreferenceStore *preferences);
    // Replaceable pieces (tests): the cells' engines (by default libmpv with
    // the cell configuration), the recovery timings and where automatic
    // fault reports go (Fallas::falla).
    void setEngineFactory(EngineFactory factory) { m_makeEngine = std::move(factory); }
    void setTimings(RecoveryTimings timings) { m_timings = timings; }
    void setFaultSink(FaultSink sink) { m_faultSink = std::move(sink); }

    // Cells 0 to 3; the page keeps them for its whole life.
    Q_INVOKABLE MultiCell *cell(int index) const { return m_cells.at(size_t(index)); }
    int mode() const { return m_mode; }
    int selected() const { return m_selected; }
    int enlarged() const { return m_enlarged; } // -1: none
    const QString &notice() const { return m_notice; }
    bool isShown() const { return m_shown; }
    // The line's maximum number of simultaneous connections; 0 when unknown.
    qint64 maxConnections() const;
    // "Tu línea: 2 conexiones", or nothing when the number is unknown.
    QString lineText() const;

    // ---- what the page does
    // Reads the stored grid and starts the cells shown. QML calls it once
    // the page is made.
    Q_INVOKABLE void _restore();
    Q_INVOKABLE void _select(int index);
    Q_INVOKABLE void _toggleBig(int index);
    Q_INVOKABLE void _remove(int index);
    Q_INVOKABLE void _setMode(int mode);
    // Asks the view for the channel picker for cell `index`; the view answers
    // with pickerClosed().
    Q_INVOKABLE void _pickChannel(int index);
    // The picker closed with a channel (its stream id), or -1 for none.
    Q_INVOKABLE void pickerClosed(qint64 streamId);
    // A key press; false when the page does not use it (it is passed on).
    Q_INVOKABLE bool _onKey(int key, int modifiers = 0);
    // Closing the page: the notice and every cell released. Runs once.
    Q_INVOKABLE void dispose();

    QCoro::Task<> _play(int index);
    void _release(int index);
    void _checkConnections();
    void _applyVolume();
    void _save();
    void _showNotice(const QString &text, std::chrono::seconds time);

    // "Tu línea permite N pantalla(s) a la vez…", or nothing when the line
    // allows at least `mode` connections or the number is unknown.
    static QString connectionsWarning(qint64 maxConnections, int mode);

signals:
    void changed();
    void contextChanged();
    // Open the channel picker for cell `index`.
    void pickRequested(int index);
    // The page should go.
    void closeRequested();

private:
    void init();
    QCoro::Task<> _ensurePlayer(int index);
    void _reportFault(const QString &content, const QString &contentType, const QString &detail,
                      const QString &code);
    void _keepAwake();
    PlayItem itemOf(const LiveChannel &channel) const;

    QPointer<AppContext> m_context;
    QPointer<Catalog> m_catalog;
    QPointer<Session> m_session;
    QPointer<ProfileStore> m_profiles;
    PreferenceStore *m_prefs = nullptr;
    QMetaObject::Connection m_sessionWatch;

    EngineFactory m_makeEngine;
    PlayerTimers *m_timers = nullptr;
    std::unique_ptr<QtPlayerTimers> m_ownTimers;
    RecoveryTimings m_timings = defaultTimings;
    FaultSink m_faultSink;

    std::array<MultiCell *, cellCount> m_cells{};
    int m_mode = 2;
    int m_selected = 0;
    int m_enlarged = -1;
    int m_pickFor = -1;
    QString m_notice;
    bool m_shown = true;
    bool m_awake = false;
};
