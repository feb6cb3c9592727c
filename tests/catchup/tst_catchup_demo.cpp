// Catch-up against the demo line: the programme the app asks for is the one
// the guide names, in the panel's zone and whatever address form the panel
// takes; a programme on air is asked for whole; one gone from the archive is
// told apart; the streams can be read anywhere; and the line checker prints
// the same address.

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include "core/await.h"
#include "core/catalog.h"
#include "core/catchup.h"
#include "core/http.h"
#include "core/session.h"
#include "demo_control.h"
#include "demo_line.h"
#include "fake_services.h"

namespace {

// A failed request, a status other than 200 and a body that is no JSON object all give an empty
// object. Callers then read zeros and empty arrays from it, so the comparisons in the tests are
// what notices.
QJsonObject controlGet(const QString &url) {
    const HttpResponse r = awaitSync(Http::get(QUrl(url), {}, std::chrono::seconds(10)));
    return r.ok && r.status == 200 ? QJsonDocument::fromJson(r.body).object() : QJsonObject();
}

// A line signed in to the demo, its channels loaded.
struct SignedIn {
    // The order of the members matters: the session takes the addresses of the stores, the
    // catalogue that of the session, and catchup those of both. The temporary folder comes before
    // the catalogue and so outlives it.
    MemoryPreferences prefs;
    MemoryCredentials creds;
    Session session{nullptr, &prefs, &creds};
    QTemporaryDir root;
    Catalog catalog{&session};
    Catchup catchup{&session, &catalog, nullptr, &prefs};

    explicit SignedIn(const QString &xtream) {
        awaitSync(session.login("demo", "demo", xtream));
        // The cache folder is set before the first load, so that the channels are cached in the
        // temporary folder of this line and not shared between tests.
        catalog.setCacheRoot(root.filePath("cache"));
        awaitSync(catalog.ensureLoaded());
    }
    // Gives the first channel that matches. Channels without a guide id are passed over, because
    // the tests go on to ask the guide for a programme of the channel.
    std::optional<LiveChannel> channel(bool withArchive) const {
        for (const LiveChannel &c : catalog.allLive())
            if ((c.archiveDays() > 0) == withArchive && !c.epgChannelId.isEmpty()) return c;
        return std::nullopt;
    }
};

// Both fields stay 0 when the guide has nothing at that moment, the same value a missing number
// gives in onAir.
struct Aired {
    qint64 start = 0, stop = 0;
};

// What the demo's guide has on a channel at a moment.
Aired onAir(const DemoLine &demo, qint64 streamId, qint64 at) {
    const QJsonObject o =
        controlGet(demo.control + QStringLiteral("/guide?stream_id=%1&at=%2").arg(streamId).arg(at));
    return {o["start"].toInteger(), o["stop"].toInteger()};
}

QJsonArray asked(const DemoLine &demo) {
    return controlGet(demo.control + QStringLiteral("/archive"))["requests"].toArray();
}

} // namespace

class TstCatchupDemo : public QObject {
    Q_OBJECT
    QTemporaryDir m_data;
    // Empty until initTestCase has found the demo panel, and still empty when the tests are
    // skipped, which is why init looks before using it.
    std::unique_ptr<DemoLine> m_demo;

private slots:
    void initTestCase() {
        if (qEnvironmentVariableIsEmpty("MIRAVO_DEMO_PANEL")) QSKIP("demo panel not built");
        m_demo = std::make_unique<DemoLine>(m_data.path(), QStringList{"--media-dir", DEMO_MEDIA_DIR});
        QVERIFY(m_demo->waitReady(true));
    }
    void cleanupTestCase() { m_demo.reset(); }
    // Runs before each test function and data row. goneFromTheArchive makes the shared demo refuse
    // a channel, and the tests after it need that channel's archive back.
    void init() {
        if (m_demo) QVERIFY(postControl(m_demo->control + "/reset"));
    }

    // The programme asked for is the one the guide names: its start in the
    // panel's zone, its whole length, in the form the panel takes (the
    // other form asked once, then not again).
    void theGuidesProgrammeComes_data() {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QString>("form");
        QTest::addColumn<QString>("zone");
        QTest::newRow("both forms, the zone named") << QStringList() << "path"
                                                    << "America/Mexico_City";
        // Here the panel sends its clock but no zone name, so the zone can only be an offset:
        // UTC-06:00 in place of America/Mexico_City, with the same local time in the address.
        QTest::newRow("second form only, the clock alone")
            << QStringList{"--timeshift-form", "php", "--zone-info", "clock"} << "php"
            << "UTC-06:00";
        QTest::newRow("first form only, Madrid")
            << QStringList{"--timeshift-form", "path", "--timezone", "Europe/Madrid"} << "path"
            << "Europe/Madrid";
        // With neither name nor clock the app falls back to UTC. The programme still matches
        // because this panel does run on UTC.
        QTest::newRow("nothing said, a UTC panel")
            << QStringList{"--timezone", "UTC", "--zone-info", "none"} << "path"
            << "UTC";
    }
    void theGuidesProgrammeComes() {
        QFETCH(QStringList, options);
        QFETCH(QString, form);
        QFETCH(QString, zone);
        QTemporaryDir data;
        // The options belong to the row, so each row starts a demo of its own and leaves the
        // shared one alone.
        DemoLine demo(data.path(), QStringList{"--media-dir", DEMO_MEDIA_DIR} + options);
        QVERIFY(demo.waitReady(true));
        SignedIn line(demo.xtream);
        const auto channel = line.channel(true);
        QVERIFY(channel);
        const qint64 now = QDateTime::currentSecsSinceEpoch();

        const Aired past = onAir(demo, channel->id, now - 3 * 3600);
        auto source = awaitSync(line.catchup.resolve({channel->id, past.start, past.stop}));
        QVERIFY(source);
        QCOMPARE(source->status, CatchupSource::Status::ready);
        QCOMPARE(CatchupAddress::formName(source->form), form);
        QCOMPARE(source->zone, zone);
        QCOMPARE(source->minutes, int((past.stop - past.start) / 60));
        QJsonArray requests = asked(demo);
        // A panel that takes only the second form sees two requests, the path form refused with
        // 404 and then the php form. The other panels see one.
        QCOMPARE(requests.size(), form == "php" ? 2 : 1);
        if (form == "php") QCOMPARE(requests.first()["status"].toInt(), 404);
        const QJsonObject last = requests.last().toObject();
        QCOMPARE(last["form"].toString(), form);
        QCOMPARE(last["status"].toInt(), 200);
        // The panel has turned the local time in the address back into a moment. If it equals the
        // guide's start, both sides agreed on the zone; an error of one hour would show here as
        // 3600 seconds.
        QCOMPARE(last["start_unix"].toInteger(), past.start);
        QCOMPARE(last["programme"]["start"].toInteger(), past.start);
        QCOMPARE(last["minutes"].toInt(), source->minutes);
        QVERIFY(last["complete"].toBool());

        // The one before it, straight in the form that worked.
        QVERIFY(postControl(demo.control + "/archive"));
        // One second before the start of a programme lies in the one before it. The list of
        // requests was emptied first, so the single entry expected below proves that the refused
        // form is not tried again.
        const Aired before = onAir(demo, channel->id, past.start - 1);
        source = awaitSync(line.catchup.resolve({channel->id, before.start, before.stop}));
        QVERIFY(source && source->status == CatchupSource::Status::ready);
        requests = asked(demo);
        QCOMPARE(requests.size(), 1);
        QCOMPARE(requests.first()["form"].toString(), form);
        QCOMPARE(requests.first()["programme"]["start"].toInteger(), before.start);

        // On air, from its start: the whole planned length, of which part has aired.
        QVERIFY(postControl(demo.control + "/archive"));
        const Aired current = onAir(demo, channel->id, now);
        source = awaitSync(line.catchup.resolve({channel->id, current.start, current.stop}));
        QVERIFY(source && source->status == CatchupSource::Status::ready);
        // The length is the planned one although the programme is still running: with 60 minutes
        // planned and 20 aired, 60 are asked for. The panel marks such a request as not complete.
        QCOMPARE(source->minutes, int((current.stop - current.start) / 60));
        requests = asked(demo);
        QCOMPARE(requests.last()["minutes"].toInt(), source->minutes);
        QCOMPARE(requests.last()["complete"].toBool(), false);

        // Out of the archive: nothing is asked.
        QVERIFY(postControl(demo.control + "/archive"));
        // Four days back is past the archive and ten minutes ahead has not started. Both give an
        // empty result, unlike a programme the panel refuses, which gives a source with the status
        // gone.
        QVERIFY(!awaitSync(line.catchup.resolve({channel->id, now - 4 * 86400, now - 4 * 86400 + 1800})));
        QVERIFY(!awaitSync(line.catchup.resolve({channel->id, now + 600, now + 2400})));
        QCOMPARE(asked(demo).size(), 0);
    }

    // A programme the panel no longer has, in either form.
    void goneFromTheArchive() {
        SignedIn line(m_demo->xtream);
        const auto channel = line.channel(true);
        QVERIFY(channel);
        // The refusal is set after the sign-in and for this channel only, so signing in and
        // loading the channels go on as usual.
        QVERIFY(postControl(m_demo->control +
                            QStringLiteral("/fault?kind=archive&id=%1&mode=404").arg(channel->id)));
        const Aired past = onAir(*m_demo, channel->id, QDateTime::currentSecsSinceEpoch() - 7200);
        const auto source = awaitSync(line.catchup.resolve({channel->id, past.start, past.stop}));
        QVERIFY(source);
        QCOMPARE(source->status, CatchupSource::Status::gone);
        QCOMPARE(line.catchup.resolver()->preferredForm(), CatchupForm::path);
    }

    // The streams are a programme long and can be read from anywhere: HLS
    // as a finished playlist, MPEG-TS by byte ranges.
    void streamsToSeekIn() {
        SignedIn line(m_demo->xtream);
        const auto channel = line.channel(true);
        QVERIFY(channel);
        // Cut down to a whole minute, because the address has no seconds: 1715371259 becomes
        // 1715371200. The programme is then exactly 180 minutes long.
        const qint64 now = QDateTime::currentSecsSinceEpoch() / 60 * 60;
        const CatchupProgramme p{channel->id, now - 4 * 3600, now - 3600}; // three hours
        const auto ts = awaitSync(line.catchup.resolve(p));
        QVERIFY(ts && ts->url.endsWith(".ts"));
        // MPEG-TS comes in packets of 188 bytes, each starting with 0x47. The offset is a multiple
        // of 188 and the range, whose last byte is included, holds 1880 bytes, or ten packets, so
        // the sync byte must be at 0 and at 188 * 9 = 1692.
        const qint64 at = 188LL * 100000;
        const HttpResponse range = awaitSync(
            Http::get(QUrl(ts->url),
                      {{"Range", "bytes=" + QByteArray::number(at) + "-" + QByteArray::number(at + 1879)}},
                      std::chrono::seconds(10)));
        QVERIFY(range.ok);
        QCOMPARE(range.status, 206);
        QCOMPARE(range.body.size(), 1880);
        QCOMPARE(range.body.at(0), char(0x47));
        QCOMPARE(range.body.at(188 * 9), char(0x47));

        awaitSync(line.session.setLiveFormat("hls"));
        const auto hls = awaitSync(line.catchup.resolve(p));
        QVERIFY(hls && hls->url.endsWith(".m3u8"));
        const HttpResponse list = awaitSync(Http::get(QUrl(hls->url), {}, std::chrono::seconds(10)));
        QVERIFY(list.ok && list.status == 200);
        QVERIFY(list.body.contains("#EXT-X-ENDLIST"));
        // Segments of two seconds make 30 a minute, so three hours need 180 * 30 = 5400 of them. A
        // shorter list would mean that the playlist does not cover the whole programme.
        QCOMPARE(list.body.count("#EXTINF:2.000000"), 180 * 30);

        const QString ffprobe = QStandardPaths::findExecutable("ffprobe");
        // Only the measured length depends on ffprobe. The checks on ranges and playlist have
        // already run by this point.
        if (ffprobe.isEmpty()) QSKIP("ffprobe is not installed");
        QProcess probe;
        probe.start(ffprobe, {"-v", "error", "-show_entries", "format=duration", "-of", "json", ts->url});
        QVERIFY(probe.waitForFinished(60000));
        QCOMPARE(probe.exitCode(), 0);
        const double seconds = QJsonDocument::fromJson(probe.readAllStandardOutput())["format"]["duration"]
                                   .toString()
                                   .toDouble();
        QVERIFY2(std::abs(seconds - 3 * 3600) < 5, qPrintable(QString::number(seconds)));
    }

    // miravo-cli prints what the app opens, or says in Spanish why not.
    void lineChecker_data() {
        QTest::addColumn<bool>("withArchive");
        QTest::addColumn<qint64>("startBeforeNow");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("message");
        QTest::newRow("a programme of the archive") << true << qint64(5400) << 0 << "";
        QTest::newRow("a channel without archive")
            << false << qint64(5400) << 1 << "Este canal no tiene archivo.";
        QTest::newRow("older than the archive")
            << true << qint64(4 * 86400) << 1 << "Este programa no está en el archivo del canal.";
    }
    void lineChecker() {
        QFETCH(bool, withArchive);
        QFETCH(qint64, startBeforeNow);
        QFETCH(int, exitCode);
        QFETCH(QString, message);
        SignedIn line(m_demo->xtream);
        const auto channel = line.channel(withArchive);
        QVERIFY(channel);
        const Aired p = onAir(*m_demo, channel->id, QDateTime::currentSecsSinceEpoch() - startBeforeNow);
        QProcess cli;
        // The checker is a separate process that signs in by itself, so it shares no session or
        // learnt form with the app's objects here. Start and stop are passed as seconds since the
        // epoch.
        cli.start(qEnvironmentVariable("MIRAVO_CLI"),
                  {"--server", m_demo->xtream, "--user", "demo", "--pass", "demo", "catchup-url",
                   QString::number(channel->id), QString::number(p.start), QString::number(p.stop)});
        QVERIFY(cli.waitForFinished(60000));
        QCOMPARE(cli.exitCode(), exitCode);
        // A refusal is told by the exit code and one message on the error stream, and there is no
        // address to compare, so the test ends here.
        if (exitCode != 0) {
            QCOMPARE(QString::fromUtf8(cli.readAllStandardError()).trimmed(), message);
            return;
        }
        const auto source = awaitSync(line.catchup.resolve({channel->id, p.start, p.stop}));
        QVERIFY(source);
        const QJsonObject out = QJsonDocument::fromJson(cli.readAllStandardOutput()).object();
        // QJsonObject gives its keys in alphabetical order, so the list is written that way.
        // Comparing the whole list also catches a field that was added to the output.
        QCOMPARE(out.keys(), (QStringList{"minutes", "start", "url", "zone"}));
        QCOMPARE(out["url"].toString(), source->url);
        QCOMPARE(out["start"].toString(), source->start);
        QCOMPARE(out["minutes"].toInt(), source->minutes);
        QCOMPARE(out["zone"].toString(), QStringLiteral("America/Mexico_City"));
    }
};

QTEST_GUILESS_MAIN(TstCatchupDemo)
#include "tst_catchup_demo.moc"
