/*
 * Turns a stream of raw pieces into plain bytes for a callback, inflating gzip and passing other
 * data through. The first two bytes fix the mode for the rest of the stream, and both paths hand
 * their bytes on through the same method, which counts them and lets the consumer stop. Pieces are
 * fed in order, then finish settles a very short stream and detects a cut one.
 */
#include "core/gzip_inflater.h"

#include <zlib.h>

struct GzipInflater::Stream {
    z_stream z{};
    // Set only once inflateInit2 succeeds, so the destructor never ends a stream that was not set
    // up.
    bool open = false;
    ~Stream() {
        if (open) inflateEnd(&z);
    }
};

namespace {
constexpr int outChunk = 256 * 1024;
}

GzipInflater::GzipInflater(Output output) : m_output(std::move(output)) {}

GzipInflater::~GzipInflater() = default;

bool GzipInflater::_fail(const QString &why) {
    m_mode = Mode::failed;
    m_error = why;
    return false;
}

bool GzipInflater::_pass(QByteArrayView plain) {
    if (plain.isEmpty()) return true;
    m_plain += plain.size();
    if (m_output(plain)) return true;
    // The mode changes without an error text, which is how a stop by the consumer differs from
    // broken data.
    m_mode = Mode::failed;
    return false;
}

bool GzipInflater::feed(QByteArrayView raw) {
    if (m_mode == Mode::failed) return false;
    m_raw += raw.size();
    if (m_mode == Mode::undecided) {
        // The first two bytes decide; a stream of one byte so far waits.
        if (m_head.isEmpty() && raw.size() >= 2) {
            m_mode = looksGzipped(raw) ? Mode::gzip : Mode::plain;
        } else {
            // If 1f comes alone and the next piece starts with 8b, the whole second piece is
            // joined to the held byte and both go on together.
            m_head.append(raw.data(), raw.size());
            if (m_head.size() < 2) return true;
            m_mode = looksGzipped(m_head) ? Mode::gzip : Mode::plain;
            const QByteArray head = std::exchange(m_head, QByteArray());
            return m_mode == Mode::gzip ? _inflate(head) : _pass(head);
        }
    }
    return m_mode == Mode::gzip ? _inflate(raw) : _pass(raw);
}

bool GzipInflater::_inflate(QByteArrayView raw) {
    if (!m_z) {
        m_compressed = true;
        m_z = std::make_unique<Stream>();
        // 16 + MAX_WBITS: a gzip wrapper, not a bare zlib one.
        if (inflateInit2(&m_z->z, 16 + MAX_WBITS) != Z_OK)
            return _fail(QString::fromUtf8("no se pudo descomprimir"));
        m_z->open = true;
    }
    z_stream &z = m_z->z;
    char out[outChunk];
    const char *next = raw.data();
    qsizetype left = raw.size();
    while (left > 0) {
        if (!m_inMember) {
            // A member has ended: another one may follow (concatenated
            // files); whatever else follows is padding and is ignored, as
            // gzip itself does.
            if (uchar(*next) != 0x1f) return true;
            // Starts the next member with the same zlib state; the first member passes here too,
            // since m_inMember begins false.
            inflateReset(&z);
            m_inMember = true;
        }
        // zlib counts input in a uInt, so a larger piece is taken in rounds of at most 1 GiB.
        const uInt take = uInt(std::min<qsizetype>(left, 1 << 30));
        z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(next));
        z.avail_in = take;
        int rc = Z_OK;
        // A full output buffer may mean more is pending, even with all input consumed: 600 KiB of
        // plain data leaves as 256, 256 and 88 KiB.
        do {
            z.next_out = reinterpret_cast<Bytef *>(out);
            z.avail_out = outChunk;
            rc = inflate(&z, Z_NO_FLUSH);
            if (rc == Z_NEED_DICT || rc == Z_DATA_ERROR || rc == Z_MEM_ERROR || rc == Z_STREAM_ERROR)
                return _fail(QString::fromUtf8("el archivo comprimido está dañado"));
            if (!_pass(QByteArrayView(out, outChunk - qsizetype(z.avail_out)))) return false;
            if (rc == Z_STREAM_END) {
                m_inMember = false;
                break;
            }
            // Z_BUF_ERROR: no progress possible until more input comes.
        } while (z.avail_out == 0 || (rc == Z_OK && z.avail_in > 0));
        const qsizetype used = qsizetype(take - z.avail_in);
        next += used;
        left -= used;
        if (m_inMember && z.avail_in == 0 && used == take) continue;
        if (m_inMember && used == 0) break; // waits for more input
    }
    return true;
}

bool GzipInflater::finish() {
    if (m_mode == Mode::failed) return false;
    if (m_mode == Mode::undecided) {
        // Fewer than two bytes in all: plain.
        m_mode = Mode::plain;
        if (!_pass(std::exchange(m_head, QByteArray()))) return false;
    }
    // m_inMember is cleared only at a member's end mark, so if still set here the data stopped
    // early.
    if (m_mode == Mode::gzip && (m_inMember || !m_z))
        return _fail(QString::fromUtf8("el archivo comprimido está incompleto"));
    return true;
}
