// The login screen's controller: validation before any request, one sign-in
// at a time, the server field following the remote configuration, the
// support chat link, and the playlist address's way in.

#include <QSignalSpy>
#include <QtTest>

#include "core/app_context.h"
#include "core/await.h"
#include "core/remote_config.h"
#include "core/session.h"
#include "fake_http.h"
#include "fake_services.h"
#include "screens/login_controller.h"

namespace {
// The body the fake line answers with wherever a sign-in is meant to work. It holds nothing but
// user_info, so these tests rest on that part of the reply alone.
const QByteArray okAuth = "{\"user_info\":{\"auth\":1,\"status\":\"Active\"}}";

// Takes the place of the system's URL opener: it keeps each address instead of launching anything,
// and returns true so that the caller takes the opening as done.
class RecordingOpener : public UrlOpener {
public:
    QList<QUrl> opened;
    bool open(const QUrl &url) override {
        opened.append(url);
        return true;
    }
};
} // namespace

class TstLogin : public QObject {
    Q_OBJECT

private slots:
    // The last column is how many requests the fake line must have seen. 0 means the form was
    // refused before anything went out, so a blank field costs no network call.
    void validation_data() {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("error");
        QTest::addColumn<int>("requests");
        QTest::newRow("spaces as user") << "   "
                                        << "pw"
                                        << "Escribe tu usuario y contraseña" << 0;
        QTest::newRow("empty password") << "ana"
                                        << ""
                                        << "Escribe tu usuario y contraseña" << 0;
        // Only the user name is judged without its spaces. A password of two spaces is a real
        // password and must go out as typed.
        QTest::newRow("spaces as password are sent") << "ana"
                                                     << "  "
                                                     << "" << 1;
    }
    void validation() {
        QFETCH(QString, user);
        QFETCH(QString, password);
        QFETCH(QString, error);
        QFETCH(int, requests);
        FakeHttp xtream;
        // The handler accepts whatever credentials arrive, so an error in this test can come only
        // from the controller's own check of the fields.
        xtream.handler = [](const FakeHttp::Request &) { return FakeHttp::Reply{200, okAuth}; };
        MemoryPreferences prefs;
        MemoryCredentials creds;
        AppContext context(&prefs, &creds, QStringLiteral("http://127.0.0.1:9"));
        // The session is initialised before the controller is given the context, and the tests
        // below keep the same order.
        awaitSync(context.session()->init());
        LoginController login;
        login.setContext(&context);
        // Waiting for the whole attempt makes the error, the request count and the busy flag final
        // when they are compared.
        awaitSync(login.submitAsync(user, password, xtream.base()));
        QCOMPARE(login.error(), error);
        QCOMPARE(xtream.requests.size(), requests);
        // The refused rows leave the list empty, and first() must not be called on an empty list.
        // The query is read fully encoded so that it can be matched against the form-encoded
        // password, spaces included.
        if (requests)
            QVERIFY(xtream.requests.first()
                        .url.query(QUrl::FullyEncoded)
                        .contains("password=" + Xtream::formEncode(password)));
        QVERIFY(!login.busy());
    }

    void failureMessageAndOneLoginAtATime() {
        FakeHttp xtream;
        // Every request gets 401, the answer that the controller must turn into its message about
        // a wrong user or password.
        xtream.handler = [](const FakeHttp::Request &) { return FakeHttp::Reply{401, ""}; };
        MemoryPreferences prefs;
        MemoryCredentials creds;
        AppContext context(&prefs, &creds, QStringLiteral("http://127.0.0.1:9"));
        awaitSync(context.session()->init());
        LoginController login;
        login.setContext(&context);
        // submit returns while the request is still under way. The busy flag must already be set
        // by then, because it is what the second call runs into.
        login.submit("ana", "pw", xtream.base()); // Enter...
        QVERIFY(login.busy());
        login.submit("ana", "pw", xtream.base()); // ...and Enter again at once
        // This runs the event loop until the attempt ends. Counting requests only afterwards shows
        // that the second submit was dropped and not merely late.
        QTRY_VERIFY(!login.busy());
        QCOMPARE(xtream.requests.size(), 1);
        QCOMPARE(login.error(),
                 QStringLiteral("Usuario o contraseña incorrectos, o la cuenta está suspendida."));
    }

    void serverFieldFollowsRemoteConfiguration() {
        FakeHttp xtream;
        xtream.handler = [](const FakeHttp::Request &) { return FakeHttp::Reply{200, okAuth}; };
        FakeHttp panel;
        QByteArray doc = "{}";
        // The handler captures doc by reference, so assigning a new text to doc changes what the
        // panel serves next without replacing the handler.
        panel.handler = [&](const FakeHttp::Request &) { return FakeHttp::Reply{200, doc}; };
        MemoryPreferences prefs;
        MemoryCredentials creds;
        AppContext context(&prefs, &creds, panel.base());
        awaitSync(context.session()->init());
        LoginController login;
        login.setContext(&context);
        QVERIFY(login.needsServerField());
        // The spy is created after the context is set and before the refresh, so it counts only
        // the signals that the new configuration causes.
        QSignalSpy config(&login, &LoginController::configChanged);
        // The server address under windows/dns is what makes the field needless. The telephone is
        // used further down by the support chat.
        doc = "{\"windows\":{\"dns\":\"" + xtream.base().toUtf8() +
              "\"},\"vencimiento\":{\"telefono\":\"+507 6000-1234\"}}";
        awaitSync(context.remoteConfig()->refresh(true));
        QVERIFY(config.count() >= 1);
        QVERIFY(!login.needsServerField());

        // What was typed in the hidden server field is not used.
        awaitSync(login.submitAsync("ana", "pw", "http://typed.example"));
        // The request arriving at the fake proves that the configured address won, since one sent
        // to the typed address would not be counted here.
        QCOMPARE(login.error(), QString());
        QCOMPARE(xtream.requests.size(), 1);
        QCOMPARE(context.session()->state(), Session::loggedIn);

        RecordingOpener opener;
        NativeServices::registerUrlOpener(&opener);
        login.openSupportChat();
        // The registration points at a local object, so it is taken back before the checks: a
        // failing QCOMPARE returns at once and would leave the pointer dangling.
        NativeServices::registerUrlOpener(nullptr);
        QCOMPARE(opener.opened.size(), 1);
        // The number loses its plus sign, space and hyphen: "+507 6000-1234" becomes 50760001234.
        // Comparing the fully encoded form also pins the escapes in the greeting.
        QCOMPARE(opener.opened.first().toString(QUrl::FullyEncoded),
                 QStringLiteral(
                     "https://wa.me/50760001234?text=Hola%2C%20quiero%20una%20cuenta%20de%20Miravo%20TV"));
    }

    // The line under the address field says when the address is an Xtream
    // line's; an address that cannot be a line is refused at once.
    void playlistAddress_data() {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("note");
        QTest::addColumn<QString>("error");
        QTest::addColumn<Session::LineKind>("kind");
        // The fake's address is known only once the test body has started it, so the rows carry a
        // placeholder that the body replaces.
        const QString xtream = QStringLiteral("XTREAM");
        QTest::newRow("an Xtream line's") << xtream + "/get.php?username=ana&password=pw&type=m3u_plus"
                                          << LoginController::xtreamAddressNote << "" << Session::xtreamLine;
        QTest::newRow("a plain playlist") << xtream + "/lista.m3u"
                                          << ""
                                          << "" << Session::playlistLine;
        // Without both user and password the address cannot be used to sign in, so it counts as a
        // plain playlist and gets no note.
        QTest::newRow("get.php without a password") << xtream + "/get.php?username=ana&type=m3u_plus"
                                                    << ""
                                                    << "" << Session::playlistLine;
        // The kind expected here is what the session reports when nobody has signed in, not a
        // judgement of this address.
        QTest::newRow("no such file") << "/no/existe.m3u"
                                      << ""
                                      << "No se encontró el archivo de la lista" << Session::xtreamLine;
    }
    void playlistAddress() {
        QFETCH(QString, address);
        QFETCH(QString, note);
        QFETCH(QString, error);
        QFETCH(Session::LineKind, kind);
        FakeHttp xtream;
        xtream.handler = [](const FakeHttp::Request &) { return FakeHttp::Reply{200, okAuth}; };
        address.replace(QStringLiteral("XTREAM"), xtream.base());
        MemoryPreferences prefs;
        MemoryCredentials creds;
        AppContext context(&prefs, &creds, QStringLiteral("http://127.0.0.1:9"));
        awaitSync(context.session()->init());
        LoginController login;
        login.setContext(&context);
        login.setPlaylistMode(true);
        // The note is checked before submitting, because it depends on the address as typed and
        // not on any reply.
        QCOMPARE(login.addressNote(address), note);
        awaitSync(login.submitPlaylistAsync(address));
        QCOMPARE(login.error(), error);
        QVERIFY(!login.busy());
        QCOMPARE(context.session()->state(), error.isEmpty() ? Session::loggedIn : Session::loggedOut);
        QCOMPARE(context.session()->lineKind(), kind);
        // Only an accepted Xtream address makes a request; a plain playlist signs in without one.
        // The error has to be tested too, because the refused row also expects xtreamLine and yet
        // must send nothing.
        QCOMPARE(xtream.requests.size(), kind == Session::xtreamLine && error.isEmpty() ? 1 : 0);
    }
};

// The controller is tested without its QML, so a core application without a GUI is enough.
QTEST_GUILESS_MAIN(TstLogin)
#include "tst_login.moc"
