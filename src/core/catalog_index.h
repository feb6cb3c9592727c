#pragma once
// The catalogue's indexes, in two layers.
//
// CatalogBase is everything a parse yields that does not depend on the kids
// rules: the six lists, the items grouped by category, the lookups by id and
// by name, the newest-first orders and the folded names for searching. It is
// built once per parse on the worker thread and then only read.
//
// CatalogView is what the screens see under the current kids rules: the
// filtered lists and indexes. Without rules it shares everything with the
// base; with rules it keeps the base's per-category lists of the categories
// that stay visible and rebuilds only what a filter changes, so switching
// profiles costs little on the interface thread.

#include <QHash>
#include <QList>
#include <QMutex>
#include <QSet>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

#include "core/export.h"
#include "core/kid_rules.h"
#include "core/models.h"

struct MIRAVO_EXPORT SearchResults {
    QList<LiveChannel> live;
    QList<Movie> movies;
    QList<Series> series;
    bool isEmpty() const { return live.isEmpty() && movies.isEmpty() && series.isEmpty(); }
};

namespace CatalogIndex {

// The duplicate-folding key of a title: folded, bracketed parts and quality
// or language tags removed, runs of other characters made one space.
MIRAVO_EXPORT QString titleKey(const QString &name);

// Items of one kind grouped by their category id, in list order; the groups
// in order of first appearance. A group's list of records is made the first
// time it is asked for and kept.
template <class T> struct Groups {
    QStringList keys;
    QHash<QString, int> ordinal;  // category id -> group
    std::vector<int> groupOf;     // item index -> group
    std::vector<int> members;     // item indexes, group after group
    std::vector<int> firstMember; // group -> its first entry in members; one more entry marks the end

    qsizetype count(int group) const { return firstMember[size_t(group) + 1] - firstMember[size_t(group)]; }
    QList<T> list(int group, const QList<T> &items) const {
        QMutexLocker lock(&m_cache->mutex);
        if (m_cache->lists.empty()) m_cache->lists.resize(keys.size());
        std::optional<QList<T>> &slot = m_cache->lists[size_t(group)];
        if (!slot) {
            QList<T> out;
            out.reserve(count(group));
            for (int k = firstMember[size_t(group)]; k < firstMember[size_t(group) + 1]; ++k)
                out.append(items.at(members[size_t(k)]));
            slot = std::move(out);
        }
        return *slot;
    }

private:
    struct Cache {
        QMutex mutex;
        std::vector<std::optional<QList<T>>> lists;
    };
    std::shared_ptr<Cache> m_cache = std::make_shared<Cache>();
};

// Folded names of one list, one after the other in UTF-8, each followed by a
// newline (a query word never holds white space, so no match spans two
// names).
struct MIRAVO_EXPORT SearchText {
    QByteArray text;
    std::vector<quint32> starts; // item index -> offset of its name; one more entry marks the end
};

// Exact name -> the last item with that name, kept as a table of name hashes
// sorted once (a fraction of a hash map's memory, and quick to build).
class MIRAVO_EXPORT NameIndex {
public:
    template <class T>
    static std::shared_ptr<const NameIndex> build(const QList<T> &items, const std::vector<char> &shown);
    // Index into `items` (the list it was built from), or -1.
    template <class T> int find(const QString &name, const QList<T> &items) const {
        const size_t h = qHash(name);
        auto lo = std::lower_bound(m_entries.begin(), m_entries.end(), h,
                                   [](const Entry &e, size_t v) { return e.hash < v; });
        auto hi = lo;
        while (hi != m_entries.end() && hi->hash == h)
            ++hi;
        // Entries of one hash are in list order: the last equal name wins.
        for (auto it = hi; it != lo;) {
            --it;
            if (items.at(it->index).name == name) return it->index;
        }
        return -1;
    }

private:
    struct Entry {
        size_t hash;
        int index;
    };
    std::vector<Entry> m_entries;
};

struct MIRAVO_EXPORT CatalogBase {
    ParsedCatalog all;
    Groups<LiveChannel> live;
    Groups<Movie> movies;
    Groups<Series> series;
    QHash<qint64, int> liveById;                  // stream id -> index of the last such channel
    std::shared_ptr<const NameIndex> movieByName; // exact name -> the last such movie
    std::shared_ptr<const NameIndex> seriesByName;
    std::vector<int> moviesNewestFirst; // by `added`, ties in list order
    std::vector<int> seriesNewestFirst; // by `lastModified`, ties in list order
    SearchText liveNames, movieNames, seriesNames;

    static std::shared_ptr<const CatalogBase> build(ParsedCatalog parsed);
    static const std::shared_ptr<const CatalogBase> &empty();
};

// An ordered map category id -> items, over a base's groups, limited to the
// groups that are visible.
template <class T> class CategoryMap {
public:
    CategoryMap() = default;
    CategoryMap(std::shared_ptr<const CatalogBase> base, const Groups<T> *groups, const QList<T> *items,
                std::vector<char> visible)
        : m_base(std::move(base)), m_groups(groups), m_items(items), m_visible(std::move(visible)) {}

    // The items of the category, or an empty list.
    QList<T> value(const QString &categoryId) const {
        const int g = group(categoryId);
        return g < 0 ? QList<T>() : m_groups->list(g, *m_items);
    }
    // How many items the category has (without making its list).
    qsizetype count(const QString &categoryId) const {
        const int g = group(categoryId);
        return g < 0 ? 0 : m_groups->count(g);
    }
    bool contains(const QString &categoryId) const { return group(categoryId) >= 0; }
    // Category ids in order of first appearance.
    QStringList keys() const {
        if (!m_groups) return {};
        if (m_visible.empty()) return m_groups->keys;
        QStringList out;
        for (qsizetype i = 0; i < m_groups->keys.size(); ++i)
            if (m_visible[size_t(i)]) out.append(m_groups->keys.at(i));
        return out;
    }

private:
    int group(const QString &categoryId) const {
        if (!m_groups) return -1;
        const int g = m_groups->ordinal.value(categoryId, -1);
        if (g < 0 || (!m_visible.empty() && !m_visible[size_t(g)])) return -1;
        return g;
    }
    std::shared_ptr<const CatalogBase> m_base; // keeps the groups and items alive
    const Groups<T> *m_groups = nullptr;
    const QList<T> *m_items = nullptr;
    std::vector<char> m_visible; // by group; empty = all
};

struct MIRAVO_EXPORT CatalogView {
    std::shared_ptr<const CatalogBase> base = CatalogBase::empty();
    std::optional<KidRules> rules;

    QList<Category> liveCategories, movieCategories, seriesCategories;
    QList<LiveChannel> live;
    QList<Movie> movies;
    QList<Series> series;

    QStringList eventCategoryIds;
    QSet<QString> eventSet;
    CategoryMap<LiveChannel> liveByCategory;
    CategoryMap<Movie> moviesByCategory;
    CategoryMap<Series> seriesByCategory;
    QList<Movie> latestMovies;
    QList<Series> latestSeries;

    // Item visibility over the base's lists; empty = every item.
    std::vector<char> liveShown, moviesShown, seriesShown;
    // Lookups into the base's lists, over the visible items only.
    QHash<qint64, int> liveById;
    std::shared_ptr<const NameIndex> movieByName, seriesByName;

    // Applies the rules (none = no filter) to a base: the kids filter and the
    // indexes over what it leaves.
    static std::shared_ptr<const CatalogView> build(std::shared_ptr<const CatalogBase> base,
                                                    std::optional<KidRules> rules);

    SearchResults search(const QString &query) const;

    static constexpr int latestLimit = 40;
    static constexpr int liveSearchCap = 60;
    static constexpr int movieSearchCap = 120;
    static constexpr int seriesSearchCap = 120;
};

// The first occurrence of `needle` in `text`, or nullptr (memmem, faster).
MIRAVO_EXPORT const char *findBytes(const char *text, size_t size, const char *needle, size_t length);

// Whether a freed catalogue's memory goes back to the system at once (the
// default) or stays with the allocator for the next load. The benchmark turns
// it off to show a load into memory that is already mapped.
MIRAVO_EXPORT void setReturnMemoryToSystem(bool on);

// Keeps the first item of each title key, walking `order` (indexes into
// `items`) and skipping hidden ones, until `limit` items are kept.
template <class T>
QList<T> unique(const QList<T> &items, const std::vector<int> &order, const std::vector<char> &shown,
                int limit) {
    QList<T> out;
    QSet<QString> seen;
    for (int i : order) {
        if (out.size() >= limit) break;
        if (!shown.empty() && !shown[size_t(i)]) continue;
        const T &item = items.at(i);
        const QString key = titleKey(item.name);
        if (seen.contains(key)) continue;
        seen.insert(key);
        out.append(item);
    }
    return out;
}

} // namespace CatalogIndex
