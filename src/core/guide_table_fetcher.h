#pragma once
// The guide of the channels the line's XMLTV guide leaves out, one channel
// at a time from the panel ("get_simple_data_table"). Only for what is on
// screen: the page says which channels it shows, in the order it wants
// them, and whatever was still waiting and is no longer asked for is
// dropped. Panels throttle clients that ask for many tables at once, so at
// most 4 requests are under way and at most 5 start in any second (counted
// on the app's clock, which tests move). Answers are kept in memory per
// stream id, the 2,000 most recent ones; a failed one is asked again after
// ten minutes at the earliest.

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

#include "core/export.h"
#include "core/guide_data.h"
#include "core/xtream.h"

class MIRAVO_EXPORT GuideTableFetcher : public QObject {
    Q_OBJECT

public:
    static constexpr int maxInFlight = 4;
    static constexpr int maxPerSecond = 5;
    static constexpr int maxKept = 2000;
    static constexpr qint64 retryAfterMs = 10 * 60 * 1000;

    struct Programme {
        qint64 start = 0;
        qint64 stop = 0;
        QString title;
        QString description;
    };
    using Table = std::vector<Programme>;

    // `client` gives the panel's client at the moment of each request.
    explicit GuideTableFetcher(std::function<Xtream()> client, QObject *parent = nullptr);
    ~GuideTableFetcher() override;

    // The channels on screen, by stream id, the most wanted first. Ignored
    // while the client has no server.
    void request(const QList<qint64> &streamIds);
    // The channel's table, once it came (perhaps empty); null before.
    std::shared_ptr<const Table> table(qint64 streamId) const;
    // Forgets every answer and everything waiting (another line signed in).
    void clear();

    int inFlight() const { return m_inFlight; }
    qint64 started() const { return m_started; }
    int waiting() const { return int(m_queue.size()); }

    // Starts what the limits allow now; the timer calls it again when the
    // second has room.
    void _pump();
    // The table of an answer: the guide's ordering rules applied.
    static Table _tableOf(const QList<EpgEntry> &entries);

signals:
    // A channel's table came (or failed and is empty).
    void arrived(qint64 streamId);

private:
    QCoro::Task<> _fetch(qint64 streamId, quint64 generation);
    void _keep(qint64 streamId, std::shared_ptr<const Table> table, bool failed);

    std::function<Xtream()> m_client;
    std::deque<qint64> m_queue;
    QHash<qint64, std::shared_ptr<const Table>> m_tables;
    QHash<qint64, qint64> m_failedAt;
    std::deque<qint64> m_order; // kept stream ids, oldest first
    QHash<qint64, bool> m_running;
    std::deque<qint64> m_starts; // the clock's milliseconds of recent starts
    int m_inFlight = 0;
    qint64 m_started = 0;
    quint64 m_generation = 0;
    QTimer m_timer;
};
