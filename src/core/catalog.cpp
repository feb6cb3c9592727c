#include "core/catalog.h"

#include <QCoroFuture>
#include <QDir>
#include <QFile>
#include <QMutex>
#include <QPointer>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>
#include <cstdio>
#include <stdexcept>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <unistd.h>
#endif

#include "core/clock.h"
#include "core/log.h"
#include "core/session.h"
#include "core/xtream.h"

using CatalogIndex::CatalogBase;
using CatalogIndex::CatalogView;

// What one load or refresh works for: the generation it started in and the
// account folder it may write to, both fixed when it starts.
struct Catalog::Run {
    quint64 generation = 0;
    QString dir;
};

// Lets a cache write see a reset that happened while it ran. The check and
// the rename happen under the lock, so nothing lands in a folder after the
// reset that abandoned its run.
struct CatalogWriteGate {
    QMutex mutex;
    quint64 generation = 0;
};

namespace {

using WriteGate = CatalogWriteGate;

const QString kMeta = QStringLiteral("meta.json");

QMutex &writeSerial() {
    // One cache write at a time, so two runs never share a ".tmp" file.
    static QMutex m;
    return m;
}

QThreadPool &writerPool() {
    // Writing waits on the disk; it gets its own thread so that it never
    // holds back the parse on the global pool.
    static QThreadPool *pool = [] {
        auto *p = new QThreadPool;
        p->setMaxThreadCount(1);
        p->setExpiryTimeout(5000);
        return p;
    }();
    return *pool;
}

bool syncToDisk(QFile &file) {
#if defined(Q_OS_MACOS)
    return ::fcntl(file.handle(), F_FULLFSYNC) == 0 || ::fsync(file.handle()) == 0;
#elif defined(Q_OS_UNIX)
    return ::fsync(file.handle()) == 0;
#else
    Q_UNUSED(file);
    return true;
#endif
}

void syncFolder(const QString &dir) {
#ifdef Q_OS_UNIX
    const int fd = ::open(QFile::encodeName(dir).constData(), O_RDONLY);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
#else
    Q_UNUSED(dir);
#endif
}

const QString &writeError() {
    static const QString s = QStringLiteral("No se pudo guardar el catálogo en el disco");
    return s;
}

enum class WriteResult { written, failed, abandoned };

// Writes `bytes` to name + ".tmp", flushed to the disk, then renames it over
// `name`, unless the run was abandoned meanwhile.
WriteResult writeAtomically(const QString &path, const QByteArray &bytes, WriteGate &gate, quint64 generation) {
    const QString tmp = path + QStringLiteral(".tmp");
    QFile file(tmp);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return WriteResult::failed;
    const bool written = file.write(bytes) == bytes.size() && file.flush() && syncToDisk(file);
    file.close();
    if (!written) {
        QFile::remove(tmp);
        return WriteResult::failed;
    }
    QMutexLocker lock(&gate.mutex);
    if (gate.generation != generation) {
        QFile::remove(tmp);
        return WriteResult::abandoned;
    }
    // rename(2) replaces the old file in one step; QFile::rename refuses to.
    if (std::rename(QFile::encodeName(tmp).constData(), QFile::encodeName(path).constData()) != 0) {
        QFile::remove(tmp);
        return WriteResult::failed;
    }
    return WriteResult::written;
}

struct WriteOutcome {
    WriteResult result = WriteResult::written;
    QString error;
};

WriteOutcome writeCache(const QString &dir, const CatalogParse::RawTexts &texts, std::shared_ptr<WriteGate> gate,
                        quint64 generation) {
    QMutexLocker serial(&writeSerial());
    if (!QDir().mkpath(dir)) return {WriteResult::failed, QStringLiteral("No se pudo crear la carpeta del catálogo")};
    const QByteArray *byKind[] = {&texts.liveCat, &texts.live, &texts.vodCat, &texts.vod, &texts.seriesCat,
                                  &texts.series};
    for (size_t i = 0; i < Catalog::kinds().size(); ++i) {
        const QString path = dir + QLatin1Char('/') + QLatin1String(Catalog::kinds()[i].key) + QStringLiteral(".json");
        const WriteResult r = writeAtomically(path, *byKind[i], *gate, generation);
        if (r != WriteResult::written) return {r, r == WriteResult::failed ? writeError() : QString()};
    }
    Json meta = Json::object();
    const qint64 now = Clock::nowMs();
    meta["live"] = now;
    meta["vod"] = now;
    const WriteResult r = writeAtomically(dir + QLatin1Char('/') + kMeta, jsonText(meta).toUtf8(), *gate, generation);
    syncFolder(dir);
    return {r, r == WriteResult::failed ? writeError() : QString()};
}

std::shared_ptr<const CatalogView> buildFromTexts(const CatalogParse::RawTexts &texts, std::optional<KidRules> rules) {
    return CatalogView::build(CatalogBase::build(CatalogParse::parseAll(texts)), std::move(rules));
}

struct DiskLoad {
    bool complete = false;
    std::shared_ptr<const CatalogView> view;
};

// Reads the six files piece by piece, so that no whole file sits in memory.
DiskLoad readFolder(const QString &dir, std::optional<KidRules> rules) {
    std::array<QString, 6> paths;
    for (size_t i = 0; i < paths.size(); ++i)
        paths[i] = dir + QLatin1Char('/') + QLatin1String(Catalog::kinds()[i].key) + QStringLiteral(".json");
    std::optional<ParsedCatalog> parsed = CatalogParse::parseFiles(paths);
    if (!parsed) return {};
    return {true, CatalogView::build(CatalogBase::build(std::move(*parsed)), std::move(rules))};
}

QString errorTextOf(const std::exception &e) {
    if (const auto *x = dynamic_cast<const XtreamException *>(&e)) return x->message();
    return QString::fromUtf8(e.what());
}

} // namespace

// ---- the store ----

const std::array<Catalog::Kind, 6> &Catalog::kinds() {
    static const std::array<Kind, 6> k = {{
        {"live_cat", "get_live_categories", "Cargando categorías de TV..."},
        {"live", "get_live_streams", "Cargando canales..."},
        {"vod_cat", "get_vod_categories", "Cargando categorías de películas..."},
        {"vod", "get_vod_streams", "Cargando películas..."},
        {"series_cat", "get_series_categories", "Cargando categorías de series..."},
        {"series", "get_series", "Cargando series..."},
    }};
    return k;
}

Catalog::Catalog(Session *session, QObject *parent)
    : QObject(parent), m_session(session), m_view(CatalogView::build(CatalogBase::empty(), std::nullopt)),
      m_gate(std::make_shared<CatalogWriteGate>()) {}

Catalog::~Catalog() { _abandon(); }

void Catalog::_abandon() {
    QMutexLocker lock(&m_gate->mutex);
    m_gate->generation = ++m_generation;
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

void Catalog::_applyKid() { _install(CatalogView::build(m_view->base, m_kidRules)); }

void Catalog::reset() {
    _abandon();
    m_loadedFor.reset();
    m_status = CatalogStatus::idle;
    _install(CatalogView::build(CatalogBase::empty(), m_kidRules));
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
    Run run;
    run.generation = m_generation;
    run.dir = cacheDirFor(cacheRoot(), id);
    m_loadedFor = id;
    _setStatus(CatalogStatus::loading);
    try {
        const bool loaded = co_await _loadFromDisk(run);
        if (!self) co_return;
        _check(run);
        if (loaded) {
            _setStatus(CatalogStatus::ready);
            if (_isStale(run.dir)) refresh(); // runs in the background
            co_return;
        }
        co_await _download(run);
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
    Run run;
    run.generation = m_generation;
    run.dir = cacheDirFor(cacheRoot(), m_session ? m_session->cacheId() : QString::fromUtf8("none"));
    m_refreshing = true;
    m_refreshGeneration = run.generation;
    emit changed();
    try {
        co_await _download(run);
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

QCoro::Task<> Catalog::loadFolder(QString dir) {
    QPointer<Catalog> self(this);
    _abandon();
    Run run;
    run.generation = m_generation;
    run.dir = QDir::cleanPath(dir);
    m_loadedFor.reset();
    _setStatus(CatalogStatus::loading);
    try {
        const bool loaded = co_await _loadFromDisk(run);
        if (!self) co_return;
        _check(run);
        if (loaded)
            _setStatus(CatalogStatus::ready);
        else
            _setStatus(CatalogStatus::error, QString::fromUtf8("Faltan archivos del catálogo en ") + run.dir);
    } catch (const Abandoned &) {
    } catch (const std::exception &e) {
        if (self && run.generation == m_generation) _setStatus(CatalogStatus::error, errorTextOf(e));
    }
}

QCoro::Task<> Catalog::_download(Run run) {
    QPointer<Catalog> self(this);
    const Xtream xtream = m_session ? m_session->xtream() : Xtream();
    const QString dir = _dir(run);
    CatalogParse::RawTexts texts;
    QByteArray *byKind[] = {&texts.liveCat, &texts.live, &texts.vodCat, &texts.vod, &texts.seriesCat, &texts.series};
    for (size_t i = 0; i < kinds().size(); ++i) {
        _setProgress(run, QString::fromUtf8(kinds()[i].progress));
        Xtream::Params params;
        params.append({QString::fromUtf8("action"), QString::fromUtf8(kinds()[i].action)});
        QByteArray body = co_await xtream._getUtf8(std::move(params), Xtream::catalogTimeout);
        if (!self) throw Abandoned();
        _check(run);
        *byKind[i] = std::move(body);
    }
    _setProgress(run, QString::fromUtf8("Organizando..."));

    // Parsing and writing run side by side; the new lists are shown only once
    // both are done, so a write that fails leaves the old lists in place.
    const std::optional<KidRules> rules = m_kidRules;
    QFuture<std::shared_ptr<const CatalogView>> parsed = QtConcurrent::run(buildFromTexts, texts, rules);
    QFuture<WriteOutcome> written = QtConcurrent::run(&writerPool(), writeCache, dir, texts, m_gate, run.generation);
    std::shared_ptr<const CatalogView> view = co_await parsed;
    const WriteOutcome outcome = co_await written;
    if (!self) throw Abandoned();
    _check(run);
    if (outcome.result == WriteResult::failed) throw std::runtime_error(outcome.error.toStdString());
    if (m_kidRules != rules) view = CatalogView::build(view->base, m_kidRules);
    _install(std::move(view));
}

QCoro::Task<bool> Catalog::_loadFromDisk(Run run) {
    QPointer<Catalog> self(this);
    const QString dir = _dir(run);
    for (const Kind &kind : kinds())
        if (!QFile::exists(dir + QLatin1Char('/') + QLatin1String(kind.key) + QString::fromUtf8(".json"))) co_return false;
    const std::optional<KidRules> rules = m_kidRules;
    DiskLoad load = co_await QtConcurrent::run(readFolder, dir, rules);
    if (!self) throw Abandoned();
    _check(run);
    // A file that went away or cannot be read since: download instead.
    if (!load.complete) co_return false;
    if (m_kidRules != rules) load.view = CatalogView::build(load.view->base, m_kidRules);
    _install(std::move(load.view));
    co_return true;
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
    for (const QString &id : m_view->eventCategoryIds) out.append(m_view->liveByCategory.value(id));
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
