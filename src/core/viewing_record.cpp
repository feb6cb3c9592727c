/*
 * Converts a viewing record between JSON and key/text pairs, fingerprints it and reconciles two
 * copies of it. The pairs hold raw text: list() parses one key's text on demand, and setList()
 * writes a list back as fresh text. Both merges walk keys() and match items by identityOf().
 * Without an agreed copy they form a union; with one, mergeItems() works out what either side
 * added, changed or removed. The fixed order of keys() also drives limited(), snapshot() and
 * hash(), so foreign keys play no part in those.
 */
#include "core/viewing_record.h"

#include <QCryptographicHash>
#include <QHash>
#include <QSet>
#include <algorithm>

#include "core/clock.h"

namespace {

std::string utf8(const QString &s) {
    return s.toStdString();
}

QString nameOf(const Json &item) {
    return asStr(JsonNode(item)["name"]);
}

// An item of a record list is known by its "name", or by its own text.
QString identityOf(const Json &item) {
    return item.is_object() ? nameOf(item) : asStr(JsonNode(item));
}

// The first item of each identity; items without one are not items.
QHash<QString, Json> itemsOf(const Json &list) {
    // The hash has no order of its own, so code that needs the list's order must walk the list
    // again, as the end of mergeItems() does.
    QHash<QString, Json> out;
    for (const Json &item : list) {
        const QString id = identityOf(item);
        if (!id.isEmpty() && !out.contains(id)) out.insert(id, item);
    }
    return out;
}

// Of two versions of one item changed on both sides, the one stamped later
// wins; without stamps, the first side's. Upload and pull put this
// computer's record first: its change was made after the panel's copy it is
// merged with was last seen here, and is mostly seconds old.
const Json &newer(const Json &a, const Json &b) {
    // The result is one of the two arguments by reference, never a copy: mergeItems() compares
    // addresses to learn which side won.
    if (a.is_object() && b.is_object()) {
        const Json *ta = JsonNode(a)["ts"].get();
        const Json *tb = JsonNode(b)["ts"].get();
        // Strictly later: 1000 against 1000 keeps the first side's. A stamp on just one side, or
        // one that is not a number, decides nothing.
        if (ta && tb && ta->is_number() && tb->is_number() && asInt(JsonNode(tb)) > asInt(JsonNode(ta)))
            return b;
    }
    return a;
}

// One list changed on both sides since `base`, item by item. Changed and
// added items come first (newest first within each side), then the items
// nobody touched, so that trimming the list to its cap drops old ones.
Json mergeItems(const Json &base, const Json &first, const Json &second) {
    // With base [A, B, C], first [D, A, B, C] and second [A, C]: D is new and so touched, B stands
    // unchanged on the first side alone and is dropped as removed by the second, A and C are
    // untouched. The result is [D, A, C].
    const QHash<QString, Json> was = itemsOf(base);
    const QHash<QString, Json> a = itemsOf(first);
    const QHash<QString, Json> b = itemsOf(second);
    struct Kept {
        Json item;
        bool touched; // differs from the agreed copy
        int side;     // whose version it is: 0 first, 1 second
    };
    QHash<QString, Kept> kept;
    for (const QHash<QString, Json> *from : {&a, &b})
        for (auto it = from->begin(); it != from->end(); ++it) {
            const QString &id = it.key();
            // An identity held by both sides was settled in the pass over the first; the second
            // pass adds what the second side alone holds.
            if (kept.contains(id)) continue;
            const auto inA = a.constFind(id), inB = b.constFind(id), inBase = was.constFind(id);
            const bool known = inBase != was.constEnd();
            int side = from == &a ? 0 : 1;
            if (inA != a.constEnd() && inB != b.constEnd()) {
                // A side equal to the agreed copy did not change, so the other side's version is
                // taken whatever the stamps say. When neither changed, side 1 is picked, but its
                // item equals the base and counts as untouched.
                if (known && *inA == *inBase)
                    side = 1;
                else if (known && *inB == *inBase)
                    side = 0;
                else
                    side = &newer(*inA, *inB) == &*inA ? 0 : 1;
            } else if (known && it.value() == *inBase) {
                // On one side only, as agreed: the other side removed it. (A
                // change made since on this side is kept.)
                continue;
            }
            // The iterator read here is valid: an item on one side keeps the side it was found on,
            // and one on both sides can be read from either.
            const Json &chosen = side == 0 ? *inA : *inB;
            kept.insert(id, {chosen, !known || chosen != *inBase, side});
        }
    // Each side's changes in that side's order, then what nobody touched.
    Json out = Json::array();
    const std::array<const Json *, 2> lists = {&first, &second};
    for (bool touched : {true, false})
        for (int side : {0, 1})
            for (const Json &item : *lists[size_t(side)]) {
                const auto k = kept.find(identityOf(item));
                // A touched item waits for the pass over the side whose version won and takes its
                // place from that list. Untouched items stand in both lists, so they follow the
                // first one's order.
                if (k == kept.end() || k->touched != touched || (touched && k->side != side)) continue;
                out.push_back(k->item);
                // Erasing lets an item out once, though it may stand in both lists or twice in
                // one.
                kept.erase(k);
            }
    return out;
}

} // namespace

ResumeEntry ResumeEntry::fromJson(const Json &object) {
    const JsonNode o(object);
    ResumeEntry e;
    e.name = asStr(o["name"]);
    e.lastPosition = asInt(o["last_position"]);
    e.pro = asInt(o["pro"]);
    e.tmdbId = asStr(o["tmdb_id"]);
    return e;
}

Json ResumeEntry::toJson() const {
    Json j = Json::object();
    j["last_position"] = lastPosition;
    j["name"] = utf8(name);
    j["pro"] = pro;
    j["tmdb_id"] = utf8(tmdbId);
    return j;
}

LastEpisode LastEpisode::fromJson(const Json &object) {
    const JsonNode o(object);
    LastEpisode e;
    e.seriesId = asInt(o["series_id"]);
    e.seriesName = asStr(o["series_name"]);
    // toSyncJson() writes the series name under both keys; an object that has "name" alone is
    // still read.
    if (e.seriesName.isEmpty()) e.seriesName = asStr(o["name"]);
    e.cover = asStr(o["cover"]);
    e.season = asStr(o["season"]);
    e.episodeId = asInt(o["episode_id"]);
    e.episodeNum = asInt(o["episode_num"]);
    e.title = asStr(o["title"]);
    e.ext = asStr(o["ext"]);
    e.key = asStr(o["key"]);
    const Json *done = o["done"].get();
    // Takes the JSON value true itself: a missing value, the number 1 or the text "true" reads as
    // false.
    e.done = done && done->is_boolean() && done->get<bool>();
    return e;
}

Json LastEpisode::toJson() const {
    Json j = Json::object();
    j["series_id"] = seriesId;
    j["series_name"] = utf8(seriesName);
    j["cover"] = utf8(cover);
    j["season"] = utf8(season);
    j["episode_id"] = episodeId;
    j["episode_num"] = episodeNum;
    j["title"] = utf8(title);
    j["ext"] = utf8(ext);
    j["key"] = utf8(key);
    return j;
}

Json LastEpisode::toSyncJson(bool doneFlag) const {
    Json j = Json::object();
    j["name"] = utf8(seriesName);
    const Json local = toJson();
    for (auto it = local.begin(); it != local.end(); ++it)
        j[it.key()] = it.value();
    j["done"] = doneFlag;
    // This is the stamp newer() compares when both sides changed the same series. It is taken at
    // the call, so the same episode written again later gives a different text, and with it a
    // different hash().
    j["ts"] = Clock::nowMs();
    return j;
}

const std::array<QString, 6> &ViewingRecord::keys() {
    static const std::array<QString, 6> k = {vodResumeKey,  episodeResumeKey, vodFavsKey,
                                             seriesFavsKey, seriesRecentKey,  seriesLastKey};
    return k;
}

bool ViewingRecord::contains(const QString &key) const {
    return std::any_of(m_entries.begin(), m_entries.end(), [&](const auto &e) { return e.first == key; });
}

// An absent key and a key with empty text look the same here; callers that must tell them apart
// ask contains() first.
QString ViewingRecord::value(const QString &key) const {
    for (const auto &e : m_entries)
        if (e.first == key) return e.second;
    return QString();
}

// Keeps keys unique and a replaced key in its place. Order counts for ==, which compares the pairs
// in sequence, but not for hash().
void ViewingRecord::insert(const QString &key, const QString &text) {
    for (auto &e : m_entries)
        if (e.first == key) {
            e.second = text;
            return;
        }
    m_entries.append({key, text});
}

Json ViewingRecord::toJson() const {
    Json j = Json::object();
    for (const auto &e : m_entries)
        j[utf8(e.first)] = utf8(e.second);
    return j;
}

ViewingRecord ViewingRecord::fromJson(const Json &value) {
    ViewingRecord r;
    if (!value.is_object()) return r;
    for (auto it = value.begin(); it != value.end(); ++it)
        r.insert(QString::fromStdString(it.key()), asStr(JsonNode(&it.value())));
    return r;
}

ViewingRecord ViewingRecord::limited() const {
    ViewingRecord r;
    for (const QString &k : keys())
        if (contains(k)) r.insert(k, value(k));
    return r;
}

// Hands out a parsed copy: changes to it reach the record through setList(), which replaces the
// key's whole text.
Json ViewingRecord::list(const QString &key) const {
    const QString text = value(key);
    if (text.isEmpty()) return Json::array();
    std::optional<Json> list = parseJson(text);
    if (!list || !list->is_array()) return Json::array();
    return std::move(*list);
}

void ViewingRecord::setList(const QString &key, const Json &list) {
    insert(key, jsonText(list));
}

QStringList ViewingRecord::names(const QString &key) const {
    QStringList out;
    for (const Json &item : list(key)) {
        const QString name = asStr(JsonNode(item));
        if (!name.isEmpty()) out.append(name);
    }
    return out;
}

QList<ResumeEntry> ViewingRecord::resumes(const QString &key) const {
    QList<ResumeEntry> out;
    for (const Json &item : list(key))
        if (item.is_object()) out.append(ResumeEntry::fromJson(item));
    return out;
}

// limited() keeps a key held with empty text and this drops it, so in that case the two have
// different hashes.
ViewingRecord ViewingRecord::snapshot() const {
    ViewingRecord out;
    for (const QString &k : keys()) {
        const QString v = value(k);
        if (!v.isEmpty()) out.insert(k, v);
    }
    return out;
}

// The texts are hashed as they stand, unparsed: "[]" and "[ ]" are the same list but give
// different hashes.
QString ViewingRecord::hash() const {
    Json j = Json::object();
    for (const QString &k : keys())
        if (contains(k)) j[utf8(k)] = utf8(value(k));
    return QString::fromLatin1(
        QCryptographicHash::hash(jsonText(j).toUtf8(), QCryptographicHash::Sha256).toHex());
}

bool ViewingRecord::isBlank() const {
    for (const QString &k : keys()) {
        const QString v = value(k);
        if (!(v.isEmpty() || v == QLatin1String("[]") || v == QLatin1String("null"))) return false;
    }
    return true;
}

ViewingRecord ViewingRecord::merge(const ViewingRecord &first, const ViewingRecord &second) {
    ViewingRecord out;
    for (const QString &k : keys()) {
        const Json a = first.list(k);
        const Json b = second.list(k);
        // A key whose list is empty on both sides is left out, not written as "[]".
        if (a.empty() && b.empty()) continue;
        QSet<QString> seen;
        Json list = Json::array();
        for (const Json *side : {&a, &b})
            for (const Json &item : *side) {
                // For first ["A", "B"] and second ["B", "C"] the list becomes ["A", "B", "C"]: the
                // second side's B is already seen and skipped.
                const QString identity = identityOf(item);
                if (identity.isEmpty() || seen.contains(identity)) continue;
                seen.insert(identity);
                list.push_back(item);
            }
        out.setList(k, list);
    }
    return out;
}

ViewingRecord ViewingRecord::merge(const ViewingRecord &first, const ViewingRecord &second,
                                   const std::optional<ViewingRecord> &agreed) {
    if (!agreed) return merge(first, second);
    ViewingRecord out;
    for (const QString &k : keys()) {
        const Json a = first.list(k);
        const Json b = second.list(k);
        if (a.empty() && b.empty()) continue;
        // Lists are compared parsed, so a difference in spacing is no change. Where one side is
        // unchanged, the other's raw text is copied without being rewritten: an absent key stays
        // absent, and a list emptied to "[]" stays empty.
        const Json base = agreed->list(k);
        // A list only one side touched is that side's, exactly as it is.
        if (a == base) {
            if (second.contains(k)) out.insert(k, second.value(k));
        } else if (b == base) {
            if (first.contains(k)) out.insert(k, first.value(k));
        } else {
            // A key the agreed copy lacks gives an empty base, so the items of both sides count as
            // added and none as removed.
            out.setList(k, mergeItems(base, a, b));
        }
    }
    return out;
}
