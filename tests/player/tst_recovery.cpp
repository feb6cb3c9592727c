// The player's recovery logic, driven by a scripted engine and a manual clock.
//
// Each row is a small script. Commands:
//   pos S | dur S          position / duration events, in seconds
//   buf 1 | buf 0          buffering events
//   err TEXT               an engine error
//   end                    the end of the file
//   wait MS                the clock moves forward
//   zap N | retry | close  what the screen asks for
//   resume S               the current item again from S seconds
//   expect k=v ...         checks the state now (keys below)
// Keys: opens, start (seconds of the last open, "-" for none), index, started,
// down, failures, error, cuts, closed, pauses, headers (the user agent and
// referrer of the last open, "-" for none), inplace (an archive programme
// plays in place of the entry), ended (times one in place came to its end).
// Kind "catchup" is a list of channels that starts on an archive programme
// of its start entry, in place.
// Each row also lists every fault report ("CODE|detail") and every progress
// save ("position/duration" in seconds) of the whole script.

#include <QtTest>

#include "core/debug_log.h"
#include "core/player_recovery.h"
#include "player_fakes.h"

using namespace std::chrono;

// Plays short text scripts against PlayerRecovery and checks when it reopens a stream, gives up,
// reports and saves. scripts_data() supplies the rows; scripts() builds a Run with a fake engine
// and a hand-moved clock, starts the recovery, and turns the script's lines into engine events,
// clock steps and calls, reading the result back through state(). Reports and progress saves
// gather on the way and are compared once the script is over. No real time passes, so limits can
// be tested to the millisecond. The remaining tests cover report texts, error codes, hidden
// addresses, logging and the opened callback.
class TstRecovery : public QObject {
    Q_OBJECT

    struct Run {
        // PlayerRecovery gets raw pointers to the engine and the timers, and its callbacks write
        // into the members below. They are declared before recovery, so C++ destroys recovery
        // first and they still exist while it goes away.
        FakeEngine engine;
        ManualTimers timers;
        QStringList reports;
        QStringList progress;
        QStringList opened;
        bool closed = false;
        int ended = 0;
        std::unique_ptr<PlayerRecovery> recovery;
    };

    // Titles, addresses and episode numbers count from 1 while list indexes count from 0, so index
    // 1 plays the address ending in 2.ts. For catch-up the callers ask for live channels here and
    // build the programme with programmeOf().
    static QList<PlayItem> items(const QString &kind, int count) {
        QList<PlayItem> list;
        for (int i = 0; i < count; ++i) {
            PlayItem it;
            it.live = kind == QLatin1String("live");
            it.title = it.live ? QStringLiteral("Canal %1").arg(i + 1) : QStringLiteral("Serie");
            it.url = QStringLiteral("http://panel.test/%1/u/p/%2.ts").arg(kind).arg(i + 1);
            if (kind == QLatin1String("serie")) {
                // Episodes alone get a kind here. A film has neither a kind nor the live flag, and
                // reportsNameTheContent() still expects it to be reported as pelicula.
                it.kind = kind;
                it.subtitle = QStringLiteral("T1 · E%1 · Piloto").arg(i + 1);
            }
            if (kind == QLatin1String("movie")) it.title = QStringLiteral("Película");
            // The second entry is a playlist's, with headers of its own.
            if (i == 1) {
                it.userAgent = QStringLiteral("Agente/2");
                it.referrer = QStringLiteral("http://origen/2");
            }
            list.append(it);
        }
        return list;
    }

    // A programme of `channel`'s archive, as the page plays it in place.
    static PlayItem programmeOf(const PlayItem &channel) {
        // The copy keeps the channel's title, headers and callbacks. That is how a catch-up row
        // can expect progress saves: scripts() sets onProgress on the list before it calls this.
        PlayItem it = channel;
        // The copy comes from a live channel, so the flag must be cleared for the programme to
        // follow the on-demand rules. The rows expect an error message or a resume from it, not
        // the channel's retry every 3 s.
        it.live = false;
        it.kind = QStringLiteral("catchup");
        it.subtitle = QStringLiteral("Noticias");
        it.url =
            QStringLiteral("http://panel.test/timeshift/u/p/60/2024-05-10:14-00/%1.ts").arg(channel.number);
        return it;
    }

    // Values come back as text so that one comparison in scripts() serves every key. A flag
    // becomes 0 or 1, and a start of 300500000 microseconds becomes 300.5.
    static QString state(Run &r, const QString &key) {
        const PlayerRecovery &p = *r.recovery;
        if (key == "opens") return QString::number(r.engine.opens.size());
        if (key == "start") {
            // The keys start and headers look at the last open, so there has to be one. scripts()
            // calls start() before the first line of a script, which opens the start entry.
            const auto &s = r.engine.opens.last().start;
            return s ? QString::number(double(s->count()) / 1e6) : QStringLiteral("-");
        }
        if (key == "index") return QString::number(p.currentIndex());
        if (key == "started") return QString::number(p.started());
        if (key == "down") return QString::number(p.downView());
        if (key == "failures") return QString::number(p.failureCount());
        // The wording is not compared: 1 means that there is some error message to show.
        if (key == "error") return QString::number(!p.errorMessage().isEmpty());
        if (key == "cuts") return QString::number(p.cutCount());
        if (key == "closed") return QString::number(r.closed);
        if (key == "pauses") return QString::number(r.engine.calls.count(QStringLiteral("pause")));
        if (key == "inplace") return QString::number(p.inPlace());
        if (key == "ended") return QString::number(r.ended);
        if (key == "headers") {
            const StreamHeaders &h = r.engine.opens.last().headers;
            return h.isEmpty() ? QStringLiteral("-") : h.userAgent + QLatin1Char('|') + h.referrer;
        }
        // A misspelt key ends up here. No row expects a question mark, so the check fails instead
        // of passing unnoticed.
        return QStringLiteral("?");
    }

private slots:
    void init() {
        // Log lines are dropped. errorsAreLogged() puts its own sink in place of this one, and
        // cleanup() removes whichever is set, so no later test calls a lambda whose captured
        // variables are gone.
        DebugLog::setSink([](const QString &) {});
    }
    void cleanup() { DebugLog::setSink(nullptr); }

    void scripts_data() {
        QTest::addColumn<QString>("kind"); // live, movie, serie
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("startIndex");
        QTest::addColumn<QStringList>("script");
        QTest::addColumn<QStringList>("reports");
        QTest::addColumn<QStringList>("progress");

        // The path of this address must not reach a report, so the rows that use it expect [url]
        // instead. The closing dot disappears too, because it is attached to the address.
        const QString refused = QStringLiteral("Failed to open http://panel.test/live/user/secret/1.ts.");

        // Three failures in one run give one report. The first is counted at the error and
        // reopened after 3000 ms, the second also brings the down view, and the third comes from
        // the 12000 ms limit without a picture. The delay before the next open stays at 3000 ms.
        QTest::newRow("live fails at once: one report, silent retry, down view from the second")
            << "live" << 1 << 0
            << QStringList{"err " + refused, "expect failures=1 down=0 opens=1", "wait 2999",
                           "expect opens=1", "wait 1", "expect opens=2 down=0", "err " + refused,
                           "expect failures=2 down=1", "wait 3000", "expect opens=3",
                           // the retry hangs: the watchdog counts it after 12 s
                           "wait 12000", "expect failures=3 down=1 opens=3", "wait 3000",
                           "expect opens=4 start=-"}
            << QStringList{"IO_NETWORK_CONNECTION_FAILED|Failed to open [url]"} << QStringList{};

        // The five opens are the start, the zap, the automatic retry, the manual retry and the
        // last zap. Just index 1 has headers, so the three opens in the middle must repeat them
        // and the fifth must carry none.
        QTest::newRow("a stream's own headers go with every open of it, and with no other")
            << "live" << 3 << 0
            << QStringList{"expect headers=-",
                           "zap 1",
                           "expect headers=Agente/2|http://origen/2",
                           "err " + refused,
                           "wait 3000",
                           "expect opens=3 headers=Agente/2|http://origen/2",
                           "retry",
                           "expect opens=4 headers=Agente/2|http://origen/2",
                           "zap 1",
                           "expect index=2 headers=-"}
            << QStringList{"IO_NETWORK_CONNECTION_FAILED|Failed to open [url]"} << QStringList{};

        // The limit falls at exactly 10000 ms: 9999 passes and one more fails. The failed
        // reconnection belongs to the same run, so it adds no second report, and the picture at
        // pos 2 sets the count back to 0.
        QTest::newRow("live buffering 10 s without a break")
            << "live" << 1 << 0
            << QStringList{"pos 1", "expect started=1", "buf 1", "wait 9999", "expect failures=0", "wait 1",
                           "expect failures=1 down=0 started=0", "wait 3000", "expect opens=2",
                           // the reconnection fails too: now the down view shows
                           "err Failed to open x", "expect failures=2 down=1", "wait 3000", "pos 2",
                           "expect failures=0 down=0 started=1"}
            << QStringList{"CANAL_CAIDO|cargando más de 10 s"} << QStringList{};

        // The two stalls last 6 and 9 s. Together they exceed 10 s, so this row fails if stalls
        // are added up instead of being timed afresh at each buf 1.
        QTest::newRow("live buffering with breaks never times out")
            << "live" << 1 << 0 << QStringList{"pos 1", "buf 1",      "wait 6000",
                                               "buf 0", "buf 1",      "wait 9000",
                                               "buf 0", "wait 60000", "expect failures=0 opens=1"}
            << QStringList{} << QStringList{};

        // A channel is not supposed to end, so the end event is handled as a failure: counted,
        // reported and followed by a new open after 3 s.
        QTest::newRow("live end of stream")
            << "live" << 1 << 0
            << QStringList{"pos 5", "end", "expect failures=1 down=0", "wait 3000", "expect opens=2"}
            << QStringList{"CANAL_CAIDO|la transmisión terminó"} << QStringList{};

        // The 12 s count from the open as long as no position arrives. The detail is empty here,
        // unlike the film's NO_ARRANCA, which names its 30 s.
        QTest::newRow("live no picture in 12 s")
            << "live" << 1 << 0
            << QStringList{"wait 11999", "expect failures=0", "wait 1", "expect failures=1"}
            << QStringList{"NO_ARRANCA|"} << QStringList{};

        // Neither text says that the stream was lost. The second one contains the word open, so a
        // check for that word alone would count it as a failure.
        QTest::newRow("live errors about decoding are ignored")
            << "live" << 1 << 0
            << QStringList{"pos 1", "err Error decoding audio frame.", "err Could not open Audio Device",
                           "expect failures=0 started=1 opens=1"}
            << QStringList{} << QStringList{};

        // Within a run just the first failure is reported, so the report for y proves that the zap
        // began a new run. The zap is also the third open at once, without waiting for the 3 s of
        // the pending retry.
        QTest::newRow("live zap ends the run of failures")
            << "live" << 3 << 0
            << QStringList{"err Failed to open x",
                           "wait 3000",
                           "err Failed to open x",
                           "expect down=1",
                           "zap 1",
                           "expect down=0 failures=0 index=1 opens=3",
                           "wait 2999",
                           "expect opens=3",
                           "err Failed to open y"}
            << QStringList{"IO_NETWORK_CONNECTION_FAILED|Failed to open x",
                           "IO_NETWORK_CONNECTION_FAILED|Failed to open y"}
            << QStringList{};

        // On demand the limit is 30000 ms, and what follows is an error on the screen with the
        // engine paused, not a silent retry. The second open happens because the script says
        // retry.
        QTest::newRow("film does not start in 30 s")
            << "movie" << 1 << 0
            << QStringList{"wait 29999", "expect error=0",         "wait 1", "expect error=1 pauses=1",
                           "retry",      "expect error=0 opens=2", "pos 1",  "expect started=1"}
            << QStringList{"NO_ARRANCA|no arrancó en 30 s"} << QStringList{};

        // Before a film has started there is no waiting: the first such error goes straight to the
        // screen, and the report takes its code from the error text.
        QTest::newRow("film error before start fails with its code")
            << "movie" << 1 << 0 << QStringList{"err Failed to recognize file format.", "expect error=1"}
            << QStringList{"PARSING_CONTAINER_UNSUPPORTED|Failed to recognize file format."} << QStringList{};

        // Once a position has arrived, a text that would fail a film at its start is passed over.
        // The 100 s of waiting also span six saves, at 15, 30, 45, 60, 75 and 90 s, all with the
        // unchanged position 10.
        QTest::newRow("film error after start is ignored; buffering never times out")
            << "movie" << 1 << 0 << QStringList{"dur 600", "pos 10",      "err Failed to open x",
                                                "buf 1",   "wait 100000", "expect error=0 opens=1"}
            << QStringList{} << QStringList{"10/600", "10/600", "10/600", "10/600", "10/600", "10/600"};

        // An end with much time left counts as a cut, and the film is opened again where it
        // stopped. Three cuts are resumed; the fourth becomes an error while the count stays at 3.
        // Minutes are cut, not rounded: 400 s is 6.67 min and is reported as 6 of 20.
        QTest::newRow("20-minute film cut at minute 5, then three more cuts")
            << "movie" << 1 << 0
            << QStringList{"dur 1200",
                           "pos 300",
                           "end",
                           "expect cuts=1 opens=2 start=300 started=0",
                           "pos 300.5",
                           "end",
                           "expect cuts=2 opens=3",
                           "pos 400",
                           "end",
                           "expect cuts=3 opens=4",
                           "pos 500",
                           "end",
                           "expect cuts=3 opens=4 error=1"}
            << QStringList{"SE_CORTO|en 5 de 20 min", "SE_CORTO|en 5 de 20 min", "SE_CORTO|en 6 de 20 min",
                           "SE_CORTO|se cortó 4 veces"}
            << QStringList{};

        // The open that follows the cut gets its own full 30 s. No save is expected in that time,
        // although more than 15 s pass and the position 300 is known, because the film has not
        // started again.
        QTest::newRow("resumed film that shows nothing fails after 30 s")
            << "movie" << 1 << 0 << QStringList{"dur 1200",       "pos 300", "end",           "wait 29999",
                                                "expect error=0", "wait 1",  "expect error=1"}
            << QStringList{"SE_CORTO|en 5 de 20 min", "NO_ARRANCA|no arrancó en 30 s"} << QStringList{};

        // 70 s are left, yet this counts as an end and not as a cut. The save is 100/100, the full
        // length, instead of the 30 s that were reached.
        QTest::newRow("100 s film ending early is a normal end")
            << "movie" << 1 << 0 << QStringList{"dur 100", "pos 30", "end", "expect closed=1 opens=1 cuts=0"}
            << QStringList{} << QStringList{"100/100"};

        // From 1115 to 1200 there are 85 s left, inside the 90. The save made on closing must
        // repeat the full length: writing 1115 there would turn a watched film back into an
        // unfinished one.
        QTest::newRow("ending in the last 90 s is a normal end; closing keeps it watched")
            << "movie" << 1 << 0 << QStringList{"dur 1200", "pos 1115", "end", "expect closed=1", "close"}
            << QStringList{} << QStringList{"1200/1200", "1200/1200"};

        // Two equal saves are expected, one at the end and one as the next entry opens; the last
        // episode, with nothing left to open, has just one. The start of "-" shows that the 1499 s
        // are not carried into the next episode.
        QTest::newRow("episode ends: the next one starts at its beginning")
            << "serie" << 3 << 1
            << QStringList{"dur 1500", "pos 1499", "end", "expect index=2 opens=2 start=- closed=0"}
            << QStringList{} << QStringList{"1500/1500", "1500/1500"};

        QTest::newRow("last episode ends: the page closes")
            << "serie" << 2 << 1
            << QStringList{"dur 1500", "pos 1499", "end", "expect closed=1 index=1 opens=1"} << QStringList{}
            << QStringList{"1500/1500"};

        // The first 15 s pass without a position and save nothing. The save at 100 comes from the
        // clock, the one at 115 from the zap and the one at 5 from closing, which pairs with 1400,
        // the length of the second episode.
        QTest::newRow("resume point every 15 s, on zapping and on closing")
            << "serie" << 2 << 0 << QStringList{"wait 15000", "dur 1500", "pos 100",  "wait 15000", "pos 115",
                                                "zap 1",      "pos 5",    "dur 1400", "close"}
            << QStringList{} << QStringList{"100/1500", "115/1500", "5/1400"};

        // With two entries, the zap from index 1 asks for 2, and the last one asks for -1. Both
        // lie outside the list and leave the index and the number of opens alone.
        QTest::newRow("zap out of range does nothing")
            << "live" << 2 << 1
            << QStringList{"zap 1",  "expect index=1 opens=1", "zap -1", "expect index=0 opens=2",
                           "zap -1", "expect index=0 opens=2"}
            << QStringList{} << QStringList{};

        // A channel would count a failure here and try again by itself. The programme shows an
        // error and waits, and retry opens the programme again, not the channel it replaces.
        QTest::newRow("catch-up failing before its picture fails as on demand; a retry keeps it in place")
            << "catchup" << 2 << 0
            << QStringList{"err " + refused, "expect error=1 inplace=1 index=0",
                           "retry",          "expect error=0 opens=2 inplace=1 index=0",
                           "pos 1",          "expect started=1"}
            << QStringList{"IO_NETWORK_CONNECTION_FAILED|Failed to open [url]"} << QStringList{};

        // Taken as a normal end, this would raise ended and leave the viewer without an
        // explanation. The row wants an error message instead, with the programme still in place.
        QTest::newRow("catch-up that ends before any picture is empty: a failure, not an end")
            << "catchup" << 2 << 0 << QStringList{"end", "expect error=1 closed=0 ended=0 index=0 inplace=1"}
            << QStringList{"NO_ARRANCA|terminó sin imagen"} << QStringList{};

        // 10 s are left, so this is a real end. The page gets its signal once, the second entry is
        // not opened, and unlike a film's end this one expects no progress save.
        QTest::newRow("catch-up's end is the page's: no next entry, no close")
            << "catchup" << 2 << 0
            << QStringList{"dur 600", "pos 590", "end", "expect closed=0 index=0 opens=1 ended=1 inplace=1"}
            << QStringList{} << QStringList{};

        // With 500 s left the end is a cut. 100 s is 1.67 min, reported as 1 of 10, and the
        // programme stays in place through the new open.
        QTest::newRow("catch-up cut early resumes like a film")
            << "catchup" << 1 << 0
            << QStringList{"dur 600", "pos 100", "end", "expect opens=2 start=100 cuts=1 ended=0 inplace=1"}
            << QStringList{"SE_CORTO|en 1 de 10 min"} << QStringList{};

        // resumeAt() is a new open at 300 s, so the started state of the first one must not carry
        // over; it returns with the position 301.
        QTest::newRow("catch-up opened again further on: not started until its picture")
            << "catchup" << 1 << 0
            << QStringList{"dur 600",    "pos 200",
                           "resume 300", "expect started=0 opens=2 start=300 inplace=1",
                           "pos 301",    "expect started=1"}
            << QStringList{} << QStringList{};

        // The point 120/600 is saved as the programme is left. The neighbour then opens without a
        // start position, so nothing of the 120 s reaches the channel.
        QTest::newRow("zapping from a catch-up keeps its point and plays the neighbour live")
            << "catchup" << 2 << 0
            << QStringList{"dur 600", "pos 120", "zap 1", "expect index=1 inplace=0 opens=2 start=-"}
            << QStringList{} << QStringList{"120/600"};

        // zap 0 asks for the index that is already current and is not ignored: the programme's
        // point is saved and the channel opens. The end that follows counts as a failure, which
        // shows that the live rules apply again.
        QTest::newRow("its own entry again is the channel live")
            << "catchup" << 2 << 1
            << QStringList{"dur 600", "pos 120",          "zap 0", "expect index=1 inplace=0 opens=2",
                           "end",     "expect failures=1"}
            << QStringList{"CANAL_CAIDO|la transmisión terminó"} << QStringList{"120/600"};

        // 60 s would be enough for both the 12 s limit and a 3 s retry. Neither may open anything
        // once the player is shut down, and the late error adds no report.
        QTest::newRow("nothing after closing")
            << "live" << 1 << 0
            << QStringList{"close", "err Failed to open x", "wait 60000", "expect opens=1"} << QStringList{}
            << QStringList{};
    }

    void scripts() {
        QFETCH(QString, kind);
        QFETCH(int, count);
        QFETCH(int, startIndex);
        QFETCH(QStringList, script);
        QFETCH(QStringList, reports);
        QFETCH(QStringList, progress);

        Run r;
        // Catch-up is not a kind of the list itself: the entries are live channels, and the
        // programme goes to start() as a second argument.
        const bool catchup = kind == QLatin1String("catchup");
        QList<PlayItem> list = items(catchup ? QStringLiteral("live") : kind, count);
        // The callback has to be in place before the list goes to the recovery and before
        // programmeOf() copies an entry, or the saves of that item would go unrecorded.
        for (PlayItem &it : list)
            it.onProgress = [&r](microseconds p, microseconds d) {
                r.progress
                    << QStringLiteral("%1/%2").arg(double(p.count()) / 1e6).arg(double(d.count()) / 1e6);
            };
        // The callback receives content, type, detail and code, in that order. The first two are
        // dropped here, since reportsNameTheContent() checks them.
        r.recovery =
            std::make_unique<PlayerRecovery>(&r.engine, &r.timers, list,
                                             [&r](const QString &, const QString &, const QString &detail,
                                                  const QString &code) { r.reports << code + "|" + detail; });
        connect(r.recovery.get(), &PlayerRecovery::closeRequested, this, [&r] { r.closed = true; });
        connect(r.recovery.get(), &PlayerRecovery::inPlaceEnded, this, [&r] { ++r.ended; });
        if (catchup)
            r.recovery->start(startIndex, programmeOf(list.at(startIndex)));
        else
            r.recovery->start(startIndex);

        for (const QString &line : script) {
            // The first word is the command and the rest of the line, spaces included, is its
            // argument, so an error text needs no quoting. A command without an argument gets an
            // empty text.
            const QString cmd = line.section(' ', 0, 0);
            const QString arg = line.section(' ', 1);
            if (cmd == "pos")
                r.engine.emitPosition(arg.toDouble());
            else if (cmd == "dur")
                r.engine.emitDuration(arg.toDouble());
            else if (cmd == "buf")
                r.engine.emitBuffering(arg == "1");
            else if (cmd == "err")
                r.engine.emitError(arg);
            else if (cmd == "end")
                r.engine.emitEnd();
            else if (cmd == "wait")
                r.timers.advance(arg.toLongLong());
            else if (cmd == "zap")
                r.recovery->open(r.recovery->currentIndex() + arg.toInt());
            else if (cmd == "resume")
                r.recovery->resumeAt(microseconds(qint64(arg.toDouble() * 1e6)));
            else if (cmd == "retry")
                r.recovery->retry();
            else if (cmd == "close")
                r.recovery->shutdown();
            else if (cmd == "expect") {
                // QVERIFY2 and QFAIL leave scripts() at once, so a row stops at its first mismatch
                // and the lists at the end are not compared.
                for (const QString &kv : arg.split(' ', Qt::SkipEmptyParts)) {
                    const QString key = kv.section('=', 0, 0);
                    QVERIFY2(
                        state(r, key) == kv.section('=', 1),
                        qPrintable(QStringLiteral("after \"%1\": %2 is %3").arg(line, key, state(r, key))));
                }
            } else {
                QFAIL(qPrintable("unknown command " + line));
            }
        }
        // Both lists are compared whole, so a report too many, a missing save or a wrong order
        // fails the row even when its expect lines passed.
        QCOMPARE(r.reports, reports);
        QCOMPARE(r.progress, progress);
    }

    // The expected content is the title, joined with a middle dot to the subtitle when there is
    // one: "Serie" and "T1 · E1 · Piloto" for the episode, "Canal 1" and "Noticias" for the
    // programme.
    void reportsNameTheContent_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("content");
        QTest::addColumn<QString>("type");
        QTest::newRow("channel") << "live"
                                 << "Canal 1"
                                 << "vivo";
        QTest::newRow("film") << "movie"
                              << "Película"
                              << "pelicula";
        QTest::newRow("episode") << "serie"
                                 << "Serie · T1 · E1 · Piloto"
                                 << "serie";
        QTest::newRow("programme of the archive") << "catchup"
                                                  << "Canal 1 · Noticias"
                                                  << "catchup";
    }
    // An error straight after the start is the shortest way to a report: nothing has played yet,
    // and channels and on-demand items both report their first failure.
    void reportsNameTheContent() {
        QFETCH(QString, kind);
        QFETCH(QString, content);
        QFETCH(QString, type);
        FakeEngine engine;
        ManualTimers timers;
        QString gotContent, gotType;
        const bool catchup = kind == QLatin1String("catchup");
        const QList<PlayItem> list = items(catchup ? QStringLiteral("live") : kind, 1);
        PlayerRecovery p(&engine, &timers, list,
                         [&](const QString &c, const QString &t, const QString &, const QString &) {
                             gotContent = c;
                             gotType = t;
                         });
        // Without a programme, nullopt gives the plain start. With one, entry 0 stays the current
        // index and the programme plays in its place.
        p.start(0, catchup ? std::optional<PlayItem>(programmeOf(list.first())) : std::nullopt);
        engine.emitError(QStringLiteral("Failed to open x"));
        QCOMPARE(gotContent, content);
        QCOMPARE(gotType, type);
    }

    // The match ignores case, as the upper-case row shows. A text without a known phrase falls
    // back to NO_ARRANCA, even when it speaks of a connection.
    void codigo_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("code");
        QTest::newRow("format") << "Failed to recognize file format."
                                << "PARSING_CONTAINER_UNSUPPORTED";
        QTest::newRow("unrecognized") << "UNRECOGNIZED stream"
                                      << "PARSING_CONTAINER_UNSUPPORTED";
        QTest::newRow("open") << "Failed to open http://x"
                              << "IO_NETWORK_CONNECTION_FAILED";
        QTest::newRow("loading") << "Loading failed for x"
                                 << "IO_NETWORK_CONNECTION_FAILED";
        QTest::newRow("other") << "tcp: Connection refused"
                               << "NO_ARRANCA";
    }
    void codigo() {
        QFETCH(QString, text);
        QFETCH(QString, code);
        QCOMPARE(PlayerRecovery::codigo(text), code);
    }

    // An address reaches up to the next space, so port, path, query and closing dot go with it.
    // Schemes other than http are covered, and a text without an address comes back unchanged.
    void hideUrls_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("hidden");
        QTest::newRow("credentials in the path")
            << "Failed to open http://tv.example:8080/live/juan/clave123/55.ts."
            << "Failed to open [url]";
        QTest::newRow("two addresses") << "a rtmp://x/y b https://u:p@h/q?x=1 c"
                                       << "a [url] b [url] c";
        QTest::newRow("no address") << "cargando más de 10 s"
                                    << "cargando más de 10 s";
    }
    void hideUrls() {
        QFETCH(QString, text);
        QFETCH(QString, hidden);
        QCOMPARE(PlayerRecovery::hideUrls(text), hidden);
    }

    // A decoding error leads to no retry and no report, and still has to be logged. Comparing the
    // whole list also shows that start() writes no line of its own.
    void errorsAreLogged() {
        QStringList lines;
        DebugLog::setSink([&](const QString &l) { lines << l; });
        FakeEngine engine;
        ManualTimers timers;
        PlayerRecovery p(&engine, &timers, items("live", 1), {});
        p.start(0);
        engine.emitError(QStringLiteral("Error decoding audio frame."));
        QCOMPARE(lines, QStringList{QStringLiteral("mpv: Error decoding audio frame.")});
    }

    // onOpened follows the entries chosen, not the opens of the engine. The retry after 3 s raises
    // the engine's count to 2 and leaves opened at 1; open(1) then raises opened to 2.
    void onOpenedOncePerOpenNotOnReconnect() {
        FakeEngine engine;
        ManualTimers timers;
        int opened = 0;
        QList<PlayItem> list = items("live", 2);
        for (auto &it : list)
            it.onOpened = [&] { ++opened; };
        PlayerRecovery p(&engine, &timers, list, {});
        p.start(0);
        QCOMPARE(opened, 1);
        engine.emitError(QStringLiteral("Failed to open x"));
        timers.advance(3000);
        QCOMPARE(engine.opens.size(), 2);
        QCOMPARE(opened, 1);
        p.open(1);
        QCOMPARE(opened, 2);
    }
};

QTEST_GUILESS_MAIN(TstRecovery)
#include "tst_recovery.moc"
