// Catch-up: which programmes the archive still has, the address of one in
// the panel's own time zone, the panel that takes only the second address
// form, and the resume points of archive programmes.

#include <QtTest>

#include "core/archive_rules.h"
#include "core/await.h"
#include "core/catchup.h"
#include "core/catchup_address.h"
#include "core/catchup_resolver.h"
#include "core/catchup_resumes.h"
#include "core/clock.h"
#include "core/debug_log.h"
#include "core/session.h"
#include "fake_http.h"
#include "fake_services.h"

namespace {

// The trailing Z in the text makes Qt read it as UTC. Without it Qt::ISODate gives local time, and
// the expected values would shift with the zone of the machine that runs the tests.
qint64 utc(const char *iso) {
    return QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODate).toSecsSinceEpoch();
}

// A signed-in line as a restart finds it: the account data and the panel's
// server_info as the last sign-in stored them.
struct Line {
    // The two stores come before the session because it is built with their addresses. Members are
    // destroyed in reverse order, so the session goes first, while both stores still exist.
    MemoryPreferences prefs;
    MemoryCredentials creds;
    Session session{nullptr, &prefs, &creds};

    // Both serverInfo and formats are JSON text, put into the stored values as they come. formats
    // must be a whole array, brackets included, because it is pasted behind the
    // allowed_output_formats key.
    Line(const QString &server, const QString &user, const QString &pass, const QByteArray &serverInfo,
         const QString &liveFormat = QStringLiteral("auto"),
         const QByteArray &formats = QByteArrayLiteral("[\"m3u8\",\"ts\"]")) {
        prefs.values.insert("user", user);
        prefs.values.insert("dns", server);
        prefs.values.insert("live_format", liveFormat);
        prefs.values.insert("user_info", QString::fromUtf8("{\"allowed_output_formats\":" + formats + "}"));
        prefs.values.insert("server_info", QString::fromUtf8(serverInfo));
        creds.values.insert("pass", pass);
        // The session has to start after the inserts above, since it takes the account from these
        // stores. No panel is contacted by the tests that only build addresses: the line is signed
        // in from stored data alone.
        awaitSync(session.init());
    }
};

const QByteArray kMadrid = R"({"timezone":"Europe/Madrid"})";

} // namespace

// The status travels through a data column of secondForm, and QtTest keeps such values in a
// QVariant, which needs the type declared to Qt.
Q_DECLARE_METATYPE(CatchupSource::Status)

class TstCatchup : public QObject {
    Q_OBJECT

private slots:
    // Runs after each test function and each data row. resumePoints installs a clock that refers
    // to one of its local variables, so it must be taken out before another test asks for the
    // time.
    void cleanup() { Clock::setForTest({}); }

    // The channel's archive as the panel sends it, and the window it opens.
    void archiveWindow_data() {
        QTest::addColumn<QByteArray>("channel");
        QTest::addColumn<qint64>("startBeforeNow"); // seconds; negative: in the future
        QTest::addColumn<bool>("playable");
        const QByteArray three = R"({"stream_id":1,"tv_archive":1,"tv_archive_duration":3})";
        const qint64 day = 86400;
        // The edge belongs to the window: 3 * 86400 = 259200 seconds back is still playable, while
        // the next row, at 259260, is not.
        QTest::newRow("exactly three days") << three << 3 * day << true;
        QTest::newRow("a minute more") << three << 3 * day + 60 << false;
        QTest::newRow("started now") << three << qint64(0) << true;
        // A negative value puts the start after now: -60 means the programme begins in a minute,
        // so there is nothing to replay even though the channel has an archive.
        QTest::newRow("not started") << three << qint64(-60) << false;
        QTest::newRow("numbers as text")
            << QByteArray(R"({"stream_id":1,"tv_archive":"1","tv_archive_duration":"3"})") << 2 * day << true;
        QTest::newRow("zero days") << QByteArray(
                                          R"({"stream_id":1,"tv_archive":1,"tv_archive_duration":"0"})")
                                   << qint64(60) << false;
        QTest::newRow("archive off") << QByteArray(
                                            R"({"stream_id":1,"tv_archive":0,"tv_archive_duration":3})")
                                     << qint64(60) << false;
        QTest::newRow("fields missing") << QByteArray(R"({"stream_id":1})") << qint64(60) << false;
        // A duration that is no number must count as no archive, like the zero and the missing
        // fields above, and must not make the channel list fail: archiveWindow still expects one
        // channel from it.
        QTest::newRow("nonsense days")
            << QByteArray(R"({"stream_id":1,"tv_archive":1,"tv_archive_duration":"abc"})") << qint64(60)
            << false;
    }
    void archiveWindow() {
        QFETCH(QByteArray, channel);
        QFETCH(qint64, startBeforeNow);
        QFETCH(bool, playable);
        // The row holds one channel object, so it is wrapped in brackets to make the array that
        // listFrom reads. The size check that follows guards list.first().
        const QList<LiveChannel> list = LiveChannel::listFrom(("[" + channel + "]").toStdString());
        QCOMPARE(list.size(), 1);
        // The present is a fixed moment handed to canPlayBack, so the rows on the edge of the
        // window do not depend on when the test runs. For "exactly three days" the start becomes
        // 2024-05-07 20:00 UTC.
        const qint64 now = utc("2024-05-10T20:00:00Z");
        QCOMPARE(ArchiveRules::canPlayBack(list.first(), now - startBeforeNow, now), playable);
    }

    // The address of a programme, written in the panel's zone.
    void address_data() {
        QTest::addColumn<QByteArray>("serverInfo");
        QTest::addColumn<QString>("liveFormat");
        QTest::addColumn<QByteArray>("formats");
        QTest::addColumn<qint64>("start");
        QTest::addColumn<qint64>("seconds");
        QTest::addColumn<QString>("tail"); // after /timeshift/ana/s3%3Acr%2Ft/
        QTest::addColumn<QString>("zone");
        const QByteArray both = "[\"m3u8\",\"ts\"]";
        const QString automatic = QStringLiteral("auto");
        const qint64 may = utc("2024-05-10T20:00:00Z");
        QTest::newRow("UTC") << QByteArray(R"({"timezone":"UTC"})") << automatic << both << may
                             << qint64(3600) << "60/2024-05-10:20-00/42.ts"
                             << "UTC";
        // Mexico City is six hours behind UTC on this date, so 20:00 becomes 14-00, and 5400
        // seconds become 90 minutes.
        QTest::newRow("Mexico City") << QByteArray(R"({"timezone":"America/Mexico_City"})") << automatic
                                     << both << may << qint64(5400) << "90/2024-05-10:14-00/42.ts"
                                     << "America/Mexico_City";
        // Madrid goes from UTC+1 to UTC+2 at 01:00 UTC on this day. 00:30 UTC is therefore 01-30
        // here, and an hour later in the next row it is 03-30: the offset has to be that of the
        // programme's start, not one fixed for the panel.
        QTest::newRow("Madrid before the March change")
            << kMadrid << automatic << both << utc("2024-03-31T00:30:00Z") << qint64(1800)
            << "30/2024-03-31:01-30/42.ts"
            << "Europe/Madrid";
        QTest::newRow("Madrid after the March change")
            << kMadrid << automatic << both << utc("2024-03-31T01:30:00Z") << qint64(1800)
            << "30/2024-03-31:03-30/42.ts"
            << "Europe/Madrid";
        QTest::newRow("Madrid before the October change")
            << kMadrid << automatic << both << utc("2024-10-27T00:30:00Z") << qint64(1800)
            << "30/2024-10-27:02-30/42.ts"
            << "Europe/Madrid";
        // At 00:30 UTC the offset is still two hours and at 01:30 UTC it is one, so both rows read
        // 02-30. The address carries wall-clock time without an offset, and two different starts
        // share the same text.
        QTest::newRow("Madrid after the October change (the same hour again)")
            << kMadrid << automatic << both << utc("2024-10-27T01:30:00Z") << qint64(1800)
            << "30/2024-10-27:02-30/42.ts"
            << "Europe/Madrid";
        // The panel's clock seven seconds ahead of the moment it sent.
        QTest::newRow("no zone, clock at +05:30")
            << QByteArray(R"({"time_now":"2024-05-11 01:30:07","timestamp_now":"1715371200"})") << automatic
            << both << may << qint64(3600) << "60/2024-05-11:01-30/42.ts"
            << "UTC+05:30";
        // A zone name that Qt does not know gives way to the panel's clock. Read as UTC, time_now
        // is 10808 seconds behind timestamp_now, within eight seconds of three hours, so the zone
        // is UTC-03:00 and 20:00 becomes 17-00. In the row above the gap is 19807 seconds, which
        // gives +05:30. The timestamp may be a number, as here, or text, as there.
        QTest::newRow("unknown zone, clock at -03:00")
            << QByteArray(
                   R"({"timezone":"Mars/Olympus","time_now":"2024-05-10 16:59:52","timestamp_now":1715371200})")
            << automatic << both << may << qint64(3600) << "60/2024-05-10:17-00/42.ts"
            << "UTC-03:00";
        QTest::newRow("neither") << QByteArray(R"({"url":"panel.example"})") << automatic << both << may
                                 << qint64(3600) << "60/2024-05-10:20-00/42.ts"
                                 << "UTC";
        // With a time_now that cannot be parsed there is no offset to work out, and the address
        // falls back to UTC just as when both fields are absent.
        QTest::newRow("clock unreadable")
            << QByteArray(R"({"time_now":"ayer","timestamp_now":1715371200})") << automatic << both << may
            << qint64(3600) << "60/2024-05-10:20-00/42.ts"
            << "UTC";
        // Lengths are rounded up to whole minutes, so the end of a programme is not cut off: 59
        // and 60 seconds ask for 1 minute, 61 seconds ask for 2.
        QTest::newRow("59 s") << QByteArray("{}") << automatic << both << may << qint64(59)
                              << "1/2024-05-10:20-00/42.ts"
                              << "UTC";
        QTest::newRow("60 s") << QByteArray("{}") << automatic << both << may << qint64(60)
                              << "1/2024-05-10:20-00/42.ts"
                              << "UTC";
        QTest::newRow("61 s") << QByteArray("{}") << automatic << both << may << qint64(61)
                              << "2/2024-05-10:20-00/42.ts"
                              << "UTC";
        QTest::newRow("HLS chosen") << QByteArray("{}") << "hls" << both << may << qint64(3600)
                                    << "60/2024-05-10:20-00/42.m3u8"
                                    << "UTC";
        // An explicit choice wins over the account's list: TS is asked for although only m3u8 is
        // allowed. The list counts for "auto", which takes TS when it is listed and m3u8 in the
        // next row, where it is not.
        QTest::newRow("TS chosen") << QByteArray("{}") << "ts" << QByteArray("[\"m3u8\"]") << may
                                   << qint64(3600) << "60/2024-05-10:20-00/42.ts"
                                   << "UTC";
        QTest::newRow("automatic on a line without TS")
            << QByteArray("{}") << automatic << QByteArray("[\"m3u8\"]") << may << qint64(3600)
            << "60/2024-05-10:20-00/42.m3u8"
            << "UTC";
    }
    void address() {
        QFETCH(QByteArray, serverInfo);
        QFETCH(QString, liveFormat);
        QFETCH(QByteArray, formats);
        QFETCH(qint64, start);
        QFETCH(qint64, seconds);
        QFETCH(QString, tail);
        QFETCH(QString, zone);
        // The server ends in a slash and the password holds a colon and a slash. The expected
        // address has a single slash after the port, and the password is escaped as s3%3Acr%2Ft; a
        // bare slash there would add a path segment and move all that follows.
        Line line("http://panel.example:8080/", "ana", "s3:cr/t", serverInfo, liveFormat, formats);
        QCOMPARE(line.session.state(), Session::loggedIn);
        CatchupResolver resolver(&line.session, &line.prefs);
        const CatchupSource s = resolver.address({42, start, start + seconds}, CatchupForm::path);
        QCOMPARE(s.url, "http://panel.example:8080/timeshift/ana/s3%3Acr%2Ft/" + tail);
        QCOMPARE(s.zone, zone);
        // The tail splits at its slashes: for "60/2024-05-10:20-00/42.ts" section 0 is the length
        // in minutes and section 1 the start. The separate fields of the source must agree with
        // what the address says.
        QCOMPARE(s.start + '/', tail.section('/', 1, 1) + '/');
        QCOMPARE(QString::number(s.minutes), tail.section('/', 0, 0));
    }

    // The second form carries the same programme; neither form's credentials
    // reach the log.
    void phpFormAndTheLog() {
        // The name has a space and a letter outside ASCII, and the password an ampersand and a
        // slash. Left unescaped in the query, the ampersand would end the password after "p".
        Line line("http://panel.example", "ana maría", "p&ss/w", R"({"timezone":"America/Mexico_City"})");
        CatchupResolver resolver(&line.session, &line.prefs);
        const CatchupProgramme p{42, utc("2024-05-10T20:00:00Z"), utc("2024-05-10T21:30:00Z")};
        const QUrl php(resolver.address(p, CatchupForm::php).url);
        QCOMPARE(php.path(), QStringLiteral("/streaming/timeshift.php"));
        const QUrlQuery q(php);
        // QUrlQuery leaves a plus sign as it is, so it is turned into a space here and either way
        // of writing the space is accepted.
        QCOMPARE(q.queryItemValue("username", QUrl::FullyDecoded).replace('+', ' '),
                 QStringLiteral("ana maría"));
        QCOMPARE(q.queryItemValue("password", QUrl::FullyDecoded), QStringLiteral("p&ss/w"));
        QCOMPARE(q.queryItemValue("stream"), QStringLiteral("42"));
        QCOMPARE(q.queryItemValue("start"), QStringLiteral("2024-05-10:14-00"));
        QCOMPARE(q.queryItemValue("duration"), QStringLiteral("90"));
        for (CatchupForm form : {CatchupForm::path, CatchupForm::php}) {
            const QString logged = DebugLog::redact("catchup: " + resolver.address(p, form).url);
            // The password is looked for both as typed and as it stands escaped in the address,
            // because redacting only one spelling would let the other through. "ana" is the start
            // of the user name and "w/" the end of the password.
            for (const char *secret : {"ana", "p%26ss", "p&ss", "w/"})
                QVERIFY2(!logged.contains(QLatin1String(secret)), qPrintable(logged));
        }
    }

    // The sign-in keeps the panel's server_info with the account data: its
    // plain fields, never a password, and gone with the sign-out.
    void serverInfoKeptWithTheAccount() {
        FakeHttp panel;
        // Next to the three clock fields, server_info carries what must not be stored: a password
        // of its own, a nested object and a text of 4096 characters.
        Json answer = {{"user_info", {{"auth", 1}, {"password", "S3cr3t"}}},
                       {"server_info",
                        {{"timezone", "Europe/Madrid"},
                         {"time_now", "2024-05-10 22:00:00"},
                         {"timestamp_now", 1715371200},
                         {"password", "S3cr3t"},
                         {"extra", {{"deep", {1, 2, 3}}}},
                         {"url", std::string(4096, 'x')}}}};
        panel.handler = [text = QByteArray::fromStdString(answer.dump())](const FakeHttp::Request &) {
            return FakeHttp::Reply{200, text};
        };
        MemoryPreferences prefs;
        MemoryCredentials creds;
        {
            // The first session lives only in this block. The one made further down can then know
            // the zone from nowhere but the stored preferences, as after a restart.
            Session session(nullptr, &prefs, &creds);
            awaitSync(session.login("demo", "S3cr3t", panel.base()));
            QCOMPARE(session.panelZone().name(), QStringLiteral("Europe/Madrid"));
        }
        const QString stored = prefs.values.value("server_info").toString();
        QVERIFY(stored.contains("Europe/Madrid") && stored.contains("timestamp_now"));
        QVERIFY(!stored.contains("S3cr3t") && !stored.contains("extra") && !stored.contains("xxxx"));
        Session restored(nullptr, &prefs, &creds);
        awaitSync(restored.init());
        QCOMPARE(restored.panelZone().name(), QStringLiteral("Europe/Madrid"));
        awaitSync(restored.logout());
        // The sign-out has to remove the stored text and also what the running session holds: the
        // same object goes back to UTC without being restarted.
        QVERIFY(!prefs.values.contains("server_info"));
        QCOMPARE(restored.panelZone().name(), QStringLiteral("UTC"));
    }

    // A panel of one form: the other is tried once, and the line remembers
    // the one that worked.
    void secondForm_data() {
        // A status of 0 stands for a panel that never answers; the handler turns it into a stalled
        // reply.
        QTest::addColumn<int>("pathStatus");
        QTest::addColumn<int>("phpStatus");
        QTest::addColumn<CatchupSource::Status>("status");
        QTest::addColumn<QString>("form");
        QTest::addColumn<QString>("asked"); // forms asked, in order
        QTest::addColumn<QString>("remembered");
        using S = CatchupSource::Status;
        QTest::newRow("first form plays") << 206 << 404 << S::ready << "path"
                                          << "path"
                                          << "path";
        QTest::newRow("404, then the second form") << 404 << 200 << S::ready << "php"
                                                   << "path php"
                                                   << "php";
        QTest::newRow("405, then the second form") << 405 << 206 << S::ready << "php"
                                                   << "path php"
                                                   << "php";
        // When both forms refuse, nothing has been learnt: the form goes back to path and no
        // preference is written, so the next programme starts from the first form again.
        QTest::newRow("both refuse: gone") << 404 << 404 << S::gone << "path"
                                           << "path php"
                                           << "";
        // A 416 settles the matter at the first form. The other form would answer 200 in this row,
        // yet it must not be asked.
        QTest::newRow("empty programme") << 416 << 200 << S::gone << "path"
                                         << "path"
                                         << "";
        // A server error says nothing about the address form, so no second request is made and
        // nothing is remembered. The address is still handed over, marked unchecked, and the
        // player can try it.
        QTest::newRow("server error: opened as it is") << 503 << 200 << S::unchecked << "path"
                                                       << "path"
                                                       << "";
        QTest::newRow("no answer: opened as it is") << 0 << 200 << S::unchecked << "path"
                                                    << "path"
                                                    << "";
    }
    void secondForm() {
        QFETCH(int, pathStatus);
        QFETCH(int, phpStatus);
        QFETCH(CatchupSource::Status, status);
        QFETCH(QString, form);
        QFETCH(QString, asked);
        QFETCH(QString, remembered);
        FakeHttp panel;
        QStringList forms;
        // Each request is noted by its path before it is answered, so forms shows the order and
        // also any repeat. The lambda refers to the locals of this test, and the panel is declared
        // among them.
        panel.handler = [&](const FakeHttp::Request &r) {
            const bool php = r.url.path() == QLatin1String("/streaming/timeshift.php");
            forms << (php ? "php" : "path");
            const int code = php ? phpStatus : pathStatus;
            FakeHttp::Reply reply{code, code == 416 ? QByteArray() : QByteArray(4096, 'G'), "video/mp2t"};
            reply.stall = code == 0;
            return reply;
        };
        Line line(panel.base(), "ana", "pw", R"({"timezone":"UTC"})");
        CatchupResolver resolver(&line.session, &line.prefs);
        // Keeps the stalled row short: the resolver gives up after 300 ms and reports the source
        // as unchecked.
        resolver.setProbeTimeout(std::chrono::milliseconds(300));
        const CatchupProgramme p{42, utc("2024-05-10T20:00:00Z"), utc("2024-05-10T21:00:00Z")};
        const CatchupSource s = awaitSync(resolver.resolve(p));
        QCOMPARE(s.status, status);
        QCOMPARE(CatchupAddress::formName(s.form), form);
        QCOMPARE(s.url, resolver.address(p, s.form).url);
        QCOMPARE(forms.join(' '), asked);
        // A missing key reads as an empty text here, which is what the rows with nothing
        // remembered expect.
        QCOMPARE(line.prefs.getString(resolver.formKey()).value_or(QString()), remembered);
        QVERIFY(!resolver.formKey().contains("pw"));

        // The next programme of the same line goes to the form that worked.
        if (remembered.isEmpty()) return;
        forms.clear();
        // A new resolver has only the preferences to go by, so this shows that the form was stored
        // and not just held in the first object. The list must hold one form exactly: no trial of
        // the other one comes before it.
        CatchupResolver later(&line.session, &line.prefs);
        const CatchupSource next = awaitSync(later.resolve({42, p.start + 3600, p.stop + 3600}));
        QCOMPARE(next.status, CatchupSource::Status::ready);
        QCOMPARE(forms.join(' '), remembered);
    }

    // The form is remembered for the line: another user of the same server
    // finds nothing learnt.
    void formIsPerLine() {
        FakeHttp panel;
        panel.handler = [](const FakeHttp::Request &r) {
            const bool php = r.url.path() == QLatin1String("/streaming/timeshift.php");
            return FakeHttp::Reply{php ? 200 : 404, "G", "video/mp2t"};
        };
        Line ana(panel.base(), "ana", "pw", "{}");
        CatchupResolver resolver(&ana.session, &ana.prefs);
        QCOMPARE(awaitSync(resolver.resolve({7, 1715371200, 1715374800})).form, CatchupForm::php);
        QCOMPARE(resolver.preferredForm(), CatchupForm::php);
        Line luis(panel.base(), "luis", "pw", "{}");
        // Copies everything, the learnt form included, and overwrites the user as well, so the
        // name is set again and the session started once more. Server and stored data are now the
        // same for both, and only the user can keep the two lines apart.
        luis.prefs.values = ana.prefs.values;
        luis.prefs.values.insert("user", "luis");
        awaitSync(luis.session.init());
        QCOMPARE(CatchupResolver(&luis.session, &luis.prefs).preferredForm(), CatchupForm::path);
    }

    // Where the viewer left a programme: the rules of films, kept seven days.
    void resumePoints_data() {
        QTest::addColumn<qint64>("position"); // seconds into an hour-long programme
        QTest::addColumn<qint64>("laterSeconds");
        QTest::addColumn<qint64>("expected"); // ms, or -1
        const qint64 week = 7 * 86400;
        QTest::newRow("half way") << qint64(1800) << qint64(0) << qint64(1800000);
        QTest::newRow("barely started") << qint64(30) << qint64(0) << qint64(-1);
        QTest::newRow("last seconds") << qint64(3595) << qint64(0) << qint64(-1);
        // 3500 of 3600 seconds is 97.2 %, which counts as watched to the end, so there is no point
        // to return to.
        QTest::newRow("past 97 %") << qint64(3500) << qint64(0) << qint64(-1);
        // The week runs from the moment of saving. The programme ended at 19:00 and was saved at
        // 20:00, so at this reading its end is 7 days and 59 minutes back, and the point is still
        // there.
        QTest::newRow("a week less a minute later") << qint64(1800) << week - 60 << qint64(1800000);
        QTest::newRow("a week and a minute later") << qint64(1800) << week + 60 << qint64(-1);
    }
    void resumePoints() {
        QFETCH(qint64, position);
        QFETCH(qint64, laterSeconds);
        QFETCH(qint64, expected);
        QDateTime now = QDateTime::fromSecsSinceEpoch(utc("2024-05-10T20:00:00Z"));
        // The clock reads the local variable by reference. Moving now forward after the save is
        // therefore enough to make the stored point older, without waiting.
        Clock::setForTest([&] { return now; });
        MemoryPreferences prefs;
        CatchupResumes resumes(&prefs);
        resumes.setOwner("0123456789abcdef", 3);
        const CatchupProgramme p{42, utc("2024-05-10T18:00:00Z"), utc("2024-05-10T19:00:00Z")};
        resumes.save(p, std::chrono::seconds(position));
        now = now.addSecs(laterSeconds);
        QCOMPARE(resumes.positionMs(42, p.start), expected);
    }

    // A point belongs to one profile and one programme; a barely started
    // replay keeps it, watching to the end clears it.
    void resumePointsPerProfile() {
        MemoryPreferences prefs;
        CatchupResumes resumes(&prefs);
        QSignalSpy changed(&resumes, &CatchupResumes::changed);
        resumes.setOwner("0123456789abcdef", 3);
        const CatchupProgramme p{42, 1715364000, 1715367600};
        resumes.save(p, std::chrono::minutes(20));
        // The second programme starts where the first one stops, on the same channel. Two points
        // side by side show that the start time is part of what identifies a programme.
        resumes.save({42, p.stop, p.stop + 3600}, std::chrono::minutes(5));
        // Twenty seconds is too little to be stored, but it must not erase the earlier point
        // either: opening a replay for a moment would otherwise lose the place at 20 minutes.
        resumes.save(p, std::chrono::seconds(20));
        QCOMPARE(resumes.positionMs(42, p.start), 20 * 60000);
        QCOMPARE(resumes.positionMs(43, p.start), -1);
        QCOMPARE(resumes.points().size(), 2);

        resumes.setOwner("0123456789abcdef", 4);
        QCOMPARE(resumes.positionMs(42, p.start), -1);
        resumes.setOwner("0123456789abcdef", 3);
        QCOMPARE(resumes.positionMs(42, p.start), 20 * 60000);
        // 59:55 is 3595 of 3600 seconds, so this save removes the point instead of moving it. The
        // other programme's point stays, which leaves one.
        resumes.save(p, std::chrono::minutes(59) + std::chrono::seconds(55));
        QCOMPARE(resumes.positionMs(42, p.start), -1);
        QCOMPARE(resumes.points().size(), 1);
        // Seven calls that could signal a change come before this line. The test asks for at least
        // five signals, which leaves room for calls that alter nothing, such as the save at 20
        // seconds.
        QVERIFY(changed.count() >= 5);

        // The player's progress on a play list entry of the archive lands here.
        Catchup catchup(nullptr, nullptr, nullptr, &prefs);
        LiveChannel channel;
        channel.id = 42;
        channel.name = "Canal 42";
        CatchupSource source;
        source.url = "http://panel.example/timeshift/a/b/60/2024-05-10:18-00/42.ts";
        const CatchupProgramme q{42, p.stop, p.stop + 3600};
        // The last argument is where playback should begin. It comes back as item.start, compared
        // below in microseconds, the unit the item uses.
        const PlayItem item = catchup.playItem(channel, "Noticias", q, source, std::chrono::minutes(5));
        QCOMPARE(item.url, source.url);
        QVERIFY(!item.live);
        QCOMPARE(item.kind, Catchup::kind);
        QCOMPARE(item.streamId, std::optional<qint64>(42));
        QCOMPARE(item.start, std::optional<std::chrono::microseconds>(std::chrono::minutes(5)));
        // The first value is the position that gets stored: 25 minutes, read back as 1500000 ms.
        // The second one does not show in the point.
        item.onProgress(std::chrono::minutes(25), std::chrono::minutes(12));
        QCOMPARE(catchup.resumes()->positionMs(42, q.start), 25 * 60000);

        // A stored list that went bad is no list.
        prefs.values.insert(resumes.storageKey(), "[{\"stream_id\":");
        // The stored text is an array cut off in the middle. It was changed behind the back of an
        // object already in use, so points() has to read the store again and must give an empty
        // list for text it cannot parse.
        QCOMPARE(resumes.points().size(), 0);
    }
};

QTEST_GUILESS_MAIN(TstCatchup)
#include "tst_catchup.moc"
