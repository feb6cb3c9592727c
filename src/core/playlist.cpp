/*
 * Turns playlist entries into a catalogue of channels, films and series, and keeps the episodes in
 * a compact byte store that can be saved and loaded. PlaylistBuilder::add() drops repeated
 * addresses, sorts each entry with Playlist::kindOf() and hands episodes to PlaylistEpisodes,
 * where the rows of a series form a linked list and their texts lie in shared blocks. seriesInfo()
 * decodes them on demand. Ids are hashes of addresses and names, so they do not depend on list
 * order. addEpisode() and seriesInfo() share one record layout, write() and read() one file
 * layout; each pair has to change together.
 */
#include "core/playlist.h"

#include <QIODevice>
#include <QSet>
#include <QtEndian>
#include <algorithm>
#include <cstring>

#include "core/m3u_reader.h"

namespace {

using sv = std::string_view;

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// Letters and digits of ASCII, and every byte of a multi-byte character
// (a mark inside a word of another script is no mark either).
bool isWordByte(char c) {
    const auto u = static_cast<unsigned char>(c);
    // Setting bit 32 lowers an ASCII letter, and the unsigned subtraction puts a to z at 0 to 25;
    // smaller values wrap to huge ones, so one comparison checks both ends.
    return isDigit(c) || unsigned((u | 32) - 'a') < 26u || u >= 0x80;
}

QString fromUtf8(sv s) {
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

QByteArrayView bytes(sv s) {
    return QByteArrayView(s.data(), qsizetype(s.size()));
}

// The path of an address: after "scheme://host", up to "?" or "#"; a local
// path is its own path.
sv pathOf(sv url) {
    const size_t scheme = url.find("://");
    if (scheme != sv::npos) {
        // Looks for "?" and "#" as well, so that a host followed directly by a query gives an
        // empty path and not a slash found inside the query.
        const size_t slash = url.find_first_of("/?#", scheme + 3);
        url = slash == sv::npos ? sv() : url.substr(slash);
    }
    const size_t q = url.find_first_of("?#");
    return q == sv::npos ? url : url.substr(0, q);
}

// "12345" or "12345.ts": a stream id as the last piece of an Xtream path.
bool isIdPiece(sv s) {
    size_t i = 0;
    while (i < s.size() && isDigit(s[i]))
        ++i;
    if (i == 0) return false;
    if (i == s.size()) return true;
    // The dot needs something after it, and only word bytes: "12.ts" passes, "12." and "12.a.b" do
    // not.
    if (s[i] != '.' || i + 1 == s.size()) return false;
    for (size_t j = i + 1; j < s.size(); ++j)
        if (!isWordByte(s[j])) return false;
    return true;
}

bool isContainer(sv ext) {
    static const sv containers[] = {"mp4", "mkv", "avi", "mov", "m4v", "webm"};
    for (sv c : containers)
        if (M3u::equalsNoCase(ext, c)) return true;
    return false;
}

// The extension of a path's last piece, as written.
sv extensionView(sv path) {
    const size_t slash = path.find_last_of("/\\");
    const sv last = slash == sv::npos ? path : path.substr(slash + 1);
    const size_t dot = last.rfind('.');
    // No dot, a trailing dot or more than eight bytes after the dot means no extension. Only the
    // last piece is searched, so a dot in a folder name does not count.
    if (dot == sv::npos || dot + 1 >= last.size() || last.size() - dot - 1 > 8) return {};
    return last.substr(dot + 1);
}

// 64-bit words of the text, little-endian on every machine.
quint64 load64(const char *p) {
    quint64 w;
    // Copied rather than cast, because the text may start at any address and a cast could be an
    // unaligned read.
    std::memcpy(&w, p, 8);
    return qFromLittleEndian(w);
}

quint64 fold(quint64 a, quint64 b) {
    // unsigned __int128 is an extension of GCC and Clang for 64-bit targets.
    const unsigned __int128 r = static_cast<unsigned __int128>(a) * b;
    return quint64(r) ^ quint64(r >> 64);
}

// Each step can be undone (a shifted xor, a product with an odd number), so two different inputs
// never come out equal.
quint64 finalMix(quint64 h) {
    h ^= h >> 33;
    h *= 0xFF51AFD7ED558CCDULL;
    h ^= h >> 33;
    h *= 0xC4CEB9FE1A85EC53ULL;
    h ^= h >> 33;
    return h;
}

// Takes the top 52 bits, so an id is positive and fits a double exactly. Zero is moved to 1, which
// leaves 0 free of real items.
qint64 idFromHash(quint64 h) {
    const qint64 id = qint64((h >> 12) & ((quint64(1) << 52) - 1));
    return id > 0 ? id : 1;
}

// Skips spaces and one plus, then reads digits and ignores the rest: " +7 d" gives 7, while "-3"
// and "abc" give 0.
int parsePositive(sv s, int cap) {
    // Twelve characters stay far below the limit of 64 bits, so the sum cannot overflow before the
    // cap is applied.
    s = s.substr(0, std::min<size_t>(s.size(), 12));
    qint64 v = 0;
    size_t i = 0;
    while (i < s.size() && s[i] == ' ')
        ++i;
    if (i < s.size() && s[i] == '+') ++i;
    const size_t from = i;
    while (i < s.size() && isDigit(s[i]))
        v = v * 10 + (s[i++] - '0');
    if (i == from) return 0;
    return int(std::min<qint64>(v, cap));
}

bool saysYes(sv s) {
    return M3u::equalsNoCase(s, "true") || s == "1" || M3u::equalsNoCase(s, "yes");
}

// Not the opposite of saysYes(): a word such as "default" is neither, and add() takes a catch-up
// attribute holding it as an archive. Empty counts as no, so an entry without the attribute gets
// none from it.
bool saysNo(sv s) {
    return s.empty() || M3u::equalsNoCase(s, "no") || M3u::equalsNoCase(s, "false") || s == "0" ||
           M3u::equalsNoCase(s, "disabled");
}

// A set of 64-bit hashes (open addressing), a fraction of a node-based
// set's memory on a list of millions.
class HashSet {
public:
    // False when it was already there.
    bool insert(quint64 h) {
        // Zero marks a free slot, so a zero hash is stored as 1 and shares that value.
        if (h == 0) h = 1;
        // Growing before the table passes half full keeps free slots in it; the probe loop below
        // relies on one to end. The first insert also comes through here, as the table starts
        // empty.
        if ((m_used + 1) * 2 > m_slots.size()) grow();
        const size_t mask = m_slots.size() - 1;
        for (size_t i = size_t(h) & mask;; i = (i + 1) & mask) {
            if (m_slots[i] == h) return false;
            if (m_slots[i] == 0) {
                m_slots[i] = h;
                ++m_used;
                return true;
            }
        }
    }

private:
    void grow() {
        std::vector<quint64> old = std::move(m_slots);
        // Sizes start at 16384 and double, so they stay powers of two; `h & mask` works as a
        // remainder only because of that.
        m_slots.assign(std::max<size_t>(old.size() * 2, 1 << 14), 0);
        const size_t mask = m_slots.size() - 1;
        for (quint64 h : old) {
            if (!h) continue;
            size_t i = size_t(h) & mask;
            // No test for equal values is needed, as the old table held each one once.
            while (m_slots[i])
                i = (i + 1) & mask;
            m_slots[i] = h;
        }
    }
    std::vector<quint64> m_slots;
    size_t m_used = 0;
};

// With is_transparent and std::equal_to<>, maps can be searched by string_view without building a
// string. It works because the standard gives a string and a view of the same text the same hash.
struct TextHash {
    using is_transparent = void;
    size_t operator()(sv s) const { return std::hash<sv>{}(s); }
};
template <class V> using TextMap = std::unordered_map<std::string, V, TextHash, std::equal_to<>>;

} // namespace

// ---- the rules

quint64 Playlist::hash(std::string_view text) {
    // Each word goes through a full 64 x 64 -> 128 bit product folded in
    // half, so a change anywhere in it reaches every bit; then a final mix.
    // Fixed for good: ids come from it.
    const char *p = text.data();
    size_t n = text.size();
    // The length goes into the start value, so "ab" and "ab" followed by a zero byte differ
    // although their packed tails are equal.
    quint64 h = 0x9E3779B97F4A7C15ULL ^ (quint64(n) * 0xA0761D6478BD642FULL);
    while (n >= 8) {
        h = fold(h ^ load64(p), 0xE7037ED1A0B428DBULL);
        p += 8;
        n -= 8;
    }
    // The last 0 to 7 bytes are packed lowest first, in the byte order load64() uses. The round
    // after it runs even when nothing is left over.
    quint64 tail = 0;
    for (size_t i = 0; i < n; ++i)
        tail |= quint64(static_cast<unsigned char>(p[i])) << (8 * i);
    h = fold(h ^ tail ^ 0x589965CC75374CC3ULL, 0x8EBC6AF09C88C6E3ULL);
    return finalMix(h);
}

qint64 Playlist::idOf(std::string_view text) {
    return idFromHash(hash(text));
}

const QString &Playlist::ungroupedName() {
    static const QString s = QStringLiteral("Sin categoría");
    return s;
}

QString Playlist::extensionOf(std::string_view url) {
    const sv ext = extensionView(pathOf(url));
    QString out = fromUtf8(ext);
    return out.toLower();
}

// Returns the first mark of either form, as byte positions and numbers. "Show S01 E05" gives start
// 5, end 12, season 1, episode 5; "1x05" is the other form.
std::optional<Playlist::Mark> Playlist::findMark(std::string_view s) {
    const size_t n = s.size();
    for (size_t i = 0; i < n; ++i) {
        // A mark starts only where a word starts. In "1920x1080" the digits "19" are not followed
        // by x and the later positions lie inside the word, so a picture size is not read as a
        // mark.
        if (i > 0 && isWordByte(s[i - 1])) continue;
        const char c = s[i];
        if (c == 'S' || c == 's') {
            size_t j = i + 1;
            int season = 0, digits = 0;
            while (j < n && isDigit(s[j]) && digits < 3)
                season = season * 10 + (s[j++] - '0'), ++digits;
            // A fourth digit rejects the candidate instead of splitting the number: "S2024E1" is
            // no mark.
            if (digits == 0 || (j < n && isDigit(s[j]))) continue;
            size_t k = j;
            while (k < n && k - j < 2 && s[k] == ' ')
                ++k;
            if (k >= n || (s[k] != 'E' && s[k] != 'e')) continue;
            ++k;
            int episode = 0;
            digits = 0;
            while (k < n && isDigit(s[k]) && digits < 4)
                episode = episode * 10 + (s[k++] - '0'), ++digits;
            if (digits == 0 || (k < n && isDigit(s[k]))) continue;
            return Mark{i, k, season, episode};
        }
        if (isDigit(c)) {
            size_t j = i;
            int season = 0, digits = 0;
            while (j < n && isDigit(s[j]) && digits < 2)
                season = season * 10 + (s[j++] - '0'), ++digits;
            if (j >= n || (s[j] != 'x' && s[j] != 'X')) continue;
            size_t k = j + 1;
            int episode = 0;
            digits = 0;
            while (k < n && isDigit(s[k]) && digits < 3)
                episode = episode * 10 + (s[k++] - '0'), ++digits;
            // This form is stricter, since a digit, an x and a digit are common in names: "2x04"
            // is a mark, "2x4" has too few digits and "4x100m" runs on into a letter.
            if (digits < 2 || (k < n && isWordByte(s[k]))) continue;
            return Mark{i, k, season, episode};
        }
    }
    return std::nullopt;
}

// Takes what stands before the mark and strips separators from its end: "Show - S01E02" and "Show
// (S01E02)" both give "Show". Closing brackets stay, so "Show (2019) S01E02" keeps its year. A
// name that begins with the mark gives an empty view, for which add() has a fallback.
std::string_view Playlist::seriesNameOf(std::string_view name, const Mark &mark) {
    sv s = name.substr(0, mark.start);
    static constexpr sv separators = " \t-_|:.,([";
    while (!s.empty() && separators.find(s.back()) != sv::npos)
        s.remove_suffix(1);
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    return s;
}

// The rules run from the surest to the weakest: a telling folder name, the bare id form, the radio
// flag, then the file extension. A name is searched for a mark only when the address ends in a
// container's extension. What fits nothing is a channel.
Playlist::Kind Playlist::kindOf(std::string_view url, std::string_view name, bool radio) {
    const sv path = pathOf(url);
    // The last four pieces of the path, and how many there are.
    sv pieces[4];
    int count = 0;
    for (size_t i = 0; i < path.size();) {
        while (i < path.size() && path[i] == '/')
            ++i;
        if (i >= path.size()) break;
        const size_t end = std::min(path.find('/', i), path.size());
        // A ring of four slots: later pieces overwrite the oldest. After six pieces the fourth
        // from the end, piece 2 counted from zero, is in slot (6 - 4) % 4 = 2.
        pieces[count % 4] = path.substr(i, end - i);
        ++count;
        i = end;
    }
    if (count >= 4) {
        // In "/live/user/pass/12.ts" the fourth piece from the end is "live".
        const sv kind = pieces[(count - 4) % 4];
        if (M3u::equalsNoCase(kind, "movie")) return Kind::film;
        if (M3u::equalsNoCase(kind, "series")) return Kind::episode;
        if (M3u::equalsNoCase(kind, "live")) return Kind::channel;
    }
    const bool container = isContainer(extensionView(path));
    // The bare form is a live stream's: with a container's extension the
    // address is a file, whatever its folders are called.
    if (count == 3 && isIdPiece(pieces[2]) && !container) return Kind::channel;
    // Tested before the container, so a radio entry whose address ends in "mp4" stays a channel; a
    // telling folder above still wins.
    if (radio) return Kind::channel;
    if (container) return findMark(name) ? Kind::episode : Kind::film;
    return Kind::channel;
}

// ---- the episode store

struct PlaylistEpisodes::Cursor {
    quint32 block;
    quint32 pos;
};

PlaylistEpisodes::PlaylistEpisodes() {
    // Entry 0 of both tables is empty and means "no shared folder" and "no headers of its own", so
    // index 0 needs no special case when read.
    m_dirs.emplace_back();
    m_headers.emplace_back();
}

PlaylistEpisodes::~PlaylistEpisodes() = default;

// Returns where the next text will begin, opening a new block when `bytes` would not fit in the
// current one, so that no entry crosses a block. The room is not claimed: `used` moves only as the
// put functions write, and they check nothing. Callers must therefore ask for at least what they
// write, and for no more than a block.
quint32 PlaylistEpisodes::reserveText(size_t bytes) {
    constexpr size_t blockSize = size_t(1) << textBits;
    if (m_text.empty() || m_text.back().used + bytes > blockSize) {
        Block b;
        b.bytes.reset(new char[blockSize]);
        m_text.push_back(std::move(b));
    }
    // An offset packs the block number above the lowest textBits bits and the position inside the
    // block into them; readers split it the same way.
    return (quint32(m_text.size() - 1) << textBits) | m_text.back().used;
}

// Seven bits a byte, lowest first, with the top bit saying that more follow: 300 becomes 0xAC
// 0x02. A 64-bit value takes at most ten bytes, which the reserves of the callers count on.
void PlaylistEpisodes::putVarint(quint64 v) {
    Block &b = m_text.back();
    while (v >= 0x80) {
        b.bytes[b.used++] = char((v & 0x7F) | 0x80);
        v >>= 7;
    }
    b.bytes[b.used++] = char(v);
}

void PlaylistEpisodes::putBytes(std::string_view s) {
    Block &b = m_text.back();
    std::memcpy(b.bytes.get() + b.used, s.data(), s.size());
    b.used += quint32(s.size());
}

quint32 PlaylistEpisodes::dirOf(std::string_view dir) {
    // Folders are shared by thousands of addresses on real lines; a list of
    // addresses that share nothing keeps them whole rather than grow the
    // table without end.
    if (dir.empty() || dir.size() > 1024) return 0;
    const auto it = m_dirIndex.find(dir);
    if (it != m_dirIndex.end()) return it->second;
    if (m_dirs.size() >= 65536) return 0;
    const quint32 index = quint32(m_dirs.size());
    m_dirs.emplace_back(dir);
    m_dirIndex.emplace(std::string(dir), index);
    return index;
}

// Stores folder index, tail length and tail. With folder 0 the tail is the whole address, and
// since that folder is empty, readers join the two parts in either case.
void PlaylistEpisodes::putAddress(std::string_view address) {
    const size_t slash = address.rfind('/');
    const quint32 dir = slash == sv::npos ? 0 : dirOf(address.substr(0, slash + 1));
    const sv tail = dir ? address.substr(slash + 1) : address;
    putVarint(dir);
    putVarint(tail.size());
    putBytes(tail);
}

int PlaylistEpisodes::addSeries(qint64 id, std::string_view name) {
    // Names are cut to what a page can show; the store's blocks hold any
    // entry whole.
    name = name.substr(0, 4096);
    // Ten more bytes cover the longest length number.
    const quint32 at = reserveText(name.size() + 10);
    putVarint(name.size());
    putBytes(name);
    m_series.push_back({id, at, none, none, none, 0, 0});
    // The builder uses this index for its own series list too, so both lists have to grow
    // together, one entry each.
    const int index = int(m_series.size() - 1);
    m_seriesById.insert(id, index);
    return index;
}

void PlaylistEpisodes::addEpisode(int series, int season, int episode, std::string_view name,
                                  std::string_view url, std::string_view logo, std::string_view userAgent,
                                  std::string_view referrer) {
    // A block number has only the upper 32 - textBits bits of an offset, so the number of blocks
    // has to stay within them.
    if (m_text.size() >= (size_t(1) << (32 - textBits)) - 1) return; // 4 GiB of texts: nothing sane
    SeriesSlot &slot = m_series[size_t(series)];

    // The name without the series' own name in front, when it starts with it.
    const SeriesSlot &s = slot;
    Cursor c{s.name >> textBits, s.name & ((1u << textBits) - 1)};
    quint64 seriesLen = 0;
    varint(c, seriesLen);
    const sv seriesName(m_text[c.block].bytes.get() + c.pos, size_t(seriesLen));
    // In a series "Show", the episode "Show S01E02" is stored as " S01E02" with the flag set, and
    // seriesInfo() puts the name back in front.
    const bool suffix = !seriesName.empty() && name.size() >= seriesName.size() &&
                        name.substr(0, seriesName.size()) == seriesName;
    const sv stored = suffix ? name.substr(seriesName.size()) : name;

    const size_t slash = url.rfind('/');
    const quint32 urlDirIndex = slash == sv::npos ? 0 : dirOf(url.substr(0, slash + 1));
    const sv urlTail = urlDirIndex ? url.substr(slash + 1) : url;

    // The picture: none, the series' first one (most episodes repeat the
    // cover), or one of its own.
    enum : quint64 { noPicture = 0, coverPicture = 1, ownPicture = 2 };
    quint64 picture = logo.empty() ? noPicture : ownPicture;
    // The first picture of up to 4096 bytes becomes the series' cover. The test below then matches
    // it at once, so this episode refers to the cover as well and the address is stored once.
    if (!logo.empty() && slot.cover == none && logo.size() <= 4096) {
        slot.cover = reserveText(logo.size() + 20);
        putAddress(logo);
    }
    if (picture == ownPicture && slot.cover != none && isAddress(slot.cover, logo)) picture = coverPicture;

    quint32 headers = 0;
    if (!userAgent.empty() || !referrer.empty()) {
        std::string key;
        key.reserve(userAgent.size() + referrer.size() + 1);
        // The zero byte keeps pairs apart that would otherwise run together, such as "ab" with
        // nothing and "a" with "b".
        key.append(userAgent).push_back('\0');
        key.append(referrer);
        const auto it = m_headerIndex.find(key);
        if (it != m_headerIndex.end()) {
            headers = it->second;
        } else {
            headers = quint32(m_headers.size());
            m_headers.push_back({std::string(userAgent), std::string(referrer)});
            m_headerIndex.emplace(std::move(key), headers);
        }
    }

    // An upper bound: the texts at full length plus 60 bytes for at most six numbers of ten bytes
    // each, two of them written by putAddress().
    const size_t need = stored.size() + urlTail.size() + (picture == ownPicture ? logo.size() : 0) + 60;
    if (need > (size_t(1) << textBits) / 2) return; // past any line the reader lets through
    const quint32 at = reserveText(need);
    // Length and flag share a number: the 7 bytes of " S01E02" with the flag give 7 * 2 + 1 = 15.
    // From here the order is name, folder, tail, picture kind and own picture, as seriesInfo()
    // reads it.
    putVarint((quint64(stored.size()) << 1) | (suffix ? 1 : 0));
    putBytes(stored);
    putVarint(urlDirIndex);
    putVarint(urlTail.size());
    putBytes(urlTail);
    putVarint(picture);
    if (picture == ownPicture) putAddress(logo);

    // Rows come in arrays of fixed size, so growth leaves the existing rows where they are and
    // copies none.
    if ((m_rowCount >> rowBits) >= m_rows.size()) m_rows.emplace_back(new Row[size_t(1) << rowBits]);
    const quint32 index = m_rowCount++;
    row(index) = {quint16(std::clamp(season, 0, 65535)), quint16(std::clamp(episode, 0, 65535)), none,
                  headers, at};
    // Episodes of different series may arrive mixed, so each row links to the next of its own
    // series. Keeping the last index lets a row be appended without walking the chain.
    if (slot.last == none)
        slot.first = index;
    else
        row(slot.last).next = index;
    slot.last = index;
    ++slot.count;
}

// Fails at the end of the written bytes or after ten bytes without a last one, so a damaged text
// cannot lead the reader out of the block. On failure the cursor and `v` may have changed already.
bool PlaylistEpisodes::varint(Cursor &c, quint64 &v) const {
    if (c.block >= m_text.size()) return false;
    const Block &b = m_text[c.block];
    v = 0;
    for (int shift = 0; shift < 64; shift += 7) {
        if (c.pos >= b.used) return false;
        const auto byte = static_cast<unsigned char>(b.bytes[c.pos++]);
        v |= quint64(byte & 0x7F) << shift;
        if (!(byte & 0x80)) return true;
    }
    return false;
}

bool PlaylistEpisodes::text(Cursor &c, std::string &out) const {
    quint64 len = 0;
    if (!varint(c, len)) return false;
    const Block &b = m_text[c.block];
    // The subtraction cannot wrap, because a successful varint() leaves the cursor at or before
    // `used`.
    if (len > b.used - c.pos) return false;
    // Appends rather than replaces: address() has put the folder into `out` just before.
    out.append(b.bytes.get() + c.pos, size_t(len));
    c.pos += quint32(len);
    return true;
}

// Compares the stored parts in place, without building the address. The lengths are compared
// first, which keeps the substr() calls below in range.
bool PlaylistEpisodes::isAddress(quint32 offset, std::string_view address) const {
    Cursor c{offset >> textBits, offset & ((1u << textBits) - 1)};
    quint64 dir = 0, len = 0;
    if (!varint(c, dir) || dir >= m_dirs.size() || !varint(c, len)) return false;
    const std::string &folder = m_dirs[size_t(dir)];
    const Block &b = m_text[c.block];
    if (len > b.used - c.pos || folder.size() + len != address.size()) return false;
    return address.substr(0, folder.size()) == folder &&
           address.substr(folder.size()) == sv(b.bytes.get() + c.pos, size_t(len));
}

bool PlaylistEpisodes::address(Cursor &c, std::string &out) const {
    quint64 dir = 0;
    if (!varint(c, dir) || dir >= m_dirs.size()) return false;
    out.append(m_dirs[size_t(dir)]);
    return text(c, out);
}

QList<qint64> PlaylistEpisodes::seriesIds() const {
    QList<qint64> out;
    out.reserve(qsizetype(m_series.size()));
    for (const SeriesSlot &s : m_series)
        out.append(s.id);
    return out;
}

int PlaylistEpisodes::episodeCount(qint64 seriesId) const {
    const auto it = m_seriesById.constFind(seriesId);
    return it == m_seriesById.constEnd() ? 0 : int(m_series[size_t(*it)].count);
}

// Walks the rows of the series, decodes each one and sorts the result into seasons. Nothing is
// returned for an unknown id or an unreadable series name; a row that does not decode is skipped
// and the others stay.
std::optional<SeriesInfo> PlaylistEpisodes::seriesInfo(qint64 seriesId) const {
    const auto it = m_seriesById.constFind(seriesId);
    if (it == m_seriesById.constEnd()) return std::nullopt;
    const SeriesSlot &slot = m_series[size_t(*it)];
    std::string seriesName;
    Cursor sc{slot.name >> textBits, slot.name & ((1u << textBits) - 1)};
    if (!text(sc, seriesName)) return std::nullopt;

    struct Item {
        int season;
        int number;
        Episode episode;
    };
    std::vector<Item> items;
    items.reserve(slot.count);
    std::string name, url, logo;
    quint32 guard = 0;
    // The bounds and the guard end the walk even if a chain points outside the rows or back into
    // itself.
    for (quint32 i = slot.first; i != none && i < m_rowCount && guard <= slot.count;
         i = row(i).next, ++guard) {
        const Row &r = row(i);
        Cursor c{r.text >> textBits, r.text & ((1u << textBits) - 1)};
        quint64 head = 0;
        name.clear();
        url.clear();
        logo.clear();
        if (!varint(c, head) || c.block >= m_text.size()) continue;
        const Block &b = m_text[c.block];
        if ((head >> 1) > b.used - c.pos) continue;
        // The low bit says that the series' name was left off the front; the remaining bits are
        // the length of what was stored.
        if (head & 1) name = seriesName;
        name.append(b.bytes.get() + c.pos, size_t(head >> 1));
        c.pos += quint32(head >> 1);
        if (!address(c, url)) continue;
        quint64 picture = 0;
        if (!varint(c, picture) || picture > 2) continue;
        if (picture == 2 && !address(c, logo)) continue;
        if (picture == 1) {
            Cursor cc{slot.cover >> textBits, slot.cover & ((1u << textBits) - 1)};
            if (slot.cover == none || !address(cc, logo)) continue;
        }
        Episode e;
        // Rows hold no id: hashing the rebuilt address gives the same number that add() would get
        // from the entry.
        e.id = Playlist::idOf(url);
        e.episodeNum = r.episode;
        e.title = fromUtf8(name);
        e.containerExtension = Playlist::extensionOf(url);
        if (e.containerExtension.isEmpty()) e.containerExtension = QStringLiteral("mp4");
        e.movieImage = fromUtf8(logo);
        const Headers &h = r.headers < m_headers.size() ? m_headers[r.headers] : m_headers[0];
        e.source = StreamSource(bytes(url), bytes(h.userAgent), bytes(h.referrer));
        items.push_back({r.season, r.episode, std::move(e)});
    }
    // Stable, so that episodes with the same season and number keep the order of the playlist.
    std::stable_sort(items.begin(), items.end(), [](const Item &a, const Item &b) {
        return a.season != b.season ? a.season < b.season : a.number < b.number;
    });
    SeriesInfo info;
    for (Item &item : items) {
        const QString season = QString::number(item.season);
        // Works because the items are sorted: rows of one season are neighbours, so looking at the
        // last season added is enough. The sort was by number, so "10" comes after "2".
        if (info.seasons.isEmpty() || info.seasons.last() != season) info.seasons.append(season);
        info.episodes[season].append(std::move(item.episode));
    }
    return info;
}

// ---- the store on disk
//
// "MVPLEP01", then counts and tables in little-endian order: the folders,
// the header pairs, the series (id, name offset, episodes), the rows series
// after series, the text blocks.

namespace {

constexpr char kMagic[8] = {'M', 'V', 'P', 'L', 'E', 'P', '0', '1'};

// Collects small values in a buffer of about 1 MiB. After one failed write the rest is skipped, so
// the caller needs to look only at the last flush().
class Writer {
public:
    explicit Writer(QIODevice &out) : m_out(out) { m_buf.reserve(1 << 20); }
    template <class T> void num(T v) {
        v = qToLittleEndian(v);
        m_buf.append(reinterpret_cast<const char *>(&v), sizeof v);
        flushIfFull();
    }
    void text(sv s) {
        num(quint32(s.size()));
        m_buf.append(s.data(), qsizetype(s.size()));
        flushIfFull();
    }
    void raw(const char *p, size_t n) {
        // What is buffered goes out first, to keep the order, and large blocks then skip the
        // buffer.
        flush();
        if (m_ok && m_out.write(p, qint64(n)) != qint64(n)) m_ok = false;
    }
    bool flush() {
        if (m_ok && !m_buf.isEmpty() && m_out.write(m_buf) != m_buf.size()) m_ok = false;
        // Emptied after a failure too, so the buffer does not keep growing while the caller goes
        // on.
        m_buf.clear();
        return m_ok;
    }

private:
    void flushIfFull() {
        if (m_buf.size() >= (1 << 20)) flush();
    }
    QIODevice &m_out;
    QByteArray m_buf;
    bool m_ok = true;
};

// Reads through a buffer of its own: the rows are millions of small numbers,
// and a device read per number costs more than the numbers.
class Reader {
public:
    // The bytes left are taken from size(), so the device has to know its size from the start; the
    // checks in read() rest on this number.
    explicit Reader(QIODevice &in) : m_in(in), m_left(in.size() - in.pos()) {}
    template <class T> bool num(T &v) {
        if (m_end - m_pos < qsizetype(sizeof v) && !refill(sizeof v)) return false;
        std::memcpy(&v, m_buf.constData() + m_pos, sizeof v);
        m_pos += sizeof v;
        v = qFromLittleEndian(v);
        return true;
    }
    bool text(std::string &out, quint32 max) {
        quint32 len = 0;
        // Checked before the resize, so a damaged length cannot ask for more memory than the file
        // has bytes.
        if (!num(len) || len > max || qint64(len) > left()) return false;
        out.resize(len);
        return raw(out.data(), len);
    }
    // Uses up the buffered bytes and takes the rest straight from the device. The buffer is empty
    // by then, so no byte is skipped or read twice.
    bool raw(char *p, qint64 n) {
        if (n > left()) return false;
        const qint64 buffered = std::min<qint64>(n, m_end - m_pos);
        std::memcpy(p, m_buf.constData() + m_pos, size_t(buffered));
        m_pos += buffered;
        const qint64 rest = n - buffered;
        if (rest > 0) {
            if (m_in.read(p + buffered, rest) != rest) return false;
            m_left -= rest;
        }
        return true;
    }
    // Bytes not read yet, buffered or not.
    qint64 left() const { return m_left + (m_end - m_pos); }

private:
    bool refill(size_t need) {
        const qsizetype keep = m_end - m_pos;
        QByteArray next(qsizetype(1 << 20), Qt::Uninitialized);
        // A number can lie across the end of the buffer, so its unread bytes move to the front of
        // the new one.
        std::memcpy(next.data(), m_buf.constData() + m_pos, size_t(keep));
        const qint64 want = std::min<qint64>(next.size() - keep, m_left);
        if (want > 0 && m_in.read(next.data() + keep, want) != want) return false;
        m_left -= want;
        m_buf = std::move(next);
        m_pos = 0;
        m_end = keep + want;
        // False when the input ends inside the number.
        return size_t(m_end) >= need;
    }
    QIODevice &m_in;
    qint64 m_left;
    QByteArray m_buf;
    qsizetype m_pos = 0;
    qsizetype m_end = 0;
};

} // namespace

// Offsets are written as they are, which holds because the blocks follow whole and in the same
// order.
bool PlaylistEpisodes::write(QIODevice &out) const {
    Writer w(out);
    w.raw(kMagic, sizeof kMagic);
    w.num(quint32(m_dirs.size()));
    for (const std::string &d : m_dirs)
        w.text(d);
    w.num(quint32(m_headers.size()));
    for (const Headers &h : m_headers) {
        w.text(h.userAgent);
        w.text(h.referrer);
    }
    w.num(quint32(m_series.size()));
    for (const SeriesSlot &s : m_series) {
        w.num(qint64(s.id));
        w.num(quint32(s.name));
        w.num(quint32(s.cover));
        w.num(quint32(s.count));
    }
    w.num(quint32(m_rowCount));
    // Rows go out along each chain, so those of a series end up side by side and their links need
    // not be stored; read() builds them again from the counts.
    for (const SeriesSlot &s : m_series) {
        quint32 guard = 0;
        for (quint32 i = s.first; i != none && guard < s.count; i = row(i).next, ++guard) {
            const Row &r = row(i);
            w.num(quint16(r.season));
            w.num(quint16(r.episode));
            w.num(quint32(r.headers));
            w.num(quint32(r.text));
        }
    }
    w.num(quint32(m_text.size()));
    for (const Block &b : m_text) {
        w.num(quint32(b.used));
        w.raw(b.bytes.get(), b.used);
    }
    return w.flush();
}

// Builds a store on the side and hands it over only when the whole input has passed the checks;
// any mismatch gives null.
std::unique_ptr<PlaylistEpisodes> PlaylistEpisodes::read(QIODevice &in) {
    Reader r(in);
    char magic[8];
    if (!r.raw(magic, 8) || std::memcmp(magic, kMagic, 8) != 0) return nullptr;
    auto store = std::make_unique<PlaylistEpisodes>();
    // The constructor's empty entries go, because the file brings its own entry 0 for both tables.
    store->m_dirs.clear();
    store->m_headers.clear();
    // Every count is checked against the bytes left, so a damaged count
    // cannot make the reader reserve more than the file could describe.
    quint32 dirs = 0;
    // A folder takes at least the 4 bytes of its length; the same reasoning gives 8 for a header
    // pair.
    if (!r.num(dirs) || dirs == 0 || dirs > 65536 || qint64(dirs) * 4 > r.left()) return nullptr;
    for (quint32 i = 0; i < dirs; ++i) {
        std::string d;
        if (!r.text(d, 1024)) return nullptr;
        store->m_dirs.push_back(std::move(d));
    }
    if (!store->m_dirs[0].empty()) return nullptr;
    quint32 headers = 0;
    if (!r.num(headers) || headers == 0 || qint64(headers) * 8 > r.left()) return nullptr;
    for (quint32 i = 0; i < headers; ++i) {
        Headers h;
        if (!r.text(h.userAgent, 1 << 16) || !r.text(h.referrer, 1 << 16)) return nullptr;
        store->m_headers.push_back(std::move(h));
    }
    quint32 series = 0;
    // A series record is 20 bytes: 8 for the id and 4 each for name, cover and count. A row is 12:
    // two numbers of 2 bytes and two of 4.
    if (!r.num(series) || qint64(series) * 20 > r.left()) return nullptr;
    store->m_series.reserve(series);
    quint64 total = 0;
    for (quint32 i = 0; i < series; ++i) {
        SeriesSlot s{};
        if (!r.num(s.id) || !r.num(s.name) || !r.num(s.cover) || !r.num(s.count)) return nullptr;
        s.first = s.last = none;
        // Summed in 64 bits so that damaged counts cannot wrap round to the right total. The
        // comparison with the row count below is what bounds the loop over the rows.
        total += s.count;
        store->m_series.push_back(s);
        store->m_seriesById.insert(s.id, int(i));
    }
    quint32 rows = 0;
    if (!r.num(rows) || rows != total || qint64(rows) * 12 > r.left()) return nullptr;
    quint32 index = 0;
    for (SeriesSlot &s : store->m_series) {
        for (quint32 k = 0; k < s.count; ++k, ++index) {
            Row row{};
            if (!r.num(row.season) || !r.num(row.episode) || !r.num(row.headers) || !r.num(row.text))
                return nullptr;
            if (row.headers >= headers) return nullptr;
            // A series of three whose rows begin at 10 gets the links 11, 12 and none; `index` is
            // 13 afterwards, so first is 10 and last is 12.
            row.next = k + 1 < s.count ? index + 1 : none;
            if ((index >> rowBits) >= store->m_rows.size())
                store->m_rows.emplace_back(new Row[size_t(1) << rowBits]);
            store->row(index) = row;
        }
        s.first = s.count ? index - s.count : none;
        s.last = s.count ? index - 1 : none;
    }
    store->m_rowCount = rows;
    quint32 blocks = 0;
    if (!r.num(blocks) || blocks >= (1u << (32 - textBits)) || qint64(blocks) * 4 > r.left()) return nullptr;
    for (quint32 i = 0; i < blocks; ++i) {
        quint32 used = 0;
        if (!r.num(used) || used > (1u << textBits) || used > r.left()) return nullptr;
        Block b;
        // Allocated at full size whatever `used` says, since reserveText() goes on filling the
        // last block.
        b.bytes.reset(new char[size_t(1) << textBits]);
        b.used = used;
        if (!r.raw(b.bytes.get(), used)) return nullptr;
        store->m_text.push_back(std::move(b));
    }
    // Bytes left over mean that the counts do not describe this file.
    if (r.left() != 0) return nullptr;
    // Every offset in use points into a block (the reading of the texts
    // checks each length on its own).
    auto inside = [&](quint32 offset) {
        const quint32 block = offset >> textBits;
        return block < store->m_text.size() && (offset & ((1u << textBits) - 1)) < store->m_text[block].used;
    };
    for (const SeriesSlot &s : store->m_series)
        if (!inside(s.name) || (s.cover != none && !inside(s.cover))) return nullptr;
    for (quint32 i = 0; i < rows; ++i)
        if (!inside(store->row(i).text)) return nullptr;
    // Starts at 1, because index 0 stands for "no shared folder" and must not be found by a
    // search.
    for (size_t i = 1; i < store->m_dirs.size(); ++i)
        store->m_dirIndex.emplace(store->m_dirs[i], quint32(i));
    return store;
}

// ---- the builder

struct PlaylistBuilder::State {
    ParsedCatalog out;
    std::unique_ptr<PlaylistEpisodes> episodes = std::make_unique<PlaylistEpisodes>();
    HashSet seen;
    struct Categories {
        QList<Category> *list = nullptr;
        TextMap<int> index;
        QSet<QString> ids;
    } categories[3];
    TextMap<int> seriesIndex; // group, unit separator, name -> series
    TextMap<QString> extensions;
    std::string key;
    qint64 channels = 0;

    State() {
        // These point into `out` of the same object, so a State must not be moved or copied; the
        // builder holds it by pointer.
        categories[0].list = &out.liveCategories;
        categories[1].list = &out.movieCategories;
        categories[2].list = &out.seriesCategories;
    }

    // Finds or creates the category of a group and returns a reference into the list. It goes
    // stale when that list next grows, so callers copy the id at once.
    const QString &categoryId(int kind, sv group) {
        Categories &c = categories[kind];
        const auto it = c.index.find(group);
        if (it != c.index.end()) return c.list->at(it->second).id;
        // A number from the kind and the group's name, moved on in the rare
        // case two names meet.
        static const char *const tags[] = {"live", "vod", "series"};
        key.assign(tags[kind]).push_back('\x1f');
        key.append(group);
        // The kind is part of the hashed key, so a group name used for channels and films is
        // hashed separately for each. If two names of one kind meet, the earlier keeps the number
        // and the later takes the next free one.
        quint64 n = Playlist::hash(key) % 1000000000ULL;
        QString id = QString::number(n);
        while (c.ids.contains(id))
            id = QString::number(++n);
        c.ids.insert(id);
        c.list->append({id, group.empty() ? Playlist::ungroupedName() : fromUtf8(group).trimmed()});
        c.index.emplace(std::string(group), int(c.list->size() - 1));
        return c.list->last().id;
    }

    QString extension(sv url) {
        const sv ext = extensionView(pathOf(url));
        if (ext.empty()) return QStringLiteral("mp4");
        const auto it = extensions.find(ext);
        if (it != extensions.end()) return it->second;
        // Once the table is past 256 entries, new spellings are converted each time, so a list of
        // odd endings cannot make it grow without end.
        if (extensions.size() > 256) return fromUtf8(ext).toLower();
        return extensions.emplace(std::string(ext), fromUtf8(ext).toLower()).first->second;
    }
};

PlaylistBuilder::PlaylistBuilder() : m(std::make_unique<State>()) {}
PlaylistBuilder::~PlaylistBuilder() = default;

void PlaylistBuilder::add(const M3uEntry &e) {
    ++m_entries;
    const quint64 h = Playlist::hash(e.url);
    // Entries are compared by address alone, so one listed in two groups stays in the first.
    // m_entries counts the repeated ones too.
    if (!m->seen.insert(h)) {
        ++m_duplicates;
        return;
    }
    const qint64 id = idFromHash(h);
    switch (Playlist::kindOf(e.url, e.name, saysYes(e.radio))) {
    case Playlist::Kind::channel: {
        LiveChannel c;
        c.id = id;
        ++m->channels;
        const int number = parsePositive(e.chno, 1000000000);
        // The running count includes this channel, so the third channel gets 3 when it brings no
        // number of its own.
        c.num = number > 0 ? number : m->channels;
        // Trimmed as the cache's reader trims them, so that a list reads the
        // same from the playlist and from its cache.
        c.name = fromUtf8(e.name).trimmed();
        c.streamIcon = fromUtf8(e.tvgLogo);
        c.categoryId = m->categoryId(0, e.group);
        c.epgChannelId = fromUtf8(e.tvgId).trimmed();
        const int days = parsePositive(e.catchupDays, 365);
        c.tvArchive = days > 0 || !saysNo(e.catchup);
        c.tvArchiveDuration = LiveChannel::archiveDuration(days);
        c.source = StreamSource(bytes(e.url), bytes(e.userAgent), bytes(e.referrer), bytes(e.catchupSource));
        m->out.live.append(std::move(c));
        break;
    }
    case Playlist::Kind::film: {
        Movie f;
        f.id = id;
        f.name = fromUtf8(e.name).trimmed();
        f.streamIcon = fromUtf8(e.tvgLogo);
        f.categoryId = m->categoryId(1, e.group);
        f.containerExtension = m->extension(e.url);
        f.source = StreamSource(bytes(e.url), bytes(e.userAgent), bytes(e.referrer));
        m->out.movies.append(std::move(f));
        break;
    }
    case Playlist::Kind::episode: {
        const std::optional<Playlist::Mark> mark = Playlist::findMark(e.name);
        sv seriesName = mark ? Playlist::seriesNameOf(e.name, *mark) : e.name;
        // A name that is only a mark, such as "S01E02", leaves no series name; the group stands
        // in, or the whole name when there is no group.
        if (seriesName.empty()) seriesName = e.group.empty() ? e.name : e.group;
        std::string &key = m->key;
        key.assign(e.group).push_back('\x1f');
        key.append(seriesName);
        int series;
        const auto it = m->seriesIndex.find(key);
        if (it != m->seriesIndex.end()) {
            series = it->second;
            Series &s = m->out.series[series];
            // The first episode may have had no picture, so a later one can still supply the
            // cover.
            if (s.cover.isEmpty() && !e.tvgLogo.empty()) s.cover = fromUtf8(e.tvgLogo);
        } else {
            // The prefix keeps the text hashed for a series apart from the plain addresses hashed
            // for other items.
            const qint64 seriesId = Playlist::idOf(std::string("series\x1f") + key);
            series = m->episodes->addSeries(seriesId, seriesName);
            m->seriesIndex.emplace(key, series);
            Series s;
            s.id = seriesId;
            s.num = series + 1;
            s.name = fromUtf8(seriesName).trimmed();
            s.cover = fromUtf8(e.tvgLogo);
            // categoryId() may overwrite the shared key buffer, so it is called after the last use
            // of the series key.
            s.categoryId = m->categoryId(2, e.group);
            m->out.series.append(std::move(s));
        }
        // An episode known only by its address goes into season 1.
        const int season = mark ? mark->season : 1;
        const int number = mark ? mark->episode : m->episodes->nextUnmarked(series);
        m->episodes->addEpisode(series, season, number, e.name, e.url, e.tvgLogo, e.userAgent, e.referrer);
        break;
    }
    }
}

ParsedCatalog PlaylistBuilder::finish(QStringList guideUrls) {
    ParsedCatalog out = std::move(m->out);
    auto extras = std::make_shared<PlaylistExtras>();
    extras->episodes = std::move(m->episodes);
    extras->guideUrls = std::move(guideUrls);
    out.playlist = std::move(extras);
    // The old State has given away its lists and its episode store, which is now null, so the
    // builder needs a new one before another add().
    m = std::make_unique<State>();
    return out;
}
