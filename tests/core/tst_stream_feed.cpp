// Big documents read while they arrive: gzip told by its first bytes, not by
// a name or a header; a cut file, member or transfer is a failure.

#include "gzip_data.h"
#include <QTemporaryDir>
#include <QtTest>

#include "core/await.h"
#include "core/gzip_inflater.h"
#include "core/stream_feed.h"
#include "raw_http.h"

using End = RawHttp::End;
// Lets the enum travel as a test column: network_data() adds it with addColumn and network() takes
// it back with QFETCH.
Q_DECLARE_METATYPE(RawHttp::End)

namespace {

// A text long enough to span many reads and inflate calls.
QByteArray document() {
    // Each line carries its own number, so a lost, repeated or swapped piece breaks the
    // comparison. With 39 fixed bytes and one to five digits per line, the text comes to about 1.7
    // MB.
    QByteArray text;
    for (int i = 0; i < 40000; ++i)
        text += "<programme start=\"" + QByteArray::number(i) + "\">línea</programme>\n";
    return text;
}

} // namespace

// Tests the feed in three layers: GzipInflater alone, StreamFeed::read on local files, and
// StreamFeed::run against a RawHttp server. Each layer hands plain bytes to a callback, whose
// return value says whether to go on. The tests check both the collected bytes and the verdict,
// since bytes may arrive before a failure is known.
class TstStreamFeed : public QObject {
    Q_OBJECT

private slots:
    void inflater_data() {
        QTest::addColumn<QByteArray>("raw");
        QTest::addColumn<int>("piece"); // bytes per feed() call
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QByteArray>("plain");
        const QByteArray doc = document();
        const QByteArray gz = gzipped(doc);
        QTest::newRow("plain, whole") << doc << int(doc.size()) << true << doc;
        QTest::newRow("plain, a byte at a time") << QByteArray("<tv/>") << 1 << true << QByteArray("<tv/>");
        QTest::newRow("one byte in all") << QByteArray("x") << 1 << true << QByteArray("x");
        // The feed loop never runs for this row, so finish() alone must accept having had no
        // input.
        QTest::newRow("empty") << QByteArray() << 1 << true << QByteArray();
        QTest::newRow("gzip, whole") << gz << int(gz.size()) << true << doc;
        QTest::newRow("gzip, odd pieces") << gz << 7 << true << doc;
        // The gzip mark is two bytes long, so the first feed() call cannot yet tell gzip from
        // plain text.
        QTest::newRow("gzip, first byte alone") << gz << 1 << true << doc;
        // A gzip file may hold several members in a row, and their contents are joined.
        QTest::newRow("two members") << gzipped("<a/>") + gzipped("<b/>") << 3 << true
                                     << QByteArray("<a/><b/>");
        QTest::newRow("padding after the member")
            << gzipped("<a/>") + QByteArray(16, '\0') << 5 << true << QByteArray("<a/>");
        QTest::newRow("cut member") << gz.left(gz.size() / 2) << 4096 << false << QByteArray();
        // The fixed gzip header takes ten bytes, so no complete compressed data follows it.
        QTest::newRow("header only") << gz.left(10) << 4096 << false << QByteArray();
        // The true start gets the input recognised as gzip; the run of x then spoils the data
        // behind it.
        QTest::newRow("damaged") << gz.left(20) + QByteArray(200, 'x') << 4096 << false << QByteArray();
    }
    void inflater() {
        QFETCH(QByteArray, raw);
        QFETCH(int, piece);
        QFETCH(bool, ok);
        QFETCH(QByteArray, plain);
        QByteArray out;
        GzipInflater inflater([&](QByteArrayView p) {
            out.append(p.data(), p.size());
            return true;
        });
        bool fed = true;
        // Stops at the first refused piece. mid() shortens the last one when the size is not a
        // multiple of the piece.
        for (qsizetype at = 0; at < raw.size() && fed; at += piece)
            fed = inflater.feed(raw.mid(at, piece));
        // finish() is asked only after every piece was accepted. Input that is merely cut short
        // can pass each feed() call, and the end is where that shows.
        const bool finished = fed && inflater.finish();
        QCOMPARE(finished, ok);
        if (ok)
            QCOMPARE(out, plain);
        else
            QVERIFY(!inflater.error().isEmpty());
    }

    // A gzip file under a .xml name is still inflated; a cut one fails.
    void files() {
        QTemporaryDir dir;
        const QByteArray doc = document();
        const QByteArray gz = gzipped(doc);
        const auto write = [&](const QString &name, const QByteArray &bytes) {
            // The file closes when the lambda returns, so its bytes are written out before
            // StreamFeed::read opens it.
            QFile f(dir.filePath(name));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(bytes);
        };
        write("guide.xml", gz);
        // A gzip member ends with eight bytes of checksum and length. Taking off nine removes
        // these and the last byte of compressed data.
        write("cut.xml", gz.left(gz.size() - 9));
        write("plain.m3u", doc);
        for (const auto &[name, ok, compressed] :
             {std::tuple{"guide.xml", true, true}, std::tuple{"cut.xml", false, true},
              std::tuple{"plain.m3u", true, false}}) {
            QByteArray out;
            const StreamFeedResult r =
                StreamFeed::read(QUrl::fromLocalFile(dir.filePath(name)), {}, [&](QByteArrayView p) {
                    out.append(p.data(), p.size());
                    return true;
                });
            QCOMPARE(r.ok, ok);
            // Recognising gzip does not depend on reading it to the end: the cut file must report
            // compressed as well.
            QCOMPARE(r.compressed, compressed);
            if (ok)
                QCOMPARE(out, doc);
            else
                QVERIFY(r.error.contains("incompleto"));
        }
        const StreamFeedResult missing = StreamFeed::read(QUrl::fromLocalFile(dir.filePath("none.xml")), {},
                                                          [](QByteArrayView) { return true; });
        QVERIFY(!missing.ok);
        QVERIFY(!missing.error.isEmpty());
    }

    void network_data() {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<End>("end");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<bool>("bytesSeen");
        const QByteArray doc = document();
        const QByteArray gz = gzipped(doc);
        QTest::newRow("plain, with length")
            << RawHttp::response(200, "Content-Length: " + QByteArray::number(doc.size()) + "\r\n", doc)
            << End::close << true << true;
        QTest::newRow("gzip sent as text/xml, no length")
            << RawHttp::response(200, "Content-Type: text/xml\r\n", gz) << End::close << true << true;
        // Without a declared length, closing the connection is a normal end for HTTP. Only the
        // unfinished gzip data shows that something is missing.
        QTest::newRow("gzip cut with the connection")
            << RawHttp::response(200, "Content-Type: application/xml\r\n", gz.left(gz.size() / 3))
            << End::close << false << true;
        // The whole document arrives, but ten promised bytes do not, so the transfer still has to
        // fail.
        QTest::newRow("closed before the declared length")
            << RawHttp::response(200, "Content-Length: " + QByteArray::number(doc.size() + 10) + "\r\n", doc)
            << End::close << false << true;
        QTest::newRow("reset halfway")
            << RawHttp::response(200, "Content-Length: " + QByteArray::number(doc.size()) + "\r\n",
                                 doc.left(doc.size() / 2))
            << End::reset << false << true;
        QTest::newRow("error status: its body is never read")
            << RawHttp::response(404, "Content-Length: 9\r\n", "not found") << End::close << false << false;
    }
    void network() {
        QFETCH(QByteArray, reply);
        QFETCH(End, end);
        QFETCH(bool, ok);
        QFETCH(bool, bytesSeen);
        RawHttp server;
        // Answers any address with the row's ready-made bytes, then ends the connection as the row
        // asks.
        server.handler = [&](const QUrl &, const QByteArray &) { return RawHttp::Reply{reply, end}; };
        QByteArray out;
        const StreamFeedResult r =
            awaitSync(StreamFeed::run(QUrl(server.base() + "/xmltv.php"), {}, [&](QByteArrayView p) {
                out.append(p.data(), p.size());
                return true;
            }));
        QCOMPARE(r.ok, ok);
        // Separates a failure after some data was delivered from one where the consumer got
        // nothing, as with the 404.
        QCOMPARE(!out.isEmpty(), bytesSeen);
        if (ok)
            QCOMPARE(out, document());
        else
            QVERIFY(!r.error.isEmpty());
    }

    // The consumer ends the feed: a stop, not an error and not a success.
    void consumerStops() {
        RawHttp server;
        const QByteArray doc = document();
        server.handler = [&](const QUrl &, const QByteArray &) {
            return RawHttp::Reply{RawHttp::response(200, "", doc), End::close};
        };
        qint64 seen = 0;
        const StreamFeedResult r =
            awaitSync(StreamFeed::run(QUrl(server.base() + "/x"), {}, [&](QByteArrayView p) {
                // The piece that crosses 1000 is counted before the refusal, so seen may end above
                // 1000 but must stay below the full document.
                seen += p.size();
                return seen < 1000;
            }));
        QVERIFY(!r.ok);
        QVERIFY(r.stopped);
        QVERIFY(r.error.isEmpty());
        QVERIFY(seen < doc.size());
    }

    // A cancel from another thread ends a transfer whose server sends
    // nothing more.
    void cancelEndsAStalledTransfer() {
        RawHttp server;
        server.handler = [&](const QUrl &, const QByteArray &) {
            // No length is declared and the connection stays open, so nothing from the server
            // would ever end this transfer.
            return RawHttp::Reply{RawHttp::response(200, "", "<tv>"), End::keepOpen};
        };
        StreamFeed::Options options;
        // The flag is shared: the feed holds it through options and the callback through its own
        // copy of the pointer.
        options.cancel = std::make_shared<std::atomic_bool>(false);
        auto cancel = options.cancel;
        const StreamFeedResult r =
            awaitSync(StreamFeed::run(QUrl(server.base() + "/x"), options, [cancel](QByteArrayView) {
                // Raised once the first bytes are in, so the cancel meets a transfer already under
                // way. The callback still returns true, which leaves the flag as the only reason
                // to stop.
                cancel->store(true);
                return true;
            }));
        QVERIFY(!r.ok);
        QVERIFY(r.stopped);
    }
};

QTEST_GUILESS_MAIN(TstStreamFeed)
#include "tst_stream_feed.moc"
