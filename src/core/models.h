#pragma once
// Immutable records made from the panel's JSON. Every field goes through the
// tolerant readers of json.h; a list reader skips elements that are not
// objects and never throws on a wrong shape.

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <array>
#include <memory>
#include <optional>

#include "core/export.h"
#include "core/json.h"

// Where an entry of a playlist plays from: its address and, when the entry
// set them, the user agent and referrer its server expects and the address
// pattern of its archive. Records of an Xtream line leave it empty: the
// session makes their addresses from the ids. The texts are kept as one
// UTF-8 buffer (the address, then each other text after a NUL, only as far
// as the last one set), so a record pays for one string whatever it holds;
// they are what most of a big playlist's memory goes to.
class MIRAVO_EXPORT StreamSource {
public:
    StreamSource() = default;
    // NUL bytes in the texts are dropped: they are the separator.
    explicit StreamSource(QByteArrayView url, QByteArrayView userAgent = {}, QByteArrayView referrer = {},
                          QByteArrayView catchupSource = {});
    explicit StreamSource(const QString &url, const QString &userAgent = {}, const QString &referrer = {},
                          const QString &catchupSource = {});

    bool isEmpty() const { return m_packed.isEmpty(); }
    QString url() const { return QString::fromUtf8(part(0)); }
    QString userAgent() const { return QString::fromUtf8(part(1)); }
    QString referrer() const { return QString::fromUtf8(part(2)); }
    QString catchupSource() const { return QString::fromUtf8(part(3)); }
    // The same as UTF-8, without a copy.
    QByteArrayView part(int index) const;
    bool operator==(const StreamSource &) const = default;

private:
    QByteArray m_packed;
};

struct MIRAVO_EXPORT Category {
    QString id;
    QString name;

    template <class N> static Category fromNode(const N &o) {
        return {asStr(o["category_id"]), asStr(o["category_name"]).trimmed()};
    }
    static QList<Category> listFrom(const Json &decoded);
    static QList<Category> listFrom(const SimdNode &decoded);
    bool operator==(const Category &) const = default;
};

struct MIRAVO_EXPORT LiveChannel {
    qint64 id = 0;
    qint64 num = 0;
    QString name;
    QString streamIcon;
    QString categoryId;
    // The channel's id in the line's XMLTV guide.
    QString epgChannelId;
    // Archive (catch-up): "tv_archive" 1 and "tv_archive_duration" days (some
    // panels send both as text).
    bool tvArchive = false;
    int tvArchiveDuration = 0;
    // A playlist entry's own address; empty on an Xtream line.
    StreamSource source;

    // Days of archive the channel offers; 0 when it has none.
    int archiveDays() const { return tvArchive && tvArchiveDuration > 0 ? tvArchiveDuration : 0; }

    template <class N> static LiveChannel fromNode(const N &o) {
        return {asInt(o["stream_id"]),
                asInt(o["num"]),
                asStr(o["name"]).trimmed(),
                asStr(o["stream_icon"]),
                asStr(o["category_id"]),
                asStr(o["epg_channel_id"]).trimmed(),
                asInt(o["tv_archive"]) == 1,
                archiveDuration(asInt(o["tv_archive_duration"])),
                {}};
    }
    // Days are clamped to what any panel keeps, so a hostile number cannot
    // overflow the window arithmetic built on it.
    static int archiveDuration(qint64 days) { return int(std::clamp<qint64>(days, 0, 365)); }
    static QList<LiveChannel> listFrom(std::string_view text);
    bool operator==(const LiveChannel &) const = default;
};

struct MIRAVO_EXPORT Movie {
    qint64 id = 0;
    QString name;
    QString streamIcon;
    QString categoryId;
    QString rating;
    QString containerExtension;
    qint64 added = 0;
    QString tmdb;
    StreamSource source; // as on LiveChannel

    template <class N> static Movie fromNode(const N &o) {
        QString ext = asStr(o["container_extension"]);
        if (ext.isEmpty()) ext = QStringLiteral("mp4");
        return {asInt(o["stream_id"]),
                asStr(o["name"]).trimmed(),
                asStr(o["stream_icon"]),
                asStr(o["category_id"]),
                asStr(o["rating"]),
                ext,
                asInt(o["added"]),
                asStr(orElse(o["tmdb_id"], o["tmdb"])),
                {}};
    }
    static QList<Movie> listFrom(std::string_view text);
    bool operator==(const Movie &) const = default;
};

struct MIRAVO_EXPORT Series {
    qint64 id = 0;
    qint64 num = 0;
    QString name;
    QString cover;
    QString categoryId;
    QString rating;
    QString plot;
    QString genre;
    QString releaseDate;
    qint64 lastModified = 0;

    template <class N> static Series fromNode(const N &o) {
        return {asInt(o["series_id"]),
                asInt(o["num"]),
                asStr(o["name"]).trimmed(),
                asStr(o["cover"]),
                asStr(o["category_id"]),
                asStr(o["rating"]),
                asStr(o["plot"]),
                asStr(o["genre"]),
                asStr(orElse(o["releaseDate"], o["release_date"])),
                asInt(o["last_modified"])};
    }
    static QList<Series> listFrom(std::string_view text);
    // The object the profile store keeps for a recently watched series.
    Json toRecentJson() const;
    bool operator==(const Series &) const = default;
};

struct MIRAVO_EXPORT VodInfo {
    QString plot, cast, director, genre, releaseDate, duration, rating, backdrop, movieImage, youtubeTrailer;
    static VodInfo fromJson(const Json &answer);
};

struct MIRAVO_EXPORT Episode {
    qint64 id = 0;
    qint64 episodeNum = 0;
    QString title;
    QString containerExtension;
    QString plot;
    QString movieImage;
    QString duration;
    StreamSource source; // as on LiveChannel
    static Episode fromJson(const Json &object);
};

struct MIRAVO_EXPORT SeriesInfo {
    QString plot, cast, genre, releaseDate, rating, backdrop, cover;
    QStringList seasons;
    QMap<QString, QList<Episode>> episodes;
    static SeriesInfo fromJson(const Json &answer);
    // Season keys in order: two integer keys compare as integers, anything
    // else as text.
    static bool seasonLess(const QString &a, const QString &b);
};

struct MIRAVO_EXPORT UserInfo {
    QString status;
    std::optional<QDateTime> expDate;
    qint64 maxConnections = 0;
    bool active() const { return status.isEmpty() || status.toLower() == QLatin1String("active"); }
    static UserInfo fromJson(const Json &object);
};

struct MIRAVO_EXPORT EpgEntry {
    QString title;
    QString description;
    QDateTime start;
    QDateTime end;
    // Share of the programme already shown at `now`, 0..1.
    double progress(const QDateTime &now) const;
    static QList<EpgEntry> listFrom(const Json &answer);
    // Guide texts come in Base64; plain text is kept as sent.
    static QString guideText(const QString &raw);
};

// The catalogue records hold only implicitly shared strings and numbers, so a
// list of them may move its items in memory without constructing them again
// (big lists then grow with realloc instead of copies).
Q_DECLARE_TYPEINFO(StreamSource, Q_RELOCATABLE_TYPE);
Q_DECLARE_TYPEINFO(Category, Q_RELOCATABLE_TYPE);
Q_DECLARE_TYPEINFO(LiveChannel, Q_RELOCATABLE_TYPE);
Q_DECLARE_TYPEINFO(Movie, Q_RELOCATABLE_TYPE);
Q_DECLARE_TYPEINFO(Series, Q_RELOCATABLE_TYPE);

struct PlaylistExtras;

// The six lists of one catalogue download or cache load.
struct MIRAVO_EXPORT ParsedCatalog {
    QList<Category> liveCategories;
    QList<Category> movieCategories;
    QList<Category> seriesCategories;
    QList<LiveChannel> live;
    QList<Movie> movies;
    QList<Series> series;
    // The kinds, in download order (live_cat, live, vod_cat, vod,
    // series_cat, series), whose text was not JSON at all (a cut or garbled
    // answer, or a cache file that went bad); their lists are empty. JSON of
    // another shape, such as a panel's error object, is not counted here.
    std::array<bool, 6> unreadable{};
    // What only a playlist line has (its series' episodes, its guide
    // addresses; playlist.h); null on an Xtream line.
    std::shared_ptr<const PlaylistExtras> playlist;
};

// Local date-time of whole seconds since the epoch.
inline QDateTime fromEpochSeconds(qint64 s) {
    return QDateTime::fromSecsSinceEpoch(s);
}
