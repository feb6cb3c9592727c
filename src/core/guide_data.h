#pragma once
// One account's full TV guide as it is kept: a binary image on disk (the
// guide's cache file) whose index part is mapped into memory whole. Per
// guide channel, its programmes sorted by start in one flat array of
// 16-byte records (start, length, title number, description number);
// titles are interned once in a pool; descriptions stay on disk in
// compressed blocks of 64 and are read when a programme is opened. There is
// no object or string per programme: two million programmes take about
// 32 MiB of the file, of which only the pages a screen looks at stay in
// memory (on Linux).
//
// The file is checked before anything of it is used: its length, a
// checksum over the part that is read, every offset and number against the
// sizes; a block of descriptions is checked by its own checksum when it is
// read. A file that fails any check is not a guide (load() says why).
//
// Immutable once loaded: a screen may keep the snapshot it was given and
// read it from any thread.

#include <QByteArray>
#include <QByteArrayView>
#include <QFile>
#include <QHash>
#include <QMutex>
#include <QString>
#include <memory>

#include "core/export.h"

// A programme as the pages get it.
struct MIRAVO_EXPORT GuideProgramme {
    qint64 start = 0; // Unix seconds
    qint64 stop = 0;  // Unix seconds, after start
    QString title;
    // Which programme of its source it is, for its description; -1: none.
    qint64 ref = -1;
    // Read from the panel's per-channel table rather than from the guide.
    bool fromTable = false;

    bool isValid() const { return ref >= 0; }
    qint64 seconds() const { return stop - start; }
    bool onAirAt(qint64 t) const { return start <= t && t < stop; }
    bool operator==(const GuideProgramme &) const = default;
};

namespace GuideFormat {
// The records as they are on disk and in memory (little-endian).
struct Record {
    quint32 start;       // Unix seconds
    quint32 seconds;     // length
    quint32 title;       // number in the title pool
    quint32 description; // number among the descriptions, or noDescription
};
struct Channel {
    quint32 first; // first record
    quint32 count;
    quint32 keyOffset;
    quint32 keyLength;
};
struct Block {
    quint64 offset; // in the file
    quint32 packedBytes;
    quint32 plainBytes;
    quint32 crc;
    quint32 count;
};
static_assert(sizeof(Record) == 16 && sizeof(Channel) == 16 && sizeof(Block) == 24);

constexpr quint32 noDescription = 0xFFFFFFFFu;
constexpr int descriptionsPerBlock = 64;
constexpr quint32 version = 1;
constexpr int headerBytes = 128;
// A block holds at most 64 texts of at most 64 KiB and their lengths.
constexpr quint32 maxBlockBytes = descriptionsPerBlock * (64 * 1024 + 4) + 4;

struct Header {
    char magic[8];
    quint32 version;
    quint32 byteOrder;
    quint64 fileBytes;
    quint64 coreOffset;
    quint64 coreBytes;
    quint64 programmes;
    quint64 titleBytes;
    quint64 keyBytes;
    quint32 channels;
    quint32 titles;
    quint32 blocks;
    quint32 coreCrc;
    qint64 createdMs;  // when the guide was read
    qint64 firstStart; // Unix seconds; 0 when empty
    qint64 lastStop;
    quint64 filterHash; // of the channel ids the guide was cut to
    quint32 reserved[3];
    quint32 headerCrc; // over everything before it
};
static_assert(sizeof(Header) <= headerBytes);

constexpr char magic[8] = {'M', 'I', 'R', 'A', 'V', 'O', 'G', 'U'};
constexpr quint32 byteOrderMark = 0x01020304u;

// The sizes of the parts that follow the header's fixed fields, in order.
struct Layout {
    quint64 records, channels, blocks, titleOffsets, titleBytes, keyBytes;
    quint64 total() const { return records + channels + blocks + titleOffsets + titleBytes + keyBytes; }
    static Layout of(const Header &h);
};
} // namespace GuideFormat

class MIRAVO_EXPORT GuideData {
public:
    struct Range {
        qint64 first = 0;
        qint64 count = 0;
    };

    // Reads and checks the file; nothing when it is not a whole guide
    // (`why` says what failed).
    static std::shared_ptr<const GuideData> load(const QString &path, QString *why = nullptr);
    // An empty guide (no file), for a store that has none yet.
    static std::shared_ptr<const GuideData> empty();

    ~GuideData();
    GuideData(const GuideData &) = delete;
    GuideData &operator=(const GuideData &) = delete;

    int channelCount() const { return int(m_header.channels); }
    qint64 programmeCount() const { return qint64(m_header.programmes); }
    qint64 createdMs() const { return m_header.createdMs; }
    qint64 firstStart() const { return m_header.firstStart; }
    qint64 lastStop() const { return m_header.lastStop; }
    quint64 filterHash() const { return m_header.filterHash; }
    const QString &path() const { return m_path; }
    // Bytes of the image this guide maps, and of its index of channels.
    qint64 memoryBytes() const;

    // The guide channel of an XMLTV channel id (compared without regard to
    // ASCII case); -1 when the guide has none.
    int channelOf(QByteArrayView id) const;
    QByteArray channelId(int channel) const;

    // Every programme of a guide channel, as record numbers.
    Range programmes(int channel) const;
    // The programmes of a channel that are on air at some moment of
    // [from, to): what one row of a grid shows.
    Range window(int channel, qint64 from, qint64 to) const;
    // The programme on air at `t`, or -1.
    qint64 at(int channel, qint64 t) const;
    // The first programme that starts at or after `t`, or -1.
    qint64 nextAfter(int channel, qint64 t) const;

    qint64 start(qint64 record) const { return m_records[record].start; }
    qint64 stop(qint64 record) const { return qint64(m_records[record].start) + m_records[record].seconds; }
    QByteArrayView titleUtf8(qint64 record) const;
    QString title(qint64 record) const { return QString::fromUtf8(titleUtf8(record)); }
    GuideProgramme programme(qint64 record) const;
    // Reads the description from the file: one block of at most 64 texts.
    // "" when the programme has none or the block cannot be read.
    QString description(qint64 record) const;

private:
    GuideData() = default;
    bool _check(QString *why);

    QString m_path;
    GuideFormat::Header m_header{};
    const char *m_core = nullptr; // mapped from m_file
    qint64 m_coreBytes = 0;
    const GuideFormat::Record *m_records = nullptr;
    const GuideFormat::Channel *m_channels = nullptr;
    const GuideFormat::Block *m_blocks = nullptr;
    const quint32 *m_titleOffsets = nullptr;
    const char *m_titleBytes = nullptr;
    const char *m_keyBytes = nullptr;
    QHash<QByteArray, int> m_byId;
    mutable QMutex m_fileLock;
    mutable QFile m_file;
};
