#include "core/catalog.h"

#include <QCoroFuture>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QMutex>
#include <QPointer>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QThreadPool>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>
#include <cstdio>
#include <functional>
#include <mutex>
#include <stdexcept>

#include "core/catalog_draft.h"
#include "core/clock.h"
#include "core/debug_log.h"
#include "core/json_read.h"
#include "core/list_report.h"
#include "core/m3u_reader.h"
#include "core/playlist.h"
#include "core/playlist_address.h"
#include "core/playlist_cache.h"
#include "core/session.h"
#include "core/stream_feed.h"
#include "core/xtream.h"

using CatalogIndex::CatalogBase;
using CatalogIndex::CatalogView;

// What one load or refresh works for: the generation it started in and the
// account folder it may write to, both fixed when it starts.
struct Catalog::Run {
    quint64 generation = 0;
    QString dir;
    bool playlist = false; // a playlist line's catalogue
    QString address;       // its playlist (a secret)
    QByteArray key;        // what seals its cache; none: nothing of it is kept
    std::shared_ptr<std::atomic_bool> cancel;
};

namespace {

const QString kMeta = QStringLiteral("meta.json");
// Present while a load reads the cache folder it is in. Found at the start
// of a load, it tells that the previous load never finished (the app died
// reading these files), so the folder is not read again but replaced.
const QString kLoadingMark = QStringLiteral("loading");
constexpr qint64 kCategoriesMaxBytes = 32LL << 20;
constexpr qint64 kListMaxBytes = 320LL << 20;

QString listFileName(size_t kind) {
    return QLatin1String(Catalog::kinds()[kind].key) + QStringLiteral(".json");
}

// Fills a new folder (`fill` puts the lists into the folder it is given) and
// swaps it in whole, unless the run was abandoned meanwhile.
CatalogWriteOutcome writeFolder(const QString &dir, const std::function<bool(const QString &)> &fill,
                                std::shared_ptr<CatalogWriteGate> gate, quint64 generation) {
    const std::shared_ptr<CatalogDraft> draft = CatalogDraft::open(dir);
    if (!draft)
        return {CatalogWriteOutcome::failed, QStringLiteral("No se pudo crear la carpeta del catálogo")};
    if (!fill(draft->path())) return {CatalogWriteOutcome::failed, CatalogDraft::writeError()};
    return draft->commit(gate, generation);
}

// A playlist line's lists, written from its records.
CatalogWriteOutcome writePlaylistCache(const QString &dir, std::shared_ptr<const CatalogBase> base,
                                       QByteArray key, std::shared_ptr<CatalogWriteGate> gate,
                                       quint64 generation) {
    auto fill = [&base, &key](const QString &fresh) { return PlaylistCache::write(fresh, base->all, key); };
    return writeFolder(dir, fill, std::move(gate), generation);
}

void discardDraft(std::shared_ptr<CatalogDraft> draft) {
    draft->discard();
}

CatalogWriteOutcome commitDraft(std::shared_ptr<CatalogDraft> draft, std::shared_ptr<CatalogWriteGate> gate,
                                quint64 generation) {
    return draft->commit(gate, generation);
}

// One answer on its way from the panel into a draft: cleaned as the
// panel's answers are kept (cleanUtf8), and never past its list's cap. It
// is fed on the transfer's worker thread, and closed once the transfer is
// over.
class ListFile {
public:
    ListFile(const QString &path, qint64 cap)
        : m_file(path), m_cap(cap), m_clean([this](QByteArrayView clean) { return write(clean); }) {
        m_failed = !m_file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    }
    bool feed(QByteArrayView plain) { return !m_failed && !m_tooLarge && m_clean.feed(plain); }
    // After a whole transfer: the last bytes out, the file closed.
    bool finish() {
        const bool ok = !m_failed && !m_tooLarge && m_clean.finish() && m_file.flush();
        m_file.close();
        return ok;
    }
    bool failed() const { return m_failed; }
    bool tooLarge() const { return m_tooLarge; }

private:
    bool write(QByteArrayView bytes) {
        m_written += bytes.size();
        if (m_written > m_cap)
            m_tooLarge = true;
        else if (m_file.write(bytes.data(), bytes.size()) != bytes.size())
            m_failed = true;
        return !m_tooLarge && !m_failed;
    }
    QFile m_file;
    qint64 m_cap;
    qint64 m_written = 0;
    bool m_failed = false;
    bool m_tooLarge = false;
    CatalogParse::Utf8Cleaner m_clean;
};

// The lists of a download or a cache load, and the kinds whose text was
// not JSON, not a list, or a list too long to take.
struct Parsed {
    bool complete = false;
    std::shared_ptr<const CatalogView> view;
    std::array<bool, 6> unreadable{};
    std::array<bool, 6> notList{};
    std::array<bool, 6> tooMany{};
    bool anyUnreadable() const {
        for (size_t i = 0; i < unreadable.size(); ++i)
            if (unreadable[i] || tooMany[i]) return true;
        return false;
    }
};

Parsed viewOf(ParsedCatalog parsed, const CatalogParse::ListReport &report, std::optional<KidRules> rules) {
    const std::array<bool, 6> unreadable = parsed.unreadable;
    return {true, CatalogView::build(CatalogBase::build(std::move(parsed)), std::move(rules)), unreadable,
            report.notList, report.tooMany};
}

// Reads the six files piece by piece, so that no whole file sits in memory
// (and a playlist line's episode file in one go).
Parsed readFolder(const QString &dir, std::optional<KidRules> rules, bool playlist, const QByteArray &key) {
    std::array<QString, 6> paths;
    for (size_t i = 0; i < paths.size(); ++i)
        paths[i] = dir + QLatin1Char('/') + listFileName(i);
    CatalogParse::ListReport report;
    // The episode file is one sequential read: it goes on beside the lists,
    // whose pieces take the other threads.
    QFuture<std::shared_ptr<const PlaylistExtras>> extras;
    if (playlist)
        extras = QtConcurrent::run(&PlaylistCache::readExtras,
                                   dir + QLatin1Char('/') + PlaylistCache::extrasFile, key);
    std::optional<ParsedCatalog> parsed = playlist ? CatalogParse::parsePlaylistFiles(paths, key, &report)
                                                   : CatalogParse::parseFiles(paths, &report);
    if (playlist) {
        std::shared_ptr<const PlaylistExtras> read = extras.result();
        if (!read) return {};
        if (parsed) parsed->playlist = std::move(read);
    }
    if (!parsed) return {};
    return viewOf(std::move(*parsed), report, std::move(rules));
}

// What a playlist's reading hands from the worker that reads the transfer
// to the one that finishes the catalogue.
struct PlaylistRead {
    PlaylistBuilder builder;
    M3uReader reader{[this](const M3uEntry &e) {
        builder.add(e);
        entries.store(builder.entries(), std::memory_order_relaxed);
        return true;
    }};
    std::atomic<qint64> entries{0};
};

Parsed buildPlaylist(std::shared_ptr<PlaylistRead> read, std::optional<KidRules> rules) {
    ParsedCatalog parsed = read->builder.finish(read->reader.guideUrls());
    return viewOf(std::move(parsed), CatalogParse::ListReport(), std::move(rules));
}

// An error text without the addresses in it (a transfer's error names the
// address it was reading, which holds the line's credentials).
QString withoutAddresses(QString text) {
    static const QRegularExpression url(QStringLiteral("\\b[A-Za-z][\\w+.-]*://\\S+"));
    text.replace(url, QStringLiteral("[dirección]"));
    return text;
}

QString playlistError(const StreamFeedResult &r) {
    if (r.timedOut) return QStringLiteral("La lista tardó demasiado en llegar");
    if (r.status >= 300) return XtreamMessages::statusPrefix + QString::number(r.status);
    return QStringLiteral("No se pudo leer la lista: ") + withoutAddresses(r.error);
}

bool anyEntries(const CatalogView &view) {
    const ParsedCatalog &all = view.base->all;
    return !all.live.isEmpty() || !all.movies.isEmpty() || !all.series.isEmpty();
}

// Whether a kind's list in a view is empty (so that nothing is lost when a
// broken answer replaces it).
bool kindEmpty(const CatalogView &view, size_t kind) {
    const ParsedCatalog &all = view.base->all;
    switch (kind) {
    case 0:
        return all.liveCategories.isEmpty();
    case 1:
        return all.live.isEmpty();
    case 2:
        return all.movieCategories.isEmpty();
    case 3:
        return all.movies.isEmpty();
    case 4:
        return all.seriesCategories.isEmpty();
    default:
        return all.series.isEmpty();
    }
}

// Removes what stopped writes left in the cache root: folders of a refresh
// that never got swapped in, the old folder of one that did (or puts it back
// when the stop came between the two renames of a swap), and ".json.tmp"
// files of older versions, which replaced the files one by one.
void sweepCacheRoot(const QString &root) {
    // A write in progress (another account's refresh still finishing) owns
    // its new folder; the sweep waits for the next start rather than for it.
    const std::unique_lock serial(CatalogDraft::serial(), std::try_to_lock);
    if (!serial.owns_lock()) return;
    static const QRegularExpression leftover(QStringLiteral("^([A-Za-z0-9_-]+)\\.(tmp|old)-.+$"));
    const QFileInfoList entries = QDir(root).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
    for (const QFileInfo &entry : entries) {
        const QRegularExpressionMatch m = leftover.match(entry.fileName());
        if (m.hasMatch() && CatalogDraft::inUse(entry.filePath())) continue; // a download still filling it
        if (!m.hasMatch()) {
            for (const QFileInfo &f :
                 QDir(entry.filePath()).entryInfoList({QStringLiteral("*.tmp")}, QDir::Files))
                QFile::remove(f.filePath());
            continue;
        }
        const QString home = root + QLatin1Char('/') + m.captured(1);
        if (m.captured(2) == QLatin1String("old") && !QFileInfo::exists(home) &&
            std::rename(QFile::encodeName(entry.filePath()).constData(),
                        QFile::encodeName(home).constData()) == 0)
            continue;
        QDir(entry.filePath()).removeRecursively();
    }
}

QString errorTextOf(const std::exception &e) {
    if (const auto *x = dynamic_cast<const XtreamException *>(&e)) return x->message();
    return QString::fromUtf8(e.what());
}

} // namespace

// ---- the store ----

const std::array<Catalog::Kind, 6> &Catalog::kinds() {
    static const std::array<Kind, 6> k = {{
        // The biggest real lines (200,000 titles and more) send about 100 MB
        // of movies; the caps leave room for more and still stop a server
        // that would fill the memory.
        {"live_cat", "get_live_categories", "Cargando categorías de TV...", kCategoriesMaxBytes},
        {"live", "get_live_streams", "Cargando canales...", kListMaxBytes},
        {"vod_cat", "get_vod_categories", "Cargando categorías de películas...", kCategoriesMaxBytes},
        {"vod", "get_vod_streams", "Cargando películas...", kListMaxBytes},
        {"series_cat", "get_series_categories", "Cargando categorías de series...", kCategoriesMaxBytes},
        {"series", "get_series", "Cargando series...", kListMaxBytes},
    }};
    return k;
}

Catalog::Catalog(Session *session, QObject *parent)
    : QObject(parent), m_session(session), m_view(CatalogView::build(CatalogBase::empty(), std::nullopt)),
      m_gate(std::make_shared<CatalogWriteGate>()) {}

Catalog::~Catalog() {
    _abandon();
    // A load cut short by the app closing is not a crash.
    for (const QString &mark : std::as_const(m_loadingMarks))
        QFile::remove(mark);
}

void Catalog::_abandon() {
    m_cancel->store(true);
    m_cancel = std::make_shared<std::atomic_bool>(false);
    QMutexLocker lock(&m_gate->mutex);
    m_gate->generation = ++m_generation;
}

Catalog::Run Catalog::_run(const QString &cacheId) const {
    Run run;
    run.generation = m_generation;
    run.dir = cacheDirFor(cacheRoot(), cacheId);
    run.playlist = m_session && m_session->lineKind() == Session::playlistLine;
    if (run.playlist) {
        run.address = m_session->playlistAddress();
        run.key = m_session->playlistCacheKey();
    }
    run.cancel = m_cancel;
    return run;
}

QString Catalog::cacheRoot() const {
    if (!m_cacheRoot.isEmpty()) return m_cacheRoot;
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/cache");
}

QString Catalog::cacheDirFor(const QString &root, const QString &cacheId) {
    // The id becomes a folder name: letters, digits, "-" and "_" only, so that
    // no id can climb out of the root ("..", "/", "\") or name the root itself.
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_-]{1,64}$"));
    if (root.isEmpty() || !plain.match(cacheId).hasMatch()) return QString();
    return QDir::cleanPath(root) + QLatin1Char('/') + cacheId;
}

Json Catalog::_safeJson(const QByteArray &text) {
    auto value = parseJson(text);
    return value ? std::move(*value) : Json::array();
}

void Catalog::_setStatus(CatalogStatus status, std::optional<QString> error) {
    m_status = status;
    m_error = std::move(error);
    emit changed();
}

void Catalog::_setProgress(const Run &run, const QString &text) {
    if (run.generation != m_generation || m_progressText == text) return;
    m_progressText = text;
    emit changed();
}

void Catalog::_check(const Run &run) const {
    if (run.generation != m_generation) throw Abandoned();
}

QString Catalog::_dir(const Run &run) const {
    if (run.dir.isEmpty()) throw std::runtime_error("No se pudo abrir la carpeta del catálogo");
    return run.dir;
}

void Catalog::_install(std::shared_ptr<const CatalogView> view) {
    // The old snapshot frees itself off the interface thread (catalog_index.cpp).
    m_view = std::move(view);
}

void Catalog::_applyKid() {
    _install(CatalogView::build(m_view->base, m_kidRules));
}

void Catalog::reset() {
    _abandon();
    m_loadedFor.reset();
    m_status = CatalogStatus::idle;
    _install(CatalogView::build(CatalogBase::empty(), m_kidRules));
}

void Catalog::removeLineCache() {
    if (!m_session || m_session->lineKind() != Session::playlistLine) return;
    _abandon();
    const QString dir = cacheDirFor(cacheRoot(), m_session->cacheId());
    if (!dir.isEmpty()) QDir(dir).removeRecursively();
}

void Catalog::setKidRules(std::optional<KidRules> rules, bool notify) {
    if (rules == m_kidRules) return;
    m_kidRules = std::move(rules);
    _applyKid();
    if (notify) emit changed();
}

QCoro::Task<> Catalog::ensureLoaded() {
    if (m_status == CatalogStatus::loading) co_return;
    const QString id = m_session ? m_session->cacheId() : QString::fromUtf8("none");
    if (m_status == CatalogStatus::ready && m_loadedFor == id) co_return;
    // Work still running for the previous account must not land here.
    if (m_loadedFor && *m_loadedFor != id) _abandon();
    QPointer<Catalog> self(this);
    const Run run = _run(id);
    m_loadedFor = id;
    _setStatus(CatalogStatus::loading);
    try {
        if (!run.dir.isEmpty()) sweepCacheRoot(QFileInfo(run.dir).path());
        const DiskResult loaded = co_await _loadFromDisk(run, true);
        if (!self) co_return;
        _check(run);
        if (loaded != DiskResult::notLoaded) {
            _setStatus(CatalogStatus::ready);
            // A file that is not JSON any more is downloaded again at once.
            if (loaded == DiskResult::loadedWithBrokenFiles || _isStale(run.dir))
                refresh(); // in the background
            co_return;
        }
        co_await _download(run, false);
        if (!self) co_return;
        _check(run);
        m_progressText.clear();
        _setStatus(CatalogStatus::ready);
    } catch (const Abandoned &) {
    } catch (const std::exception &e) {
        if (self && run.generation == m_generation) {
            m_progressText.clear();
            _setStatus(CatalogStatus::error, errorTextOf(e));
        }
    }
}

QCoro::Task<> Catalog::refresh() {
    if (m_refreshing && m_refreshGeneration == m_generation) co_return;
    QPointer<Catalog> self(this);
    const Run run = _run(m_session ? m_session->cacheId() : QString::fromUtf8("none"));
    m_refreshing = true;
    m_refreshGeneration = run.generation;
    emit changed();
    try {
        co_await _download(run, true);
        if (!self) co_return;
        _check(run);
        if (m_status != CatalogStatus::ready) m_status = CatalogStatus::ready, m_error.reset();
    } catch (const Abandoned &) {
    } catch (const std::exception &e) {
        const QString text = errorTextOf(e);
        DebugLog::write(QString::fromUtf8("refresh: "), text);
        if (self && run.generation == m_generation && m_status != CatalogStatus::ready) {
            m_status = CatalogStatus::error;
            m_error = text;
        }
    }
    if (!self) co_return;
    // A newer refresh (after a reset) owns the flag now; leave it alone.
    if (!m_refreshing || m_refreshGeneration != run.generation) co_return;
    m_refreshing = false;
    if (run.generation == m_generation || m_status != CatalogStatus::loading) m_progressText.clear();
    emit changed();
}

QCoro::Task<> Catalog::loadFolder(QString dir, QByteArray key) {
    QPointer<Catalog> self(this);
    _abandon();
    Run run;
    run.generation = m_generation;
    run.dir = QDir::cleanPath(dir);
    run.playlist = QFile::exists(run.dir + QLatin1Char('/') + PlaylistCache::extrasFile);
    run.key = std::move(key);
    run.cancel = m_cancel;
    m_loadedFor.reset();
    _setStatus(CatalogStatus::loading);
    try {
        const DiskResult loaded = co_await _loadFromDisk(run, false);
        if (!self) co_return;
        _check(run);
        if (loaded != DiskResult::notLoaded)
            _setStatus(CatalogStatus::ready);
        else if (run.playlist)
            _setStatus(
                CatalogStatus::error,
                QString::fromUtf8("La caché de la lista en ") + run.dir +
                    QString::fromUtf8(" está cifrada con la clave de su línea, o falta o está dañada"));
        else
            _setStatus(CatalogStatus::error, QString::fromUtf8("Faltan archivos del catálogo en ") + run.dir);
    } catch (const Abandoned &) {
    } catch (const std::exception &e) {
        if (self && run.generation == m_generation) _setStatus(CatalogStatus::error, errorTextOf(e));
    }
}

QCoro::Task<> Catalog::_download(Run run, bool replacing) {
    if (run.playlist) {
        co_await _downloadPlaylist(std::move(run), replacing);
        co_return;
    }
    // Each answer goes into a new folder beside the account's as it arrives,
    // and is read from there as a cache load reads it, so that no answer is
    // ever held whole. The folder takes the account's place only once every
    // list has arrived and been read: a text that breaks the reader never
    // reaches the cache, where every start would meet it again, and a cut
    // transfer leaves the old cache and the lists on screen as they were.
    const std::shared_ptr<CatalogDraft> draft = CatalogDraft::open(_dir(run));
    if (!draft) throw std::runtime_error("No se pudo crear la carpeta del catálogo");
    std::exception_ptr failure;
    try {
        co_await _downloadInto(std::move(run), replacing, draft);
    } catch (...) {
        failure = std::current_exception();
    }
    // What is left of the folder (all of it, unless it was swapped in) goes
    // before the outcome is told, and never on this thread.
    QFuture<void> removal = QtConcurrent::run(&CatalogDraft::writer(), discardDraft, draft);
    co_await removal;
    if (failure) std::rethrow_exception(failure);
}

QCoro::Task<> Catalog::_downloadInto(Run run, bool replacing, std::shared_ptr<CatalogDraft> draft) {
    QPointer<Catalog> self(this);
    const Xtream xtream = m_session ? m_session->xtream() : Xtream();
    for (size_t i = 0; i < kinds().size(); ++i) {
        _setProgress(run, QString::fromUtf8(kinds()[i].progress));
        Xtream::Params params;
        params.append({QString::fromUtf8("action"), QString::fromUtf8(kinds()[i].action)});
        auto file = std::make_shared<ListFile>(draft->filePath(listFileName(i)), kinds()[i].maxBytes);
        if (file->failed()) throw std::runtime_error(CatalogDraft::writeError().toStdString());
        StreamFeed::Consumer consumer = [file](QByteArrayView plain) { return file->feed(plain); };
        const bool whole = co_await xtream._feed(std::move(params), Xtream::catalogTimeout,
                                                 kinds()[i].maxBytes, std::move(consumer), run.cancel);
        if (!self) throw Abandoned();
        _check(run);
        if (file->tooLarge()) throw XtreamException(XtreamMessages::tooLarge);
        if (!whole || !file->finish()) throw std::runtime_error(CatalogDraft::writeError().toStdString());
    }
    _setProgress(run, QString::fromUtf8("Organizando..."));

    // The new lists are shown once the folder is swapped in, so a write that
    // fails leaves the old lists in place.
    const std::optional<KidRules> rules = m_kidRules;
    QFuture<Parsed> reading = QtConcurrent::run(readFolder, draft->path(), rules, false, QByteArray());
    Parsed parsed = co_await reading;
    if (!self) throw Abandoned();
    _check(run);
    if (!parsed.complete) throw std::runtime_error(CatalogDraft::writeError().toStdString());
    // A list longer than any line holds is refused like an answer past its
    // size cap, before it reaches the cache.
    for (size_t i = 0; i < kinds().size(); ++i)
        if (parsed.tooMany[i]) throw XtreamException(XtreamMessages::tooLarge);
    // An answer that is not JSON (cut short, garbled), or JSON that is not a
    // list (a panel's error object, null), never replaces a list that has
    // something in it: the refresh fails and the old lists stay, on screen
    // and on disk. A first load takes such an answer as an empty list.
    for (size_t i = 0; i < kinds().size() && replacing; ++i) {
        if (kindEmpty(*m_view, i)) continue;
        if (parsed.unreadable[i]) throw XtreamException(XtreamMessages::invalidAnswer);
        if (parsed.notList[i])
            throw XtreamException(XtreamMessages::invalidAnswer + QStringLiteral(": ") +
                                  QString::fromUtf8(kinds()[i].action) +
                                  QStringLiteral(" no es una lista; se conserva la anterior"));
    }
    QFuture<CatalogWriteOutcome> commit =
        QtConcurrent::run(&CatalogDraft::writer(), commitDraft, draft, m_gate, run.generation);
    const CatalogWriteOutcome outcome = co_await commit;
    if (!self) throw Abandoned();
    _check(run);
    if (outcome.result == CatalogWriteOutcome::failed) throw std::runtime_error(outcome.error.toStdString());
    if (m_kidRules != rules) parsed.view = CatalogView::build(parsed.view->base, m_kidRules);
    _install(std::move(parsed.view));
}

QCoro::Task<> Catalog::_downloadPlaylist(Run run, bool replacing) {
    QPointer<Catalog> self(this);
    const QString dir = _dir(run);
    auto read = std::make_shared<PlaylistRead>();
    StreamFeed::Options options;
    options.headers = Http::userAgentHeader();
    options.timeout = playlistTimeout;
    options.maxRawBytes = M3uReader::maxBytes;
    options.cancel = run.cancel;
    _setProgress(run, QString::fromUtf8("Cargando lista..."));
    // The reading runs on a worker; the count of entries read so far reaches
    // the progress text through a timer of this thread.
    QTimer ticker;
    ticker.setInterval(250);
    connect(&ticker, &QTimer::timeout, this, [this, run, read] {
        const qint64 n = read->entries.load(std::memory_order_relaxed);
        if (n > 0)
            _setProgress(run, QString::fromUtf8("Cargando lista... %1 entradas")
                                  .arg(QLocale(QLocale::Spanish).toString(n)));
    });
    ticker.start();
    StreamFeed::Consumer consumer = [read](QByteArrayView plain) { return read->reader.feed(plain); };
    const QUrl source = PlaylistAddress::toUrl(run.address);
    const StreamFeedResult result = co_await StreamFeed::run(source, std::move(options), std::move(consumer));
    if (!self) throw Abandoned();
    ticker.stop();
    _check(run);
    // A cap passed stops the transfer; the reader says which.
    if (read->reader.failed() && !read->reader.error().isEmpty()) throw XtreamException(read->reader.error());
    if (!result.ok) throw XtreamException(playlistError(result));
    if (!read->reader.finish()) throw XtreamException(read->reader.error());
    if (!read->reader.sawHeader() && read->reader.entries() == 0)
        throw XtreamException(QStringLiteral("La dirección no devolvió una lista M3U"));
    _setProgress(run, QString::fromUtf8("Organizando..."));

    const std::optional<KidRules> rules = m_kidRules;
    Parsed parsed = co_await QtConcurrent::run(buildPlaylist, read, rules);
    read.reset();
    if (!self) throw Abandoned();
    _check(run);
    // A list that comes back empty (an account that lapsed, a server that
    // answered with a bare header) does not wipe the one on screen.
    if (replacing && anyEntries(*m_view) && !anyEntries(*parsed.view))
        throw XtreamException(QStringLiteral("La lista llegó vacía; se conserva la anterior"));
    // Named rather than made inside the co_await: GCC 12 destroys some such
    // temporaries twice.
    const std::shared_ptr<const CatalogBase> base = parsed.view->base;
    // Without its key the list is not kept at all: this run shows it, the
    // next start downloads it again.
    if (!run.key.isEmpty()) {
        const CatalogWriteOutcome outcome = co_await QtConcurrent::run(
            &CatalogDraft::writer(), writePlaylistCache, dir, base, run.key, m_gate, run.generation);
        if (!self) throw Abandoned();
        _check(run);
        if (outcome.result == CatalogWriteOutcome::failed)
            throw std::runtime_error(outcome.error.toStdString());
    }
    if (m_kidRules != rules) parsed.view = CatalogView::build(parsed.view->base, m_kidRules);
    _install(std::move(parsed.view));
}

QCoro::Task<Catalog::DiskResult> Catalog::_loadFromDisk(Run run, bool guarded) {
    QPointer<Catalog> self(this);
    const QString dir = _dir(run);
    const QString mark = dir + QLatin1Char('/') + kLoadingMark;
    if (guarded && QFile::exists(mark)) {
        DebugLog::write(QString::fromUtf8("catálogo: "),
                        QString::fromUtf8("la última carga de la caché no terminó; se descarga de nuevo"));
        co_return DiskResult::notLoaded;
    }
    for (const Kind &kind : kinds())
        if (!QFile::exists(dir + QLatin1Char('/') + QLatin1String(kind.key) + QString::fromUtf8(".json")))
            co_return DiskResult::notLoaded;
    if (run.playlist && !QFile::exists(dir + QLatin1Char('/') + PlaylistCache::extrasFile))
        co_return DiskResult::notLoaded;
    // A playlist's lists written before they were sealed hold its addresses
    // in the clear: they go, unread.
    if (run.playlist && guarded && !PlaylistCache::isSealed(dir)) {
        QDir(dir).removeRecursively();
        co_return DiskResult::notLoaded;
    }
    if (run.playlist && run.key.isEmpty()) co_return DiskResult::notLoaded;
    bool marked = false;
    if (guarded) {
        QFile file(mark);
        marked = file.open(QIODevice::WriteOnly);
        if (marked) m_loadingMarks.insert(mark);
    }
    const std::optional<KidRules> rules = m_kidRules;
    Parsed load = co_await QtConcurrent::run(readFolder, dir, rules, run.playlist, run.key);
    if (!self) throw Abandoned(); // the mark went with the store
    if (marked) {
        QFile::remove(mark);
        m_loadingMarks.remove(mark);
    }
    _check(run);
    // A file that went away or cannot be read since: download instead.
    if (!load.complete) co_return DiskResult::notLoaded;
    if (m_kidRules != rules) load.view = CatalogView::build(load.view->base, m_kidRules);
    const bool broken = load.anyUnreadable();
    _install(std::move(load.view));
    co_return broken ? DiskResult::loadedWithBrokenFiles : DiskResult::loaded;
}

bool Catalog::_isStale(const QString &dir) {
    QFile file(dir + QLatin1Char('/') + kMeta);
    if (dir.isEmpty() || !file.open(QIODevice::ReadOnly)) return true;
    const auto meta = parseJson(file.readAll());
    if (!meta || !meta->is_object()) return true;
    const qint64 now = Clock::nowMs();
    const qint64 live = asInt(JsonNode(*meta)["live"]);
    const qint64 vod = asInt(JsonNode(*meta)["vod"]);
    return now - live > liveMaxAgeMs || now - vod > vodMaxAgeMs;
}

QStringList Catalog::guideUrls() const {
    const auto &extras = m_view->base->all.playlist;
    return extras ? extras->guideUrls : QStringList();
}

std::optional<SeriesInfo> Catalog::playlistSeriesInfo(qint64 seriesId) const {
    const auto &extras = m_view->base->all.playlist;
    if (!extras || !extras->episodes) return std::nullopt;
    std::optional<SeriesInfo> info = extras->episodes->seriesInfo(seriesId);
    if (!info) return std::nullopt;
    for (const Series &s : m_view->base->all.series) {
        if (s.id != seriesId) continue;
        info->cover = s.cover;
        break;
    }
    return info;
}

int Catalog::playlistEpisodeCount(qint64 seriesId) const {
    const auto &extras = m_view->base->all.playlist;
    return extras && extras->episodes ? extras->episodes->episodeCount(seriesId) : 0;
}

std::optional<LiveChannel> Catalog::liveById(qint64 streamId) const {
    const auto it = m_view->liveById.constFind(streamId);
    if (it == m_view->liveById.constEnd()) return std::nullopt;
    return m_view->base->all.live.at(*it);
}

std::optional<Movie> Catalog::movieByName(const QString &name) const {
    const QList<Movie> &all = m_view->base->all.movies;
    const int i = m_view->movieByName ? m_view->movieByName->find(name, all) : -1;
    if (i < 0) return std::nullopt;
    return all.at(i);
}

std::optional<Series> Catalog::seriesByName(const QString &name) const {
    const QList<Series> &all = m_view->base->all.series;
    const int i = m_view->seriesByName ? m_view->seriesByName->find(name, all) : -1;
    if (i < 0) return std::nullopt;
    return all.at(i);
}

QList<LiveChannel> Catalog::eventChannels() const {
    QList<LiveChannel> out;
    for (const QString &id : m_view->eventCategoryIds)
        out.append(m_view->liveByCategory.value(id));
    return out;
}

QList<LiveChannel> Catalog::liveWithoutEvents() const {
    QList<LiveChannel> out;
    out.reserve(m_view->live.size());
    for (const LiveChannel &c : m_view->live)
        if (!m_view->eventSet.contains(c.categoryId)) out.append(c);
    return out;
}

QList<Category> Catalog::visibleLiveCategories() const {
    QList<Category> out;
    for (const Category &c : m_view->liveCategories)
        if (!m_view->eventSet.contains(c.id)) out.append(c);
    return out;
}
