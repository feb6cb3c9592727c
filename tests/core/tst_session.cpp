// The session: sign-in and its storage, restore at start-up, the account
// identity, the live format rule, and that no password reaches the log; a
// playlist line's sign-in, restore and sign-out, and that its address
// reaches no preference file and no log whatever the app does with it.

#include <QCoroTask>
#include <QDir>
#include <QDirIterator>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include "core/await.h"

#include "core/app_context.h"
#include "core/catalog.h"
#include "core/debug_log.h"
#include "core/guide.h"
#include "core/playlist_address.h"
#include "core/profile_store.h"
#include "core/remote_config.h"
#include "core/sealed_file.h"
#include "core/session.h"
#include "core/settings_preference_store.h"
#include "fake_http.h"
#include "fake_services.h"

namespace {
// A sign-in reply that the tests share. The connection limit is text, as userInfo() must turn "2"
// into the number 2. Both formats are allowed, so the "auto" setting settles on ts and live
// addresses end in ".ts".
const QByteArray okAuth = "{\"user_info\":{\"auth\":1,\"status\":\"Active\",\"exp_date\":\"1767225600\","
                          "\"max_connections\":\"2\",\"allowed_output_formats\":[\"m3u8\",\"ts\"]}}";

// Gives the message of a refused sign-in, or an empty string when it succeeds. An exception of
// another type is not caught here and so fails the test.
QString loginFailure(Session &s, const QString &user, const QString &pass, const QString &server) {
    try {
        awaitSync(s.login(user, pass, server));
    } catch (const XtreamException &e) {
        return e.message();
    }
    return {};
}

// The same convention for a playlist address: an empty string means the sign-in succeeded.
QString playlistFailure(Session &s, const QString &address) {
    try {
        awaitSync(s.loginPlaylist(address));
    } catch (const XtreamException &e) {
        return e.message();
    }
    return {};
}

void writeFile(const QString &path, const QByteArray &bytes) {
    QFile f(path);
    // A failed check returns from this helper alone, so the calling test goes on without the file.
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}
} // namespace

// Runs Session over in-memory stores and local fake servers. A restart is played by building a
// second Session on the same preferences and credentials, so what it knows after init() must have
// come from those stores. Most checks therefore look at both sides: what the session reports, and
// what each store holds or no longer holds. A test gives a RemoteConfig when the configured
// address matters and a null pointer when it does not. m_log collects the lines of the running
// test, and the tests on secrets search it.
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
        // The blanks around the address must be gone wherever it is used, which is why the checks
        // below compare with xtream.base() exactly.
        prefs.values.insert("remote_config", QString::fromUtf8("{\"windows\":{\"dns\":\" " +
                                                               xtream.base().toUtf8() + " \"}}"));
        MemoryCredentials creds;
        RemoteConfig config(&prefs, QStringLiteral("http://127.0.0.1:9"));
        config.init();
        Session session(&config, &prefs, &creds);
        awaitSync(session.init());
        QCOMPARE(session.state(), Session::loggedOut);
        // The configuration supplies a server, so the viewer is not asked for one.
        QVERIFY(!session.needsServerField());

        QSignalSpy changed(&session, &Session::changed);
        // The empty third argument leaves the server to the configuration. The blank after the
        // user name is dropped, while those around the password are part of it.
        QCOMPARE(loginFailure(session, QStringLiteral("demo "), QStringLiteral(" pw "), QString()),
                 QString());
        // A whole sign-in is announced once, although it changes several values.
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
        // The password enters the path percent-encoded, so " pw " becomes "%20pw%20".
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
            // The scope ends this session before the preferences are edited by hand below.
            Session session(nullptr, &prefs, &creds);
            // With no remote configuration the server has to be passed in.
            awaitSync(session.login("demo", "S3cr3t", xtream.base()));
            QVERIFY(!prefs.values.value("user_info").toString().contains("S3cr3t"));
            // Shows that the password alone was taken out and the account data was not simply
            // dropped.
            QVERIFY(prefs.values.value("user_info").toString().contains("max_connections"));
        }
        // The limit is 4 here and 3 in the reply, so the value read after the restart must come
        // from this text.
        prefs.values.insert("user_info", R"({"username":"demo","password":"S3cr3t","max_connections":"4"})");
        Session restarted(nullptr, &prefs, &creds);
        awaitSync(restarted.init());
        QCOMPARE(restarted.userInfo()->maxConnections, 4);
        // An exact comparison: the remaining keys keep their order and their values, and the
        // cleaned text replaces the stored one.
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
        // Blanks alone count as no address. This message, and not one about the connection, shows
        // that the attempt stops before the network.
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
        // Status 403 has a message of its own, for a suspended line.
        QCOMPARE(loginFailure(session, "u", "secret-pass", xtream.base()), XtreamMessages::suspended);
        QCOMPARE(session.state(), Session::loggedOut);
        // The attempt carried a user, a password and a server, and none of them may be stored
        // before the server accepts them.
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
        // Counted after the sign-in, so an equal count later means the restart sent nothing.
        const int requests = xtream.requests.size();
        Session second(&config, &prefs, &creds);
        awaitSync(second.init());
        QCOMPARE(xtream.requests.size(), requests);
        QCOMPARE(second.state(), Session::loggedIn);
        QCOMPARE(second.dns(), xtream.base());
        QCOMPARE(second.pass(), QStringLiteral("p"));
        // These two come from the stored "user_info", as the server was not asked again.
        QCOMPARE(second.userInfo()->status, QStringLiteral("Active"));
        QCOMPARE(second.allowedOutputFormats(), QStringList({"m3u8", "ts"}));

        // Logout forgets the credentials but keeps the server address.
        awaitSync(second.logout());
        QCOMPARE(second.state(), Session::loggedOut);
        QVERIFY(!second.account().has_value());
        // Without an account the cache name is the fixed word "none", not an empty string.
        QCOMPARE(second.cacheId(), QStringLiteral("none"));
        QVERIFY(!prefs.values.contains("user") && !prefs.values.contains("user_info") &&
                creds.values.isEmpty());
        QCOMPARE(prefs.values.value("dns").toString(), xtream.base());
        // Kept so that the next sign-in finds the server already known.
        QCOMPARE(second.dns(), xtream.base());
    }

    void passwordMigratesFromPreferences() {
        MemoryPreferences prefs;
        prefs.values.insert("user", "u");
        prefs.values.insert("dns", "tv.example");
        // The password is in the preferences, where older versions left it, and the credential
        // store is empty.
        prefs.values.insert("pass", "old-secret");
        MemoryCredentials creds;
        Session session(nullptr, &prefs, &creds);
        awaitSync(session.init());
        QCOMPARE(session.state(), Session::loggedIn);
        QCOMPARE(session.pass(), QStringLiteral("old-secret"));
        // init() has moved it: it is in the credential store and gone from the preferences. The
        // two checks belong together, since removing it without storing it would lose the sign-in.
        QCOMPARE(creds.values.value("pass"), QStringLiteral("old-secret"));
        QVERIFY(!prefs.values.contains("pass"));
    }

    void unavailableCredentialStore() {
        // Without a keyring the password cannot be restored: the login screen.
        MemoryPreferences prefs;
        prefs.values.insert("user", "u");
        prefs.values.insert("dns", "tv.example");
        MemoryCredentials creds;
        // The store exists but cannot be used, which differs from the null pointer other tests
        // pass.
        creds.unavailable = true;
        Session session(nullptr, &prefs, &creds);
        awaitSync(session.init());
        // A user and a server without a password are not enough to restore a line.
        QCOMPARE(session.state(), Session::loggedOut);

        // A clear copy left by an older version is used for this run but not
        // deleted while it cannot be moved; nothing new is written in clear.
        prefs.values.insert("pass", "old");
        Session legacy(nullptr, &prefs, &creds);
        awaitSync(legacy.init());
        // This run is signed in from the copy in the preferences, and the check that follows shows
        // the copy is still there for the next start.
        QCOMPARE(legacy.state(), Session::loggedIn);
        QCOMPARE(prefs.values.value("pass").toString(), QStringLiteral("old"));
    }

    void preferHls_data() {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QStringList>("allowed");
        QTest::addColumn<bool>("hls");
        // "auto" picks HLS only when the account allows m3u8 and not ts. With both, or with no
        // list at all, it stays with ts.
        QTest::newRow("auto m3u8 only") << "auto" << QStringList{"m3u8"} << true;
        QTest::newRow("auto both") << "auto" << QStringList{"m3u8", "ts"} << false;
        QTest::newRow("auto none") << "auto" << QStringList{} << false;
        QTest::newRow("auto ts only") << "auto" << QStringList{"ts"} << false;
        // A forced format wins even over an account list that does not name it, here and in the
        // next row.
        QTest::newRow("hls forced") << "hls" << QStringList{"ts"} << true;
        QTest::newRow("ts forced") << "ts" << QStringList{"m3u8"} << false;
    }
    void preferHls() {
        QFETCH(QString, format);
        QFETCH(QStringList, allowed);
        QFETCH(bool, hls);
        MemoryPreferences prefs;
        Json info = Json::object();
        // Created even when the row allows nothing, so "auto none" tests an empty list and not a
        // missing key.
        info["allowed_output_formats"] = Json::array();
        for (const QString &f : allowed)
            info["allowed_output_formats"].push_back(f.toStdString());
        prefs.values.insert("user_info", jsonText(info));
        prefs.values.insert("live_format", format);
        // Neither a configuration nor a credential store is given: the rule needs just the two
        // preferences set above, which init() reads.
        Session session(nullptr, &prefs, nullptr);
        awaitSync(session.init());
        QCOMPARE(session.preferHls(), hls);
    }

    void setLiveFormatStores() {
        MemoryPreferences prefs;
        Session session(nullptr, &prefs, nullptr);
        awaitSync(session.init());
        // Nothing is stored yet, so this is the default.
        QCOMPARE(session.liveFormat(), QStringLiteral("auto"));
        awaitSync(session.setLiveFormat("hls"));
        QCOMPARE(prefs.values.value("live_format").toString(), QStringLiteral("hls"));
    }

    void accountIdentity() {
        MemoryPreferences prefs;
        MemoryCredentials creds;
        prefs.values.insert("user", " u ");
        // Written with capitals, a scheme, a port and a slash, which the identity below must
        // ignore.
        prefs.values.insert("dns", "HTTP://TvHost:81/");
        creds.values.insert("pass", "a");
        Session one(nullptr, &prefs, &creds);
        awaitSync(one.init());
        // The hash is taken over "tvhost|u|a": the bare host in lower case, the trimmed user and
        // the password. Changing this form would give existing lines a new identity, and with it a
        // new cache name.
        const QString expected = QString::fromLatin1(
            QCryptographicHash::hash(QByteArray("tvhost|u|a"), QCryptographicHash::Sha256).toHex());
        QCOMPARE(*one.account(), expected);
        // The first 16 of the 64 hex digits.
        QCOMPARE(one.cacheId(), expected.left(16));

        creds.values.insert("pass", "b");
        Session two(nullptr, &prefs, &creds);
        awaitSync(two.init());
        // The user and the server are the same, so the new password alone makes it another
        // account.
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
        // No remote document has been read at this point, so the saved address is in use.
        QCOMPARE(session.dns(), QStringLiteral("saved.example"));
        const QString before = session.cacheId();
        QSignalSpy address(&session, &Session::addressChanged);
        // The chain under test starts here: the refresh stores a document, the configuration
        // announces it, and the session takes the new address without a sign-in.
        awaitSync(config.refresh(true));
        QCOMPARE(address.count(), 1);
        QCOMPARE(session.dns(), QStringLiteral("first.example"));
        QVERIFY(session.liveUrl(1).startsWith("http://first.example/live/"));
        // The host is part of the identity, so the cache name changes with the address.
        QVERIFY(session.cacheId() != before);
    }

    void refreshInfoKeepsOldDataAndNeverLogsThePassword() {
        FakeHttp xtream;
        bool fail = false;
        xtream.handler = [&](const FakeHttp::Request &r) {
            // The error body quotes the request address, credentials included, so a log line that
            // repeats it would show them.
            if (fail) return FakeHttp::Reply{502, ("bad request " + r.url.toString()).toUtf8()};
            return FakeHttp::Reply{200, okAuth};
        };
        MemoryPreferences prefs;
        MemoryCredentials creds;
        Session session(nullptr, &prefs, &creds);
        awaitSync(session.init());
        // The blank and the slash give this password several written forms, unlike a plain word.
        awaitSync(session.login("someone", "S3cr3t pass/x", xtream.base()));
        fail = true;
        awaitSync(session.refreshInfo());
        QCOMPARE(session.state(), Session::loggedIn);
        // The failed refresh leaves the account data of the sign-in in place.
        QCOMPARE(session.userInfo()->status, QStringLiteral("Active"));
        // The sign-in itself logs nothing, so this single line belongs to the refresh.
        QCOMPARE(m_log.size(), 1);
        QVERIFY(m_log.first().startsWith("user_info: "));

        // Whatever a line mentions, the credentials in it are removed.
        DebugLog::write("x: ",
                        xtream.base() + "/live/someone/S3cr3t%20pass%2Fx/1.ts?password=S3cr3t+pass%2Fx");
        // The line written just above holds the password twice, with the blank as %20 in the path
        // and as + in the query. A search for the password as typed would miss both, so the
        // removal has to know the encoded forms as well.
        for (const QString &line : std::as_const(m_log)) {
            QVERIFY2(!line.contains("S3cr3t"), qPrintable(line));
            QVERIFY2(!line.contains("someone"), qPrintable(line));
        }
    }

    // An Xtream line's own playlist address signs in as that line, on the
    // server the address names even where the remote configuration names
    // another, and the address itself is kept nowhere.
    void xtreamAddressSignsInAsTheLine_data() {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("password");
        QTest::newRow("m3u_plus") << "?username=ana&password=clave9&type=m3u_plus&output=ts"
                                  << "clave9";
        // The query must be split before it is decoded. In the other order the %26 would become a
        // separator and the password would end at "se cr".
        QTest::newRow("m3u, any order, encoded") << "?type=m3u&password=se%20cr%26t&username=ana"
                                                 << "se cr&t";
    }
    void xtreamAddressSignsInAsTheLine() {
        QFETCH(QString, query);
        QFETCH(QString, password);
        FakeHttp xtream;
        xtream.handler = [](const FakeHttp::Request &) { return FakeHttp::Reply{200, okAuth}; };
        MemoryPreferences prefs;
        // Names another server, so that using the wrong one would show in dns() and in the
        // requests.
        prefs.values.insert("remote_config",
                            QStringLiteral("{\"windows\":{\"dns\":\"http://otro.example\"}}"));
        MemoryCredentials creds;
        RemoteConfig config(&prefs, QStringLiteral("http://127.0.0.1:9"));
        config.init();
        const QString address = xtream.base() + QStringLiteral("/get.php") + query;
        {
            Session session(&config, &prefs, &creds);
            awaitSync(session.init());
            QCOMPARE(playlistFailure(session, address), QString());
            QCOMPARE(session.lineKind(), Session::xtreamLine);
            QCOMPARE(session.state(), Session::loggedIn);
            QCOMPARE(session.user(), QStringLiteral("ana"));
            QCOMPARE(session.pass(), password);
            QCOMPARE(session.dns(), xtream.base());
            // The line is an Xtream line from here on, so no playlist address is reported.
            QCOMPARE(session.playlistAddress(), QString());
            // One request, and to the account address: the playlist behind get.php is not
            // downloaded.
            QCOMPARE(xtream.requests.size(), 1);
            QCOMPARE(xtream.requests.first().url.path(), QStringLiteral("/player_api.php"));
            QCOMPARE(xtream.requests.first().queryValue("username"), QStringLiteral("ana"));
            // Compared up to the user name, because the password that follows is encoded
            // differently in each row.
            QVERIFY(session.liveUrl(5).startsWith(xtream.base() + "/live/ana/"));
        }
        // The whole store is compared, so a saved playlist address or cache key would fail this
        // too.
        QCOMPARE(creds.values, (QHash<QString, QString>{{"pass", password}}));
        // Searches every stored value, whatever its key, so a new preference that held the address
        // or the password would be caught.
        for (auto it = prefs.values.cbegin(); it != prefs.values.cend(); ++it)
            QVERIFY2(!it.value().toString().contains("get.php") && !it.value().toString().contains(password),
                     qPrintable(it.key()));

        // The next start keeps the address's server.
        Session again(&config, &prefs, &creds);
        awaitSync(again.init());
        QCOMPARE(again.state(), Session::loggedIn);
        QCOMPARE(again.lineKind(), Session::xtreamLine);
        // The configuration names another server at this start as well, so the choice made by the
        // address has to be among the stored data.
        QCOMPARE(again.dns(), xtream.base());

        // After a logout the configured server is the one in use again.
        awaitSync(again.logout());
        // The address's server was tied to that line and does not outlast it, unlike the one in
        // restoreWithoutContactingServer, where no configuration names a server.
        QCOMPARE(again.dns(), QStringLiteral("http://otro.example"));
    }

    // What cannot be a playlist line says why before anything changes: the
    // line signed in stays.
    void unusableAddressesChangeNothing_data() {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("error");
        // Each row gives an address and the exact message the viewer reads, which depends on what
        // is wrong with it.
        QTest::newRow("blank") << "   "
                               << "Escribe la dirección de tu lista o elige un archivo";
        QTest::newRow("another scheme") << "ftp://listas.example/lista.m3u"
                                        << "La lista debe ser una dirección http:// o https://, o un archivo "
                                           "de tu computadora";
        // The third slash starts the path, so the host between it and the second is empty.
        QTest::newRow("no host") << "http:///lista.m3u"
                                 << "La dirección de la lista no es válida";
        QTest::newRow("no such file") << "/no/existe/lista.m3u"
                                      << "No se encontró el archivo de la lista";
        // The path exists but is not a file, and gets the same message as a missing one.
        QTest::newRow("a folder") << QDir::tempPath() << "No se encontró el archivo de la lista";
    }
    void unusableAddressesChangeNothing() {
        QFETCH(QString, address);
        QFETCH(QString, error);
        FakeHttp xtream;
        xtream.handler = [](const FakeHttp::Request &) { return FakeHttp::Reply{200, okAuth}; };
        MemoryPreferences prefs;
        MemoryCredentials creds;
        Session session(nullptr, &prefs, &creds);
        awaitSync(session.init());
        awaitSync(session.login("u", "p", xtream.base()));
        // Copies taken after the sign-in, so the later comparisons cover every stored key and not
        // just the ones a test would think of.
        const auto storedPrefs = prefs.values;
        const auto storedCreds = creds.values;
        QCOMPARE(playlistFailure(session, address), error);
        QCOMPARE(session.lineKind(), Session::xtreamLine);
        QCOMPARE(session.user(), QStringLiteral("u"));
        QCOMPARE(prefs.values, storedPrefs);
        QCOMPARE(creds.values, storedCreds);
        // This is the request of the sign-in. A refused address must not lead to any other.
        QCOMPARE(xtream.requests.size(), 1);
    }

    // A playlist line is its address, in the credential store only: back at
    // the next start without a request, gone after a logout; a sign-in with
    // either kind of line drops what the other left.
    void playlistLineRestoresAndLogsOut() {
        FakeHttp xtream;
        xtream.handler = [](const FakeHttp::Request &) { return FakeHttp::Reply{200, okAuth}; };
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("lista.m3u"));
        writeFile(file, "#EXTM3U\n#EXTINF:-1,Uno\nhttp://127.0.0.1:9/1.ts\n");
        MemoryPreferences prefs;
        MemoryCredentials creds;
        {
            Session session(nullptr, &prefs, &creds);
            awaitSync(session.init());
            // An Xtream line is signed in first, so that the playlist sign-in below has something
            // to replace.
            awaitSync(session.login("u", "p", xtream.base()));
            // A file is kept by its absolute path: the folder the app starts in changes.
            const QString cwd = QDir::currentPath();
            // The working folder belongs to the whole process, and is changed here so that the
            // bare file name can be found.
            QDir::setCurrent(dir.path());
            const QString failure = playlistFailure(session, QStringLiteral(" lista.m3u "));
            // Put back before the result is checked, because a failed check leaves the test at
            // once and would leave the folder changed for later tests.
            QDir::setCurrent(cwd);
            QCOMPARE(failure, QString());
            QCOMPARE(session.state(), Session::loggedIn);
            QCOMPARE(session.lineKind(), Session::playlistLine);
            // " lista.m3u " has been trimmed and joined to the folder, and the result does not
            // depend on where the app starts.
            QCOMPARE(session.playlistAddress(), file);
            // A playlist line has no user or password to identify it, so its account is derived
            // from the address.
            QCOMPARE(*session.account(), PlaylistAddress::accountKey(file));
            QCOMPARE(session.user(), QString());
            QVERIFY(!session.userInfo());
        }
        // Beside the address, the key that seals its catalogue cache.
        const QString key = creds.values.value(Session::playlistCacheKeyName);
        // The key is stored as Base64 text, so its length is checked after decoding.
        QCOMPARE(QByteArray::fromBase64(key.toLatin1()).size(), SealedFile::keyBytes);
        // The password of the former Xtream line is gone: the store holds the address, the key and
        // nothing else.
        QCOMPARE(creds.values,
                 (QHash<QString, QString>{{"playlist", file}, {Session::playlistCacheKeyName, key}}));
        QVERIFY(!prefs.values.contains("user") && !prefs.values.contains("user_info"));

        const int requests = xtream.requests.size();
        Session again(nullptr, &prefs, &creds);
        awaitSync(again.init());
        QCOMPARE(again.state(), Session::loggedIn);
        QCOMPARE(again.lineKind(), Session::playlistLine);
        QCOMPARE(again.playlistAddress(), file);
        // The same key has to come back, since a new one could not open a cache sealed earlier.
        QCOMPARE(again.playlistCacheKey(), QByteArray::fromBase64(key.toLatin1()));
        awaitSync(again.refreshInfo()); // no account data to ask for
        QCOMPARE(xtream.requests.size(), requests);

        awaitSync(again.logout());
        QCOMPARE(again.state(), Session::loggedOut);
        QCOMPARE(again.playlistAddress(), QString());
        QVERIFY(again.playlistCacheKey().isEmpty());
        // The logout removes the cache key together with the address.
        QVERIFY(creds.values.isEmpty());
        // Starts from the emptied stores, and is used next to go from one kind of line to the
        // other.
        Session out(nullptr, &prefs, &creds);
        awaitSync(out.init());
        QCOMPARE(out.state(), Session::loggedOut);

        // From a playlist line to an Xtream line.
        QCOMPARE(playlistFailure(out, file), QString());
        QCOMPARE(loginFailure(out, "u", "p", xtream.base()), QString());
        QCOMPARE(out.lineKind(), Session::xtreamLine);
        QCOMPARE(out.playlistAddress(), QString());
        // Signing in with an Xtream line drops both the playlist address and its cache key.
        QCOMPARE(creds.values, (QHash<QString, QString>{{"pass", "p"}}));
    }

    // Whatever the app does with a playlist line, its address and the
    // credentials in it reach neither the preference file nor the log: the
    // sign-in, the catalogue, the local profiles, the guide the playlist
    // names, a refresh that fails, the logout.
    void playlistAddressLeavesNoTrace() {
        // Three unusual words that cannot turn up in a file or a log line by chance. They appear
        // in the addresses below in different places, so each is searched for on its own later.
        const QString user = QStringLiteral("usuarioSecreto"), password = QStringLiteral("claveSecreta77"),
                      token = QStringLiteral("tok3nSecreto");
        FakeHttp server;
        const QString address =
            server.base() + "/lista/" + user + "/" + password + "/m3u_plus?token=" + token;
        // The playlist names this address itself, so it reaches the app inside the downloaded text
        // and not through the sign-in.
        const QString guide = server.base() + "/guia/" + user + "/" + password + "/xmltv.xml";
        // A channel with an archive, a film and an episode, each address
        // holding the line's credentials.
        struct Entry {
            QByteArray attributes, name;
            QString url;
        };
        const QString live = server.base() + "/live/" + user + "/" + password + "/1.ts";
        // The braces are placeholders inside the playlist's text and are sent as they stand.
        const QString archive =
            server.base() + "/timeshift/" + user + "/" + password + "/{duration}/{start}/1.ts";
        // One entry of each kind, so that the live, film and episode parts of the cache all
        // receive an address with a secret in it.
        const QList<Entry> entries = {
            {"tvg-id=\"uno\" group-title=\"Noticias\" catchup=\"default\" catchup-days=\"3\" "
             "catchup-source=\"" +
                 archive.toUtf8() + "\"",
             "Uno", live},
            {"group-title=\"Cine\"", "Película", server.base() + "/pelis/" + token + "/p.mp4"},
            {"group-title=\"Series\"", "Serie S01E02", server.base() + "/capitulos/" + token + "/s1e2.mkv"},
        };
        // Read by the handler through a reference, so setting it later makes the same server start
        // to fail.
        bool fail = false;
        server.handler = [&](const FakeHttp::Request &r) {
            // Failures that quote the address they were asked at.
            const QByteArray echo = "no disponible: " + r.url.toEncoded();
            // Only the playlist is served, and only until `fail` is set. Any other request, the
            // guide's among them, gets a 502 that quotes its own address.
            if (r.url.path().startsWith("/lista/") && !fail) {
                QByteArray list = "#EXTM3U url-tvg=\"" + guide.toUtf8() + "\"\n";
                for (const Entry &e : entries)
                    list += "#EXTINF:-1 " + e.attributes + "," + e.name + "\n" + e.url.toUtf8() + "\n";
                return FakeHttp::Reply{200, list, "audio/x-mpegurl"};
            }
            return FakeHttp::Reply{502, echo, "text/plain"};
        };
        FakeHttp panel; // the profiles panel has nothing to sync on a playlist line
        QTemporaryDir dir;
        const QString prefsFile = dir.filePath(QStringLiteral("miravo.ini"));
        // A real settings file instead of the in-memory store, because what counts is the text on
        // disk. It is held by pointer so that the test can choose when it is closed.
        auto prefs = std::make_unique<SettingsPreferenceStore>(prefsFile);
        MemoryCredentials creds;
        QStringList shown;
        {
            // The context uses the store through a plain pointer, so this block has to end before
            // the store is destroyed.
            AppContext context(prefs.get(), &creds, panel.base());
            awaitSync(context.session()->init());
            // Both folders are set before the sign-in and the first load, so that nothing is
            // written outside the temporary folder.
            context.catalog()->setCacheRoot(dir.filePath(QStringLiteral("cache")));
            context.guide()->setCacheRoot(dir.filePath(QStringLiteral("guide")));
            awaitSync(context.session()->loginPlaylist(address));
            QCOMPARE(context.session()->lineKind(), Session::playlistLine);
            awaitSync(context.catalog()->ensureLoaded());
            QCOMPARE(context.catalog()->status(), Catalog::CatalogStatus::ready);
            QCOMPARE(context.catalog()->allLive().size(), 1);
            // In memory the address is whole. The search below therefore passes because the cache
            // hides the address, not because the app lost it.
            QCOMPARE(context.catalog()->allLive().first().source.url(), live);
            // The cache it wrote holds none of it, not even in pieces.
            const QString cache = dir.filePath(QStringLiteral("cache"));
            // The full addresses and their separate parts, since a file could leave out the
            // address and still hold the password.
            QStringList secrets = {address, guide, user, password, token, archive};
            for (const Entry &e : entries)
                secrets << e.url;
            int files = 0;
            // The files are counted as they are read, for the check after the loop.
            for (QDirIterator it(cache, QDir::Files, QDirIterator::Subdirectories); it.hasNext(); ++files) {
                QFile f(it.next());
                QVERIFY(f.open(QIODevice::ReadOnly));
                const QByteArray bytes = f.readAll();
                // Each secret is looked for as it stands and percent-encoded, as a whole address
                // looks different in the two forms.
                for (const QString &secret : std::as_const(secrets))
                    QVERIFY2(!bytes.contains(secret.toUtf8()) &&
                                 !bytes.contains(QUrl::toPercentEncoding(secret)),
                             qPrintable(f.fileName() + QStringLiteral(": ") + secret));
            }
            // Without a lower limit, an empty or misplaced cache folder would pass the search
            // above without one file being read.
            QVERIFY(files >= 7);                        // the six lists and the episodes
            awaitSync(context.guide()->ensureLoaded()); // the guide's address fails
            ProfileStore *profiles = context.profiles();
            profiles->attach();
            const QList<Profile> list = awaitSync(profiles->loadProfiles());
            QVERIFY(!list.isEmpty());
            // A profile is chosen before the favourite is changed, so that the change is stored
            // under it.
            awaitSync(profiles->select(list.first()));
            profiles->toggleFavMovie(QStringLiteral("Película"));

            fail = true;
            awaitSync(context.catalog()->refresh());
            awaitSync(context.session()->refreshInfo());
            // A refresh that fails leaves the loaded catalogue in use.
            QCOMPARE(context.catalog()->status(), Catalog::CatalogStatus::ready);
            // The viewer can see this text, so it is searched with the rest.
            shown << context.catalog()->errorText();
            // The catalogue is emptied and its cache removed while the line is still signed in,
            // and the logout comes last.
            context.catalog()->reset();
            context.catalog()->removeLineCache();
            awaitSync(context.session()->logout());
            QVERIFY(creds.values.isEmpty());
            // The sign-out leaves nothing of the line's catalogue.
            QCOMPARE(QDir(dir.filePath(QStringLiteral("cache")))
                         .entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                     QStringList());
        }
        prefs.reset(); // the last writes land
        QFile stored(prefsFile);
        QVERIFY(stored.open(QIODevice::ReadOnly));
        const QByteArray text = stored.readAll();
        // An empty file would make the search below meaningless.
        QVERIFY(!text.isEmpty());
        // The text is searched as stored and again with percent codes decoded, so that an encoded
        // secret is found too.
        shown << QString::fromUtf8(text) << QUrl::fromPercentEncoding(text);
        // Makes sure that the failed refresh did write to the log. Otherwise the search could pass
        // simply because there was no line about the failure to look at.
        QVERIFY2(std::any_of(m_log.cbegin(), m_log.cend(),
                             [](const QString &line) { return line.startsWith("refresh: "); }),
                 qPrintable(m_log.join('\n')));
        shown += m_log;
        // Goes through the error text, both readings of the preference file and each log line. A
        // failure prints just the first 300 characters of the text concerned.
        for (const QString &seen : std::as_const(shown))
            for (const QString &secret : {address, guide, user, password, token})
                QVERIFY2(!seen.contains(secret), qPrintable(seen.left(300)));
        QCOMPARE(panel.count(QStringLiteral("/perfiles.php")), 0); // only the avatar pictures are asked
    }
};

QTEST_GUILESS_MAIN(TstSession)
#include "tst_session.moc"
