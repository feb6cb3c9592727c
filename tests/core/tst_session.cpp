// The session: sign-in and its storage, restore at start-up, the account
// identity, the live format rule, and that no password reaches the log.

#include <QCoroTask>
#include <QSignalSpy>
#include <QtTest>

#include "core/await.h"

#include "core/debug_log.h"
#include "core/remote_config.h"
#include "core/session.h"
#include "fake_http.h"
#include "fake_services.h"

namespace {
const QByteArray okAuth = "{\"user_info\":{\"auth\":1,\"status\":\"Active\",\"exp_date\":\"1767225600\","
                          "\"max_connections\":\"2\",\"allowed_output_formats\":[\"m3u8\",\"ts\"]}}";

QString loginFailure(Session &s, const QString &user, const QString &pass, const QString &server) {
    try {
        awaitSync(s.login(user, pass, server));
    } catch (const XtreamException &e) {
        return e.message();
    }
    return {};
}
} // namespace

class TstSession : public QObject {
    Q_OBJECT
    QStringList m_log;

private slots:
    void init() {
        m_log.clear();
        DebugLog::setSink([this](const QString &line) { m_log.append(line); });
    }
    void cleanup() { DebugLog::setSink(nullptr); }

    void loginWithRemoteDns() {
        FakeHttp xtream;
        xtream.handler = [](const FakeHttp::Request &) { return FakeHttp::Reply{200, okAuth}; };
        MemoryPreferences prefs;
        prefs.values.insert("remote_config", QString::fromUtf8("{\"windows\":{\"dns\":\" " +
                                                               xtream.base().toUtf8() + " \"}}"));
        MemoryCredentials creds;
        RemoteConfig config(&prefs, QStringLiteral("http://127.0.0.1:9"));
        config.init();
        Session session(&config, &prefs, &creds);
        awaitSync(session.init());
        QCOMPARE(session.state(), Session::loggedOut);
        QVERIFY(!session.needsServerField());

        QSignalSpy changed(&session, &Session::changed);
        QCOMPARE(loginFailure(session, QStringLiteral("demo "), QStringLiteral(" pw "), QString()),
                 QString());
        QCOMPARE(changed.count(), 1);
        QCOMPARE(session.state(), Session::loggedIn);
        QCOMPARE(session.user(), QStringLiteral("demo"));
        QCOMPARE(prefs.values.value("user").toString(), QStringLiteral("demo"));
        QCOMPARE(prefs.values.value("dns").toString(), xtream.base());
        QCOMPARE(creds.values.value("pass"), QStringLiteral(" pw ")); // as typed
        QVERIFY(!prefs.values.contains("pass"));
        QCOMPARE(xtream.requests.first().queryValue("username"), QStringLiteral("demo"));
        QCOMPARE(session.userInfo()->maxConnections, 2);
        QVERIFY(prefs.values.contains("user_info"));
        QCOMPARE(session.liveUrl(5), xtream.base() + "/live/demo/%20pw%20/5.ts");
    }

    // Panels echo the password in "user_info"; the stored copy leaves it out,
    // and a copy stored with it by an older version loses it at the start.
    void storedAccountDataHasNoPassword() {
        FakeHttp xtream;
        xtream.handler = [](const FakeHttp::Request &) {
            return FakeHttp::Reply{
                200,
                R"({"user_info":{"username":"demo","password":"S3cr3t","auth":1,"max_connections":"3"}})"};
        };
        MemoryPreferences prefs;
        MemoryCredentials creds;
        {
            Session session(nullptr, &prefs, &creds);
            awaitSync(session.login("demo", "S3cr3t", xtream.base()));
            QVERIFY(!prefs.values.value("user_info").toString().contains("S3cr3t"));
            QVERIFY(prefs.values.value("user_info").toString().contains("max_connections"));
        }
        prefs.values.insert("user_info", R"({"username":"demo","password":"S3cr3t","max_connections":"4"})");
        Session restarted(nullptr, &prefs, &creds);
        awaitSync(restarted.init());
        QCOMPARE(restarted.userInfo()->maxConnections, 4);
        QCOMPARE(prefs.values.value("user_info").toString(),
                 QStringLiteral(R"({"username":"demo","max_connections":"4"})"));
    }

    void blankServerFailsWithoutRequest() {
        MemoryPreferences prefs;
        MemoryCredentials creds;
        RemoteConfig config(&prefs, QStringLiteral("http://127.0.0.1:9"));
        Session session(&config, &prefs, &creds);
        awaitSync(session.init());
        QVERIFY(session.needsServerField());
        QCOMPARE(loginFailure(session, "u", "p", "   "), QStringLiteral("Escribe la dirección del servidor"));
        QCOMPARE(session.state(), Session::loggedOut);
    }

    void failedLoginChangesNothing() {
        FakeHttp xtream;
        xtream.handler = [](const FakeHttp::Request &) { return FakeHttp::Reply{403, ""}; };
        MemoryPreferences prefs;
        MemoryCredentials creds;
        RemoteConfig config(&prefs, QStringLiteral("http://127.0.0.1:9"));
        Session session(&config, &prefs, &creds);
        awaitSync(session.init());
        QCOMPARE(loginFailure(session, "u", "secret-pass", xtream.base()), XtreamMessages::suspended);
        QCOMPARE(session.state(), Session::loggedOut);
        QVERIFY(prefs.values.isEmpty());
        QVERIFY(creds.values.isEmpty());
    }

    void restoreWithoutContactingServer() {
        FakeHttp xtream;
        xtream.handler = [](const FakeHttp::Request &) { return FakeHttp::Reply{200, okAuth}; };
        MemoryPreferences prefs;
        MemoryCredentials creds;
        RemoteConfig config(&prefs, QStringLiteral("http://127.0.0.1:9"));
        {
            Session first(&config, &prefs, &creds);
            awaitSync(first.init());
            awaitSync(first.login("u", "p", " " + xtream.base() + " "));
        }
        const int requests = xtream.requests.size();
        Session second(&config, &prefs, &creds);
        awaitSync(second.init());
        QCOMPARE(xtream.requests.size(), requests);
        QCOMPARE(second.state(), Session::loggedIn);
        QCOMPARE(second.dns(), xtream.base());
        QCOMPARE(second.pass(), QStringLiteral("p"));
        QCOMPARE(second.userInfo()->status, QStringLiteral("Active"));
        QCOMPARE(second.allowedOutputFormats(), QStringList({"m3u8", "ts"}));

        // Logout forgets the credentials but keeps the server address.
        awaitSync(second.logout());
        QCOMPARE(second.state(), Session::loggedOut);
        QVERIFY(!second.account().has_value());
        QCOMPARE(second.cacheId(), QStringLiteral("none"));
        QVERIFY(!prefs.values.contains("user") && !prefs.values.contains("user_info") &&
                creds.values.isEmpty());
        QCOMPARE(prefs.values.value("dns").toString(), xtream.base());
        QCOMPARE(second.dns(), xtream.base());
    }

    void passwordMigratesFromPreferences() {
        MemoryPreferences prefs;
        prefs.values.insert("user", "u");
        prefs.values.insert("dns", "tv.example");
        prefs.values.insert("pass", "old-secret");
        MemoryCredentials creds;
        Session session(nullptr, &prefs, &creds);
        awaitSync(session.init());
        QCOMPARE(session.state(), Session::loggedIn);
        QCOMPARE(session.pass(), QStringLiteral("old-secret"));
        QCOMPARE(creds.values.value("pass"), QStringLiteral("old-secret"));
        QVERIFY(!prefs.values.contains("pass"));
    }

    void unavailableCredentialStore() {
        // Without a keyring the password cannot be restored: the login screen.
        MemoryPreferences prefs;
        prefs.values.insert("user", "u");
        prefs.values.insert("dns", "tv.example");
        MemoryCredentials creds;
        creds.unavailable = true;
        Session session(nullptr, &prefs, &creds);
        awaitSync(session.init());
        QCOMPARE(session.state(), Session::loggedOut);

        // A clear copy left by an older version is used for this run but not
        // deleted while it cannot be moved; nothing new is written in clear.
        prefs.values.insert("pass", "old");
        Session legacy(nullptr, &prefs, &creds);
        awaitSync(legacy.init());
        QCOMPARE(legacy.state(), Session::loggedIn);
        QCOMPARE(prefs.values.value("pass").toString(), QStringLiteral("old"));
    }

    void preferHls_data() {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QStringList>("allowed");
        QTest::addColumn<bool>("hls");
        QTest::newRow("auto m3u8 only") << "auto" << QStringList{"m3u8"} << true;
        QTest::newRow("auto both") << "auto" << QStringList{"m3u8", "ts"} << false;
        QTest::newRow("auto none") << "auto" << QStringList{} << false;
        QTest::newRow("auto ts only") << "auto" << QStringList{"ts"} << false;
        QTest::newRow("hls forced") << "hls" << QStringList{"ts"} << true;
        QTest::newRow("ts forced") << "ts" << QStringList{"m3u8"} << false;
    }
    void preferHls() {
        QFETCH(QString, format);
        QFETCH(QStringList, allowed);
        QFETCH(bool, hls);
        MemoryPreferences prefs;
        Json info = Json::object();
        info["allowed_output_formats"] = Json::array();
        for (const QString &f : allowed)
            info["allowed_output_formats"].push_back(f.toStdString());
        prefs.values.insert("user_info", jsonText(info));
        prefs.values.insert("live_format", format);
        Session session(nullptr, &prefs, nullptr);
        awaitSync(session.init());
        QCOMPARE(session.preferHls(), hls);
    }

    void setLiveFormatStores() {
        MemoryPreferences prefs;
        Session session(nullptr, &prefs, nullptr);
        awaitSync(session.init());
        QCOMPARE(session.liveFormat(), QStringLiteral("auto"));
        awaitSync(session.setLiveFormat("hls"));
        QCOMPARE(prefs.values.value("live_format").toString(), QStringLiteral("hls"));
    }

    void accountIdentity() {
        MemoryPreferences prefs;
        MemoryCredentials creds;
        prefs.values.insert("user", " u ");
        prefs.values.insert("dns", "HTTP://TvHost:81/");
        creds.values.insert("pass", "a");
        Session one(nullptr, &prefs, &creds);
        awaitSync(one.init());
        const QString expected = QString::fromLatin1(
            QCryptographicHash::hash(QByteArray("tvhost|u|a"), QCryptographicHash::Sha256).toHex());
        QCOMPARE(*one.account(), expected);
        QCOMPARE(one.cacheId(), expected.left(16));

        creds.values.insert("pass", "b");
        Session two(nullptr, &prefs, &creds);
        awaitSync(two.init());
        QVERIFY(*two.account() != *one.account());
    }

    void remoteDnsChangeFollowsWithoutLogin() {
        FakeHttp panel;
        QByteArray doc = "{\"windows\":{\"dns\":\"first.example\"}}";
        panel.handler = [&](const FakeHttp::Request &) { return FakeHttp::Reply{200, doc}; };
        MemoryPreferences prefs;
        MemoryCredentials creds;
        prefs.values.insert("user", "u");
        prefs.values.insert("dns", "saved.example");
        creds.values.insert("pass", "p");
        RemoteConfig config(&prefs, panel.base());
        Session session(&config, &prefs, &creds);
        awaitSync(session.init());
        QCOMPARE(session.dns(), QStringLiteral("saved.example"));
        const QString before = session.cacheId();
        QSignalSpy address(&session, &Session::addressChanged);
        awaitSync(config.refresh(true));
        QCOMPARE(address.count(), 1);
        QCOMPARE(session.dns(), QStringLiteral("first.example"));
        QVERIFY(session.liveUrl(1).startsWith("http://first.example/live/"));
        QVERIFY(session.cacheId() != before);
    }

    void refreshInfoKeepsOldDataAndNeverLogsThePassword() {
        FakeHttp xtream;
        bool fail = false;
        xtream.handler = [&](const FakeHttp::Request &r) {
            if (fail) return FakeHttp::Reply{502, ("bad request " + r.url.toString()).toUtf8()};
            return FakeHttp::Reply{200, okAuth};
        };
        MemoryPreferences prefs;
        MemoryCredentials creds;
        Session session(nullptr, &prefs, &creds);
        awaitSync(session.init());
        awaitSync(session.login("someone", "S3cr3t pass/x", xtream.base()));
        fail = true;
        awaitSync(session.refreshInfo());
        QCOMPARE(session.state(), Session::loggedIn);
        QCOMPARE(session.userInfo()->status, QStringLiteral("Active"));
        QCOMPARE(m_log.size(), 1);
        QVERIFY(m_log.first().startsWith("user_info: "));

        // Whatever a line mentions, the credentials in it are removed.
        DebugLog::write("x: ",
                        xtream.base() + "/live/someone/S3cr3t%20pass%2Fx/1.ts?password=S3cr3t+pass%2Fx");
        for (const QString &line : std::as_const(m_log)) {
            QVERIFY2(!line.contains("S3cr3t"), qPrintable(line));
            QVERIFY2(!line.contains("someone"), qPrintable(line));
        }
    }
};

QTEST_GUILESS_MAIN(TstSession)
#include "tst_session.moc"
