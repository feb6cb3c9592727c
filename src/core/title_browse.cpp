/*
 * Turns search text into folded UTF-8 words, finds the titles that hold them, and puts title
 * positions in order. The words from searchWords feed either holdsAll, one title at a time, or
 * matching, which scans a whole list's joined text and calls holdsAll only when there are several
 * words. titleHead and radixSort do the first pass of the alphabetical sort in sortedOrder, and
 * byRank reuses finished orders. No state is kept between calls.
 */
#include "core/title_browse.h"

#include <QRegularExpression>
#include <charconv>
#include <cmath>

#include "core/json.h"

QList<QByteArray> TitleBrowse::searchWords(const QString &search) {
    static const QRegularExpression space(QStringLiteral("\\s+"));
    QList<QByteArray> out;
    for (const QString &w : fold(search.trimmed()).split(space, Qt::SkipEmptyParts))
        out << w.toUtf8();
    return out;
}

bool TitleBrowse::holdsAll(QByteArrayView title, const QList<QByteArray> &words) {
    for (const QByteArray &w : words)
        if (!CatalogIndex::findBytes(title.data(), size_t(title.size()), w.constData(), size_t(w.size())))
            return false;
    return true;
}

double TitleBrowse::ratingValue(const QString &rating) {
    // A rating is a few ASCII characters; reading it without QString's
    // locale machinery keeps sorting a whole line quick.
    char buffer[32];
    const QString text = rating.trimmed();
    if (text.isEmpty() || text.size() >= qsizetype(sizeof buffer)) return 0.0;
    qsizetype n = 0;
    for (QChar c : text) {
        if (c.unicode() > 0x7F) return 0.0;
        buffer[n++] = char(c.unicode());
    }
    // from_chars accepts no leading plus, so "+7.5" is read from the 7; "+-3" keeps its plus and
    // gives 0.
    const char *begin = buffer + (buffer[0] == '+' && n > 1 && buffer[1] != '-' ? 1 : 0);
    double v = 0;
    const auto [end, error] = std::from_chars(begin, buffer + n, v);
    // The whole text must be a number: "7.5/10" stops at the slash and gives 0. A NaN let through
    // would break the ordering that std::sort relies on.
    if (error != std::errc() || end != buffer + n || !std::isfinite(v)) return 0.0;
    return v;
}

quint64 TitleBrowse::titleHead(QByteArrayView title) {
    quint64 head = 0;
    const qsizetype n = std::min<qsizetype>(8, title.size());
    // The first byte lands highest, so comparing integers compares bytes in order: "ab" becomes
    // 0x6162000000000000.
    for (qsizetype b = 0; b < n; ++b)
        head |= quint64(quint8(title[b])) << (56 - 8 * b);
    return head;
}

void TitleBrowse::radixSort(std::vector<TitleKey> &keys) {
    std::vector<TitleKey> spare(keys.size());
    // Goes from the lowest byte to the highest; each pass is stable, so it keeps the order made by
    // the earlier ones.
    for (int shift = 0; shift < 64; shift += 8) {
        size_t count[257] = {};
        for (const TitleKey &k : keys)
            ++count[((k.head >> shift) & 0xFF) + 1];
        // A byte that is the same everywhere orders nothing.
        if (std::any_of(std::begin(count) + 1, std::end(count), [&](size_t c) { return c == keys.size(); }))
            continue;
        // Counts were stored one place up, so after this sum count[b] is the first free slot for
        // byte b.
        for (int b = 0; b < 256; ++b)
            count[b + 1] += count[b];
        for (const TitleKey &k : keys)
            spare[count[(k.head >> shift) & 0xFF]++] = k;
        keys.swap(spare);
    }
}

std::vector<int> TitleBrowse::byRank(const std::vector<int> &items, const ListOrders &orders,
                                     BrowserSort sort) {
    if (sort == BrowserSort::server) return items;
    const std::vector<int> &order = orders.order[size_t(sort) - 1];
    const std::vector<int> &rank = orders.rank[size_t(sort) - 1];
    std::vector<int> out;
    out.reserve(items.size());
    // With 80000 titles, more than 10000 items take the linear walk; fewer are sorted by rank.
    if (items.size() * 8 > order.size()) {
        // Much of the list: walk its order and keep what belongs.
        std::vector<char> member(order.size(), 0);
        for (int i : items)
            member[size_t(i)] = 1;
        for (int i : order)
            if (member[size_t(i)]) out.push_back(i);
    } else {
        out = items;
        std::sort(out.begin(), out.end(), [&](int a, int b) { return rank[size_t(a)] < rank[size_t(b)]; });
    }
    return out;
}

std::vector<char> TitleBrowse::matching(const CatalogIndex::SearchText &names,
                                        const QList<QByteArray> &words) {
    const size_t count = names.starts.empty() ? 0 : names.starts.size() - 1;
    std::vector<char> hit(count, 0);
    if (words.isEmpty()) {
        std::fill(hit.begin(), hit.end(), 1);
        return hit;
    }
    const QByteArray *anchor = &words.first();
    for (const QByteArray &w : words)
        if (w.size() > anchor->size()) anchor = &w;
    const char *text = names.text.constData();
    const char *end = text + names.text.size();
    size_t item = 0;
    for (const char *p = text; p < end && item < count;) {
        p = CatalogIndex::findBytes(p, size_t(end - p), anchor->constData(), size_t(anchor->size()));
        if (!p) break;
        const quint32 at = quint32(p - text);
        // With starts 0, 5, 9, a match at 6 moves on to item 1, whose text is bytes 5 to 7; byte 8
        // is the separator.
        while (item < count && names.starts[item + 1] <= at)
            ++item;
        if (item >= count) break;
        // A word holds no white space, so a match never runs into the next title.
        const quint32 from = names.starts[item], to = names.starts[item + 1] - 1;
        hit[item] = words.size() == 1 || holdsAll(QByteArrayView(text + from, qsizetype(to - from)), words);
        // One match settles a title, so the scan resumes at the next one.
        p = text + names.starts[item + 1];
        ++item;
    }
    return hit;
}
