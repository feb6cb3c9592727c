/*
 * Gathers the home page from the catalogue, the profile, the session and the events. The stores'
 * change signals lead to rebuild(), which refreshes the header and the counts, builds each row's
 * cards, fills the row models and last tells HomeRowsModel which rows have content. Session
 * changes and a 30 second timer refresh only the header, whose greeting and date depend on the
 * clock. Clicks come back through openPoster() and playChannel(), which look up the card in the
 * same row models and pass it to the launcher. The functions at the end are rules that work only
 * from their arguments.
 */
#include "screens/home_controller.h"

#include <QHash>
#include <QLocale>
#include <QSet>

#include "core/app_context.h"
#include "core/catalog.h"
#include "core/clock.h"
#include "core/events_store.h"
#include "core/profile_store.h"
#include "core/session.h"

using namespace std::chrono_literals;

namespace {

// Changes only the first letter; the check keeps an empty text from being indexed.
QString capitalised(QString text) {
    if (!text.isEmpty()) text[0] = text.at(0).toUpper();
    return text;
}

// Built once, on first use. Dates come out in Spanish whatever the system's language is.
const QLocale &spanish() {
    static const QLocale locale(QLocale::Spanish, QLocale::Spain);
    return locale;
}

} // namespace

// ---- HomeRowsModel

HomeRowsModel::HomeRowsModel(std::array<Look, rowKinds> looks, QObject *parent)
    : QAbstractListModel(parent), m_looks(std::move(looks)) {}

int HomeRowsModel::rowCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : int(m_shown.size());
}

QVariant HomeRowsModel::data(const QModelIndex &index, int role) const {
    if (!index.isValid() || index.row() >= m_shown.size()) return {};
    const Row row = m_shown.at(index.row());
    // The kind itself is the index, so the looks must be given in the order of the Row values,
    // hidden rows included.
    const Look &look = m_looks[size_t(row)];
    switch (role) {
    case KindRole:
        return int(row);
    case TitleRole:
    case Qt::DisplayRole:
        return look.title;
    case ActionTextRole:
        return look.actionText;
    case ActionPageRole:
        return look.actionPage;
    case ItemsRole:
        return QVariant::fromValue(look.items);
    default:
        return {};
    }
}

QHash<int, QByteArray> HomeRowsModel::roleNames() const {
    return {{KindRole, "kind"},
            {TitleRole, "title"},
            {ActionTextRole, "actionText"},
            {ActionPageRole, "actionPage"},
            {ItemsRole, "items"}};
}

// Adds and removes single rows so that those that stay are not rebuilt. Entry k of the argument
// stands for the kind with value k.
void HomeRowsModel::setPresent(const std::array<bool, rowKinds> &present) {
    const qsizetype before = m_shown.size();
    // Both lists follow the fixed order of the kinds, so one walk finds
    // every row to add or take away.
    int at = 0;
    // at is the place in m_shown where kind k is or would go. With kinds 0 and 2 shown and 0, 1
    // and 2 wanted, kind 0 moves at to 1, kind 1 is inserted there, and kind 2 is then found at 2.
    for (int k = 0; k < rowKinds; ++k) {
        const Row kind = Row(k);
        const bool shown = at < m_shown.size() && m_shown.at(at) == kind;
        if (present[size_t(k)] && !shown) {
            beginInsertRows({}, at, at);
            m_shown.insert(at, kind);
            endInsertRows();
        } else if (!present[size_t(k)] && shown) {
            beginRemoveRows({}, at, at);
            m_shown.removeAt(at);
            endRemoveRows();
            // The following row has slid into this place, so at must not advance.
            continue;
        }
        if (present[size_t(k)]) ++at;
    }
    // One row added and another removed in the same call leave the count as it was, and no signal
    // is sent.
    if (m_shown.size() != before) emit countChanged();
}

// ---- HomeController

HomeController::HomeController(QObject *parent)
    : QObject(parent), m_launcher(new PageLauncher(this)), m_continue(new PosterRowModel(this)),
      m_eventCards(new EventListModel(this)), m_channels(new LiveChannelModel(this)),
      m_latestMovies(new PosterRowModel(this)), m_latestSeries(new PosterRowModel(this)),
      m_myMovies(new PosterRowModel(this)), m_mySeries(new PosterRowModel(this)) {
    const QString seeAllM = QStringLiteral("Ver todos");
    const QString seeAllF = QStringLiteral("Ver todas");
    // The order is that of HomeRowsModel's kinds, and rebuild() lists its present flags in the
    // same order. The four values are title, action text, action page and items; rows without an
    // action have an empty text and -1 as page. The models must already exist here, because their
    // pointers are stored in the looks.
    m_rows =
        new HomeRowsModel({{
                              {QStringLiteral("Seguir viendo"), {}, -1, m_continue},
                              {QStringLiteral("Eventos de hoy"), seeAllM, 2, m_eventCards},
                              {QStringLiteral("Canales favoritos"), {}, -1, m_channels},
                              {QStringLiteral("Películas recién agregadas"), seeAllF, 3, m_latestMovies},
                              {QStringLiteral("Series con capítulos nuevos"), seeAllF, 4, m_latestSeries},
                              {QStringLiteral("Mis películas"), {}, -1, m_myMovies},
                              {QStringLiteral("Mis series"), {}, -1, m_mySeries},
                          }},
                          this);
    // rebuild() fills the numbers by position from its counts array: live channels, movies,
    // series. Both orders must change together.
    m_stats = {{
        {QStringLiteral("live_tv"), 0, QStringLiteral("Canales en vivo"), 1},
        {QStringLiteral("movie"), 0, QStringLiteral("Películas"), 3},
        {QStringLiteral("video_library"), 0, QStringLiteral("Series"), 4},
    }};
    m_clockTimer.setInterval(30s);
    connect(&m_clockTimer, &QTimer::timeout, this, &HomeController::_rebuildHeader);
    m_clockTimer.start();
    // Gives the header a greeting and date at once, before there are any stores and without
    // waiting for the first tick.
    _rebuildHeader();
}

HomeController::~HomeController() = default;

void HomeController::setContext(AppContext *context) {
    if (m_context == context) return;
    m_context = context;
    if (context) {
        m_launcher->setStores(Playback::storesOf(context));
        // The events store does not come from the context, so the one already set is passed on
        // unchanged.
        setStores(context->catalog(), context->profiles(), context->session(), m_events);
    }
    emit contextChanged();
}

void HomeController::setStores(Catalog *catalog, ProfileStore *profiles, Session *session,
                               EventsStore *events) {
    m_catalog = catalog;
    m_profiles = profiles;
    m_session = session;
    m_events = events;
    _connect();
    rebuild();
}

void HomeController::setEvents(EventsStore *events) {
    if (m_events == events) return;
    m_events = events;
    _connect();
    rebuild();
    emit eventsChanged();
}

void HomeController::setHost(PageHost *host) {
    if (m_host == host) return;
    m_host = host;
    m_launcher->setHost(host);
    emit hostChanged();
}

void HomeController::_connect() {
    // Clears the links from these stores to this object first. _connect() runs again whenever a
    // store is set, and a store that stayed the same would otherwise be connected twice and
    // rebuild twice per change.
    for (QObject *store : std::initializer_list<QObject *>{m_catalog, m_profiles, m_session, m_events})
        if (store) disconnect(store, nullptr, this, nullptr);
    if (m_catalog) connect(m_catalog, &Catalog::changed, this, &HomeController::rebuild);
    if (m_profiles) connect(m_profiles, &ProfileStore::changed, this, &HomeController::rebuild);
    // The session only supplies the account's expiry date, so its changes need no rebuild of the
    // rows.
    if (m_session) connect(m_session, &Session::changed, this, &HomeController::_rebuildHeader);
    if (m_events) connect(m_events, &EventsStore::changed, this, &HomeController::rebuild);
}

// Builds a complete header and compares it with the current one, so most timer ticks end without a
// signal. Without a profile the greeting has no name and the other profile fields keep their
// defaults.
void HomeController::_rebuildHeader() {
    Header h;
    // Read once, so that greeting, date and expiry all refer to the same moment.
    const QDateTime now = Clock::now();
    const QString name = m_profiles ? m_profiles->name() : QString();
    h.greeting = greetingFor(now.time().hour(), name);
    h.dateText = dateTextFor(now.date());
    if (m_profiles) {
        h.hasProfile = m_profiles->id() > 0;
        h.name = name;
        h.color = m_profiles->color();
        h.avatar = m_profiles->avatarImage();
        h.kid = m_profiles->kid();
    }
    if (m_session && m_session->userInfo()) h.expiry = expiryFor(m_session->userInfo()->expDate, now);
    if (h == m_header) return;
    m_header = std::move(h);
    emit headerChanged();
}

// Works everything out again from the stores; nothing is carried over from the previous run. Until
// the catalogue is ready the counts are 0 and the rows that need it are empty, which hides them,
// while today's events can still show.
void HomeController::rebuild() {
    _rebuildHeader();

    const bool haveCatalog = m_catalog && m_catalog->status() == CatalogStatus::ready;
    const qint64 counts[3] = {haveCatalog ? qint64(m_catalog->liveWithoutEvents().size()) : 0,
                              haveCatalog ? qint64(m_catalog->movies().size()) : 0,
                              haveCatalog ? qint64(m_catalog->series().size()) : 0};
    bool statsMoved = false;
    for (size_t i = 0; i < m_stats.size(); ++i)
        if (m_stats[i].number != counts[i]) {
            m_stats[i].number = counts[i];
            statsMoved = true;
        }
    if (statsMoved) emit statsChanged();

    // The profile's record is text decoded on each query: read each list once.
    QHash<QString, ResumeEntry> movieResumes;
    // The list keeps the profile's order for the continue row, while the map above serves lookups
    // by name. If a name appears twice, the map keeps the first entry.
    QList<ResumeEntry> resumeOrder;
    QStringList favMovieNames, favSeriesNames;
    QList<qint64> liveFavs;
    QList<LastEpisode> continueSeries;
    if (m_profiles) {
        resumeOrder = m_profiles->movieResumes();
        for (const ResumeEntry &r : std::as_const(resumeOrder))
            if (!movieResumes.contains(r.name)) movieResumes.insert(r.name, r);
        favMovieNames = m_profiles->favMovieNames();
        favSeriesNames = m_profiles->favSeriesNames();
        liveFavs = m_profiles->liveFavs();
        continueSeries = m_profiles->continueSeries();
    }
    // The sets make the favourite check quick for every card; the lists are still needed for the
    // order of the favourite rows.
    const QSet<QString> favMovies(favMovieNames.begin(), favMovieNames.end());
    const QSet<QString> favSeries(favSeriesNames.begin(), favSeriesNames.end());
    auto movieCard = [&](const Movie &m) {
        const auto r = movieResumes.constFind(m.name);
        // A movie without a saved position gets -1, which differs from a real progress of 0. A
        // stored value of 45 becomes 0.45.
        const double progress = r == movieResumes.cend() ? -1.0 : double(r->pro) / 100.0;
        return PosterItem::ofMovie(m, progress, favMovies.contains(m.name));
    };
    auto seriesCard = [&](const Series &s) { return PosterItem::ofSeries(s, favSeries.contains(s.name)); };

    QList<PosterItem> resume, latestMovies, latestSeries, myMovies, mySeries;
    QList<EventItem> events;
    QList<LiveChannel> channels;
    if (haveCatalog) {
        // Resumes are stored by name, so an entry whose movie is no longer in the catalogue is
        // left out. Movies come first in this row, then series.
        for (const ResumeEntry &r : std::as_const(resumeOrder)) {
            const std::optional<Movie> m = m_catalog->movieByName(r.name);
            if (!m) continue;
            PosterItem card = PosterItem::ofMovie(*m, double(r.pro) / 100.0, false);
            // The kind decides what a click does: openPoster() plays this card directly instead of
            // opening the movie's detail.
            card.kind = PosterItem::ResumeMovie;
            card.rating.clear();
            resume.append(card);
        }
        for (const LastEpisode &e : std::as_const(continueSeries)) {
            const std::optional<Series> s = m_catalog->seriesByName(e.seriesName);
            if (!s) continue;
            // m_profiles cannot be null here, since continueSeries is only filled when there is a
            // profile.
            resume.append(continueCard(e, *s, m_profiles->episodeResume(e.key)));
        }
        // Follows the order of the favourites and skips ids that the catalogue does not have.
        for (qint64 id : std::as_const(liveFavs))
            if (std::optional<LiveChannel> c = m_catalog->liveById(id)) channels.append(*c);
        for (const Movie &m : m_catalog->latestMovies())
            latestMovies.append(movieCard(m));
        for (const Series &s : m_catalog->latestSeries())
            latestSeries.append(seriesCard(s));
        for (const QString &name : std::as_const(favMovieNames))
            if (std::optional<Movie> m = m_catalog->movieByName(name)) myMovies.append(movieCard(*m));
        for (const QString &name : std::as_const(favSeriesNames))
            if (std::optional<Series> s = m_catalog->seriesByName(name)) mySeries.append(seriesCard(*s));
    }
    if (m_events)
        for (const EventItem &e : m_events->events())
            if (!e.isOver()) events.append(e);

    // Must be worked out before the lists are moved into the models below, after which they can no
    // longer be relied on. The order is that of the row kinds.
    const std::array<bool, HomeRowsModel::rowKinds> present = {
        !resume.isEmpty(),       !events.isEmpty(),   !channels.isEmpty(), !latestMovies.isEmpty(),
        !latestSeries.isEmpty(), !myMovies.isEmpty(), !mySeries.isEmpty()};
    m_continue->set(std::move(resume));
    m_eventCards->set(std::move(events));
    // An unchanged list is not set again, which spares the channel row a needless refill.
    if (channels != m_channels->channels()) m_channels->set(std::move(channels), {});
    m_latestMovies->set(std::move(latestMovies));
    m_latestSeries->set(std::move(latestSeries));
    m_myMovies->set(std::move(myMovies));
    m_mySeries->set(std::move(mySeries));
    // Comes last so that a row that appears already has its cards.
    m_rows->setPresent(present);
}

// The number goes out as finished text, for example "12.345", so the page has no formatting to do.
QVariantList HomeController::stats() const {
    QVariantList out;
    for (const Stat &s : m_stats)
        out.append(QVariantMap{{QStringLiteral("icon"), s.icon},
                               {QStringLiteral("number"), grouped(s.number)},
                               {QStringLiteral("label"), s.label},
                               {QStringLiteral("page"), s.page}});
    return out;
}

// Null for the rows whose cards are not posters, such as events and channels; openPoster() ignores
// a click on those.
PosterRowModel *HomeController::_posterModel(int row) const {
    switch (row) {
    case HomeRowsModel::ContinueRow:
        return m_continue;
    case HomeRowsModel::LatestMoviesRow:
        return m_latestMovies;
    case HomeRowsModel::LatestSeriesRow:
        return m_latestSeries;
    case HomeRowsModel::MyMoviesRow:
        return m_myMovies;
    case HomeRowsModel::MySeriesRow:
        return m_mySeries;
    default:
        return nullptr;
    }
}

void HomeController::openPoster(int row, int index) {
    const PosterRowModel *model = _posterModel(row);
    if (!model || index < 0 || index >= model->count()) return;
    // A copy, so the card stays valid even if the row is filled again while the launcher works.
    const PosterItem item = model->items().at(index);
    switch (item.kind) {
    case PosterItem::ResumeMovie:
        m_launcher->playMovie(item.movie);
        break;
    case PosterItem::ContinueSeries:
        // The catalogue may have changed since the card was made.
        if (m_catalog)
            if (std::optional<Series> s = m_catalog->seriesByName(item.name))
                m_launcher->seriesDetail(*s, true);
        break;
    case PosterItem::MovieKind:
        m_launcher->movieDetail(item.movie);
        break;
    case PosterItem::SeriesKind:
        m_launcher->seriesDetail(item.series, false);
        break;
    }
}

// Hands over the whole row of favourites together with the index, not just the chosen channel.
void HomeController::playChannel(int index) {
    m_launcher->playLive(m_channels->channels(), index);
}

// ---- rules

QString HomeController::greetingFor(int hour, const QString &name) {
    // Hours 0 to 11 give "Buenos días", 12 to 18 "Buenas tardes" and 19 to 23 "Buenas noches".
    QString text = hour < 12   ? QStringLiteral("Buenos días")
                   : hour < 19 ? QStringLiteral("Buenas tardes")
                               : QStringLiteral("Buenas noches");
    if (!name.isEmpty()) text += QStringLiteral(", ") + name;
    return text;
}

QString HomeController::dateTextFor(const QDate &date) {
    // Spanish writes days and months in lower case, so only the start of the line is raised:
    // "Lunes 3 de marzo". The quotes in the format keep the d of "de" from being read as a day.
    return capitalised(spanish().toString(date, QStringLiteral("dddd d 'de' MMMM")));
}

std::optional<HomeController::Expiry> HomeController::expiryFor(const std::optional<QDateTime> &expiry,
                                                                const QDateTime &now) {
    // No date, or an unreadable one, means no expiry line at all.
    if (!expiry || !expiry->isValid()) return std::nullopt;
    // Whole days, truncated: 5 days and 23 hours are 5 days.
    const qint64 days = now.msecsTo(*expiry) / 86400000;
    // The day is taken in local time, so it is the date the user's own calendar shows. The flag
    // after the text is true from 6 whole days on: 5 days and 23 hours still give false.
    const QString date = spanish().toString(expiry->toLocalTime().date(), QStringLiteral("d 'de' MMMM"));
    return Expiry{QStringLiteral("Tu cuenta vence el ") + date, days > 5};
}

QString HomeController::grouped(qint64 number) {
    // By hand: the Spanish locale data leaves four-digit numbers ungrouped.
    QString digits = QString::number(number < 0 ? -number : number);
    // Works from the right so that earlier insertions do not shift the places still to come. For
    // 1234567 the first point goes in at 4, giving 1234.567, and the next at 1, giving 1.234.567.
    // Numbers of up to three digits never enter the loop.
    for (qsizetype at = digits.size() - 3; at > 0; at -= 3)
        digits.insert(at, QLatin1Char('.'));
    return number < 0 ? QLatin1Char('-') + digits : digits;
}

// Builds the card for a series in the continue row from the last episode, the series and that
// episode's saved position, if there is one.
PosterItem HomeController::continueCard(const LastEpisode &episode, const Series &series,
                                        const std::optional<ResumeEntry> &resume) {
    PosterItem card;
    card.kind = PosterItem::ContinueSeries;
    // openPoster() finds the series again by this name, so it must stay the plain series name
    // without the episode.
    card.name = episode.seriesName;
    // Two lines, for example the series name and below it "T2 · E5", with a tick added when the
    // episode is finished.
    card.title = episode.seriesName + QStringLiteral("\nT") + episode.season + QStringLiteral(" · E") +
                 QString::number(episode.episodeNum) + (episode.done ? QStringLiteral(" ✓") : QString());
    // The episode's own cover is preferred; the series cover stands in when it is empty.
    card.image = episode.cover.isEmpty() ? series.cover : episode.cover;
    // A finished episode shows no progress even if a position is still stored; the field then
    // keeps its default.
    if (resume && !episode.done) card.progress = double(resume->pro) / 100.0;
    card.series = series;
    return card;
}
