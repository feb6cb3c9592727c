/*
 * Builds the answers as JSON text in memory, without reading anything from outside. generate()
 * passes one random generator by reference through the six builders, which append records with
 * num(), str() and appendString(). Since they all draw from the same sequence, adding, removing or
 * moving a single draw changes everything generated after it. Category lists and records are tied
 * together only by arithmetic: both sides number categories from 100 upwards.
 */
#pragma once
// A big line, generated deterministically: the six answers of a panel with
// 30,000 channels, 120,000 movies and 20,000 series, written the way PHP
// panels write them ("\/" for slashes, "\uXXXX" for every non-ASCII
// character, numbers now as numbers and now as text, nulls here and there,
// tagged copies of the same film).

#include <QByteArray>
#include <QString>
#include <array>
#include <cstdint>

namespace bigline {

// Each count may be zero: the divisions by a count sit inside loops that then never run, and the
// answer is an empty array.
struct Sizes {
    int live = 30000;
    int movies = 120000;
    int series = 20000;
    int liveCategories = 300;
    int movieCategories = 200;
    int seriesCategories = 80;
};

// The whole state is one 64-bit number, so a copy would repeat the same draws; the builders
// therefore take it by reference.
class Rng {
public:
    explicit Rng(uint64_t seed) : m_state(seed) {}
    uint64_t next() {
        // splitmix64
        uint64_t z = (m_state += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }
    // Gives 0 to n - 1. n must be above zero, since it is the divisor.
    int below(int n) { return int(next() % uint64_t(n)); }
    // chance(30) holds for the draws 0 to 29, so 0 never holds and 100 always does. Either way one
    // number is drawn.
    bool chance(int percent) { return below(100) < percent; }

private:
    uint64_t m_state;
};

// PHP's json_encode: "/" as "\/", non-ASCII as \uXXXX (surrogate pairs for
// characters outside the basic plane).
inline void appendString(QByteArray &out, const QString &s) {
    static const char hex[] = "0123456789abcdef";
    out.append('"');
    for (QChar qc : s) {
        const char16_t c = qc.unicode();
        // Quote and backslash lie inside the printable range, so they have to be caught before the
        // last branch copies them as they are.
        if (c == '"' || c == '\\') {
            out.append('\\').append(char(c));
        } else if (c == '/') {
            out.append("\\/");
        } else if (c < 0x20 || c > 0x7E) {
            out.append("\\u");
            out.append(hex[(c >> 12) & 15])
                .append(hex[(c >> 8) & 15])
                .append(hex[(c >> 4) & 15])
                .append(hex[c & 15]);
        } else {
            // Only 0x20 to 0x7E gets here, so the cast to char loses nothing.
            out.append(char(c));
        }
    }
    out.append('"');
}

// The array size is part of the type: a 49th word does not compile without changing it, while a
// shorter list would leave null pointers at the end.
inline const std::array<const char *, 48> &words() {
    static const std::array<const char *, 48> w = {
        "Amor",     "Noche", "Ciudad",   "Corazón", "León",     "Rey",      "Camino",  "Sombra",
        "Fuego",    "Río",   "Montaña",  "Misión",  "Rescate",  "Señora",   "Mar",     "Último",
        "Guerra",   "Paz",   "Destino",  "Secreto", "Verano",   "Invierno", "Ángel",   "Demonio",
        "Casa",     "Azul",  "Perdido",  "Héroe",   "Sueño",    "Tiempo",   "Familia", "Hermanos",
        "Venganza", "Lobo",  "Estrella", "Viaje",   "Tormenta", "Cazador",  "Reina",   "Isla",
        "Sangre",   "Oro",   "Leyenda",  "Pequeño", "Gigante",  "Fantasma", "Espía",   "Niños"};
    return w;
}

inline QString title(Rng &r, int minWords, int maxWords) {
    const auto &w = words();
    // Both limits are included: title(r, 1, 4) takes 1 + below(4), which is 1 to 4 words. maxWords
    // must not be less than minWords. Words are drawn independently, so one may appear twice in a
    // title.
    const int n = minWords + r.below(maxWords - minWords + 1);
    QString t;
    for (int i = 0; i < n; ++i) {
        if (i) t += QLatin1Char(' ');
        t += QString::fromUtf8(w[size_t(r.below(int(w.size())))]);
    }
    return t;
}

// Writes "stream_id":7 or "stream_id":"7" with equal chance. With sometimesText false nothing is
// drawn, so switching it also shifts all later values. The key is written unescaped and must be
// plain ASCII without quotes.
inline void num(QByteArray &out, const char *key, qint64 v, Rng &r, bool sometimesText = true) {
    out.append('"').append(key).append("\":");
    if (sometimesText && r.chance(50))
        out.append('"').append(QByteArray::number(v)).append('"');
    else
        out.append(QByteArray::number(v));
}

inline void str(QByteArray &out, const char *key, const QString &v) {
    out.append('"').append(key).append("\":");
    appendString(out, v);
}

inline QByteArray categories(Rng &r, int count, const char *prefix, int kidsEvery) {
    QByteArray out("[");
    static const char *genres[] = {"Deportes", "Noticias", "Cine",  "Documentales", "Música",  "Series",
                                   "Acción",   "Comedia",  "Drama", "Terror",       "Familia", "Anime"};
    for (int i = 0; i < count; ++i) {
        if (i) out.append(',');
        QString name;
        // At the default sizes each of the three lists gets eight INFANTIL names; for movies, 200
        // categories and every 25th give 0, 25, up to 175. kidsEvery must not be zero. These names
        // and the one at 5 draw no genre, so they use one random number fewer.
        if (i % kidsEvery == 0)
            name = QStringLiteral("%1 INFANTIL %2").arg(QString::fromUtf8(prefix)).arg(i);
        else if (i == 5)
            name = QStringLiteral("EVENTOS EN VIVO");
        else
            name = QStringLiteral("%1 | %2 %3")
                       .arg(QString::fromUtf8(prefix), QString::fromUtf8(genres[r.below(12)]))
                       .arg(i);
        out.append('{');
        // The ids run from 100 to 100 + count - 1, the same range from which live(), movies() and
        // series() compute theirs.
        num(out, "category_id", 100 + i, r);
        out.append(',');
        str(out, "category_name", name);
        out.append(",\"parent_id\":0}");
    }
    out.append(']');
    return out;
}

inline QByteArray live(Rng &r, const Sizes &s) {
    QByteArray out("[");
    // An estimate of the bytes per channel, to spare the buffer repeated growth; a wrong guess
    // costs time or memory but not correctness.
    out.reserve(s.live * 420);
    for (int i = 0; i < s.live; ++i) {
        if (i) out.append(',');
        out.append('{');
        out.append("\"num\":").append(QByteArray::number(i + 1)).append(',');
        str(out, "name", QStringLiteral("ES: %1 %2").arg(title(r, 1, 3)).arg(r.chance(40) ? "HD" : "FHD"));
        out.append(",\"stream_type\":\"live\",");
        num(out, "stream_id", i + 1, r);
        out.append(',');
        str(out, "stream_icon", QStringLiteral("http://logos.example-cdn.com/picons/channel_%1.png").arg(i));
        out.append(',');
        if (r.chance(10))
            out.append("\"epg_channel_id\":null");
        else
            str(out, "epg_channel_id", QStringLiteral("canal%1.es").arg(i));
        out.append(",\"added\":\"1650000000\",\"is_adult\":\"0\",");
        // Spreads the channels evenly and in blocks: with 30000 channels and 300 categories, 0 to
        // 99 get id 100, 100 to 199 get 101, and the last gets 399.
        const int cat = 100 + (i * s.liveCategories / s.live);
        num(out, "category_id", cat, r);
        out.append(",\"category_ids\":[").append(QByteArray::number(cat)).append("]");
        out.append(",\"custom_sid\":\"\",\"tv_archive\":0,\"direct_source\":\"\",\"tv_archive_duration\":0}");
    }
    out.append(']');
    return out;
}

inline QByteArray movies(Rng &r, const Sizes &s) {
    // Three of the eight entries are empty, so about 3 in 8 names carry no tag. Repeating an entry
    // is how its share is raised; below(8) must match the number of entries.
    static const char *tags[] = {"", "", "", " [4K]", " (LATINO)", " HD", " - Castellano", " [Subtitulada]"};
    static const char *exts[] = {"mkv", "mp4", "avi", ""};
    QByteArray out("[");
    out.reserve(s.movies * 480);
    // First read at i = 4, when it already holds the title of film 3.
    QString previous;
    for (int i = 0; i < s.movies; ++i) {
        if (i) out.append(',');
        // Every fifth film is another copy of the one before it.
        const QString base = (i % 5 == 4) ? previous : title(r, 1, 4);
        // A copy shares only the base title; its year, tag, id and poster are drawn or numbered
        // anew, so the full names of the two usually differ.
        previous = base;
        const int year = 1960 + r.below(64);
        const QString name =
            QStringLiteral("%1 (%2)%3").arg(base).arg(year).arg(QString::fromUtf8(tags[r.below(8)]));
        out.append('{');
        out.append("\"num\":").append(QByteArray::number(i + 1)).append(',');
        str(out, "name", name);
        out.append(',');
        str(out, "title", base);
        out.append(",\"year\":\"").append(QByteArray::number(year)).append("\",\"stream_type\":\"movie\",");
        // Starting at 100000 keeps movie ids apart from the channel ids, which run from 1 to 30000
        // at the default sizes.
        num(out, "stream_id", 100000 + i, r);
        out.append(',');
        // The file name is a number below 10^11 in base 36, so at most eight characters.
        str(out, "stream_icon",
            QStringLiteral("https://image.tmdb.org/t/p/w600_and_h900_bestv2/%1.jpg")
                .arg(r.next() % 100000000000ULL, 0, 36));
        // One rating in ten is null; the rest split evenly, so about 45% are numbers and 45% text.
        // A draw of 57 is written as 5.7, and the range is 0.0 to 9.9.
        out.append(',');
        if (r.chance(10))
            out.append("\"rating\":null");
        else if (r.chance(50))
            out.append("\"rating\":").append(QByteArray::number(r.below(100) / 10.0, 'f', 1));
        else
            out.append("\"rating\":\"").append(QByteArray::number(r.below(100) / 10.0, 'f', 1)).append('"');
        out.append(",\"rating_5based\":").append(QByteArray::number(r.below(50) / 10.0, 'f', 1)).append(',');
        num(out, "added", 1500000000 + qint64(r.below(200000000)), r);
        out.append(",\"is_adult\":\"0\",");
        // 600 movies in a row share a category at the default sizes. The product is computed in
        // int: the largest, 119999 * 200, is about 24 million, and much bigger sizes have to stay
        // below the int limit.
        const int cat = 100 + (i * s.movieCategories / s.movies);
        num(out, "category_id", cat, r);
        out.append(",\"category_ids\":[").append(QByteArray::number(cat)).append("],");
        str(out, "container_extension", QString::fromUtf8(exts[r.below(4)]));
        out.append(",\"custom_sid\":null,\"direct_source\":\"\",");
        if (r.chance(30))
            out.append("\"tmdb\":null");
        else
            num(out, "tmdb", r.below(900000), r);
        out.append('}');
    }
    out.append(']');
    return out;
}

inline QByteArray series(Rng &r, const Sizes &s) {
    QByteArray out("[");
    out.reserve(s.series * 900);
    for (int i = 0; i < s.series; ++i) {
        if (i) out.append(',');
        out.append('{');
        out.append("\"num\":").append(QByteArray::number(i + 1)).append(',');
        str(out, "name",
            QStringLiteral("%1%2").arg(title(r, 1, 3),
                                       r.chance(10) ? QStringLiteral(" (LATINO)") : QString()));
        out.append(',');
        num(out, "series_id", i + 1, r);
        out.append(',');
        str(out, "cover",
            QStringLiteral("https://image.tmdb.org/t/p/w600_and_h900_bestv2/%1.jpg")
                .arg(r.next() % 100000000000ULL, 0, 36));
        out.append(',');
        str(out, "plot",
            QStringLiteral("Una historia de %1 y %2 en la que %3 descubre que nada es lo que parece. "
                           "Temporada tras temporada, %4.")
                .arg(title(r, 2, 3), title(r, 1, 2), title(r, 1, 2), title(r, 3, 5)));
        out.append(',');
        str(out, "cast", QStringLiteral("%1, %2, %3").arg(title(r, 2, 2), title(r, 2, 2), title(r, 2, 2)));
        out.append(',');
        str(out, "director", title(r, 2, 2));
        out.append(',');
        str(out, "genre", QStringLiteral("Drama / Acción"));
        out.append(',');
        // The fixed digits keep every date valid: months are 01 to 09 and days 10 to 19, for
        // example 2004-03-15.
        str(out, "releaseDate",
            QStringLiteral("%1-0%2-1%3").arg(1990 + r.below(34)).arg(1 + r.below(9)).arg(r.below(10)));
        out.append(',');
        num(out, "last_modified", 1500000000 + qint64(r.below(200000000)), r);
        out.append(",\"rating\":\"").append(QByteArray::number(r.below(10))).append("\",\"rating_5based\":");
        out.append(QByteArray::number(r.below(5))).append(",\"backdrop_path\":[");
        appendString(
            out,
            QStringLiteral("https://image.tmdb.org/t/p/w1280/%1.jpg").arg(r.next() % 100000000000ULL, 0, 36));
        out.append("],\"youtube_trailer\":");
        if (r.chance(50))
            out.append("null");
        else
            out.append("\"dQw4w9WgXcQ\"");
        out.append(",\"episode_run_time\":\"45\",");
        // By the same spreading, 250 series in a row fall into each category at the default sizes.
        const int cat = 100 + (i * s.seriesCategories / s.series);
        num(out, "category_id", cat, r);
        out.append(",\"category_ids\":[").append(QByteArray::number(cat)).append("]}");
    }
    out.append(']');
    return out;
}

// The six answers by kind key.
struct Line {
    QByteArray liveCat, live, vodCat, vod, seriesCat, series;
    qint64 bytes() const {
        return liveCat.size() + live.size() + vodCat.size() + vod.size() + seriesCat.size() + series.size();
    }
};

// The order of the six calls is part of the result, because each builder continues the sequence
// where the one before stopped. Changing only the number of channels therefore also changes the
// movies and series that follow.
inline Line generate(const Sizes &s = {}, uint64_t seed = 20240601) {
    Rng r(seed);
    Line l;
    l.liveCat = categories(r, s.liveCategories, "TV", 40);
    l.live = live(r, s);
    l.vodCat = categories(r, s.movieCategories, "VOD", 25);
    l.vod = movies(r, s);
    l.seriesCat = categories(r, s.seriesCategories, "SERIES", 10);
    l.series = series(r, s);
    return l;
}

} // namespace bigline
