#include "screens/series_detail_controller.h"

#include <QHash>

#include "core/await.h"
#include "core/catalog.h"
#include "core/json.h"
#include "core/session.h"
#include "core/xtream.h"
#include "screens/movie_detail_controller.h"

namespace {

QString episodeLabel(const QString &prefix, const QString &season, qint64 episodeNum) {
    return prefix + QStringLiteral(" T") + season + QStringLiteral(" · E") + QString::number(episodeNum);
}

// Every episode resume point of the profile, by episode key (the first entry
// of a key wins, as in the store's own lookup). One decoding per build
// instead of one per episode.
QHash<QString, ResumeEntry> episodeResumes(const ProfileStore &profiles) {
    QHash<QString, ResumeEntry> out;
    const auto decoded = parseJson(profiles.data().value(QStringLiteral("episode_resume_model")));
    if (!decoded || !decoded->is_array()) return out;
    for (const Json &item : *decoded) {
        if (!item.is_object()) continue;
        const ResumeEntry entry = ResumeEntry::fromJson(item);
        if (!out.contains(entry.name)) out.insert(entry.name, entry);
    }
    return out;
}

} // namespace

// ---- EpisodeModel

int EpisodeModel::rowCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : count();
}

QVariant EpisodeModel::data(const QModelIndex &index, int role) const {
    if (!index.isValid() || index.row() >= count()) return {};
    const Episode &e = m_episodes.at(index.row());
    const std::optional<ResumeEntry> &resume = m_resumes.at(index.row());
    switch (role) {
    case NumberRole:
        return e.episodeNum;
    case TitleRole:
    case Qt::DisplayRole:
        return e.title;
    case PlotRole:
        return e.plot;
    case ImageRole:
        return e.movieImage.isEmpty() ? m_cover : e.movieImage;
    case DurationRole:
        return e.duration;
    case HasResumeRole:
        return resume.has_value();
    case ProgressRole:
        return resume ? double(resume->pro) / 100.0 : 0.0;
    case ResumeTextRole:
        return resume ? QStringLiteral("Te quedaste en ") +
                            fmtDuration(
                                std::chrono::duration_cast<std::chrono::milliseconds>(resume->position()))
                      : QString();
    default:
        return {};
    }
}

QHash<int, QByteArray> EpisodeModel::roleNames() const {
    return {{NumberRole, "number"},     {TitleRole, "title"},          {PlotRole, "plot"},
            {ImageRole, "image"},       {DurationRole, "duration"},    {HasResumeRole, "hasResume"},
            {ProgressRole, "progress"}, {ResumeTextRole, "resumeText"}};
}

void EpisodeModel::set(QList<Episode> episodes, QString cover, QList<std::optional<ResumeEntry>> resumes) {
    bool same = episodes.size() == m_episodes.size() && cover == m_cover;
    for (qsizetype i = 0; same && i < episodes.size(); ++i)
        same = episodes.at(i).id == m_episodes.at(i).id && episodes.at(i).title == m_episodes.at(i).title;
    if (same) {
        m_resumes = std::move(resumes);
        if (count() > 0)
            emit dataChanged(index(0), index(count() - 1), {HasResumeRole, ProgressRole, ResumeTextRole});
        return;
    }
    const int before = count();
    beginResetModel();
    m_episodes = std::move(episodes);
    m_cover = std::move(cover);
    m_resumes = std::move(resumes);
    endResetModel();
    if (count() != before) emit countChanged();
}

// ---- SeriesDetailController

SeriesDetailController::SeriesDetailController(Series series, bool continuar, Playback::Stores stores,
                                               QObject *parent)
    : QObject(parent), m_series(std::move(series)), m_continuar(continuar), m_stores(stores),
      m_profiles(stores.profiles), m_episodeModel(new EpisodeModel(this)) {
    if (m_profiles)
        connect(m_profiles, &ProfileStore::changed, this, [this] {
            refreshEpisodes();
            emit changed();
        });
}

QCoro::Task<> SeriesDetailController::open(PageHost *host, Playback::Stores stores, Series series,
                                           bool continuar) {
    if (!host) co_return;
    auto *detail = new SeriesDetailController(std::move(series), continuar, stores);
    detail->setHost(host);
    detail->start();
    QCoro::Task<> shown = host->push(PageHost::SeriesDetail, detail);
    co_await std::move(shown);
}

void SeriesDetailController::start() {
    detach(_load());
}

void SeriesDetailController::retry() {
    if (!loading()) detach(_load());
}

QCoro::Task<> SeriesDetailController::_load() {
    QPointer<SeriesDetailController> self(this);
    const quint64 turn = ++m_loadTurn;
    m_error.reset();
    emit changed();
    std::optional<SeriesInfo> info;
    QString failure;
    try {
        if (m_fetch) {
            info = co_await m_fetch(m_series.id);
        } else if (m_stores.session && m_stores.session->lineKind() == Session::playlistLine) {
            // A playlist's series is what its entries say, already read.
            info = m_stores.catalog ? m_stores.catalog->playlistSeriesInfo(m_series.id) : std::nullopt;
            if (!info) failure = goneFromPlaylist;
        } else if (m_stores.session) {
            const Xtream x = m_stores.session->xtream();
            info = co_await x.seriesInfo(m_series.id);
        } else {
            failure = XtreamMessages::noServer;
        }
    } catch (const XtreamException &e) {
        failure = e.message();
    } catch (const std::exception &e) {
        failure = QString::fromUtf8(e.what());
    } catch (...) {
        failure = XtreamMessages::invalidAnswer;
    }
    if (!self || turn != m_loadTurn) co_return;
    if (!info) {
        m_error = failure;
        emit changed();
        co_return;
    }
    m_details = std::move(info);
    const std::optional<NextUp> next = nextUp();
    m_season = next ? next->season : QString();
    refreshEpisodes();
    emit changed();
    if (m_continuar && next && next->hasProgress)
        _play(next->season, m_details->episodes.value(next->season), next->index, next->resume);
}

QString SeriesDetailController::errorText() const {
    return m_error ? QStringLiteral("No se pudieron cargar los episodios. ") + *m_error : QString();
}

QString SeriesDetailController::cover() const {
    return DetailRules::chosen(loaded(), m_details ? m_details->cover : QString(), m_series.cover);
}

QString SeriesDetailController::posterUrl() const {
    return cover();
}

QString SeriesDetailController::backdropUrl() const {
    return DetailRules::chosen(loaded(), m_details ? m_details->backdrop : QString(), m_series.cover);
}

QString SeriesDetailController::ratingText() const {
    return DetailRules::ratingText(
        DetailRules::chosen(loaded(), m_details ? m_details->rating : QString(), m_series.rating));
}

QString SeriesDetailController::plot() const {
    return DetailRules::chosen(loaded(), m_details ? m_details->plot : QString(), m_series.plot);
}

QStringList SeriesDetailController::facts() const {
    QStringList out;
    const QString year = DetailRules::releaseYear(
        DetailRules::chosen(loaded(), m_details ? m_details->releaseDate : QString(), m_series.releaseDate));
    if (!year.isEmpty()) out << year;
    if (m_details) out << seasonCount(m_details->seasons.size());
    const QString genre =
        DetailRules::chosen(loaded(), m_details ? m_details->genre : QString(), m_series.genre);
    if (!genre.isEmpty()) out << genre;
    return out;
}

SeriesDetailController::ResumeOf SeriesDetailController::resumeLookup() const {
    if (!m_profiles) return [](const QString &) { return std::optional<ResumeEntry>(); };
    auto all = std::make_shared<const QHash<QString, ResumeEntry>>(episodeResumes(*m_profiles));
    return [all](const QString &key) -> std::optional<ResumeEntry> {
        const auto it = all->constFind(key);
        if (it == all->constEnd()) return std::nullopt;
        return *it;
    };
}

std::optional<NextUp> SeriesDetailController::nextUp() const {
    if (!m_details) return std::nullopt;
    const auto last = m_profiles ? m_profiles->lastEpisodeOf(m_series.name) : std::nullopt;
    return _nextUp(*m_details, m_series.name, last, resumeLookup());
}

QString SeriesDetailController::mainLabel() const {
    const auto next = nextUp();
    return next ? next->label : QString();
}

bool SeriesDetailController::favourite() const {
    return m_profiles && m_profiles->isFavSeries(m_series.name);
}

QString SeriesDetailController::favouriteLabel() const {
    return favourite() ? QStringLiteral("En mis series") : QStringLiteral("Mis series");
}

QVariantList SeriesDetailController::seasonChips() const {
    QVariantList out;
    if (!m_details) return out;
    for (const QString &key : m_details->seasons)
        out << QVariantMap{{QStringLiteral("key"), key},
                           {QStringLiteral("label"), chipLabel(key)},
                           {QStringLiteral("selected"), key == m_season}};
    return out;
}

void SeriesDetailController::refreshEpisodes() {
    if (!m_details) {
        m_episodeModel->set({}, {}, {});
        return;
    }
    const QList<Episode> episodes = m_details->episodes.value(m_season);
    const ResumeOf resumeOf = resumeLookup();
    QList<std::optional<ResumeEntry>> resumes;
    resumes.reserve(episodes.size());
    for (const Episode &e : episodes)
        resumes << resumeOf(ProfileStore::episodeKey(m_series.name, m_season, e.title));
    // Tiles exist only with the details: one without an image of its own
    // shows the details' cover, never the catalogue's.
    m_episodeModel->set(episodes, m_details->cover, resumes);
}

void SeriesDetailController::selectSeason(const QString &season) {
    if (!m_details || !m_details->seasons.contains(season) || season == m_season) return;
    m_season = season;
    refreshEpisodes();
    emit changed();
}

void SeriesDetailController::playNext() {
    const auto next = nextUp();
    if (!next || !m_details) return;
    if (next->season != m_season) {
        m_season = next->season;
        refreshEpisodes();
        emit changed();
    }
    _play(next->season, m_details->episodes.value(next->season), next->index, next->resume);
}

void SeriesDetailController::playEpisode(int index) {
    if (!m_details) return;
    const QList<Episode> episodes = m_details->episodes.value(m_season);
    if (index < 0 || index >= episodes.size()) return;
    _play(m_season, episodes, index, true);
}

void SeriesDetailController::toggleFavourite() {
    if (m_profiles) m_profiles->toggleFavSeries(m_series.name);
}

void SeriesDetailController::_play(const QString &season, const QList<Episode> &episodes, int index,
                                   bool resume) {
    // One player at a time: a second press while the first opens is dropped.
    if (m_playing || episodes.isEmpty()) return;
    m_playing = true;
    // Playback falls back to the series' own cover when given none.
    const QString cover = m_details ? m_details->cover : QString();
    auto run = [](QPointer<SeriesDetailController> self, Launcher launch, QPointer<PageHost> host,
                  Playback::Stores stores, Series series, QString cover, QString season,
                  QList<Episode> episodes, int index, bool resume) -> QCoro::Task<> {
        try {
            if (launch)
                co_await launch(series, cover, season, episodes, index, resume);
            else if (host)
                co_await Playback::episodes(host, stores, series, cover, season, episodes, index, resume);
        } catch (...) {
        }
        if (!self) co_return;
        self->m_playing = false;
        emit self->playbackReturned();
    };
    detach(run(QPointer<SeriesDetailController>(this), m_launch, m_host, m_stores, m_series, cover, season,
               episodes, index, resume));
}

// ---- rules

std::optional<EpisodeAt> SeriesDetailController::_after(const SeriesInfo &details, const QString &season,
                                                        int index) {
    if (index + 1 < details.episodes.value(season).size()) return EpisodeAt{season, index + 1};
    const qsizetype at = details.seasons.indexOf(season);
    if (at < 0) return std::nullopt;
    for (qsizetype k = at + 1; k < details.seasons.size(); ++k)
        if (!details.episodes.value(details.seasons.at(k)).isEmpty())
            return EpisodeAt{details.seasons.at(k), 0};
    return std::nullopt;
}

std::optional<EpisodeAt> SeriesDetailController::_find(const SeriesInfo &details, const LastEpisode &last) {
    const bool hasOwn = details.seasons.contains(last.season);
    QStringList candidates;
    if (hasOwn) candidates << last.season;
    for (const QString &s : details.seasons)
        if (s != last.season) candidates << s;
    for (const QString &s : candidates) {
        const QList<Episode> episodes = details.episodes.value(s);
        for (int i = 0; i < episodes.size(); ++i)
            if (episodes.at(i).id == last.episodeId) return EpisodeAt{s, i};
    }
    if (!hasOwn) return std::nullopt;
    // A panel that renumbered its episodes: by title, then by number, in
    // the episode's own season.
    const QList<Episode> own = details.episodes.value(last.season);
    for (int i = 0; i < own.size(); ++i)
        if (own.at(i).title == last.title) return EpisodeAt{last.season, i};
    for (int i = 0; i < own.size(); ++i)
        if (own.at(i).episodeNum == last.episodeNum) return EpisodeAt{last.season, i};
    return std::nullopt;
}

std::optional<NextUp> SeriesDetailController::_nextUp(const SeriesInfo &details, const QString &seriesName,
                                                      const std::optional<LastEpisode> &last,
                                                      const ResumeOf &resumeOf) {
    if (details.seasons.isEmpty()) return std::nullopt;
    if (last) {
        if (const auto at = _find(details, *last)) {
            const QList<Episode> episodes = details.episodes.value(at->season);
            if (!last->done)
                return NextUp{
                    true, at->index,
                    episodeLabel(QStringLiteral("Continuar"), at->season, episodes.at(at->index).episodeNum),
                    true, at->season};
            if (const auto next = _after(details, at->season, at->index)) {
                const Episode &e = details.episodes.value(next->season).at(next->index);
                return NextUp{true, next->index,
                              episodeLabel(QStringLiteral("Siguiente:"), next->season, e.episodeNum), false,
                              next->season};
            }
        }
    }
    for (qsizetype k = details.seasons.size() - 1; k >= 0; --k) {
        const QString &season = details.seasons.at(k);
        const QList<Episode> episodes = details.episodes.value(season);
        for (int i = int(episodes.size()) - 1; i >= 0; --i)
            if (resumeOf && resumeOf(ProfileStore::episodeKey(seriesName, season, episodes.at(i).title)))
                return NextUp{true, i,
                              episodeLabel(QStringLiteral("Continuar"), season, episodes.at(i).episodeNum),
                              true, season};
    }
    // From the start: the first season that has episodes (a leading empty
    // season would leave the button with nothing to play).
    QString first = details.seasons.first();
    for (const QString &s : details.seasons)
        if (!details.episodes.value(s).isEmpty()) {
            first = s;
            break;
        }
    return NextUp{false, 0, QStringLiteral("Reproducir"), false, first};
}

QString SeriesDetailController::seasonCount(qsizetype seasons) {
    return QString::number(seasons) +
           (seasons == 1 ? QStringLiteral(" temporada") : QStringLiteral(" temporadas"));
}

QString SeriesDetailController::chipLabel(const QString &season) {
    bool ok = false;
    season.toLongLong(&ok);
    return ok ? QStringLiteral("Temporada ") + season : season;
}
