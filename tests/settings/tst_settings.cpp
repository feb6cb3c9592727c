// The settings page's logic, driven without drawing: the account rows, the
// profile and content cards, the live format, the logout sequence and the
// manual update check.

#include <QSignalSpy>
#include <QtTest>

#include "core/debug_log.h"
#include "core/remote_config.h"
#include "core/updater.h"
#include "screens/root_controller.h"
#include "screens/settings_controller.h"
#include "shell_line.h"
#include "widgets/notices.h"

namespace {

// Pins the running build at 13. The update check compares offers with that number, so 14 and 15
// count as newer while 13, 2 and 0 do not.
class FixedAppInfo : public AppInfo {
public:
    QString versionName() const override { return QStringLiteral("1.3.0"); }
    QString versionCode() const override { return QStringLiteral("13"); }
    QString osVersion() const override { return QStringLiteral("Debian"); }
};

using Rows = QList<SettingsController::Row>;

// Builds the account data for one table row. An invalid expiry leaves expDate unset, which is how
// a row asks for "Sin fecha de vencimiento"; max is stored even when it is 0.
UserInfo account(const QString &status, const QDateTime &expiry, qint64 max) {
    UserInfo info;
    info.status = status;
    if (expiry.isValid()) info.expDate = expiry;
    info.maxConnections = max;
    return info;
}

// A confirmation that answers `yes` and counts how often it was asked.
SettingsController::Confirm answer(bool yes, int *asked) {
    // A QCoro::Task starts running at the call and this body never suspends, so both captures are
    // read before the call returns. A co_await added here would need the closure to stay alive
    // until it resumes. The counter is the caller's and must outlive the controller's use of the
    // callback.
    return [yes, asked]() -> QCoro::Task<bool> {
        ++*asked;
        co_return yes;
    };
}

} // namespace

// The accountRows table keeps its cells by metatype, and this makes the optional usable as a
// column. The macro specialises a Qt template, so it has to stay outside the anonymous namespace.
Q_DECLARE_METATYPE(std::optional<UserInfo>)

class TstSettings : public QObject {
    Q_OBJECT
    FixedAppInfo m_info;

private slots:
    // Runs once, before the first test. The app info is registered by address, which works because
    // m_info belongs to the fixture and so outlives every test; cleanupTestCase() takes it back.
    void initTestCase() {
        DebugLog::setSink([](const QString &) {});
        NativeServices::registerAppInfo(&m_info);
        Updater::resetForTest();
    }
    // Both settings are process-wide, so they are undone here, before m_info is destroyed along
    // with the fixture.
    void cleanupTestCase() {
        DebugLog::setSink(nullptr);
        NativeServices::registerAppInfo(nullptr);
    }

    // Each row pairs account data with the complete list of rows expected. The comparison is on
    // whole lists, so order, labels and the absence of a row all count.
    void accountRows_data() {
        QTest::addColumn<std::optional<UserInfo>>("info");
        QTest::addColumn<Rows>("rows");
        const QString user = QStringLiteral("linea");
        const Rows none = {{"Usuario", user}, {"Estado", "—"}, {"Vence", "Sin fecha de vencimiento"}};
        // Missing data and an empty status are different cases: with no account at all the state
        // is a dash, while the empty status further down reads as "Activa".
        QTest::newRow("no account data yet") << std::optional<UserInfo>() << none;
        // The status is matched without regard to case, and the time turns from 24 to 12 hours:
        // 15:05 becomes 3:05 p. m. The day and hour carry no leading zero, the minutes do.
        QTest::newRow("active in capitals")
            << std::optional(account("ACTIVE", QDateTime(QDate(2025, 3, 5), QTime(15, 5)), 2))
            << Rows{{"Usuario", user},
                    {"Estado", "Activa"},
                    {"Vence", "5 de marzo de 2025, 3:05 p. m."},
                    {"Pantallas a la vez", "2"}};
        QTest::newRow("empty status, morning")
            << std::optional(account("", QDateTime(QDate(2026, 12, 31), QTime(9, 30)), 1))
            << Rows{{"Usuario", user},
                    {"Estado", "Activa"},
                    {"Vence", "31 de diciembre de 2026, 9:30 a. m."},
                    {"Pantallas a la vez", "1"}};
        // A status other than active is shown as the server sent it. A limit of 0 drops the
        // "Pantallas a la vez" row altogether instead of showing a zero.
        QTest::newRow("expired, no date, no limit")
            << std::optional(account("Expired", QDateTime(), 0))
            << Rows{{"Usuario", user}, {"Estado", "Expired"}, {"Vence", "Sin fecha de vencimiento"}};
        // Hour 0 has to be written as 12 on a 12-hour clock, so 00:00 is expected as 12:00 a. m.
        // and not 0:00.
        QTest::newRow("midnight and noon")
            << std::optional(account("Banned", QDateTime(QDate(2025, 1, 1), QTime(0, 0)), 0))
            << Rows{{"Usuario", user}, {"Estado", "Banned"}, {"Vence", "1 de enero de 2025, 12:00 a. m."}};
    }
    void accountRows() {
        QFETCH(std::optional<UserInfo>, info);
        QFETCH(Rows, rows);
        QCOMPARE(SettingsController::accountRows(QStringLiteral("linea"), info), rows);
    }

    // The page reads the session, the profile store and the catalogue, and
    // follows their changes.
    void cardsFollowTheStores() {
        // Status and expiry are set on the fake line first, yet the page must go on showing a dash
        // until refreshInfo() fetches them.
        ShellLine line;
        line.status = QStringLiteral("Active");
        line.expiry = QDateTime(QDate(2030, 6, 1), QTime(20, 0)).toSecsSinceEpoch();
        // The empty name attaches the line without a profile, which is the starting point for the
        // "Sin perfil" check.
        line.attachWith(QString());
        SettingsController page;
        page.setContext(line.context.get());
        QCOMPARE(page.profileName(), QStringLiteral("Sin perfil"));
        // Rows are picked by position here and below: 0 is the user, 1 the state, 2 the expiry.
        QCOMPARE(page.accountRowsNow().at(1).value, QStringLiteral("—"));
        // The version reaches the page some time after setContext(), hence the retrying
        // comparison.
        QTRY_COMPARE(page.version(), QStringLiteral("1.3.0"));

        // Created only now, so that signals from the set-up above cannot satisfy the check; what
        // it records comes from the refresh.
        QSignalSpy changed(&page, &SettingsController::changed);
        awaitSync(line.context->session()->refreshInfo());
        QVERIFY(!changed.isEmpty());
        QCOMPARE(page.accountRowsNow().at(1).value, QStringLiteral("Activa"));
        // The expiry was made from a local time, 20:00, and is expected back as local time, 8:00
        // p. m., so the test does not depend on the machine's time zone.
        QCOMPARE(page.accountRowsNow().at(2).value, QStringLiteral("1 de junio de 2030, 8:00 p. m."));

        const Profile ana = line.addProfile(QStringLiteral("Ana"), false);
        awaitSync(line.context->profiles()->select(ana));
        QCOMPARE(page.profileName(), QStringLiteral("Ana"));

        // Two live entries and one film give the counts 2 and 1. No series list is supplied, and
        // its row must still appear, with 0.
        line.catalogueReady({{"live", R"([{"stream_id":1,"name":"Uno"},{"stream_id":2,"name":"Dos"}])"},
                             {"vod", R"([{"stream_id":7,"name":"Película"}])"}});
        QCOMPARE(page.contentRows(), (Rows{{"Canales", "2"}, {"Películas", "1"}, {"Series", "0"}}));
        // The number is taken from the page itself, so this checks the label's wording and
        // formatting without fixing a particular phone number.
        QCOMPARE(page.renewLabel(), QStringLiteral("Renovar por WhatsApp ") + prettyPhone(page.phone()));
    }

    // Only the three formats are taken; the choice is the session's.
    void liveFormat() {
        ShellLine line;
        line.attachWith(QStringLiteral("Ana"));
        SettingsController page;
        page.setContext(line.context.get());
        QCOMPARE(page.liveFormat(), QStringLiteral("auto"));
        page.setLiveFormat(QStringLiteral("hls"));
        // The session takes the new format at once, but the stored preference follows
        // asynchronously, so only the next comparison retries.
        QCOMPARE(line.context->session()->liveFormat(), QStringLiteral("hls"));
        QTRY_COMPARE(line.prefs.values.value("live_format").toString(), QStringLiteral("hls"));
        // An unknown format is ignored, not replaced by a default: the earlier "hls" has to
        // survive it.
        page.setLiveFormat(QStringLiteral("rtmp"));
        QCOMPARE(page.liveFormat(), QStringLiteral("hls"));
        page.setLiveFormat(QStringLiteral("ts"));
        QCOMPARE(page.liveFormat(), QStringLiteral("ts"));
    }

    // While a refresh runs the button is off and shows the catalogue's
    // progress; afterwards it offers the refresh again.
    void refreshButton() {
        ShellLine line;
        line.attachWith(QStringLiteral("Ana"));
        line.catalogueReady();
        SettingsController page;
        page.setContext(line.context.get());
        QVERIFY(!page.refreshing());
        QCOMPARE(page.refreshText(), QStringLiteral("Actualizar contenido ahora"));

        // The call returns with the refresh still under way. The next two checks depend on no
        // event loop running in between, since the refresh could otherwise move past the first
        // kind's progress text or finish.
        page.refreshCatalog();
        QVERIFY(page.refreshing());
        QCOMPARE(page.refreshText(), QString::fromUtf8(Catalog::kinds()[0].progress));
        QTRY_VERIFY(!page.refreshing());
        QCOMPARE(page.refreshText(), QStringLiteral("Actualizar contenido ahora"));
    }

    // Cancelling changes nothing and sends nothing.
    void logoutCancelled() {
        ShellLine line;
        line.attachWith(QStringLiteral("Ana"));
        line.catalogueReady();
        SettingsController page;
        page.setContext(line.context.get());
        int asked = 0;
        page.setConfirm(answer(false, &asked));
        // Leaves a change waiting to be uploaded. Without it, the check that no "put" was sent
        // would prove little, as there would be nothing to send.
        line.context->profiles()->toggleFavMovie(QStringLiteral("Titanic"));

        // _logout() returns the task itself, so the test can wait for the whole sequence to end
        // and then look at the state. The confirmed case uses logout(), which returns without
        // waiting.
        awaitSync(page._logout());
        QCOMPARE(asked, 1);
        QVERIFY(line.panel.requestsFor(QStringLiteral("put")).isEmpty());
        QCOMPARE(line.context->session()->state(), Session::loggedIn);
        QVERIFY(line.context->profiles()->attached());
        QCOMPARE(line.context->catalog()->status(), CatalogStatus::ready);
        QVERIFY(!page.loggingOut());
    }

    // A confirmed logout sends the profile's last changes while the line is
    // still signed in, then forgets the catalogue and the profile and signs
    // out: the root shows the login screen. The server address stays for
    // the next login.
    void logoutConfirmed() {
        ShellLine line;
        line.attachWith(QStringLiteral("Ana"));
        line.catalogueReady();
        // With no minimum the splash gives way as soon as the session state is known, so the root
        // reaches SignedIn quickly.
        RootController::splashMinimumMs = 0;
        RootController root;
        root.setSession(line.context->session());
        QTRY_COMPARE(root.screen(), RootController::SignedIn);
        SettingsController page;
        page.setContext(line.context.get());
        int asked = 0;
        page.setConfirm(answer(true, &asked));
        // The account and the profile id are read while signed in, because the profile store is
        // detached by the time the uploaded record is looked up.
        const QString account = line.account();
        const qint64 id = line.context->profiles()->id();
        line.context->profiles()->toggleFavMovie(QStringLiteral("Titanic"));
        // The order can only be seen from inside the upload: once logout is over, session, profile
        // and catalogue have all been cleared. The handler therefore samples the three when the
        // "put" arrives. The flag starts as false, so an upload that never comes fails the test
        // too.
        bool signedInAtUpload = false;
        line.panel.onRequest = [&](const FakePanel::Request &r) {
            if (r.action == QLatin1String("put"))
                signedInAtUpload = line.context->session()->state() == Session::loggedIn &&
                                   line.context->profiles()->attached() &&
                                   line.context->catalog()->status() == CatalogStatus::ready;
        };

        page.logout();
        page.logout(); // a second press while it runs asks nothing more
        QTRY_COMPARE(line.context->session()->state(), Session::loggedOut);
        QCOMPARE(asked, 1);
        // One toggled favourite must lead to exactly one upload, even with logout() called twice.
        QCOMPARE(line.panel.requestsFor(QStringLiteral("put")).size(), 1);
        QVERIFY(signedInAtUpload);
        // Looks at what the panel stored, which shows that the last change arrived and not merely
        // that a request was made.
        QVERIFY(QString::fromStdString(line.panel.record(account, id).data.dump()).contains("Titanic"));
        QVERIFY(!line.context->profiles()->attached());
        QCOMPARE(line.context->catalog()->status(), CatalogStatus::idle);
        QVERIFY(!line.prefs.values.contains("user"));
        QVERIFY(line.prefs.values.contains("dns"));
        QTRY_COMPARE(root.screen(), RootController::Login);
    }

    // "Buscar actualizaciones": a fresh configuration, then either the
    // snack bar's message or the offer.
    // Each check asks the panel for a fresh configuration first, so an offer
    // published or withdrawn since the last check is what the viewer hears of.
    void manualUpdateCheck_data() {
        // The installed build is 13 and only a higher number is an offer. {13, 14} expects the
        // notice and then the offer, {14, 0} the offer and then the notice, so a result remembered
        // from the first check would fail the second.
        QTest::addColumn<QList<qint64>>("offered"); // the build on offer at each check
        QTest::newRow("published between the checks") << QList<qint64>{13, 14};
        QTest::newRow("withdrawn between the checks") << QList<qint64>{14, 0};
        QTest::newRow("older, then newer") << QList<qint64>{2, 15};
    }
    void manualUpdateCheck() {
        QFETCH(QList<qint64>, offered);
        ShellLine line;
        line.attachWith(QStringLiteral("Ana"));
        SettingsController page;
        page.setContext(line.context.get());
        QSignalSpy notices(&page, &SettingsController::notice);
        QSignalSpy offers(&page, &SettingsController::updateOffered);

        for (const qint64 code : offered) {
            // The name is derived from the code, so 14 gives "1.14.0", and the offer can be
            // matched to its round.
            const std::string name = "1." + std::to_string(code) + ".0";
            Json config = Json::object();
            config[Updater::manifestKey().toStdString()] = {
                {"versionCode", code}, {"versionName", name}, {"url", "https://127.0.0.1/MIRAVOTV.deb"}};
            // Replaces the whole document, so nothing from the previous round remains on the
            // panel.
            line.panel.configDocument = config;
            // Both spies are emptied each round, since the later sum must count this check's
            // signals alone.
            notices.clear();
            offers.clear();
            const int fetches = line.panel.configFetches;

            page.checkUpdates();
            QVERIFY(page.checking());
            page.checkUpdates(); // the button is off while it runs
            QTRY_VERIFY(!page.checking());
            // Two calls to checkUpdates() but one fetch: the second was dropped while the first
            // was running.
            QCOMPARE(line.panel.configFetches, fetches + 1);
            // The sum has to be 1, so each check ends in either a notice or an offer, not both. It
            // retries because the signal may arrive after checking() has turned false.
            QTRY_COMPARE(notices.size() + offers.size(), 1);
            if (code > 13) {
                QCOMPARE(offers.first().first().toString(), QString::fromStdString(name));
            } else {
                QCOMPARE(notices.first().first().toString(),
                         QStringLiteral("Ya tienes la versión más reciente"));
            }
        }
    }
};

QTEST_MAIN(TstSettings)
#include "tst_settings.moc"
