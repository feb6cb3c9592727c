/*
 * Turns a panel's JSON answers into catalogue, detail and guide records, and packs the texts of a
 * stream source into one buffer. Big channel, movie and series lists go from raw text to the
 * catalogue parser, while categories and the detail records are read here from a document that is
 * already parsed. Wrongly shaped containers give empty lists or blank fields rather than errors.
 * Series details and guide listings are also sorted here, so callers get them in order.
 */
#include "core/models.h"

#include "core/catalog_parse.h"

#include <QStringDecoder>
#include <algorithm>

namespace {
// The list readers share the catalogue's fast reader (catalog_parse.h), which
// gives what fromNode gives on every element of the whole document.
QByteArray bytesOf(std::string_view text) {
    // The array borrows the caller's bytes without copying them, so text must outlive every use of
    // the array.
    return QByteArray::fromRawData(text.data(), qsizetype(text.size()));
}
} // namespace

StreamSource::StreamSource(QByteArrayView url, QByteArrayView userAgent, QByteArrayView referrer,
                           QByteArrayView catchupSource) {
    const QByteArrayView parts[] = {url, userAgent, referrer, catchupSource};
    int last = -1;
    // Finds the last text that is set; unset ones before it still take a place, because a text is
    // later found by counting separators.
    for (int i = 0; i < 4; ++i)
        if (!parts[i].isEmpty()) last = i;
    if (last < 0) return;
    // One separator stands before each part but the first, so there are exactly `last` of them.
    // With the address "abc" and the referrer "xy", last is 2 and size is 2 + 3 + 0 + 2 = 7: abc,
    // NUL, NUL, xy.
    qsizetype size = last;
    for (int i = 0; i <= last; ++i)
        size += parts[i].size();
    m_packed.reserve(size);
    for (int i = 0; i <= last; ++i) {
        if (i) m_packed.append('\0');
        const QByteArrayView p = parts[i];
        if (p.indexOf('\0') < 0) {
            m_packed.append(p);
            continue;
        }
        for (char c : p)
            if (c) m_packed.append(c);
    }
}

// The temporary UTF-8 arrays live until the delegated constructor returns, which is long enough
// because it copies their bytes.
StreamSource::StreamSource(const QString &url, const QString &userAgent, const QString &referrer,
                           const QString &catchupSource)
    : StreamSource(QByteArrayView(url.toUtf8()), QByteArrayView(userAgent.toUtf8()),
                   QByteArrayView(referrer.toUtf8()), QByteArrayView(catchupSource.toUtf8())) {}

// Skips index separators and returns what stands before the next one, or the rest. In abc, NUL,
// NUL, xy, part 1 is empty, part 2 is "xy", and part 3 is empty because the separators run out.
// The view points into m_packed, so it must not be used after this object is changed or destroyed.
QByteArrayView StreamSource::part(int index) const {
    QByteArrayView rest(m_packed);
    for (int i = 0; i < index; ++i) {
        const qsizetype nul = rest.indexOf('\0');
        if (nul < 0) return {};
        rest = rest.sliced(nul + 1);
    }
    const qsizetype nul = rest.indexOf('\0');
    return nul < 0 ? rest : rest.first(nul);
}

QList<Category> Category::listFrom(const Json &decoded) {
    QList<Category> out;
    if (!decoded.is_array()) return out;
    for (const Json &e : decoded)
        if (e.is_object()) out.append(fromNode(JsonNode(e)));
    return out;
}

QList<Category> Category::listFrom(const SimdNode &decoded) {
    QList<Category> out;
    // The error test must come first: value_unsafe does no check of its own.
    if (decoded.error() || !decoded.value_unsafe().is_array()) return out;
    // The array is taken by value: a range over get_array().value_unsafe()
    // would refer into a result that is gone before the loop starts.
    const simdjson::dom::array list = decoded.value_unsafe().get_array().value_unsafe();
    for (simdjson::dom::element e : list)
        if (e.is_object()) out.append(fromNode(SimdNode(simdjson::dom::element(e))));
    return out;
}

QList<LiveChannel> LiveChannel::listFrom(std::string_view text) {
    return CatalogParse::live(bytesOf(text));
}
QList<Movie> Movie::listFrom(std::string_view text) {
    return CatalogParse::movies(bytesOf(text));
}
QList<Series> Series::listFrom(std::string_view text) {
    return CatalogParse::series(bytesOf(text));
}

// The keys are ones Series::fromNode reads, so a stored object can go back through it; is_recent
// is extra. The id and the modification time are written as text, num as a number.
Json Series::toRecentJson() const {
    Json j = Json::object();
    j["num"] = num;
    j["name"] = name.toStdString();
    j["series_id"] = QString::number(id).toStdString();
    j["cover"] = cover.toStdString();
    j["plot"] = plot.toStdString();
    j["genre"] = genre.toStdString();
    j["releaseDate"] = releaseDate.toStdString();
    j["last_modified"] = QString::number(lastModified).toStdString();
    j["rating"] = rating.toStdString();
    j["category_id"] = categoryId.toStdString();
    j["is_recent"] = true;
    return j;
}

namespace {
// An "info" that is missing or not an object becomes an empty node, so callers can look up fields
// without testing its shape first.
JsonNode infoOf(const Json &answer) {
    JsonNode info = JsonNode(answer)["info"];
    return info.get() && info.get()->is_object() ? info : JsonNode();
}
} // namespace

VodInfo VodInfo::fromJson(const Json &answer) {
    const JsonNode i = infoOf(answer);
    VodInfo v;
    v.plot = asStr(orElse(i["plot"], i["description"]));
    v.cast = asStr(orElse(i["cast"], i["actors"]));
    v.director = asStr(i["director"]);
    v.genre = asStr(i["genre"]);
    v.releaseDate = asStr(orElse(orElse(i["releasedate"], i["release_date"]), i["releaseDate"]));
    v.duration = asStr(i["duration"]);
    v.rating = asStr(i["rating"]);
    v.backdrop = firstImage(i["backdrop_path"]);
    v.movieImage = asStr(orElse(i["movie_image"], i["cover_big"]));
    v.youtubeTrailer = asStr(i["youtube_trailer"]);
    return v;
}

Episode Episode::fromJson(const Json &object) {
    const JsonNode o(object);
    JsonNode info = o["info"];
    // Only the three fields taken from info depend on its shape; the episode itself is kept
    // without it.
    if (!info.get() || !info.get()->is_object()) info = JsonNode();
    Episode e;
    e.id = asInt(o["id"]);
    e.episodeNum = asInt(o["episode_num"]);
    e.title = asStr(o["title"]);
    e.containerExtension = asStr(o["container_extension"]);
    if (e.containerExtension.isEmpty()) e.containerExtension = QStringLiteral("mp4");
    e.plot = asStr(info["plot"]);
    e.movieImage = asStr(info["movie_image"]);
    e.duration = asStr(info["duration"]);
    return e;
}

bool SeriesInfo::seasonLess(const QString &a, const QString &b) {
    bool okA = false, okB = false;
    // The conversion also fails for empty text and for numbers beyond 64 bits, which then compare
    // as text. As integers "2" comes before "10"; as text it would come after.
    const qint64 ia = a.toLongLong(&okA);
    const qint64 ib = b.toLongLong(&okB);
    if (okA && okB) return ia < ib;
    return a < b; // UTF-16 code-unit order
}

SeriesInfo SeriesInfo::fromJson(const Json &answer) {
    SeriesInfo s;
    QMap<QString, QList<Episode>> map;
    QStringList order; // seasons in order of first appearance
    // Non-objects are turned away before the season is created, so no season is left without an
    // episode, and order holds each key of map once.
    auto add = [&](const QString &season, const Json &element) {
        if (!element.is_object()) return;
        auto it = map.find(season);
        if (it == map.end()) {
            it = map.insert(season, {});
            order.append(season);
        }
        it->append(Episode::fromJson(element));
    };

    const Json *e = JsonNode(answer)["episodes"].get();
    if (e && e->is_object()) {
        // In this shape the object's key names the season, and a "season" field inside an episode
        // is not consulted.
        for (auto it = e->begin(); it != e->end(); ++it) {
            if (!it.value().is_array()) continue;
            const QString season = QString::fromStdString(it.key());
            for (const Json &item : it.value())
                add(season, item);
        }
    } else if (e && e->is_array()) {
        // The array may hold lists of episodes, bare episodes or both. The season comes from each
        // episode, not from its position in the array.
        for (const Json &element : *e) {
            if (element.is_array()) {
                // The "1" never becomes a season: it is passed only with items that add rejects.
                for (const Json &item : element)
                    add(item.is_object() ? asStr(JsonNode(item)["season"]) : QStringLiteral("1"), item);
            } else if (element.is_object()) {
                add(asStr(JsonNode(element)["season"]), element);
            }
        }
    }

    // QMap keeps its keys in text order, "10" before "2", so this separate list carries the season
    // order.
    std::stable_sort(order.begin(), order.end(), &SeriesInfo::seasonLess);
    // A stable sort leaves episodes with equal numbers in the order the answer gave them.
    for (auto &list : map)
        std::stable_sort(list.begin(), list.end(),
                         [](const Episode &x, const Episode &y) { return x.episodeNum < y.episodeNum; });
    s.seasons = order;
    s.episodes = map;

    const JsonNode i = infoOf(answer);
    s.plot = asStr(i["plot"]);
    s.cast = asStr(i["cast"]);
    s.genre = asStr(i["genre"]);
    s.releaseDate = asStr(orElse(i["releaseDate"], i["release_date"]));
    s.rating = asStr(i["rating"]);
    s.backdrop = firstImage(i["backdrop_path"]);
    s.cover = asStr(i["cover"]);
    return s;
}

UserInfo UserInfo::fromJson(const Json &object) {
    const JsonNode o(object);
    UserInfo u;
    u.status = asStr(o["status"]);
    const qint64 exp = asInt(o["exp_date"]);
    // Values up to 100000, less than 28 hours after the epoch, leave expDate unset.
    if (exp > 100000) u.expDate = fromEpochSeconds(exp);
    u.maxConnections = asInt(o["max_connections"]);
    return u;
}

QString EpgEntry::guideText(const QString &raw) {
    // Strict decoding fails on a character outside the alphabet instead of skipping it, so the
    // spaces in "News at 9" mark it as plain text.
    const auto decoded =
        QByteArray::fromBase64Encoding(raw.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    // toLatin1 would map non-Latin-1 characters to '?', which is not Base64
    // either way; such a text is kept as sent.
    bool latin1 = true;
    for (QChar c : raw)
        if (c.unicode() > 0x7F) {
            latin1 = false;
            break;
        }
    if (!latin1 || !decoded) return raw;
    // Stateless makes a sequence cut off at the end count as an error rather than wait for more
    // input.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8.decode(*decoded);
    // Plain words can be valid Base64 too. "News" decodes to the bytes 35 EC 2C, which are not
    // UTF-8, so the word is returned unchanged.
    if (utf8.hasError()) return raw;
    return text.trimmed();
}

QList<EpgEntry> EpgEntry::listFrom(const Json &answer) {
    QList<EpgEntry> out;
    const Json *listings = JsonNode(answer)["epg_listings"].get();
    if (!listings || !listings->is_array()) return out;
    for (const Json &element : *listings) {
        if (!element.is_object()) continue;
        const JsonNode o(element);
        const qint64 start = asInt(o["start_timestamp"]);
        const qint64 stop = asInt(o["stop_timestamp"]);
        // Both times must be positive, but their order is not checked; progress copes with an end
        // before the start.
        if (start < 1 || stop < 1) continue;
        out.append({guideText(asStr(o["title"])), guideText(asStr(o["description"])), fromEpochSeconds(start),
                    fromEpochSeconds(stop)});
    }
    std::stable_sort(out.begin(), out.end(),
                     [](const EpgEntry &a, const EpgEntry &b) { return a.start < b.start; });
    return out;
}

double EpgEntry::progress(const QDateTime &now) const {
    const qint64 length = start.secsTo(end);
    // Covers an end at or before the start, and invalid times, for which secsTo gives 0; it also
    // prevents a division by zero.
    if (length < 1) return 0.0;
    const qint64 elapsed = start.secsTo(now);
    // 900 seconds into a 3600-second programme gives 0.25. The clamp holds the result at 0 before
    // the start and at 1 after the end.
    return std::clamp(double(elapsed) / double(length), 0.0, 1.0);
}
