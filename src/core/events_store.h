#pragma once
// The day's sports events. The names of the line's event channels say
// nothing about what they carry, so the maker's panel is sent those names
// ("eventos.php") and answers with the events of the day, each tied to one
// of them, with teams, league, kick-off, state and score. EventsStore keeps
// the last answer for the pages of the shell and keeps it fresh: every 60 s,
// and whenever the list of event channel names changes.

#include <QCoroTask>
#include <QList>
#include <QMetaType>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <chrono>
#include <optional>

#include "core/export.h"
#include "core/json.h"

class Catalog;

// One event of the feed. Every text is read tolerantly: a missing value is "".
struct MIRAVO_EXPORT EventItem {
    Q_GADGET
    Q_PROPERTY(QString channel MEMBER channel)
    Q_PROPERTY(QString time MEMBER time)
    Q_PROPERTY(QString league MEMBER league)
    Q_PROPERTY(QString leagueLogo MEMBER leagueLogo)
    Q_PROPERTY(QString homeName MEMBER homeName)
    Q_PROPERTY(QString homeLogo MEMBER homeLogo)
    Q_PROPERTY(QString awayName MEMBER awayName)
    Q_PROPERTY(QString awayLogo MEMBER awayLogo)
    Q_PROPERTY(QString state MEMBER state)
    Q_PROPERTY(QString detail MEMBER detail)
    Q_PROPERTY(bool hasScore READ hasScore)
    Q_PROPERTY(bool isLive READ isLive)
    Q_PROPERTY(bool isOver READ isOver)

public:
    QString channel; // matched exactly against the line's channel names
    QString time;    // "HH:MM" on a 24-hour clock, as the panel writes it
    QString league;
    QString leagueLogo;
    QString homeName, homeLogo;
    QString awayName, awayLogo;
    QString state = QStringLiteral("pre"); // "pre", "in", "post"; missing reads as "pre"
    QString detail;                        // the minute of play and the like
    std::optional<std::pair<QString, QString>> score;

    bool hasScore() const { return score.has_value(); }
    bool isLive() const { return state == QLatin1String("in"); }
    bool isOver() const { return state == QLatin1String("post"); }
    bool isUpcoming() const { return !isLive() && !isOver(); }

    static EventItem fromJson(const JsonNode &object);
    // The "events" array of an answer; anything else gives an empty list.
    static QList<EventItem> listFrom(const Json &answer);
    bool operator==(const EventItem &) const = default;
};
Q_DECLARE_METATYPE(EventItem)

// The client of the events feed.
class MIRAVO_EXPORT EventsApi {
public:
    static constexpr std::chrono::seconds timeLimit{40};
    // Larger answers are refused: a day's events are a few kilobytes.
    static constexpr qsizetype maxAnswerBytes = 8 << 20;

    // panelBaseUrl: the maker's panel, with or without the trailing slash.
    explicit EventsApi(QString panelBaseUrl);

    // The events for these channel names, in the answer's order. No names,
    // no request. Throws on a failed request: a status other than 200 as
    // "eventos " and the status, a broken transfer or an answer that is not
    // JSON with its own message.
    QCoro::Task<QList<EventItem>> fetch(QStringList names) const;

    // The league trimmed, or "Otros" when there is none: the key by which
    // the pages group and filter.
    static QString leagueOf(const EventItem &event);

    // The request body: {"names": [...]}.
    static QByteArray body(const QStringList &names);
    QString url() const { return m_url; }

private:
    QString m_url;
};

class MIRAVO_EXPORT EventsStore : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by the shell")
    Q_PROPERTY(QVariantList events READ eventList NOTIFY changed)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(QString error READ errorText NOTIFY changed)

public:
    static inline const QString failedText = QStringLiteral("No se pudieron cargar los eventos");
    static constexpr std::chrono::seconds refreshInterval{60};

    // Starts listening to the catalogue, loads at once when the line already
    // has event channels, and refreshes every 60 s until disposed.
    EventsStore(Catalog *catalog, QString panelBaseUrl, QObject *parent = nullptr);
    ~EventsStore() override;

    const QList<EventItem> &events() const { return m_events; }
    QVariantList eventList() const;
    bool loading() const { return m_loading; }
    const std::optional<QString> &error() const { return m_error; }
    QString errorText() const { return m_error.value_or(QString()); }

    // Asks the panel again. While a request is under way a further call is
    // dropped; a failure keeps the previous events and sets the error text.
    QCoro::Task<> load();
    // The refresh button: load() without waiting.
    Q_INVOKABLE void refresh();
    // Stops the timer and stops listening to the catalogue; an answer still
    // on its way is dropped.
    void dispose();

    // The names of the line's event channels, in catalogue order.
    static QStringList channelNames(const Catalog &catalog);
    static size_t namesHash(const QStringList &names);
    void setRefreshInterval(std::chrono::milliseconds interval) { m_timer.setInterval(interval); }

    void _onCatalog();

signals:
    void changed();

private:
    QPointer<Catalog> m_catalog;
    EventsApi m_api;
    QList<EventItem> m_events;
    bool m_loading = false;
    bool m_disposed = false;
    std::optional<QString> m_error;
    QTimer m_timer;
    size_t m_channelsHash = 0;
};
