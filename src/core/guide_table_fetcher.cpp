/*
 * Fetches programme tables for a changing list of channels, capping simultaneous requests and
 * starts per second. A request replaces the queue, the pump turns queued ids into running
 * coroutines, and a finished coroutine stores its table, announces it and pumps again. A
 * generation number lets answers from before a clear be dropped.
 */
#include "core/guide_table_fetcher.h"

#include <QPointer>

#include "core/clock.h"
#include "core/debug_log.h"
#include "core/guide_rules.h"

GuideTableFetcher::GuideTableFetcher(std::function<Xtream()> client, QObject *parent)
    : QObject(parent), m_client(std::move(client)) {
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &GuideTableFetcher::_pump);
}

GuideTableFetcher::~GuideTableFetcher() = default;

void GuideTableFetcher::request(const QList<qint64> &streamIds) {
    m_queue.clear();
    // No panel to ask (a playlist line): nothing is queued, nothing fails.
    if (m_client().dns().isEmpty()) return;
    const qint64 now = Clock::nowMs();
    QHash<qint64, bool> queued;
    for (qint64 id : streamIds) {
        if (id <= 0 || queued.contains(id) || m_running.contains(id)) continue;
        // A table that came without failure is not asked for again while it is kept; a failed one
        // is, once retryAfterMs has passed.
        if (m_tables.contains(id)) {
            const auto failed = m_failedAt.constFind(id);
            if (failed == m_failedAt.constEnd() || now - *failed < retryAfterMs) continue;
        }
        queued.insert(id, true);
        m_queue.push_back(id);
    }
    _pump();
}

std::shared_ptr<const GuideTableFetcher::Table> GuideTableFetcher::table(qint64 streamId) const {
    return m_tables.value(streamId);
}

void GuideTableFetcher::clear() {
    // Fetches still running carry the old number and return before touching the counters, so
    // m_inFlight can go to zero here. m_starts stays, so the per-second limit holds across a
    // clear.
    ++m_generation;
    m_queue.clear();
    m_tables.clear();
    m_failedAt.clear();
    m_order.clear();
    m_running.clear();
    m_inFlight = 0;
    m_timer.stop();
}

void GuideTableFetcher::_pump() {
    const qint64 now = Clock::nowMs();
    // With starts at 0, 100, 200, 300 and 400 ms and now at 450, a sixth one waits 0 + 1000 - 450
    // = 550 ms.
    while (!m_starts.empty() && now - m_starts.front() >= 1000)
        m_starts.pop_front();
    while (!m_queue.empty() && m_inFlight < maxInFlight && int(m_starts.size()) < maxPerSecond) {
        const qint64 id = m_queue.front();
        m_queue.pop_front();
        // The books are updated before the fetch begins, because the coroutine runs at once up to
        // its first suspension.
        m_starts.push_back(now);
        ++m_inFlight;
        ++m_started;
        m_running.insert(id, true);
        _fetch(id, m_generation);
    }
    // The second is full: come back when its first start has left it.
    if (!m_queue.empty() && m_inFlight < maxInFlight && !m_starts.empty())
        m_timer.start(int(std::clamp<qint64>(m_starts.front() + 1000 - now, 10, 1000)));
}

GuideTableFetcher::Table GuideTableFetcher::_tableOf(const QList<EpgEntry> &entries) {
    struct Item {
        qint64 start;
        qint64 stop;
        qsizetype index;
    };
    std::vector<Item> items;
    items.reserve(size_t(entries.size()));
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const qint64 start = entries[i].start.toSecsSinceEpoch(), stop = entries[i].end.toSecsSinceEpoch();
        if (start > 0 && stop > start) items.push_back({start, stop, i});
    }
    // Entries running 100 to 200 and 150 to 300 come out as 100 to 150 and 150 to 300.
    GuideRules::resolve(items);
    Table out;
    out.reserve(items.size());
    for (const Item &it : items)
        out.push_back({it.start, it.stop, entries[it.index].title, entries[it.index].description});
    return out;
}

QCoro::Task<> GuideTableFetcher::_fetch(qint64 streamId, quint64 generation) {
    QPointer<GuideTableFetcher> self(this);
    std::shared_ptr<const Table> table;
    bool failed = false;
    try {
        const QList<EpgEntry> entries = co_await m_client().simpleDataTable(streamId);
        table = std::make_shared<const Table>(_tableOf(entries));
    } catch (const std::exception &e) {
        failed = true;
        table = std::make_shared<const Table>();
        DebugLog::write(
            QStringLiteral("guia: "),
            QStringLiteral("tabla del canal %1: %2").arg(streamId).arg(QString::fromUtf8(e.what())));
    }
    // The object may be gone after the wait, so self is tested before m_generation, which is read
    // through this.
    if (!self || generation != m_generation) co_return;
    --m_inFlight;
    m_running.remove(streamId);
    _keep(streamId, std::move(table), failed);
    emit arrived(streamId);
    _pump();
}

void GuideTableFetcher::_keep(qint64 streamId, std::shared_ptr<const Table> table, bool failed) {
    // An id fetched again keeps its old place, so m_order holds it once.
    if (!m_tables.contains(streamId)) m_order.push_back(streamId);
    m_tables.insert(streamId, std::move(table));
    if (failed)
        m_failedAt.insert(streamId, Clock::nowMs());
    else
        m_failedAt.remove(streamId);
    while (int(m_order.size()) > maxKept) {
        m_tables.remove(m_order.front());
        m_failedAt.remove(m_order.front());
        m_order.pop_front();
    }
}
