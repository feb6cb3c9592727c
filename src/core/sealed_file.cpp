/*
 * Seals a stream into separately authenticated chunks and opens any range of one again. Writer
 * draws a salt, writes the head, collects plain bytes and encrypts a full chunk once more bytes
 * follow it; finish() seals the remainder as the last. Reader::open derives the chunk count and
 * plain size from the file's length and tries the key on the end chunks; read() then maps plain
 * offsets to sealed ones. ReadDevice adds a stream position to a shared Reader. Both directions
 * must agree on nonce, flag byte and stride, or nothing opens.
 */
#include "core/sealed_file.h"

#include <QFile>
#include <QMutex>
#include <QtEndian>
#include <cstring>
#include <openssl/evp.h>
#include <openssl/rand.h>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <unistd.h>
#endif

namespace {

constexpr char kMark[8] = {'M', 'V', 'S', 'E', 'A', 'L', '0', '1'};
constexpr qint64 kHead = 16; // the mark and the salt
constexpr qint64 kSalt = 8;
constexpr qint64 kTag = 16;
constexpr qint64 kChunk = 64 * 1024;
// Sealed chunks start at 16 + index * 65552, so one is found without reading those before it; only
// the last may be shorter.
constexpr qint64 kStride = kChunk + kTag;

struct CipherContext {
    CipherContext() : ctx(EVP_CIPHER_CTX_new()) {}
    ~CipherContext() { EVP_CIPHER_CTX_free(ctx); }
    CipherContext(const CipherContext &) = delete;
    CipherContext &operator=(const CipherContext &) = delete;
    EVP_CIPHER_CTX *ctx;
};

// The index fills the last 4 of the 12 bytes and is cut to 32 bits, so callers must keep it at or
// below 0xFFFFFFFF: a wrapped index would repeat a nonce under the same key, which GCM does not
// withstand.
void nonceOf(const QByteArray &salt, qint64 index, unsigned char nonce[12]) {
    std::memcpy(nonce, salt.constData(), kSalt);
    qToBigEndian(quint32(index), nonce + kSalt);
}

// Opens one chunk into `plain`; false when its tag does not check.
bool openChunk(EVP_CIPHER_CTX *ctx, const QByteArray &key, const QByteArray &salt, qint64 index, bool last,
               const char *sealed, qint64 plainLen, char *plain) {
    unsigned char nonce[12];
    nonceOf(salt, index, nonce);
    const auto *k = reinterpret_cast<const unsigned char *>(key.constData());
    if (EVP_DecryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, k, nonce) != 1) return false;
    int n = 0;
    const unsigned char flag = last ? 1 : 0;
    // A null output makes the flag byte associated data: covered by the tag, not stored in the
    // file. A middle chunk presented as the last one fails the tag check because of it.
    if (EVP_DecryptUpdate(ctx, nullptr, &n, &flag, 1) != 1) return false;
    if (plainLen > 0 &&
        EVP_DecryptUpdate(ctx, reinterpret_cast<unsigned char *>(plain), &n,
                          reinterpret_cast<const unsigned char *>(sealed), int(plainLen)) != 1)
        return false;
    unsigned char tag[kTag];
    std::memcpy(tag, sealed + plainLen, kTag);
    if (EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_TAG, int(kTag), tag) != 1) return false;
    unsigned char tail[16];
    // Only this call compares the tag. The plain bytes are already in the output buffer by then,
    // so on false the caller must discard them.
    return EVP_DecryptFinal_ex(ctx, tail, &n) == 1;
}

bool readAt(QFile &file, qint64 offset, qint64 len, char *dst) {
#ifdef Q_OS_UNIX
    const int fd = file.handle();
    qint64 done = 0;
    while (done < len) {
        // pread leaves the descriptor's position alone, so threads share one file without a lock.
        // It may return fewer bytes than asked, hence the loop; an end of file before `len` bytes
        // is a failure.
        const ssize_t n = ::pread(fd, dst + done, size_t(len - done), off_t(offset + done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += n;
    }
    return true;
#else
    // Seek and read are two steps on a shared position here; one lock, common to all files, keeps
    // another thread from coming between them.
    static QMutex mutex;
    QMutexLocker lock(&mutex);
    return file.seek(offset) && file.read(dst, len) == len;
#endif
}

} // namespace

QByteArray SealedFile::newKey() {
    QByteArray key(keyBytes, Qt::Uninitialized);
    if (RAND_bytes(reinterpret_cast<unsigned char *>(key.data()), int(key.size())) != 1) return {};
    return key;
}

bool SealedFile::looksSealed(const QString &path) {
    QFile file(path);
    char mark[sizeof kMark];
    return file.open(QIODevice::ReadOnly) && file.read(mark, sizeof mark) == qint64(sizeof mark) &&
           std::memcmp(mark, kMark, sizeof mark) == 0;
}

// ---- reading

SealedFile::Reader::~Reader() = default;

std::shared_ptr<SealedFile::Reader> SealedFile::Reader::open(const QString &path, const QByteArray &key) {
    if (key.size() != keyBytes) return nullptr;
    std::shared_ptr<Reader> r(new Reader);
    r->m_file = std::make_unique<QFile>(path);
    if (!r->m_file->open(QIODevice::ReadOnly)) return nullptr;
    char head[kHead];
    if (r->m_file->read(head, kHead) != kHead || std::memcmp(head, kMark, sizeof kMark) != 0) return nullptr;
    r->m_fileSize = r->m_file->size();
    const qint64 body = r->m_fileSize - kHead;
    if (body < kTag) return nullptr;
    // 65537 plain bytes make a file of 65585: body 65569, tail 17, so 2 chunks and a size of 65569
    // - 32 = 65537. An empty text leaves a body of 16, one chunk that is only a tag. A tail of 1
    // to 15 cannot hold a tag.
    const qint64 tail = body % kStride;
    if (tail != 0 && tail < kTag) return nullptr;
    r->m_chunks = body / kStride + (tail ? 1 : 0);
    if (r->m_chunks > qint64(0xFFFFFFFFu)) return nullptr;
    r->m_size = body - r->m_chunks * kTag;
    r->m_key = key;
    r->m_salt = QByteArray(head + sizeof kMark, kSalt);
    // The first and the last chunk: a wrong key or a file cut short shows here.
    std::unique_ptr<char[]> plain(new char[kChunk]);
    if (!r->readChunk(0, plain.get()) || (r->m_chunks > 1 && !r->readChunk(r->m_chunks - 1, plain.get())))
        return nullptr;
    return r;
}

bool SealedFile::Reader::readChunk(qint64 index, char *plain) const {
    const qint64 start = index * kChunk;
    const qint64 plainLen = std::min(kChunk, m_size - start);
    QByteArray sealed(plainLen + kTag, Qt::Uninitialized);
    if (!readAt(*m_file, kHead + index * kStride, sealed.size(), sealed.data())) return false;
    CipherContext c;
    return c.ctx &&
           openChunk(c.ctx, m_key, m_salt, index, index == m_chunks - 1, sealed.constData(), plainLen, plain);
}

bool SealedFile::Reader::read(qint64 offset, qint64 len, char *dst) const {
    // Compares `len` with what is left instead of adding, as offset + len could overflow.
    if (offset < 0 || len < 0 || offset > m_size || len > m_size - offset) return false;
    if (len == 0) return true;
    const qint64 first = offset / kChunk;
    const qint64 last = (offset + len - 1) / kChunk;
    const qint64 from = kHead + first * kStride;
    const qint64 to = std::min(m_fileSize, kHead + (last + 1) * kStride);
    std::unique_ptr<char[]> sealed(new char[size_t(to - from)]);
    if (!readAt(*m_file, from, to - from, sealed.get())) return false;
    CipherContext c;
    if (!c.ctx) return false;
    std::unique_ptr<char[]> scratch;
    for (qint64 i = first; i <= last; ++i) {
        const qint64 start = i * kChunk;
        const qint64 plainLen = std::min(kChunk, m_size - start);
        const char *in = sealed.get() + (i - first) * kStride;
        // A chunk wholly inside the range is opened straight into `dst`; one cut by an edge goes
        // through `scratch`, since its tag covers the full chunk.
        const bool whole = start >= offset && start + plainLen <= offset + len;
        if (whole) {
            if (!openChunk(c.ctx, m_key, m_salt, i, i == m_chunks - 1, in, plainLen, dst + (start - offset)))
                return false;
            continue;
        }
        if (!scratch) scratch.reset(new char[kChunk]);
        if (!openChunk(c.ctx, m_key, m_salt, i, i == m_chunks - 1, in, plainLen, scratch.get())) return false;
        // With 70000 plain bytes, offset 65530 and len 10, chunk 0 gives bytes 65530 to 65535 to
        // `dst` and chunk 1 gives 65536 to 65539 to `dst` + 6.
        const qint64 a = std::max(start, offset);
        const qint64 b = std::min(start + plainLen, offset + len);
        std::memcpy(dst + (a - offset), scratch.get() + (a - start), size_t(b - a));
    }
    return true;
}

SealedFile::ReadDevice::ReadDevice(std::shared_ptr<Reader> reader) : m_reader(std::move(reader)) {
    QIODevice::open(QIODevice::ReadOnly | QIODevice::Unbuffered);
}

bool SealedFile::ReadDevice::seek(qint64 pos) {
    if (pos < 0 || pos > m_reader->size()) return false;
    m_pos = pos;
    return QIODevice::seek(pos);
}

qint64 SealedFile::ReadDevice::readData(char *data, qint64 maxSize) {
    const qint64 n = std::min(maxSize, m_reader->size() - m_pos);
    if (n <= 0) return n == 0 ? 0 : -1;
    if (!m_reader->read(m_pos, n, data)) return -1;
    m_pos += n;
    return n;
}

// ---- writing

struct SealedFile::Writer::Cipher {
    CipherContext c;
};

// `file` is held by reference and must outlive the writer. If the head cannot be written the
// device still opens, but writeData() and finish() report failure.
SealedFile::Writer::Writer(QFile &file, const QByteArray &key)
    : m_file(file), m_key(key), m_salt(kSalt, Qt::Uninitialized), m_cipher(std::make_unique<Cipher>()) {
    m_ok = key.size() == keyBytes && m_cipher->c.ctx &&
           RAND_bytes(reinterpret_cast<unsigned char *>(m_salt.data()), int(kSalt)) == 1;
    if (m_ok) {
        const QByteArray head = QByteArray(kMark, sizeof kMark) + m_salt;
        m_ok = m_file.write(head) == head.size();
    }
    m_chunk.reserve(kChunk * 2);
    QIODevice::open(QIODevice::WriteOnly | QIODevice::Unbuffered);
}

SealedFile::Writer::~Writer() = default;

qint64 SealedFile::Writer::writeData(const char *data, qint64 size) {
    if (!m_ok || m_finished) return -1;
    qint64 done = 0;
    while (done < size) {
        // The buffer holds at most kChunk + 1 bytes; the extra byte proves that the full chunk is
        // not the last. 65536 bytes written stay buffered, and one more sends the chunk and leaves
        // 1.
        const qint64 take = std::min(size - done, kChunk + 1 - qint64(m_chunk.size()));
        m_chunk.append(data + done, take);
        done += take;
        // A full chunk goes once more follows, so the last one is never left
        // empty behind it.
        if (m_chunk.size() > kChunk && !flushChunk(false)) return -1;
    }
    return size;
}

bool SealedFile::Writer::flushChunk(bool last) {
    const qint64 plainLen = last ? m_chunk.size() : kChunk;
    unsigned char nonce[12];
    nonceOf(m_salt, m_index, nonce);
    EVP_CIPHER_CTX *ctx = m_cipher->c.ctx;
    const auto *k = reinterpret_cast<const unsigned char *>(m_key.constData());
    QByteArray out(plainLen + kTag, Qt::Uninitialized);
    auto *o = reinterpret_cast<unsigned char *>(out.data());
    int n = 0;
    const unsigned char flag = last ? 1 : 0;
    // The steps stop at the first failure, so a chunk reaches the file only when it was sealed
    // whole. The first test keeps the index within the nonce's 4 bytes.
    m_ok = m_index <= qint64(0xFFFFFFFFu) &&
           EVP_EncryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, k, nonce) == 1 &&
           EVP_EncryptUpdate(ctx, nullptr, &n, &flag, 1) == 1 &&
           (plainLen == 0 ||
            EVP_EncryptUpdate(ctx, o, &n, reinterpret_cast<const unsigned char *>(m_chunk.constData()),
                              int(plainLen)) == 1) &&
           EVP_EncryptFinal_ex(ctx, o + plainLen, &n) == 1 &&
           EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_GET_TAG, int(kTag), o + plainLen) == 1 &&
           m_file.write(out) == out.size();
    m_chunk.remove(0, plainLen);
    ++m_index;
    return m_ok;
}

bool SealedFile::Writer::finish() {
    if (m_finished) return m_ok;
    // Set before the flush, so later writes are refused and a second call only repeats the result.
    // With nothing written, the last chunk is a bare tag. The file is neither flushed nor closed
    // here.
    m_finished = true;
    if (!m_ok) return false;
    return flushChunk(true);
}
