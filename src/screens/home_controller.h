#pragma once
// HomeScreen, home ("Inicio"): the greeting with the profile, the date and
// the account's expiry, the three counts of the line, and the rows of what to
// watch. The rows and every text come from this controller; HomePage.qml
// draws them.
//
// Home rebuilds on every notification of the catalogue, the profile store,
// the events store and the session. A rebuild must not disturb what did not
// change: each row has its own small model that is touched only when its
// content differs, and the list of rows inserts and removes rows instead of
// starting over, so the page neither flickers nor loses its scroll positions.

#include <QAbstractListModel>
#include <QDateTime>
#include <QPointer>
#include <QTimer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <array>
#include <optional>

#include "core/export.h"
#include "core/models.h"
#include "core/profile_store.h"
#include "screens/events_controller.h"
#include "screens/live_controller.h"
#include "screens/page_launcher.h"
#include "widgets/poster_row_model.h"

class AppContext;
class Catalog;
class EventsStore;
class Session;

// The rows Home may show, in the order it shows them, and which of them are
// present.
class MIRAVO_EXPORT HomeRowsModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by the Home page")
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Row {
        ContinueRow,
        EventsRow,
        ChannelsRow,
        LatestMoviesRow,
        LatestSeriesRow,
        MyMoviesRow,
        MySeriesRow
    };
    Q_ENUM(Row)
    static constexpr int rowKinds = 7;

    // What a row looks like; `items` is its model.
    struct Look {
        QString title;
        QString actionText; // "Ver todos" / "Ver todas", or empty
        int actionPage = -1;
        QObject *items = nullptr;
    };

    enum Role { KindRole = Qt::UserRole + 1, TitleRole, ActionTextRole, ActionPageRole, ItemsRole };

    explicit HomeRowsModel(std::array<Look, rowKinds> looks, QObject *parent = nullptr);
    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    int count() const { return int(m_shown.size()); }
    const QList<Row> &shown() const { return m_shown; }
    // Shows exactly the rows of `present` (by kind); rows that stay keep
    // their place, the others are inserted or removed one by one.
    void setPresent(const std::array<bool, rowKinds> &present);

signals:
    void countChanged();

private:
    std::array<Look, rowKinds> m_looks;
    QList<Row> m_shown;
};

class MIRAVO_EXPORT HomeController : public QObject {
    Q_OBJECT
    Q_MOC_INCLUDE("core/app_context.h")
    Q_MOC_INCLUDE("core/events_store.h")
    QML_ELEMENT
    Q_PROPERTY(AppContext *context READ context WRITE setContext NOTIFY contextChanged)
    Q_PROPERTY(EventsStore *events READ events WRITE setEvents NOTIFY eventsChanged)
    Q_PROPERTY(PageHost *host READ host WRITE setHost NOTIFY hostChanged)
    Q_PROPERTY(QString greeting READ greeting NOTIFY headerChanged)
    Q_PROPERTY(QString dateText READ dateText NOTIFY headerChanged)
    Q_PROPERTY(bool hasProfile READ hasProfile NOTIFY headerChanged)
    Q_PROPERTY(QString profileName READ profileName NOTIFY headerChanged)
    Q_PROPERTY(QString profileColor READ profileColor NOTIFY headerChanged)
    Q_PROPERTY(QString profileAvatar READ profileAvatar NOTIFY headerChanged)
    Q_PROPERTY(bool profileKid READ profileKid NOTIFY headerChanged)
    Q_PROPERTY(bool hasExpiry READ hasExpiry NOTIFY headerChanged)
    Q_PROPERTY(QString expiryText READ expiryText NOTIFY headerChanged)
    Q_PROPERTY(bool expiryGreen READ expiryGreen NOTIFY headerChanged)
    Q_PROPERTY(QVariantList stats READ stats NOTIFY statsChanged)
    Q_PROPERTY(HomeRowsModel *rows READ rows CONSTANT)

public:
    // The account's expiry as the pill shows it.
    struct Expiry {
        QString text;
        bool green = false;
        bool operator==(const Expiry &) const = default;
    };
    // Everything the header draws.
    struct Header {
        QString greeting;
        QString dateText;
        bool hasProfile = false;
        QString name, color;
        QString avatar; // the address of the profile's picture
        bool kid = false;
        std::optional<Expiry> expiry;
        bool operator==(const Header &) const = default;
    };
    // One statistics box.
    struct Stat {
        QString icon;
        qint64 number = 0;
        QString label;
        int page = 0;
    };

    explicit HomeController(QObject *parent = nullptr);
    ~HomeController() override;

    // The app's stores. QML gives the context and the shell's events store;
    // tests may give the stores themselves.
    AppContext *context() const { return m_context; }
    void setContext(AppContext *context);
    void setStores(Catalog *catalog, ProfileStore *profiles, Session *session, EventsStore *events = nullptr);
    EventsStore *events() const { return m_events; }
    void setEvents(EventsStore *events);
    PageHost *host() const { return m_host; }
    void setHost(PageHost *host);
    PageLauncher *launcher() const { return m_launcher; }

    const Header &header() const { return m_header; }
    QString greeting() const { return m_header.greeting; }
    QString dateText() const { return m_header.dateText; }
    bool hasProfile() const { return m_header.hasProfile; }
    QString profileName() const { return m_header.name; }
    QString profileColor() const { return m_header.color; }
    QString profileAvatar() const { return m_header.avatar; }
    bool profileKid() const { return m_header.kid; }
    bool hasExpiry() const { return m_header.expiry.has_value(); }
    QString expiryText() const { return m_header.expiry ? m_header.expiry->text : QString(); }
    bool expiryGreen() const { return m_header.expiry && m_header.expiry->green; }
    QVariantList stats() const;
    const std::array<Stat, 3> &statList() const { return m_stats; }

    HomeRowsModel *rows() const { return m_rows; }
    PosterRowModel *continueModel() const { return m_continue; }
    EventListModel *eventsModel() const { return m_eventCards; }
    LiveChannelModel *channelsModel() const { return m_channels; }
    PosterRowModel *latestMoviesModel() const { return m_latestMovies; }
    PosterRowModel *latestSeriesModel() const { return m_latestSeries; }
    PosterRowModel *myMoviesModel() const { return m_myMovies; }
    PosterRowModel *mySeriesModel() const { return m_mySeries; }

    // ---- what the page does
    // Activates the poster `index` of the row of kind `row`.
    Q_INVOKABLE void openPoster(int row, int index);
    // Plays the favourite channel `index`, with the favourites as play list.
    Q_INVOKABLE void playChannel(int index);

    // Reads the stores again and updates what changed.
    void rebuild();

    // ---- rules, shared with the tests
    static QString greetingFor(int hour, const QString &name);
    // "Lunes 3 de marzo".
    static QString dateTextFor(const QDate &date);
    // None without an expiry date.
    static std::optional<Expiry> expiryFor(const std::optional<QDateTime> &expiry, const QDateTime &now);
    // Spanish digit grouping: 1234 as "1.234".
    Q_INVOKABLE static QString grouped(qint64 number);
    // The "Seguir viendo" card of a series' last episode (Catalog's series
    // of that name, and the episode's resume entry if any).
    static PosterItem continueCard(const LastEpisode &episode, const Series &series,
                                   const std::optional<ResumeEntry> &resume);

signals:
    void contextChanged();
    void eventsChanged();
    void hostChanged();
    void headerChanged();
    void statsChanged();

private:
    void _connect();
    void _rebuildHeader();
    PosterRowModel *_posterModel(int row) const;

    QPointer<AppContext> m_context;
    QPointer<Catalog> m_catalog;
    QPointer<ProfileStore> m_profiles;
    QPointer<Session> m_session;
    QPointer<EventsStore> m_events;
    QPointer<PageHost> m_host;
    PageLauncher *m_launcher;

    Header m_header;
    std::array<Stat, 3> m_stats;
    // The texts that depend on the clock move on even when nothing notifies.
    QTimer m_clockTimer;

    PosterRowModel *m_continue;
    EventListModel *m_eventCards;
    LiveChannelModel *m_channels;
    PosterRowModel *m_latestMovies;
    PosterRowModel *m_latestSeries;
    PosterRowModel *m_myMovies;
    PosterRowModel *m_mySeries;
    HomeRowsModel *m_rows;
};
