#pragma once
// What the "Películas" and "Series" pages share: both are configurations of
// CatalogBrowser that give it their category entries and an items function
// built on _filterSort, and open the detail page of a chosen poster.
//
// A big line lists over a hundred thousand movies, and the page rebuilds on
// every change of the catalogue or the profile store (the player saves
// progress every few seconds), so nothing here walks records: titles are
// positions in the catalogue's own lists, searched in the catalogue's folded
// names and sorted as positions. The sorted order of a category is kept per
// catalogue snapshot, so typing in the search field only filters it.

#include <QFutureWatcher>
#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "core/catalog_index.h"
#include "core/export.h"
#include "core/models.h"
#include "screens/playback.h"
#include "widgets/catalog_browser.h"

class AppContext;
class Catalog;
class ProfileStore;
class Session;
class RemoteConfig;

namespace Browse {

// The words of a search text: folded, split at runs of white space, as UTF-8
// (the encoding of the catalogue's folded names).
MIRAVO_EXPORT QList<QByteArray> searchWords(const QString &search);
// Whether a folded title holds every word, anywhere, in any order.
MIRAVO_EXPORT bool holdsAll(QByteArrayView title, const QList<QByteArray> &words);
// A rating text read as a real number; 0 when it does not read as one.
MIRAVO_EXPORT double ratingValue(const QString &rating);

struct TitleKey {
    quint64 head; // the first eight bytes of the folded title, big-endian, zero-padded
    int rank;
};
MIRAVO_EXPORT quint64 titleHead(QByteArrayView title);
// A stable sort by `head`.
MIRAVO_EXPORT void radixSort(std::vector<TitleKey> &keys);

// The order of `items` (positions) under a sort; `items` itself is left
// alone. Equal keys keep their order in `items`, so filtering the sorted
// order gives the same list as sorting the filtered one.
//   title(i) → QByteArrayView: the folded title, UTF-8
//   date(i) → qint64
//   rating(i) → double
template <class TitleOf, class DateOf, class RatingOf>
std::vector<int> sortedOrder(const std::vector<int> &items, BrowserSort sort, TitleOf title, DateOf date,
                             RatingOf rating) {
    if (sort == BrowserSort::server) return items;
    const size_t n = items.size();
    std::vector<int> out(n);
    if (sort == BrowserSort::az) {
        // Radix-sorted by the first eight bytes (stable, so equal keys keep
        // their place in `items`), then each run of equal keys by the rest.
        std::vector<TitleKey> keys(n);
        for (size_t k = 0; k < n; ++k)
            keys[k] = {titleHead(title(items[k])), int(k)};
        radixSort(keys);
        for (size_t from = 0; from < n;) {
            size_t to = from + 1;
            while (to < n && keys[to].head == keys[from].head)
                ++to;
            if (to - from > 1)
                std::stable_sort(
                    keys.begin() + qsizetype(from), keys.begin() + qsizetype(to),
                    [&](const TitleKey &a, const TitleKey &b) {
                        return title(items[size_t(a.rank)]).compare(title(items[size_t(b.rank)])) < 0;
                    });
            from = to;
        }
        for (size_t k = 0; k < n; ++k)
            out[k] = items[size_t(keys[k].rank)];
    } else if (sort == BrowserSort::recent) {
        std::vector<std::pair<qint64, int>> keys(n);
        for (size_t k = 0; k < n; ++k)
            keys[k] = {-date(items[k]), int(k)};
        std::sort(keys.begin(), keys.end());
        for (size_t k = 0; k < n; ++k)
            out[k] = items[size_t(keys[k].second)];
    } else {
        std::vector<std::pair<double, int>> keys(n);
        for (size_t k = 0; k < n; ++k)
            keys[k] = {-rating(items[k]), int(k)};
        std::sort(keys.begin(), keys.end());
        for (size_t k = 0; k < n; ++k)
            out[k] = items[size_t(keys[k].second)];
    }
    return out;
}

// Lists longer than this are not sorted on the interface thread: they wait
// for the orders made off it (a few tenths of a second after a new catalogue).
constexpr qsizetype kSortInline = 20000;

// The three sorted orders of a whole list, made once per catalogue snapshot
// off the interface thread; any part of the list is then put in order by
// these ranks instead of being sorted again.
struct MIRAVO_EXPORT ListOrders {
    // Indexed by BrowserSort - 1 (az, recent, rating).
    std::array<std::vector<int>, 3> order; // positions, in order
    std::array<std::vector<int>, 3> rank;  // position -> place in `order`
};

// `items` (positions in list order) in the order of `orders` for `sort`.
MIRAVO_EXPORT std::vector<int> byRank(const std::vector<int> &items, const ListOrders &orders,
                                      BrowserSort sort);

// Which titles of a whole folded list hold every word, by position: the
// longest word is looked for across the whole text at once, the others only
// in the titles where it occurs.
MIRAVO_EXPORT std::vector<char> matching(const CatalogIndex::SearchText &names,
                                         const QList<QByteArray> &words);

// The positions of `items` whose folded title holds every word, in order.
template <class TitleOf>
std::vector<int> filtered(const std::vector<int> &items, const QList<QByteArray> &words, TitleOf title) {
    if (words.isEmpty()) return items;
    std::vector<int> out;
    for (int i : items)
        if (holdsAll(title(i), words)) out.push_back(i);
    return out;
}

} // namespace Browse

// Filters a list of titles by the words of `search` and orders it by `sort`.
// The list is of positions into the caller's records; the records are never
// reordered. Accessors as for Browse::sortedOrder.
template <class TitleOf, class DateOf, class RatingOf>
std::vector<int> _filterSort(const std::vector<int> &items, const QString &search, BrowserSort sort,
                             TitleOf title, DateOf date, RatingOf rating) {
    return Browse::sortedOrder(Browse::filtered(items, Browse::searchWords(search), title), sort, title, date,
                               rating);
}

// What the two pages share: the stores, the browser, the cache of sorted
// orders and the way to a detail page.
class MIRAVO_EXPORT TitleBrowserController : public QObject {
    Q_OBJECT
    Q_MOC_INCLUDE("core/app_context.h")
    QML_ANONYMOUS
    Q_PROPERTY(AppContext *context READ context WRITE setContext NOTIFY contextChanged)
    Q_PROPERTY(QQuickItem *place READ place WRITE setPlace NOTIFY placeChanged)
    Q_PROPERTY(CatalogBrowser *browser READ browser CONSTANT)

public:
    explicit TitleBrowserController(QObject *parent = nullptr);
    ~TitleBrowserController() override;

    AppContext *context() const;
    void setContext(AppContext *context);
    void setStores(Catalog *catalog, ProfileStore *profiles, Session *session,
                   RemoteConfig *remoteConfig = nullptr);
    QQuickItem *place() const { return m_place.data(); }
    void setPlace(QQuickItem *place);
    CatalogBrowser *browser() const { return m_browser; }
    // Whether the orders of the whole list are ready (benchmarks, tests).
    bool listOrdersReady() const { return m_listOrders != nullptr; }

signals:
    void listOrdersMade();
    void contextChanged();
    void placeChanged();

protected:
    // The browser's parameters; called once the stores are known.
    virtual CatalogBrowser::Config config() = 0;
    void rebuild();

    // A sorted order of a category, kept for the current snapshot.
    std::shared_ptr<const std::vector<int>> cachedOrder(const void *snapshot, const QString &category,
                                                        BrowserSort sort,
                                                        const std::function<std::vector<int>()> &make);
    // The whole list's orders for `base`, once they are made; asks for them
    // (off the interface thread) the first time a base is seen.
    std::shared_ptr<const Browse::ListOrders> listOrders(const std::shared_ptr<const void> &base,
                                                         std::function<Browse::ListOrders()> make);
    // The rows to show for a request. `unsorted` rows (a long list whose
    // orders are still being made) are shown only when the grid showed
    // something else; the page rebuilds once the orders are in.
    std::shared_ptr<const BrowserItems> settled(const QString &category, const QString &search,
                                                BrowserSort sort, std::shared_ptr<const BrowserItems> rows,
                                                bool unsorted);

    // The category column of one kind of title: "__all", "__resume", "__fav",
    // "__recent", then the line's categories of that kind. The counts of
    // "__resume" and "__fav" are of the listed titles the catalogue holds.
    template <class T>
    QList<BrowserEntry> entriesFor(const CatalogIndex::CatalogView &view, const QString &allLabel,
                                   const QStringList &resumeTitles, const QString &resumeLabel,
                                   const QStringList &favTitles, const QString &favLabel,
                                   const QString &recentLabel) const;
    // The grid rows of a request for one kind of title. `listed` gives the
    // titles of the profile's entries ("__resume", "__fav") in their stored
    // order; `make` turns a record into its grid item.
    template <class T>
    std::shared_ptr<const BrowserItems> rowsFor(const std::shared_ptr<const CatalogIndex::CatalogView> &view,
                                                const QString &category, const QString &search,
                                                BrowserSort sort,
                                                const std::function<QStringList(const QString &)> &listed,
                                                std::function<BrowserItem(const T &)> make);
    // The stores a detail page reads.
    Playback::Stores stores() const;

    QPointer<AppContext> m_context;
    QPointer<Catalog> m_catalog;
    QPointer<ProfileStore> m_profiles;
    QPointer<Session> m_session;
    QPointer<RemoteConfig> m_remoteConfig;
    QPointer<QQuickItem> m_place;

private:
    void watchStores();

    CatalogBrowser *m_browser;
    QList<QMetaObject::Connection> m_storeConnections;
    const void *m_cacheSnapshot = nullptr;
    QHash<QString, std::shared_ptr<const std::vector<int>>> m_orders;
    std::shared_ptr<const void> m_listBase; // the base the orders below are for
    std::shared_ptr<const Browse::ListOrders> m_listOrders;
    QFutureWatcher<std::shared_ptr<const Browse::ListOrders>> *m_listWork = nullptr;
    bool m_awaitingOrders = false;
    QString m_sortedRequest; // the last request shown in its own order
};
