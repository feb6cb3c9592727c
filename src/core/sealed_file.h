#pragma once
// Files whose contents only a key opens: AES-256-GCM, the plain text cut into
// chunks of 64 KiB, each with its own tag, so that any part of a file can be
// read (and checked) without the rest. A wrong key, a changed byte, chunks
// moved within a file or a file cut short read as a failure, never as other
// text.
//
// On disk: an 8-byte mark, 8 random bytes drawn for every write, then the
// chunks (cipher text and a 16-byte tag each). A chunk's nonce is the
// random bytes and its index; the last chunk says in its tag that it is the
// last, so a file cut at a chunk's end does not pass for whole.

#include <QByteArray>
#include <QIODevice>
#include <QString>
#include <memory>

#include "core/export.h"

class QFile;

namespace SealedFile {

constexpr qsizetype keyBytes = 32;

// A fresh random key (empty when the system gives no random bytes).
MIRAVO_EXPORT QByteArray newKey();

// Whether the file at `path` begins as a sealed file does (says nothing of
// its key or the rest).
MIRAVO_EXPORT bool looksSealed(const QString &path);

// Reads a sealed file at any offset; safe to use from several threads at once.
class MIRAVO_EXPORT Reader {
public:
    // Null when the file does not open, is not sealed, or its first or last
    // chunk does not open with `key`.
    static std::shared_ptr<Reader> open(const QString &path, const QByteArray &key);
    ~Reader();

    // The plain text's size.
    qint64 size() const { return m_size; }
    // `len` plain bytes from `offset` into `dst`; false when a chunk they
    // lie in cannot be read or does not check.
    bool read(qint64 offset, qint64 len, char *dst) const;

private:
    Reader() = default;
    bool readChunk(qint64 index, char *plain) const;

    std::unique_ptr<QFile> m_file;
    QByteArray m_key;
    QByteArray m_salt;
    qint64 m_size = 0;
    qint64 m_fileSize = 0; // read once: the readers' threads only pread
    qint64 m_chunks = 0;
};

// A reader as a device, for code that reads a stream.
class MIRAVO_EXPORT ReadDevice : public QIODevice {
public:
    explicit ReadDevice(std::shared_ptr<Reader> reader);
    bool isSequential() const override { return false; }
    qint64 size() const override { return m_reader->size(); }
    bool seek(qint64 pos) override;

protected:
    qint64 readData(char *data, qint64 maxSize) override;
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    std::shared_ptr<Reader> m_reader;
    qint64 m_pos = 0;
};

// Seals what is written into `file` (open for writing, empty). finish()
// writes the last chunk; a writer not finished leaves a file that never
// reads.
class MIRAVO_EXPORT Writer : public QIODevice {
public:
    Writer(QFile &file, const QByteArray &key);
    ~Writer() override;
    bool isSequential() const override { return true; }
    // False when the key is not one, the random bytes or a write failed.
    bool finish();

protected:
    qint64 readData(char *, qint64) override { return -1; }
    qint64 writeData(const char *data, qint64 size) override;

private:
    bool flushChunk(bool last);

    QFile &m_file;
    QByteArray m_key;
    QByteArray m_salt;
    QByteArray m_chunk;
    qint64 m_index = 0;
    bool m_ok = true;
    bool m_finished = false;
    struct Cipher;
    std::unique_ptr<Cipher> m_cipher;
};

} // namespace SealedFile
