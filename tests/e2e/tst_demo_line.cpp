// The demo line read through the app's own clients: the remote configuration,
// the session, the Xtream client, the profiles protocol, and two injected
// faults.

#include <QProcess>
#include <QtTest>

#include <QDirIterator>
#include <QStandardPaths>

#include "core/await.h"
#include "core/catalog.h"
#include "core/http.h"
#include "core/profile_store.h"
#include "core/remote_config.h"
#include "core/session.h"
#include "core/settings_preference_store.h"
#include "demo_line.h"
#include "fake_services.h"

namespace {
// Lists the stream types with ffprobe and returns true only if it exits with 0 and names a video
// stream, so an address that carries only audio fails. False also covers an ffprobe that cannot be
// started, since the wait then fails too.
bool ffprobeOpens(const QString &url) {
    QProcess probe;
    // ffprobe counts this timeout in microseconds, so a stalled read ends after 15 s, well inside
    // the 60 s allowed for the whole process below.
    probe.start("ffprobe", {"-v", "error", "-rw_timeout", "15000000", "-show_entries", "stream=codec_type",
                            "-of", "csv", url});
    if (!probe.waitForFinished(60000)) {
        probe.kill();
        return false;
    }
    return probe.exitCode() == 0 && probe.readAllStandardOutput().contains("video");
}

// Sets a fault on the running line by posting the query to its /fault address. It blocks until the
// answer arrives, so a request made after it meets the fault.
void control(const QString &base, const QString &query) {
    const QUrl url(base + "/fault?" + query);
    const HttpResponse r = awaitSync(Http::post(url, {}, {}, std::chrono::seconds(10)));
    QVERIFY2(r.ok && r.status == 200, qPrintable(url.toString()));
}
} // namespace

// The first and last slots keep their line's data in the shared m_data folder; the password slot
// uses a folder of its own.
class TstDemoLine : public QObject {
    Q_OBJECT
    QTemporaryDir m_data;

private slots:
    void initTestCase() {
        // A skip in initTestCase skips every slot of the class, so none of them tries to start a
        // line without the panel.
        if (qEnvironmentVariableIsEmpty("MIRAVO_DEMO_PANEL")) QSKIP("demo panel not built");
        QVERIFY(m_data.isValid());
    }

    void lineThroughTheAppsClients() {
        DemoLine demo(m_data.path());
        QVERIFY(demo.waitReady(true));

        MemoryPreferences prefs;
        MemoryCredentials creds;
        RemoteConfig config(&prefs, demo.panel);
        awaitSync(config.refresh(true));
        QCOMPARE(config.dns(), demo.xtream);
        QVERIFY(config.infantil().contains("live"));

        Session session(&config, &prefs, &creds);
        awaitSync(session.init());
        // The address came from the remote configuration refreshed above, which is why the login
        // below passes only a user and a password.
        QVERIFY(session.needsServerField() == false);
        awaitSync(session.login("demo", "demo"));
        QCOMPARE(session.state(), Session::loggedIn);
        QVERIFY(session.userInfo()->active());

        const Xtream x = session.xtream();
        Xtream::Params params{{"action", "get_live_streams"}};
        const QList<LiveChannel> live =
            LiveChannel::listFrom(awaitSync(x._get(params, Xtream::catalogTimeout)).toStdString());
        // This also guards the first() and at(1) calls below, which need at least two channels.
        QVERIFY(live.size() > 100);
        const QList<EpgEntry> guide = awaitSync(x.shortEpg(live.first().id, 4));
        QVERIFY(!guide.isEmpty() && guide.size() <= 4);
        QVERIFY(!guide.first().title.isEmpty());
        QVERIFY(ffprobeOpens(session.liveUrl(live.first().id)));

        // Faults: an action answering 500, a channel answering 404.
        control(demo.control, "kind=api&id=get_vod_info&mode=500");
        // The call has to throw: a normal return reaches QFAIL, and the exception must carry the
        // status 500 in its message.
        try {
            awaitSync(x.vodInfo(1));
            QFAIL("the fault was not seen");
        } catch (const XtreamException &e) {
            QCOMPARE(e.message(), QStringLiteral("El servidor respondió 500"));
        }
        // The fault goes on the second channel, by its id, and the stream is then fetched over
        // plain HTTP so that the status itself can be compared.
        control(demo.control, QString("kind=live&id=%1&mode=404").arg(live.at(1).id));
        const HttpResponse stream =
            awaitSync(Http::get(QUrl(x.liveUrl(live.at(1).id, false)), {}, std::chrono::seconds(10)));
        QCOMPARE(stream.status, 404);
    }

    // The line's password lives in the credential store only: after a
    // sign-in, a catalogue load and a profile choice, no file in the app's
    // own folders holds it in any form, however the panel echoes it.
    void passwordStaysOutOfTheAppsFiles() {
        // The space, the slash and the accented letter make the encoded forms differ from the
        // plain text: percent-encoding turns them into %20, %2F and %C3%BA.
        const QString password = QStringLiteral("Zq7 clave/única");
        QTemporaryDir data;
        DemoLine demo(data.path(), {"--password", password});
        QVERIFY(demo.waitReady(false));
        // Must come before the folders are looked up: test mode moves these locations away from
        // the user's real ones, and the loop below deletes them whole.
        QStandardPaths::setTestModeEnabled(true);
        const QStringList folders = {QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation),
                                     QStandardPaths::writableLocation(QStandardPaths::AppDataLocation),
                                     QStandardPaths::writableLocation(QStandardPaths::CacheLocation)};
        for (const QString &f : folders)
            QDir(f).removeRecursively();
        {
            // Unlike the in-memory store of the other slots, this one writes to disk, which gives
            // the scan below something to read.
            SettingsPreferenceStore prefs;
            MemoryCredentials creds;
            RemoteConfig config(&prefs, demo.panel);
            awaitSync(config.refresh(true));
            Session session(&config, &prefs, &creds);
            awaitSync(session.init());
            awaitSync(session.login("demo", password));
            // Shows that the sign-in really stored the password, so its absence from the files
            // means something.
            QCOMPARE(creds.values.value("pass"), password);
            awaitSync(session.refreshInfo());
            Catalog catalog(&session);
            awaitSync(catalog.ensureLoaded());
            QCOMPARE(catalog.status(), Catalog::CatalogStatus::ready);
            ProfileStore store(&session, &prefs, demo.panel);
            store.attach();
            const QList<Profile> profiles = awaitSync(store.loadProfiles());
            QVERIFY(!profiles.isEmpty());
            awaitSync(store.select(profiles.first()));
            // Pending preference writes must be on disk before the scan, or it would read
            // incomplete files.
            QVERIFY(prefs.waitForWrites());
        }
        const QList<QByteArray> forms = {password.toUtf8(), QUrl::toPercentEncoding(password),
                                         QUrl::toPercentEncoding(password).replace("%20", "+"),
                                         password.toUtf8().toBase64()};
        int files = 0;
        for (const QString &f : folders) {
            // Hidden files and subfolders are included, so a dot file cannot escape the search.
            QDirIterator it(f, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
            while (it.hasNext()) {
                QFile file(it.next());
                QVERIFY(file.open(QIODevice::ReadOnly));
                const QByteArray bytes = file.readAll();
                ++files;
                for (const QByteArray &form : forms)
                    QVERIFY2(!bytes.contains(form), qPrintable(file.fileName()));
            }
        }
        // Without a minimum count, empty folders would pass the loop above with nothing checked.
        QVERIFY(files >= 8); // the preferences and the catalogue's files at least
        for (const QString &f : folders)
            QDir(f).removeRecursively();
    }

    // The preferences and credentials outlive the inner block, while the first line ends with it.
    // The second line opens the same data folder, so the profile can only be found if the panel
    // kept it there.
    void profilesSurviveARestartOfThePanel() {
        MemoryPreferences prefs;
        MemoryCredentials creds;
        // The milliseconds modulo 1000 add a number from 0 to 999: a clock ending in 123 gives
        // "Abuela 123".
        QString created = QStringLiteral("Abuela %1").arg(QDateTime::currentMSecsSinceEpoch() % 1000);
        {
            DemoLine demo(m_data.path());
            QVERIFY(demo.waitReady(false));
            RemoteConfig config(&prefs, demo.panel);
            awaitSync(config.refresh(true));
            Session session(&config, &prefs, &creds);
            awaitSync(session.init());
            awaitSync(session.login("demo", "demo"));
            ProfileStore store(&session, &prefs, demo.panel);
            store.attach();
            const QList<Profile> after = awaitSync(store.createProfile(created, "#E53935", QString(), false));
            QVERIFY(
                std::any_of(after.begin(), after.end(), [&](const Profile &p) { return p.name == created; }));
        }
        DemoLine again(m_data.path());
        QVERIFY(again.waitReady(false));
        RemoteConfig config(&prefs, again.panel);
        awaitSync(config.refresh(true));
        // No login follows: init() alone has to restore the signed-in state from the kept
        // preferences and credentials.
        Session session(&config, &prefs, &creds);
        awaitSync(session.init());
        QCOMPARE(session.state(), Session::loggedIn); // the port changed, the remote address followed
        ProfileStore store(&session, &prefs, again.panel);
        store.attach();
        const QList<Profile> listed = awaitSync(store.loadProfiles());
        QVERIFY(
            std::any_of(listed.begin(), listed.end(), [&](const Profile &p) { return p.name == created; }));
    }
};

// Runs on a QCoreApplication, so this test needs no display.
QTEST_GUILESS_MAIN(TstDemoLine)
#include "tst_demo_line.moc"
