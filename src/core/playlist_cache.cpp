/*
 * Writes a parsed playlist catalogue as six sealed JSON lists plus a sealed binary extras file,
 * and reads the extras back. For a list, writeList() picks the record() overload for the item
 * type, collects text in a buffer and hands it to a sink: the sealed writer or, for the text
 * functions, a byte array. The JSON is built by hand, so the helpers share one rule: only the
 * first field of an object goes without a leading comma. readExtras() must take the fields in the
 * order write() puts them.
 */
#include "core/playlist_cache.h"

#include <QBuffer>
#include <QFile>
#include <QtEndian>
#include <cstring>
#include <functional>

#include "core/catalog.h"
#include "core/durable.h"
#include "core/m3u_reader.h"
#include "core/sealed_file.h"

namespace {

// Starts the extras file's contents, inside the seal. A change to the layout that follows needs a
// new value here, or readExtras() would take old files for new ones.
constexpr char kMagic[8] = {'M', 'V', 'P', 'L', 'A', 'Y', '0', '1'};
constexpr qsizetype kFlushBytes = 1 << 20;

// JSON text of a string, straight from UTF-16 (no intermediate copy).
void appendString(QByteArray &out, QStringView s) {
    static const char hex[] = "0123456789abcdef";
    out.append('"');
    const qsizetype n = s.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = s[i].unicode();
        if (c < 0x80) {
            if (c == '"' || c == '\\') {
                out.append('\\').append(char(c));
            } else if (c < 0x20) {
                out.append("\\u00").append(hex[c >> 4]).append(hex[c & 15]);
            } else {
                out.append(char(c));
            }
        } else if (c < 0x800) {
            out.append(char(0xC0 | (c >> 6))).append(char(0x80 | (c & 0x3F)));
        } else if (QChar::isHighSurrogate(c) && i + 1 < n && QChar::isLowSurrogate(s[i + 1].unicode())) {
            // Both halves are needed to know the code point, and ++i consumes the second: D83D
            // DE00 is U+1F600, written F0 9F 98 80.
            const char32_t u = QChar::surrogateToUcs4(c, s[++i].unicode());
            out.append(char(0xF0 | (u >> 18)))
                .append(char(0x80 | ((u >> 12) & 0x3F)))
                .append(char(0x80 | ((u >> 6) & 0x3F)))
                .append(char(0x80 | (u & 0x3F)));
        } else if (QChar::isSurrogate(c)) {
            // Half a pair on its own has no UTF-8 form; U+FFFD goes in its place so the text stays
            // valid.
            out.append("\xEF\xBF\xBD");
        } else {
            out.append(char(0xE0 | (c >> 12)))
                .append(char(0x80 | ((c >> 6) & 0x3F)))
                .append(char(0x80 | (c & 0x3F)));
        }
    }
    out.append('"');
}

// The same for UTF-8 text (the entries' addresses).
void appendString(QByteArray &out, QByteArrayView s) {
    static const char hex[] = "0123456789abcdef";
    out.append('"');
    qsizetype run = 0;
    for (qsizetype i = 0; i < s.size(); ++i) {
        // Without the cast, bytes from 0x80 up would be negative where char is signed and would be
        // escaped as control characters.
        const auto c = static_cast<unsigned char>(s[i]);
        if (c >= 0x20 && c != '"' && c != '\\') continue;
        // Unescaped bytes are copied in one go: for a"b the run a goes out at the quote, and b
        // after the loop.
        out.append(s.sliced(run, i - run));
        run = i + 1;
        if (c == '"' || c == '\\')
            out.append('\\').append(char(c));
        else
            out.append("\\u00").append(hex[c >> 4]).append(hex[c & 15]);
    }
    out.append(s.sliced(run));
    out.append('"');
}

void key(QByteArray &out, const char *k, bool first = false) {
    if (!first) out.append(',');
    out.append('"').append(k).append("\":");
}

void str(QByteArray &out, const char *k, const QString &v, bool first = false) {
    key(out, k, first);
    appendString(out, QStringView(v));
}

void num(QByteArray &out, const char *k, qint64 v) {
    key(out, k);
    out.append(QByteArray::number(v));
}

// Names are matched to StreamSource::part() by index, so their order counts. The address is
// written even when empty, the other three only when set. There is no flag for a first field, so
// another field must come before.
void source(QByteArray &out, const StreamSource &s) {
    static const char *const names[] = {"url", "user_agent", "referrer", "catchup_source"};
    for (int i = 0; i < 4; ++i) {
        const QByteArrayView part = s.part(i);
        if (i > 0 && part.isEmpty()) continue;
        key(out, names[i]);
        appendString(out, part);
    }
}

void record(QByteArray &out, const Category &c) {
    out.append('{');
    str(out, "category_id", c.id, true);
    str(out, "category_name", c.name);
    out.append('}');
}

void record(QByteArray &out, const LiveChannel &c) {
    out.append('{');
    key(out, "stream_id", true);
    out.append(QByteArray::number(c.id));
    num(out, "num", c.num);
    str(out, "name", c.name);
    str(out, "stream_icon", c.streamIcon);
    str(out, "category_id", c.categoryId);
    str(out, "epg_channel_id", c.epgChannelId);
    num(out, "tv_archive", c.tvArchive ? 1 : 0);
    num(out, "tv_archive_duration", c.tvArchiveDuration);
    source(out, c.source);
    out.append('}');
}

void record(QByteArray &out, const Movie &m) {
    out.append('{');
    key(out, "stream_id", true);
    out.append(QByteArray::number(m.id));
    str(out, "name", m.name);
    str(out, "stream_icon", m.streamIcon);
    str(out, "category_id", m.categoryId);
    str(out, "rating", m.rating);
    str(out, "container_extension", m.containerExtension);
    num(out, "added", m.added);
    str(out, "tmdb", m.tmdb);
    source(out, m.source);
    out.append('}');
}

void record(QByteArray &out, const Series &s) {
    out.append('{');
    key(out, "series_id", true);
    out.append(QByteArray::number(s.id));
    num(out, "num", s.num);
    str(out, "name", s.name);
    str(out, "cover", s.cover);
    str(out, "category_id", s.categoryId);
    str(out, "rating", s.rating);
    str(out, "plot", s.plot);
    str(out, "genre", s.genre);
    str(out, "releaseDate", s.releaseDate);
    num(out, "last_modified", s.lastModified);
    out.append('}');
}

// A list as a JSON array, handed to `sink` a megabyte at a time so that a
// big list never sits whole in memory as text.
template <class T>
bool writeList(const QList<T> &items, const std::function<bool(const QByteArray &)> &sink) {
    QByteArray buf;
    buf.reserve(kFlushBytes + 64 * 1024);
    buf.append('[');
    for (qsizetype i = 0; i < items.size(); ++i) {
        if (i) buf.append(',');
        record(buf, items.at(i));
        // Checked after a whole record, so a piece can exceed 1 << 20 (1,048,576) bytes, and the
        // next one starts with a comma or the closing bracket. An empty list reaches the sink
        // once, as [].
        if (buf.size() >= kFlushBytes) {
            if (!sink(buf)) return false;
            buf.clear();
        }
    }
    buf.append(']');
    return sink(buf);
}

template <class T> QByteArray textOf(const QList<T> &items) {
    QByteArray out;
    writeList(items, [&out](const QByteArray &piece) {
        out.append(piece);
        return true;
    });
    return out;
}

template <class T> bool writeFile(const QString &path, const QList<T> &items, const QByteArray &key) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    SealedFile::Writer sealed(file, key);
    const bool written =
        writeList(items, [&sealed](const QByteArray &piece) { return sealed.write(piece) == piece.size(); });
    // Stops at the first failure, so a list cut short is never finished; syncing comes last to
    // cover what was written before it.
    return written && sealed.finish() && Durable::syncFile(file);
}

} // namespace

QByteArray PlaylistCache::liveText(const QList<LiveChannel> &live) {
    return textOf(live);
}
QByteArray PlaylistCache::movieText(const QList<Movie> &movies) {
    return textOf(movies);
}
QByteArray PlaylistCache::seriesText(const QList<Series> &series) {
    return textOf(series);
}
QByteArray PlaylistCache::categoryText(const QList<Category> &categories) {
    return textOf(categories);
}

bool PlaylistCache::write(const QString &dir, const ParsedCatalog &c, const QByteArray &key) {
    // Checked before a file is opened, since opening truncates: a key of the wrong size leaves the
    // folder as it was.
    if (key.size() != SealedFile::keyBytes) return false;
    // The numbers are positions in Catalog::kinds() and have to follow its order. The first
    // failure ends the chain and leaves the lists already written in place.
    if (!writeFile(listPath(dir, 0), c.liveCategories, key) || !writeFile(listPath(dir, 1), c.live, key) ||
        !writeFile(listPath(dir, 2), c.movieCategories, key) || !writeFile(listPath(dir, 3), c.movies, key) ||
        !writeFile(listPath(dir, 4), c.seriesCategories, key) || !writeFile(listPath(dir, 5), c.series, key))
        return false;

    QFile file(dir + QLatin1Char('/') + extrasFile);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    SealedFile::Writer sealed(file, key);
    QByteArray head(kMagic, sizeof kMagic);
    const QStringList guides = c.playlist ? c.playlist->guideUrls : QStringList();
    // Fixed byte order, undone by get32() in readExtras(). One 30-byte guide address makes a head
    // of 8 + 4 + 4 + 30 = 46 bytes.
    auto put32 = [&head](quint32 v) {
        v = qToLittleEndian(v);
        head.append(reinterpret_cast<const char *>(&v), 4);
    };
    put32(quint32(guides.size()));
    for (const QString &g : guides) {
        const QByteArray utf8 = g.toUtf8();
        put32(quint32(utf8.size()));
        head.append(utf8);
    }
    if (sealed.write(head) != head.size()) return false;
    // Even without episodes a section is written, because readExtras() returns null when it cannot
    // read one.
    const PlaylistEpisodes empty;
    const PlaylistEpisodes &episodes = c.playlist && c.playlist->episodes ? *c.playlist->episodes : empty;
    return episodes.write(sealed) && sealed.finish() && Durable::syncFile(file);
}

// The kind is not checked here and must be below Catalog::kinds().size().
QString PlaylistCache::listPath(const QString &dir, size_t kind) {
    return dir + QLatin1Char('/') + QLatin1String(Catalog::kinds()[kind].key) + QStringLiteral(".json");
}

// Takes no key, so it cannot tell whether the files open with the line's own; that shows on
// reading.
bool PlaylistCache::isSealed(const QString &dir) {
    for (size_t i = 0; i < Catalog::kinds().size(); ++i)
        if (!SealedFile::looksSealed(listPath(dir, i))) return false;
    return SealedFile::looksSealed(dir + QLatin1Char('/') + extrasFile);
}

std::shared_ptr<const PlaylistExtras> PlaylistCache::readExtras(const QString &path, const QByteArray &key) {
    std::shared_ptr<SealedFile::Reader> reader = SealedFile::Reader::open(path, key);
    if (!reader) return nullptr;
    SealedFile::ReadDevice file(std::move(reader));
    char magic[8];
    if (file.read(magic, 8) != 8 || std::memcmp(magic, kMagic, 8) != 0) return nullptr;
    auto get32 = [&file](quint32 &v) {
        if (file.read(reinterpret_cast<char *>(&v), 4) != 4) return false;
        v = qFromLittleEndian(v);
        return true;
    };
    auto extras = std::make_shared<PlaylistExtras>();
    quint32 count = 0;
    // The count and the lengths are checked before use, so a damaged number cannot ask for a huge
    // loop or read: at most maxGuideUrls addresses of up to 65,536 bytes each.
    if (!get32(count) || count > quint32(M3uReader::maxGuideUrls)) return nullptr;
    for (quint32 i = 0; i < count; ++i) {
        quint32 len = 0;
        if (!get32(len) || len > (1u << 16)) return nullptr;
        const QByteArray utf8 = file.read(len);
        if (utf8.size() != qsizetype(len)) return nullptr;
        extras->guideUrls.append(QString::fromUtf8(utf8));
    }
    // Reads on from where the last address ended; the guide addresses are not returned unless this
    // section loads too.
    std::unique_ptr<PlaylistEpisodes> episodes = PlaylistEpisodes::read(file);
    if (!episodes) return nullptr;
    extras->episodes = std::move(episodes);
    return extras;
}
