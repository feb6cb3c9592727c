#pragma once
// Searching and sorting the titles of a catalogue list, as the movie and
// series pages do: titles are positions in the catalogue's own lists,
// searched in its folded names and sorted as positions, so a list of a
// hundred thousand titles is never copied or walked as records.

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <algorithm>
#include <array>
#include <utility>
#include <vector>

#include "core/catalog_index.h"
#include "core/export.h"

// The orders of a title list, in the order the sort menu lists them.
enum class BrowserSort { server, az, recent, rating };

namespace TitleBrowse {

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

// Filters a list of titles by the words of `search` and orders it by `sort`.
// The list is of positions into the caller's records; the records are never
// reordered. Accessors as for sortedOrder.
template <class TitleOf, class DateOf, class RatingOf>
std::vector<int> filterSort(const std::vector<int> &items, const QString &search, BrowserSort sort,
                            TitleOf title, DateOf date, RatingOf rating) {
    return sortedOrder(filtered(items, searchWords(search), title), sort, title, date, rating);
}

} // namespace TitleBrowse
