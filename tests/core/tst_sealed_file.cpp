// Sealed files: what is written reads back the same from any offset, and any
// change to the file, or another key, reads as nothing.

#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

#include "core/sealed_file.h"

namespace {

// Plain bytes held by one full chunk. The offsets used below take a sealed file to be a 16-byte
// head followed by chunks, each with 16 more bytes after its content.
constexpr qint64 kChunk = 64 * 1024;
// Distance between chunk starts in the file: 65536 + 16 = 65552. Chunk i, counted from 0, begins
// at 16 + i * kStride.
constexpr qint64 kStride = kChunk + 16;

// The seed is fixed, so a size always gives the same bytes and a failure can be repeated.
QByteArray randomBytes(qint64 n) {
    QByteArray out(n, Qt::Uninitialized);
    QRandomGenerator gen(7);
    for (qint64 i = 0; i < n; ++i)
        out[i] = char(gen.bounded(256));
    return out;
}

// Seals `plain`, written in pieces of `piece` bytes.
void seal(const QString &path, const QByteArray &plain, const QByteArray &key, qint64 piece = 5000) {
    QFile file(path);
    // A failed check in this helper returns from the helper alone. The calling test is marked as
    // failed but goes on.
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    SealedFile::Writer w(file, key);
    // The default piece does not divide a chunk: 13 pieces make 65000 bytes and the 14th crosses
    // the boundary at 65536, so the writer has to split it. The last piece may be shorter, hence
    // the minimum in the check.
    for (qint64 at = 0; at < plain.size(); at += piece)
        QCOMPARE(w.write(plain.mid(at, piece)), std::min(piece, plain.size() - at));
    // For empty content the loop never runs, and finish() alone must still produce a file that
    // opens as sealed.
    QVERIFY(w.finish());
}

// A file that cannot be opened gives the same empty result as an empty one.
QByteArray bytesOf(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void put(const QString &path, const QByteArray &bytes) {
    QFile f(path);
    // Truncate matters here: several altered copies are shorter than the file they replace, and
    // the old tail would otherwise remain.
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

} // namespace

// Checks sealing at the level of bytes. The tests write through SealedFile::Writer, then read back
// through Reader and ReadDevice, or first alter the raw file at offsets worked out from kStride.
// If the file layout changes, the two constants and the literal 16 must change with it.
class TstSealedFile : public QObject {
    Q_OBJECT

private slots:
    void readsBackFromAnyOffset_data() {
        QTest::addColumn<qint64>("size");
        QTest::newRow("empty") << qint64(0);
        QTest::newRow("one byte") << qint64(1);
        // The sizes around 65536 cover a last chunk that is nearly full, exactly full, and
        // followed by a chunk of a single byte.
        QTest::newRow("a chunk less one") << kChunk - 1;
        QTest::newRow("a chunk") << kChunk;
        QTest::newRow("a chunk and one") << kChunk + 1;
        QTest::newRow("several chunks") << 3 * kChunk + 4321;
    }
    void readsBackFromAnyOffset() {
        QFETCH(qint64, size);
        QTemporaryDir dir;
        const QString path = dir.filePath("f");
        const QByteArray key = SealedFile::newKey();
        const QByteArray plain = randomBytes(size);
        seal(path, plain, key);
        QVERIFY(SealedFile::looksSealed(path));
        const QByteArray sealed = bytesOf(path);
        // Samples 16-byte windows of the plain content and looks for each in the file. Contents
        // shorter than 16 bytes have no window and skip this.
        for (qint64 at = 0; at + 16 <= plain.size(); at += 997)
            QVERIFY(!sealed.contains(plain.mid(at, 16)));

        const auto reader = SealedFile::Reader::open(path, key);
        QVERIFY(reader);
        QCOMPARE(reader->size(), size);
        QRandomGenerator gen(3);
        // The whole content, and an empty read exactly at the end, which must succeed.
        QList<QPair<qint64, qint64>> spans = {{0, size}, {size, 0}};
        // Empty content has no offset to draw, hence the test on size. Otherwise `from` is at most
        // size - 1 and the length at most size - from, so a span never passes the end.
        for (int i = 0; i < 50 && size > 0; ++i) {
            const qint64 from = gen.bounded(size);
            spans.append({from, gen.bounded(size - from + 1)});
        }
        for (const auto &[from, len] : spans) {
            QByteArray out(len, '\0');
            QVERIFY(reader->read(from, len, out.data()));
            QCOMPARE(out, plain.mid(from, len));
        }
        QByteArray past(2, '\0');
        // One byte past the end must refuse the whole read instead of shortening it. For empty
        // content the offset is -1, which must be refused too.
        QVERIFY(!reader->read(size - 1, 2, past.data()));

        SealedFile::ReadDevice device(reader);
        QCOMPARE(device.readAll(), plain);
        if (size > 10) {
            QVERIFY(device.seek(size - 10));
            // Unlike the reader, the device gives what is left: 10 bytes for the 100 asked.
            QCOMPARE(device.read(100), plain.right(10));
        }
    }

    // Each change reads as nothing: at the opening (`atOpen`), or where a
    // read meets the chunk it touched.
    void changedFileDoesNotRead_data() {
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("atOpen");
        QTest::newRow("another key") << "key" << true;
        QTest::newRow("a byte of the first chunk") << "first" << true;
        QTest::newRow("a byte of a middle chunk") << "middle" << false;
        QTest::newRow("a tag") << "tag" << false;
        QTest::newRow("the random bytes") << "salt" << true;
        QTest::newRow("the mark") << "mark" << true;
        QTest::newRow("cut at a chunk's end") << "cutChunk" << true;
        QTest::newRow("cut inside a chunk") << "cutInside" << true;
        // Both chunks stay intact and the length is the same, so only their position can give the
        // change away.
        QTest::newRow("two chunks swapped") << "swap" << false;
        QTest::newRow("nothing but the head") << "head" << true;
    }
    void changedFileDoesNotRead() {
        QFETCH(QString, change);
        QFETCH(bool, atOpen);
        QTemporaryDir dir;
        const QString path = dir.filePath("f");
        QByteArray key = SealedFile::newKey();
        // Four full chunks and a short one, so the third is neither the first nor the last.
        const QByteArray plain = randomBytes(4 * kChunk + 100);
        seal(path, plain, key);
        QByteArray bytes = bytesOf(path);
        auto flip = [&bytes](qint64 at) { bytes[at] = char(bytes[at] ^ 1); };
        if (change == "key") key = SealedFile::newKey();
        if (change == "first") flip(16 + 10);
        // Byte 16 + 131104 + 5 = 131125, inside the content of the third chunk.
        if (change == "middle") flip(16 + 2 * kStride + 5);
        // Falls in the 16 bytes that follow the third chunk's content.
        if (change == "tag") flip(16 + 2 * kStride + kChunk + 3);
        if (change == "salt") flip(9);
        if (change == "mark") flip(0);
        // Leaves three complete, unaltered chunks; what shows the cut is that the end is missing.
        if (change == "cutChunk") bytes.truncate(16 + 3 * kStride);
        if (change == "cutInside") bytes.chop(7);
        if (change == "swap") {
            // Both copies are taken before either is written back, and their equal length keeps
            // the other offsets as they were.
            const QByteArray one = bytes.mid(16 + kStride, kStride),
                             two = bytes.mid(16 + 2 * kStride, kStride);
            bytes.replace(16 + kStride, kStride, two);
            bytes.replace(16 + 2 * kStride, kStride, one);
        }
        if (change == "head") bytes.truncate(16);
        put(path, bytes);
        const auto reader = SealedFile::Reader::open(path, key);
        QCOMPARE(!reader, atOpen);
        // Rows refused at the opening end here. The others must open, fail when a read reaches the
        // altered chunk, and still give the first one.
        if (!reader) return;
        QByteArray out(plain.size(), '\0');
        QVERIFY(!reader->read(0, plain.size(), out.data()));
        QVERIFY(reader->read(0, 100, out.data())); // the first chunk is whole
    }

    void writerWithoutKeyWritesNothing() {
        QTemporaryDir dir;
        QFile file(dir.filePath("f"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The key has the wrong length. The writer must refuse it and not fall back to writing the
        // text unsealed.
        SealedFile::Writer w(file, QByteArray("short"));
        QCOMPARE(w.write("texto"), qint64(-1));
        QVERIFY(!w.finish());
        // Closed first, so that anything left in the QFile buffer would reach the disk and be seen
        // by the next check.
        file.close();
        QCOMPARE(bytesOf(file.fileName()), QByteArray());
    }
};

QTEST_GUILESS_MAIN(TstSealedFile)
#include "tst_sealed_file.moc"
