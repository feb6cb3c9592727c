// The update flow against the demo line: its https side with the certificate
// it made at start, the offer in config.json, the download with the
// published digest, the opener, and an offer changed at run time through
// /control.

#include <QFile>
#include <QtTest>

#include "core/app_config.h"
#include "core/await.h"
#include "core/debug_log.h"
#include "core/http.h"
#include "core/remote_config.h"
#include "core/updater.h"
#include "demo_line.h"
#include "fake_services.h"

// Takes one offer from a running demo line through check, download and install, then has the line
// offer a second build whose download must fail. The offer travels from the refreshed config
// through the manifest to the check, and the result of that check is what gets downloaded. The
// updater's settings are static, so they are reset before use and again at the end.
class TstUpdateDemo : public QObject {
    Q_OBJECT
    QTemporaryDir m_data;

private slots:
    void initTestCase() {
        if (qEnvironmentVariableIsEmpty("MIRAVO_DEMO_PANEL")) QSKIP("demo panel not built");
        DebugLog::setSink([](const QString &) {});
    }
    void cleanupTestCase() { DebugLog::setSink(nullptr); }

    void offeredOverHttps() {
        DemoLine demo(m_data.filePath("panel"),
                      {"--update", "900", "--update-size", "3000000", "--update-notes", "Arreglos"});
        QVERIFY(demo.waitReady(false));
        QVERIFY(demo.https.startsWith("https://127.0.0.1:"));
        // The offered url lies under demo.https, so the line's own certificate has to be known
        // before the download starts.
        QVERIFY(AppConfig::trustCertificates(demo.ca) > 0);

        MemoryPreferences prefs;
        RemoteConfig config(&prefs, demo.panel);
        awaitSync(config.refresh(true));
        const auto info = awaitSync(Updater::check(Updater::manifest(config.data()), demo.panel));
        QVERIFY(info);
        QCOMPARE(info->versionCode, qint64(900));
        QCOMPARE(info->notes, QStringLiteral("Arreglos"));
        QVERIFY(info->url.startsWith(demo.https));
        QCOMPARE(info->sha256.size(), 64);

        QTemporaryDir tmp;
        Updater::resetForTest();
        Updater::settings().tempDir = tmp.path();
        Updater::settings().opener = QStringLiteral("true");
        int quits = 0;
        // Counts the quit request instead of ending the test process; one install must ask once.
        Updater::settings().quit = [&quits] { ++quits; };
        const QString file = awaitSync(Updater::download(*info, nullptr));
        QCOMPARE(QFileInfo(file).size(), qint64(3000000));
        QCOMPARE(QFileInfo(file).fileName(), Updater::imageName(*info));
        awaitSync(Updater::install(file));
        QCOMPARE(quits, 1);
        // The last check wants the temp folder empty, so what the good download left has to go
        // first.
        QVERIFY(QDir(QFileInfo(file).path()).removeRecursively());

        // An operator publishes a build whose digest does not match.
        const HttpResponse r =
            awaitSync(Http::post(QUrl(demo.control + "/update?versionCode=901&digest=wrong&size=100000"), {},
                                 {}, std::chrono::seconds(10)));
        QCOMPARE(r.status, 200);
        // The config still holds the offer of 900; without a second refresh the check would not
        // see 901.
        awaitSync(config.refresh(true));
        const auto wrong = awaitSync(Updater::check(Updater::manifest(config.data()), demo.panel));
        QVERIFY(wrong);
        QCOMPARE(wrong->versionCode, qint64(901));
        QVERIFY_THROWS_EXCEPTION(UpdateError, awaitSync(Updater::download(*wrong, nullptr)));
        // A refused download must leave neither the file nor its folder behind.
        QCOMPARE(QDir(tmp.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
        Updater::resetForTest();
    }
};

QTEST_GUILESS_MAIN(TstUpdateDemo)
#include "tst_update_demo.moc"
