// The player engine against real libmpv and real media served on 127.0.0.1.

#include <QSignalSpy>
#include <QtTest>
#include <clocale>

#include "core/await.h"
#include "core/http.h"
#include "core/motor.h"
#include "media_server.h"

using namespace std::chrono_literals;

// Checks the engine in two ways. Table-driven tests call free functions that sort error texts and
// build load options, or read options back from a live engine as text; playback tests open a clip
// from a local server and wait on signals and positions. The clips and the server are made once in
// initTestCase and shared, while each playback test builds its own Motor, so no engine state
// passes between tests. Playback is asynchronous: a finished open says nothing about frames, so
// tests poll with a timeout before they compare.
class TstMotor : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // Serves files out of m_dir, so it is declared after it and destroyed before the directory is
    // removed.
    std::unique_ptr<MediaServer> m_server;

    // Waits for an engine's open to be accepted.
    static void open(Motor &m, const QString &url, std::optional<std::chrono::microseconds> start = {},
                     StreamHeaders headers = {}) {
        // Once this returns, the stream may still fail or be loading. Tests that need real
        // playback wait for a position above zero or for an error.
        awaitSync(m.open(url, start, headers));
    }

private slots:
    void initTestCase() {
        // libmpv refuses to create a handle unless LC_NUMERIC is "C", and the Qt application
        // object, which exists by now, may have taken the locale from the environment.
        std::setlocale(LC_NUMERIC, "C");
        // Set before the first Motor is built. The null output needs no sound device yet still
        // paces audio in real time, so positions advance as they would with one.
        Motor::setExtraOptions({{QStringLiteral("ao"), QStringLiteral("null")}});
        QVERIFY(m_dir.isValid());
        // The lengths matter to the tests: 2 seconds is soon played out, and 12 leaves room for
        // the 5 s start, the 6 s seek and a quarter that lasts about 3 s.
        QVERIFY(makeTestClip(m_dir.filePath(QStringLiteral("short.mp4")), 2));
        QVERIFY(makeTestClip(m_dir.filePath(QStringLiteral("long.ts")), 12));
        m_server = std::make_unique<MediaServer>(m_dir.path());
    }

    // ---- pure rules

    void errorSinCorte_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("keepsPlaying");
        QTest::newRow("decode") << "Error decoding audio frame." << true;
        // The capitals show that the match ignores case.
        QTest::newRow("audio device caps") << "Could not open AUDIO DEVICE pulse" << true;
        QTest::newRow("audio output") << "Failed to initialize audio output" << true;
        QTest::newRow("no sound") << "No sound will be played" << true;
        // Failing to open or to recognize a stream leaves nothing to play, so these last two rows
        // expect false.
        QTest::newRow("open failed") << "Failed to open http://x/live/a/b/1.ts." << false;
        QTest::newRow("format") << "Failed to recognize file format." << false;
    }
    void errorSinCorte() {
        QFETCH(QString, text);
        QFETCH(bool, keepsPlaying);
        // The leading :: is needed: inside the class the plain name finds this slot, which hides
        // the free function.
        QCOMPARE(::errorSinCorte(text), keepsPlaying);
    }

    void errorFilter_data() {
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<QString>("level");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("isError");
        QTest::newRow("cplayer error") << "cplayer"
                                       << "error"
                                       << "Failed to open x." << true;
        QTest::newRow("stream error") << "stream"
                                      << "error"
                                      << "Failed to open x." << true;
        QTest::newRow("file, vd, ad") << "vd"
                                      << "error"
                                      << "x" << true;
        // Same module as the first row, but the level decides: a warning is dropped whatever its
        // source.
        QTest::newRow("warning is not") << "cplayer"
                                        << "warn"
                                        << "x" << false;
        // For ffmpeg the text counts too: a tcp failure is taken, while the HTTP 404 in the next
        // row is not, although both come at error level.
        QTest::newRow("ffmpeg tcp") << "ffmpeg"
                                    << "error"
                                    << "tcp: Connection refused" << true;
        QTest::newRow("ffmpeg other") << "ffmpeg"
                                      << "error"
                                      << "http: HTTP error 404" << false;
        // The text starts with "tcp:" here as well, yet the longer prefix is not taken for
        // "ffmpeg".
        QTest::newRow("ffmpeg demuxer") << "ffmpeg/demuxer"
                                        << "error"
                                        << "tcp: x" << false;
        QTest::newRow("other module") << "vo/gpu"
                                      << "error"
                                      << "x" << false;
    }
    void errorFilter() {
        QFETCH(QString, prefix);
        QFETCH(QString, level);
        QFETCH(QString, text);
        QFETCH(bool, isError);
        QCOMPARE(isEngineError(prefix, level, text), isError);
    }

    // ---- options and tunings, read back from a live handle: a value libmpv
    // refuses or reads differently shows up here.

    void optionsTakeEffect_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("property");
        QTest::addColumn<QString>("expected");
        // Byte sizes read back as plain numbers: 64 * 1024 * 1024 = 67108864, or 64 MiB.
        QTest::newRow("base buffer") << "base"
                                     << "demuxer-max-back-bytes"
                                     << "67108864";
        // The whole list is compared as one string, so the order of its entries matters as well as
        // their values.
        QTest::newRow("base lavf") << "base"
                                   << "demuxer-lavf-o"
                                   << "seg_max_retry=5,strict=experimental,allowed_extensions=ALL,"
                                      "protocol_whitelist=udp,rtp,tcp,tls,data,file,http,https,crypto";
        // mpv prints this number with six decimals, hence 5.000000 and not 5. The live tuning
        // raises the same property to 20.
        QTest::newRow("base timeout") << "base"
                                      << "network-timeout"
                                      << "5.000000";
        QTest::newRow("base keep-open") << "base"
                                        << "keep-open"
                                        << "yes";
        QTest::newRow("base sub-visibility") << "base"
                                             << "sub-visibility"
                                             << "no";
        QTest::newRow("base title") << "base"
                                    << "title"
                                    << "Miravo TV";
        QTest::newRow("live max") << "live"
                                  << "demuxer-max-bytes"
                                  << "67108864";
        QTest::newRow("live readahead") << "live"
                                        << "demuxer-readahead-secs"
                                        << "20.000000";
        QTest::newRow("live sync") << "live"
                                   << "video-sync"
                                   << "desync";
        QTest::newRow("live audio sync") << "live"
                                         << "initial-audio-sync"
                                         << "no";
        QTest::newRow("live timeout") << "live"
                                      << "network-timeout"
                                      << "20.000000";
        QTest::newRow("live ua") << "live"
                                 << "user-agent"
                                 << "MIRAVOTV-Mac";
        QTest::newRow("live reconnect") << "live"
                                        << "stream-lavf-o"
                                        << "reconnect=1,reconnect_streamed=1,reconnect_delay_max=5";
        // 150 * 1024 * 1024, or 150 MiB, against 64 MiB for live.
        QTest::newRow("vod max") << "vod"
                                 << "demuxer-max-bytes"
                                 << "157286400";
        // The same value as the base row: tuning for vod enlarges the forward buffer and leaves
        // the back buffer alone.
        QTest::newRow("vod back stays") << "vod"
                                        << "demuxer-max-back-bytes"
                                        << "67108864";
        QTest::newRow("vod readahead") << "vod"
                                       << "demuxer-readahead-secs"
                                       << "60.000000";
        // Only the live, cell and preview rows expect desync; here video still follows the audio
        // clock.
        QTest::newRow("vod keeps sync") << "vod"
                                        << "video-sync"
                                        << "audio";
        // 24 MiB, the smallest forward buffer in the table; the preview row below has 32 MiB.
        QTest::newRow("cell buffer") << "cell"
                                     << "demuxer-max-bytes"
                                     << "25165824";
        QTest::newRow("cell sync") << "cell"
                                   << "video-sync"
                                   << "desync";
        QTest::newRow("preview buffer") << "preview"
                                        << "demuxer-max-bytes"
                                        << "33554432";
        QTest::newRow("preview no reconnect") << "preview"
                                              << "stream-lavf-o"
                                              << "";
        QTest::newRow("preview sync") << "preview"
                                      << "video-sync"
                                      << "desync";
    }
    void optionsTakeEffect() {
        QFETCH(QString, kind);
        QFETCH(QString, property);
        QFETCH(QString, expected);
        // "base", "live" and "vod" all fall through to the full window configuration. "base" gets
        // no tuning afterwards, so its rows show what construction alone has set.
        const PlayerConfig config = kind == "cell"      ? PlayerConfig::multiCell()
                                    : kind == "preview" ? PlayerConfig::preview()
                                                        : PlayerConfig::fullWindow();
        Motor m(config);
        // The flag is true for live and false for vod. Each tuning is awaited, so the property is
        // read only after the tuning has finished.
        if (kind == "live" || kind == "vod") awaitSync(tuneFullWindow(&m, kind == "live"));
        if (kind == "cell") awaitSync(tuneMultiCell(&m));
        if (kind == "preview") awaitSync(tunePreview(&m));
        QCOMPARE(m.propertyText(property), expected);
    }

    void loadOptions_data() {
        QTest::addColumn<qint64>("startMs");
        QTest::addColumn<QString>("agent");
        QTest::addColumn<QString>("referrer");
        QTest::addColumn<QByteArray>("options");
        QTest::newRow("nothing") << qint64(-1) << ""
                                 << "" << QByteArray();
        // Each value is written as %length%value: "1.500" is five bytes long, so 1500 ms becomes
        // %5%1.500.
        QTest::newRow("start") << qint64(1500) << ""
                               << "" << QByteArray("start=%5%1.500");
        // A comma, a quote or an equals sign inside a value neither ends it
        // nor starts another option.
        QTest::newRow("headers") << qint64(-1) << "Agente, \"raro\"=1"
                                 << "http://a/?x=1,y=2"
                                 << QByteArray(
                                        "user-agent=%16%Agente, \"raro\"=1,referrer=%17%http://a/?x=1,y=2");
        // The length counts UTF-8 bytes, not characters: "Año/1" has five characters but ñ takes
        // two bytes, giving %6%. A start of 0 is still written out, as 0.000.
        QTest::newRow("all, non-ASCII") << qint64(0) << "Año/1"
                                        << "" << QByteArray("start=%5%0.000,user-agent=%6%Año/1");
    }
    void loadOptions() {
        QFETCH(qint64, startMs);
        QFETCH(QString, agent);
        QFETCH(QString, referrer);
        QFETCH(QByteArray, options);
        // -1 in the table stands for no start at all, while 0 is a real one. Milliseconds times
        // 1000 give microseconds: 1500 becomes 1500000.
        const std::optional<std::chrono::microseconds> start =
            startMs < 0 ? std::nullopt : std::optional<std::chrono::microseconds>(startMs * 1000);
        QCOMPARE(::loadOptions(start, StreamHeaders{agent, referrer}), options);
    }

    // ---- playback

    // A playlist entry's user agent and referrer go with its stream, and with
    // no other: its server turns away any request without them.
    void headersGoWithTheirStreamOnly_data() {
        QTest::addColumn<QString>("agent");
        QTest::addColumn<QString>("referrer");
        QTest::addColumn<bool>("plays");
        QTest::newRow("both") << MediaServer::guardAgent << MediaServer::guardReferrer << true;
        // The right agent without the referrer is still turned away, so a lost referrer cannot go
        // unnoticed.
        QTest::newRow("agent only") << MediaServer::guardAgent << "" << false;
        QTest::newRow("neither") << ""
                                 << "" << false;
    }
    void headersGoWithTheirStreamOnly() {
        QFETCH(QString, agent);
        QFETCH(QString, referrer);
        QFETCH(bool, plays);
        Motor m(PlayerConfig::fullWindow());
        awaitSync(tuneFullWindow(&m, false)); // the app's own user agent, set as the screens set it
        QSignalSpy errors(&m, &PlayerEngine::errorOccurred);
        const QString url = m_server->url(QStringLiteral("/guarded/short.mp4"));
        open(m, url, {}, StreamHeaders{agent, referrer});
        if (!plays) {
            QTRY_VERIFY_WITH_TIMEOUT(!errors.isEmpty(), 15000);
            // An error alone is not enough: nothing of the refused stream may have played.
            QCOMPARE(m.position(), 0us);
            return;
        }
        QTRY_VERIFY_WITH_TIMEOUT(m.position() > 0us, 15000);
        // No error so far, which is what lets the wait after the second open put any error down to
        // that open. value(0) yields a default on an empty list, so building the message does no
        // harm when there are no errors.
        QVERIFY2(errors.isEmpty(), qPrintable(errors.value(0).value(0).toString()));
        // The next stream is opened without them, and they are gone.
        open(m, url);
        QTRY_VERIFY_WITH_TIMEOUT(!errors.isEmpty(), 15000);
        // The property is back to what the tuning had set, not left at the guarded stream's agent
        // nor cleared.
        QCOMPARE(m.propertyText(QString::fromLatin1(MpvName::userAgent)),
                 QString::fromLatin1(Http::userAgent));
    }

    void playsToTheEnd() {
        Motor m(PlayerConfig::fullWindow());
        QSignalSpy completed(&m, &PlayerEngine::completedChanged);
        QSignalSpy buffering(&m, &PlayerEngine::bufferingChanged);
        QSignalSpy errors(&m, &PlayerEngine::errorOccurred);
        open(m, m_server->url(QStringLiteral("/media/short.mp4")));
        // playing() is already true when the open is accepted, before the first position arrives.
        QVERIFY(m.playing());
        QTRY_VERIFY_WITH_TIMEOUT(m.position() > 0us, 15000);
        // The clip's duration need not be exactly 2 s, so up to 0.2 s either way is allowed.
        QVERIFY(qAbs(m.durationSeconds() - 2.0) < 0.2);
        QTRY_VERIFY_WITH_TIMEOUT(!completed.isEmpty(), 15000);
        QCOMPARE(completed.last().at(0).toBool(), true);
        QCOMPARE(completed.count(), 1); // delivered once
        QVERIFY(!m.playing());
        // There may be no buffering report at all, but if there are some, the last must be false
        // so that the end does not look like a stall.
        QVERIFY(buffering.isEmpty() || buffering.last().at(0).toBool() == false);
        QVERIFY2(errors.isEmpty(), qPrintable(errors.value(0).value(0).toString()));
        // The audio track list has the two choices of its own plus the clip's.
        QVERIFY(m.audioTracks().size() >= 3);
        QCOMPARE(m.audioTracks().at(0).id, QStringLiteral("auto"));
        QCOMPARE(m.audioTracks().at(1).id, QStringLiteral("no"));

        // Opening again after the end plays again and ends again.
        open(m, m_server->url(QStringLiteral("/media/short.mp4")));
        // One report from the first run, plus false on reopening and true at the second end, makes
        // three.
        QTRY_COMPARE_WITH_TIMEOUT(completed.count(), 3, 15000); // false, then true
        QCOMPARE(completed.last().at(0).toBool(), true);
    }

    void startsAtTheOffset() {
        Motor m(PlayerConfig::fullWindow());
        QList<qint64> positions;
        // Recording the signal keeps early positions that polling could miss, so a brief start at
        // the beginning would show up.
        connect(&m, &PlayerEngine::positionChanged, this, [&](qint64 us) { positions.append(us); });
        open(m, m_server->url(QStringLiteral("/media/long.ts")), 5s);
        QTRY_VERIFY_WITH_TIMEOUT(!positions.isEmpty() && positions.last() > 0, 15000);
        // Zero is skipped because it does not show where playback began. The rest may fall 0.2 s
        // short of the 5 s asked for: 4,800,000 microseconds.
        for (qint64 p : positions)
            if (p > 0) QVERIFY2(p >= 4'800'000, qPrintable(QString::number(p)));
        // The offset belongs to that one open: the next starts at the beginning.
        positions.clear();
        open(m, m_server->url(QStringLiteral("/media/long.ts")));
        QTRY_VERIFY_WITH_TIMEOUT(!positions.isEmpty() && positions.last() > 0, 15000);
        // Had the 5 s offset carried over, positions would begin near 5,000,000 and exceed this
        // limit.
        QVERIFY(positions.last() < 4'000'000);
    }

    void missingFileGivesAnError() {
        Motor m(PlayerConfig::fullWindow());
        QSignalSpy errors(&m, &PlayerEngine::errorOccurred);
        QSignalSpy completed(&m, &PlayerEngine::completedChanged);
        open(m, m_server->url(QStringLiteral("/media/absent.ts")));
        QTRY_VERIFY_WITH_TIMEOUT(!errors.isEmpty(), 15000);
        // Each error reported must be of the kind that ends playback, otherwise a missing file
        // could pass for a passing decoding or sound problem.
        for (const auto &e : errors)
            QVERIFY(!::errorSinCorte(e.at(0).toString()));
        // A report of false is allowed; true would make a failed open look like a stream played to
        // its end.
        QVERIFY(completed.isEmpty() || !completed.last().at(0).toBool());
    }

    void refusedConnectionGivesAnError() {
        // A port nobody listens on.
        QTcpServer probe;
        // Port 0 lets the system pick a free port. Closing the socket afterwards leaves that
        // number with no listener, so a connection to it is refused.
        QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
        const quint16 port = probe.serverPort();
        probe.close();
        Motor m(PlayerConfig::fullWindow());
        QSignalSpy errors(&m, &PlayerEngine::errorOccurred);
        open(m, QStringLiteral("http://127.0.0.1:%1/live/u/p/1.ts").arg(port));
        QTRY_VERIFY_WITH_TIMEOUT(!errors.isEmpty(), 15000);
    }

    void stalledServerGivesBuffering() {
        Motor m(PlayerConfig::fullWindow());
        QSignalSpy buffering(&m, &PlayerEngine::bufferingChanged);
        QFileInfo info(m_dir.filePath(QStringLiteral("long.ts")));
        // Three seconds of a live signal arrive, then nothing more: playback
        // catches up with them well before the read times out.
        open(m, m_server->url(QStringLiteral("/stall/%1/long.ts").arg(info.size() / 4)));
        QTRY_VERIFY_WITH_TIMEOUT(m.position() > 0us, 15000);
        // The very first report has to be true: a leading false would keep this condition from
        // ever holding.
        QTRY_VERIFY_WITH_TIMEOUT(!buffering.isEmpty() && buffering.first().at(0).toBool(), 15000);
    }

    void pauseIsNotBuffering() {
        Motor m(PlayerConfig::fullWindow());
        QSignalSpy buffering(&m, &PlayerEngine::bufferingChanged);
        open(m, m_server->url(QStringLiteral("/media/long.ts")));
        QTRY_VERIFY_WITH_TIMEOUT(m.position() > 0us, 15000);
        awaitSync(m.pause());
        QVERIFY(!m.playing());
        QTest::qWait(300); // positions already on their way
        // Taken only after the wait, so that a late update does not count as movement; from here
        // on the position must stay exactly equal.
        const auto at = m.position();
        QTest::qWait(300);
        QCOMPARE(m.position(), at);
        // Covers the whole run up to here, loading included: reports of false are fine, a single
        // true is not.
        for (const auto &b : buffering)
            QVERIFY(!b.at(0).toBool());
        awaitSync(m.playOrPause());
        QVERIFY(m.playing());
        QTRY_VERIFY_WITH_TIMEOUT(m.position() > at, 15000);
    }

    void seekAndVolume() {
        Motor m(PlayerConfig::fullWindow());
        QSignalSpy volume(&m, &PlayerEngine::volumeChanged);
        open(m, m_server->url(QStringLiteral("/media/long.ts")));
        QTRY_VERIFY_WITH_TIMEOUT(m.position() > 0us, 15000);
        awaitSync(m.seek(6s));
        // The limit sits 0.1 s below the 6 s target, as the position reported after a seek may be
        // slightly off.
        QTRY_VERIFY_WITH_TIMEOUT(m.position() >= 5'900'000us, 15000);
        awaitSync(m.setVolume(35));
        QTRY_COMPARE_WITH_TIMEOUT(m.volume(), 35.0, 5000);
    }

    void disposedEngineRefusesWork() {
        auto *m = new Motor(PlayerConfig::fullWindow());
        m->dispose();
        // The exception thrown inside the task comes out through awaitSync.
        QVERIFY_THROWS_EXCEPTION(MotorDisposed, awaitSync(m->open(QStringLiteral("http://127.0.0.1:1/x"))));
        QVERIFY_THROWS_EXCEPTION(MotorDisposed, awaitSync(m->setMpvProperty("cache", "yes")));
        // A tuning on a disposed engine ends quietly.
        awaitSync(tuneFullWindow(m, true));
        // The destructor runs on an engine already disposed, so it has to cope with that.
        delete m;
    }

    void deletingWhileAnOperationWaits() {
        // The waiting operation hears of the disposal instead of hanging.
        auto *m = new Motor(PlayerConfig::fullWindow());
        bool threw = false;
        bool finished = false;
        // Captures nothing and takes pointers as parameters: parameters are copied into the
        // coroutine's frame, while captures would live in the lambda object.
        auto op = [](Motor *m, bool *threw, bool *finished) -> QCoro::Task<> {
            try {
                co_await m->setMpvProperty(QString::fromUtf8("cache"), QString::fromUtf8("yes"));
            } catch (const MotorDisposed &) {
                *threw = true;
            }
            *finished = true;
        };
        // A QCoro task starts at once and runs to its first suspension, so the property change is
        // already under way when the engine is deleted.
        auto running = op(m, &threw, &finished);
        delete m;
        // Checked with no event loop turn since the delete, so the waiting coroutine must have
        // been resumed and finished inside the destructor.
        QVERIFY(finished);
        QVERIFY(threw);
    }
};

// Creates a QCoreApplication with no GUI, enough for the event loop that the timed waits need.
QTEST_GUILESS_MAIN(TstMotor)
#include "tst_motor.moc"
