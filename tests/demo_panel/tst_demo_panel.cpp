// End-to-end checks of miravo-demo-panel: the real program runs as a child
// process on a free port of 127.0.0.1, and everything goes through HTTP.
#include <QCryptographicHash>
#include <QDateTime>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrlQuery>
#include <QtTest>

namespace {

// Limits each single wait, not the whole start: start() uses it once for the process and again for
// each line it expects.
constexpr int kStartMs = 30000;
// Generous on purpose: media generation on a busy two-core machine. Waits end as
// soon as the line arrives.
constexpr int kMediaMs = 120000;

// Runs the panel as a child process and learns its addresses from the lines it prints. start()
// must succeed before the public addresses are used; line() can then be asked for later output,
// such as the end of media generation. stop() checks an orderly exit, while kill() only makes sure
// that the process is gone.
class DemoServer {
public:
    // Ends the child also when a failed check leaves a test early, as can happen with the local
    // server in faultAtStartUp().
    ~DemoServer() { kill(); }

    bool start(const QStringList &args) {
        // On a restart the old lines must go, or line() would find the previous process's
        // addresses and its media message first.
        m_lines.clear();
        m_proc.setProgram(QStringLiteral(DEMO_PANEL_BIN));
        m_proc.setArguments(args);
        // Keeps error output away from standard output, which is the only channel line() reads.
        m_proc.setProcessChannelMode(QProcess::SeparateChannels);
        m_proc.start();
        if (!m_proc.waitForStarted(kStartMs)) return false;
        // Waits for all four lines, in whatever order they come. The user and password lines only
        // have to be there; their values are not kept.
        for (const char *key : {"xtream: ", "panel: ", "user: ", "password: "})
            if (line(key, kStartMs).isEmpty()) return false;
        // The loop above already stored these lines, so a wait of 0 is enough.
        xtream = line("xtream: ", 0);
        panel = line("panel: ", 0);
        control = xtream + QStringLiteral("/control");
        return true;
    }

    // The rest of the first line that starts with `prefix`, waiting up to `ms` for it.
    QString line(const char *prefix, int ms) {
        // One clock covers the whole call, so output that does not match cannot extend the wait.
        QElapsedTimer t;
        t.start();
        // Each round reads, searches, and only then looks at the clock. That order lets a call
        // with 0 ms still find a line that has already arrived.
        for (;;) {
            m_buffer += m_proc.readAllStandardOutput();
            int nl;
            // Only complete lines are moved to m_lines. A half-received line stays in m_buffer
            // until its newline comes, so a cut address is never returned.
            while ((nl = m_buffer.indexOf('\n')) >= 0) {
                m_lines.append(QString::fromUtf8(m_buffer.left(nl)));
                m_buffer.remove(0, nl + 1);
            }
            // Searches from the oldest line and removes nothing, so prefixes can be asked for in
            // any order and more than once. For "user: demo" the prefix "user: " gives "demo".
            for (const QString &l : std::as_const(m_lines))
                if (l.startsWith(QLatin1String(prefix))) return l.mid(int(qstrlen(prefix)));
            const qint64 left = ms - t.elapsed();
            // A process that has ended will print nothing more, so the wait is given up at once.
            // The empty result stands for both a timeout and an exit.
            if (left <= 0 || m_proc.state() != QProcess::Running) return {};
            // Wakes on any output, even part of a line, and therefore goes round the loop again
            // instead of assuming a match.
            m_proc.waitForReadyRead(int(left));
        }
    }

    // SIGTERM, as an operator's Ctrl-C or a service manager would stop it.
    bool stop() {
        // Three things must hold: the process ends in time, it ends by itself instead of being
        // killed by the signal, and its exit code is 0.
        m_proc.terminate();
        return m_proc.waitForFinished(kStartMs) && m_proc.exitStatus() == QProcess::NormalExit &&
               m_proc.exitCode() == 0;
    }

    void kill() {
        // Does nothing when no process runs, so it can follow stop() or be called twice, as
        // cleanupTestCase() and the destructor do.
        if (m_proc.state() != QProcess::NotRunning) {
            m_proc.kill();
            m_proc.waitForFinished(kStartMs);
        }
    }

    // Filled by start() and empty before it. A restart may change them, so callers build each
    // address from these fields when they need it.
    QString xtream, panel, control;

private:
    QProcess m_proc;
    // Output received since the last newline.
    QByteArray m_buffer;
    // Complete lines printed since the last start(), oldest first.
    QStringList m_lines;
};

// What a request gave back, copied out of the network reply so that it outlives it.
struct Answer {
    // Stays 0 when the connection ended before any HTTP status came, which the "refuse" fault
    // relies on.
    int status = 0;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    QByteArray body;
    // Names are stored in lower case by fetch(), so look them up that way.
    QHash<QByteArray, QByteArray> headers;
    bool finished = false; // the body ended on its own (not cut by maxBytes)

    // Text that is not JSON gives a null document. Looking keys up in it yields empty values, so
    // tests fail on a comparison and not on a crash.
    QJsonDocument json() const { return QJsonDocument::fromJson(body); }
};

} // namespace

// Runs the HTTP checks against one shared server, started in initTestCase() and killed in
// cleanupTestCase(). Qt Test calls the slots in the order declared here, and they share the
// server's state, so a test that sets faults or adds events has to take them back. Requests go
// through fetch(), mostly by way of api() and perfiles(), which add the credentials or the JSON
// wrapping.
class TestDemoPanel : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void authentication_data();
    void authentication();
    void catalogueLists_data();
    void catalogueLists();
    void shortEpg_data();
    void shortEpg();
    void streamsOpen_data();
    void streamsOpen();
    void byteRanges_data();
    void byteRanges();
    void streamCredentials_data();
    void streamCredentials();
    void playlistOfTheLine_data();
    void playlistOfTheLine();
    void headersPlaylist_data();
    void headersPlaylist();
    void makerPanel();
    void profilesRefuseBadRequests_data();
    void profilesRefuseBadRequests();
    void faultsAtRunTime_data();
    void faultsAtRunTime();
    void faultAtStartUp();
    // Kept last because it stops the shared server and starts it again, which changes the state
    // the other tests build on.
    void profilesSurviveRestart();

private:
    // With the default maxBytes the body is read to its end; a positive value is needed for
    // streams that have none.
    Answer fetch(const QString &url, const QByteArray &verb = "GET", const QByteArray &body = {},
                 const QList<QPair<QByteArray, QByteArray>> &headers = {}, qint64 maxBytes = -1);
    // The query goes straight after the credentials and their final "&", so it starts with
    // "action=" and needs no separator.
    Answer api(const QString &query) {
        return fetch(m_server.xtream + QStringLiteral("/player_api.php?username=demo&password=demo&") +
                     query);
    }
    Answer perfiles(const QJsonObject &request) {
        return fetch(m_server.panel + QStringLiteral("/perfiles.php"), "POST",
                     QJsonDocument(request).toJson(QJsonDocument::Compact),
                     {{"Content-Type", "application/json; charset=utf-8"}});
    }
    // Checks that the control address accepted the fault. Otherwise a mistyped query would only
    // show later, as an answer that looks healthy.
    void setFault(const QString &query) {
        QCOMPARE(fetch(m_server.control + QStringLiteral("/fault?") + query, "POST").status, 200);
    }
    // Credentials are part of the path: kind "live" and file "1.ts" give /live/demo/demo/1.ts
    // under the server's address.
    QString streamUrl(const QString &kind, const QString &file) const {
        return m_server.xtream + QLatin1Char('/') + kind + QStringLiteral("/demo/demo/") + file;
    }
    // Port 0 asks for any free port, so two servers can run side by side. The data and media
    // directories are the same on every call, which is how a restarted server finds the profiles
    // saved before.
    QStringList baseArgs() const {
        return {QStringLiteral("--port"),      QStringLiteral("0"),
                QStringLiteral("--scale"),     QStringLiteral("0.1"),
                QStringLiteral("--data-dir"),  m_dir.filePath(QStringLiteral("data")),
                QStringLiteral("--media-dir"), m_dir.filePath(QStringLiteral("media"))};
    }
    bool mediaReady() {
        // Remembers success, so later tests do not search the output again. A failed wait leaves
        // the flag false, and the next caller waits anew.
        return m_mediaReady = m_mediaReady || !m_server.line("media: ready", kMediaMs).isEmpty();
    }

    // Declared before m_server and so destroyed after it: the server is gone before its
    // directories are removed.
    QTemporaryDir m_dir;
    QNetworkAccessManager m_net;
    DemoServer m_server;
    // Holds only for the process now running and must be reset when the server is restarted.
    bool m_mediaReady = false;
};

// Makes an asynchronous request look like a plain call by running a local event loop until the
// reply ends, maxBytes have come or the timer fires. Everything needed is copied into the Answer
// before the reply is thrown away.
Answer TestDemoPanel::fetch(const QString &url, const QByteArray &verb, const QByteArray &body,
                            const QList<QPair<QByteArray, QByteArray>> &headers, qint64 maxBytes) {
    QNetworkRequest req{QUrl(url)};
    for (const auto &h : headers)
        req.setRawHeader(h.first, h.second);
    // Takes the verb as given, so GET, POST and the deliberately wrong verbs share one path.
    QNetworkReply *reply = m_net.sendCustomRequest(req, verb, body);
    Answer a;
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, [&] {
        a.finished = true;
        loop.quit();
    });
    // Only a limited read collects data as it arrives; otherwise the reply keeps it until the end.
    // Whole chunks are added, so the body can be longer than maxBytes, and callers should test for
    // "at least".
    if (maxBytes > 0)
        QObject::connect(reply, &QNetworkReply::readyRead, &loop, [&] {
            a.body += reply->readAll();
            if (a.body.size() >= maxBytes) loop.quit();
        });
    // The loop is the timer's context object, so a timer still pending when fetch() returns dies
    // with it. After a timeout, finished stays false.
    QTimer::singleShot(60000, &loop, &QEventLoop::quit); // a safety net, never the expected path
    loop.exec();
    // Status and error are read before abort(), which would replace the error with a cancellation.
    // A missing status converts to 0.
    a.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    a.error = reply->error();
    for (const auto &pair : reply->rawHeaderPairs())
        a.headers.insert(pair.first.toLower(), pair.second);
    // Fetches the whole body of an unlimited read, or whatever arrived after the last readyRead of
    // a limited one.
    if (a.finished) a.body += reply->readAll();
    // Must come before abort(), which emits finished itself: the lambda would then mark a cut body
    // as complete.
    QObject::disconnect(reply, nullptr, &loop, nullptr);
    reply->abort();
    reply->deleteLater();
    return a;
}

void TestDemoPanel::initTestCase() {
    QVERIFY(m_dir.isValid());
    QVERIFY2(m_server.start(baseArgs()), "the demo panel did not start");
    QVERIFY(m_server.xtream.startsWith(QLatin1String("http://127.0.0.1:")));
    // The panel address is printed separately by the program but has to lie under the same server.
    QCOMPARE(m_server.panel, m_server.xtream + QStringLiteral("/panel"));
}

void TestDemoPanel::cleanupTestCase() {
    // A plain kill is enough here, since the orderly exit is checked by stop() in other tests.
    m_server.kill();
}

void TestDemoPanel::authentication_data() {
    QTest::addColumn<QString>("query");
    QTest::addColumn<int>("auth");
    QTest::newRow("demo line") << "username=demo&password=demo" << 1;
    QTest::newRow("wrong password") << "username=demo&password=dem0" << 0;
    QTest::newRow("wrong user") << "username=otro&password=demo" << 0;
    QTest::newRow("no credentials") << "" << 0;
    // Naming an action must not get round the login: the answer is the same refusal, not a channel
    // list.
    QTest::newRow("action with wrong password") << "username=demo&password=x&action=get_live_streams" << 0;
}

void TestDemoPanel::authentication() {
    QFETCH(QString, query);
    QFETCH(int, auth);
    const Answer a = fetch(m_server.xtream + QStringLiteral("/player_api.php?") + query);
    // Panels refuse with a normal 200 answer that carries auth 0.
    QCOMPARE(a.status, 200);
    const QJsonObject info = a.json()[QStringLiteral("user_info")].toObject();
    QCOMPARE(info[QStringLiteral("auth")].toInt(), auth);
    // The remaining fields are only expected on an accepted login.
    if (auth == 1) {
        QCOMPARE(info[QStringLiteral("status")].toString(), QStringLiteral("Active"));
        const QJsonArray formats = info[QStringLiteral("allowed_output_formats")].toArray();
        QVERIFY(formats.contains(QStringLiteral("m3u8")) && formats.contains(QStringLiteral("ts")));
        // The expiry date comes as text holding a number. A missing or unreadable one converts to
        // 0 and fails.
        QVERIFY(info[QStringLiteral("exp_date")].toString().toLongLong() > 0);
    }
}

void TestDemoPanel::catalogueLists_data() {
    QTest::addColumn<QString>("categoriesAction");
    QTest::addColumn<QString>("listAction");
    QTest::addColumn<QString>("idKey");
    QTest::addColumn<int>("count");
    // --scale 0.1 of 300 channels, 2,400 movies and 250 series.
    QTest::newRow("live") << "get_live_categories"
                          << "get_live_streams"
                          << "stream_id" << 30;
    QTest::newRow("movies") << "get_vod_categories"
                            << "get_vod_streams"
                            << "stream_id" << 240;
    QTest::newRow("series") << "get_series_categories"
                            << "get_series"
                            << "series_id" << 25;
}

// Checks one kind of content against itself: size, repeatability, known categories, unique ids,
// and filtering by category. It reads the category list and the full list once, then asks again
// for each category.
void TestDemoPanel::catalogueLists() {
    QFETCH(QString, categoriesAction);
    QFETCH(QString, listAction);
    QFETCH(QString, idKey);
    QFETCH(int, count);
    const Answer cats = api(QStringLiteral("action=") + categoriesAction);
    const Answer list = api(QStringLiteral("action=") + listAction);
    QCOMPARE(list.status, 200);
    const QJsonArray items = list.json().array();
    QCOMPARE(items.size(), count);
    // The same line every time: a second download is byte for byte the first.
    QCOMPARE(api(QStringLiteral("action=") + listAction).body, list.body);

    // Category ids are compared as text, both here and in the items below.
    QSet<QString> categoryIds;
    for (const QJsonValue &c : cats.json().array())
        categoryIds.insert(c[QStringLiteral("category_id")].toString());
    QVERIFY(!categoryIds.isEmpty());
    // A set, so that a repeated id makes it smaller than the list and the count check below fails.
    QSet<qint64> ids;
    for (const QJsonValue &item : items) {
        QVERIFY2(categoryIds.contains(item[QStringLiteral("category_id")].toString()),
                 qPrintable(item[QStringLiteral("name")].toString()));
        QVERIFY(!item[QStringLiteral("name")].toString().trimmed().isEmpty());
        // Ids come as numbers or as numeric text, as panels send them.
        ids.insert(item[idKey].toVariant().toLongLong());
    }
    QCOMPARE(ids.size(), count);

    // Asking category by category gives back the whole list.
    int total = 0;
    // Adds up the filtered lists. If the server ignored category_id, 30 channels in three
    // categories would add up to 90 instead of 30.
    for (const QString &id : std::as_const(categoryIds))
        total += api(QStringLiteral("action=%1&category_id=%2").arg(listAction, id)).json().array().size();
    QCOMPARE(total, count);
}

void TestDemoPanel::shortEpg_data() {
    QTest::addColumn<int>("limit");
    QTest::newRow("one") << 1;
    QTest::newRow("player guide") << 4;
    QTest::newRow("preview panel") << 10;
}

void TestDemoPanel::shortEpg() {
    QFETCH(int, limit);
    // A channel with a guide: the first of the line that announces a guide id.
    qint64 channel = 0;
    for (const QJsonValue &c : api(QStringLiteral("action=get_live_streams")).json().array())
        if (c[QStringLiteral("epg_channel_id")].isString()) {
            channel = c[QStringLiteral("stream_id")].toVariant().toLongLong();
            break;
        }
    // Still 0 when no channel announces a guide, and then the request below would mean nothing.
    QVERIFY(channel > 0);
    // The clock is read on both sides of the request, because the server picks the current
    // programme at some moment in between. With before 100 and after 101, a programme from 40 to
    // 101 is accepted: it starts by 101 and ends after 100.
    const qint64 before = QDateTime::currentSecsSinceEpoch();
    const Answer a =
        api(QStringLiteral("action=get_short_epg&stream_id=%1&limit=%2").arg(channel).arg(limit));
    const qint64 after = QDateTime::currentSecsSinceEpoch();
    const QJsonArray entries = a.json()[QStringLiteral("epg_listings")].toArray();
    QCOMPARE(entries.size(), limit);
    qint64 previousStop = 0;
    for (const QJsonValue &e : entries) {
        // Both texts are sent as Base64 over UTF-8, and each layer is checked by itself.
        for (const char *key : {"title", "description"}) {
            // The strict option refuses stray characters, which the default decoding would skip.
            const auto decoded = QByteArray::fromBase64Encoding(e[QLatin1String(key)].toString().toLatin1(),
                                                                QByteArray::AbortOnBase64DecodingErrors);
            QVERIFY2(decoded, key);
            // A new decoder for each text, since it keeps its error state from one call to the
            // next.
            auto toUtf16 = QStringDecoder(QStringDecoder::Utf8);
            const QString text = toUtf16(*decoded);
            QVERIFY(!toUtf16.hasError());
            QVERIFY(!text.trimmed().isEmpty());
        }
        const qint64 start = e[QStringLiteral("start_timestamp")].toString().toLongLong();
        const qint64 stop = e[QStringLiteral("stop_timestamp")].toString().toLongLong();
        QVERIFY(start < stop);
        // Programmes must join without gap or overlap. The first has no predecessor, which the 0
        // marks.
        if (previousStop) QCOMPARE(start, previousStop);
        previousStop = stop;
    }
    // The first programme is the one on the air.
    QVERIFY(entries[0][QStringLiteral("start_timestamp")].toString().toLongLong() <= after);
    QVERIFY(entries[0][QStringLiteral("stop_timestamp")].toString().toLongLong() > before);
}

void TestDemoPanel::streamsOpen_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("pick"); // which item of the line to open
    QTest::addColumn<QString>("ext");
    // 0 means that the duration is not checked.
    QTest::addColumn<double>("minSeconds");
    QTest::newRow("live HLS") << "live"
                              << "first"
                              << "m3u8" << 0.0;
    QTest::newRow("live MPEG-TS") << "live"
                                  << "first"
                                  << "ts" << 0.0;
    QTest::newRow("movie") << "movie"
                           << "first"
                           << "" << 0.0;
    QTest::newRow("movie longer than two minutes") << "movie"
                                                   << "long"
                                                   << "" << 120.0;
    QTest::newRow("episode") << "series"
                             << "first"
                             << "" << 0.0;
}

// Takes a stream name from the API, as a player would, and lets ffprobe open it. The lists are
// read first and the media awaited after, because only the streams need the generated files.
void TestDemoPanel::streamsOpen() {
    QFETCH(QString, kind);
    QFETCH(QString, pick);
    QFETCH(QString, ext);
    QFETCH(double, minSeconds);
    const QString ffprobe = QStandardPaths::findExecutable(QStringLiteral("ffprobe"));
    if (ffprobe.isEmpty()) QSKIP("ffprobe is not installed");

    QString file;
    // A live channel has no extension of its own here; the row decides between HLS and MPEG-TS.
    if (kind == QLatin1String("live")) {
        file = QStringLiteral("%1.%2")
                   .arg(api(QStringLiteral("action=get_live_streams"))
                            .json()[0][QStringLiteral("stream_id")]
                            .toVariant()
                            .toLongLong())
                   .arg(ext);
    } else if (kind == QLatin1String("movie")) {
        // Walks the movies until one fits. With "first" the first one does; with "long", films
        // whose stated duration is under 120 seconds are passed over.
        for (const QJsonValue &m : api(QStringLiteral("action=get_vod_streams")).json().array()) {
            const qint64 id = m[QStringLiteral("stream_id")].toVariant().toLongLong();
            const QJsonObject info = api(QStringLiteral("action=get_vod_info&vod_id=%1").arg(id))
                                         .json()[QStringLiteral("info")]
                                         .toObject();
            if (pick == QLatin1String("long") && info[QStringLiteral("duration_secs")].toInt() < minSeconds)
                continue;
            // A movie without an extension is opened as mp4, the same rule that
            // playlistOfTheLine() applies.
            QString e = m[QStringLiteral("container_extension")].toString();
            file = QStringLiteral("%1.%2").arg(id).arg(e.isEmpty() ? QStringLiteral("mp4") : e);
            break;
        }
    } else {
        const qint64 series = api(QStringLiteral("action=get_series"))
                                  .json()[0][QStringLiteral("series_id")]
                                  .toVariant()
                                  .toLongLong();
        // Episodes are grouped in an object, one array for each season, so the first value's first
        // element is an episode.
        const QJsonObject episodes = api(QStringLiteral("action=get_series_info&series_id=%1").arg(series))
                                         .json()[QStringLiteral("episodes")]
                                         .toObject();
        QVERIFY(!episodes.isEmpty());
        const QJsonObject first = episodes.begin().value().toArray().first().toObject();
        file = first[QStringLiteral("id")].toString() + QLatin1Char('.') +
               first[QStringLiteral("container_extension")].toString();
    }
    // Also catches the case where no movie was long enough, since the loop then ends without
    // setting a name.
    QVERIFY(!file.isEmpty());
    QVERIFY2(mediaReady(), "media generation did not finish");

    // ffprobe takes these times in microseconds: 20000000 is a 20-second limit on network reads
    // and 1000000 one second of analysis. Both lie well under the 60 seconds allowed for the
    // process.
    QProcess probe;
    // A short analysis is enough for our streams and keeps the live ones from being read for seconds.
    probe.start(ffprobe,
                {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-rw_timeout"),
                 QStringLiteral("20000000"), QStringLiteral("-analyzeduration"), QStringLiteral("1000000"),
                 QStringLiteral("-show_entries"), QStringLiteral("stream=codec_type:format=duration"),
                 QStringLiteral("-of"), QStringLiteral("json"), streamUrl(kind, file)});
    QVERIFY(probe.waitForFinished(60000));
    QCOMPARE(probe.exitCode(), 0);
    const QJsonDocument out = QJsonDocument::fromJson(probe.readAllStandardOutput());
    // A set, because only the presence of sound and picture matters, not how many tracks there
    // are.
    QSet<QString> types;
    for (const QJsonValue &s : out[QStringLiteral("streams")].toArray())
        types.insert(s[QStringLiteral("codec_type")].toString());
    QVERIFY2(types.contains(QStringLiteral("video")) && types.contains(QStringLiteral("audio")),
             qPrintable(file));
    // Compares the duration found in the file itself, while the search above went by the one the
    // API states.
    if (minSeconds > 0)
        QVERIFY(out[QStringLiteral("format")][QStringLiteral("duration")].toString().toDouble() >=
                minSeconds);
}

void TestDemoPanel::byteRanges_data() {
    QTest::addColumn<QByteArray>("range");
    QTest::addColumn<int>("status");
    QTest::addColumn<qint64>("from"); // -1: from the end
    // -1 stands for everything up to the end of the file.
    QTest::addColumn<qint64>("length");
    QTest::newRow("whole file") << QByteArray() << 200 << qint64(0) << qint64(-1);
    QTest::newRow("first bytes") << QByteArray("bytes=0-99") << 206 << qint64(0) << qint64(100);
    QTest::newRow("middle, open end") << QByteArray("bytes=5000-") << 206 << qint64(5000) << qint64(-1);
    QTest::newRow("last bytes") << QByteArray("bytes=-10") << 206 << qint64(-1) << qint64(10);
    // A well-formed range that starts beyond the file cannot be met, so it gets 416 and no part of
    // the file.
    QTest::newRow("past the end") << QByteArray("bytes=999999999-") << 416 << qint64(0) << qint64(0);
    // HTTP lets a server ignore a Range header it cannot parse, hence the full file with 200.
    QTest::newRow("malformed is ignored") << QByteArray("bytes=abc") << 200 << qint64(0) << qint64(-1);
}

void TestDemoPanel::byteRanges() {
    QFETCH(QByteArray, range);
    QFETCH(int, status);
    QFETCH(qint64, from);
    QFETCH(qint64, length);
    QVERIFY(mediaReady());
    const qint64 id = api(QStringLiteral("action=get_vod_streams"))
                          .json()[0][QStringLiteral("stream_id")]
                          .toVariant()
                          .toLongLong();
    // The address is the same for the reference download and the ranged request, so the two bodies
    // can be compared byte by byte.
    const QString url = streamUrl(QStringLiteral("movie"), QStringLiteral("%1.mp4").arg(id));
    const QByteArray whole = fetch(url).body;
    // Makes sure that the fixed offsets fall inside the file; the open range starts at 5000.
    QVERIFY(whole.size() > 10000);

    // For the whole-file row the header is left out altogether, not sent empty.
    const Answer a = fetch(url, "GET", {},
                           range.isEmpty() ? QList<QPair<QByteArray, QByteArray>>{}
                                           : QList<QPair<QByteArray, QByteArray>>{{"Range", range}});
    QCOMPARE(a.status, status);
    if (status == 416) {
        // A refused range still tells the client the real size, with an asterisk in place of the
        // range.
        QCOMPARE(a.headers.value("content-range"), "bytes */" + QByteArray::number(whole.size()));
        return;
    }
    // Turns the row into real offsets. For a file of 20000 bytes, "bytes=-10" gives start 19990
    // and size 10, and "bytes=5000-" gives size 15000.
    const qint64 start = from < 0 ? whole.size() - length : from;
    const qint64 size = length < 0 ? whole.size() - start : length;
    QCOMPARE(a.body, whole.mid(start, size));
    // The last position in the header is inclusive, hence the minus one: 19990 with size 10 reads
    // "bytes 19990-19999/20000".
    if (status == 206)
        QCOMPARE(a.headers.value("content-range"), "bytes " + QByteArray::number(start) + '-' +
                                                       QByteArray::number(start + size - 1) + '/' +
                                                       QByteArray::number(whole.size()));
}

// Wrong credentials give 401, while correct ones with something that cannot be served give 404.
void TestDemoPanel::streamCredentials_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("status");
    QTest::newRow("live, wrong password") << "live/demo/nope/1.ts" << 401;
    QTest::newRow("movie, wrong user") << "movie/nadie/demo/31.mp4" << 401;
    QTest::newRow("episode, wrong password") << "series/demo/x/1000001.mp4" << 401;
    QTest::newRow("unknown channel") << "live/demo/demo/999999.ts" << 404;
    QTest::newRow("extension not served") << "live/demo/demo/1.exe" << 404;
    // The slashes are percent-encoded, so the text reaches the server as one path element in the
    // place of the id.
    QTest::newRow("traversal in the id") << "movie/demo/demo/..%2F..%2Fpanel.sqlite" << 404;
}

void TestDemoPanel::streamCredentials() {
    QFETCH(QString, path);
    QFETCH(int, status);
    QCOMPARE(fetch(m_server.xtream + QLatin1Char('/') + path).status, status);
}

void TestDemoPanel::playlistOfTheLine_data() {
    QTest::addColumn<QString>("query");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("liveExtension");
    QTest::addColumn<bool>("attributes");
    QTest::newRow("m3u_plus, ts") << "username=demo&password=demo&type=m3u_plus&output=ts" << 200 << "ts"
                                  << true;
    QTest::newRow("m3u_plus, hls") << "username=demo&password=demo&type=m3u_plus&output=hls" << 200 << "m3u8"
                                   << true;
    // Leaves out the output parameter, for which ts is expected, and puts the type first to show
    // that the order does not matter.
    QTest::newRow("plain m3u") << "type=m3u&username=demo&password=demo" << 200 << "ts" << false;
    QTest::newRow("wrong password") << "username=demo&password=x&type=m3u_plus" << 401 << "" << false;
}

// The line's playlist and its API lists describe the same content: every
// channel and movie with its name and stream address, every episode of
// every series.
void TestDemoPanel::playlistOfTheLine() {
    QFETCH(QString, query);
    QFETCH(int, status);
    QFETCH(QString, liveExtension);
    QFETCH(bool, attributes);
    const Answer a = fetch(m_server.xtream + QStringLiteral("/get.php?") + query);
    QCOMPARE(a.status, status);
    // A refused request has no playlist to compare.
    if (status != 200) return;
    // Sent as panels send it, without a length.
    QVERIFY(!a.headers.contains("content-length"));
    const QList<QByteArray> lines = a.body.split('\n');
    QVERIFY(lines.first().startsWith("#EXTM3U"));
    // Keyed by address, so two entries with the same address become one and the final count no
    // longer matches.
    QMap<QString, QString> entries; // address -> name
    // Starts after the header line and stops one short of the end, because each entry also reads
    // the line that follows it.
    for (qsizetype i = 1; i + 1 < lines.size(); ++i) {
        if (!lines[i].startsWith("#EXTINF:-1")) continue;
        // Only the m3u_plus form carries attributes; the plain one must not have any.
        QCOMPARE(lines[i].contains("tvg-name=\""), attributes);
        // The name is what follows the last comma, as attributes before it may contain commas too.
        entries.insert(QString::fromUtf8(lines[i + 1]),
                       QString::fromUtf8(lines[i].mid(lines[i].lastIndexOf(',') + 1)));
    }
    int expected = 0;
    // Channels and movies differ only in these three words, so one loop serves both.
    const struct {
        const char *action, *kind, *key;
    } lists[] = {{"get_live_streams", "live", "stream_id"}, {"get_vod_streams", "movie", "stream_id"}};
    for (const auto &list : lists) {
        for (const QJsonValue &item :
             api(QStringLiteral("action=") + QLatin1String(list.action)).json().array()) {
            ++expected;
            // The row's output type sets the extension of channels, while a movie brings its own.
            QString ext = QLatin1String(list.kind) == QLatin1String("live")
                              ? liveExtension
                              : item[QStringLiteral("container_extension")].toString();
            if (ext.isEmpty()) ext = QStringLiteral("mp4");
            const QString url =
                streamUrl(QLatin1String(list.kind),
                          QString::number(item[QLatin1String(list.key)].toVariant().toLongLong()) +
                              QLatin1Char('.') + ext);
            // An address missing from the playlist gives an empty name, which does not match the
            // item's.
            QCOMPARE(entries.value(url), item[QStringLiteral("name")].toString());
        }
    }
    for (const QJsonValue &series : api(QStringLiteral("action=get_series")).json().array()) {
        const QJsonObject info =
            api(QStringLiteral("action=get_series_info&series_id=") +
                QString::number(series[QStringLiteral("series_id")].toVariant().toLongLong()))
                .json()
                .object();
        const QJsonValue episodes = info[QStringLiteral("episodes")];
        QJsonArray seasons;
        // Seasons may come as an object keyed by season or as a plain array. Both are brought to
        // one list of arrays for the loop below.
        if (episodes.isObject())
            for (const QJsonValue &season : episodes.toObject())
                seasons.append(season);
        else
            seasons = episodes.toArray();
        for (const QJsonValue &season : std::as_const(seasons))
            for (const QJsonValue &e : season.toArray()) {
                ++expected;
                const QString url = streamUrl(QStringLiteral("series"),
                                              e[QStringLiteral("id")].toString() + QLatin1Char('.') +
                                                  e[QStringLiteral("container_extension")].toString());
                // An episode's title starts with its series' name, followed by a space and "S".
                QVERIFY2(entries.value(url).startsWith(series[QStringLiteral("name")].toString() +
                                                       QStringLiteral(" S")),
                         qPrintable(url));
            }
    }
    // Each expected address was found above, so equal counts mean that the playlist holds nothing
    // beyond the API lists.
    QCOMPARE(entries.size(), expected);
}

void TestDemoPanel::headersPlaylist_data() {
    QTest::addColumn<bool>("agent");
    QTest::addColumn<bool>("referrer");
    QTest::addColumn<int>("status");
    QTest::newRow("both") << true << true << 200;
    QTest::newRow("agent only") << true << false << 403;
    QTest::newRow("referrer only") << false << true << 403;
    QTest::newRow("neither") << false << false << 403;
}

// The plain playlist names the user agent and referrer its streams want, and
// they turn away a request without them.
void TestDemoPanel::headersPlaylist() {
    QFETCH(bool, agent);
    QFETCH(bool, referrer);
    QFETCH(int, status);
    const Answer list = fetch(m_server.xtream + QStringLiteral("/playlist/headers.m3u"));
    QCOMPARE(list.status, 200);
    QByteArray wantedAgent, wantedReferrer;
    QByteArrayList streams;
    for (const QByteArray &line : list.body.split('\n')) {
        // The offsets are the lengths of the prefixes: 27 characters for the user agent and 25 for
        // the referrer.
        if (line.startsWith("#EXTVLCOPT:http-user-agent=")) wantedAgent = line.mid(27);
        if (line.startsWith("#EXTVLCOPT:http-referrer=")) wantedReferrer = line.mid(25);
        if (line.startsWith("http")) streams << line;
    }
    QVERIFY(!wantedAgent.isEmpty() && !wantedReferrer.isEmpty());
    QCOMPARE(streams.size(), 4); // three channels and a film
    // Only accepted requests need real media; the refused ones are expected to fail without it.
    if (status == 200) QVERIFY(mediaReady());
    QList<QPair<QByteArray, QByteArray>> headers;
    // Always set, since Qt would otherwise send a user agent of its own. The rows without the
    // right agent use a different one on purpose.
    headers.append({"User-Agent", agent ? wantedAgent : QByteArray("Otro/1.0")});
    if (referrer) headers.append({"Referer", wantedReferrer});
    // Live streams do not end, so a few kilobytes are enough to see the status.
    for (const QByteArray &stream : std::as_const(streams))
        QCOMPARE(fetch(QString::fromUtf8(stream), "GET", {}, headers, 4096).status, status);
}

// Goes through the panel's own services in turn: configuration, avatars, events, fault reports and
// the speed-test file. The operator's event is added and taken away again within the test.
void TestDemoPanel::makerPanel() {
    const QJsonObject config = fetch(m_server.panel + QStringLiteral("/config.json?t=1")).json().object();
    // The login screen must not ask for a server: the configuration names the demo's own.
    QCOMPARE(config[QStringLiteral("windows")][QStringLiteral("dns")].toString(), m_server.xtream);
    for (const char *block : {"infantil", "ads", "vencimiento"})
        QVERIFY2(config[QLatin1String(block)].isObject(), block);
    const QString pinSha = config[QStringLiteral("infantil")][QStringLiteral("pin_sha")].toString();
    // The configuration carries the PIN as the SHA-256 of its digits in lower-case hex, not as
    // plain text.
    QCOMPARE(pinSha,
             QString::fromLatin1(QCryptographicHash::hash("1234", QCryptographicHash::Sha256).toHex()));
    // The image address is fetched as it stands, so the configuration has to give it in full.
    const QString ad = config[QStringLiteral("ads")][QStringLiteral("images")][0].toString();
    QCOMPARE(fetch(ad).headers.value("content-type"), QByteArray("image/png"));

    const QJsonArray avatars = fetch(m_server.panel + QStringLiteral("/avatars/avatars.json"))
                                   .json()[QStringLiteral("avatars")]
                                   .toArray();
    QVERIFY(!avatars.isEmpty());
    const Answer png = fetch(m_server.panel + QStringLiteral("/avatars/") +
                             avatars[0][QStringLiteral("id")].toString() + QStringLiteral(".png"));
    // The first four bytes of the PNG signature. The hex escape ends before "P", which is not a
    // hex digit.
    QVERIFY(png.body.startsWith("\x89PNG"));

    // Events for the line's event channels, in every state.
    QJsonArray names;
    for (const QJsonValue &c : api(QStringLiteral("action=get_live_streams")).json().array())
        if (c[QStringLiteral("name")].toString().startsWith(QLatin1String("EVENTOS")))
            names.append(c[QStringLiteral("name")]);
    // At least one channel is needed for each of the three states checked below.
    QVERIFY(names.size() >= 3);
    const Answer events = fetch(m_server.panel + QStringLiteral("/eventos.php"), "POST",
                                QJsonDocument(QJsonObject{{QStringLiteral("names"), names}}).toJson(),
                                {{"Content-Type", "application/json; charset=utf-8"}});
    QCOMPARE(events.status, 200);
    QSet<QString> states;
    // Read after the answer has come, so a match reported as started has a start time before it.
    const qint64 asked = QDateTime::currentSecsSinceEpoch();
    for (const QJsonValue &e : events.json()[QStringLiteral("events")].toArray()) {
        // The service may only speak of channels it was asked about, as no operator event has been
        // added yet.
        QVERIFY(names.contains(e[QStringLiteral("channel")]));
        const QString state = e[QStringLiteral("state")].toString();
        states.insert(state);
        // Kick-off agrees with the state at the time of asking.
        const qint64 start = e[QStringLiteral("start")].toVariant().toLongLong();
        if (state == QLatin1String("pre"))
            QVERIFY(start > asked);
        else
            QVERIFY(start < asked);
    }
    // Equality and not mere presence: every state has to occur, and no unknown one may.
    QCOMPARE(states, (QSet<QString>{QStringLiteral("pre"), QStringLiteral("in"), QStringLiteral("post")}));

    // Events added by the operator come with every answer until removed.
    const QByteArray ghost = R"([{"channel":"EVENTOS 99 RETIRADO","state":"in","home":{"name":"A"}}])";
    QCOMPARE(fetch(m_server.control + QStringLiteral("/events"), "POST", ghost).status, 200);
    // Asks about another channel and looks at the last event, where the operator's are expected.
    // The empty check comes first because last() needs an element.
    auto withGhost = [&] {
        const QJsonArray list =
            fetch(m_server.panel + QStringLiteral("/eventos.php"), "POST", R"({"names":["EVENTOS 01"]})")
                .json()[QStringLiteral("events")]
                .toArray();
        return !list.isEmpty() &&
               list.last()[QStringLiteral("channel")] == QStringLiteral("EVENTOS 99 RETIRADO");
    };
    QVERIFY(withGhost());
    // The body must be a list; an object is refused.
    QCOMPARE(fetch(m_server.control + QStringLiteral("/events"), "POST", R"({"not":"a list"})").status, 400);
    // An empty list removes the events added before, and the check below confirms it.
    QCOMPARE(fetch(m_server.control + QStringLiteral("/events"), "POST", "[]").status, 200);
    QVERIFY(!withGhost());

    // Every fault report is kept and listed back.
    const QByteArray report =
        R"({"tipo":"falla","app":"mac","usuario":"demo","contenido":"Canal Ñandú","error":"NO_ARRANCA"})";
    const Answer sent = fetch(m_server.panel + QStringLiteral("/fallas.php"), "POST", report,
                              {{"Content-Type", "application/json"}});
    QCOMPARE(sent.status, 200);
    const qint64 id = sent.json()[QStringLiteral("id")].toVariant().toLongLong();
    // since leaves out the id it names: for a report with id 5, asking since 4 lists it, and
    // nothing newer exists.
    const QJsonArray listed = fetch(m_server.panel + QStringLiteral("/fallas.php?since=%1").arg(id - 1))
                                  .json()[QStringLiteral("reports")]
                                  .toArray();
    QCOMPARE(listed.size(), 1);
    // Compared as parsed objects, so key order and spacing do not matter.
    QCOMPARE(listed[0][QStringLiteral("report")].toObject(), QJsonDocument::fromJson(report).object());

    // The speed-test file is large; a client reads what it can and hangs up.
    const Answer speed = fetch(m_server.panel + QStringLiteral("/velocidad.bin?r=7"), "GET", {}, {}, 1 << 20);
    QCOMPARE(speed.status, 200);
    // The shifts are done before the comparison: 10 << 20 is 10485760 bytes, against the 1048576
    // that the read above stops at.
    QVERIFY(speed.headers.value("content-length").toLongLong() >= 10 << 20);
    QVERIFY(speed.body.size() >= 1 << 20);
}

void TestDemoPanel::profilesRefuseBadRequests_data() {
    QTest::addColumn<QByteArray>("verb");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("error");
    QTest::newRow("not JSON") << QByteArray("POST") << QByteArray("{nope") << 400 << "JSON inválido";
    QTest::newRow("no account") << QByteArray("POST") << QByteArray(R"({"action":"list"})") << 400
                                << "Falta la cuenta";
    QTest::newRow("unknown action") << QByteArray("POST") << QByteArray(R"({"action":"drop","account":"a"})")
                                    << 400 << "Acción desconocida";
    // The account does not own this profile, and the answer is the same as for one that does not
    // exist.
    QTest::newRow("someone else's profile")
        << QByteArray("POST") << QByteArray(R"({"id":1,"action":"get","account":"zz"})") << 404
        << "El perfil no existe";
    // The quotes have to be treated as part of the value. If they changed the query, a profile
    // could match and the answer would not be 404.
    QTest::newRow("quote in the account")
        << QByteArray("POST") << QByteArray(R"({"id":"1 OR 1=1","action":"get","account":"x' OR '1'='1"})")
        << 404 << "El perfil no existe";
    QTest::newRow("GET") << QByteArray("GET") << QByteArray() << 405 << "Usa POST";
}

void TestDemoPanel::profilesRefuseBadRequests() {
    QFETCH(QByteArray, verb);
    QFETCH(QByteArray, body);
    QFETCH(int, status);
    QFETCH(QString, error);
    const Answer a = fetch(m_server.panel + QStringLiteral("/perfiles.php"), verb, body,
                           {{"Content-Type", "application/json; charset=utf-8"}});
    QCOMPARE(a.status, status);
    // The message is compared word for word, so rewording it on the server breaks these rows.
    QCOMPARE(a.json()[QStringLiteral("error")].toString(), error);
}

void TestDemoPanel::faultsAtRunTime_data() {
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("status");
    // Kept as a plain int, so the rows convert the enum and the test converts the reply's error to
    // match.
    QTest::addColumn<int>("error");        // QNetworkReply::NetworkError
    QTest::addColumn<QByteArray>("start"); // how the body begins
    QTest::newRow("channel answers 404")
        << "kind=live&id=2&mode=404"
        << "live/demo/demo/2.ts" << 404 << int(QNetworkReply::ContentNotFoundError) << QByteArray("<html>");
    // The connection closes before any answer, so there is no status and the body is empty.
    QTest::newRow("movie drops the connection")
        << "kind=movie&id=*&mode=refuse"
        << "movie/demo/demo/31.mp4" << 0 << int(QNetworkReply::RemoteHostClosedError) << QByteArray();
    // A fault that HTTP cannot see: status and transfer are fine, and only the body shows that
    // this is no video.
    QTest::newRow("episode is not media")
        << "kind=series&id=*&mode=garbage"
        << "series/demo/demo/1000001.mp4" << 200 << int(QNetworkReply::NoError) << QByteArray("<html>");
    // The body starts with 0x47, the byte that opens each MPEG-TS packet, so real media is sent
    // before the early end.
    QTest::newRow("live stream ends early")
        << "kind=live&id=3&mode=end&seconds=0.2"
        << "live/demo/demo/3.ts" << 200 << int(QNetworkReply::NoError) << QByteArray("\x47");
    QTest::newRow("API action fails")
        << "kind=api&id=get_vod_categories&mode=500"
        << "player_api.php?username=demo&password=demo&action=get_vod_categories" << 500
        << int(QNetworkReply::InternalServerError) << QByteArray("<html>");
}

// Sets a fault, checks how it looks from outside, clears it and checks the same address again.
// Healthy answers need real media, so generation is awaited first.
void TestDemoPanel::faultsAtRunTime() {
    QFETCH(QString, fault);
    QFETCH(QString, path);
    QFETCH(int, status);
    QFETCH(int, error);
    QFETCH(QByteArray, start);
    QVERIFY(mediaReady());
    const QString url = m_server.xtream + QLatin1Char('/') + path;
    setFault(fault);
    const Answer a = fetch(url);
    QCOMPARE(a.status, status);
    QCOMPARE(int(a.error), error);
    // Shows that the server ended the body itself, which matters most for the live stream, as it
    // would otherwise run into the timer.
    QVERIFY(a.finished);
    QVERIFY2(a.body.startsWith(start), a.body.left(40).constData());

    // Cleared again, the same address answers normally (a live stream never ends,
    // so its first bytes are enough).
    QUrlQuery q(fault);
    // Clearing takes the same kind and id as the fault: "kind=live&id=3&mode=end&seconds=0.2"
    // becomes "kind=live&id=3&mode=clear". A fault left in place would reach later tests through
    // the shared server.
    setFault(QStringLiteral("kind=%1&id=%2&mode=clear")
                 .arg(q.queryItemValue(QStringLiteral("kind")), q.queryItemValue(QStringLiteral("id"))));
    const Answer healthy = fetch(url, "GET", {}, {}, 4096);
    QCOMPARE(healthy.status, 200);
    // The error pages begin with "<", while media and JSON do not.
    QVERIFY(!healthy.body.startsWith("<"));
}

void TestDemoPanel::faultAtStartUp() {
    // A second server beside the shared one, so the faults given at start cannot touch the other
    // tests.
    DemoServer faulty;
    QStringList args = baseArgs();
    // The same parts as in the control query, joined by colons: kind, id, mode and, where needed,
    // seconds. "api:*:slow:0.2" slows all API answers by name pattern.
    args << QStringLiteral("--fault") << QStringLiteral("panel:eventos.php:503") << QStringLiteral("--fault")
         << QStringLiteral("api:*:slow:0.2");
    QVERIFY(faulty.start(args));
    const Answer events =
        fetch(faulty.panel + QStringLiteral("/eventos.php"), "POST", R"({"names":["EVENTOS 01"]})");
    QCOMPARE(events.status, 503);
    // Slowed, not broken.
    QCOMPARE(fetch(faulty.xtream + QStringLiteral("/player_api.php?username=demo&password=demo"))
                 .json()[QStringLiteral("user_info")][QStringLiteral("auth")]
                 .toInt(),
             1);
    // An orderly exit is expected from a server with faults too.
    QVERIFY(faulty.stop());
}

// Creates a profile, stores data in it, restarts the server and reads it all back. The accented
// texts also show that UTF-8 survives both the request and the storage.
void TestDemoPanel::profilesSurviveRestart() {
    const QString account = QStringLiteral("4f0e-test-account");
    // Taken before creating anything, as an account may already have profiles. The final count is
    // compared with this one plus one.
    const QJsonArray seeded =
        perfiles({{QStringLiteral("action"), QStringLiteral("list")}, {QStringLiteral("account"), account}})
            .json()[QStringLiteral("profiles")]
            .toArray();
    const Answer created = perfiles({{QStringLiteral("name"), QStringLiteral("Begoña")},
                                     {QStringLiteral("color"), QStringLiteral("#43A047")},
                                     {QStringLiteral("kid"), false},
                                     {QStringLiteral("avatar"), QStringLiteral("zorro")},
                                     {QStringLiteral("action"), QStringLiteral("create")},
                                     {QStringLiteral("account"), account}});
    QCOMPARE(created.status, 200);
    const qint64 id = created.json()[QStringLiteral("id")].toVariant().toLongLong();
    QVERIFY(id > 0);
    // The values are strings that themselves contain JSON, and they must come back exactly as
    // sent.
    const QJsonObject data{{QStringLiteral("vod_fav_names"), QStringLiteral(R"(["El secreto de Málaga"])")},
                           {QStringLiteral("series_fav_names"), QStringLiteral(R"(["Crónicas de Cádiz"])")}};
    const Answer put = perfiles({{QStringLiteral("id"), id},
                                 {QStringLiteral("data"), data},
                                 {QStringLiteral("v"), 2},
                                 {QStringLiteral("action"), QStringLiteral("put")},
                                 {QStringLiteral("account"), account}});
    QCOMPARE(put.status, 200);
    // The time stamp of this write. It is compared twice below: unchanged after the restart, and
    // higher after another write.
    const qint64 stamp = put.json()[QStringLiteral("updated")].toVariant().toLongLong();
    QVERIFY(stamp > 0);

    // An orderly stop comes first, then a start with the same data directory. start() also
    // refreshes the addresses, which perfiles() reads on every call.
    QVERIFY2(m_server.stop(), "the demo panel did not stop cleanly on SIGTERM");
    QVERIFY2(m_server.start(baseArgs()), "the demo panel did not start again");
    // The old process's media message no longer counts, so the next mediaReady() has to wait for
    // the new one.
    m_mediaReady = false;

    const Answer got = perfiles({{QStringLiteral("id"), id},
                                 {QStringLiteral("action"), QStringLiteral("get")},
                                 {QStringLiteral("account"), account}});
    QCOMPARE(got.status, 200);
    QCOMPARE(got.json()[QStringLiteral("data")].toObject(), data);
    // Neither the restart nor reading the profile may change the stamp.
    QCOMPARE(got.json()[QStringLiteral("updated")].toVariant().toLongLong(), stamp);
    const QJsonArray listed =
        perfiles({{QStringLiteral("action"), QStringLiteral("list")}, {QStringLiteral("account"), account}})
            .json()[QStringLiteral("profiles")]
            .toArray();
    QCOMPARE(listed.size(), seeded.size() + 1);
    // A new profile goes to the end of the list.
    QCOMPARE(listed.last()[QStringLiteral("name")].toString(), QStringLiteral("Begoña"));

    // A later put moves the stamp on, even within the same millisecond.
    const Answer again = perfiles({{QStringLiteral("id"), id},
                                   {QStringLiteral("data"), QJsonObject{}},
                                   {QStringLiteral("v"), 2},
                                   {QStringLiteral("action"), QStringLiteral("put")},
                                   {QStringLiteral("account"), account}});
    // Strictly greater: an equal stamp would hide the second write from anyone comparing stamps.
    QVERIFY(again.json()[QStringLiteral("updated")].toVariant().toLongLong() > stamp);
}

// Provides the application object that the network and process classes need, without asking for a
// display.
QTEST_GUILESS_MAIN(TestDemoPanel)
#include "tst_demo_panel.moc"
