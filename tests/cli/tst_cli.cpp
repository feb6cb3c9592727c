// miravo-cli's throw-away catalogue folder never outlives its run: it goes
// when the run is stopped, and one left by a killed run goes with the next.
// Its guide command prints the guide as the app reads it, or the reason it
// refused it.
// Its catalogue dump gives the records as the app has them, for an Xtream
// line and for a playlist.

#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include <csignal>

#include "core/json.h"
#include "fake_http.h"

// Runs the program named by MIRAVO_CLI as a child process and judges it from outside, by exit
// code, printed output and what it leaves on disk. Its Xtream answers come from a fake panel
// living in this process, so the waits use QTRY macros, which keep the event loop turning, rather
// than a blocking wait on the child. Each test points TMPDIR at a temporary folder of its own, so
// the child's scratch files can be found there and runs don't meet those of other tests. The rows
// of a _data slot feed the slot of the same name.
class TstCli : public QObject {
    Q_OBJECT

private slots:
    // Each row: a record the dump must hold (its kind and name), with the
    // fields it must have, and those it must not.
    void catalogDump_data() {
        QTest::addColumn<bool>("playlist");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("fields"); // JSON object the record includes
        QTest::addColumn<QStringList>("absent");
        // The panel sends tv_archive_duration as the string "3", and the record must carry the
        // number 3, since the JSON values are compared with their types.
        QTest::newRow("xtream channel") << false << "Uno"
                                        << R"({"kind":"live","epgChannelId":"uno.es","archiveDays":3})"
                                        << QStringList{"url", "userAgent", "referrer"};
        QTest::newRow("xtream movie") << false << "Peli"
                                      << R"({"kind":"movie"})" << QStringList{"url"};
        // An Xtream series comes from the list alone, with no episode count; the playlist row
        // below does expect one.
        QTest::newRow("xtream series") << false << "Serie"
                                       << R"({"kind":"series"})" << QStringList{"episodes"};
        // The entry has a tvg-id but nothing about an archive, so archiveDays must be there as 0
        // rather than missing.
        QTest::newRow("playlist channel with headers")
            << true << "Uno"
            << R"({"kind":"live","epgChannelId":"uno.es","archiveDays":0,"url":"http://s/live/u/p/1.ts","userAgent":"Agente/1","referrer":"http://r/"})"
            << QStringList{};
        // This entry follows the one with headers in the same file, so the row also shows that a
        // user agent and referrer don't carry over to the next channel.
        QTest::newRow("playlist channel without")
            << true << "Dos"
            << R"({"kind":"live","url":"http://s/2.m3u8"})" << QStringList{"userAgent", "referrer"};
        // The extension is expected without its dot: 3.mkv gives "mkv".
        QTest::newRow("playlist movie")
            << true << "Peli"
            << R"({"kind":"movie","url":"http://s/movie/u/p/3.mkv","containerExtension":"mkv"})"
            << QStringList{"userAgent"};
        // Two entries, "Serie S01E01" and "Serie S01E02", must fold into one series record named
        // "Serie" with episodes 2.
        QTest::newRow("playlist series") << true << "Serie"
                                         << R"({"kind":"series","episodes":2})" << QStringList{};
    }
    void catalogDump() {
        QFETCH(bool, playlist);
        QFETCH(QString, name);
        QFETCH(QString, fields);
        QFETCH(QStringList, absent);
        QTemporaryDir tmp;
        FakeHttp panel;
        // The request's action picks the list, and a request with no action is the sign-in,
        // answered with auth 1. Any other action gets an empty list, so the category ids in the
        // records name categories the panel never lists.
        panel.handler = [](const FakeHttp::Request &r) {
            const QString action = r.queryValue(QStringLiteral("action"));
            if (action == QLatin1String("get_live_streams"))
                return FakeHttp::Reply{
                    200,
                    R"([{"stream_id":1,"name":"Uno","epg_channel_id":"uno.es","tv_archive":1,"tv_archive_duration":"3","category_id":"1"}])"};
            if (action == QLatin1String("get_vod_streams"))
                return FakeHttp::Reply{200, R"([{"stream_id":2,"name":"Peli","category_id":"2"}])"};
            if (action == QLatin1String("get_series"))
                return FakeHttp::Reply{200, R"([{"series_id":3,"name":"Serie","category_id":"3"}])"};
            if (action.isEmpty()) return FakeHttp::Reply{200, R"({"user_info":{"auth":1}})"};
            return FakeHttp::Reply{200, "[]"};
        };
        // Written for the Xtream rows too, which ignore it. It has to be closed before the child
        // starts, so that the buffered text is on disk when it is read.
        const QString file = tmp.filePath(QStringLiteral("lista.m3u"));
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(
            "#EXTM3U\n#EXTINF:-1 tvg-id=\"uno.es\",Uno\n#EXTVLCOPT:http-user-agent=Agente/1\n"
            "#EXTVLCOPT:http-referrer=http://r/\nhttp://s/live/u/p/1.ts\n#EXTINF:-1,Dos\nhttp://s/2.m3u8\n"
            "#EXTINF:-1,Peli\nhttp://s/movie/u/p/3.mkv\n#EXTINF:-1,Serie S01E01\nhttp://s/e1.mp4\n"
            "#EXTINF:-1,Serie S01E02\nhttp://s/e2.mp4\n");
        f.close();
        QProcess cli;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TMPDIR"), tmp.path());
        cli.setProcessEnvironment(env);
        const QStringList line = playlist
                                     ? QStringList{"--m3u", file}
                                     : QStringList{"--server", panel.base(), "--user", "u", "--pass", "p"};
        cli.start(qEnvironmentVariable("MIRAVO_CLI"), line + QStringList{"catalog", "--dump"});
        QTRY_COMPARE_WITH_TIMEOUT(cli.state(), QProcess::NotRunning, 60000);
        QCOMPARE(cli.exitCode(), 0);
        // Dereferenced without a check because the text comes from the rows above, each a valid
        // object that holds a kind.
        const Json want = *parseJson(fields.toUtf8());
        bool found = false;
        // Output is read as one JSON record per line. Lines that don't parse, such as the empty
        // piece after the last newline, are passed over, and so are records of another name or
        // kind.
        for (const QByteArray &text : cli.readAllStandardOutput().split('\n')) {
            const auto record = parseJson(text);
            if (!record || !record->is_object() || (*record).value("name", "") != name.toStdString() ||
                (*record).value("kind", "") != want["kind"])
                continue;
            found = true;
            // Only the fields the row names are compared, so a record may hold more. The key is
            // looked for before it is read, and a failure prints the whole record.
            for (auto it = want.begin(); it != want.end(); ++it)
                QVERIFY2((*record).contains(it.key()) && (*record)[it.key()] == it.value(),
                         qPrintable(QString::fromStdString(record->dump())));
            for (const QString &key : absent)
                QVERIFY2(!record->contains(key.toStdString()),
                         qPrintable(QString::fromStdString(record->dump())));
        }
        // Without this a dump lacking the record would pass, as none of the checks in the loop
        // would have run.
        QVERIFY(found);
    }

    void scratchFolderNeverOutlivesTheRun_data() {
        QTest::addColumn<int>("signal");
        QTest::newRow("terminated") << int(SIGTERM);
        QTest::newRow("interrupted") << int(SIGINT);
        // SIGKILL can't be caught, so the program gets no chance to tidy up; this row alone goes
        // on to a second run.
        QTest::newRow("killed") << int(SIGKILL);
    }
    void scratchFolderNeverOutlivesTheRun() {
        QFETCH(int, signal);
        const QString program = qEnvironmentVariable("MIRAVO_CLI");
        QTemporaryDir tmp;
        // The handler captures this by reference, so clearing it later changes the answers for the
        // second run without a new panel.
        bool hold = true;
        FakeHttp panel;
        panel.handler = [&](const FakeHttp::Request &r) {
            const QString action = r.queryValue(QStringLiteral("action"));
            if (action.isEmpty()) return FakeHttp::Reply{200, R"({"user_info":{"auth":1}})"};
            FakeHttp::Reply reply{200, "[]"};
            // Only the movie list is held back, which keeps the first run in the middle of
            // loading, with its scratch folder in use, when the signal arrives.
            reply.stall = hold && action == QLatin1String("get_vod_streams");
            return reply;
        };
        // Builds a new QDir at each call, so the list is read from disk again instead of coming
        // from an earlier look.
        auto scratch = [&] {
            return QDir(tmp.path())
                .entryList({QStringLiteral("miravo-cli-cache-*")}, QDir::Dirs | QDir::NoDotAndDotDot);
        };
        // Both runs get the same TMPDIR, which is how the second can come upon the folder the
        // first one left.
        auto run = [&](QProcess &cli) {
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QStringLiteral("TMPDIR"), tmp.path());
            cli.setProcessEnvironment(env);
            cli.start(program, {"--server", panel.base(), "--user", "u", "--pass", "p", "catalog"});
        };

        QProcess cli;
        run(cli);
        QTRY_COMPARE_WITH_TIMEOUT(panel.count(QStringLiteral("/player_api.php")), 4,
                                  60000); // waiting for the movies
        // Proves the folder existed before the signal; otherwise finding none afterwards would
        // mean nothing.
        QCOMPARE(scratch().size(), 1);
        ::kill(pid_t(cli.processId()), signal);
        QTRY_COMPARE_WITH_TIMEOUT(cli.state(), QProcess::NotRunning, 30000);
        if (signal != SIGKILL) {
            // The program must end by itself with the shell's usual code for a signal: 128 + 15 =
            // 143 for SIGTERM, 128 + 2 = 130 for SIGINT.
            QCOMPARE(cli.exitCode(), 128 + signal);
            QVERIFY(scratch().isEmpty());
            return;
        }
        // The killed run's folder must still be there, or the next run would have nothing to
        // clear.
        QCOMPARE(scratch().size(), 1);
        // Lets the movie list through; the next run would otherwise stall at the same place.
        hold = false;
        QProcess next;
        run(next);
        QTRY_COMPARE_WITH_TIMEOUT(next.state(), QProcess::NotRunning, 60000);
        QCOMPARE(next.exitCode(), 0);
        // The count shows that the run got past the movie list, which the panel now answers as
        // empty.
        QVERIFY(next.readAllStandardOutput().contains("\"movies\":0"));
        // Covers two folders at once: the one left by the killed run and the one this run made for
        // itself.
        QVERIFY(scratch().isEmpty());
    }

    void guide_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QByteArray>("output"); // the JSON on stdout, or a part of the message on stderr
        // The macro is a string literal set by the build, joined here to the file name at compile
        // time.
        const QString rules = QStringLiteral(MIRAVO_GUIDE_DATA "/rules.xml");
        QTest::newRow("a file") << QStringList{"guide", "--xmltv", rules} << 0
                                << QByteArray(R"({"channels":4,"programmes":10})");
        // The totals stay those of the whole guide, 4 and 10, though only three items are listed.
        // The second programme's title says it has no end, so its stop is the next one's start,
        // 1741604400. The gap before it, from 1741599000 to 1741600800, is left as it is.
        QTest::newRow("a file, one channel") << QStringList{"guide", "--xmltv", rules, "--channel", "utc.uk"}
                                             << 0 << QByteArray(R"({"channels":4,"programmes":10,"items":[
                 {"channel":"utc.uk","start":1741597200,"stop":1741599000,"title":"Sin segundos <y CDATA>","desc":""},
                 {"channel":"utc.uk","start":1741600800,"stop":1741604400,"title":"Sin fin, tiene siguiente","desc":""},
                 {"channel":"utc.uk","start":1741604400,"stop":1741608000,"title":"Después","desc":""}]})");
        // An unknown channel is not an error: the exit code is 0 and items is present but empty,
        // whereas without --channel there is no items key.
        QTest::newRow("a channel the guide lacks")
            << QStringList{"guide", "--xmltv", rules, "--channel", "otro"} << 0
            << QByteArray(R"({"channels":4,"programmes":10,"items":[]})");
        // The same XML gives 1 channel and 5 programmes here, because the line's only stream is
        // tied to dup.es. Items carry the stream id as the number 7, not the guide's own id. The
        // overlapping second programme stops at 1741629600, just where the third starts.
        QTest::newRow("the line, by stream id")
            << QStringList{"--server", "PANEL", "--user", "u", "--pass", "p", "guide", "--channel", "7"} << 0
            << QByteArray(R"({"channels":1,"programmes":5,"items":[
                 {"channel":7,"start":1741618800,"stop":1741622400,"title":"Primero","desc":""},
                 {"channel":7,"start":1741622400,"stop":1741629600,"title":"Se solapa","desc":""},
                 {"channel":7,"start":1741629600,"stop":1741633200,"title":"Corta al anterior","desc":""},
                 {"channel":7,"start":1741633200,"stop":1741636800,"title":"Tarde","desc":""},
                 {"channel":7,"start":1741644000,"stop":1741647600,"title":"Le soir","desc":""}]})");
        // ENTITIES, like PANEL above, is a placeholder: the real path and address exist only once
        // the test body runs.
        QTest::newRow("entities refused")
            << QStringList{"guide", "--xmltv", "ENTITIES"} << 1 << QByteArray("entidades");
        QTest::newRow("a missing file") << QStringList{"guide", "--xmltv", "/nonexistent/guia.xml"} << 1
                                        << QByteArray("No se pudo leer la guía");
    }
    void guide() {
        QFETCH(QStringList, args);
        QFETCH(int, exitCode);
        QFETCH(QByteArray, output);
        QTemporaryDir tmp;
        FakeHttp panel;
        QFile rules(QStringLiteral(MIRAVO_GUIDE_DATA "/rules.xml"));
        QVERIFY(rules.open(QIODevice::ReadOnly));
        const QByteArray guide = rules.readAll();
        // The guide has its own path and is told apart first, since its request would otherwise be
        // taken for a sign-in if it had no action.
        panel.handler = [&](const FakeHttp::Request &r) {
            if (r.url.path() == QLatin1String("/xmltv.php"))
                return FakeHttp::Reply{200, guide, "application/xml"};
            const QString action = r.queryValue(QStringLiteral("action"));
            if (action.isEmpty()) return FakeHttp::Reply{200, R"({"user_info":{"auth":1}})"};
            if (action == QLatin1String("get_live_streams"))
                return FakeHttp::Reply{200, R"([{"stream_id":7,"name":"Siete","epg_channel_id":"dup.es"}])"};
            return FakeHttp::Reply{200, "[]"};
        };
        const QString entities = tmp.filePath(QStringLiteral("entidades.xml"));
        QFile e(entities);
        QVERIFY(e.open(QIODevice::WriteOnly));
        // The entity is declared but never used, so the declaration alone must be enough for a
        // refusal.
        e.write(R"(<?xml version="1.0"?><!DOCTYPE tv [<!ENTITY a "aaaa">]><tv></tv>)");
        e.close();
        args.replaceInStrings(QStringLiteral("PANEL"), panel.base());
        args.replaceInStrings(QStringLiteral("ENTITIES"), entities);
        QProcess cli;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TMPDIR"), tmp.path());
        cli.setProcessEnvironment(env);
        cli.start(qEnvironmentVariable("MIRAVO_CLI"), args);
        QTRY_COMPARE_WITH_TIMEOUT(cli.state(), QProcess::NotRunning, 60000);
        QCOMPARE(cli.exitCode(), exitCode);
        // A refusal goes to stderr only; stdout must stay empty so that whoever reads the JSON
        // never gets half an answer.
        if (exitCode != 0) {
            const QByteArray err = cli.readAllStandardError();
            QVERIFY2(err.contains(output), err.constData());
            QVERIFY(cli.readAllStandardOutput().isEmpty());
            return;
        }
        // Compared as parsed documents, so spacing and key order don't count, while the order of
        // the items does.
        QCOMPARE(QJsonDocument::fromJson(cli.readAllStandardOutput()), QJsonDocument::fromJson(output));
    }
};

// Runs on a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TstCli)
#include "tst_cli.moc"
