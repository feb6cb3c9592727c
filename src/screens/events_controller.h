#pragma once
// EventsScreen, the "Eventos" page: the day's events of the shell's
// EventsStore as cards in three sections (under way, upcoming, finished),
// with a league filter, a text search and a switch for finished events.
// EventsPage.qml draws this controller's state and forwards input; every rule
// lives here.
//
// playEvent, the way an event card starts its channel, is shared with the
// Home page: the shell offers it to every page it shows.

#include <QAbstractListModel>
#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QStringList>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <optional>

#include "core/events_store.h"
#include "core/export.h"
#include "core/models.h"
#include "screens/playback.h"

class Catalog;

// The cards of one section.
class MIRAVO_EXPORT EventListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by the events page")
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Role { EventRole = Qt::UserRole + 1 };

    using QAbstractListModel::QAbstractListModel;
    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    int count() const { return int(m_events.size()); }
    const QList<EventItem> &events() const { return m_events; }
    // A list of the same length keeps its cards (a new score or minute only
    // updates them), so a refresh every minute does not rebuild the grid.
    void set(QList<EventItem> events);

signals:
    void countChanged();

private:
    QList<EventItem> m_events;
};

// The page's body as the lines of one vertical list: each non-empty section
// gives a title line, then its cards `columns` to a line. The list creates
// only the lines on screen, so a day of hundreds of events costs the cards
// that are seen, not all of them.
class MIRAVO_EXPORT EventGridModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by the events page")
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Kind { TitleLine, CardsLine };
    Q_ENUM(Kind)
    enum Role { KindRole = Qt::UserRole + 1, SectionRole, TitleRole, EventsRole, FirstRole };

    struct Line {
        Kind kind = TitleLine;
        QString section; // "live", "upcoming", "finished"
        QList<EventItem> events;
        int first = 0; // index in its section of the first card
        bool operator==(const Line &) const = default;
    };

    using QAbstractListModel::QAbstractListModel;
    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    int count() const { return int(m_lines.size()); }
    const QList<Line> &lines() const { return m_lines; }
    // The line that holds card `index` of `section`, or -1.
    Q_INVOKABLE int lineOf(const QString &section, int index) const;

    // The lines of the three sections at `columns` cards a line (at least 1).
    static QList<Line> linesOf(const QList<EventItem> &live, const QList<EventItem> &upcoming,
                               const QList<EventItem> &finished, int columns);
    static QString titleOf(const QString &section);
    // Lines that stay keep their delegates: only the ones that differ are
    // updated, and lines are added or taken at the end.
    void set(QList<Line> lines);

signals:
    void countChanged();

private:
    QList<Line> m_lines;
};

class MIRAVO_EXPORT EventsController : public QObject {
    Q_OBJECT
    Q_MOC_INCLUDE("core/catalog.h")
    QML_ELEMENT
    Q_PROPERTY(EventsStore *store READ store WRITE setStore NOTIFY storeChanged)
    Q_PROPERTY(Catalog *catalog READ catalog WRITE setCatalog NOTIFY catalogChanged)
    Q_PROPERTY(QString leagueFilter READ leagueFilter WRITE setLeagueFilter NOTIFY changed)
    Q_PROPERTY(QString search READ search WRITE setSearch NOTIFY changed)
    Q_PROPERTY(bool hideFinished READ hideFinished WRITE setHideFinished NOTIFY changed)
    Q_PROPERTY(QString finishedChipText READ finishedChipText NOTIFY changed)
    Q_PROPERTY(QStringList leagues READ leagues NOTIFY changed)
    Q_PROPERTY(Body body READ body NOTIFY changed)
    Q_PROPERTY(QString emptyText READ emptyText NOTIFY changed)
    Q_PROPERTY(EventListModel *live READ liveModel CONSTANT)
    Q_PROPERTY(EventListModel *upcoming READ upcomingModel CONSTANT)
    Q_PROPERTY(EventListModel *finished READ finishedModel CONSTANT)
    Q_PROPERTY(EventGridModel *grid READ gridModel CONSTANT)
    Q_PROPERTY(int columns READ columns WRITE setColumns NOTIFY columnsChanged)
    Q_PROPERTY(int gridGap MEMBER m_gridGap CONSTANT)

public:
    // What the body of the page shows.
    enum Body { NoChannels, Loading, Cards, Empty };
    Q_ENUM(Body)

    static inline const QString noChannelsText = QStringLiteral("No hay eventos programados por ahora.");
    static inline const QString noMatchText = QStringLiteral("No hay eventos con ese filtro.");
    static inline const QString goneText = QStringLiteral("Este evento ya no está disponible");
    static constexpr int gridGap = 16;

    struct Sections {
        QList<EventItem> live, upcoming, finished;
    };

    explicit EventsController(QObject *parent = nullptr);
    ~EventsController() override;

    EventsStore *store() const { return m_store; }
    void setStore(EventsStore *store);
    // Out of line: the header only declares Catalog.
    Catalog *catalog() const;
    void setCatalog(Catalog *catalog);

    const QString &leagueFilter() const { return m_league; }
    void setLeagueFilter(const QString &league);
    const QString &search() const { return m_search; }
    void setSearch(const QString &text);
    bool hideFinished() const { return m_hideFinished; }
    void setHideFinished(bool hide);
    Q_INVOKABLE void toggleFinished() { setHideFinished(!m_hideFinished); }
    QString finishedChipText() const;

    const QStringList &leagues() const { return m_leagues; }
    Body body() const { return m_body; }
    QString emptyText() const;
    EventListModel *liveModel() const { return m_live; }
    EventListModel *upcomingModel() const { return m_upcoming; }
    EventListModel *finishedModel() const { return m_finished; }
    EventGridModel *gridModel() const { return m_grid; }
    // Cards per line of the grid, given by the page from its width.
    int columns() const { return m_columns; }
    void setColumns(int columns);

    // The refresh button.
    Q_INVOKABLE void refresh();

    // ---- rules, shared with the tests
    // The distinct leagues of the events ("Otros" for none), in character order.
    static QStringList leaguesOffered(const QList<EventItem> &events);
    // Whether an event passes the filters; `foldedSearch` is already folded.
    static bool passes(const EventItem &event, bool hideFinished, const QString &league,
                       const QString &foldedSearch);
    // The passing events by section, each in the store's order.
    static Sections sectionsOf(const QList<EventItem> &events, bool hideFinished, const QString &league,
                               const QString &search);
    // The grid of a section `width` pixels wide: 1 to 6 columns of at least
    // 340 pixels, 16 between them.
    Q_INVOKABLE static int columnsFor(qreal width);
    Q_INVOKABLE static qreal cardWidthFor(qreal width);

    // Where the event's channel sits among the line's event channels, or -1
    // when the line no longer carries it.
    static int channelIndex(const QList<LiveChannel> &channels, const EventItem &event);
    // Plays the event's channel full-window with the event channels as the
    // play list, so the player zaps through them. Gives the running playback
    // (done when the player closes), or nothing when the channel is gone: the
    // caller then tells the viewer (goneText). `launch` stands in for the
    // player in tests.
    using Launcher = std::function<QCoro::Task<>(QList<LiveChannel> channels, int index)>;
    static std::optional<QCoro::Task<>> playEvent(PageHost *host, const Playback::Stores &stores,
                                                  const Catalog &catalog, const EventItem &event,
                                                  const Launcher &launch = {});

signals:
    void changed();
    void storeChanged();
    void catalogChanged();
    void columnsChanged();

private:
    void rebuild();
    bool hasEventChannels() const;

    QPointer<EventsStore> m_store;
    QPointer<Catalog> m_catalog;
    QString m_league;
    QString m_search;
    bool m_hideFinished = true;
    bool m_hadChannels = false;
    QStringList m_leagues;
    Body m_body = NoChannels;
    EventListModel *m_live;
    EventListModel *m_upcoming;
    EventListModel *m_finished;
    EventGridModel *m_grid;
    int m_columns = 1;
    const int m_gridGap = gridGap;
};
