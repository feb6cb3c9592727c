#pragma once
// The catalogue of the signed-in line: its categories, live channels, movies
// and series. Xtream panels have no incremental API, so the six lists are
// downloaded whole, kept on disk per account as the panel sent them, and
// loaded from disk on the next start; a copy older than six hours is
// refreshed in the background while the old one stays on screen.
//
// Parsing, filtering and indexing run on worker threads; the interface thread
// only swaps in the finished result. Everything a screen reads is an
// immutable snapshot (CatalogView), replaced whole.

#include <QCoroTask>
#include <QObject>
#include <QSet>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <array>
#include <atomic>
#include <chrono>
#include <memory>
#include <optional>

#include "core/catalog_index.h"
#include "core/catalog_parse.h"
#include "core/export.h"
#include "core/kid_rules.h"
#include "core/models.h"

class CatalogDraft;
class Session;
struct CatalogWriteGate;

class MIRAVO_EXPORT Catalog : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("One catalogue per run, made by the app context")
    Q_PROPERTY(CatalogStatus status READ status NOTIFY changed)
    Q_PROPERTY(QString error READ errorText NOTIFY changed)
    Q_PROPERTY(QString progressText READ progressText NOTIFY changed)
    Q_PROPERTY(bool refreshing READ refreshing NOTIFY changed)

public:
    enum class CatalogStatus { idle, loading, ready, error };
    Q_ENUM(CatalogStatus)

    // The six kinds, in the order of download, loading and writing.
    struct Kind {
        const char *key;
        const char *action;
        const char *progress;
        qint64 maxBytes; // the answer's size cap
    };
    static const std::array<Kind, 6> &kinds();
    static constexpr qint64 liveMaxAgeMs = 21600000; // 6 h
    static constexpr qint64 vodMaxAgeMs = 43200000;  // 12 h
    // A playlist line's whole transfer: the biggest answer seen starts after
    // 37 s and takes minutes more.
    static constexpr std::chrono::minutes playlistTimeout{20};

    explicit Catalog(Session *session, QObject *parent = nullptr);
    ~Catalog() override;

    // Makes the current account's catalogue ready, from disk when it can.
    // Never fails: a failure ends in status error.
    QCoro::Task<> ensureLoaded();
    // Downloads again while the current catalogue stays usable. Never fails.
    QCoro::Task<> refresh();
    // Forgets the loaded catalogue. Work still running for it is abandoned:
    // it changes neither the lists nor any cache folder afterwards.
    void reset();
    // At a sign-out: a playlist line's cache folder goes with the line (its
    // key is forgotten, so nothing could read it again). Call while the
    // session still names the line.
    void removeLineCache();
    // Installs kids rules (none = no filter) and re-filters what is loaded.
    void setKidRules(std::optional<KidRules> rules, bool notify = true);

    // Tools: makes the catalogue ready from the six files in `dir`, without
    // the network (a playlist line's cache, opened with `key`, when the
    // folder has its episode file). Ends in status error when a file is
    // missing or does not open.
    QCoro::Task<> loadFolder(QString dir, QByteArray key = {});

    CatalogStatus status() const { return m_status; }
    const std::optional<QString> &error() const { return m_error; }
    QString errorText() const { return m_error.value_or(QString()); }
    const QString &progressText() const { return m_progressText; }
    bool refreshing() const { return m_refreshing; }
    const std::optional<QString> &loadedFor() const { return m_loadedFor; }
    const std::optional<KidRules> &kidRules() const { return m_kidRules; }

    // The current snapshot; a screen may keep it for as long as it likes.
    std::shared_ptr<const CatalogIndex::CatalogView> view() const { return m_view; }

    const QList<Category> &allLiveCategories() const { return m_view->base->all.liveCategories; }
    const QList<Category> &allMovieCategories() const { return m_view->base->all.movieCategories; }
    const QList<Category> &allSeriesCategories() const { return m_view->base->all.seriesCategories; }
    const QList<LiveChannel> &allLive() const { return m_view->base->all.live; }
    const QList<Movie> &allMovies() const { return m_view->base->all.movies; }
    const QList<Series> &allSeries() const { return m_view->base->all.series; }

    const QList<Category> &liveCategories() const { return m_view->liveCategories; }
    const QList<Category> &movieCategories() const { return m_view->movieCategories; }
    const QList<Category> &seriesCategories() const { return m_view->seriesCategories; }
    const QList<LiveChannel> &live() const { return m_view->live; }
    const QList<Movie> &movies() const { return m_view->movies; }
    const QList<Series> &series() const { return m_view->series; }

    // Indexes over the filtered lists.
    const QStringList &eventCategoryIds() const { return m_view->eventCategoryIds; }
    const CatalogIndex::CategoryMap<LiveChannel> &liveByCategory() const { return m_view->liveByCategory; }
    const CatalogIndex::CategoryMap<Movie> &moviesByCategory() const { return m_view->moviesByCategory; }
    const CatalogIndex::CategoryMap<Series> &seriesByCategory() const { return m_view->seriesByCategory; }
    std::optional<LiveChannel> liveById(qint64 streamId) const;
    std::optional<Movie> movieByName(const QString &name) const;
    std::optional<Series> seriesByName(const QString &name) const;
    const QList<Movie> &latestMovies() const { return m_view->latestMovies; }
    const QList<Series> &latestSeries() const { return m_view->latestSeries; }

    QList<LiveChannel> liveIn(const QString &categoryId) const {
        return m_view->liveByCategory.value(categoryId);
    }
    QList<Movie> moviesIn(const QString &categoryId) const {
        return m_view->moviesByCategory.value(categoryId);
    }
    QList<Series> seriesIn(const QString &categoryId) const {
        return m_view->seriesByCategory.value(categoryId);
    }
    // Computed on every call; callers keep the result for one build.
    QList<LiveChannel> eventChannels() const;
    QList<LiveChannel> liveWithoutEvents() const;
    QList<Category> visibleLiveCategories() const;

    // What only a playlist line's catalogue has. Its series have no details
    // to ask a panel for: their seasons and episodes come from the
    // catalogue (none on an Xtream line or for an id it does not have).
    bool isPlaylist() const { return bool(m_view->base->all.playlist); }
    QStringList guideUrls() const;
    std::optional<SeriesInfo> playlistSeriesInfo(qint64 seriesId) const;
    int playlistEpisodeCount(qint64 seriesId) const;

    SearchResults search(const QString &query) const { return m_view->search(query); }
    static QString titleKey(const QString &name) { return CatalogIndex::titleKey(name); }

    // The reading of the six raw answers (all six kinds should be present; a
    // missing or broken one gives an empty list of its kind).
    static ParsedCatalog _parseAll(const CatalogParse::RawTexts &raw) { return CatalogParse::parseAll(raw); }
    // The reader's list, or an empty list when the reader fails in any way.
    template <class F> static auto _safeList(F reader) -> decltype(reader()) {
        try {
            return reader();
        } catch (...) {
            return {};
        }
    }
    // The decoded document, or an empty array when the text is not JSON.
    static Json _safeJson(const QByteArray &text);

    // The folder that holds one folder of cache files per account. By
    // default "cache" in the app's per-user data folder.
    void setCacheRoot(const QString &root) { m_cacheRoot = root; }
    QString cacheRoot() const;
    // The cache folder of an account, or "" when the id is not a plain name
    // (it must never lead outside the cache root).
    static QString cacheDirFor(const QString &root, const QString &cacheId);
    // Whether the cache in `dir` is due for a refresh: its "meta.json" is
    // missing or unreadable, or says the lists are older than 6 h (live) or
    // 12 h (movies and series) at Clock::now().
    static bool _isStale(const QString &dir);

signals:
    void changed();

private:
    struct Run;
    class Abandoned {};
    enum class DiskResult { notLoaded, loaded, loadedWithBrokenFiles };

    void _setStatus(CatalogStatus status, std::optional<QString> error = std::nullopt);
    void _setProgress(const Run &run, const QString &text);
    void _check(const Run &run) const;
    // replacing: a refresh of the lists on screen, which a broken answer
    // must not empty.
    QCoro::Task<> _download(Run run, bool replacing);
    QCoro::Task<> _downloadInto(Run run, bool replacing, std::shared_ptr<CatalogDraft> draft);
    QCoro::Task<> _downloadPlaylist(Run run, bool replacing);
    Run _run(const QString &cacheId) const;
    // guarded: the app's own cache (leftovers swept, a load that died is
    // not repeated); a folder given by a tool is only read.
    QCoro::Task<DiskResult> _loadFromDisk(Run run, bool guarded);
    QString _dir(const Run &run) const;
    void _install(std::shared_ptr<const CatalogIndex::CatalogView> view);
    void _applyKid();
    void _abandon();

    Session *m_session;
    CatalogStatus m_status = CatalogStatus::idle;
    std::optional<QString> m_error;
    QString m_progressText;
    bool m_refreshing = false;
    std::optional<QString> m_loadedFor;
    std::optional<KidRules> m_kidRules;
    std::shared_ptr<const CatalogIndex::CatalogView> m_view;
    QString m_cacheRoot;
    // Bumped by reset(); work started under an older generation is abandoned.
    quint64 m_generation = 0;
    // The generation whose refresh is running, while `refreshing` is set.
    quint64 m_refreshGeneration = 0;
    std::shared_ptr<CatalogWriteGate> m_gate;
    // Set when the work of the current generation is abandoned, so that a
    // playlist still arriving stops being read.
    std::shared_ptr<std::atomic_bool> m_cancel = std::make_shared<std::atomic_bool>(false);
    // The loading marks of the cache loads in progress.
    QSet<QString> m_loadingMarks;
};

using CatalogStatus = Catalog::CatalogStatus;
