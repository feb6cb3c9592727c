// The guide page's rules, driven without drawing, over a real guide read
// from a small line: the keyboard's moves between programmes, the day
// chooser and "Ahora", the wheel, the row slots, and the programme's panel
// with its buttons for each kind of programme and what they start.

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUrlQuery>
#include <QtTest>

#include "core/await.h"
#include "core/catalog.h"
#include "core/catchup.h"
#include "core/clock.h"
#include "core/debug_log.h"
#include "core/guide.h"
#include "core/guide_table_fetcher.h"
#include "core/kid_rules.h"
#include "core/session.h"
#include "fake_services.h"
#include "player_fakes.h"
#include "raw_http.h"
#include "screens/channel_lineup.h"
#include "screens/guide_controller.h"
#include "screens/guide_row_model.h"
#include "screens/live_controller.h"

using Move = GuideController::Move;
// Channels in the play list and the one it starts on, per live launch.
using LiveLaunches = QList<std::pair<int, int>>;

namespace {

// Monday 16 June 2025, ten past three in the afternoon, local time: no
// change of summer time within a week of it in either hemisphere.
const QDate today(2025, 6, 16);
// Off the half hour on purpose: rounded down it gives 15:00, so a test can tell the programme's
// start from the present moment, and 15:10 falls inside a programme of every channel that has a
// guide.
const QTime nowTime(15, 10);

// A moment of the day `day` days from today, local time.
qint64 at(int day, const char *hhmm) {
    // The day is shifted on the calendar before the local time is attached, so negative days reach
    // back into the archive, and at(8, "00:00") is the midnight that closes the seventh day ahead.
    return QDateTime(today.addDays(day), QTime::fromString(QString::fromLatin1(hhmm), "HH:mm"))
        .toSecsSinceEpoch();
}

// The line's channels: id, number, name, category, programme length in
// minutes (0: no guide), the minute of the hour its programmes start on,
// days of archive.
struct Channel {
    // Serves as stream id, channel number and, behind "ch", as the guide id that joins a stream to
    // its programmes.
    int id;
    const char *name;
    const char *category;
    // Zero leaves the channel out of the XMLTV document and drops its epg_channel_id from the
    // stream list, so both sources agree that it has no guide.
    int minutes;
    // Shifts the whole chain of programmes: with 60 minutes and offset 30 they run 14:30 to 15:30,
    // 15:30 to 16:30 and so on.
    int offset;
    // Zero leaves both archive fields out of the stream's JSON.
    int archive;
};
// The tests count on this order: with no category chosen, row n holds the channel with id n + 1.
// Only Uno has an archive, only Cuatro lacks a guide, and category 2 holds Tres, Cuatro and Siete.
// Changing an entry changes expected rows, counts and times throughout the tests below.
const Channel lineup[] = {
    {1, "Uno", "1", 60, 0, 3},   {2, "Dos", "1", 90, 0, 0},    {3, "Tres", "2", 30, 0, 0},
    {4, "Cuatro", "2", 0, 0, 0}, {5, "Cinco", "1", 120, 0, 0}, {6, "Seis", "1", 60, 30, 0},
    {7, "Siete", "2", 45, 0, 0}, {8, "Ocho", "1", 60, 0, 0},
};

// Written in UTC with its offset spelled out, so the guide is read as the same instants whatever
// time zone the tests run in.
QByteArray xmltvTime(qint64 t) {
    return QDateTime::fromSecsSinceEpoch(t, Qt::UTC).toString("yyyyMMddHHmmss").toLatin1() + " +0000";
}

// The local start time goes into the title, so comparing a title such as "Uno 15:00" also proves
// which programme was found.
QString titleOf(const Channel &c, qint64 start) {
    return QString::fromLatin1(c.name) + QLatin1Char(' ') +
           QDateTime::fromSecsSinceEpoch(start).toString("HH:mm");
}

// Every channel with a guide: programmes back to back from three days
// before today to the end of the seventh day after it.
QByteArray guideDocument() {
    QByteArray out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<tv>\n";
    for (const Channel &c : lineup)
        if (c.minutes > 0) out += "<channel id=\"ch" + QByteArray::number(c.id) + "\"/>\n";
    // This end bounds the starts, not the stops: the last programme of Seis starts at 23:30 on the
    // seventh day and runs to 00:30, past this moment.
    const qint64 end = at(8, "00:00");
    for (const Channel &c : lineup) {
        // Needed for more than tidiness: with a length of zero the loop below would step by
        // nothing and never end.
        if (c.minutes == 0) continue;
        // Steps in seconds from midnight of the first day. The lengths used all divide a day
        // evenly, so each channel repeats the same hours daily: Dos, in steps of 90 minutes,
        // starts its eleventh programme at 15:00, and Siete, in steps of 45, has one at 19:30.
        for (qint64 t = at(-3, "00:00") + c.offset * 60; t < end; t += c.minutes * 60) {
            const QByteArray title = titleOf(c, t).toUtf8();
            // The description is the title behind "Sobre ", which lets the tests work out the
            // expected text from the title alone.
            out += "<programme channel=\"ch" + QByteArray::number(c.id) + "\" start=\"" + xmltvTime(t) +
                   "\" stop=\"" + xmltvTime(t + c.minutes * 60) + "\"><title>" + title +
                   "</title><desc>Sobre " + title + "</desc></programme>\n";
        }
    }
    return out + "</tv>\n";
}

QByteArray liveStreams() {
    QByteArray out = "[";
    for (const Channel &c : lineup) {
        // More than the opening bracket in the buffer means a channel was already written, so the
        // comma goes between entries and never before the first.
        if (out.size() > 1) out += ',';
        out += "{\"stream_id\":" + QByteArray::number(c.id) + ",\"num\":" + QByteArray::number(c.id) +
               ",\"name\":\"" + c.name + "\",\"category_id\":\"" + c.category + "\"";
        // Must match the channel ids written by guideDocument, or the stream would find no
        // programmes in the guide.
        if (c.minutes > 0) out += ",\"epg_channel_id\":\"ch" + QByteArray::number(c.id) + "\"";
        if (c.archive > 0)
            out += ",\"tv_archive\":1,\"tv_archive_duration\":" + QByteArray::number(c.archive);
        out += "}";
    }
    return out + "]";
}

// A small line: its sign-in, its channels in two categories and its guide.
class Line {
public:
    // The order of these members matters. They are destroyed from the last to the first, so the
    // catch-up, guide, catalogue and session go before the server, preferences, credentials and
    // folder they were given.
    RawHttp server;
    MemoryPreferences prefs;
    MemoryCredentials creds;
    QTemporaryDir root;
    std::unique_ptr<Session> session;
    std::unique_ptr<Catalog> catalog;
    std::unique_ptr<Guide> guide;
    std::unique_ptr<Catchup> catchup;

    // Signs in and loads everything before returning. Each step waits for the one before it: the
    // catalogue needs a session that is signed in, and the guide is built over the loaded
    // catalogue.
    Line() {
        const QByteArray document = guideDocument();
        const QByteArray streams = liveStreams();
        // The documents are captured by value because the handler goes on answering after the
        // constructor has returned. Requests are told apart first by path, for the XMLTV guide,
        // and then by the action in the query.
        server.handler = [document, streams](const QUrl &target, const QByteArray &) {
            if (target.path() == QLatin1String("/xmltv.php"))
                return RawHttp::Reply{RawHttp::response(200,
                                                        "Content-Type: application/xml\r\nContent-Length: " +
                                                            QByteArray::number(document.size()) + "\r\n",
                                                        document)};
            const QString action = QUrlQuery(target).queryItemValue(QStringLiteral("action"));
            // A request without an action is the sign-in, and auth 1 accepts it whatever the name
            // and password.
            if (action.isEmpty()) return RawHttp::Reply{RawHttp::ok(R"({"user_info":{"auth":1}})")};
            if (action == QLatin1String("get_live_categories"))
                return RawHttp::Reply{RawHttp::ok(
                    R"([{"category_id":"1","category_name":"Noticias"},{"category_id":"2","category_name":"Infantil"}])")};
            if (action == QLatin1String("get_live_streams")) return RawHttp::Reply{RawHttp::ok(streams)};
            // A channel's own table is always empty here, so asking for Cuatro's programmes gets a
            // proper answer with nothing in it, and the page can settle on its text for no guide.
            if (action == QLatin1String("get_simple_data_table"))
                return RawHttp::Reply{RawHttp::ok(R"({"epg_listings":[]})")};
            // Any other list the app asks for is valid JSON and empty.
            return RawHttp::Reply{RawHttp::ok("[]")};
        };
        session = std::make_unique<Session>(nullptr, &prefs, &creds);
        awaitSync(session->login("ana", "secreto", server.base()));
        catalog = std::make_unique<Catalog>(session.get());
        // Both caches live in the temporary folder, so a run starts with nothing saved and leaves
        // nothing behind.
        catalog->setCacheRoot(root.filePath("cache"));
        awaitSync(catalog->ensureLoaded());
        guide = std::make_unique<Guide>(session.get(), catalog.get());
        guide->setCacheRoot(root.filePath("guide"));
        awaitSync(guide->ensureLoaded());
        catchup = std::make_unique<Catchup>(session.get(), catalog.get(), nullptr, &prefs);
    }
};

// What the launchers were asked to play.
struct Launches {
    // One pair per launch: {8, 1} means the full list of eight channels, starting on the second.
    LiveLaunches live;                                       // channels in the list, start index
    QList<std::tuple<qint64, qint64, qint64, bool>> catchup; // stream, start, stop, resume
    // What the fake catch-up launcher answers. It is read when the launch happens, so a test sets
    // it before pressing the button.
    Playback::CatchupOutcome outcome = Playback::CatchupOutcome::played;
};

// Gives the labels in the order of the buttons, so one comparison checks which are offered, their
// wording and their order.
QStringList texts(const QList<GuideDetail::Action> &actions) {
    QStringList out;
    for (const auto &a : actions)
        out << a.text;
    return out;
}

} // namespace

// Runs the guide controller against one signed-in line that is loaded once and shared by all
// tests, while each data row gets a fresh controller from make(). Launches are recorded rather
// than played. Whatever a test changes in the shared stores, such as resume points or kid rules,
// outlives its controller, so the test has to put it back itself.
class TstGuidePage : public QObject {
    Q_OBJECT

    std::unique_ptr<Line> m_line;
    // Written by the launchers that make() installs, and emptied by init() before every test and
    // every data row.
    Launches m_launches;

    // A controller over the line at ten past three, three hours and three
    // rows on screen.
    std::unique_ptr<GuideController> make() {
        // Returns a controller ready for use: sized, connected to the shared stores and with
        // recording launchers. It opens at the test clock's now, so each caller starts from the
        // state that opensAtNow checks.
        auto guide = std::make_unique<GuideController>();
        // The width is given in pixels: 180 minutes times the pixels of one minute makes the view
        // three hours long, 14:30 to 17:30 when it opens.
        guide->setTimeWidth(3 * 60 * GuideController::pixelsPerMinuteValue);
        guide->setPageRows(3);
        guide->setStores(m_line->catalog.get(), nullptr, m_line->guide.get(), m_line->catchup.get());
        // Both launchers write to the fixture, so they are valid only while the test object lives.
        // They finish at once, without anything being played.
        guide->setLaunchers(
            [this](QList<LiveChannel> channels, int index) -> QCoro::Task<> {
                m_launches.live.append({int(channels.size()), index});
                co_return;
            },
            [this](LiveChannel channel, CatchupProgramme p, QString,
                   bool resume) -> QCoro::Task<Playback::CatchupOutcome> {
                m_launches.catchup.append({channel.id, p.start, p.stop, resume});
                // The outcome goes back to the controller, which uses it to decide whether the
                // panel must say that the programme is gone.
                co_return m_launches.outcome;
            });
        return guide;
    }

private slots:
    // The clock is fixed before the line is built, so the stores are loaded under the same date
    // the generated programmes surround.
    void initTestCase() {
        DebugLog::setSink([](const QString &) {});
        Clock::setForTest([] { return QDateTime(today, nowTime); });
        m_line = std::make_unique<Line>();
        QCOMPARE(m_line->guide->status(), GuideStatus::ready);
        // Eight channels less Cuatro, which the XMLTV document does not mention.
        QCOMPARE(m_line->guide->channelCount(), 7);
    }
    void cleanupTestCase() {
        // The stores go first, while the fixed clock is still in place; only then are the real
        // clock and the log's own sink restored.
        m_line.reset();
        Clock::setForTest({});
        DebugLog::setSink(nullptr);
    }
    // Qt Test calls this before each data row too, so launches and the chosen outcome do not leak
    // from one row to the next.
    void init() { m_launches = {}; }

    // The page opens at now: half an hour before the half hour, the first
    // channel's programme on air focused, the days of the archive back and
    // seven ahead in the chooser.
    void opensAtNow() {
        const auto guide = make();
        QCOMPARE(guide->channelCount(), 8);
        // 15:10 goes down to 15:00, and half an hour less gives 14:30; three hours of width put
        // the end at 17:30.
        QCOMPARE(guide->viewStart(), at(0, "14:30"));
        QCOMPARE(guide->viewEnd(), at(0, "17:30"));
        QCOMPARE(guide->focusRow(), 0);
        QCOMPARE(guide->focusStart(), at(0, "15:00"));
        QCOMPARE(guide->daysBack(), 3);
        // Three days back, today and seven ahead. Today's index therefore equals daysBack(), and
        // yesterday and tomorrow sit on either side of it.
        QCOMPARE(guide->days().size(), 11);
        QCOMPARE(guide->days().at(2).toMap().value("label").toString(), QString("Ayer"));
        QCOMPARE(guide->days().at(3).toMap().value("label").toString(), QString("Hoy"));
        QCOMPARE(guide->days().at(4).toMap().value("label").toString(), QString("Mañana"));
        QCOMPARE(guide->dayIndex(), 3);
        QCOMPARE(guide->rulerDay(), QString("Hoy"));
        const QVariantList ruler = guide->ruler();
        // One label each half hour makes six in three hours. The last is 17:00, since 17:30 is the
        // end of the view and does not belong to it.
        QCOMPARE(ruler.size(), 6);
        QCOMPARE(ruler.first().toMap().value("label").toString(), QString("14:30"));
        QCOMPARE(ruler.last().toMap().value("label").toString(), QString("17:00"));
    }

    // The keyboard, from the opening state. Up and down keep the time
    // position; left and right go from programme to programme and bring
    // the hours along when one is not shown enough; a row without a guide
    // moves the hours.
    void keyboardMoves_data() {
        QTest::addColumn<QList<int>>("keys");
        QTest::addColumn<int>("row");
        QTest::addColumn<qint64>("focusStart"); // -1: the row has nothing there
        QTest::addColumn<qint64>("viewStart");
        QTest::addColumn<int>("topRow");
        // Short names keep each sequence of keys on one line in the table below.
        const int l = Qt::Key_Left, r = Qt::Key_Right, u = Qt::Key_Up, d = Qt::Key_Down;
        const int pu = Qt::Key_PageUp, pd = Qt::Key_PageDown, home = Qt::Key_Home, end = Qt::Key_End;
        QTest::newRow("right, in view") << QList<int>{r} << 0 << at(0, "16:00") << at(0, "14:30") << 0;
        // The 17:00 programme would show only its first half hour before 17:30, so the view moves
        // to begin with it.
        QTest::newRow("right twice: the hours follow")
            << QList<int>{r, r} << 0 << at(0, "17:00") << at(0, "17:00") << 0;
        // The 14:00 programme shows only its second half from 14:30, so the view goes back to its
        // start.
        QTest::newRow("left: half shown, the hours follow")
            << QList<int>{l} << 0 << at(0, "14:00") << at(0, "14:00") << 0;
        QTest::newRow("down: what airs at now")
            << QList<int>{d} << 1 << at(0, "15:00") << at(0, "14:30") << 0;
        // Dos runs from 15:00 to 16:30, so the programme covering 16:00 has an earlier start than
        // the one just left.
        QTest::newRow("right then down keeps 16:00")
            << QList<int>{r, d} << 1 << at(0, "15:00") << at(0, "14:30") << 0;
        // The position kept is 16:00, not the 15:00 start of the programme crossed on Dos;
        // otherwise the focus on Tres would land on 15:00.
        QTest::newRow("right then two down: 16:00 on the third")
            << QList<int>{r, d, d} << 2 << at(0, "16:00") << at(0, "14:30") << 0;
        // The fourth row does not fit in a page of three, so the list scrolls by one and shows
        // rows 1 to 3.
        QTest::newRow("down to a channel without guide")
            << QList<int>{d, d, d} << 3 << qint64(-1) << at(0, "14:30") << 1;
        // Without programmes to step through, left moves the view by half an hour, from 14:30 to
        // 14:00, and the focus stays on the row.
        QTest::newRow("left on it moves the hours")
            << QList<int>{d, d, d, l} << 3 << qint64(-1) << at(0, "14:00") << 1;
        // The time position survives the empty row: Cinco's 14:00 to 16:00 covers 15:10. The hours
        // stay put although its start is out of view, as an hour and a half of it is shown.
        QTest::newRow("down past it") << QList<int>{d, d, d, d} << 4 << at(0, "14:00") << at(0, "14:30") << 2;
        QTest::newRow("up at the top stays") << QList<int>{u} << 0 << at(0, "15:00") << at(0, "14:30") << 0;
        // Focus and top row both move by the page of three, which lands on Cuatro.
        QTest::newRow("page down") << QList<int>{pd} << 3 << qint64(-1) << at(0, "14:30") << 3;
        // The focus reaches row 6, but the top row stops at 5, the last that still fills a page: 8
        // channels less 3 rows.
        QTest::newRow("page down twice, the list ends")
            << QList<int>{pd, pd} << 6 << at(0, "15:00") << at(0, "14:30") << 5;
        QTest::newRow("page down, page up")
            << QList<int>{pd, pu} << 0 << at(0, "15:00") << at(0, "14:30") << 0;
        // A third page would give row 9, so the focus is held at the last row, 7.
        QTest::newRow("page down thrice: the last channel")
            << QList<int>{pd, pd, pd} << 7 << at(0, "15:00") << at(0, "14:30") << 5;
        // The view stops at the midnight after the seventh day, so its three hours begin at 21:00
        // and not at the programme's own 23:00.
        QTest::newRow("end: the channel's last")
            << QList<int>{end} << 0 << at(7, "23:00") << at(7, "21:00") << 0;
        QTest::newRow("home: the channel's first")
            << QList<int>{home} << 0 << at(-3, "00:00") << at(-3, "00:00") << 0;
        QTest::newRow("home, left: nothing before")
            << QList<int>{home, l} << 0 << at(-3, "00:00") << at(-3, "00:00") << 0;
        // Seis ends its last programme at 00:30, yet the view still ends at midnight: the limit is
        // the day, not the programme.
        QTest::newRow("end on a channel that starts on the half hour")
            << QList<int>{d, d, d, d, d, end} << 5 << at(7, "23:30") << at(7, "21:00") << 3;
    }
    void keyboardMoves() {
        QFETCH(QList<int>, keys);
        QFETCH(int, row);
        QFETCH(qint64, focusStart);
        QFETCH(qint64, viewStart);
        QFETCH(int, topRow);
        const auto guide = make();
        // A key counts as handled even when nothing can move, as with up on the first row or left
        // on the first programme.
        for (int key : keys)
            QVERIFY(guide->handleKey(key));
        QCOMPARE(guide->focusRow(), row);
        QCOMPARE(guide->focusStart(), focusStart);
        QCOMPARE(guide->viewStart(), viewStart);
        QCOMPARE(guide->topRow(), topRow);
        // The focused programme is on screen.
        QVERIFY(guide->focusRow() >= guide->topRow() &&
                guide->focusRow() < guide->topRow() + guide->pageRows());
        // Nothing is focused on a row without programmes. Where there is a programme it must
        // overlap the view; touching an edge, such as stopping exactly at the view's start, is not
        // enough.
        if (guide->focused()) {
            QVERIFY(guide->focused()->stop > guide->viewStart());
            QVERIFY(guide->focused()->start < guide->viewEnd());
        }
    }

    // The day chooser keeps the hour of the day, "Ahora" comes back to now,
    // and the wheel scrolls channels or, with Shift, the hours.
    void daysNowAndWheel_data() {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<int>("dayIndex");
        QTest::addColumn<qint64>("viewStart");
        QTest::addColumn<int>("focusRow");
        QTest::addColumn<qint64>("focusStart");
        QTest::addColumn<int>("topRow");
        // Index 4 is one day after today's 3. Only the date changes: 14:30 stays the start of the
        // view and 15:00 the focused programme.
        QTest::newRow("tomorrow") << QStringList{"day 4"} << 4 << at(1, "14:30") << 0 << at(1, "15:00") << 0;
        QTest::newRow("the archive's first day")
            << QStringList{"day 0"} << 0 << at(-3, "14:30") << 0 << at(-3, "15:00") << 0;
        QTest::newRow("the last day")
            << QStringList{"day 10"} << 10 << at(7, "14:30") << 0 << at(7, "15:00") << 0;
        // Valid indexes run from 0 to 10, so 11 is ignored and everything stays as it opened.
        QTest::newRow("not a day") << QStringList{"day 11"} << 3 << at(0, "14:30") << 0 << at(0, "15:00")
                                   << 0;
        QTest::newRow("tomorrow, then now")
            << QStringList{"day 4", "now"} << 3 << at(0, "14:30") << 0 << at(0, "15:00") << 0;
        QTest::newRow("the end, then now")
            << QStringList{"key end", "now"} << 3 << at(0, "14:30") << 0 << at(0, "15:00") << 0;
        // The two moves right take Dos to 16:30 and then 18:00; "now" brings back the time but
        // leaves the row at 1.
        QTest::newRow("now keeps the channel") << QStringList{"key down", "key right", "key right", "now"}
                                               << 3 << at(0, "14:30") << 1 << at(0, "15:00") << 0;
        // A notch is 120 units and scrolls a page of three rows. Row 0 leaves the screen, so the
        // focus goes along to row 3, Cuatro, which has no programme to focus.
        QTest::newRow("wheel down a notch")
            << QStringList{"wheel 0 -120 0"} << 3 << at(0, "14:30") << 3 << qint64(-1) << 3;
        QTest::newRow("wheel up at the top")
            << QStringList{"wheel 0 120 0"} << 3 << at(0, "14:30") << 0 << at(0, "15:00") << 0;
        // Touchpads and fine wheels send less than a notch at a time; the 60 units are kept until
        // the next event completes them.
        QTest::newRow("half a notch does nothing yet")
            << QStringList{"wheel 0 -60 0"} << 3 << at(0, "14:30") << 0 << at(0, "15:00") << 0;
        QTest::newRow("two halves make a notch")
            << QStringList{"wheel 0 -60 0", "wheel 0 -60 0"} << 3 << at(0, "14:30") << 3 << qint64(-1) << 3;
        QTest::newRow("shift: a quarter of an hour later")
            << QStringList{"wheel 0 -120 shift"} << 3 << at(0, "14:45") << 0 << at(0, "15:00") << 0;
        // Two notches sideways with a positive sign go back two quarters of an hour, from 14:30 to
        // 14:00, without needing Shift.
        QTest::newRow("sideways wheel: earlier")
            << QStringList{"wheel 240 0 0"} << 3 << at(0, "14:00") << 0 << at(0, "15:00") << 0;
        // Four notches make one hour, so the view starts at 15:30. The 15:00 programme still shows
        // its second half, which is enough to keep the focus.
        QTest::newRow("the hours leave the focus behind")
            << QStringList{"wheel 0 -480 shift"} << 3 << at(0, "15:30") << 0 << at(0, "15:00") << 0;
        // Six notches move the view to 16:00, exactly where the 15:00 programme stops. It is out
        // of view, so the focus passes to the next.
        QTest::newRow("and further: the focus follows")
            << QStringList{"wheel 0 -720 shift"} << 3 << at(0, "16:00") << 0 << at(0, "16:00") << 0;
    }
    void daysNowAndWheel() {
        QFETCH(QStringList, steps);
        QFETCH(int, dayIndex);
        QFETCH(qint64, viewStart);
        QFETCH(int, focusRow);
        QFETCH(qint64, focusStart);
        QFETCH(int, topRow);
        const auto guide = make();
        for (const QString &step : steps) {
            // Each step is a word and its arguments: "day" with an index, "now", "key" with a
            // direction, or "wheel" with the sideways amount, the vertical amount and "shift" or
            // 0. A direction other than "end" or "down" is taken as right.
            const QStringList w = step.split(' ');
            if (w[0] == "day")
                guide->chooseDay(w[1].toInt());
            else if (w[0] == "now")
                guide->jumpToNow();
            else if (w[0] == "key")
                guide->move(w[1] == "end" ? Move::end : w[1] == "down" ? Move::down : Move::right);
            else if (w[0] == "wheel")
                guide->wheel(w[1].toInt(), w[2].toInt(), w[3] == "shift" ? int(Qt::ShiftModifier) : 0);
        }
        QCOMPARE(guide->dayIndex(), dayIndex);
        QCOMPARE(guide->viewStart(), viewStart);
        QCOMPARE(guide->focusRow(), focusRow);
        QCOMPARE(guide->focusStart(), focusStart);
        QCOMPARE(guide->topRow(), topRow);
    }

    // A category shows its channels from the top; the row slots follow
    // the channels and hours on screen, and a block that stays in view
    // keeps its place while the hours move.
    void categoriesAndRows() {
        const auto guide = make();
        // Declared after the controller they point to, so they are destroyed before it.
        GuideRowModel first, second, beyond;
        // Slots count from the top row. With three rows on the page, slot 3 is the one just below
        // them, which must still be filled from the list.
        for (auto [model, slot] : {std::pair{&first, 0}, {&second, 1}, {&beyond, 3}}) {
            model->setController(guide.get());
            model->setSlot(slot);
        }
        QCOMPARE(first.name(), QString("Uno"));
        QCOMPARE(first.count(), 4); // 14:00, 15:00, 16:00, 17:00
        QCOMPARE(first.cells().first().programme.title, QString("Uno 14:00"));
        // The 14:00 programme is over at 15:10, so it is past; the 15:00 one is on air and is not
        // marked as archive although the channel keeps one.
        QVERIFY(first.cells().at(0).past && !first.cells().at(0).onAir);
        QVERIFY(first.cells().at(0).archive); // Uno keeps three days
        QVERIFY(first.cells().at(1).onAir && !first.cells().at(1).archive);
        QCOMPARE(first.data(first.index(1), GuideRowModel::HoursRole).toString(), QString("15:00 – 16:00"));
        QVERIFY(!second.cells().at(0).archive); // Dos has no archive
        QVERIFY(beyond.present());
        QCOMPARE(beyond.name(), QString("Cuatro"));
        QCOMPARE(beyond.count(), 0);
        // The text appears only once the panel's empty table has arrived, so the check has to let
        // the event loop run.
        QTRY_COMPARE(beyond.placeholder(), GuideDetail::noGuideText);
        QVERIFY(m_line->guide->tables()->started() > 0); // asked of the panel for it

        // The spies tell a small change from a rebuild: a reset would make a view recreate every
        // block, even those that stay on screen.
        QSignalSpy removed(&first, &QAbstractItemModel::rowsRemoved);
        QSignalSpy reset(&first, &QAbstractItemModel::modelReset);
        // One hour later the 14:00 block leaves and an 18:00 block enters. The count stays at
        // four, with a single removal and no reset.
        guide->scrollTime(GuideController::halfHour * 2); // 15:30 to 18:30
        QCOMPARE(first.cells().first().programme.title, QString("Uno 15:00"));
        QCOMPARE(first.count(), 4);
        QCOMPARE(removed.size(), 1);
        QCOMPARE(reset.size(), 0);

        guide->selectCategory("2");
        QCOMPARE(guide->channelCount(), 3);
        QCOMPARE(guide->topRow(), 0);
        QCOMPARE(guide->focusRow(), 0);
        QCOMPARE(first.name(), QString("Tres"));
        QCOMPARE(second.name(), QString("Cuatro"));
        // The category has three channels, for slots 0 to 2, so slot 3 has no channel and must
        // drop the one it showed.
        QVERIFY(!beyond.present());
        QCOMPARE(beyond.count(), 0);
        // No favourites store was given to the controller, so this list is empty and stands for
        // the page with no channels.
        guide->selectCategory(ChannelLineup::favId);
        QCOMPARE(guide->channelCount(), 0);
        QCOMPARE(guide->emptyIcon(), QString("star_border"));
        // With no panel open, Escape is left unhandled so that whoever holds the page can use it.
        QVERIFY(!guide->handleKey(Qt::Key_Escape));
        guide->move(Move::down); // nothing to move through
    }

    // A kids profile sees the guide of the channels its rules let through,
    // as on the Live TV page, and the whole line again when it leaves.
    void kidsRules() {
        const auto guide = make();
        // Set after the controller exists, which checks that an open guide follows the change. An
        // empty configuration means the default rules, and those let through only the category
        // "Infantil".
        m_line->catalog->setKidRules(KidRules::fromConfig(Json::object()));
        QStringList names;
        for (const LiveChannel &c : guide->channels())
            names << c.name;
        QCOMPARE(names, (QStringList{"Tres", "Cuatro", "Siete"}));
        QCOMPARE(guide->categories().size(), 3); // all, favourites, Infantil
        QCOMPARE(guide->categories().last().toMap().value("name").toString(), QString("Infantil"));
        QCOMPARE(guide->focusStart(), at(0, "15:00")); // Tres 15:00, on air
        // The catalogue is shared, so leaving the rules on would give the later tests three
        // channels instead of eight.
        m_line->catalog->setKidRules(std::nullopt);
        QCOMPARE(guide->channelCount(), 8);
    }

    // The panel of each kind of programme: its texts and its buttons.
    void programmePanel_data() {
        QTest::addColumn<int>("row");
        // Any moment inside the programme, not its start: 15:10 on the first row finds the one
        // that began at 15:00.
        QTest::addColumn<qint64>("at");
        QTest::addColumn<qint64>("resumeMinutes"); // 0: none
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("when");
        QTest::addColumn<QString>("length");
        QTest::addColumn<QString>("note");
        // True only for a past programme that can still be played from the archive; one on air has
        // it false even when it can be watched from its start.
        QTest::addColumn<bool>("archive");
        QTest::addColumn<QStringList>("buttons");
        QTest::newRow("on air, with archive") << 0 << at(0, "15:10") << qint64(0) << "Uno 15:00"
                                              << "Hoy 15:00 – 16:00"
                                              << "1 h"
                                              << "" << false << QStringList{"Ver ahora", "Desde el inicio"};
        QTest::newRow("on air, no archive") << 1 << at(0, "15:10") << qint64(0) << "Dos 15:00"
                                            << "Hoy 15:00 – 16:30"
                                            << "1 h 30 min"
                                            << "" << false << QStringList{"Ver ahora"};
        QTest::newRow("past, in the archive") << 0 << at(0, "13:20") << qint64(0) << "Uno 13:00"
                                              << "Hoy 13:00 – 14:00"
                                              << "1 h"
                                              << "" << true << QStringList{"Ver"};
        // The saved point adds a button and puts it first, without taking away the one that plays
        // from the beginning.
        QTest::newRow("past, left part way") << 0 << at(-1, "21:05") << qint64(12) << "Uno 21:00"
                                             << "Ayer 21:00 – 22:00"
                                             << "1 h"
                                             << "" << true << QStringList{"Continuar (12 min)", "Ver"};
        // Three days before now is Friday at 15:10, so a programme of that morning has already
        // left the archive, even though the guide still lists it.
        QTest::newRow("past, older than the archive")
            << 0 << at(-3, "10:00") << qint64(0) << "Uno 10:00"
            << "Viernes 13 10:00 – 11:00"
            << "1 h" << GuideDetail::outsideText << false << QStringList{"Ver en vivo"};
        QTest::newRow("past, a channel without archive")
            << 2 << at(0, "09:00") << qint64(0) << "Tres 09:00"
            << "Hoy 09:00 – 09:30"
            << "30 min" << GuideDetail::noArchiveText << false << QStringList{"Ver en vivo"};
        // Siete's steps of 45 minutes put 20:00 inside the programme from 19:30 to 20:15.
        QTest::newRow("to come") << 6 << at(1, "20:00") << qint64(0) << "Siete 19:30"
                                 << "Mañana 19:30 – 20:15"
                                 << "45 min"
                                 << "" << false << QStringList{"Ver en vivo"};
        // With no programme to describe, the channel's name takes the place of the title, and the
        // hours and length stay empty.
        QTest::newRow("a channel without guide")
            << 3 << at(0, "15:10") << qint64(0) << "Cuatro"
            << ""
            << "" << GuideDetail::noGuideText << false << QStringList{"Ver ahora"};
    }
    void programmePanel() {
        QFETCH(int, row);
        // From here on the name is the fetched moment and hides the helper function at().
        QFETCH(qint64, at);
        QFETCH(qint64, resumeMinutes);
        QFETCH(QString, title);
        QFETCH(QString, when);
        QFETCH(QString, length);
        QFETCH(QString, note);
        QFETCH(bool, archive);
        QFETCH(QStringList, buttons);
        const auto guide = make();
        const auto p = m_line->guide->programmeAt(guide->channels().at(row).id, at);
        // The point is saved before the panel opens, because the buttons are chosen from what is
        // stored then. The rows that ask for one all have a programme, so p can be read.
        if (resumeMinutes > 0)
            m_line->catchup->resumes()->save({guide->channels().at(row).id, p->start, p->stop},
                                             std::chrono::minutes(resumeMinutes));
        guide->openAt(row, at);
        GuideDetail *detail = guide->detail();
        QVERIFY(detail->isOpen());
        QCOMPARE(guide->focusRow(), row);
        QCOMPARE(detail->title(), title);
        QCOMPARE(detail->channelName(), guide->channels().at(row).name);
        QCOMPARE(detail->when(), when);
        QCOMPARE(detail->length(), length);
        QCOMPARE(detail->note(), note);
        QCOMPARE(detail->archive(), archive);
        QCOMPARE(texts(detail->actionList()), buttons);
        // The description is read apart.
        if (p) QTRY_COMPARE(detail->description(), "Sobre " + title);
        // Also checked for the channel without a guide, where no description is ever awaited and
        // the panel must not look busy.
        QVERIFY(!detail->descriptionLoading());
        // Keys do not move the grid under the panel; Escape closes it.
        QVERIFY(!guide->handleKey(Qt::Key_Down));
        QCOMPARE(guide->focusRow(), row);
        QVERIFY(guide->handleKey(Qt::Key_Escape));
        QVERIFY(!detail->isOpen());
        // Resume points are kept in the shared catch-up, and one left here would add a button in
        // later tests.
        if (resumeMinutes > 0) m_line->catchup->resumes()->remove(guide->channels().at(row).id, p->start);
    }

    // What each button starts: the channel live on the guide's list, or the
    // programme from the archive from its start or its resume point; one
    // the archive no longer has says so and offers the channel live.
    void panelButtons_data() {
        QTest::addColumn<int>("row");
        QTest::addColumn<qint64>("at");
        QTest::addColumn<QString>("action");
        QTest::addColumn<bool>("gone");
        QTest::addColumn<LiveLaunches>("live");
        // Whether the archive launcher is called at all, which includes the case where it then
        // answers that the programme is gone.
        QTest::addColumn<bool>("catchup");
        QTest::addColumn<bool>("resume");
        QTest::newRow("ver ahora") << 1 << at(0, "15:10") << GuideDetail::live << false
                                   << LiveLaunches{{8, 1}} << false << false;
        QTest::newRow("desde el inicio")
            << 0 << at(0, "15:10") << GuideDetail::fromStart << false << LiveLaunches{} << true << false;
        QTest::newRow("ver, from the archive")
            << 0 << at(0, "11:10") << GuideDetail::watch << false << LiveLaunches{} << true << false;
        QTest::newRow("continuar") << 0 << at(0, "11:10") << GuideDetail::resume << false << LiveLaunches{}
                                   << true << true;
        // The launch is attempted and recorded; only its answer shows that the programme is no
        // longer there.
        QTest::newRow("gone from the archive")
            << 0 << at(0, "11:10") << GuideDetail::watch << true << LiveLaunches{} << true << false;
        // Dos has no archive, so its panel never offers this button, and asking for it by name
        // must start nothing.
        QTest::newRow("a button it does not offer")
            << 1 << at(0, "11:10") << GuideDetail::watch << false << LiveLaunches{} << false << false;
    }
    void panelButtons() {
        QFETCH(int, row);
        QFETCH(qint64, at);
        QFETCH(QString, action);
        QFETCH(bool, gone);
        QFETCH(LiveLaunches, live);
        QFETCH(bool, catchup);
        QFETCH(bool, resume);
        const auto guide = make();
        const qint64 id = guide->channels().at(row).id;
        const auto p = m_line->guide->programmeAt(id, at);
        QVERIFY(p);
        // Without a saved point the panel would not offer to continue, and the action would be
        // ignored.
        if (action == GuideDetail::resume)
            m_line->catchup->resumes()->save({id, p->start, p->stop}, std::chrono::minutes(20));
        m_launches.outcome = gone ? Playback::CatchupOutcome::gone : Playback::CatchupOutcome::played;
        guide->openAt(row, at);
        guide->act(action);
        // Launches pass through coroutines, so the list is given time to fill. When nothing live
        // is expected it matches at once, and the next check looks at the archive launches.
        QTRY_COMPARE(m_launches.live, live);
        QCOMPARE(m_launches.catchup.size(), catchup ? 1 : 0);
        // The start and stop passed on are the programme's whole span even when resuming; only the
        // flag tells the two cases apart.
        if (catchup) QCOMPARE(m_launches.catchup.first(), std::make_tuple(id, p->start, p->stop, resume));
        QVERIFY(guide->detail()->isOpen());
        QCOMPARE(guide->detail()->note() == GuideDetail::goneText, gone);
        // After the failure the panel drops the archive buttons. Going live from it starts on
        // index 0, because the row that tests this is Uno's.
        if (gone) {
            QCOMPARE(texts(guide->detail()->actionList()), QStringList{"Ver en vivo"});
            guide->act(GuideDetail::live);
            QTRY_COMPARE(m_launches.live, (LiveLaunches{{8, 0}}));
        }
        m_line->catchup->resumes()->remove(id, p->start);
    }

    // The Live TV page's preview takes a channel's programmes from the
    // guide when it has the channel, and from the panel's short guide
    // otherwise; what can be played again from the archive is marked.
    void livePreviewReadsTheGuide_data() {
        QTest::addColumn<int>("streamId");
        QTest::addColumn<bool>("fromGuide");
        QTest::addColumn<QString>("title");
        QTest::addColumn<bool>("replay");
        QTest::newRow("in the guide, with archive") << 1 << true << "Uno 15:00" << true;
        QTest::newRow("in the guide, no archive") << 2 << true << "Dos 15:00" << false;
        QTest::newRow("not in the guide") << 4 << false << "Del panel" << false;
    }
    void livePreviewReadsTheGuide() {
        QFETCH(int, streamId);
        QFETCH(bool, fromGuide);
        QFETCH(QString, title);
        QFETCH(bool, replay);
        // Declared before the controller that uses it, so it is still there when the controller is
        // destroyed.
        ManualTimers timers;
        LiveController live;
        live.setStores(m_line->catalog.get(), nullptr, m_line->session.get());
        live.setGuide(m_line->guide.get());
        live.setTimers(&timers);
        // The fake engine is handed to the parent it is given, which then deletes it as any Qt
        // child.
        live.setEngineFactory([](QObject *parent) {
            auto *e = new FakeEngine;
            e->setParent(parent);
            return e;
        });
        QList<qint64> asked;
        // Stands in for the panel's short guide and notes each channel asked for, so the test can
        // tell which source was used and not only what was shown.
        live.setGuideFetcher([&asked](qint64 id) -> QCoro::Task<QList<EpgEntry>> {
            asked << id;
            // Covers 15:10, so this entry counts as on air just like the guide's own programmes.
            co_return QList<EpgEntry>{
                {"Del panel", "", QDateTime(today, QTime(15, 0)), QDateTime(today, QTime(16, 0))}};
        });
        // The row is looked up by id rather than assumed from the order; every id in the table is
        // one of the line's channels, so the search finds it.
        int row = 0;
        while (live.shown().at(row).id != streamId)
            ++row;
        live.previewRow(row);
        QTRY_VERIFY(!live.guideLoading() && !live.guideEmpty());
        // Holds both ways: a channel of the guide must not be asked of the panel, and Cuatro must
        // be.
        QCOMPARE(asked.isEmpty(), fromGuide);
        const QVariantMap onAir = live.guideCards().first().toMap();
        QCOMPARE(onAir.value("title").toString(), title);
        QVERIFY(onAir.value("onAir").toBool());
        // Here a programme on air is marked too, if its channel has an archive, unlike the archive
        // mark of the guide's rows.
        QCOMPARE(onAir.value("replay").toBool(), replay);
        if (fromGuide) {
            QCOMPARE(live.guide().size(), LiveController::guideLimit);
            // The cards appear before their descriptions, which are read separately, so this one
            // is waited for.
            QTRY_COMPARE(live.guideCards().first().toMap().value("description").toString(), "Sobre " + title);
        }
    }
};

// Runs with a core application only, so the tests need no display; the controllers are used
// without any drawing.
QTEST_GUILESS_MAIN(TstGuidePage)
#include "tst_guide_page.moc"
