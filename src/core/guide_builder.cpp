/*
 * Turns an XMLTV document, while it is being read, into the compact guide file that GuideData
 * opens. GuideIngest::run() leads the work: open() starts a temporary file, add() takes the
 * programmes the reader finds, and finish() writes the tables and renames the file over the old
 * guide. Descriptions go out in compressed blocks along the way, while records, titles and channel
 * ids stay in memory until finish(). The first error stays in m_error and makes add() and finish()
 * return false, so a failed build leaves the former guide in place.
 */
#include "core/guide_builder.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QTemporaryFile>
#include <cstdio>
#include <cstring>
#include <vector>
#include <zlib.h>

#ifdef Q_OS_LINUX
#include <malloc.h>
#endif

#include "core/clock.h"
#include "core/durable.h"
#include "core/guide_rules.h"

using namespace GuideFormat;

namespace {

// A channel grows by 64 records at a time, and memory is taken for 65,536 records at once, which
// is 1 MiB at 16 bytes each; many small channels thus cost few allocations.
constexpr int kChunkRecords = 64;
constexpr int kSlabChunks = 1024;
constexpr qsizetype kWriteBuffer = 1 << 20;
// The channel ids of other lines met in a document, remembered so that each
// costs one lookup; past this many, they are looked up again each time.
constexpr int kRejectedRemembered = 200'000;

// A programme as held in memory. title is a number in the title pool, and description counts
// through all the blocks or is noDescription. The file uses the same four fields, but with the
// length in place of stop.
struct Rec {
    quint32 start;
    quint32 stop; // 0: the document gave none
    quint32 title;
    quint32 description;
};

// The limit is grouped the Spanish way: 200000 reads 200.000.
QString tooMany(const char *what, qint64 limit) {
    return QStringLiteral("La guía tiene más de %1 %2")
        .arg(QLocale(QLocale::Spanish).toString(limit), QString::fromUtf8(what));
}

} // namespace

// Changes only A to Z, byte by byte, so UTF-8 sequences pass intact and the locale plays no part.
// State::channelOf() applies the same rule in its own buffer; if the two differed, wanted channels
// would be missed.
QByteArray GuideChannelFilter::lowered(QByteArrayView id) {
    QByteArray out(id.data(), id.size());
    for (char &c : out)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return out;
}

// Sorting the set makes the hash independent of order, case, repeats and outer spaces in the list.
// A list without ids gives an empty set, which keeps no channel, while an unset one keeps them
// all.
GuideChannelFilter GuideChannelFilter::of(const QStringList &ids) {
    GuideChannelFilter f;
    f.ids.emplace();
    for (const QString &id : ids) {
        const QByteArray key = lowered(id.trimmed().toUtf8());
        if (!key.isEmpty()) f.ids->insert(key);
    }
    QList<QByteArray> sorted(f.ids->begin(), f.ids->end());
    std::sort(sorted.begin(), sorted.end());
    QCryptographicHash h(QCryptographicHash::Sha256);
    for (const QByteArray &k : sorted) {
        h.addData(k);
        // The separator keeps the ids ab and c from hashing like a and bc.
        h.addData(QByteArrayView("\n", 1));
    }
    const QByteArray digest = h.result();
    // Only the first eight bytes of the digest are kept.
    std::memcpy(&f.hash, digest.constData(), sizeof(f.hash));
    if (f.hash == 0) f.hash = 1; // 0 stands for "every channel"
    return f;
}

struct GuideBuilder::State {
    GuideChannelFilter filter;
    Limits limits;

    // Records, per channel, in chunks taken from big slabs.
    std::vector<std::unique_ptr<Rec[]>> slabs;
    quint32 chunksUsed = 0;
    // A document may mix the programmes of different channels, so each channel lists the chunks
    // that are its own.
    struct Chan {
        QByteArray id; // as the document wrote it
        std::vector<quint32> chunks;
        quint32 count = 0;
    };
    std::vector<Chan> chans;
    QHash<QByteArray, int> byId; // lowered id -> channel, or -1 for one not asked for
    int rejected = 0;
    // The id of the previous programme and the answer it got. The -2 in lastChannel means that
    // nothing has been looked up yet.
    QByteArray lastId;
    int lastChannel = -2;
    QByteArray lowerBuffer;

    // Titles, interned.
    std::vector<char> titleBytes;
    // Title n runs from offset n to offset n + 1. The leading 0 gives the first title its start,
    // so there is one more offset than titles.
    std::vector<quint32> titleOffsets{0};
    std::vector<quint32> titleTable = std::vector<quint32>(1 << 12, 0); // title + 1; 0 is free

    // Descriptions of the block being filled.
    std::vector<quint32> blockEnds;
    QByteArray blockTexts;
    std::vector<Block> blocks;
    // Runs on through the whole file and does not restart with a block.
    quint32 descriptions = 0;

    // The file.
    std::unique_ptr<QTemporaryFile> file;
    QByteArray out;
    // The file offset of the next byte, counting what still waits in out.
    quint64 position = 0;
    // Once set, write() adds what it gets to coreCrc; the blank header and the description blocks
    // come earlier and are not part of that checksum.
    bool inCore = false;
    quint32 coreCrc = 0;

    // Chunk 1030 is the seventh of slab 1 and starts at its record 6 * 64 = 384.
    Rec *chunk(quint32 id) { return slabs[id / kSlabChunks].get() + (id % kSlabChunks) * kChunkRecords; }

    // The records are not initialised; a channel's count tells which of them hold anything.
    quint32 newChunk() {
        if (chunksUsed % kSlabChunks == 0)
            slabs.push_back(std::unique_ptr<Rec[]>(new Rec[size_t(kSlabChunks) * kChunkRecords]));
        return chunksUsed++;
    }

    // Bytes gather in memory and go to the file once there is 1 MiB of them, so a full disk may
    // show only in a later call.
    bool write(const void *data, qsizetype n) {
        // An empty part may come as a null pointer, which zlib's crc32 takes
        // as a request for its initial value.
        if (n == 0) return true;
        if (inCore) coreCrc = quint32(crc32(coreCrc, static_cast<const Bytef *>(data), uInt(n)));
        out.append(static_cast<const char *>(data), n);
        position += quint64(n);
        return out.size() < kWriteBuffer || flush();
    }
    // Position 21 gets 3 zero bytes and position 24 none, so what follows starts at a multiple of
    // 8.
    bool pad8() {
        static const char zeros[8] = {};
        const quint64 n = (8 - position % 8) % 8;
        return n == 0 || write(zeros, qsizetype(n));
    }
    // The buffer is emptied even when the write fails, as the build is given up then.
    bool flush() {
        if (out.isEmpty()) return true;
        const bool ok = file->write(out) == out.size();
        out.clear();
        return ok;
    }

    // intern() and grow() must use the same seed, or a title would not be found again after the
    // table has grown.
    static size_t hashOf(QByteArrayView s) { return qHash(s, 0x9e3779b9); }

    // The title's number; ~0 when the pool is full.
    quint32 intern(QByteArrayView title) {
        // The table size is a power of two, so the mask picks a slot, and a taken slot leads on to
        // the next. At least half the slots are free, which is why the search is sure to end.
        size_t mask = titleTable.size() - 1;
        size_t slot = hashOf(title) & mask;
        for (;;) {
            const quint32 v = titleTable[slot];
            if (v == 0) break;
            const quint32 id = v - 1;
            const quint32 a = titleOffsets[id], b = titleOffsets[id + 1];
            // An empty title compares without memcmp: its pointers may be null.
            if (b - a == quint32(title.size()) &&
                (a == b || std::memcmp(titleBytes.data() + a, title.data(), b - a) == 0))
                return id;
            slot = (slot + 1) & mask;
        }
        // Only a new title can hit the limit; one already in the pool has been returned above.
        // Nothing has been stored at this point.
        if (qint64(titleBytes.size()) + title.size() > limits.titleBytes) return ~0u;
        const quint32 id = quint32(titleOffsets.size() - 1);
        titleBytes.insert(titleBytes.end(), title.begin(), title.end());
        titleOffsets.push_back(quint32(titleBytes.size()));
        titleTable[slot] = id + 1;
        // With 4096 slots, the 2049th title doubles the table.
        if ((titleOffsets.size() - 1) * 2 > titleTable.size()) grow();
        return id;
    }
    // The titles are known to differ, so a free slot is enough and nothing is compared. Their
    // numbers do not change, since records already hold them.
    void grow() {
        std::vector<quint32> table(titleTable.size() * 2, 0);
        const size_t mask = table.size() - 1;
        for (quint32 id = 0; id + 1 < titleOffsets.size(); ++id) {
            const QByteArrayView t(titleBytes.data() + titleOffsets[id],
                                   titleOffsets[id + 1] - titleOffsets[id]);
            size_t slot = hashOf(t) & mask;
            while (table[slot] != 0)
                slot = (slot + 1) & mask;
            table[slot] = id + 1;
        }
        titleTable.swap(table);
    }

    // Before packing, a block is the number of texts, the end of each one, and the texts
    // themselves. Texts of 5 and 7 bytes give the numbers 2, 5 and 12 and then 12 bytes of text,
    // 24 bytes in all.
    bool flushBlock() {
        if (blockEnds.empty()) return true;
        QByteArray plain;
        plain.reserve(qsizetype(4 + blockEnds.size() * 4) + blockTexts.size());
        const quint32 count = quint32(blockEnds.size());
        plain.append(reinterpret_cast<const char *>(&count), 4);
        plain.append(reinterpret_cast<const char *>(blockEnds.data()), qsizetype(blockEnds.size() * 4));
        plain.append(blockTexts);
        // The worst case to make room for; compress2 puts the real size in its place, and packed
        // is cut to it.
        uLongf packedLength = compressBound(uLong(plain.size()));
        QByteArray packed(qsizetype(packedLength), Qt::Uninitialized);
        if (compress2(reinterpret_cast<Bytef *>(packed.data()), &packedLength,
                      reinterpret_cast<const Bytef *>(plain.constData()), uLong(plain.size()), 1) != Z_OK)
            return false;
        packed.resize(qsizetype(packedLength));
        Block b{};
        // Read before the write at the end of the function, so it is where this block will begin.
        b.offset = position;
        b.packedBytes = quint32(packed.size());
        b.plainBytes = quint32(plain.size());
        b.crc = quint32(crc32(0, reinterpret_cast<const Bytef *>(packed.constData()), uInt(packed.size())));
        b.count = count;
        blocks.push_back(b);
        blockEnds.clear();
        blockTexts.clear();
        return write(packed.constData(), packed.size());
    }

    // The channel of a programme, or -1 when it is not asked for; -2 when
    // there are too many channels.
    int channelOf(QByteArrayView id) {
        // Spares the lowering and the lookup while programmes of one channel follow each other.
        // The id is compared as written, so another spelling only costs a lookup.
        if (lastChannel != -2 && QByteArrayView(lastId) == id) return lastChannel;
        lowerBuffer.resize(id.size());
        for (qsizetype i = 0; i < id.size(); ++i) {
            const char c = id[i];
            lowerBuffer[i] = c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
        }
        int channel = byId.value(lowerBuffer, -3);
        if (channel == -3) {
            if (filter.ids && !filter.ids->contains(lowerBuffer)) {
                channel = -1;
                if (rejected < kRejectedRemembered) {
                    byId.insert(lowerBuffer, -1);
                    ++rejected;
                }
            } else if (int(chans.size()) >= limits.channels) {
                return -2;
            } else {
                channel = int(chans.size());
                // The id keeps the document's spelling; ids that differ only in the case of A to Z
                // share the channel made for the first.
                chans.push_back({id.toByteArray(), {}, 0});
                byId.insert(lowerBuffer, channel);
            }
        }
        lastId = id.toByteArray();
        lastChannel = channel;
        return channel;
    }
};

GuideBuilder::GuideBuilder(QString path, GuideChannelFilter filter, Limits limits)
    : m_path(std::move(path)), m_s(std::make_unique<State>()) {
    m_s->filter = std::move(filter);
    m_s->limits = limits;
}

GuideBuilder::~GuideBuilder() {
    m_s.reset();
#ifdef Q_OS_LINUX
    // The chunks were many and freed at once; the memory goes back to the
    // system rather than staying with the worker thread's heap.
    malloc_trim(0);
#endif
}

int GuideBuilder::channels() const {
    return int(m_s->chans.size());
}

bool GuideBuilder::open() {
    const QFileInfo info(m_path);
    if (!QDir().mkpath(info.path())) {
        m_error = QStringLiteral("No se pudo crear la carpeta de la guía");
        return false;
    }
    // Placed beside the final file so that the rename in finish() stays within one file system.
    // Until finish() turns automatic removal off, the file goes away with the builder.
    m_s->file = std::make_unique<QTemporaryFile>(m_path + QStringLiteral(".tmp-XXXXXX"));
    if (!m_s->file->open()) {
        m_error = QStringLiteral("No se pudo guardar la guía en el disco");
        return false;
    }
    // The header is written last, once every offset is known.
    const QByteArray blank(headerBytes, '\0');
    if (m_s->write(blank.constData(), blank.size())) return true;
    m_error = QStringLiteral("No se pudo guardar la guía en el disco");
    return false;
}

// True means to go on reading, also when the programme was left out for want of a channel, for not
// being asked for or for impossible times. False comes with a reason in m_error.
bool GuideBuilder::add(const XmltvReader::Programme &p) {
    if (!m_error.isEmpty()) return false;
    State &s = *m_s;
    if (p.channel.isEmpty()) return true; // a programme of no channel
    const int channel = s.channelOf(p.channel);
    if (channel == -2) {
        m_error = tooMany("canales", s.limits.channels);
        return false;
    }
    if (channel < 0) return true;
    // Times are stored in 32 bits. A start of 0 is refused because finish() takes a firstStart of
    // 0 to mean that none was seen.
    if (p.start < 1 || p.start > 0xFFFFFFFFLL) return true;
    quint32 stop = 0;
    if (p.stop) {
        // A stop at or before the start drops the programme, while a missing one is kept as 0
        // until finish().
        if (*p.stop <= p.start || *p.stop > 0xFFFFFFFFLL) return true;
        stop = quint32(*p.stop);
    }
    if (m_kept >= s.limits.programmes) {
        m_error = tooMany("programas", s.limits.programmes);
        return false;
    }
    const quint32 title = s.intern(p.title);
    if (title == ~0u) {
        m_error = QStringLiteral("Los títulos de la guía pasan de %1 MiB").arg(s.limits.titleBytes >> 20);
        return false;
    }
    quint32 description = noDescription;
    if (!p.description.isEmpty()) {
        // Programmes without a text take no number, so these numbers match the texts in the blocks
        // one to one.
        description = s.descriptions++;
        s.blockTexts.append(p.description.data(), p.description.size());
        s.blockEnds.push_back(quint32(s.blockTexts.size()));
        if (s.blockEnds.size() == size_t(descriptionsPerBlock) && !s.flushBlock()) {
            m_error = QStringLiteral("No se pudo guardar la guía en el disco");
            return false;
        }
    }
    State::Chan &c = s.chans[size_t(channel)];
    // At counts 0, 64, 128 and so on the last chunk is full or there is none yet, so back() has
    // room afterwards.
    if (c.count % kChunkRecords == 0) c.chunks.push_back(s.newChunk());
    s.chunk(c.chunks.back())[c.count % kChunkRecords] = {quint32(p.start), stop, title, description};
    ++c.count;
    ++m_kept;
    return true;
}

// Writes the last block and then the core: records, channels, block table, title offsets, titles
// and ids. The working memory is given up along the way, so a builder can be finished only once.
bool GuideBuilder::finish() {
    if (!m_error.isEmpty()) return false;
    State &s = *m_s;
    const QString diskError = QStringLiteral("No se pudo guardar la guía en el disco");
    auto fail = [&] {
        m_error = diskError;
        return false;
    };
    // Without open() there is no file to write to. The padding lets the core begin at a multiple
    // of 8.
    if (!s.file || !s.flushBlock() || !s.pad8()) return fail();

    Header h{};
    std::memcpy(h.magic, magic, sizeof(magic));
    h.version = version;
    h.byteOrder = byteOrderMark;
    h.coreOffset = s.position;
    h.createdMs = Clock::nowMs();
    h.filterHash = s.filter.ids ? s.filter.hash : 0;
    s.inCore = true;

    std::vector<Channel> channels;
    QByteArray keys;
    std::vector<Rec> items;
    qint64 first = 0;
    for (State::Chan &c : s.chans) {
        items.clear();
        items.reserve(c.count);
        // Record 130 of a channel is at place 2 of its chunk 2.
        for (quint32 i = 0; i < c.count; ++i)
            items.push_back(s.chunk(c.chunks[i / kChunkRecords])[i % kChunkRecords]);
        // Swapping with an empty vector gives the memory back, which clear() would not.
        std::vector<quint32>().swap(c.chunks);
        // Has to precede the loop below, which subtracts start from stop, and the reads of front()
        // and back() as the channel's earliest start and latest stop.
        GuideRules::resolve(items);
        // A channel may have no records at all, because add() registers it before it checks the
        // times. It gets no entry in the file.
        if (items.empty()) continue;
        for (const Rec &r : items) {
            // The second field holds the length here: a programme from 1000 to 1600 is stored as
            // 1000 and 600.
            const Record out{r.start, r.stop - r.start, r.title, r.description};
            if (!s.write(&out, sizeof out)) return fail();
        }
        if (h.firstStart == 0 || qint64(items.front().start) < h.firstStart)
            h.firstStart = items.front().start;
        h.lastStop = std::max<qint64>(h.lastStop, items.back().stop);
        // First record, number of records, place and length of the id. After 100 records and 40
        // bytes of ids, a channel with 30 records and a 6-byte id gives 100, 30, 40 and 6; the
        // place must therefore be read before the id is appended.
        channels.push_back(
            {quint32(first), quint32(items.size()), quint32(keys.size()), quint32(c.id.size())});
        keys.append(c.id);
        first += qint64(items.size());
    }
    std::vector<Rec>().swap(items);
    // The records have been written, so their memory is released before the other tables follow.
    s.slabs.clear();
    h.programmes = quint64(first);
    h.channels = quint32(channels.size());
    h.blocks = quint32(s.blocks.size());
    h.titles = quint32(s.titleOffsets.size() - 1);
    h.titleBytes = s.titleBytes.size();
    h.keyBytes = quint64(keys.size());
    // The header gets counts and not a place for each section, so this order and the padding are
    // part of the file format. The flush comes last, to empty the buffer before the header is
    // written.
    if (!s.write(channels.data(), qsizetype(channels.size() * sizeof(Channel))) ||
        !s.write(s.blocks.data(), qsizetype(s.blocks.size() * sizeof(Block))) ||
        !s.write(s.titleOffsets.data(), qsizetype(s.titleOffsets.size() * 4)) || !s.pad8() ||
        !s.write(s.titleBytes.data(), qsizetype(s.titleBytes.size())) || !s.pad8() ||
        !s.write(keys.constData(), keys.size()) || !s.pad8() || !s.flush())
        return fail();
    h.coreBytes = s.position - h.coreOffset;
    h.fileBytes = s.position;
    h.coreCrc = s.coreCrc;
    // Covers the fields that stand before headerCrc, so they must all have their final values by
    // now.
    h.headerCrc = quint32(crc32(0, reinterpret_cast<const Bytef *>(&h), uInt(offsetof(Header, headerCrc))));
    QByteArray head(headerBytes, '\0');
    std::memcpy(head.data(), &h, sizeof h);
    // The content is synced before the rename; otherwise a power cut could leave the final name on
    // a file whose data never reached the disk.
    if (!s.file->seek(0) || s.file->write(head) != head.size() || !Durable::syncFile(*s.file)) return fail();
    const QString temporary = s.file->fileName();
    s.file->close();
    // On POSIX systems this replaces the old guide in one step, so its name leads to either the
    // old file or the complete new one.
    if (std::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(m_path).constData()) != 0)
        return fail();
    // Comes after the rename, so that a failure up to there still deletes the temporary file.
    s.file->setAutoRemove(false);
    Durable::syncFolder(QFileInfo(m_path).path());
    m_written = first;
    return true;
}

// Reads, builds and reopens the guide within the call, so it belongs on a worker thread. The
// result holds either a guide or an error text; a cancelled read has stopped set as well.
GuideIngest::Result GuideIngest::run(const QUrl &source, const StreamFeed::Options &options,
                                     const QString &path, const GuideChannelFilter &filter,
                                     const GuideBuilder::Limits &limits) {
    Result r;
    {
        // The inner block ends the builder before the guide is opened, which frees its tables and
        // removes a temporary file that was not finished.
        GuideBuilder builder(path, filter, limits);
        if (!builder.open()) {
            r.error = builder.error();
            return r;
        }
        XmltvReader reader([&builder](const XmltvReader::Programme &p) { return builder.add(p); });
        r.feed = StreamFeed::read(source, options, [&reader](QByteArrayView b) { return reader.feed(b); });
        r.programmesRead = reader.programmesRead();
        r.programmesKept = builder.kept();
        // The builder and the reader can end the feed early by giving up, so their errors are
        // looked at first; the state of the feed would then be only a consequence.
        if (!builder.error().isEmpty()) {
            r.error = builder.error();
        } else if (!reader.error().isEmpty()) {
            r.error = reader.error();
        } else if (r.feed.stopped) {
            r.stopped = true;
            // The text is set here too, so the check below returns before anything is opened;
            // callers tell this case by stopped.
            r.error = QStringLiteral("Se canceló la lectura de la guía");
        } else if (!r.feed.ok) {
            // Guide::_fail() writes the detail to the log and shows only the error text. For a
            // remote source, a message with an address in it is replaced by a general one and
            // stays in the detail.
            r.detail = r.feed.error;
            if (StreamFeed::isLocal(source))
                r.error = QStringLiteral("No se pudo leer la guía: ") + r.feed.error;
            else if (r.feed.timedOut)
                r.error = QStringLiteral("La descarga de la guía tardó demasiado");
            else if (r.feed.status != 0 && (r.feed.status < 200 || r.feed.status >= 300))
                r.error = QStringLiteral("El servidor respondió %1 al pedir la guía").arg(r.feed.status);
            else if (r.feed.error.contains(QStringLiteral("://")))
                r.error = QStringLiteral("No se pudo descargar la guía: la transferencia falló");
            else
                r.error = QStringLiteral("No se pudo descargar la guía: ") + r.feed.error;
        } else if (!reader.finish()) {
            // Reached only after the feed was read to its end. A document the reader rejects here
            // never gets to builder.finish(), so the old guide file stays.
            r.error = reader.error();
        } else if (!builder.finish()) {
            r.error = builder.error();
        }
        r.programmesKept = builder.kept();
    }
    if (!r.error.isEmpty()) return r;
    QString why;
    // Goes through the same load() that loadFromDisk() uses, so a file that would be refused at
    // the next start is noticed now.
    r.guide = GuideData::load(path, &why);
    if (!r.guide) r.error = QStringLiteral("No se pudo abrir la guía recién guardada: ") + why;
    return r;
}
