/*
 * Turns typed text into a debounced catalogue search and spreads the hits over a channel, a movie
 * and a series model. Text goes from setText through the timer to _run, which replaces the query,
 * the results and the models together; the titles and the body state are then derived from these.
 * Changes in the profile store only update the favourite marks, without a new search. Activated
 * hits are handed to the launcher, which needs its stores and host set first.
 */
#include "screens/search_controller.h"

#include "core/app_context.h"
#include "core/catalog.h"
#include "core/profile_store.h"

SearchController::SearchController(QObject *parent)
    : QObject(parent), m_launcher(new PageLauncher(this)), m_channels(new LiveChannelModel(this)),
      m_movies(new PosterRowModel(this)), m_series(new PosterRowModel(this)) {
    m_debounce.setSingleShot(true);
    m_debounce.setInterval(debounce);
    // Reads m_pending when the timer fires, so the newest text is searched and not the one that
    // first started the wait.
    connect(&m_debounce, &QTimer::timeout, this, [this] { _run(m_pending); });
}

SearchController::~SearchController() {
    m_debounce.stop();
}

void SearchController::setContext(AppContext *context) {
    if (m_context == context) return;
    m_context = context;
    if (context) {
        m_launcher->setStores(Playback::storesOf(context));
        setStores(context->catalog(), context->profiles());
    }
    emit contextChanged();
}

void SearchController::setStores(Catalog *catalog, ProfileStore *profiles) {
    // The old store is disconnected first; otherwise its changes would keep triggering
    // _markFavourites here.
    if (m_profiles) disconnect(m_profiles, nullptr, this, nullptr);
    m_catalog = catalog;
    m_profiles = profiles;
    if (m_profiles) connect(m_profiles, &ProfileStore::changed, this, &SearchController::_markFavourites);
}

void SearchController::setHost(PageHost *host) {
    if (m_host == host) return;
    m_host = host;
    m_launcher->setHost(host);
    emit hostChanged();
}

// Restarting the single-shot timer merges quick typing into one search: "ma" at 0 ms and "mar" at
// 100 ms give a single run for "mar" at about 350 ms.
void SearchController::setText(const QString &text) {
    if (text == m_text) return;
    m_text = text;
    emit textChanged();
    // A new keystroke replaces the wait of the one before.
    m_pending = text;
    m_debounce.start();
}

void SearchController::_run(const QString &text) {
    // Trimmed before the length check, so "a " counts as one letter and gives empty results.
    m_query = text.trimmed();
    // The catalogue answers nothing under two folded letters as well; the
    // page does not ask it then.
    m_results = m_catalog && m_query.size() >= 2 ? m_catalog->search(m_query) : SearchResults{};
    // All three models are refilled even when the results are empty, which clears the hits of the
    // previous search.
    m_channels->refill(m_results.live, {});
    const Favourites favs = _favourites();
    QList<PosterItem> movies, series;
    movies.reserve(m_results.movies.size());
    for (const Movie &m : std::as_const(m_results.movies))
        movies.append(PosterItem::ofMovie(m, -1, favs.movies.contains(m.name)));
    series.reserve(m_results.series.size());
    for (const Series &s : std::as_const(m_results.series))
        series.append(PosterItem::ofSeries(s, favs.series.contains(s.name)));
    // Every search brings other titles: the tiles and posters on screen are
    // kept and filled anew rather than made again.
    m_movies->refill(std::move(movies));
    m_series->refill(std::move(series));
    // Emitted after the query, results and models are all in place, so that a handler reading any
    // of them sees the same search.
    emit changed();
    emit searched(m_query);
}

// Builds sets so that each title's lookup need not scan a list. Favourites are matched by name,
// and without a profile store both sets are empty.
SearchController::Favourites SearchController::_favourites() const {
    const QStringList movies = m_profiles ? m_profiles->favMovieNames() : QStringList();
    const QStringList series = m_profiles ? m_profiles->favSeriesNames() : QStringList();
    return {QSet<QString>(movies.begin(), movies.end()), QSet<QString>(series.begin(), series.end())};
}

void SearchController::_markFavourites() {
    const Favourites favs = _favourites();
    m_movies->markFavourites([&](const PosterItem &item) { return favs.movies.contains(item.name); });
    m_series->markFavourites([&](const PosterItem &item) { return favs.series.contains(item.name); });
}

// Judged by the last query that ran, not by the text in the field: while a wait is running, the
// page keeps showing the previous outcome.
SearchController::Body SearchController::body() const {
    if (m_query.size() < 2) return Hint;
    return m_results.isEmpty() ? NoHits : Hits;
}

QString SearchController::emptyIcon() const {
    return body() == NoHits ? QStringLiteral("search_off") : QStringLiteral("manage_search");
}

QString SearchController::emptyText() const {
    switch (body()) {
    case Hint:
        return hintText;
    case NoHits:
        return QStringLiteral("No encontramos nada con \"") + m_query + QLatin1Char('"');
    default:
        return {};
    }
}

QString SearchController::channelsTitle() const {
    return QStringLiteral("Canales (%1)").arg(m_results.live.size());
}

QString SearchController::moviesTitle() const {
    return QStringLiteral("Películas (%1)").arg(m_results.movies.size());
}

QString SearchController::seriesTitle() const {
    return QStringLiteral("Series (%1)").arg(m_results.series.size());
}

// The index counts within the channel model, whose whole list goes along as the play list.
void SearchController::playChannel(int index) {
    m_launcher->playLive(m_channels->channels(), index);
}

// The bounds check drops an index that no longer fits after a refill with fewer hits.
void SearchController::openMovie(int index) {
    if (index < 0 || index >= m_movies->count()) return;
    m_launcher->movieDetail(m_movies->items().at(index).movie);
}

void SearchController::openSeries(int index) {
    if (index < 0 || index >= m_series->count()) return;
    m_launcher->seriesDetail(m_series->items().at(index).series, false);
}
