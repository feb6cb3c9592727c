#pragma once
// A playlist line's catalogue: the entries of a playlist (m3u_reader.h)
// sorted into the app's own records, so that every screen, index and cache
// rule of an Xtream line applies unchanged.
//
// Kinds, in this order: an Xtream-style path ("/movie/…" a film, "/series/…"
// an episode, "/live/…" or a bare "/user/pass/id" a channel, unless that id
// has a container's extension); else a container's extension (mp4, mkv,
// avi, mov, m4v, webm) makes a film, or an episode when the name carries a
// season-episode mark (S01E02, S01 E02, 1x02); else a channel (a radio
// entry is always one). Episodes of one group
// whose names agree before the mark make one series. Categories keep the
// order of first appearance, per kind; the first entry of an address wins
// over later copies.
//
// A playlist has no ids of its own, so every id comes from a hash of what
// names the item (the address; a series' group and name; a category's
// group), the same on every load: favourites and resume points kept by id
// survive a refresh of the list.
//
// Episodes are what a big line is mostly made of (1.5 million of 1.7 in the
// biggest seen), and no screen needs them until a series is opened, so they
// are not records but rows of a compact store: the texts in UTF-8 blocks,
// addresses and pictures split after their last "/" with the folder part
// kept once.

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/export.h"
#include "core/models.h"

struct M3uEntry;
class QIODevice;

class MIRAVO_EXPORT PlaylistEpisodes {
public:
    PlaylistEpisodes();
    ~PlaylistEpisodes();
    PlaylistEpisodes(const PlaylistEpisodes &) = delete;
    PlaylistEpisodes &operator=(const PlaylistEpisodes &) = delete;

    qsizetype episodeCount() const { return m_rowCount; }
    int seriesCount() const { return int(m_series.size()); }
    QList<qint64> seriesIds() const; // in order of first appearance
    // Episodes of the series with that id; 0 for an unknown one.
    int episodeCount(qint64 seriesId) const;
    // The seasons and episodes of the series with that id, as a series page
    // shows them: seasons by number, episodes by their number (ties in list
    // order). None for an unknown id.
    std::optional<SeriesInfo> seriesInfo(qint64 seriesId) const;

    // The store as bytes, and back. read() checks every count, offset and
    // length it will use later, so a damaged file reads as none.
    bool write(QIODevice &out) const;
    static std::unique_ptr<PlaylistEpisodes> read(QIODevice &in);

    // ---- building (PlaylistBuilder)
    // A new series; its index.
    int addSeries(qint64 id, std::string_view name);
    void addEpisode(int series, int season, int episode, std::string_view name, std::string_view url,
                    std::string_view logo, std::string_view userAgent, std::string_view referrer);
    // The next number for an episode without a mark.
    int nextUnmarked(int series) { return ++m_series[size_t(series)].unmarked; }

private:
    struct Row {
        quint16 season;
        quint16 episode;
        quint32 next;    // the series' next row, or none
        quint32 headers; // 0: none
        quint32 text;    // where its texts start
    };
    struct SeriesSlot {
        qint64 id;
        quint32 name;  // text offset
        quint32 cover; // text offset of the first picture of its episodes, or none
        quint32 first;
        quint32 last;
        quint32 count;
        quint32 unmarked;
    };
    struct Headers {
        std::string userAgent, referrer;
    };
    struct TextHash {
        using is_transparent = void;
        size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };
    using Interned = std::unordered_map<std::string, quint32, TextHash, std::equal_to<>>;

    static constexpr quint32 none = 0xFFFFFFFFu;
    static constexpr int rowBits = 16;
    static constexpr int textBits = 22; // 4 MiB blocks

    Row &row(quint32 i) { return m_rows[i >> rowBits][i & ((1u << rowBits) - 1)]; }
    const Row &row(quint32 i) const { return m_rows[i >> rowBits][i & ((1u << rowBits) - 1)]; }
    // Room for `bytes` more text in one block; the offset they will start at.
    quint32 reserveText(size_t bytes);
    void putVarint(quint64 v);
    void putBytes(std::string_view s);
    quint32 dirOf(std::string_view dir);
    // Writes an address (its folder's index, then the rest) at the end of
    // the texts.
    void putAddress(std::string_view address);
    // Reading texts back; false when an offset or length leaves its block.
    struct Cursor;
    bool text(Cursor &c, std::string &out) const;
    bool varint(Cursor &c, quint64 &v) const;
    bool address(Cursor &c, std::string &out) const;
    // Whether the address written at `offset` is `address`.
    bool isAddress(quint32 offset, std::string_view address) const;

    std::vector<std::unique_ptr<Row[]>> m_rows;
    quint32 m_rowCount = 0;
    struct Block {
        std::unique_ptr<char[]> bytes;
        quint32 used = 0;
    };
    std::vector<Block> m_text;
    std::vector<std::string> m_dirs; // 0 is the empty folder
    Interned m_dirIndex;
    std::vector<Headers> m_headers; // 0 is none
    Interned m_headerIndex;
    std::vector<SeriesSlot> m_series;
    QHash<qint64, int> m_seriesById;
};

// What only a playlist line's catalogue has (ParsedCatalog::playlist).
struct MIRAVO_EXPORT PlaylistExtras {
    std::shared_ptr<const PlaylistEpisodes> episodes;
    QStringList guideUrls; // the header's guide addresses, in order
};

// Sorts entries into records as they arrive; finish() hands the catalogue.
class MIRAVO_EXPORT PlaylistBuilder {
public:
    PlaylistBuilder();
    ~PlaylistBuilder();
    PlaylistBuilder(const PlaylistBuilder &) = delete;
    PlaylistBuilder &operator=(const PlaylistBuilder &) = delete;

    void add(const M3uEntry &entry);
    qint64 entries() const { return m_entries; }
    qint64 duplicates() const { return m_duplicates; }
    // The six lists and the extras. Once; the builder is empty afterwards.
    ParsedCatalog finish(QStringList guideUrls);

private:
    struct State;
    std::unique_ptr<State> m;
    qint64 m_entries = 0;
    qint64 m_duplicates = 0;
};

namespace Playlist {

enum class Kind { channel, film, episode };

// A season-episode mark in a name: where it starts and ends, and its numbers.
struct Mark {
    size_t start = 0;
    size_t end = 0;
    int season = 0;
    int episode = 0;
};

MIRAVO_EXPORT Kind kindOf(std::string_view url, std::string_view name, bool radio = false);
MIRAVO_EXPORT std::optional<Mark> findMark(std::string_view name);
// The series an episode belongs to: its name before the mark, without the
// separators around it.
MIRAVO_EXPORT std::string_view seriesNameOf(std::string_view name, const Mark &mark);
// The address's file extension, lower case ("" when it has none).
MIRAVO_EXPORT QString extensionOf(std::string_view url);
// 64 bits of a stable hash (never to change: ids are made from it).
MIRAVO_EXPORT quint64 hash(std::string_view text);
// An id made from the text: above 0 and below 2^52, so that it stays exact
// as a JSON number and in QML.
MIRAVO_EXPORT qint64 idOf(std::string_view text);

// The name of the category that takes the entries without a group.
MIRAVO_EXPORT const QString &ungroupedName();

} // namespace Playlist
