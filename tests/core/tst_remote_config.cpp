// The remote configuration: restore, shared refreshes, silence on non-200,
// logging of real failures.

#include <QCoroTask>
#include <QSignalSpy>
#include <QtTest>

#include "core/await.h"

#include "core/app_config.h"
#include "core/clock.h"
#include "core/debug_log.h"
#include "core/json_read.h"
#include "core/remote_config.h"
#include "fake_http.h"
#include "fake_services.h"

// Drives RemoteConfig with in-memory preferences and a local fake server, then checks three places
// where a result can show: the getters, the stored "remote_config" text and the changed signal.
// Each test builds its own objects, so the log sink and the test clock are the state shared
// between tests. init() and cleanup() run around each data row as well, which keeps one row's log
// lines out of the next. awaitSync blocks until a refresh ends, so the checks after it see its
// final effect.
class TstRemoteConfig : public QObject {
    Q_OBJECT
    QStringList m_log;

private slots:
    void init() {
        // Emptied before the sink is set, so m_log.first() in a test is the first line of that
        // very row.
        m_log.clear();
        DebugLog::setSink([this](const QString &line) { m_log.append(line); });
    }
    void cleanup() {
        // The sink holds a pointer to this object, so it must be gone before the object is.
        DebugLog::setSink(nullptr);
        // Qt runs cleanup() even after a failed check has left the test early. The clock set by
        // sharedAndThrottledRefreshes refers to a local variable of that test, so it cannot be
        // left in place for the next one.
        Clock::setForTest(nullptr);
    }

    void firstRunWithoutNetwork() {
        MemoryPreferences prefs;
        // Nothing is expected to listen on this loopback port, so a request fails quickly without
        // leaving the machine.
        RemoteConfig config(&prefs, QStringLiteral("http://127.0.0.1:9"));
        config.init();
        awaitSync(config.refresh(true));
        QCOMPARE(config.dns(), QString());
        QCOMPARE(config.phone(), AppConfig::supportPhone());
        QVERIFY(config.infantil().empty() && config.ads().empty() && config.mac().empty());
        // With no document at all this is still an object, so a caller can look up a key without
        // testing the type first.
        QVERIFY(config.vencimiento().is_object());
        QVERIFY(!m_log.isEmpty() && m_log.first().startsWith("config: "));
    }

    void getters_data() {
        QTest::addColumn<QByteArray>("document");
        QTest::addColumn<QString>("dns");
        QTest::addColumn<QString>("phone");
        QTest::addColumn<bool>("infantilEmpty");
        // Each row is a whole stored document with the three values the getters must give for it.
        // A part the row leaves out is expected at its default: an empty address, the built-in
        // support phone and an empty infantil().
        QTest::newRow("spaces around dns")
            << QByteArray("{\"windows\":{\"dns\":\"  http://tv.example:8080  \"}}")
            << "http://tv.example:8080" << AppConfig::supportPhone() << true;
        // Only the digits are kept: "+5 (1) 2" becomes "512".
        QTest::newRow("phone digits") << QByteArray("{\"vencimiento\":{\"telefono\":\"+5 (1) 2\"}}") << ""
                                      << "512" << true;
        // No digit is left of "n/a", so the default phone is used instead of an empty one.
        QTest::newRow("phone without digits") << QByteArray("{\"vencimiento\":{\"telefono\":\"n/a\"}}") << ""
                                              << AppConfig::supportPhone() << true;
        // The array has two elements, yet it must read as empty, because only an object counts
        // here.
        QTest::newRow("infantil array")
            << QByteArray("{\"infantil\":[1,2]}") << "" << AppConfig::supportPhone() << true;
        QTest::newRow("infantil object")
            << QByteArray("{\"infantil\":{\"live\":\"x\"}}") << "" << AppConfig::supportPhone() << false;
        // A number is accepted as text, so 1234 gives "1234".
        QTest::newRow("dns number") << QByteArray("{\"windows\":{\"dns\":1234}}") << "1234"
                                    << AppConfig::supportPhone() << true;
        // A "windows" of the wrong type gives an empty address, not an error.
        QTest::newRow("windows not object")
            << QByteArray("{\"windows\":\"x\"}") << "" << AppConfig::supportPhone() << true;
    }
    void getters() {
        QFETCH(QByteArray, document);
        QFETCH(QString, dns);
        QFETCH(QString, phone);
        QFETCH(bool, infantilEmpty);
        MemoryPreferences prefs;
        // Put in place before init(), which is the call that reads it. No refresh follows, so the
        // results come from the stored text alone.
        prefs.values.insert("remote_config", QString::fromUtf8(document));
        RemoteConfig config(&prefs, QStringLiteral("http://127.0.0.1:9"));
        // Connected before init(), so that a signal sent during the restore would be counted.
        QSignalSpy changed(&config, &RemoteConfig::changed);
        config.init();
        QCOMPARE(config.dns(), dns);
        QCOMPARE(config.phone(), phone);
        QCOMPARE(config.infantil().empty(), infantilEmpty);
        QCOMPARE(changed.count(), 0); // a restored document is not announced
    }

    void brokenCacheReadsEmpty() {
        MemoryPreferences prefs;
        // The array is never closed, so parsing fails. init() has to return normally and leave an
        // empty document, since this runs at start-up.
        prefs.values.insert("remote_config", QStringLiteral("[1,2"));
        RemoteConfig config(&prefs, QStringLiteral("http://127.0.0.1:9"));
        config.init();
        QVERIFY(config.data().empty());
    }

    void fetchStoresAndNotifies() {
        FakeHttp panel;
        panel.handler = [](const FakeHttp::Request &) {
            return FakeHttp::Reply{200, "{\"windows\":{\"dns\":\"tv.example\"}}"};
        };
        MemoryPreferences prefs;
        RemoteConfig config(&prefs, panel.base());
        QSignalSpy changed(&config, &RemoteConfig::changed);
        // Not forced, yet it must reach the server, because this object has fetched nothing
        // before.
        awaitSync(config.refresh());
        QCOMPARE(changed.count(), 1);
        QCOMPARE(config.dns(), QStringLiteral("tv.example"));
        // The reply has one key and no blanks, so this exact comparison holds whether the text is
        // stored as received or written out again in compact form.
        QCOMPARE(prefs.values.value("remote_config").toString(),
                 QStringLiteral("{\"windows\":{\"dns\":\"tv.example\"}}"));
        const FakeHttp::Request &r = panel.requests.first();
        QCOMPARE(r.url.path(), QStringLiteral("/config.json"));
        // toLongLong() gives 0 for a missing or non-numeric value, so this one check covers both.
        QVERIFY(r.queryValue("t").toLongLong() > 0);
        QCOMPARE(r.header("User-Agent"), QByteArray("MIRAVOTV-Mac"));
    }

    void sharedAndThrottledRefreshes() {
        FakeHttp panel;
        panel.handler = [](const FakeHttp::Request &) { return FakeHttp::Reply{200, "{}"}; };
        MemoryPreferences prefs;
        RemoteConfig config(&prefs, panel.base());
        QDateTime now = QDateTime::currentDateTime();
        // The clock reads `now` by reference, so each assignment to it below moves the time
        // without waiting.
        Clock::setForTest([&] { return now; });

        // Two refreshes before the first ends: one request.
        auto a = config.refresh();
        // Started while the first is still pending, since nothing has been awaited yet. Awaiting
        // `a` before this line would test the age limit instead of the sharing.
        auto b = config.refresh();
        awaitSync(std::move(a));
        awaitSync(std::move(b));
        QCOMPARE(panel.count("/config.json"), 1);

        now = now.addSecs(10);
        awaitSync(config.refresh());
        QCOMPARE(panel.count("/config.json"), 1); // fresh enough
        awaitSync(config.refresh(true));
        QCOMPARE(panel.count("/config.json"), 2); // forced

        // The age counts from the forced fetch, not from the first one. One millisecond short of
        // 300 s after the forced fetch is already 309.999 s after the first, so a limit counted
        // from there would have let this request through.
        now = now.addMSecs(300000 - 1);
        awaitSync(config.refresh());
        QCOMPARE(panel.count("/config.json"), 2);
        now = now.addMSecs(1);
        awaitSync(config.refresh());
        QCOMPARE(panel.count("/config.json"), 3); // 300 s exactly is old enough
    }

    void silentAndLoggedFailures_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("stall");
        QTest::addColumn<bool>("logged");
        // The `logged` column tells the two kinds of failure apart: another status, or valid JSON
        // that is not an object, passes in silence, while an unreadable body or a time-out leaves
        // a line.
        QTest::newRow("404") << 404 << QByteArray("{}") << false << false;
        QTest::newRow("not an object") << 200 << QByteArray("[1]") << false << false;
        QTest::newRow("not JSON") << 200 << QByteArray("{") << false << true;
        // The byte 0xff cannot occur in UTF-8, so the body is refused although its JSON structure
        // is complete.
        QTest::newRow("bad UTF-8") << 200 << QByteArray("{\"a\":\"\xff\"}") << false << true;
        QTest::newRow("time-out") << 200 << QByteArray() << true << true;
        QByteArray manyKeys = "{";
        // The loop runs to maxJsonKeys inclusive and so writes one key more than that number,
        // before "windows" is added. The address "new" sits at the end: if the document were cut
        // at the limit or accepted, dns() would not stay "old".
        for (int i = 0; i <= maxJsonKeys; ++i)
            manyKeys += "\"k" + QByteArray::number(i) + "\":0,";
        manyKeys += "\"windows\":{\"dns\":\"new\"}}";
        QTest::newRow("too many keys") << 200 << manyKeys << false << true;
    }
    void silentAndLoggedFailures() {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, stall);
        QFETCH(bool, logged);
        FakeHttp panel;
        panel.handler = [=](const FakeHttp::Request &) {
            return FakeHttp::Reply{status, body, "application/json", stall};
        };
        MemoryPreferences prefs;
        prefs.values.insert("remote_config", QStringLiteral("{\"windows\":{\"dns\":\"old\"}}"));
        RemoteConfig config(&prefs, panel.base());
        // The row that stalls waits this long before it fails, so a short limit keeps the test
        // quick.
        config.setFetchTimeout(std::chrono::milliseconds(200));
        QSignalSpy changed(&config, &RemoteConfig::changed);
        config.init();
        awaitSync(config.refresh(true));
        QCOMPARE(changed.count(), 0);
        QCOMPARE(config.dns(), QStringLiteral("old"));
        // The stored text must survive as well, or the next start would lose an address that still
        // works.
        QCOMPARE(prefs.values.value("remote_config").toString(),
                 QStringLiteral("{\"windows\":{\"dns\":\"old\"}}"));
        QCOMPARE(!m_log.isEmpty(), logged);
        if (logged) QVERIFY(m_log.first().startsWith("config: "));
        if (stall) QVERIFY(m_log.first().contains("tiempo de espera"));
    }

    // A new document whose server address cannot be used keeps the address
    // in use, stored with the rest of the new document. Leaving the address
    // out lets the viewer type one.
    void unusableServerAddressKeepsTheGoodOne_data() {
        // This column is the value of the "windows" key alone; the test puts it into a full
        // document.
        QTest::addColumn<QByteArray>("windows");
        QTest::addColumn<QString>("dns");
        QTest::newRow("a list") << QByteArray(R"({"dns":["tv.example"]})") << "old.example";
        QTest::newRow("an object") << QByteArray(R"({"dns":{"host":"x"}})") << "old.example";
        QTest::newRow("windows a list") << QByteArray(R"(["tv.example"])") << "old.example";
        // Read as text, as any address is; empty means the viewer types one.
        QTest::newRow("a number") << QByteArray(R"({"dns":8080})") << "8080";
        QTest::newRow("empty") << QByteArray(R"({"dns":""})") << "";
        QTest::newRow("blank") << QByteArray(R"({"dns":"   "})") << "";
        QTest::newRow("null") << QByteArray(R"({"dns":null})") << "";
        QTest::newRow("a new address") << QByteArray(R"({"dns":" new.example "})") << "new.example";
        QTest::newRow("no address") << QByteArray(R"({})") << "";
    }
    void unusableServerAddressKeepsTheGoodOne() {
        QFETCH(QByteArray, windows);
        QFETCH(QString, dns);
        FakeHttp panel;
        panel.handler = [=](const FakeHttp::Request &) {
            // For the row "a list" this gives
            // {"windows":{"dns":["tv.example"]},"vencimiento":{"telefono":"55"}}. The phone is
            // there to show that the rest is taken even when the address is not.
            return FakeHttp::Reply{200, R"({"windows":)" + windows + R"(,"vencimiento":{"telefono":"55"}})"};
        };
        MemoryPreferences prefs;
        prefs.values.insert("remote_config", QStringLiteral(R"({"windows":{"dns":"old.example"}})"));
        RemoteConfig config(&prefs, panel.base());
        QSignalSpy changed(&config, &RemoteConfig::changed);
        config.init();
        awaitSync(config.refresh(true));
        QCOMPARE(changed.count(), 1);
        QCOMPARE(config.dns(), dns);
        QCOMPARE(config.phone(), QStringLiteral("55")); // the rest of the document is taken
        // "old.example" is in no reply, so expecting it means the former address was kept. That
        // case leaves one log line and the others none.
        const bool kept = dns == QLatin1String("old.example");
        QCOMPARE(m_log.size(), kept ? 1 : 0);
        if (kept) QVERIFY(m_log.first().startsWith("config: "));

        // The next start sees the same.
        RemoteConfig restarted(&prefs, QStringLiteral("http://127.0.0.1:9"));
        // Its server cannot be reached and no refresh is made, so both values come from what the
        // first object stored.
        restarted.init();
        QCOMPARE(restarted.dns(), dns);
        QCOMPARE(restarted.phone(), QStringLiteral("55"));
    }

    void storageFailureKeepsDocumentWithoutNotice() {
        FakeHttp panel;
        panel.handler = [](const FakeHttp::Request &) {
            return FakeHttp::Reply{200, "{\"windows\":{\"dns\":\"new\"}}"};
        };
        MemoryPreferences prefs;
        // The fetch itself succeeds; only the saving fails.
        prefs.failWrites = true;
        RemoteConfig config(&prefs, panel.base());
        QSignalSpy changed(&config, &RemoteConfig::changed);
        awaitSync(config.refresh());
        QCOMPARE(config.dns(), QStringLiteral("new"));
        // The new address is in use for this run, yet listeners are not told. Code that relies on
        // changed alone does not learn of it in this case.
        QCOMPARE(changed.count(), 0);
        QVERIFY(m_log.first().startsWith("config: "));
    }
};

// The .moc include that follows is needed because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TstRemoteConfig)
#include "tst_remote_config.moc"
