#pragma once
// LiveScreen, the Live TV page: categories, the channel list with its filter,
// a small preview with the channel's short guide, favourites, and the way
// into the full-window player. LivePage.qml draws this controller's state and
// forwards input; every rule lives here.
//
// The channel list can hold the whole line (tens of thousands of channels),
// so it reaches QML as a list model over the computed QList<LiveChannel>:
// rows are read on demand, and a change of favourites on an unchanged list
// only refreshes the star role.

#include <QAbstractListModel>
#include <QCoroTask>
#include <QDateTime>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "core/app_context.h"
#include "core/export.h"
#include "core/guide_data.h"
#include "core/models.h"
#include "core/player_recovery.h"
#include "core/player_timers.h"
#include "screens/channel_lineup.h"
#include "screens/page_host.h"

class Catalog;
class Guide;
class ProfileStore;
class Session;
class RemoteConfig;
class PlayerEngine;

class MIRAVO_EXPORT LiveChannelModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by the Live TV page")
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Role {
        NameRole = Qt::UserRole + 1,
        NumberRole,
        NumberTextRole,
        LogoRole,
        FavouriteRole,
        StreamIdRole
    };

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    int count() const { return int(m_channels.size()); }
    const QList<LiveChannel> &channels() const { return m_channels; }
    const LiveChannel &at(int row) const { return m_channels.at(row); }

    // Replaces the rows. An equal list (same stream ids in the same order)
    // keeps the rows and refreshes only the stars, so the view keeps its
    // place and its delegates.
    void set(QList<LiveChannel> channels, QSet<qint64> favourites);
    // Puts a new list in the places of the old one, whatever it holds: the
    // views keep their delegates and only update them (search results that
    // change with every search).
    void refill(QList<LiveChannel> channels, QSet<qint64> favourites);

signals:
    void countChanged();

private:
    QList<LiveChannel> m_channels;
    QSet<qint64> m_favourites;
};

class MIRAVO_EXPORT LiveController : public QObject {
    Q_OBJECT
    Q_MOC_INCLUDE("core/app_context.h")
    Q_MOC_INCLUDE("core/motor.h")
    QML_ELEMENT
    Q_PROPERTY(AppContext *context READ context WRITE setContext NOTIFY contextChanged)
    Q_PROPERTY(PageHost *host READ host WRITE setHost NOTIFY hostChanged)
    Q_PROPERTY(QVariantList categories READ categories NOTIFY changed)
    Q_PROPERTY(QString selectedCategory READ selectedCategory NOTIFY changed)
    Q_PROPERTY(QString filter READ filter NOTIFY changed)
    Q_PROPERTY(LiveChannelModel *channels READ channelModel CONSTANT)
    Q_PROPERTY(QString emptyIcon READ emptyIcon NOTIFY changed)
    Q_PROPERTY(QString emptyText READ emptyText NOTIFY changed)
    Q_PROPERTY(bool hasSelection READ hasSelection NOTIFY selectionChanged)
    Q_PROPERTY(qint64 selectedId READ selectedId NOTIFY selectionChanged)
    Q_PROPERTY(QString selectedName READ selectedName NOTIFY selectionChanged)
    Q_PROPERTY(QString selectedLogo READ selectedLogo NOTIFY selectionChanged)
    Q_PROPERTY(QString selectedNumberText READ selectedNumberText NOTIFY selectionChanged)
    Q_PROPERTY(bool selectedFavourite READ selectedFavourite NOTIFY changed)
    Q_PROPERTY(bool previewing READ previewing NOTIFY previewChanged)
    Q_PROPERTY(bool previewStarted READ previewStarted NOTIFY previewChanged)
    Q_PROPERTY(bool previewUnavailable READ previewUnavailable NOTIFY previewChanged)
    Q_PROPERTY(PlayerEngine *previewEngine READ previewEngine NOTIFY previewChanged)
    Q_PROPERTY(bool guideLoading READ guideLoading NOTIFY guideChanged)
    Q_PROPERTY(bool guideEmpty READ guideEmpty NOTIFY guideChanged)
    Q_PROPERTY(QVariantList guideCards READ guideCards NOTIFY guideChanged)
    Q_PROPERTY(bool pageActive READ pageActive WRITE setPageActive NOTIFY pageActiveChanged)

public:
    static inline const QString &allId = ChannelLineup::allId;
    static inline const QString &favId = ChannelLineup::favId;
    static constexpr int guideLimit = 10;

    using GuideFetcher = std::function<QCoro::Task<QList<EpgEntry>>(qint64 streamId)>;
    using EngineFactory = std::function<PlayerEngine *(QObject *parent)>;
    using Launcher = std::function<QCoro::Task<>(QList<LiveChannel> channels, int startIndex)>;

    explicit LiveController(QObject *parent = nullptr);
    ~LiveController() override;

    // The app's stores. QML gives the context; tests may give the stores.
    AppContext *context() const { return m_context; }
    void setContext(AppContext *context);
    void setStores(Catalog *catalog, ProfileStore *profiles, Session *session,
                   RemoteConfig *remoteConfig = nullptr);
    // What opens the full-window player.
    PageHost *host() const { return m_host; }
    void setHost(PageHost *host);

    // Replaceable pieces (tests): the guide request, the preview engine and
    // the full-window launch. By default the session's panel, a libmpv engine
    // with the preview configuration, and Playback::live through `host`.
    void setGuideFetcher(GuideFetcher fetcher) { m_fetchGuide = std::move(fetcher); }
    // The full TV guide, asked first for the preview's programmes; the
    // context's by default.
    void setGuide(Guide *guide);
    void setEngineFactory(EngineFactory factory) { m_makeEngine = std::move(factory); }
    void setLauncher(Launcher launcher) { m_launch = std::move(launcher); }
    void setRestartDelay(std::chrono::milliseconds delay) { m_restartDelay = delay; }
    // The preview's watchdog, stall and reconnect timers (not owned).
    void setTimers(PlayerTimers *timers) { m_timers = timers; }

    QVariantList categories() const { return m_categories; }
    const QString &selectedCategory() const { return m_category; }
    const QString &filter() const { return m_filter; }
    LiveChannelModel *channelModel() const { return m_model; }
    // What the list shows now.
    const QList<LiveChannel> &shown() const { return m_model->channels(); }
    QString emptyIcon() const;
    QString emptyText() const;

    bool hasSelection() const { return m_selected.has_value(); }
    const std::optional<LiveChannel> &selected() const { return m_selected; }
    qint64 selectedId() const { return m_selected ? m_selected->id : -1; }
    QString selectedName() const { return m_selected ? m_selected->name : QString(); }
    QString selectedLogo() const { return m_selected ? m_selected->streamIcon : QString(); }
    QString selectedNumberText() const { return m_selected ? numberLine(m_selected->num) : QString(); }
    bool selectedFavourite() const;

    bool previewing() const { return m_previewing; }
    // The selected channel has shown its picture since it was opened.
    bool previewStarted() const { return m_watch && m_watch->started(); }
    // It failed and has not played since: the frame says so while the
    // preview keeps reconnecting, as the full-window player does.
    bool previewUnavailable() const { return m_watch && !m_watch->started() && m_watch->failureCount() > 0; }
    PlayerEngine *previewEngine() const { return m_engine; }
    bool guideLoading() const { return m_guideLoading; }
    bool guideEmpty() const { return m_guide.isEmpty(); }
    const QList<EpgEntry> &guide() const { return m_guide; }
    QVariantList guideCards() const {
        return cardsOf(m_guide, now(), m_selected ? m_selected->archiveDays() : 0);
    }
    bool pageActive() const { return m_pageActive; }
    bool launching() const { return m_launching; }

    // ---- what the page does
    Q_INVOKABLE void selectCategory(const QString &id);
    Q_INVOKABLE void setFilter(const QString &text);
    // A row of the shown list: preview it, open it full-window, star it.
    Q_INVOKABLE void previewRow(int row);
    Q_INVOKABLE void fullscreenRow(int row);
    Q_INVOKABLE void toggleFavouriteRow(int row);
    // The selected channel.
    Q_INVOKABLE void previewSelected();
    Q_INVOKABLE void fullscreenSelected();
    Q_INVOKABLE void toggleFavouriteSelected();
    // Position of the selected channel in the shown list, or -1.
    Q_INVOKABLE int selectedRow() const;
    // The shell says whether this page is the one shown; leaving it stops
    // the preview, coming back does not restart it.
    void setPageActive(bool active);

    QCoro::Task<> _preview(LiveChannel channel);
    QCoro::Task<> _stopPreview();
    QCoro::Task<> _loadEpg(LiveChannel channel);
    QCoro::Task<> _fullscreen(QList<LiveChannel> shown, LiveChannel channel);
    void _onNav(bool onThisPage) { setPageActive(onThisPage); }

    // ---- rules, shared with the tests (the lists themselves: channel_lineup.h)
    // Where the full-window player starts: the channel's place by stream id,
    // 0 when it is not in the list.
    static int startIndexOf(const QList<LiveChannel> &shown, qint64 streamId);
    // "Canal 7" under the name; nothing for numbers below 1.
    static QString numberLine(qint64 number);
    // The guide cards still worth showing at `now`, each {times, title,
    // description, onAir, progress, replay}; `replay`: it can be played from
    // its start out of the channel's archive of `archiveDays` days.
    static QVariantList cardsOf(const QList<EpgEntry> &guide, const QDateTime &now, int archiveDays = 0);
    // The guide's programmes of a channel from `now` on, at most `limit`,
    // without their descriptions (they are read apart).
    static QList<EpgEntry> entriesOf(const QList<GuideProgramme> &programmes, int limit);

signals:
    void changed();
    void contextChanged();
    void hostChanged();
    void selectionChanged();
    void previewChanged();
    void guideChanged();
    void pageActiveChanged();
    // The channel list should jump to its top (a category was chosen).
    void scrollToTop();
    // Internal: the preview engine's tuning has finished.
    void _tuned();

private:
    void rebuild();
    void watchStores();
    QList<qint64> favourites() const;
    QDateTime now() const;
    void launch(QList<LiveChannel> shown, LiveChannel channel);
    void start(QCoro::Task<> task);
    // Plays the channel on the preview engine under the player's recovery
    // rules (no fault reports); ends whatever was watched before.
    void watch(const LiveChannel &channel, const QString &url);
    void unwatch();

    QPointer<AppContext> m_context;
    QPointer<Catalog> m_catalog;
    QPointer<ProfileStore> m_profiles;
    QPointer<Session> m_session;
    QPointer<RemoteConfig> m_remoteConfig;
    QPointer<PageHost> m_host;
    QList<QMetaObject::Connection> m_storeConnections;

    GuideFetcher m_fetchGuide;
    QPointer<Guide> m_guideStore;
    quint64 m_epgTurn = 0;
    EngineFactory m_makeEngine;
    Launcher m_launch;
    std::chrono::milliseconds m_restartDelay{800};

    QString m_category = allId;
    QString m_filter;
    QVariantList m_categories;
    LiveChannelModel *m_model;
    std::optional<LiveChannel> m_selected;
    QList<EpgEntry> m_guide;
    bool m_guideLoading = false;
    PlayerEngine *m_engine = nullptr;
    bool m_tuning = false;
    bool m_previewing = false;
    // Bumped by every preview and stop: a later one supersedes an earlier
    // one that is still waiting.
    quint64 m_previewTurn = 0;
    bool m_pageActive = true;
    bool m_launching = false;
    std::unique_ptr<QtPlayerTimers> m_ownTimers;
    PlayerTimers *m_timers;
    std::unique_ptr<PlayerRecovery> m_watch;
    // Keeps the guide's "now" moving while the page shows a guide.
    QTimer m_minute;
};
