// The Xtream client against a panel played by a server on 127.0.0.1.

#include <QCoroTask>
#include <QtTest>

#include "core/await.h"

#include "core/xtream.h"
#include "fake_http.h"
#include "raw_http.h"

namespace {
// Runs the task to its end and turns a thrown XtreamException into its text, so a test can compare
// the outcome with one QCOMPARE. A task that succeeds gives "<no failure>", which then shows up in
// the mismatch. Other exception types pass straight through.
template <class T> QString failureOf(QCoro::Task<T> task) {
    try {
        // QCoro::Task is move-only, so the task is handed over; its result is dropped, since only
        // the failure matters here.
        awaitSync(std::move(task));
    } catch (const XtreamException &e) {
        return e.message();
    }
    return QStringLiteral("<no failure>");
}

// One request of each kind that reads an answer.
QString failureOfCall(const Xtream &x, const QString &call) {
    // The calls yield different result types, such as Json and VodInfo, which is why failureOf is
    // a template. A name that is none of the three tested here ends up as a guide request, so a
    // misspelt table row would test shortEpg.
    if (call == QLatin1String("auth")) return failureOf(x.auth());
    if (call == QLatin1String("vod")) return failureOf(x.vodInfo(1));
    if (call == QLatin1String("series")) return failureOf(x.seriesInfo(1));
    return failureOf(x.shortEpg(1, 4));
}

// deep(2) gives "[[]]". The brackets balance at each depth, so the text stays valid JSON and only
// its nesting can be the reason to reject it.
QByteArray deep(int levels) {
    return QByteArray(levels, '[') + QByteArray(levels, ']');
}
} // namespace

// Lets the enum travel in a QVariant, as the values of test tables do. The macro specialises a
// template of the global namespace, so it has to stay outside the anonymous one.
Q_DECLARE_METATYPE(RawHttp::End)

class TstXtream : public QObject {
    Q_OBJECT

private slots:
    void normalizeDns_data() {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("expected");
        // Under URL rules the text before the first colon could be read as a scheme, so
        // "TvHost:81" has to be recognised as host and port before http is put in front.
        QTest::newRow("bare host, port, spaces") << "  TvHost:81/  "
                                                 << "http://tvhost:81";
        QTest::newRow("https with path") << "https://Panel.Example.com/player_api.php?x=1"
                                         << "https://panel.example.com";
        // A port is dropped only when it is the default of its own scheme: 80 goes with http and
        // 443 with https, while https with 80 keeps it.
        QTest::newRow("http port 80 dropped") << "http://host:80/"
                                              << "http://host";
        QTest::newRow("https port 443 dropped") << "https://host:443"
                                                << "https://host";
        QTest::newRow("https port 80 kept") << "https://host:80"
                                            << "https://host:80";
        QTest::newRow("user info dropped") << "http://u:p@host:8080/x"
                                           << "http://host:8080";
        QTest::newRow("scheme upper") << "HTTP://HOST"
                                      << "http://host";
        QTest::newRow("ip") << "127.0.0.1:25461"
                            << "http://127.0.0.1:25461";
        // Input that holds no host gives an empty string, even when a scheme is present.
        QTest::newRow("empty") << ""
                               << "";
        QTest::newRow("spaces") << "   "
                                << "";
        QTest::newRow("scheme alone") << "http://"
                                      << "";
    }
    void normalizeDns() {
        QFETCH(QString, input);
        QFETCH(QString, expected);
        QCOMPARE(Xtream::normalizeDns(input), expected);
    }

    void hostOf_data() {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("expected");
        QTest::newRow("url") << "HTTP://TvHost:81/x"
                             << "tvhost";
        QTest::newRow("bare") << "TvHost"
                              << "tvhost";
        QTest::newRow("no host") << "  HTTP://  "
                                 << "http://";
    }
    void hostOf() {
        QFETCH(QString, input);
        QFETCH(QString, expected);
        QCOMPARE(Xtream::hostOf(input), expected);
    }

    void credentialsInQueryAndUrls() {
        FakeHttp panel;
        // An empty but valid guide lets shortEpg finish normally, so the test can go on to inspect
        // the recorded request.
        panel.handler = [](const FakeHttp::Request &) {
            return FakeHttp::Reply{200, "{\"epg_listings\":[]}"};
        };
        // These characters tell the two encodings apart. In the form-encoded query a space becomes
        // "+" and a real plus becomes %2B; in a path the space has to be %20.
        const Xtream x(panel.base(), QStringLiteral("us er"), QStringLiteral("p ss/w&rd=1+ñ"));
        awaitSync(x.shortEpg(42, 4));
        QCOMPARE(panel.requests.size(), 1);
        const FakeHttp::Request &r = panel.requests.first();
        QCOMPARE(r.url.path(), QStringLiteral("/player_api.php"));
        // Order and form encoding of the query as sent on the wire.
        QCOMPARE(r.url.query(QUrl::FullyEncoded),
                 QStringLiteral("username=us+er&password=p+ss%2Fw%26rd%3D1%2B%C3%B1&action=get_short_epg&"
                                "stream_id=42&limit=4"));
        QCOMPARE(r.header("User-Agent"), QByteArray("MIRAVOTV-Mac"));
        QCOMPARE(r.header("Accept"), QByteArray("application/json"));

        // The slash in the password must become %2F, or it would split the password into two path
        // segments. The flag picks the extension: true gives m3u8, false gives ts.
        QCOMPARE(x.liveUrl(7, true), panel.base() + "/live/us%20er/p%20ss%2Fw%26rd%3D1%2B%C3%B1/7.m3u8");
        QCOMPARE(x.liveUrl(7, false), panel.base() + "/live/us%20er/p%20ss%2Fw%26rd%3D1%2B%C3%B1/7.ts");
        QCOMPARE(x.movieUrl(8, "mkv"), panel.base() + "/movie/us%20er/p%20ss%2Fw%26rd%3D1%2B%C3%B1/8.mkv");
        QCOMPARE(x.episodeUrl(9, "mp4"), panel.base() + "/series/us%20er/p%20ss%2Fw%26rd%3D1%2B%C3%B1/9.mp4");
    }

    void failures_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("stall");
        QTest::addColumn<QString>("message");
        // The body is empty, so the status alone selects the message. 401 and 403 share a fixed
        // text, while 502 and 404 put their number into it.
        QTest::newRow("401") << 401 << QByteArray() << false << XtreamMessages::suspended;
        QTest::newRow("403") << 403 << QByteArray() << false << XtreamMessages::suspended;
        QTest::newRow("502") << 502 << QByteArray() << false << QStringLiteral("El servidor respondió 502");
        QTest::newRow("404") << 404 << QByteArray() << false << QStringLiteral("El servidor respondió 404");
        QTest::newRow("time-out") << 200 << QByteArray() << true << XtreamMessages::noConnection;
        QTest::newRow("not JSON") << 200 << QByteArray("<html>") << false << XtreamMessages::invalidAnswer;
        // An empty array is valid JSON, so it counts as a refused login and not as an unreadable
        // answer.
        QTest::newRow("empty array") << 200 << QByteArray("[]") << false << XtreamMessages::badCredentials;
        QTest::newRow("auth 0") << 200 << QByteArray("{\"user_info\":{\"auth\":0}}") << false
                                << XtreamMessages::badCredentials;
        QTest::newRow("user_info not object")
            << 200 << QByteArray("{\"user_info\":[1]}") << false << XtreamMessages::badCredentials;
    }
    void failures() {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, stall);
        QFETCH(QString, message);
        FakeHttp panel;
        panel.handler = [=](const FakeHttp::Request &) {
            return FakeHttp::Reply{status, body, "application/json", stall};
        };
        const Xtream x(panel.base(), "u", "p");
        if (stall) {
            // The stalled row calls _get directly because that takes a time limit; 200 ms keeps
            // the row short, and auth() is called here without one.
            Xtream::Params noParams;
            QCOMPARE(failureOf(x._get(noParams, std::chrono::milliseconds(200))), message);
        } else {
            QCOMPARE(failureOf(x.auth()), message);
        }
    }

    // Answers that once crashed the app, cut or endless transfers, and
    // answers past their size cap: each fails with its message.
    void hostileAnswers_data() {
        QTest::addColumn<QString>("call");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<RawHttp::End>("end");
        QTest::addColumn<QString>("message");
        using End = RawHttp::End;
        // 60000 levels make 120,000 bytes. Each of the next four rows puts them in a field of a
        // different kind of answer.
        const QByteArray nested = deep(60000);
        QTest::newRow("auth nested 60000 deep")
            << "auth" << RawHttp::ok(R"({"user_info":{"auth":1,"message":)" + nested + "}}") << End::close
            << XtreamMessages::invalidAnswer;
        QTest::newRow("movie details nested deep")
            << "vod" << RawHttp::ok(R"({"info":{"plot":)" + nested + "}}") << End::close
            << XtreamMessages::invalidAnswer;
        QTest::newRow("series details nested deep")
            << "series" << RawHttp::ok(R"({"episodes":{"1":[{"title":)" + nested + "}]}}") << End::close
            << XtreamMessages::invalidAnswer;
        QTest::newRow("guide nested deep")
            << "epg" << RawHttp::ok(R"({"epg_listings":[{"title":)" + nested + "}]}") << End::close
            << XtreamMessages::invalidAnswer;
        // The header promises 200 bytes and 24 arrive. Those 24 are complete JSON with auth 1, so
        // only the missing length shows that the transfer was cut.
        const QByteArray cut =
            RawHttp::response(200, "Content-Length: 200\r\n", R"({"user_info":{"auth":1}})");
        QTest::newRow("auth closed before its length")
            << "auth" << cut << End::close << XtreamMessages::noConnection;
        QTest::newRow("guide reset halfway") << "epg" << cut << End::reset << XtreamMessages::noConnection;
        // 209715200 is 200 MiB. One byte is sent and the connection stays open, so the announced
        // length has to be enough to fail the call.
        QTest::newRow("auth announced past its cap")
            << "auth" << RawHttp::response(200, "Content-Length: 209715200\r\n", "{") << End::keepOpen
            << XtreamMessages::tooLarge;
        // 17 << 20 is 17,825,792 letters inside valid JSON, which leaves size as the only reason
        // to refuse it.
        QTest::newRow("details past their cap")
            << "vod" << RawHttp::ok(R"({"info":{"plot":")" + QByteArray(17 << 20, 'a') + R"("}})")
            << End::close << XtreamMessages::tooLarge;
    }
    void hostileAnswers() {
        QFETCH(QString, call);
        QFETCH(QByteArray, reply);
        QFETCH(RawHttp::End, end);
        QFETCH(QString, message);
        RawHttp panel;
        // The handler refers to reply and end by reference. Both are declared before panel and so
        // outlive it.
        panel.handler = [&](const QUrl &, const QByteArray &) { return RawHttp::Reply{reply, end}; };
        QCOMPARE(failureOfCall(Xtream(panel.base(), "u", "p"), call), message);
    }

    void noServerAndRefused() {
        QCOMPARE(failureOf(Xtream(QString(), "u", "p").auth()), XtreamMessages::noServer);
        // Relies on nothing listening on port 9 of the local machine.
        QCOMPARE(failureOf(Xtream("http://127.0.0.1:9", "u", "p").auth()), XtreamMessages::noConnection);
    }

    void authAcceptsTextAuth() {
        FakeHttp panel;
        // auth arrives as the text "1" and not as a number. Were it not accepted, auth() would
        // throw and end the test here.
        panel.handler = [](const FakeHttp::Request &) {
            return FakeHttp::Reply{
                200, "{\"user_info\":{\"auth\":\"1\",\"status\":\"Active\"},\"server_info\":{}}"};
        };
        const Json answer = awaitSync(Xtream(panel.base(), "u", "p").auth());
        QVERIFY(answer.contains("server_info"));
        // Searching the whole query for the word works because the user and password are just "u"
        // and "p".
        QVERIFY(!panel.requests.first().url.query().contains("action"));
    }

    void invalidUtf8StillParses() {
        FakeHttp panel;
        panel.handler = [](const FakeHttp::Request &) {
            // The byte FF is never valid in UTF-8 and must come out as U+FFFD. The literal is
            // split because "\xffb" would be read as one longer hex escape.
            return FakeHttp::Reply{200, QByteArray("{\"info\":{\"plot\":\"a\xff"
                                                   "b\"}}")};
        };
        const VodInfo v = awaitSync(Xtream(panel.base(), "u", "p").vodInfo(5));
        QCOMPARE(v.plot, QStringLiteral("a\uFFFDb"));
        QCOMPARE(panel.requests.first().queryValue("vod_id"), QStringLiteral("5"));
        QCOMPARE(panel.requests.first().queryValue("action"), QStringLiteral("get_vod_info"));
    }
};

QTEST_GUILESS_MAIN(TstXtream)
#include "tst_xtream.moc"
