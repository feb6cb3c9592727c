/*
 * Keeps one snapshot of the programme guide for the current account and answers lookups from it.
 * ensureLoaded() tries the saved file first and falls back to _download(), which fetches, writes
 * and reopens the guide on a worker thread; refresh() takes the same download path while the old
 * snapshot stays in use. A run copies its inputs before it waits and compares its generation with
 * m_generation afterwards, so work begun before _abandon() changes nothing. A reread catalogue
 * leads to a new stream map, and to a download when the channels differ. Streams the snapshot does
 * not map are answered from the fetched tables.
 */
#include "core/guide.h"

#include <QCoroFuture>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QtConcurrent/QtConcurrentRun>

#include "core/catalog.h"
#include "core/clock.h"
#include "core/debug_log.h"
#include "core/guide_builder.h"
#include "core/guide_table_fetcher.h"
#include "core/http.h"
#include "core/session.h"

namespace {

const QString kFileName = QStringLiteral("guide.bin");
const QString kLogPrefix = QStringLiteral("guia: ");
// A guide that runs out within two days is read again, but not more often
// than this: some panels never hold more than a day or two ahead.
constexpr qint64 kShortGuideRetryMs = 3LL * 3600 * 1000;

using Snapshot = Guide::Snapshot;

// Streams without a guide id, or with one the guide lacks, get no entry; a missing key is what
// sends a lookup on to the panel's tables.
QHash<qint64, int> streamsOf(const GuideData &data, const QList<LiveChannel> &live) {
    QHash<qint64, int> out;
    if (data.channelCount() == 0) return out;
    for (const LiveChannel &c : live) {
        if (c.epgChannelId.isEmpty()) continue;
        const int channel = data.channelOf(c.epgChannelId.toUtf8());
        if (channel >= 0) out.insert(c.id, channel);
    }
    return out;
}

// Repeats and stray spaces are left in, because GuideChannelFilter::of() trims, lowers and merges
// the ids itself.
QStringList epgIdsOf(const QList<LiveChannel> &live) {
    QStringList ids;
    ids.reserve(live.size());
    for (const LiveChannel &c : live)
        if (!c.epgChannelId.isEmpty()) ids.append(c.epgChannelId);
    return ids;
}

// What the worker brings back from the saved file. With a null snapshot, existed tells a file that
// was rejected, for the reason in why, from one that was never there. filterHash belongs to the
// channels the line has now, not to the file.
struct Loaded {
    std::shared_ptr<const Snapshot> snapshot;
    quint64 filterHash = 0;
    bool existed = false;
    QString why;
};

// Runs on a worker thread, so it works on its arguments and touches no member of Guide. An empty
// path counts as no file.
Loaded loadFromDisk(const QString &path, const QList<LiveChannel> &live) {
    Loaded out;
    out.filterHash = GuideChannelFilter::of(epgIdsOf(live)).hash;
    out.existed = QFileInfo::exists(path);
    if (!out.existed) return out;
    auto data = GuideData::load(path, &out.why);
    if (!data) return out;
    auto s = std::make_shared<Snapshot>();
    // The map has to be built before data is moved into the snapshot on the next line.
    s->channelOfStream = streamsOf(*data, live);
    s->data = std::move(data);
    out.snapshot = std::move(s);
    return out;
}

// The temporary files of writes that never finished (the app stopped).
void sweepLeftovers(const QString &path) {
    const QFileInfo info(path);
    // The pattern follows the name GuideBuilder::open() gives its temporary file, so the two must
    // change together.
    const QFileInfoList left =
        QDir(info.path())
            .entryInfoList({info.fileName() + QStringLiteral(".tmp-*")}, QDir::Files | QDir::Hidden);
    for (const QFileInfo &f : left)
        QFile::remove(f.filePath());
}

} // namespace

// The inputs of one load or download, gathered before the worker starts so that it never reads the
// session or the catalogue. Once generation differs from m_generation, the results are dropped.
struct Guide::Run {
    quint64 generation = 0;
    QString path;
    bool playlist = false;
    // Where the guide is read from, tried in order until one can be read:
    // the panel's xmltv.php, or the addresses a playlist names.
    QList<QUrl> sources;
    // An implicitly shared copy: cheap to take, and unaffected when the catalogue replaces its own
    // list.
    QList<LiveChannel> live;
    int daysBack = 1;
};

// The snapshot starts as an empty guide and not as null, so lookups can dereference it before
// anything has loaded.
Guide::Guide(Session *session, Catalog *catalog, QObject *parent)
    : QObject(parent), m_session(session), m_catalog(catalog),
      m_tables(new GuideTableFetcher([session] { return session ? session->xtream() : Xtream(); }, this)),
      m_snapshot(std::make_shared<const Snapshot>()), m_cancel(std::make_shared<std::atomic_bool>(false)) {
    if (m_catalog) connect(m_catalog, &Catalog::changed, this, &Guide::_onCatalog);
    // A table that arrives changes what knows() and programmes() answer, so views have to ask
    // again.
    connect(m_tables, &GuideTableFetcher::arrived, this, &Guide::changed);
    // The guide ages while the app runs for days.
    m_staleTimer.setInterval(std::chrono::minutes(30));
    // The guide is compared with its own filter hash, so only its age and the days it has left
    // count here; changed channels are the business of _remap().
    connect(&m_staleTimer, &QTimer::timeout, this, [this] {
        // A guide that could not be read at all is tried again too.
        if (m_status == GuideStatus::error ||
            (m_status == GuideStatus::ready &&
             _isStale(*m_snapshot->data, m_snapshot->data->filterHash(), Clock::nowMs())))
            refresh();
    });
}

// The flag is shared with the download job, which can outlive this object; coroutines still
// waiting find their QPointer null.
Guide::~Guide() {
    m_cancel->store(true);
}

QString Guide::cacheRoot() const {
    if (!m_cacheRoot.isEmpty()) return m_cacheRoot;
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/guide");
}

// With an empty result loadFromDisk() finds nothing and _download() fails before it asks the
// network.
QString Guide::cacheFileFor(const QString &root, const QString &cacheId) {
    const QString dir = Catalog::cacheDirFor(root, cacheId);
    return dir.isEmpty() ? QString() : dir + QLatin1Char('/') + kFileName;
}

// A negative age means the clock was set back since the guide was made; it counts as stale, since
// the age would otherwise say nothing for a long time.
bool Guide::_isStale(const GuideData &data, quint64 filterHash, qint64 nowMs) {
    const qint64 age = nowMs - data.createdMs();
    if (age > maxAgeMs || age < 0) return true;
    if (data.filterHash() != filterHash) return true;
    // lastStop() is in seconds and nowMs in milliseconds, hence the division. A guide made 4 hours
    // ago that ends in 36 hours is due, as 129600 is under 172800 and 4 hours exceed the 3 of the
    // retry limit; made 2 hours ago, it waits.
    return data.lastStop() - nowMs / 1000 < minAheadSeconds && age > kShortGuideRetryMs;
}

// The result stays between 1 and 14: archives of 0, 3 and 30 days give 14, and no archive at all
// gives 1.
int Guide::_daysBack(const Catalog &catalog) {
    int days = 1;
    for (const LiveChannel &c : catalog.allLive())
        days = std::max(days, c.archiveDays());
    return std::min(days, 14);
}

// Records the current generation, so it must be called after any _abandon(). The sources may end
// up empty, which _download() reports.
Guide::Run Guide::_run() const {
    Run run;
    run.generation = m_generation;
    run.path = cacheFileFor(cacheRoot(), m_session ? m_session->cacheId() : QStringLiteral("none"));
    if (m_catalog) {
        run.live = m_catalog->allLive();
        run.daysBack = _daysBack(*m_catalog);
    }
    run.playlist = m_session && m_session->lineKind() == Session::playlistLine;
    if (run.playlist && m_catalog) {
        // Only web addresses: a list from elsewhere does not get to name
        // files of this computer.
        for (const QString &address : m_catalog->guideUrls()) {
            // Strict mode makes a malformed address invalid, where the tolerant default would try
            // to repair it.
            const QUrl url(address.trimmed(), QUrl::StrictMode);
            const QString scheme = url.scheme().toLower();
            if (url.isValid() && !url.host().isEmpty() &&
                (scheme == QLatin1String("http") || scheme == QLatin1String("https")))
                run.sources.append(url);
        }
    } else if (m_session && !m_session->xtream().dns().isEmpty()) {
        run.sources.append(m_session->xtream().xmltvUrl(run.daysBack, daysAhead));
    }
    return run;
}

// Both steps are needed: the flag stops a worker that is still reading, and the generation turns
// away one that has finished but not yet delivered. Later runs get a new flag, because the raised
// one would stop them at once.
void Guide::_abandon() {
    ++m_generation;
    m_cancel->store(true);
    m_cancel = std::make_shared<std::atomic_bool>(false);
}

// m_mappedLive is a mark to compare and is never dereferenced; _onCatalog() takes another address
// to mean that there is a new list to map.
void Guide::_install(std::shared_ptr<const Snapshot> snapshot) {
    m_snapshot = std::move(snapshot);
    if (m_catalog) m_mappedLive = m_catalog->allLive().constData();
}

// m_refreshing is cleared here because an abandoned refresh() returns before it reaches its own
// clearing line. With m_wanted false, catalogue changes load nothing until ensureLoaded() is
// called again.
void Guide::reset() {
    _abandon();
    m_wanted = false;
    m_loadedFor.reset();
    m_refreshing = false;
    m_status = GuideStatus::idle;
    m_error.clear();
    m_snapshot = std::make_shared<const Snapshot>();
    m_mappedLive = nullptr;
    m_tables->clear();
    m_staleTimer.stop();
    emit changed();
}

// An outdated run is still logged but leaves the state alone. Only a first load turns into status
// error; a failed refresh of a ready guide stays ready and just sets the text.
void Guide::_fail(const Run &run, const QString &text, const QString &detail) {
    DebugLog::write(kLogPrefix,
                    detail.isEmpty() ? text : text + QStringLiteral(" (") + detail + QLatin1Char(')'));
    if (run.generation != m_generation) return;
    m_error = text;
    if (m_status == GuideStatus::loading) m_status = GuideStatus::error;
    emit changed();
}

// The part before the first co_await runs within the call, so a second call already sees status
// loading and returns.
QCoro::Task<> Guide::ensureLoaded() {
    m_wanted = true;
    if (!m_catalog || m_catalog->status() != CatalogStatus::ready) co_return; // _onCatalog comes back
    const QString id = m_session ? m_session->cacheId() : QStringLiteral("none");
    if (m_status == GuideStatus::loading) co_return;
    // An error also counts as settled for this account; another try comes from refresh(), which
    // the timer calls.
    if ((m_status == GuideStatus::ready || m_status == GuideStatus::error) && m_loadedFor == id) co_return;
    if (m_loadedFor && *m_loadedFor != id) _abandon();
    // The object may be destroyed during a wait, so self is tested before any member is read
    // again.
    QPointer<Guide> self(this);
    const Run run = _run();
    m_loadedFor = id;
    m_status = GuideStatus::loading;
    m_error.clear();
    emit changed();
    m_staleTimer.start();

    const Loaded loaded = co_await QtConcurrent::run(loadFromDisk, run.path, run.live);
    if (!self || run.generation != m_generation) co_return;
    if (loaded.snapshot) {
        _install(loaded.snapshot);
        // The status must leave loading before the refresh() below, which returns at once in that
        // state.
        m_status = GuideStatus::ready;
        emit changed();
        if (_isStale(*loaded.snapshot->data, loaded.filterHash, Clock::nowMs()))
            refresh(); // in the background
        co_return;
    }
    // No file is the ordinary first run and is not logged; a file that could not be used is.
    if (loaded.existed)
        DebugLog::write(
            kLogPrefix,
            QStringLiteral("la guía guardada no sirve (%1); se descarga de nuevo").arg(loaded.why));
    co_await _download(run);
}

// One download at a time: a running refresh or a first load turns the call away. The status is
// left as it is, so a ready guide keeps answering meanwhile.
QCoro::Task<> Guide::refresh() {
    if (m_refreshing || m_status == GuideStatus::loading) co_return;
    if (!m_catalog || m_catalog->status() != CatalogStatus::ready) co_return;
    QPointer<Guide> self(this);
    const Run run = _run();
    m_refreshing = true;
    emit changed();
    co_await _download(run);
    // After a reset() the flag may already belong to a newer refresh, so an outdated run does not
    // clear it.
    if (!self || run.generation != m_generation) co_return;
    m_refreshing = false;
    emit changed();
}

// True only when a new snapshot was installed. The run is taken by value so that it lives in the
// coroutine across the wait.
QCoro::Task<bool> Guide::_download(Run run) {
    QPointer<Guide> self(this);
    if (run.path.isEmpty()) {
        _fail(run, QStringLiteral("No se pudo abrir la carpeta de la guía"), QString());
        co_return false;
    }
    if (run.sources.isEmpty()) {
        _fail(run,
              run.playlist ? QStringLiteral("La lista no indica una guía de programación")
                           : XtreamMessages::noServer,
              QString());
        co_return false;
    }
    StreamFeed::Options options;
    options.headers = Http::userAgentHeader();
    options.timeout = downloadTimeout;
    options.maxRawBytes = maxDownloadBytes;
    // The flag in force at this moment; _abandon() raises it and puts another in m_cancel for
    // later runs.
    options.cancel = m_cancel;
    struct Outcome {
        std::shared_ptr<const Snapshot> snapshot;
        GuideIngest::Result result;
    };
    // Captures copies and not this, since the Guide may be gone before the job ends.
    auto job = [sources = run.sources, options, path = run.path, live = run.live] {
        // Has to come before the ingest, whose own temporary file matches the same pattern.
        sweepLeftovers(path);
        Outcome out;
        const GuideChannelFilter filter = GuideChannelFilter::of(epgIdsOf(live));
        // The first source that gives a guide ends the loop, and so does a cancelled read. When
        // all of them fail, the error of the last one is reported.
        for (const QUrl &url : sources) {
            out.result = GuideIngest::run(url, options, path, filter);
            if (out.result.guide || out.result.stopped) break;
        }
        if (out.result.guide) {
            auto s = std::make_shared<Snapshot>();
            s->channelOfStream = streamsOf(*out.result.guide, live);
            s->data = out.result.guide;
            out.snapshot = std::move(s);
        }
        return out;
    };
    const Outcome out = co_await QtConcurrent::run(std::move(job));
    if (!self || run.generation != m_generation) co_return false;
    if (!out.snapshot) {
        if (!out.result.stopped) _fail(run, out.result.error, out.result.detail);
        co_return false;
    }
    _install(out.snapshot);
    m_error.clear();
    m_status = GuideStatus::ready;
    DebugLog::write(kLogPrefix, QStringLiteral("%1 programas de %2 canales (%3 MB)")
                                    .arg(out.snapshot->data->programmeCount())
                                    .arg(out.snapshot->data->channelCount())
                                    .arg(out.result.feed.plainBytes / 1000000));
    emit changed();
    co_return true;
}

// Does nothing until a guide has been asked for. An unset m_loadedFor differs from any id, so it
// leads to a load as another account does.
void Guide::_onCatalog() {
    if (!m_wanted || !m_catalog || m_catalog->status() != CatalogStatus::ready) return;
    const QString id = m_session ? m_session->cacheId() : QStringLiteral("none");
    if (m_status == GuideStatus::idle || m_loadedFor != id) {
        ensureLoaded();
        return;
    }
    if (m_status == GuideStatus::ready && m_catalog->allLive().constData() != m_mappedLive) _remap();
}

QCoro::Task<> Guide::_remap() {
    // The catalogue was read again: its channels may map otherwise, and a
    // guide cut to other channels is read again.
    QPointer<Guide> self(this);
    // Generation and data are both compared after the wait: a reset changes the first, while a
    // finished download changes only the second, and either makes this mapping outdated.
    const quint64 generation = m_generation;
    const QList<LiveChannel> live = m_catalog->allLive();
    // Marked before the wait, so a further signal with the same list starts no second mapping.
    m_mappedLive = live.constData();
    const std::shared_ptr<const GuideData> data = m_snapshot->data;
    struct Mapped {
        std::shared_ptr<const Snapshot> snapshot;
        quint64 filterHash = 0;
    };
    auto job = [data, live] {
        auto s = std::make_shared<Snapshot>();
        s->data = data;
        s->channelOfStream = streamsOf(*data, live);
        return Mapped{std::move(s), GuideChannelFilter::of(epgIdsOf(live)).hash};
    };
    const Mapped mapped = co_await QtConcurrent::run(std::move(job));
    if (!self || generation != m_generation || m_snapshot->data != data) co_return;
    m_snapshot = mapped.snapshot;
    emit changed();
    // The hash of the new channels is set against the one the guide was cut with, so an added or
    // removed id brings a download.
    if (_isStale(*data, mapped.filterHash, Clock::nowMs())) refresh();
}

// An empty table counts as not known: it was fetched but holds nothing to show.
bool Guide::knows(qint64 streamId) const {
    if (hasChannel(streamId)) return true;
    const auto table = m_tables->table(streamId);
    return table && !table->empty();
}

// A window of one second is enough to find what is on at t.
std::optional<GuideProgramme> Guide::programmeAt(qint64 streamId, qint64 t) const {
    const QList<GuideProgramme> list = programmes(streamId, t, t + 1);
    if (list.isEmpty() || !list.first().onAirAt(t)) return std::nullopt;
    return list.first();
}

// The snapshot has the last word for a stream it maps: an empty window gives an empty list without
// a look at the table.
QList<GuideProgramme> Guide::programmes(qint64 streamId, qint64 from, qint64 to) const {
    QList<GuideProgramme> out;
    const auto it = m_snapshot->channelOfStream.constFind(streamId);
    if (it != m_snapshot->channelOfStream.constEnd()) {
        const GuideData &d = *m_snapshot->data;
        const GuideData::Range r = d.window(*it, from, to);
        out.reserve(r.count);
        for (qint64 i = r.first; i < r.first + r.count; ++i)
            out.append(d.programme(i));
        return out;
    }
    const auto table = m_tables->table(streamId);
    if (!table) return out;
    // Finds the first programme that stops after from, which needs the table in time order. With
    // programmes 10-20 and 20-30, from 20 begins at the second, since 20 < 20 fails for the first;
    // to 20 leaves the second out.
    const auto begin =
        std::upper_bound(table->begin(), table->end(), from,
                         [](qint64 t, const GuideTableFetcher::Programme &p) { return t < p.stop; });
    // The position in the table goes along as ref, and description() uses it to find the text
    // again.
    for (auto p = begin; p != table->end() && p->start < to; ++p)
        out.append({p->start, p->stop, p->title, qint64(p - table->begin()), true});
    return out;
}

// For a mapped stream the next programme is the next index, provided it lies within the channel's
// own range: with first 100 and count 50, index 149 has no successor, as 150 is past the channel's
// end.
std::pair<std::optional<GuideProgramme>, std::optional<GuideProgramme>> Guide::nowNext(qint64 streamId,
                                                                                       qint64 t) const {
    std::pair<std::optional<GuideProgramme>, std::optional<GuideProgramme>> out;
    const auto it = m_snapshot->channelOfStream.constFind(streamId);
    if (it != m_snapshot->channelOfStream.constEnd()) {
        const GuideData &d = *m_snapshot->data;
        const qint64 now = d.at(*it, t);
        // After the one on air, or the first to come after a gap.
        const qint64 next = now >= 0
                                ? (now + 1 < d.programmes(*it).first + d.programmes(*it).count ? now + 1 : -1)
                                : d.nextAfter(*it, t);
        if (now >= 0) out.first = d.programme(now);
        if (next >= 0) out.second = d.programme(next);
        return out;
    }
    // Eight days bound how far ahead the next programme is looked for in a table.
    const QList<GuideProgramme> list = programmes(streamId, t, t + 8 * 86400);
    // Moves to 1 only when the first entry is on air; in a gap that entry is itself the next one.
    qsizetype i = 0;
    if (!list.isEmpty() && list.first().onAirAt(t)) out.first = list.at(i++);
    if (i < list.size()) out.second = list.at(i);
    return out;
}

// An invalid programme, a table no longer held or a position past its end gives an empty text.
QCoro::Task<QString> Guide::description(qint64 streamId, GuideProgramme programme) const {
    if (!programme.isValid()) co_return QString();
    if (programme.fromTable) {
        const auto table = m_tables->table(streamId);
        if (!table || programme.ref >= qint64(table->size())) co_return QString();
        co_return table->at(size_t(programme.ref)).description;
    }
    // The worker holds its own reference, so a snapshot replaced meanwhile does not free the data
    // it reads.
    const std::shared_ptr<const GuideData> data = m_snapshot->data;
    auto job = [data, ref = programme.ref] { return data->description(ref); };
    co_return co_await QtConcurrent::run(std::move(job));
}
