// miravo-cli's throw-away catalogue folder never outlives its run: it goes
// when the run is stopped, and one left by a killed run goes with the next.

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include <csignal>

#include "fake_http.h"

// Runs the program named by MIRAVO_CLI against a fake panel and signals it while one request hangs
// unanswered. After SIGTERM or SIGINT the cache folder must be gone; after SIGKILL it must remain
// until a second run, with nothing held back, removes it.
class TstCli : public QObject {
    Q_OBJECT

private slots:
    void scratchFolderNeverOutlivesTheRun_data() {
        QTest::addColumn<int>("signal");
        QTest::newRow("terminated") << int(SIGTERM);
        QTest::newRow("interrupted") << int(SIGINT);
        QTest::newRow("killed") << int(SIGKILL);
    }
    void scratchFolderNeverOutlivesTheRun() {
        QFETCH(int, signal);
        const QString program = qEnvironmentVariable("MIRAVO_CLI");
        QTemporaryDir tmp;
        bool hold = true;
        FakeHttp panel;
        panel.handler = [&](const FakeHttp::Request &r) {
            const QString action = r.queryValue(QStringLiteral("action"));
            if (action.isEmpty()) return FakeHttp::Reply{200, R"({"user_info":{"auth":1}})"};
            FakeHttp::Reply reply{200, "[]"};
            // `hold` is captured by reference, so clearing it later lets this same handler answer
            // the second run.
            reply.stall = hold && action == QLatin1String("get_vod_streams");
            return reply;
        };
        auto scratch = [&] {
            return QDir(tmp.path())
                .entryList({QStringLiteral("miravo-cli-cache-*")}, QDir::Dirs | QDir::NoDotAndDotDot);
        };
        auto run = [&](QProcess &cli) {
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            // Both runs share this private folder, so scratch() sees no folders from elsewhere.
            env.insert(QStringLiteral("TMPDIR"), tmp.path());
            cli.setProcessEnvironment(env);
            cli.start(program, {"--server", panel.base(), "--user", "u", "--pass", "p", "catalog"});
        };

        QProcess cli;
        run(cli);
        QTRY_COMPARE_WITH_TIMEOUT(panel.count(QStringLiteral("/player_api.php")), 4,
                                  60000); // waiting for the movies
        QCOMPARE(scratch().size(), 1);
        ::kill(pid_t(cli.processId()), signal);
        QTRY_COMPARE_WITH_TIMEOUT(cli.state(), QProcess::NotRunning, 30000);
        if (signal != SIGKILL) {
            // The program has to catch the signal and exit by itself: 143 for SIGTERM (15), 130
            // for SIGINT (2).
            QCOMPARE(cli.exitCode(), 128 + signal);
            QVERIFY(scratch().isEmpty());
            return;
        }
        // SIGKILL can't be caught, so the folder is still there for the next run to find.
        QCOMPARE(scratch().size(), 1);
        hold = false;
        QProcess next;
        run(next);
        // This wait keeps the event loop turning; the panel answers from this same thread and a
        // blocking wait would starve it.
        QTRY_COMPARE_WITH_TIMEOUT(next.state(), QProcess::NotRunning, 60000);
        QCOMPARE(next.exitCode(), 0);
        QVERIFY(next.readAllStandardOutput().contains("\"movies\":0"));
        QVERIFY(scratch().isEmpty());
    }
};

QTEST_GUILESS_MAIN(TstCli)
#include "tst_cli.moc"
