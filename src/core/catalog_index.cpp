/*
 * Turns one parsed catalogue into lookup structures and answers searches over them.
 * CatalogBase::build groups the items by category, hashes their names, orders movies and series by
 * date and joins the folded names into one searchable text per kind. CatalogView::build lays the
 * kids rules over that base: matching categories become a mask over groups, then a mask over
 * items, and the lookups are rebuilt through these masks. Groups, lookups, orders and masks all
 * refer to items by their position in the base's lists, so those lists must not change once
 * indexed. CatalogView::search scans the base's joined names and drops hidden items by mask.
 */
#include "core/catalog_index.h"

#include <QCoreApplication>
#include <QThread>
#include <QtConcurrent/QtConcurrentMap>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <functional>
#include <string.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace CatalogIndex {

namespace {

// The underscore joins words here but separates runs later: "foo_hd" is one word, so it is not
// taken for a tag, and it ends up in the key as "foo hd".
bool isAsciiWordChar(char16_t c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// Quality and language tags that do not make a different title.
bool isTag(QStringView word) {
    static const char *const tags[] = {"4k",         "uhd",         "fhd",         "hd",   "sd",
                                       "1080",       "1080p",       "720",         "720p", "latino",
                                       "castellano", "subtitulada", "subtitulado", "dual"};
    // The longest tags, "subtitulada" and "subtitulado", have 11 letters, so longer words skip the
    // comparisons. A longer tag added to the table would need this limit raised.
    if (word.size() > 11) return false;
    for (const char *tag : tags)
        if (word == QLatin1String(tag)) return true;
    return false;
}

} // namespace

// Works in two passes over the folded name: the first cuts bracketed parts, the second drops tag
// words and joins what remains. For example "dune (2021) 4k" becomes "dune   4k" and then "dune",
// the same key as plain "dune", which is how unique() recognises two copies of one title.
QString titleKey(const QString &name) {
    const QString folded = fold(name);
    const QChar *p = folded.constData();
    const qsizetype n = folded.size();

    // Bracketed or parenthesised parts become a space. The closing bracket is
    // the first "]" or ")" after the opening one, whichever kind.
    QString text;
    text.reserve(n);
    for (qsizetype i = 0; i < n;) {
        const char16_t c = p[i].unicode();
        if (c == '[' || c == '(') {
            qsizetype j = i + 1;
            while (j < n && p[j] != QLatin1Char(']') && p[j] != QLatin1Char(')'))
                ++j;
            if (j < n) {
                text.append(QLatin1Char(' '));
                // Resumes right after the first closing bracket, so nesting is not followed: in
                // "(a [b] c)" the part up to "]" goes and "c" stays in the key.
                i = j + 1;
                continue;
            }
            // No closing bracket anywhere after this one: nothing more to remove.
            text.append(p + i, n - i);
            break;
        }
        text.append(p[i]);
        ++i;
    }

    // Whole words (runs of ASCII letters, digits and "_") that are tags go;
    // what is left keeps only its a-z and 0-9 runs, one space between them.
    QString key;
    key.reserve(text.size());
    const QChar *t = text.constData();
    const qsizetype m = text.size();
    for (qsizetype i = 0; i < m;) {
        if (!isAsciiWordChar(t[i].unicode())) {
            ++i;
            continue;
        }
        qsizetype j = i;
        while (j < m && isAsciiWordChar(t[j].unicode()))
            ++j;
        if (!isTag(QStringView(t + i, j - i))) {
            for (qsizetype k = i; k < j;) {
                const char16_t c = t[k].unicode();
                // Anything else inside the word, such as "_", ends the run. Accented letters and
                // other scripts never get this far, since they are not word characters above and
                // already act as separators.
                if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
                    qsizetype e = k;
                    while (e < j && ((t[e].unicode() >= 'a' && t[e].unicode() <= 'z') ||
                                     (t[e].unicode() >= '0' && t[e].unicode() <= '9')))
                        ++e;
                    if (!key.isEmpty()) key.append(QLatin1Char(' '));
                    key.append(t + k, e - k);
                    k = e;
                } else {
                    ++k;
                }
            }
        }
        i = j;
    }
    // A name made only of tags, brackets or non-ASCII letters leaves nothing. Falling back to the
    // lower-cased name keeps such titles from sharing one empty key, which would make unique()
    // drop all but the first of them.
    return key.isEmpty() ? name.toLower() : key;
}

namespace {

// A counting sort in two passes: the first gives each item a group number and counts the groups,
// the second places the item indexes. Items of categories A, B, A give groupOf {0, 1, 0}, counts
// {2, 1}, firstMember {0, 2, 3} and members {0, 2, 1}.
template <class T> Groups<T> groupByCategory(const QList<T> &items) {
    Groups<T> g;
    g.groupOf.resize(size_t(items.size()));
    std::vector<int> counts;
    int last = -1;
    const QString *lastId = nullptr;
    for (qsizetype i = 0; i < items.size(); ++i) {
        const QString &id = items.at(i).categoryId;
        // Panels list a category's items together, and the reader shares one
        // string per id, so most items match the last id without comparing.
        const bool same = lastId && ((id.constData() == lastId->constData() && id.size() == lastId->size()) ||
                                     id == *lastId);
        if (!same) {
            const auto it = g.ordinal.constFind(id);
            if (it == g.ordinal.constEnd()) {
                last = int(g.keys.size());
                g.ordinal.insert(id, last);
                g.keys.append(id);
                counts.push_back(0);
            } else {
                last = *it;
            }
            // Points into the caller's list, which does not change during the loop, and not into
            // g.keys, whose strings can move when it grows.
            lastId = &id;
        }
        g.groupOf[size_t(i)] = last;
        ++counts[size_t(last)];
    }
    // The extra entry lets the size of group k be read as firstMember[k + 1] - firstMember[k], the
    // last group included. With no items the table is just {0}.
    g.firstMember.resize(counts.size() + 1);
    g.firstMember[0] = 0;
    for (size_t k = 0; k < counts.size(); ++k)
        g.firstMember[k + 1] = g.firstMember[k] + counts[k];
    // A write position per group, starting at the group's first slot; the end marker is left out.
    // Since the loop below goes through the items in list order, each group keeps that order too.
    std::vector<int> next(g.firstMember.begin(), g.firstMember.end() - 1);
    g.members.resize(size_t(items.size()));
    for (qsizetype i = 0; i < items.size(); ++i)
        g.members[size_t(next[size_t(g.groupOf[size_t(i)])]++)] = int(i);
    return g;
}

// fold() of each Latin-1 character, when it is one Latin-1 character again.
struct Latin1Fold {
    std::array<char16_t, 256> to{};
    std::array<bool, 256> simple{};
    Latin1Fold() {
        for (int c = 0; c < 256; ++c) {
            const QString f = fold(QString(QChar(char16_t(c))));
            // False when the folded form is empty, longer than one character or outside Latin-1.
            // appendFolded() must test this before it reads `to`, where such characters hold a
            // placeholder 0.
            simple[size_t(c)] = f.size() == 1 && f.at(0).unicode() < 256;
            to[size_t(c)] = simple[size_t(c)] ? f.at(0).unicode() : 0;
        }
    }
};

// Appends fold(name) in UTF-8. Names in Latin-1 (nearly all) are folded a
// character at a time from a table; anything else goes through fold().
void appendFolded(QByteArray &out, const QString &name) {
    // Built on first use. Several tasks of CatalogBase::build can arrive here at once; the
    // language guarantees that a local static is initialised once while the others wait.
    static const Latin1Fold table;
    const char16_t *p = reinterpret_cast<const char16_t *>(name.constData());
    const qsizetype n = name.size();
    const qsizetype at = out.size();
    // Two bytes per character is the most a code below 256 takes in UTF-8, so the loop can write
    // through `d` without checking for room. The final resize cuts off what was not used.
    out.resize(at + 2 * n);
    char *d = out.data() + at;
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = p[i];
        if (c >= 256 || !table.simple[c]) {
            // Throws away the part of this name already written, then folds the name as a whole,
            // so that the output holds it once. Earlier names in `out` stay.
            out.resize(at);
            out.append(fold(name).toUtf8());
            return;
        }
        const char16_t f = table.to[c];
        // Codes below 0x80 are one byte in UTF-8, the rest up to 0xFF are two. 0xF1, for example,
        // becomes 0xC0 | 3 = 0xC3 followed by 0x80 | 0x31 = 0xB1.
        if (f < 0x80) {
            *d++ = char(f);
        } else {
            *d++ = char(0xC0 | (f >> 6));
            *d++ = char(0x80 | (f & 0x3F));
        }
    }
    out.resize(d - out.data());
}

// The names "abc" and "de" give the text "abc\nde\n" and the starts {0, 4, 7}. The last start is
// the length of the text, so the end of every name, the last one too, can be read from the entry
// after it.
template <class T> SearchText searchText(const QList<T> &items) {
    SearchText s;
    qsizetype total = 0;
    for (const T &item : items)
        total += item.name.size() + 1;
    s.text.reserve(total + total / 8);
    s.starts.reserve(size_t(items.size()) + 1);
    for (const T &item : items) {
        // Offsets are kept in 32 bits to save memory per item, so the joined text of one kind has
        // to stay below 4 GiB.
        s.starts.push_back(quint32(s.text.size()));
        appendFolded(s.text, item.name);
        s.text.append('\n');
    }
    s.starts.push_back(quint32(s.text.size()));
    return s;
}

template <class T, class Key> std::vector<int> newestFirst(const QList<T> &items, Key key) {
    std::vector<std::pair<qint64, int>> order;
    order.reserve(size_t(items.size()));
    for (qsizetype i = 0; i < items.size(); ++i)
        order.emplace_back(key(items.at(i)), int(i));
    // std::sort does not keep equal elements in order, so the index decides ties. Dates 5, 9, 5
    // give the order 1, 0, 2.
    std::sort(order.begin(), order.end(), [](const auto &a, const auto &b) {
        return a.first != b.first ? a.first > b.first : a.second < b.second;
    });
    std::vector<int> out;
    out.reserve(order.size());
    for (const auto &o : order)
        out.push_back(o.second);
    return out;
}

template <class T>
std::shared_ptr<const NameIndex> byName(const QList<T> &items, const std::vector<char> &shown) {
    return NameIndex::build(items, shown);
}

// Inserting an id again replaces the earlier entry, so the last visible channel with an id wins.
// The values index the full list, also when a mask is given.
QHash<qint64, int> byId(const QList<LiveChannel> &items, const std::vector<char> &shown) {
    QHash<qint64, int> out;
    out.reserve(shown.empty() ? items.size() : qsizetype(std::count(shown.begin(), shown.end(), 1)));
    for (qsizetype i = 0; i < items.size(); ++i)
        if (shown.empty() || shown[size_t(i)]) out.insert(items.at(i).id, int(i));
    return out;
}

// Freeing a whole catalogue (a million strings) takes tens of milliseconds.
// Whoever lets go of the last reference, screens included, the memory is
// given back on a worker thread, never on the interface thread; the
// allocator is then asked to return it to the system, or a refresh would
// leave the process twice the size of its catalogue.
std::atomic<bool> returnMemory{true};

template <class T> void freeOffThread(T *p) {
    const QCoreApplication *app = QCoreApplication::instance();
    // On the application's own thread the work is handed to the pool, where this same function
    // runs again and falls through to the delete. With no application, or one that is closing
    // down, the object is deleted on the spot.
    if (app && !QCoreApplication::closingDown() && QThread::currentThread() == app->thread()) {
        (void)QtConcurrent::run([p] { freeOffThread(p); });
        return;
    }
    // Deleting a view also drops its references to the base. If they were the last ones, the
    // base's own deleter runs from here, already off the interface thread.
    delete p;
#ifdef __GLIBC__
    if (app && returnMemory) malloc_trim(0);
#endif
}

} // namespace

template <class T>
std::shared_ptr<const NameIndex> NameIndex::build(const QList<T> &items, const std::vector<char> &shown) {
    auto index = std::make_shared<NameIndex>();
    index->m_entries.reserve(shown.empty() ? size_t(items.size())
                                           : size_t(std::count(shown.begin(), shown.end(), 1)));
    for (qsizetype i = 0; i < items.size(); ++i)
        if (shown.empty() || shown[size_t(i)]) index->m_entries.push_back({qHash(items.at(i).name), int(i)});
    // find() depends on this order: it looks up the hash by binary search, then walks the entries
    // of that hash backwards to reach the last item with the name first.
    std::sort(index->m_entries.begin(), index->m_entries.end(), [](const Entry &a, const Entry &b) {
        return a.hash != b.hash ? a.hash < b.hash : a.index < b.index;
    });
    return index;
}
// The template's body is in this source file, so every item type that needs a name index has to be
// instantiated here, or linking fails.
template std::shared_ptr<const NameIndex> NameIndex::build(const QList<Movie> &, const std::vector<char> &);
template std::shared_ptr<const NameIndex> NameIndex::build(const QList<Series> &, const std::vector<char> &);

std::shared_ptr<const CatalogBase> CatalogBase::build(ParsedCatalog parsed) {
    // The custom deleter is why this is not make_shared. It stays with the pointer when it is
    // converted to a pointer to const, so whoever drops the last reference goes through
    // freeOffThread().
    std::shared_ptr<CatalogBase> base(new CatalogBase, &freeOffThread<CatalogBase>);
    base->all = std::move(parsed);
    // The tasks run at the same time without a lock. That holds because they only read `all`,
    // which is filled before they start, and each writes members that no other task touches. A new
    // index must keep to this, and must not read one that another task builds.
    CatalogBase &b = *base;
    // Independent pieces of work, spread over the pool; this thread takes the
    // last one and then helps with whatever has not started yet.
    std::vector<std::function<void()>> work = {
        [&b] { b.movieByName = byName(b.all.movies, {}); },
        [&b] { b.movieNames = searchText(b.all.movies); },
        [&b] { b.moviesNewestFirst = newestFirst(b.all.movies, [](const Movie &m) { return m.added; }); },
        [&b] {
            b.live = groupByCategory(b.all.live);
            b.liveById = byId(b.all.live, {});
            b.liveNames = searchText(b.all.live);
        },
        [&b] {
            b.series = groupByCategory(b.all.series);
            b.seriesByName = byName(b.all.series, {});
            b.seriesNewestFirst = newestFirst(b.all.series, [](const Series &s) { return s.lastModified; });
            b.seriesNames = searchText(b.all.series);
        },
        [&b] { b.movies = groupByCategory(b.all.movies); },
    };
    // Returns only when every task is done, so the references to `b` in the tasks stay valid and
    // the base is complete before anyone else sees it.
    QtConcurrent::blockingMap(work, [](const std::function<void()> &f) { f(); });
    return base;
}

void setReturnMemoryToSystem(bool on) {
    returnMemory = on;
}

const std::shared_ptr<const CatalogBase> &CatalogBase::empty() {
    // Built once, on the first call, from empty lists. CatalogView::build puts it in place of a
    // null base, so the code there can read the base without further checks.
    static const std::shared_ptr<const CatalogBase> e = build({});
    return e;
}

namespace {

template <class T>
QList<T> shownItems(const QList<T> &all, const std::vector<int> &groupOf, const std::vector<char> &groupShown,
                    std::vector<char> &shown) {
    QList<T> out;
    // The mask gets one entry per item of the full list, hidden ones as 0. It can be empty only
    // when the list is, so it is not mistaken for the "no filter" mask of a view without rules.
    shown.assign(size_t(all.size()), 0);
    for (qsizetype i = 0; i < all.size(); ++i)
        if (groupShown[size_t(groupOf[size_t(i)])]) {
            shown[size_t(i)] = 1;
            out.append(all.at(i));
        }
    return out;
}

// Carries the decision from categories to groups. An item whose category id is not in the panel's
// category list is therefore hidden under rules, although it is visible without them.
template <class T> std::vector<char> groupsShown(const Groups<T> &groups, const QSet<QString> &ids) {
    std::vector<char> out(size_t(groups.keys.size()), 0);
    for (qsizetype i = 0; i < groups.keys.size(); ++i)
        out[size_t(i)] = ids.contains(groups.keys.at(i)) ? 1 : 0;
    return out;
}

// A category stays when its folded name contains at least one folded pattern. With no patterns
// nothing matches, so that kind ends up empty. The break keeps a category that matches two
// patterns from being listed twice.
QList<Category> matching(const QList<Category> &all, const QStringList &patterns, QSet<QString> &ids) {
    QStringList folded;
    for (const QString &p : patterns)
        folded.append(fold(p));
    QList<Category> out;
    for (const Category &c : all) {
        const QString name = fold(c.name);
        for (const QString &p : folded)
            if (name.contains(p)) {
                out.append(c);
                ids.insert(c.id);
                break;
            }
    }
    return out;
}

} // namespace

std::shared_ptr<const CatalogView> CatalogView::build(std::shared_ptr<const CatalogBase> base,
                                                      std::optional<KidRules> rules) {
    std::shared_ptr<CatalogView> view(new CatalogView, &freeOffThread<CatalogView>);
    CatalogView &v = *view;
    if (!base) base = CatalogBase::empty();
    v.base = base;
    v.rules = rules;
    const ParsedCatalog &all = base->all;

    // Without rules the masks stay empty, which the lookups and scans read as "everything
    // visible". The list assignments share their data with the base and copy no items.
    if (!rules) {
        v.liveCategories = all.liveCategories;
        v.movieCategories = all.movieCategories;
        v.seriesCategories = all.seriesCategories;
        v.live = all.live;
        v.movies = all.movies;
        v.series = all.series;
        // The map keeps plain pointers into the base, so it is also handed the shared pointer that
        // keeps the base alive. The empty last argument means that all groups are visible.
        v.liveByCategory = CategoryMap<LiveChannel>(base, &base->live, &all.live, {});
        v.moviesByCategory = CategoryMap<Movie>(base, &base->movies, &all.movies, {});
        v.seriesByCategory = CategoryMap<Series>(base, &base->series, &all.series, {});
        v.liveById = base->liveById;
        v.movieByName = base->movieByName;
        v.seriesByName = base->seriesByName;
    } else {
        // The filter goes from categories to ids, from ids to group masks, and from those to item
        // masks. The order matters: shownItems() fills liveShown, moviesShown and seriesShown,
        // which the lookups below and the latest lists then read.
        QSet<QString> liveIds, movieIds, seriesIds;
        v.liveCategories = matching(all.liveCategories, rules->livePatterns(), liveIds);
        v.movieCategories = matching(all.movieCategories, rules->vodPatterns(), movieIds);
        v.seriesCategories = matching(all.seriesCategories, rules->seriesPatterns(), seriesIds);
        const std::vector<char> liveGroups = groupsShown(base->live, liveIds);
        const std::vector<char> movieGroups = groupsShown(base->movies, movieIds);
        const std::vector<char> seriesGroups = groupsShown(base->series, seriesIds);
        v.live = shownItems(all.live, base->live.groupOf, liveGroups, v.liveShown);
        v.movies = shownItems(all.movies, base->movies.groupOf, movieGroups, v.moviesShown);
        v.series = shownItems(all.series, base->series.groupOf, seriesGroups, v.seriesShown);
        v.liveByCategory = CategoryMap<LiveChannel>(base, &base->live, &all.live, liveGroups);
        v.moviesByCategory = CategoryMap<Movie>(base, &base->movies, &all.movies, movieGroups);
        v.seriesByCategory = CategoryMap<Series>(base, &base->series, &all.series, seriesGroups);
        v.liveById = byId(all.live, v.liveShown);
        v.movieByName = byName(all.movies, v.moviesShown);
        v.seriesByName = byName(all.series, v.seriesShown);
    }
    // Walks the base's newest-first order through the mask, so a filter needs no new sort. The
    // walk stops at 40 kept titles, so title keys are usually worked out for only a small part of
    // the list.
    v.latestMovies = unique(all.movies, base->moviesNewestFirst, v.moviesShown, latestLimit);
    v.latestSeries = unique(all.series, base->seriesNewestFirst, v.seriesShown, latestLimit);

    // Only categories left by the filter count as event categories, and the set keeps an id that
    // is listed twice from being added twice. as_const matters because a non-const loop would
    // detach the list, copying what is shared with the base.
    for (const Category &c : std::as_const(v.liveCategories))
        if (fold(c.name).contains(QLatin1String("evento")) && !v.eventSet.contains(c.id)) {
            v.eventCategoryIds.append(c.id);
            v.eventSet.insert(c.id);
        }
    return view;
}

namespace {} // namespace

// Where `needle` first occurs in `text`. With SSE2, sixteen positions are
// tried at once on their first and last bytes, and only those that match
// both are compared in full: several times quicker than memmem on names.
const char *findBytes(const char *text, size_t size, const char *needle, size_t length) {
    if (length == 0) return text;
    if (length > size) return nullptr;
    // Besides being quick, this guarantees a length of at least 2 below, where length - 2 would
    // otherwise wrap around to a huge size.
    if (length == 1) return static_cast<const char *>(std::memchr(text, needle[0], size));
    size_t i = 0;
#if defined(__SSE2__)
    const __m128i first = _mm_set1_epi8(needle[0]);
    const __m128i last = _mm_set1_epi8(needle[length - 1]);
    // The second load reads up to byte i + length + 14, and the condition keeps that inside the
    // text. With size 40 and length 4 the blocks at 0 and 16 are tried; at 32 the load would need
    // 51 bytes, so the loop ends.
    for (; i + length - 1 + 16 <= size; i += 16) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(text + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(text + i + length - 1));
        unsigned mask =
            unsigned(_mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(a, first), _mm_cmpeq_epi8(b, last))));
        // Bit j stands for a candidate at i + j. Taking the lowest bit first makes the result the
        // first occurrence, and mask & (mask - 1) clears that bit when the full comparison fails.
        while (mask) {
            const unsigned j = unsigned(__builtin_ctz(mask));
            // The first and last bytes are already known to match, so only those between are
            // compared. For a needle of two bytes that is zero bytes, which counts as equal.
            if (std::memcmp(text + i + j + 1, needle + 1, length - 2) == 0) return text + i + j;
            mask &= mask - 1;
        }
    }
#endif
    // Every start before i has been ruled out, so only the tail is left. Without SSE2 i is still 0
    // and this searches the whole text.
    return static_cast<const char *>(memmem(text + i, size - i, needle, length));
}

namespace {

bool containsBytes(const char *text, size_t size, const QByteArray &word) {
    return memmem(text, size, word.constData(), size_t(word.size())) != nullptr;
}

// The first `cap` items, in list order, whose folded name holds every word.
// The anchor word is looked for across the whole text; the others only in
// the names where it occurs.
template <class T>
void scan(const SearchText &names, const QList<T> &items, const std::vector<char> &shown,
          const std::vector<QByteArray> &words, size_t anchor, int cap, QList<T> &out) {
    const char *text = names.text.constData();
    const size_t size = size_t(names.text.size());
    const QByteArray &first = words[anchor];
    size_t pos = 0;
    auto from = names.starts.begin();
    while (pos < size && out.size() < cap) {
        const char *hit = findBytes(text + pos, size - pos, first.constData(), size_t(first.size()));
        if (!hit) break;
        const size_t at = size_t(hit - text);
        // Finds the name that holds the hit: with starts {0, 4, 7} a hit at 5 gives the entry 4,
        // item 1. Hits only move forward, so each search can begin at the previous entry. The end
        // marker makes *(from + 1) valid for the last item as well.
        from = std::upper_bound(from, names.starts.end(), quint32(at)) - 1;
        const size_t item = size_t(from - names.starts.begin());
        const size_t begin = *from, end = *(from + 1) - 1; // without the newline
        bool all = shown.empty() || shown[item];
        for (size_t w = 0; all && w < words.size(); ++w)
            if (w != anchor) all = containsBytes(text + begin, end - begin, words[w]);
        if (all) out.append(items.at(qsizetype(item)));
        // Goes on at the next name, whether or not this one matched. An item in which the anchor
        // occurs twice is thus added at most once.
        pos = end + 1;
    }
}

// Takes the view's filtered lists, so unlike scan() it needs no mask. It folds each name anew on
// every search until the cap is reached.
template <class T> void scanFolding(const QList<T> &items, const QStringList &words, int cap, QList<T> &out) {
    for (const T &item : items) {
        if (out.size() >= cap) break;
        const QString name = fold(item.name);
        bool all = true;
        for (const QString &w : words)
            if (!name.contains(w)) {
                all = false;
                break;
            }
        if (all) out.append(item);
    }
}

} // namespace

// Finds items whose folded name contains every word of the query, in any order and also inside
// longer words. Results come in list order, up to a cap per kind. Queries shorter than two
// characters after trimming and folding give nothing.
SearchResults CatalogView::search(const QString &query) const {
    SearchResults r;
    const QString q = fold(query.trimmed());
    if (q.size() < 2) return r;
    QStringList words;
    for (qsizetype i = 0; i < q.size();) {
        if (q.at(i).isSpace()) {
            ++i;
            continue;
        }
        qsizetype j = i;
        while (j < q.size() && !q.at(j).isSpace())
            ++j;
        words.append(q.mid(i, j - i));
        i = j;
    }
    if (words.isEmpty()) return r;

    // A word holding half of a surrogate pair has no UTF-8 form to look for;
    // such a query compares the folded names one by one instead.
    const bool surrogates = std::any_of(q.cbegin(), q.cend(), [](QChar c) { return c.isSurrogate(); });
    if (surrogates) {
        scanFolding(live, words, liveSearchCap, r.live);
        scanFolding(movies, words, movieSearchCap, r.movies);
        scanFolding(series, words, seriesSearchCap, r.series);
        return r;
    }

    std::vector<QByteArray> bytes;
    for (const QString &w : std::as_const(words))
        bytes.push_back(w.toUtf8());
    // The word looked for across the whole text is the one that occurs least
    // in a sample of the movie names (then the longest), so that few names
    // need the other words checked.
    size_t anchor = 0;
    // The anchor affects speed only, since scan() checks all the other words as well. The sample
    // may therefore end in the middle of a name, and the live names can stand in when there are no
    // movies.
    if (bytes.size() > 1) {
        const QByteArray &sample =
            base->movieNames.text.isEmpty() ? base->liveNames.text : base->movieNames.text;
        const size_t sampleSize = std::min<size_t>(size_t(sample.size()), 64 * 1024);
        std::vector<int> hits(bytes.size(), 0);
        // Counts the occurrences of each word, overlapping ones included, moving one byte past
        // each hit until findBytes() returns null. If "la" occurs 900 times and "casa" 40 times,
        // "casa" becomes the anchor.
        for (size_t w = 0; w < bytes.size(); ++w)
            for (const char *at = sample.constData(), *end = sample.constData() + sampleSize;
                 (at = findBytes(at, size_t(end - at), bytes[w].constData(), size_t(bytes[w].size()))); ++at)
                ++hits[w];
        for (size_t w = 1; w < bytes.size(); ++w)
            if (hits[w] < hits[anchor] || (hits[w] == hits[anchor] && bytes[w].size() > bytes[anchor].size()))
                anchor = w;
    }
    // The scans run over the base's names of all items and leave hidden ones out by mask, so a
    // view needs no search text of its own. Each kind has its own cap and is searched even when
    // another is already full.
    scan(base->liveNames, base->all.live, liveShown, bytes, anchor, liveSearchCap, r.live);
    scan(base->movieNames, base->all.movies, moviesShown, bytes, anchor, movieSearchCap, r.movies);
    scan(base->seriesNames, base->all.series, seriesShown, bytes, anchor, seriesSearchCap, r.series);
    return r;
}

} // namespace CatalogIndex
