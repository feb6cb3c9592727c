/*
 * Opens a guide file, proves it whole, and answers lookups from its mapped index. load() checks
 * the header, maps the part of the file from coreOffset to the end and has _check() set the typed
 * pointers and test the numbers behind them; the lookups rely on those tests and do not repeat
 * them. A channel id leads through m_byId to a channel number, that to a range of record numbers,
 * and a record to its title in the map. Descriptions lie outside the map and are read through
 * m_file, the one state that changes after loading, under m_fileLock.
 */
#include "core/guide_data.h"

#include <QFileInfo>
#include <cstring>
#include <zlib.h>

#ifdef Q_OS_LINUX
#include <sys/mman.h>
#include <unistd.h>
#endif

using namespace GuideFormat;

namespace {

// Rounds up to a multiple of 8: 13 becomes 16, and 16 stays 16.
quint64 aligned8(quint64 n) {
    return (n + 7) & ~quint64(7);
}

// Used both to fill m_byId and to look it up; the two must fold ids alike or a channel is not
// found. Bytes outside A-Z, UTF-8 sequences included, stay as they are.
QByteArray lowered(QByteArrayView id) {
    QByteArray out(id.data(), id.size());
    for (char &c : out)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return out;
}

// Covers the bytes before headerCrc, so that field can be filled in last without changing the sum.
quint32 headerCrcOf(const Header &h) {
    return quint32(crc32(0, reinterpret_cast<const Bytef *>(&h), uInt(offsetof(Header, headerCrc))));
}

} // namespace

// Records, channels and blocks have sizes that are multiples of 8; the other parts are padded so
// that each part starts aligned. There is one offset more than titles, to mark the end of the last
// one: 2 titles need 3 offsets, 12 bytes, padded to 16.
Layout Layout::of(const Header &h) {
    Layout l{};
    l.records = h.programmes * sizeof(Record);
    l.channels = quint64(h.channels) * sizeof(Channel);
    l.blocks = quint64(h.blocks) * sizeof(Block);
    l.titleOffsets = aligned8((quint64(h.titles) + 1) * 4);
    l.titleBytes = aligned8(h.titleBytes);
    l.keyBytes = aligned8(h.keyBytes);
    return l;
}

// One shared instance whose counts are all zero, so channelOf() gives -1 and the ranges come out
// empty without touching the null pointers.
std::shared_ptr<const GuideData> GuideData::empty() {
    static const std::shared_ptr<const GuideData> none(new GuideData());
    return none;
}

GuideData::~GuideData() = default;

std::shared_ptr<const GuideData> GuideData::load(const QString &path, QString *why) {
    auto fail = [why](const QString &text) {
        if (why) *why = text;
        return std::shared_ptr<const GuideData>();
    };
    std::shared_ptr<GuideData> d(new GuideData());
    d->m_path = path;
    d->m_file.setFileName(path);
    if (!d->m_file.open(QIODevice::ReadOnly)) return fail(QStringLiteral("no hay guía guardada"));
    Header &h = d->m_header;
    if (d->m_file.read(reinterpret_cast<char *>(&h), sizeof(Header)) != qint64(sizeof(Header)))
        return fail(QStringLiteral("la guía guardada está incompleta"));
    // Tested before the version and the checksum, so that a foreign file is reported as no guide
    // rather than as a damaged one.
    if (std::memcmp(h.magic, magic, sizeof(magic)) != 0 || h.byteOrder != byteOrderMark)
        return fail(QStringLiteral("el archivo no es una guía"));
    if (h.version != version) return fail(QStringLiteral("la guía guardada es de otra versión"));
    if (headerCrcOf(h) != h.headerCrc) return fail(QStringLiteral("la guía guardada está dañada"));
    // The counts are bounded before they are multiplied, so that no sum
    // below can wrap.
    if (h.programmes > (1ULL << 32) || h.channels > (1U << 24) || h.titleBytes > (1ULL << 32) ||
        h.keyBytes > (1ULL << 32) || h.titles >= 0xFFFFFFFFu)
        return fail(QStringLiteral("la guía guardada está dañada"));
    const Layout layout = Layout::of(h);
    // The index must end exactly where the file does, so a file cut short fails here, before
    // anything is mapped.
    if (h.coreOffset < quint64(headerBytes) || h.coreBytes != layout.total() ||
        h.fileBytes != h.coreOffset + h.coreBytes || quint64(d->m_file.size()) != h.fileBytes ||
        h.coreBytes > (1ULL << 34))
        return fail(QStringLiteral("la guía guardada está incompleta"));

    // The image is mapped, not copied: the guide's builder only ever puts a
    // new file in the place of an old one (a rename), so the mapped file
    // never changes under it. Its records are 8-byte aligned in the file.
    if (h.coreOffset % 8 != 0) return fail(QStringLiteral("la guía guardada está dañada"));
    // The mapping belongs to m_file, which therefore has to live as long as the guide. Even with
    // no programmes the size is not zero: the single title offset takes 8 bytes.
    d->m_core = reinterpret_cast<const char *>(d->m_file.map(qint64(h.coreOffset), qint64(h.coreBytes)));
    d->m_coreBytes = qint64(h.coreBytes);
    if (!d->m_core) return fail(QStringLiteral("la guía guardada está incompleta"));
    quint32 crc = 0;
    // zlib takes a 32-bit length, so the sum is carried through pieces of 1 GiB; 2.5 GiB takes
    // three rounds.
    for (qint64 at = 0; at < d->m_coreBytes; at += 1 << 30) {
        const qint64 n = std::min<qint64>(1 << 30, d->m_coreBytes - at);
        crc = quint32(crc32(crc, reinterpret_cast<const Bytef *>(d->m_core + at), uInt(n)));
    }
    if (crc != h.coreCrc) return fail(QStringLiteral("la guía guardada está dañada"));
    if (!d->_check(why)) return {};
#ifdef Q_OS_LINUX
    // Checked whole once; from here on a lookup reads a few pages of it. The
    // pages are let go of: they stay in the system's file cache and come
    // back on the next read, so the guide costs the process only what the
    // screens look at (two million programmes are 32 MiB).
    const quintptr page = quintptr(sysconf(_SC_PAGESIZE));
    // madvise wants an address at the start of a page, so the start is rounded down and the length
    // grows by the same amount.
    const quintptr from = quintptr(d->m_core) & ~(page - 1);
    madvise(reinterpret_cast<void *>(from), size_t(quintptr(d->m_core) + quintptr(d->m_coreBytes) - from),
            MADV_DONTNEED);
#endif
    return d;
}

// Needs the image mapped and its size already equal to Layout::total(); otherwise the pointers set
// here could lie past its end.
bool GuideData::_check(QString *why) {
    const Header &h = m_header;
    const Layout l = Layout::of(h);
    const char *p = m_core;
    m_records = reinterpret_cast<const Record *>(p);
    m_channels = reinterpret_cast<const Channel *>(p + l.records);
    m_blocks = reinterpret_cast<const Block *>(p + l.records + l.channels);
    m_titleOffsets = reinterpret_cast<const quint32 *>(p + l.records + l.channels + l.blocks);
    m_titleBytes = p + l.records + l.channels + l.blocks + l.titleOffsets;
    m_keyBytes = m_titleBytes + l.titleBytes;
    auto damaged = [why] {
        if (why) *why = QStringLiteral("la guía guardada está dañada");
        return false;
    };
    // Every number a lookup follows is checked once here, so that no
    // lookup can read outside the image.
    for (quint32 i = 0; i < h.titles; ++i)
        if (m_titleOffsets[i] > m_titleOffsets[i + 1]) return damaged();
    // With offsets that never fall, fixing the first at 0 and the last at titleBytes keeps every
    // title inside the pool.
    if (m_titleOffsets[0] != 0 || m_titleOffsets[h.titles] != h.titleBytes) return damaged();
    // An upper bound, since a block may hold fewer than 64 texts; description() compares the slot
    // with the block's own count.
    const quint64 descriptions = quint64(h.blocks) * descriptionsPerBlock;
    for (quint64 i = 0; i < h.programmes; ++i) {
        const Record &r = m_records[i];
        if (r.title >= h.titles || r.seconds == 0) return damaged();
        if (r.description != noDescription && r.description >= descriptions) return damaged();
    }
    // Channels must tile the records with no gap or overlap: counts 3, 0, 2 need firsts 0, 3, 3
    // and 5 programmes in all.
    quint64 next = 0;
    m_byId.reserve(qsizetype(h.channels));
    for (quint32 c = 0; c < h.channels; ++c) {
        const Channel &ch = m_channels[c];
        if (ch.first != next || quint64(ch.first) + ch.count > h.programmes) return damaged();
        if (quint64(ch.keyOffset) + ch.keyLength > h.keyBytes) return damaged();
        next = quint64(ch.first) + ch.count;
        // If two ids differ only in case, the later channel replaces the earlier one in the index.
        m_byId.insert(lowered(QByteArrayView(m_keyBytes + ch.keyOffset, ch.keyLength)), int(c));
    }
    if (next != h.programmes) return damaged();
    for (quint32 b = 0; b < h.blocks; ++b) {
        const Block &blk = m_blocks[b];
        if (blk.offset < quint64(headerBytes) || blk.offset + blk.packedBytes > h.coreOffset ||
            blk.plainBytes > maxBlockBytes || blk.count > quint32(descriptionsPerBlock))
            return damaged();
    }
    return true;
}

// Counts the whole mapped image, whether or not its pages are in memory, plus a flat 48 bytes per
// hash slot.
qint64 GuideData::memoryBytes() const {
    return m_coreBytes + qint64(m_byId.capacity()) * 48;
}

int GuideData::channelOf(QByteArrayView id) const {
    return m_byId.value(lowered(id), -1);
}

// A copy of the id as stored, not lowered, which may outlive the guide.
QByteArray GuideData::channelId(int channel) const {
    if (channel < 0 || channel >= channelCount()) return {};
    const Channel &ch = m_channels[channel];
    return QByteArray(m_keyBytes + ch.keyOffset, ch.keyLength);
}

GuideData::Range GuideData::programmes(int channel) const {
    if (channel < 0 || channel >= channelCount()) return {};
    return {qint64(m_channels[channel].first), qint64(m_channels[channel].count)};
}

// Two binary searches: the first programme that stops after `from`, then the first from there that
// starts at or after `to`. With 100-200, 200-300 and 300-400, the window [200, 300) gives only the
// second, as both ends are exclusive where programmes touch. The records must be in order of
// start.
GuideData::Range GuideData::window(int channel, qint64 from, qint64 to) const {
    const Range all = programmes(channel);
    if (all.count == 0 || to <= from) return {all.first, 0};
    const Record *begin = m_records + all.first, *end = begin + all.count;
    // Within a channel the programmes do not overlap, so their stops are in
    // order too.
    const Record *a = std::upper_bound(
        begin, end, from, [](qint64 t, const Record &r) { return t < qint64(r.start) + r.seconds; });
    const Record *b =
        std::lower_bound(a, end, to, [](const Record &r, qint64 t) { return qint64(r.start) < t; });
    return {qint64(a - m_records), qint64(b - a)};
}

// A window one second wide holds the programme covering `t`; in a gap it is empty and the answer
// is -1.
qint64 GuideData::at(int channel, qint64 t) const {
    const Range r = window(channel, t, t + 1);
    return r.count > 0 && start(r.first) <= t ? r.first : -1;
}

qint64 GuideData::nextAfter(int channel, qint64 t) const {
    const Range all = programmes(channel);
    const Record *begin = m_records + all.first, *end = begin + all.count;
    const Record *a =
        std::lower_bound(begin, end, t, [](const Record &r, qint64 v) { return qint64(r.start) < v; });
    return a == end ? -1 : qint64(a - m_records);
}

// The view points into the mapping, so it is valid only while the guide lives. `record` is not
// checked here.
QByteArrayView GuideData::titleUtf8(qint64 record) const {
    const quint32 t = m_records[record].title;
    return QByteArrayView(m_titleBytes + m_titleOffsets[t], m_titleOffsets[t + 1] - m_titleOffsets[t]);
}

// A number out of range gives a programme whose ref is -1, so isValid() is false.
GuideProgramme GuideData::programme(qint64 record) const {
    if (record < 0 || record >= programmeCount()) return {};
    return {start(record), stop(record), title(record), record, false};
}

QString GuideData::description(qint64 record) const {
    if (record < 0 || record >= programmeCount()) return {};
    const quint32 d = m_records[record].description;
    if (d == noDescription) return {};
    // Description 130 is slot 2 of block 2.
    const Block &b = m_blocks[d / descriptionsPerBlock];
    const quint32 slot = d % descriptionsPerBlock;
    if (slot >= b.count) return {};
    QByteArray packed(qsizetype(b.packedBytes), Qt::Uninitialized);
    {
        // Seek and read share one file position, so two threads must not interleave them.
        // Unpacking happens after the lock is released.
        QMutexLocker lock(&m_fileLock);
        if (!m_file.isOpen() || !m_file.seek(qint64(b.offset)) ||
            m_file.read(packed.data(), packed.size()) != packed.size())
            return {};
    }
    if (quint32(crc32(0, reinterpret_cast<const Bytef *>(packed.constData()), uInt(packed.size()))) != b.crc)
        return {};
    QByteArray plain(qsizetype(b.plainBytes), Qt::Uninitialized);
    uLongf plainLength = uLongf(plain.size());
    // plainLength goes in as the room available and comes back as the bytes written; a block that
    // unpacks to fewer than promised is refused.
    if (uncompress(reinterpret_cast<Bytef *>(plain.data()), &plainLength,
                   reinterpret_cast<const Bytef *>(packed.constData()), uLong(packed.size())) != Z_OK ||
        plainLength != uLongf(plain.size()))
        return {};
    // The block: the count, the end of each text, the texts.
    const quint64 head = 4 + quint64(b.count) * 4;
    // The table of ends must fit before the count or any end is read from it.
    if (plain.size() < qsizetype(head)) return {};
    quint32 count = 0;
    std::memcpy(&count, plain.constData(), 4);
    if (count != b.count) return {};
    auto endOf = [&](quint32 i) {
        quint32 v = 0;
        std::memcpy(&v, plain.constData() + 4 + i * 4, 4);
        return quint64(v);
    };
    // Ends are counted from the first text, after the table. With ends 10, 25, 25, slot 1 is bytes
    // 10 to 25 and slot 2 is empty; in a block of 64 the table takes 260 bytes, so slot 1 begins
    // at byte 270.
    const quint64 from = slot == 0 ? 0 : endOf(slot - 1), to = endOf(slot);
    if (from > to || head + to > quint64(plain.size())) return {};
    return QString::fromUtf8(plain.constData() + head + from, qsizetype(to - from));
}
