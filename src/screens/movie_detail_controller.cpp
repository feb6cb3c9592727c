/*
 * Gathers what the page of one movie shows from three sources: the movie record, the details
 * fetched once by start, and the profile store's resume point and favourites. The getters compute
 * their values on each call, so a single changed signal, from the store or from the end of _load,
 * is enough to refresh the page. Playback runs through _play, where m_playing keeps a second
 * player from opening.
 */
#include "screens/movie_detail_controller.h"

#include <QUrl>
#include <cmath>

#include "core/app_config.h"
#include "core/await.h"
#include "core/native_services.h"
#include "core/profile_store.h"
#include "core/session.h"
#include "core/xtream.h"

QString fmtDuration(std::chrono::milliseconds duration) {
    // Negative times count as 0 and part minutes are dropped: 5,730,000 ms is 95 whole minutes,
    // shown as "1h 35min", while 59,999 ms gives "0min".
    const qint64 totalMinutes = std::max<qint64>(0, duration.count()) / 60000;
    const qint64 hours = totalMinutes / 60;
    const qint64 minutes = totalMinutes % 60;
    if (hours < 1) return QString::number(minutes) + QStringLiteral("min");
    return QString::number(hours) + QStringLiteral("h ") + QString::number(minutes) + QStringLiteral("min");
}

QString DetailRules::ratingText(const QString &rating) {
    bool ok = false;
    const double value = rating.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(value) || value <= 0) return QString();
    return QString::number(value, 'f', 1);
}

QString DetailRules::releaseYear(const QString &date) {
    return date.size() >= 4 ? date.left(4) : QString();
}

MovieDetailController::MovieDetailController(Movie movie, Playback::Stores stores, QObject *parent)
    : QObject(parent), m_movie(std::move(movie)), m_stores(stores), m_profiles(stores.profiles) {
    if (m_profiles) connect(m_profiles, &ProfileStore::changed, this, &MovieDetailController::changed);
}

QCoro::Task<> MovieDetailController::open(PageHost *host, Playback::Stores stores, Movie movie) {
    if (!host) co_return;
    auto *detail = new MovieDetailController(std::move(movie), stores);
    detail->setHost(host);
    // The request is started before the page is pushed, so it does not wait for the page; this
    // coroutine then stays suspended until the push completes.
    detail->start();
    QCoro::Task<> shown = host->push(PageHost::MovieDetail, detail);
    co_await std::move(shown);
}

void MovieDetailController::start() {
    detach(_load());
}

// A fetcher that was set goes before the session, and only an Xtream line is asked for details. In
// the remaining case info stays empty and the code still runs to the end.
QCoro::Task<> MovieDetailController::_load() {
    QPointer<MovieDetailController> self(this);
    VodInfo info;
    try {
        if (m_fetch) {
            info = co_await m_fetch(m_movie.id);
        } else if (m_stores.session && m_stores.session->lineKind() == Session::xtreamLine) {
            // Kept as a local of the coroutine, so it lives until the request it serves is over.
            const Xtream x = m_stores.session->xtream();
            info = co_await x.vodInfo(m_movie.id);
        }
        // A playlist's film has no details to ask for: the page shows what
        // its entry holds.
    } catch (...) {
        // A failed request gives empty details: the page offers what the
        // movie itself holds.
        info = VodInfo{};
    }
    // The page can be closed while the request runs; nothing of the object may be used before this
    // test.
    if (!self) co_return;
    // Set even when info is empty, because loading() asks only whether m_details holds a value.
    // Skipping it after a failure would leave the page loading for good.
    m_details = info;
    emit changed();
}

QString MovieDetailController::posterUrl() const {
    // Arguments are evaluated before chosen can test the flag, so m_details has to be checked here
    // before it is read.
    return DetailRules::chosen(m_details.has_value(), m_details ? m_details->movieImage : QString(),
                               m_movie.streamIcon);
}

QString MovieDetailController::backdropUrl() const {
    return DetailRules::chosen(m_details.has_value(), m_details ? m_details->backdrop : QString(),
                               m_movie.streamIcon);
}

QString MovieDetailController::ratingText() const {
    return DetailRules::ratingText(DetailRules::chosen(
        m_details.has_value(), m_details ? m_details->rating : QString(), m_movie.rating));
}

// The order is fixed as year, duration, genre, and empty ones leave no gap: "2019-05-03", no
// duration and "Drama" give "2019", "Drama".
QStringList MovieDetailController::facts() const {
    QStringList out;
    if (!m_details) return out;
    const QString year = DetailRules::releaseYear(m_details->releaseDate);
    if (!year.isEmpty()) out << year;
    if (!m_details->duration.isEmpty()) out << m_details->duration;
    if (!m_details->genre.isEmpty()) out << m_details->genre;
    return out;
}

std::optional<ResumeEntry> MovieDetailController::resume() const {
    // The store is asked by the movie's name, not its id, as it is for favourites.
    return m_profiles ? m_profiles->movieResume(m_movie.name) : std::nullopt;
}

QString MovieDetailController::mainLabel() const {
    const auto entry = resume();
    if (!entry) return QStringLiteral("Reproducir");
    return QStringLiteral("Continuar (") +
           fmtDuration(std::chrono::duration_cast<std::chrono::milliseconds>(entry->position())) +
           QStringLiteral(")");
}

double MovieDetailController::progress() const {
    const auto entry = resume();
    // The stored share is a percentage: 45 becomes 0.45. No resume point gives 0.
    return entry ? double(entry->pro) / 100.0 : 0.0;
}

bool MovieDetailController::favourite() const {
    return m_profiles && m_profiles->isFavMovie(m_movie.name);
}

QString MovieDetailController::favouriteLabel() const {
    return favourite() ? QStringLiteral("En mis películas") : QStringLiteral("Mis películas");
}

void MovieDetailController::toggleFavourite() {
    if (m_profiles) m_profiles->toggleFavMovie(m_movie.name);
}

QString MovieDetailController::trailerUrl(const QString &youtubeId) {
    return AppConfig::youtubeWatch() + QStringLiteral("?v=") + youtubeId;
}

void MovieDetailController::openTrailer() {
    // Also guarantees that m_details holds a value, which the lines below read without a test.
    if (!hasTrailer()) return;
    if (UrlOpener *opener = NativeServices::urlOpener())
        opener->open(QUrl(trailerUrl(m_details->youtubeTrailer), QUrl::TolerantMode));
}

void MovieDetailController::launch(bool resume) {
    // One player at a time: a second press while the first opens is dropped.
    if (m_playing) return;
    detach(_play(resume));
}

QCoro::Task<> MovieDetailController::_play(bool resume) {
    QPointer<MovieDetailController> self(this);
    // Set before the first wait. A QCoro task runs at once up to there, so a second press already
    // finds it true in launch.
    m_playing = true;
    try {
        if (m_launch)
            co_await m_launch(m_movie, resume);
        else if (m_host)
            co_await Playback::movie(m_host, m_stores, m_movie, resume);
    } catch (...) {
    }
    if (!self) co_return;
    // Reached after a failed launch too, since the exception is swallowed above; otherwise the
    // play buttons would stay dead.
    m_playing = false;
    emit playbackReturned();
}
