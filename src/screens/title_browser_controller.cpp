/*
 * Turns a catalogue snapshot into the category entries and grid rows of a movies or series page. A
 * request from the browser reaches rowsFor, which takes the current view, gets the whole-list
 * orders from listOrders, lets itemsOf pick, sort and filter positions, and passes the rows
 * through settled. Rows hold positions and a shared pointer to their snapshot, and a record
 * becomes a tile when the grid asks. Sorted orders are kept per view, whole-list orders per base.
 * A change in the catalogue or profile store rebuilds the page, and so does the end of the sorting
 * worker if unsorted rows were waiting for it.
 */
#include "screens/title_browser_controller.h"

#include <QSet>
#include <QtConcurrent>

#include "core/app_context.h"
#include "core/catalog.h"
#include "core/json.h"
#include "core/profile_store.h"
#include "core/remote_config.h"
#include "core/session.h"

using CatalogIndex::CatalogBase;
using CatalogIndex::CatalogView;

namespace {

// Where each kind of title lives in a catalogue snapshot.
template <class T> struct Kind;

// One position names the same title in all, names and shown. The latest list has positions of its
// own, which must not be mixed with those.
template <> struct Kind<Movie> {
    static const QList<Movie> &all(const CatalogBase &b) { return b.all.movies; }
    static const CatalogIndex::Groups<Movie> &groups(const CatalogBase &b) { return b.movies; }
    static const CatalogIndex::SearchText &names(const CatalogBase &b) { return b.movieNames; }
    static const std::vector<char> &shown(const CatalogView &v) { return v.moviesShown; }
    static const CatalogIndex::NameIndex *byName(const CatalogView &v) { return v.movieByName.get(); }
    static const QList<Movie> &latest(const CatalogView &v) { return v.latestMovies; }
    static const QList<Category> &categories(const CatalogView &v) { return v.movieCategories; }
    static const CatalogIndex::CategoryMap<Movie> &byCategory(const CatalogView &v) {
        return v.moviesByCategory;
    }
    static qsizetype count(const CatalogView &v) { return v.movies.size(); }
    static qint64 date(const Movie &m) { return m.added; }
    static const QString &image(const Movie &m) { return m.streamIcon; }
};

// Has to offer the same functions as the movie version, since the templates below reach the lists
// through Kind<T> alone. The date here is lastModified and the picture is the cover.
template <> struct Kind<Series> {
    static const QList<Series> &all(const CatalogBase &b) { return b.all.series; }
    static const CatalogIndex::Groups<Series> &groups(const CatalogBase &b) { return b.series; }
    static const CatalogIndex::SearchText &names(const CatalogBase &b) { return b.seriesNames; }
    static const std::vector<char> &shown(const CatalogView &v) { return v.seriesShown; }
    static const CatalogIndex::NameIndex *byName(const CatalogView &v) { return v.seriesByName.get(); }
    static const QList<Series> &latest(const CatalogView &v) { return v.latestSeries; }
    static const QList<Category> &categories(const CatalogView &v) { return v.seriesCategories; }
    static const CatalogIndex::CategoryMap<Series> &byCategory(const CatalogView &v) {
        return v.seriesByCategory;
    }
    static qsizetype count(const CatalogView &v) { return v.series.size(); }
    static qint64 date(const Series &s) { return s.lastModified; }
    static const QString &image(const Series &s) { return s.cover; }
};

// Folded titles by position: the catalogue's own for its lists, or made
// here for a short list.
class FoldedTitles {
public:
    // Keeps just the pointer, so the snapshot that owns the names must outlive this object.
    explicit FoldedTitles(const CatalogIndex::SearchText *names) : m_names(names) {}
    // Folds the titles one by one, which is why this is for short lists. m_names stays null, and
    // that sends lookups to m_own.
    template <class T> explicit FoldedTitles(const QList<T> &items) {
        for (const T &item : items)
            m_own.append(fold(item.name).toUtf8());
    }
    // Gives a view, not a copy. The starts need one entry more than there are titles: with starts
    // 0, 5, 9, title 0 is bytes 0 to 3 (5 - 1 = 4 bytes, the newline at 4 left out) and title 1 is
    // bytes 5 to 7.
    QByteArrayView operator()(int i) const {
        if (!m_names) return m_own.at(i);
        const quint32 from = m_names->starts[size_t(i)];
        const quint32 to = m_names->starts[size_t(i) + 1] - 1; // without the newline
        return QByteArrayView(m_names->text.constData() + from, qsizetype(to - from));
    }

private:
    const CatalogIndex::SearchText *m_names = nullptr;
    QList<QByteArray> m_own;
};

// The grid rows of one build: positions into a list of records, each made
// into a BrowserItem when the grid asks for it.
template <class T> class TitleRows : public BrowserItems {
public:
    using Make = std::function<BrowserItem(const T &)>;
    TitleRows(std::shared_ptr<const void> keep, const QList<T> *records,
              std::shared_ptr<const std::vector<int>> positions, Make make)
        : m_keep(std::move(keep)), m_records(records), m_positions(std::move(positions)),
          m_make(std::move(make)) {}

    int size() const override { return int(m_positions->size()); }
    // The row must be below size(), because the lookup in the positions vector is unchecked. The
    // item is made anew on each call.
    BrowserItem at(int row) const override { return m_make(m_records->at((*m_positions)[size_t(row)])); }
    // Compares which titles stand where, not how they look: favourites and progress may differ
    // between equal rows. The pointer test comes first because orders from the cache are shared,
    // which saves comparing long vectors. Rows of the other kind fail the cast and count as
    // different.
    bool sameRows(const BrowserItems &other) const override {
        const auto *o = dynamic_cast<const TitleRows *>(&other);
        return o && o->m_records == m_records &&
               (o->m_positions == m_positions || *o->m_positions == *m_positions);
    }

private:
    std::shared_ptr<const void> m_keep; // the snapshot the records belong to
    // Points into the view or its base. m_keep holds the view, which holds its base, so the list
    // lives as long as these rows.
    const QList<T> *m_records;
    std::shared_ptr<const std::vector<int>> m_positions;
    Make m_make;
};

// The positions, in a snapshot's full list, of the titles of `names` that
// the catalogue holds, in the order of `names`; missing ones are skipped.
template <class T> std::vector<int> positionsOf(const CatalogView &view, const QStringList &names) {
    std::vector<int> out;
    const CatalogIndex::NameIndex *index = Kind<T>::byName(view);
    // Without a name index no title can be found, so the result is empty.
    if (!index) return out;
    const QList<T> &all = Kind<T>::all(*view.base);
    for (const QString &name : names) {
        // A name listed twice gives its position twice; a negative result means the catalogue
        // lacks the title.
        const int i = index->find(name, all);
        if (i >= 0) out.push_back(i);
    }
    return out;
}

// The positions of a snapshot's visible titles, in catalogue order.
template <class T> std::vector<int> allPositions(const CatalogView &view) {
    const std::vector<char> &shown = Kind<T>::shown(view);
    const size_t n = size_t(Kind<T>::all(*view.base).size());
    std::vector<int> out;
    out.reserve(size_t(Kind<T>::count(view)));
    // An empty shown vector means that nothing is hidden. Flags 1, 0, 1 give positions 0 and 2; no
    // flags over three titles give 0, 1 and 2.
    for (size_t i = 0; i < n; ++i)
        if (shown.empty() || shown[i]) out.push_back(int(i));
    return out;
}

// The positions of a category's titles, in catalogue order; none for a
// category the snapshot does not show.
template <class T> std::vector<int> categoryPositions(const CatalogView &view, const QString &id) {
    // The groups belong to the base and may hold categories this view leaves out, so the view is
    // asked first.
    if (!Kind<T>::byCategory(view).contains(id)) return {};
    const CatalogIndex::Groups<T> &g = Kind<T>::groups(*view.base);
    const int group = g.ordinal.value(id, -1);
    if (group < 0) return {};
    // Members of all groups lie end to end, and firstMember marks where each begins. With
    // firstMember 0, 3, 5, group 1 takes members 3 and 4; the last group needs the closing entry
    // too.
    return std::vector<int>(g.members.begin() + g.firstMember[size_t(group)],
                            g.members.begin() + g.firstMember[size_t(group) + 1]);
}

// The three orders of a snapshot's whole list (hidden titles included: a
// part of the list keeps only its own).
template <class T> TitleBrowse::ListOrders makeOrders(const CatalogBase &base) {
    // Reads nothing but the base, which lets it run on a worker while the page goes on using the
    // same snapshot.
    const QList<T> &all = Kind<T>::all(base);
    const FoldedTitles titles(&Kind<T>::names(base));
    std::vector<int> positions(size_t(all.size()));
    for (size_t i = 0; i < positions.size(); ++i)
        positions[i] = int(i);
    TitleBrowse::ListOrders out;
    for (BrowserSort sort : {BrowserSort::az, BrowserSort::recent, BrowserSort::rating}) {
        // The slot is the sort's enum value less one, so renumbering BrowserSort would move the
        // slots. The server sort has none, since it is the catalogue's own order.
        const size_t k = size_t(sort) - 1;
        out.order[k] = TitleBrowse::sortedOrder(
            positions, sort, titles, [&](int i) { return Kind<T>::date(all.at(i)); },
            [&](int i) { return TitleBrowse::ratingValue(all.at(i).rating); });
        out.rank[k].resize(positions.size());
        // The rank is the inverse of the order: order 2, 0, 1 gives rank 1, 2, 0, as title 2 comes
        // first and title 0 second. Part of the list can then be sorted by comparing integers
        // instead of titles.
        for (size_t r = 0; r < out.order[k].size(); ++r)
            out.rank[k][size_t(out.order[k][r])] = int(r);
    }
    return out;
}

// The two profile counts come from the caller, which knows the profile's lists; the other counts
// are read from the view.
template <class T>
QList<BrowserEntry> entriesOf(const CatalogView &view, const QString &allLabel, qsizetype resumeCount,
                              const QString &resumeLabel, qsizetype favCount, const QString &favLabel,
                              const QString &recentLabel) {
    QList<BrowserEntry> out;
    const QList<Category> &categories = Kind<T>::categories(view);
    out.reserve(categories.size() + 4);
    out << BrowserEntry{CatalogBrowser::allId, allLabel, Kind<T>::count(view)};
    out << BrowserEntry{CatalogBrowser::resumeId, resumeLabel, resumeCount};
    out << BrowserEntry{CatalogBrowser::favId, favLabel, favCount};
    out << BrowserEntry{CatalogBrowser::recentId, recentLabel, Kind<T>::latest(view).size()};
    for (const Category &c : categories)
        out << BrowserEntry{c.id, c.name, Kind<T>::byCategory(view).count(c.id)};
    return out;
}

// The items function of both pages. `listed` gives the titles of the
// profile's entries ("__resume", "__fav") in their stored order.
template <class T>
std::shared_ptr<const BrowserItems>
itemsOf(const std::shared_ptr<const CatalogView> &view, const QString &category, const QString &search,
        BrowserSort sort, const std::function<QStringList(const QString &)> &listed,
        const std::function<std::shared_ptr<const std::vector<int>>(
            const QString &, BrowserSort, const std::function<std::vector<int>()> &)> &cache,
        const std::shared_ptr<const TitleBrowse::ListOrders> &orders, typename TitleRows<T>::Make make,
        bool *unsorted) {
    const QList<T> &all = Kind<T>::all(*view->base);
    const QList<QByteArray> words = TitleBrowse::searchWords(search);
    // The inner function refers to the list without copying it. Both lists used below belong to
    // the snapshot, which the view argument keeps alive during the call.
    auto date = [](const QList<T> &list) { return [&list](int i) { return Kind<T>::date(list.at(i)); }; };
    auto rating = [](const QList<T> &list) {
        return [&list](int i) { return TitleBrowse::ratingValue(list.at(i).rating); };
    };

    if (category == CatalogBrowser::recentId) {
        const QList<T> &latest = Kind<T>::latest(*view);
        // Positions here count within the latest list, so the catalogue's folded names would give
        // the wrong titles; the list's own are folded instead.
        const FoldedTitles titles(latest);
        std::vector<int> order(size_t(latest.size()));
        for (size_t i = 0; i < order.size(); ++i)
            order[i] = int(i);
        // Filtering comes first so that fewer titles are sorted. The result is not cached.
        auto rows = std::make_shared<const std::vector<int>>(TitleBrowse::sortedOrder(
            TitleBrowse::filtered(order, words, titles), sort, titles, date(latest), rating(latest)));
        return std::make_shared<TitleRows<T>>(view, &latest, rows, std::move(make));
    }

    const FoldedTitles titles(&Kind<T>::names(*view->base));
    std::shared_ptr<const std::vector<int>> order;
    // These orders are sorted afresh each time. The profile can change while the snapshot stays
    // the same, and an order cached by snapshot would then be stale.
    if (category == CatalogBrowser::resumeId || category == CatalogBrowser::favId) {
        order = std::make_shared<const std::vector<int>>(TitleBrowse::sortedOrder(
            positionsOf<T>(*view, listed(category)), sort, titles, date(all), rating(all)));
    } else {
        // Whole lists and categories are long: their sorted order is kept.
        // Sorting a very long one here would hold the interface, so until
        // the list's orders are in it comes in the catalogue's order.
        const qsizetype length = category == CatalogBrowser::allId
                                     ? Kind<T>::count(*view)
                                     : Kind<T>::byCategory(*view).count(category);
        // Postponed only if the orders are missing, the sort is not the catalogue's own and the
        // list is longer than kSortInline. Shorter lists are sorted at once.
        const bool later = !orders && sort != BrowserSort::server && length > TitleBrowse::kSortInline;
        if (later) *unsorted = true;
        // The key carries the sort really applied. A postponed order is stored under the server
        // sort, so when the real orders arrive the same request misses the cache and gets sorted.
        order = cache(category, later ? BrowserSort::server : sort, [&] {
            const std::vector<int> base = category == CatalogBrowser::allId
                                              ? allPositions<T>(*view)
                                              : categoryPositions<T>(*view, category);
            // The ranks cover the whole list, hidden titles included, so they serve any category
            // of this base.
            if (orders) return TitleBrowse::byRank(base, *orders, sort);
            return TitleBrowse::sortedOrder(base, later ? BrowserSort::server : sort, titles, date(all),
                                            rating(all));
        });
    }
    // Both ways keep the order they are given, so no second sort is needed, and both make a new
    // vector because the cached one is shared. Short lists are tested title by title.
    if (!words.isEmpty() && order->size() < 4096) {
        order = std::make_shared<const std::vector<int>>(TitleBrowse::filtered(*order, words, titles));
    } else if (!words.isEmpty()) {
        // Long lists search the whole names text once. The result has a flag for each position of
        // the full list, not for each row.
        const std::vector<char> hit = TitleBrowse::matching(Kind<T>::names(*view->base), words);
        std::vector<int> kept;
        for (int i : *order)
            if (hit[size_t(i)]) kept.push_back(i);
        order = std::make_shared<const std::vector<int>>(std::move(kept));
    }
    return std::make_shared<TitleRows<T>>(view, &all, order, std::move(make));
}

} // namespace

// ---- TitleBrowserController

TitleBrowserController::TitleBrowserController(TitlePageTexts texts, QObject *parent)
    : QObject(parent), m_texts(std::move(texts)), m_browser(new CatalogBrowser(this)) {}

// Ends the connections while the members still exist, so no store signal can reach rebuild()
// during destruction.
TitleBrowserController::~TitleBrowserController() {
    for (const auto &c : m_storeConnections)
        disconnect(c);
}

AppContext *TitleBrowserController::context() const {
    return m_context;
}

void TitleBrowserController::setContext(AppContext *context) {
    if (m_context == context) return;
    m_context = context;
    // The stores are set before the signal, so listeners find the browser already configured. A
    // null context leaves the earlier stores in place.
    if (context)
        setStores(context->catalog(), context->profiles(), context->session(), context->remoteConfig());
    emit contextChanged();
}

// Must not be called from this class's constructor: configure() calls back into entries() and
// items(), which are pure virtual here. The stores are assigned first because those calls read
// them at once.
void TitleBrowserController::setStores(Catalog *catalog, ProfileStore *profiles, Session *session,
                                       RemoteConfig *remoteConfig) {
    m_catalog = catalog;
    m_profiles = profiles;
    m_session = session;
    m_remoteConfig = remoteConfig;
    watchStores();
    m_browser->configure(config());
}

void TitleBrowserController::setHost(PageHost *host) {
    if (m_host == host) return;
    m_host = host;
    emit hostChanged();
}

CatalogBrowser::Config TitleBrowserController::config() {
    CatalogBrowser::Config c;
    c.title = m_texts.title;
    c.emptyText = m_texts.emptyText;
    // Capturing this is enough, as the browser is a child of the controller. The functions run
    // again on each rebuild and so read the current stores.
    c.entries = [this] { return entries(); };
    c.items = [this](const QString &category, const QString &search, BrowserSort sort) {
        return items(category, search, sort);
    };
    return c;
}

void TitleBrowserController::watchStores() {
    // Old connections go first; otherwise setting the same stores twice would rebuild the page
    // twice per change.
    for (const auto &c : m_storeConnections)
        disconnect(c);
    m_storeConnections.clear();
    if (m_catalog)
        m_storeConnections << connect(m_catalog, &Catalog::changed, this, &TitleBrowserController::rebuild);
    if (m_profiles)
        m_storeConnections << connect(m_profiles, &ProfileStore::changed, this,
                                      &TitleBrowserController::rebuild);
}

void TitleBrowserController::rebuild() {
    m_browser->rebuild();
}

std::shared_ptr<const std::vector<int>>
TitleBrowserController::cachedOrder(const void *snapshot, const QString &category, BrowserSort sort,
                                    const std::function<std::vector<int>()> &make) {
    // Orders hold positions that mean something in one snapshot alone, so a new one empties the
    // cache.
    if (snapshot != m_cacheSnapshot) {
        m_orders.clear();
        m_cacheSnapshot = snapshot;
    }
    // The number comes first and has no colon, so two requests cannot share a key: sort 1 of
    // category 12 is "1:12".
    const QString key = QString::number(int(sort)) + QLatin1Char(':') + category;
    if (auto it = m_orders.constFind(key); it != m_orders.constEnd()) return *it;
    // A few dozen categories in four orders at most; past that, start over.
    if (m_orders.size() >= 64) m_orders.clear();
    // Runs the costly part, on a miss only. Rows share the vector, so clearing the cache later
    // does not harm a grid that still shows it.
    auto order = std::make_shared<const std::vector<int>>(make());
    m_orders.insert(key, order);
    return order;
}

// Neither this nor cachedOrder records the kind of title, so one controller must keep to one kind.
std::shared_ptr<const TitleBrowse::ListOrders>
TitleBrowserController::listOrders(const std::shared_ptr<const void> &base,
                                   std::function<TitleBrowse::ListOrders()> make) {
    // For a known base the result may still be null, which means the worker is busy. Holding the
    // base by shared pointer also keeps its address from being reused by a new one.
    if (base == m_listBase) return m_listOrders;
    // A new snapshot: its orders are made on a worker; until they are in,
    // the page sorts what it shows itself.
    m_listBase = base;
    m_listOrders.reset();
    // A running job cannot be stopped, so the old watcher is cut off from the controller and
    // deletes itself when its job ends.
    if (m_listWork) {
        m_listWork->disconnect(this);
        connect(m_listWork, &QFutureWatcherBase::finished, m_listWork, &QObject::deleteLater);
    }
    m_listWork = new QFutureWatcher<std::shared_ptr<const TitleBrowse::ListOrders>>(this);
    auto *work = m_listWork;
    // Connected before the future is set, so that a job that ends quickly is not missed.
    connect(work, &QFutureWatcherBase::finished, this, [this, work, base] {
        work->deleteLater();
        if (m_listWork == work) m_listWork = nullptr;
        // Orders of a superseded base are dropped, since their positions refer to another list.
        if (base != m_listBase) return;
        m_listOrders = work->result();
        emit listOrdersMade();
        // Rebuilds only if the last request had to go without its sort; otherwise the grid is
        // already right.
        if (m_awaitingOrders) rebuild();
    });
    // The worker holds the snapshot while it reads it.
    work->setFuture(QtConcurrent::run([make = std::move(make), keep = base] {
        return std::make_shared<const TitleBrowse::ListOrders>(make());
    }));
    return nullptr;
}

std::shared_ptr<const BrowserItems> TitleBrowserController::settled(const QString &category,
                                                                    const QString &search, BrowserSort sort,
                                                                    std::shared_ptr<const BrowserItems> rows,
                                                                    bool unsorted) {
    const QString request =
        category + QLatin1Char('\n') + search + QLatin1Char('\n') + QString::number(int(sort));
    // Read when the worker finishes, to decide whether the page must be rebuilt.
    m_awaitingOrders = unsorted;
    if (!unsorted) {
        m_sortedRequest = request;
        return rows;
    }
    // The same view again (the catalogue was refreshed): what the grid
    // shows stays until the new orders are in, instead of flashing the
    // catalogue's order.
    if (request == m_sortedRequest && m_browser->itemModel()->items()) return m_browser->itemModel()->items();
    return rows;
}

// Preferences come from the context, so they are null if the stores were given through setStores()
// alone.
Playback::Stores TitleBrowserController::stores() const {
    return Playback::Stores{m_session, m_profiles, m_remoteConfig,
                            m_context ? m_context->preferences() : nullptr, m_catalog};
}

template <class T> QList<BrowserEntry> TitleBrowserController::entriesFor(const TitleLists &lists) const {
    if (!m_catalog || !m_catalog->view()) return {};
    const auto view = m_catalog->view();
    // Counts the listed titles that are found: five favourites of which two have left the
    // catalogue show as 3.
    return entriesOf<T>(*view, m_texts.all, qsizetype(positionsOf<T>(*view, lists.first).size()),
                        m_texts.first, qsizetype(positionsOf<T>(*view, lists.favourites).size()),
                        m_texts.favourites, m_texts.recent);
}

template <class T>
std::shared_ptr<const BrowserItems>
TitleBrowserController::rowsFor(const QString &category, const QString &search, BrowserSort sort,
                                const TitleLists &lists, std::function<void(const T &)> open) {
    if (!m_catalog || !m_catalog->view()) return nullptr;
    const auto view = m_catalog->view();
    // A set, because each tile made asks whether its title is a favourite.
    const QSet<QString> favs(lists.favourites.begin(), lists.favourites.end());
    // Captures by value, because the grid calls it long after this method has returned.
    auto make = [progress = lists.progress, favs, open = std::move(open)](const T &t) {
        BrowserItem item;
        item.title = t.name;
        item.image = Kind<T>::image(t);
        item.rating = t.rating;
        // Percent becomes a fraction, 45 giving 0.45. A title without an entry keeps its progress
        // unset, which differs from 0.
        if (auto it = progress.constFind(t.name); it != progress.constEnd())
            item.progress = double(*it) / 100.0;
        item.favourite = favs.contains(t.name);
        // The action has its own copy of the record, so it still works once the rows are replaced.
        item.action = [open, t] { open(t); };
        return item;
    };
    auto listed = [&](const QString &id) {
        return id == CatalogBrowser::resumeId ? lists.first : lists.favourites;
    };
    // Keyed by the view, not the base, because the visible titles are a matter of the view. This
    // and the function above capture by reference, which is fine as itemsOf calls them before it
    // returns.
    auto cache = [&](const QString &id, BrowserSort s, const std::function<std::vector<int>()> &f) {
        return cachedOrder(view.get(), id, s, f);
    };
    const std::shared_ptr<const CatalogBase> base = view->base;
    // Keyed by the base, so a new view of the same base needs no new sorting. The function takes
    // the base by value because it runs on the worker.
    const auto orders = listOrders(base, [base] { return makeOrders<T>(*base); });
    bool unsorted = false;
    auto rows = itemsOf<T>(view, category, search, sort, listed, cache, orders, std::move(make), &unsorted);
    return settled(category, search, sort, std::move(rows), unsorted);
}

// The template bodies and Kind live in this source file, so other files can link only to the kinds
// named here. A new kind needs its own Kind and both instantiations.
template QList<BrowserEntry> TitleBrowserController::entriesFor<Movie>(const TitleLists &) const;
template QList<BrowserEntry> TitleBrowserController::entriesFor<Series>(const TitleLists &) const;
template std::shared_ptr<const BrowserItems>
TitleBrowserController::rowsFor<Movie>(const QString &, const QString &, BrowserSort, const TitleLists &,
                                       std::function<void(const Movie &)>);
template std::shared_ptr<const BrowserItems>
TitleBrowserController::rowsFor<Series>(const QString &, const QString &, BrowserSort, const TitleLists &,
                                        std::function<void(const Series &)>);
