// The HTTP helper against a hostile server on 127.0.0.1: a response counts
// only when its whole body arrived, and no body may pass its size cap.

#include <QtTest>

#include "core/await.h"
#include "core/http.h"
#include "raw_http.h"

using End = RawHttp::End;
Q_DECLARE_METATYPE(RawHttp::End)

namespace {
// A body in the "deflate" coding (a zlib stream), as qCompress makes it
// without its length prefix.
QByteArray deflated(const QByteArray &data) {
    return qCompress(data, 9).mid(4);
}
} // namespace

class TstHttp : public QObject {
    Q_OBJECT

private slots:
    void transfers_data() {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<End>("end");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        const QByteArray cut = RawHttp::response(200, "Content-Length: 100\r\n", "[1,2");
        QTest::newRow("whole body") << RawHttp::ok("[1,2,3]") << End::close << true << 200
                                    << QByteArray("[1,2,3]");
        QTest::newRow("no length, ends with the connection")
            << RawHttp::response(200, "", "[1,2]") << End::close << true << 200 << QByteArray("[1,2]");
        QTest::newRow("compressed") << RawHttp::response(200, "Content-Encoding: deflate\r\n",
                                                         deflated("[1,2,3]"))
                                    << End::close << true << 200 << QByteArray("[1,2,3]");
        QTest::newRow("error status, whole body") << RawHttp::response(404, "Content-Length: 3\r\n", "abc")
                                                  << End::close << true << 404 << QByteArray("abc");
        QTest::newRow("closed before the declared length") << cut << End::close << false << 0 << QByteArray();
        QTest::newRow("reset halfway") << cut << End::reset << false << 0 << QByteArray();
        QTest::newRow("undecodable gzip")
            << RawHttp::response(200, "Content-Encoding: gzip\r\nContent-Length: 10\r\n", "0123456789")
            << End::close << false << 0 << QByteArray();
        QTest::newRow("error status cut short")
            << RawHttp::response(500, "Content-Length: 100\r\n", "{\"error\":") << End::reset << false << 0
            << QByteArray();
    }
    void transfers() {
        QFETCH(QByteArray, reply);
        QFETCH(End, end);
        QFETCH(bool, ok);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        RawHttp server;
        server.handler = [&](const QUrl &, const QByteArray &) { return RawHttp::Reply{reply, end}; };
        const HttpResponse r = awaitSync(Http::get(QUrl(server.base() + "/x"), {}, std::chrono::seconds(30)));
        QCOMPARE(r.ok, ok);
        QVERIFY(!r.timedOut);
        if (ok) {
            QCOMPARE(r.status, status);
            QCOMPARE(r.body, body);
        } else {
            QVERIFY(!r.error.isEmpty());
            QVERIFY(r.body.isEmpty());
        }
    }

    // The cap holds while the body arrives: the first three servers never end
    // their answer, so only the cap can end the request before the deadline;
    // the last sends little that decodes to much.
    void sizeCap_data() {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QByteArray>("more");
        const QByteArray zeros(64 * 1024, '0');
        QTest::newRow("declared too large")
            << RawHttp::response(200, "Content-Length: 1000000000\r\n", "[") << QByteArray();
        QTest::newRow("sent without end") << RawHttp::response(200, "", "[") << zeros;
        QTest::newRow("sent in chunks without end")
            << RawHttp::response(200, "Transfer-Encoding: chunked\r\n", "")
            << QByteArray::number(zeros.size(), 16) + "\r\n" + zeros + "\r\n";
        // A small compressed body that grows past the cap once decoded.
        const QByteArray bomb = deflated(QByteArray(8 << 20, '0'));
        QTest::newRow("compressed past the cap")
            << RawHttp::response(
                   200,
                   "Content-Encoding: deflate\r\nContent-Length: " + QByteArray::number(bomb.size()) + "\r\n",
                   bomb)
            << QByteArray();
    }
    void sizeCap() {
        QFETCH(QByteArray, reply);
        QFETCH(QByteArray, more);
        RawHttp server;
        server.handler = [&](const QUrl &, const QByteArray &) {
            return RawHttp::Reply{reply, more.isEmpty() ? End::keepOpen : End::trickle, more};
        };
        const qint64 cap = 1 << 20;
        const HttpResponse r =
            awaitSync(Http::get(QUrl(server.base() + "/x"), {}, std::chrono::seconds(60), cap));
        QVERIFY(!r.ok);
        QVERIFY(r.tooLarge);
        QVERIFY(!r.timedOut);
        QVERIFY(r.body.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TstHttp)
#include "tst_http.moc"
