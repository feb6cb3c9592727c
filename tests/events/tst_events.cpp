// The sports events: reading the feed, the store against a panel on
// 127.0.0.1 (when it asks, what it keeps on failure), the page's filters,
// sections and grid, the card's texts, and finding an event's channel.

#include <QAbstractItemModelTester>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include "core/await.h"
#include "core/catalog.h"
#include "core/debug_log.h"
#include "core/events_store.h"
#include "fake_http.h"
#include "screens/events_controller.h"
#include "widgets/event_card.h"

using namespace std::chrono_literals;

namespace {

// Follows the sports events from the feed to the page. Small builders write a line's categories
// and channels as JSON files that a Catalog loads, and a fake panel usually answers with one event
// per channel name it was sent. EventsStore takes those names from the catalogue, and
// EventsController turns the store's events into sections, grid lines and texts. Feed reading,
// card texts and filters are checked as plain calls without a panel. The store and page tests rely
// on the event loop, because a store starts loading when it is built and its answers come later.
QJsonObject category(const QString &id, const QString &name) {
    return {{"category_id", id}, {"category_name", name}};
}
// The category id ties the channel to a category() entry, which is what makes it an event channel
// or not. The id serves as the stream id and as the number.
QJsonObject channel(int id, const QString &name, const QString &cat) {
    return {{"stream_id", id}, {"num", id}, {"name", name}, {"category_id", cat}};
}

// A line whose live categories and channels are given; the other lists are empty.
void writeLine(const QString &dir, const QJsonArray &categories, const QJsonArray &channels) {
    // QFile creates no folders, so the path has to exist before the first list is written.
    QDir().mkpath(dir);
    auto write = [&](const char *key, const QJsonArray &list) {
        QFile f(dir + QLatin1Char('/') + QLatin1String(key) + QStringLiteral(".json"));
        // QVERIFY returns from the lambda alone: a file that cannot be opened marks the test as
        // failed, but the remaining lists are still tried.
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QJsonDocument(list).toJson(QJsonDocument::Compact));
    };
    write("live_cat", categories);
    write("live", channels);
    // The lists a test does not care about are written as empty arrays, so the folder holds six
    // files whatever the test.
    for (const char *key : {"vod_cat", "vod", "series_cat", "series"})
        write(key, {});
}

// Fields not passed here, such as the time and the score, keep their defaults; a test that needs
// them sets them afterwards. Without a channel the event has an empty channel name.
EventItem makeEvent(const QString &state, const QString &home, const QString &away, const QString &league,
                    const QString &channel = QString()) {
    EventItem e;
    e.state = state;
    e.homeName = home;
    e.awayName = away;
    e.league = league;
    e.channel = channel;
    return e;
}

QStringList homes(const QList<EventItem> &list) {
    QStringList out;
    for (const EventItem &e : list)
        out << e.homeName;
    return out;
}

// The home name carries the channel, so "PPV 1" comes back as "Local PPV 1" and a test can tell
// which name an event answers. The state is "pre" throughout, which puts the events under
// upcoming. The away side is a text on purpose: it must read as an empty side and not spoil the
// event.
QByteArray answerFor(const QStringList &channels) {
    QJsonArray list;
    for (const QString &c : channels)
        list.append(QJsonObject{{"channel", c},
                                {"time", "20:30"},
                                {"league", "Liga MX"},
                                {"state", "pre"},
                                {"home", QJsonObject{{"name", "Local " + c}}},
                                {"away", "nadie"}});
    return QJsonDocument(QJsonObject{{"events", list}}).toJson(QJsonDocument::Compact);
}

// Keeps the order of the request. A body without a names list gives an empty result, since Qt's
// JSON classes return empty values for what is absent.
QStringList namesSent(const FakeHttp::Request &r) {
    QStringList out;
    for (const QJsonValue &v : QJsonDocument::fromJson(r.body).object().value("names").toArray())
        out << v.toString();
    return out;
}

} // namespace

class TstEvents : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // Filled by the sink that init() sets; tests compare its exact lines and size.
    QStringList m_log;

    // A line with two event categories (and one other), ready.
    std::unique_ptr<Catalog> lineWith(const QJsonArray &categories, const QJsonArray &channels) {
        // A fresh random folder per line keeps the files of one load apart from those of another;
        // they go when m_dir is destroyed.
        const QString dir = m_dir.filePath(QString::number(QRandomGenerator::global()->generate()));
        writeLine(dir, categories, channels);
        auto catalog = std::make_unique<Catalog>(nullptr);
        awaitSync(catalog->loadFolder(dir));
        return catalog;
    }
    // Categories 2 and 3 count as event categories and category 1 does not, so the event channels
    // are "PPV 1", "PPV 2" and "Evento A", in that order. "Noticias 24" is there to be left out.
    std::unique_ptr<Catalog> eventLine() {
        return lineWith(
            {category("1", "Noticias"), category("2", "EVENTOS PPV"), category("3", "Eventos Deportivos")},
            {channel(10, "Noticias 24", "1"), channel(21, "PPV 1", "2"), channel(22, "PPV 2", "2"),
             channel(31, "Evento A", "3")});
    }
    // Loads new content into the same Catalog object, so a store or page that holds a pointer to
    // it sees the change as it would in a running program.
    void reload(Catalog &catalog, const QJsonArray &categories, const QJsonArray &channels) {
        const QString dir = m_dir.filePath(QString::number(QRandomGenerator::global()->generate()));
        writeLine(dir, categories, channels);
        awaitSync(catalog.loadFolder(dir));
    }

private slots:
    // Qt Test calls this before each test function and data row, so a log comparison never sees
    // lines of an earlier one.
    void init() {
        m_log.clear();
        DebugLog::setSink([this](const QString &line) { m_log << line; });
    }
    // The sink captures this object, so it must not outlive the test that set it.
    void cleanup() { DebugLog::setSink(nullptr); }

    // ---- the feed

    void readingTheFeed() {
        const Json answer = *parseJson(QByteArray(
            R"({"events": [)"
            R"({"channel": "PPV 1", "time": "20:30", "league": " Liga MX ", "league_logo": "http://l/1.png",)"
            R"("home": {"name": "América", "logo": "http://t/a.png"}, "away": {"name": "Pumas", "logo": 7},)"
            R"("state": "in", "detail": "63'", "score": [2, "1"], "start": 1700000000},)"
            R"({"channel": "PPV 2", "home": "no es un objeto", "away": null, "score": ["1", "2", "3"]},)"
            R"("not an event", 42, null,)"
            R"({"channel": "PPV 3", "state": "", "score": "2-1"},)"
            R"({"channel": "PPV 4", "state": "post", "score": [0]},)"
            R"({"channel": "PPV 5", "state": "suspendido", "score": [null, 3]})"
            R"(]})"));
        const QList<EventItem> list = EventItem::listFrom(answer);
        // Eight entries go in; the text, the number and the null are not objects and drop out,
        // which leaves five without shifting the order of the others.
        QCOMPARE(list.size(), 5);

        const EventItem &first = list.at(0);
        QCOMPARE(first.channel, QStringLiteral("PPV 1"));
        // The item keeps the league as sent, blanks included. Trimming happens in leagueOf(), so
        // code that compares or shows leagues has to go through it.
        QCOMPARE(first.league, QStringLiteral(" Liga MX "));
        QCOMPARE(EventsApi::leagueOf(first), QStringLiteral("Liga MX"));
        QCOMPARE(first.homeLogo, QStringLiteral("http://t/a.png"));
        // A number where a text is expected is read as its text, not dropped.
        QCOMPARE(first.awayLogo, QStringLiteral("7"));
        QVERIFY(first.isLive() && !first.isOver());
        // The feed sent the number 2 and the text "1"; both sides end up as text.
        QCOMPARE(first.score, (std::pair{QStringLiteral("2"), QStringLiteral("1")}));

        // Sides that are not objects read as empty ones; three scores are none.
        QCOMPARE(list.at(1).homeName, QString());
        QCOMPARE(list.at(1).awayName, QString());
        QVERIFY(!list.at(1).score);
        QCOMPARE(list.at(1).state, QStringLiteral("pre"));
        QCOMPARE(EventsApi::leagueOf(list.at(1)), QStringLiteral("Otros"));
        // An empty state is upcoming; a score in a text is none.
        QVERIFY(list.at(2).isUpcoming());
        QVERIFY(!list.at(2).score);
        QVERIFY(list.at(3).isOver());
        // One score is no more a pair than three are.
        QVERIFY(!list.at(3).score);
        // An unknown state is upcoming too; null reads as "".
        QVERIFY(list.at(4).isUpcoming());
        QCOMPARE(list.at(4).score, (std::pair{QString(), QStringLiteral("3")}));
    }

    // Each body is valid JSON of the wrong shape. The parse therefore succeeds, and it is
    // listFrom() that has to cope by returning an empty list.
    void answersWithoutEvents_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("a list") << QByteArray(R"([{"channel": "PPV 1"}])");
        QTest::newRow("no events key") << QByteArray(R"({"eventos": []})");
        QTest::newRow("events not a list") << QByteArray(R"({"events": {"channel": "PPV 1"}})");
        QTest::newRow("a number") << QByteArray("12");
    }
    void answersWithoutEvents() {
        QFETCH(QByteArray, body);
        QVERIFY(EventItem::listFrom(*parseJson(body)).isEmpty());
    }

    // ---- the card

    void hour_data() {
        // The conversion takes the hour modulo 12, shows 0 as 12, and says PM from 12 on: 20 gives
        // 8 PM, 0 gives 12 AM, 12 gives 12 PM. Texts that are not two parts around one colon come
        // back unchanged.
        QTest::addColumn<QString>("time");
        QTest::addColumn<QString>("shown");
        QTest::newRow("evening") << "20:30"
                                 << "8:30 PM";
        QTest::newRow("after midnight") << "00:15"
                                        << "12:15 AM";
        QTest::newRow("noon") << "12:00"
                              << "12:00 PM";
        QTest::newRow("one digit") << "9:05"
                                   << "9:05 AM";
        QTest::newRow("eleven") << "23:59"
                                << "11:59 PM";
        QTest::newRow("no colon") << "18h"
                                  << "18h";
        QTest::newRow("seconds") << "10:30:00"
                                 << "10:30:00";
        QTest::newRow("empty") << ""
                               << "";
        // The hour that is no number counts as 0 and so shows as 12 AM, while the minutes are
        // passed through as text without a check.
        QTest::newRow("garbage hour reads as 0") << "xx:yy"
                                                 << "12:yy AM";
        // Minus 3 wraps round the twelve-hour dial to 9, and being below 12 it is AM.
        QTest::newRow("negative hour") << "-3:00"
                                       << "9:00 AM";
    }
    void hour() {
        QFETCH(QString, time);
        QFETCH(QString, shown);
        QCOMPARE(EventCard::_hour(time), shown);
    }

    void cardTexts_data() {
        // The first three columns are the input, the last three the expected texts. The middle
        // shows the score unless the state begins with "pre", then the time, then "vs" when there
        // is neither.
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("time");
        QTest::addColumn<bool>("withScore");
        QTest::addColumn<QString>("middle");
        QTest::addColumn<QString>("detail");
        QTest::addColumn<QString>("badge");
        QTest::newRow("live with a score") << "in"
                                           << "20:30" << true << "2 - 1"
                                           << "63'"
                                           << "EN VIVO";
        QTest::newRow("live without a score") << "in"
                                              << "20:30" << false << "8:30 PM"
                                              << "63'"
                                              << "EN VIVO";
        QTest::newRow("upcoming with a score") << "pre"
                                               << "20:30" << true << "8:30 PM"
                                               << ""
                                               << "PRÓXIMO";
        // The beginning of the state decides here, not the exact word: "prematch" hides its score
        // just as "pre" does.
        QTest::newRow("pre-something with a score") << "prematch"
                                                    << "9:05" << true << "9:05 AM"
                                                    << ""
                                                    << "PRÓXIMO";
        QTest::newRow("finished") << "post"
                                  << "20:30" << true << "2 - 1"
                                  << ""
                                  << "FINAL";
        QTest::newRow("no time") << "pre"
                                 << "" << false << "vs"
                                 << ""
                                 << "PRÓXIMO";
        // The badge treats an unknown state as upcoming, yet its score is shown. The middle text
        // therefore cannot be decided by the badge's rule.
        QTest::newRow("unknown state, score") << "delayed"
                                              << "" << true << "2 - 1"
                                              << ""
                                              << "PRÓXIMO";
    }
    void cardTexts() {
        QFETCH(QString, state);
        QFETCH(QString, time);
        QFETCH(bool, withScore);
        EventItem e = makeEvent(state, "A", "B", "");
        e.time = time;
        // Set on every row, so an empty expected detail proves that the state hid it and not that
        // there was none.
        e.detail = QStringLiteral("63'");
        if (withScore) e.score = std::pair{QStringLiteral("2"), QStringLiteral("1")};
        QTEST(EventCard::middleText(e), "middle");
        QTEST(EventCard::detailText(e), "detail");
        QTEST(EventCard::badgeText(e.state), "badge");
        // The card's word for an empty league is "Evento", which differs from the "Otros" that
        // leagueOf() gives for the chips.
        QCOMPARE(EventCard::leagueText(e), QStringLiteral("Evento"));
    }

    // ---- the page's rules

    void filters_data() {
        // Three inputs, then the home names expected in each section. The names stand in feed
        // order, since filtering must not reorder events.
        QTest::addColumn<bool>("hideFinished");
        QTest::addColumn<QString>("league");
        QTest::addColumn<QString>("search");
        QTest::addColumn<QStringList>("live");
        QTest::addColumn<QStringList>("upcoming");
        QTest::addColumn<QStringList>("finished");
        // An empty league and an empty search let everything pass. "Boca" has an empty state and
        // lands in upcoming, and "Pumas" is finished and so hidden.
        QTest::newRow("all, finished hidden") << true << ""
                                              << "" << QStringList{"Atlético de Madrid", "Lakers"}
                                              << QStringList{"América", "Boca", "Solos"} << QStringList{};
        QTest::newRow("finished shown") << false << ""
                                        << "" << QStringList{"Atlético de Madrid", "Lakers"}
                                        << QStringList{"América", "Boca", "Solos"} << QStringList{"Pumas"};
        QTest::newRow("without accents finds accents")
            << true << ""
            << "atletico" << QStringList{"Atlético de Madrid"} << QStringList{} << QStringList{};
        QTest::newRow("search folds case and accents too")
            << true << ""
            << "ATLÉTICO" << QStringList{"Atlético de Madrid"} << QStringList{} << QStringList{};
        // The search matches inside a league name: "liga" is found in "LaLiga" and in "Liga MX",
        // but not in "Copa Libertadores".
        QTest::newRow("search finds the league")
            << false << ""
            << "liga" << QStringList{"Atlético de Madrid"} << QStringList{"América"} << QStringList{"Pumas"};
        QTest::newRow("search finds the away side")
            << true << ""
            << "river" << QStringList{} << QStringList{"Boca"} << QStringList{};
        QTest::newRow("a league chip")
            << false << "Liga MX"
            << "" << QStringList{} << QStringList{"América"} << QStringList{"Pumas"};
        // The league of "Solos" is two blanks, which trims to nothing and so belongs to the Otros
        // chip.
        QTest::newRow("the Otros chip") << true << "Otros"
                                        << "" << QStringList{} << QStringList{"Solos"} << QStringList{};
        // Both filters must pass. The chip leaves "América" and "Pumas", and the search then
        // leaves "Pumas".
        QTest::newRow("league and search together")
            << false << "Liga MX"
            << "pumas" << QStringList{} << QStringList{} << QStringList{"Pumas"};
        QTest::newRow("nothing matches") << true << ""
                                         << "xyz" << QStringList{} << QStringList{} << QStringList{};
    }
    void filters() {
        QFETCH(bool, hideFinished);
        QFETCH(QString, league);
        QFETCH(QString, search);
        // The states are mixed on purpose, so the sections have to be sorted out of the feed and
        // do not arrive already grouped.
        const QList<EventItem> events{
            makeEvent("pre", "América", "Chivas", "Liga MX"),
            makeEvent("in", "Atlético de Madrid", "Sevilla", "LaLiga"),
            makeEvent("post", "Pumas", "Toluca", "Liga MX"),
            makeEvent("", "Boca", "River Plate", "Copa Libertadores"),
            makeEvent("in", "Lakers", "Celtics", "NBA"),
            makeEvent("pre", "Solos", "Nadie", "  "),
        };
        const EventsController::Sections s =
            EventsController::sectionsOf(events, hideFinished, league, search);
        QTEST(homes(s.live), "live");
        QTEST(homes(s.upcoming), "upcoming");
        QTEST(homes(s.finished), "finished");
    }

    void leaguesOffered() {
        // "NBA" comes twice and is offered once, and the blank league is offered as "Otros" and
        // sorted under that name. The codes behind the order are L 76, N 78, O 79, l 108 and Á
        // 193.
        const QList<EventItem> events{
            makeEvent("pre", "", "", "NBA"),    makeEvent("pre", "", "", " "),
            makeEvent("in", "", "", "Liga MX"), makeEvent("post", "", "", "NBA"),
            makeEvent("pre", "", "", "Ázcar"),  makeEvent("pre", "", "", "liga local")};
        // By character codes: upper case before lower case, accented letters last.
        QCOMPARE(EventsController::leaguesOffered(events),
                 (QStringList{"Liga MX", "NBA", "Otros", "liga local", "Ázcar"}));
    }

    void grid_data() {
        QTest::addColumn<qreal>("width");
        QTest::addColumn<int>("columns");
        QTest::addColumn<qreal>("card");
        // With a single column there is no gap, so the card takes the full width.
        QTest::newRow("narrow") << 300.0 << 1 << 300.0;
        // One column is the floor even at width 0, so the width is never divided by zero columns.
        QTest::newRow("nothing") << 0.0 << 1 << 0.0;
        // One gap of 16 between two cards: (680 - 16) / 2 = 332.
        QTest::newRow("two") << 680.0 << 2 << 332.0;
        // Six is the most columns however wide the page is. Five gaps take 80, and the remaining
        // 2420 are shared by six cards, about 403.3 each.
        QTest::newRow("wide: six, not seven") << 2500.0 << 6 << (2500.0 - 5 * 16) / 6;
    }
    void grid() {
        QFETCH(qreal, width);
        QTEST(EventsController::columnsFor(width), "columns");
        QTEST(EventsController::cardWidthFor(width), "card");
    }

    // The body's lines: a title per non-empty section, then its cards a
    // line of `columns` at a time.
    void gridLines_data() {
        QTest::addColumn<int>("live");
        QTest::addColumn<int>("upcoming");
        QTest::addColumn<int>("finished");
        QTest::addColumn<int>("columns");
        QTest::addColumn<QString>("shape"); // T title, a digit: a line of that many cards
        // Seven upcoming cards at three a line make lines of 3, 3 and 1. A section starts a new
        // line even if the one before has room, so the 2 live cards are not topped up.
        QTest::newRow("three sections") << 2 << 7 << 1 << 3 << "T2T331T1";
        // Empty sections leave no title behind, and four cards at four a line fill one line with
        // no empty one after it.
        QTest::newRow("no live") << 0 << 4 << 0 << 4 << "T4";
        QTest::newRow("one column") << 3 << 0 << 0 << 1 << "T111";
        QTest::newRow("nothing") << 0 << 0 << 0 << 3 << "";
        // A column count of 0 is treated as 1; taken literally it would never use up the cards.
        QTest::newRow("columns below one") << 2 << 0 << 0 << 0 << "T11";
    }
    void gridLines() {
        QFETCH(int, live);
        QFETCH(int, upcoming);
        QFETCH(int, finished);
        QFETCH(int, columns);
        // The name is built from the state and the position, such as "pre 3", so the order of the
        // cards can be checked across sections.
        auto events = [](int n, const char *state) {
            QList<EventItem> out;
            for (int i = 0; i < n; ++i)
                out << makeEvent(state, QStringLiteral("%1 %2").arg(state).arg(i), "", "");
            return out;
        };
        const auto lines = EventGridModel::linesOf(events(live, "in"), events(upcoming, "pre"),
                                                   events(finished, "post"), columns);
        QString shape;
        QStringList order;
        for (const EventGridModel::Line &line : lines) {
            // One digit per line is unambiguous here because no row has a line of ten cards or
            // more.
            shape += line.kind == EventGridModel::TitleLine ? QStringLiteral("T")
                                                            : QString::number(line.events.size());
            for (const EventItem &e : line.events)
                order << e.homeName;
        }
        QTEST(shape, "shape");
        // Every card once, in section order.
        QStringList expected;
        // Building the events anew is enough, since their names depend on nothing but state and
        // position.
        for (const EventItem &e : events(live, "in") + events(upcoming, "pre") + events(finished, "post"))
            expected << e.homeName;
        QCOMPARE(order, expected);
    }

    // A new minute keeps the lines (their delegates are updated in place); a
    // longer day adds lines at the end; the page's width reshapes the grid.
    void gridFollowsThePage() {
        FakeHttp panel;
        QByteArray answer = answerFor({"PPV 1", "PPV 2", "Evento A"});
        // The handler holds answer by reference, so changing that variable changes what the next
        // load receives.
        panel.handler = [&](const FakeHttp::Request &) { return FakeHttp::Reply{200, answer}; };
        auto catalog = eventLine();
        EventsStore store(catalog.get(), panel.base());
        EventsController page;
        EventGridModel *grid = page.gridModel();
        // Watches the model from here on and fails the test if its signals and its contents
        // disagree, which covers the inserts and updates below.
        QAbstractItemModelTester tester(grid);
        page.setCatalog(catalog.get());
        page.setStore(&store);
        page.setColumns(2);
        QTRY_COMPARE(grid->count(), 3); // "Próximos", 2 + 1 cards
        QCOMPARE(grid->data(grid->index(0), EventGridModel::TitleRole).toString(),
                 QStringLiteral("Próximos"));
        QCOMPARE(grid->lineOf(QStringLiteral("upcoming"), 2), 2);
        QCOMPARE(grid->lineOf(QStringLiteral("live"), 0), -1);

        // The spies start after the first fill, so what they count comes from the two loads that
        // follow. The reset count must still be 0 after both, or the view would rebuild its
        // delegates.
        QSignalSpy reset(grid, &QAbstractItemModel::modelReset);
        QSignalSpy updated(grid, &QAbstractItemModel::dataChanged);
        answer.replace("Local Evento A", "Local Evento B");
        awaitSync(store.load());
        QCOMPARE(grid->count(), 3);
        QCOMPARE(updated.count(), 1);
        QCOMPARE(grid->lines().at(2).events.at(0).homeName, QStringLiteral("Local Evento B"));

        QSignalSpy inserted(grid, &QAbstractItemModel::rowsInserted);
        // Five cards at two a line need a title and lines of 2, 2 and 1. "PPV 3" fills the free
        // place beside "Evento A", and just one line is added at the end.
        answer = answerFor({"PPV 1", "PPV 2", "Evento A", "PPV 3", "PPV 4"});
        awaitSync(store.load());
        QCOMPARE(grid->count(), 4);
        QCOMPARE(inserted.count(), 1);
        QCOMPARE(reset.count(), 0);

        // Five cards now fit on one line below the title, which makes two lines in all.
        page.setColumns(6);
        QCOMPARE(grid->count(), 2);
        QCOMPARE(grid->lines().at(1).events.size(), 5);
        page.setColumns(40); // at most six a line
        QCOMPARE(page.columns(), 6);
    }

    // The live marker's beat: every running beat flips in the same tick; a
    // beat that does not run stays lit, and with none running the clock stops.
    void pulseBeat() {
        // The clock is shared by all beats, so this also holds that no beat was left running
        // before the test.
        QVERIFY(!PulseBeat::ticking());
        PulseBeat a, b;
        QVERIFY(a.lit());
        a.setRunning(true);
        QVERIFY(PulseBeat::ticking());
        QSignalSpy flips(&a, &PulseBeat::litChanged);
        QVERIFY(flips.wait(2000));
        // The second beat starts after a flip, when the first may be dark. It has to take over the
        // clock's present phase instead of starting lit, or the two markers would blink against
        // each other.
        b.setRunning(true);
        QCOMPARE(b.lit(), a.lit());
        QSignalSpy flipsB(&b, &PulseBeat::litChanged);
        QVERIFY(flipsB.wait(2000));
        // By the time wait() has returned, the tick is over, so both beats have flipped whichever
        // of them went first.
        QCOMPARE(b.lit(), a.lit());
        // Stopping forces the beat to lit whatever its phase was, and the clock goes on because
        // the other beat still needs it.
        a.setRunning(false);
        QVERIFY(a.lit());
        QVERIFY(PulseBeat::ticking());
        {
            // Destroyed while running. If it stayed registered, the clock would still tick after
            // the last beat stops, and the check below would fail.
            PulseBeat c;
            c.setRunning(true);
        } // a beat that goes away leaves the clock
        b.setRunning(false);
        QVERIFY(!PulseBeat::ticking());
        QVERIFY(b.lit());
    }

    // ---- playing an event

    void playEvent() {
        auto catalog = eventLine();
        QList<LiveChannel> played;
        int index = -1;
        // This launcher never suspends, so both variables are set by the time playEvent() returns
        // and the test can check them without awaiting the task.
        auto launch = [&](QList<LiveChannel> channels, int i) -> QCoro::Task<> {
            played = channels;
            index = i;
            co_return;
        };
        // The play list is every event channel, so the player zaps through them.
        auto task =
            EventsController::playEvent(nullptr, {}, *catalog, makeEvent("in", "", "", "", "PPV 2"), launch);
        // The return value tells whether the channel was found: it holds a task if so and is empty
        // otherwise.
        QVERIFY(task);
        // "PPV 2" is second among the event channels. The index counts within the list handed to
        // the launcher, not within the whole catalogue.
        QCOMPARE(index, 1);
        QStringList names;
        for (const LiveChannel &c : played)
            names << c.name;
        QCOMPARE(names, (QStringList{"PPV 1", "PPV 2", "Evento A"}));

        // Names match exactly; a channel of another category does not count.
        index = -1;
        // Wrong case, a trailing blank, a channel outside the event categories, and the empty name
        // of an event that carries no channel.
        for (const QString &gone : QStringList{"ppv 2", "PPV 2 ", "Noticias 24", ""})
            QVERIFY2(!EventsController::playEvent(nullptr, {}, *catalog, makeEvent("in", "", "", "", gone),
                                                  launch),
                     qPrintable(gone));
        // Still -1, so the launcher was not called for any of them.
        QCOMPARE(index, -1);
    }

    // ---- the store against a panel

    void storeAsksForTheEventChannels() {
        FakeHttp panel;
        panel.handler = [](const FakeHttp::Request &r) {
            return FakeHttp::Reply{200, answerFor(namesSent(r))};
        };
        auto catalog = eventLine();
        // The base ends in a slash here; the path checked below must still have a single one
        // before the file name.
        EventsStore store(catalog.get(), panel.base() + "/");
        QSignalSpy changed(&store, &EventsStore::changed);
        // The first load shows its progress at once.
        QVERIFY(store.loading());
        // Nobody calls load() here: building the store over a ready catalogue starts the first
        // request.
        QTRY_VERIFY(!store.loading());
        QCOMPARE(panel.requests.size(), 1);
        const FakeHttp::Request &r = panel.requests.at(0);
        QCOMPARE(r.method, QByteArray("POST"));
        QCOMPARE(r.url.path(), QStringLiteral("/eventos.php"));
        QCOMPARE(r.header("Content-Type"), QByteArray("application/json; charset=utf-8"));
        QCOMPARE(r.header("User-Agent"), QByteArray("MIRAVOTV-Mac"));
        // The names are the whole body; nothing else about the line is sent to the panel.
        QCOMPARE(QJsonDocument::fromJson(r.body).object().keys(), QStringList{"names"});
        QCOMPARE(namesSent(r), (QStringList{"PPV 1", "PPV 2", "Evento A"}));
        QCOMPARE(store.events().size(), 3);
        QCOMPARE(store.events().at(2).homeName, QStringLiteral("Local Evento A"));
        QVERIFY(!store.error());
        QVERIFY(changed.count() >= 1);

        // The catalogue comes again with the same event channels: no request.
        reload(*catalog,
               {category("1", "Noticias"), category("2", "EVENTOS PPV"), category("3", "Eventos Deportivos")},
               {channel(10, "Noticias 24 HD", "1"), channel(21, "PPV 1", "2"), channel(22, "PPV 2", "2"),
                channel(31, "Evento A", "3")});
        // A request that must not happen cannot be waited for, so this leaves time for one to show
        // up. The reload did rename a channel, but one outside the event categories.
        QTest::qWait(50);
        QCOMPARE(panel.requests.size(), 1);

        // A renamed event channel: one request with the new names.
        reload(*catalog, {category("2", "EVENTOS PPV"), category("3", "Eventos Deportivos")},
               {channel(21, "PPV 1", "2"), channel(22, "PPV 2 HD", "2"), channel(31, "Evento A", "3")});
        // Here the request does follow, sent from the event loop some time after the reload.
        QTRY_COMPARE(panel.requests.size(), 2);
        QTRY_VERIFY(!store.loading());
        QCOMPARE(namesSent(panel.requests.at(1)), (QStringList{"PPV 1", "PPV 2 HD", "Evento A"}));
        QCOMPARE(store.events().at(1).channel, QStringLiteral("PPV 2 HD"));

        // The line loses its event channels: the list empties, without a request.
        reload(*catalog, {category("1", "Noticias")}, {channel(10, "Noticias 24", "1")});
        QTRY_VERIFY(store.events().isEmpty());
        // Time for a stray request to arrive before the count is compared.
        QTest::qWait(50);
        QCOMPARE(panel.requests.size(), 2);
    }

    void lineWithoutEventsAsksNothing() {
        FakeHttp panel;
        // Would answer with one event, so a request made by mistake shows both in the panel's list
        // and in the store.
        panel.handler = [](const FakeHttp::Request &) { return FakeHttp::Reply{200, answerFor({"x"})}; };
        auto catalog = lineWith({category("1", "Noticias")}, {channel(10, "Noticias 24", "1")});
        EventsStore store(catalog.get(), panel.base());
        store.setRefreshInterval(5ms);
        QVERIFY(!store.loading());
        // load() has to finish by itself when there are no names to ask about, or this wait would
        // not end.
        awaitSync(store.load());
        QTest::qWait(60); // several ticks of the timer
        QVERIFY(panel.requests.isEmpty());
        QVERIFY(store.events().isEmpty());
        QVERIFY(!store.error());
    }

    void failureKeepsTheList() {
        FakeHttp panel;
        int status = 200;
        QByteArray body;
        // A null body means the normal answer for the names asked; once a test sets a body, it is
        // sent as it is.
        panel.handler = [&](const FakeHttp::Request &r) {
            return FakeHttp::Reply{status, body.isNull() ? answerFor(namesSent(r)) : body};
        };
        auto catalog = eventLine();
        EventsStore store(catalog.get(), panel.base());
        QTRY_COMPARE(store.events().size(), 3);

        // 503: the events stay, the error text is set and the log says why.
        status = 503;
        awaitSync(store.load());
        QCOMPARE(store.events().size(), 3);
        QCOMPARE(store.errorText(), QStringLiteral("No se pudieron cargar los eventos"));
        // The whole log is compared, so this also proves that the successful first load wrote
        // nothing.
        QCOMPARE(m_log, QStringList{"eventos: eventos 503"});

        // A body that is not JSON fails the same way.
        status = 200;
        body = "<html>mantenimiento</html>";
        awaitSync(store.load());
        QCOMPARE(store.events().size(), 3);
        QCOMPARE(m_log.size(), 2);
        // Just the prefix is compared, since the rest describes the parse failure.
        QVERIFY(m_log.at(1).startsWith("eventos: "));

        // JSON without an events list is an answer that says nothing of
        // the events: they stay, and the error goes.
        body = R"([{"channel": "PPV 1", "state": "in"}])";
        awaitSync(store.load());
        QCOMPARE(store.events().size(), 3);
        QVERIFY(!store.error());

        // A refused connection is a failure too.
        EventsStore dead(catalog.get(), QStringLiteral("http://127.0.0.1:1"));
        // Nothing is expected to listen on port 1, so the connection is refused without leaving
        // the machine.
        QTRY_VERIFY(!dead.loading());
        QCOMPARE(dead.errorText(), QStringLiteral("No se pudieron cargar los eventos"));
        // This store never had a list, so there is nothing to keep and the error stands alone.
        QVERIFY(dead.events().isEmpty());
    }

    // An answer without a list of events keeps the events shown and says so
    // in the log; the first load reads it as no events. An empty list is a
    // day without events.
    void answerWithoutAListKeepsTheEvents_data() {
        QTest::addColumn<QByteArray>("body");
        // The events left after the load: 3 means the earlier list survived, 0 that the answer
        // replaced it.
        QTest::addColumn<int>("kept");
        QTest::newRow("null") << QByteArray("null") << 3;
        QTest::newRow("an empty object") << QByteArray("{}") << 3;
        QTest::newRow("events null") << QByteArray(R"({"events": null})") << 3;
        QTest::newRow("events an object") << QByteArray(R"({"events": {"0": {"channel": "PPV 1"}}})") << 3;
        QTest::newRow("an empty list") << QByteArray(R"({"events": []})") << 0;
    }
    void answerWithoutAListKeepsTheEvents() {
        QFETCH(QByteArray, body);
        QFETCH(int, kept);
        FakeHttp panel;
        QByteArray answer = body;
        panel.handler = [&](const FakeHttp::Request &r) {
            return FakeHttp::Reply{200, answer.isNull() ? answerFor(namesSent(r)) : answer};
        };
        auto catalog = eventLine();
        EventsStore first(catalog.get(), panel.base());
        // The first store gets the odd body as its very first answer. It must still finish
        // loading, and with no earlier list it ends up empty.
        QTRY_VERIFY(!first.loading());
        QVERIFY(first.events().isEmpty());
        // Stopped so that it cannot ask the same panel or write to the shared log while the second
        // store is being checked.
        first.dispose();

        // Null again, which switches the handler back to the normal answer and gives the second
        // store its three events.
        answer = QByteArray();
        EventsStore store(catalog.get(), panel.base());
        QTRY_COMPARE(store.events().size(), 3);
        // The first store may have logged too; the count below is for the coming load alone.
        m_log.clear();
        answer = body;
        awaitSync(store.load());
        QCOMPARE(store.events().size(), kept);
        QVERIFY(!store.error());
        // A kept list costs one log line, while an empty list is a proper answer and is not
        // logged.
        QCOMPARE(m_log.size(), kept ? 1 : 0);
        if (kept) QVERIFY(m_log.first().startsWith("eventos: "));
    }

    void oneRequestAtATime() {
        FakeHttp panel;
        panel.handler = [](const FakeHttp::Request &r) {
            return FakeHttp::Reply{200, answerFor(namesSent(r))};
        };
        auto catalog = eventLine();
        EventsStore store(catalog.get(), panel.base());
        // Refresh pressed twice while the first load is out.
        store.refresh();
        store.refresh();
        QTRY_VERIFY(!store.loading());
        // Leaves time for requests that had merely been queued, which would show up after loading
        // ends.
        QTest::qWait(50);
        QCOMPARE(panel.requests.size(), 1);
        // Then again, twice in quick succession.
        store.refresh();
        store.refresh();
        QTRY_VERIFY(!store.loading());
        QTest::qWait(50);
        // One request for the first load and one for the second pair of refreshes: the first of
        // the pair starts loading at once, and the other finds it under way.
        QCOMPARE(panel.requests.size(), 2);
    }

    // The event channels change while a request is out: the answer speaks of
    // the old names, so the store asks again once it is in.
    void channelsChangedDuringARequest() {
        FakeHttp panel;
        auto catalog = eventLine();
        // The request being answered is already counted, so the rules change once, on the first
        // request and before its reply goes out. The second reply leaves the catalogue alone,
        // otherwise the store could be sent round again.
        panel.handler = [&](const FakeHttp::Request &r) {
            // Only the "EVENTOS PPV" category stays.
            if (panel.requests.size() == 1) catalog->setKidRules(KidRules({"ppv"}, {}, {}));
            return FakeHttp::Reply{200, answerFor(namesSent(r))};
        };
        EventsStore store(catalog.get(), panel.base());
        QTRY_COMPARE(panel.requests.size(), 2);
        QTRY_VERIFY(!store.loading());
        // "Evento A" is in the other category, so the new rules take it out of the second request.
        QCOMPARE(namesSent(panel.requests.at(1)), (QStringList{"PPV 1", "PPV 2"}));
        // Two events and not three: the answer to the old names must not be what remains.
        QCOMPARE(store.events().size(), 2);
    }

    void timerAndDisposal() {
        FakeHttp panel;
        panel.handler = [](const FakeHttp::Request &r) {
            return FakeHttp::Reply{200, answerFor(namesSent(r))};
        };
        auto catalog = eventLine();
        auto store = std::make_unique<EventsStore>(catalog.get(), panel.base());
        store->setRefreshInterval(20ms);
        // The first load and at least two ticks of the timer.
        QTRY_VERIFY(panel.requests.size() >= 3);
        store->dispose();
        QTest::qWait(50); // an answer still out lands nowhere
        // Taken after the pause, because a request sent just before dispose() may still have been
        // on its way to the panel.
        const qsizetype asked = panel.requests.size();
        QTest::qWait(100);
        // The wait before this covers about five ticks of the timer, and the reload changes the
        // event channels. Neither may make a disposed store ask.
        reload(*catalog, {category("2", "EVENTOS")}, {channel(21, "Otro", "2")});
        QCOMPARE(panel.requests.size(), asked);
        // Disposed while a request is out: the answer is dropped, nothing breaks.
        auto again = std::make_unique<EventsStore>(catalog.get(), panel.base());
        QVERIFY(again->loading());
        // Destroys the store without dispose(), so its destructor has to cope with the request
        // still out.
        again.reset();
        // The answer arrives during this wait, when the store no longer exists; reaching the end
        // without a crash is the check.
        QTest::qWait(100);
    }

    // ---- the page over the store

    void pageFollowsTheStore() {
        FakeHttp panel;
        int status = 200;
        panel.handler = [&](const FakeHttp::Request &r) {
            // The body of a failure does not matter, since the status alone makes the load fail.
            if (status != 200) return FakeHttp::Reply{status, "{}"};
            return FakeHttp::Reply{200, answerFor(namesSent(r))};
        };
        auto catalog = eventLine();
        EventsStore store(catalog.get(), panel.base());
        EventsController page;
        // Attached before the page gets its store, so the first fill of both models is checked as
        // well.
        QAbstractItemModelTester liveTester(page.liveModel());
        QAbstractItemModelTester upcomingTester(page.upcomingModel());
        page.setCatalog(catalog.get());
        page.setStore(&store);
        // The first load: a progress ring, then the cards.
        QCOMPARE(page.body(), EventsController::Loading);
        QTRY_COMPARE(page.body(), EventsController::Cards);
        QCOMPARE(page.upcomingModel()->count(), 3);
        // Three events share the league, which is offered once.
        QCOMPARE(page.leagues(), QStringList{"Liga MX"});
        // The chip names what a press would do, so this text means that finished events are hidden
        // at the start.
        QCOMPARE(page.finishedChipText(), QStringLiteral("Mostrar finalizados"));
        page.toggleFinished();
        QCOMPARE(page.finishedChipText(), QStringLiteral("Ocultar finalizados"));

        // Later refreshes keep the cards on screen.
        store.refresh();
        // Loading is true again, but the ring belongs to a page with nothing to show yet; with
        // events at hand the body must stay Cards.
        QVERIFY(store.loading());
        QCOMPARE(page.body(), EventsController::Cards);
        QTRY_VERIFY(!store.loading());

        // Nothing passes: the filter text, or the store's error after a failure.
        page.setSearch(QStringLiteral("nadie juega"));
        QCOMPARE(page.body(), EventsController::Empty);
        QCOMPARE(page.emptyText(), QStringLiteral("No hay eventos con ese filtro."));
        status = 500;
        awaitSync(store.load());
        // The body is still Empty and the search still matches nothing, but the store's error
        // takes precedence over the filter text.
        QCOMPARE(page.emptyText(), QStringLiteral("No se pudieron cargar los eventos"));
        page.setSearch(QString());
        // The failed load kept the three events, so clearing the search brings the cards back even
        // though the error is still set.
        QCOMPARE(page.body(), EventsController::Cards);

        // The line loses its event channels.
        reload(*catalog, {category("1", "Noticias")}, {channel(10, "Noticias 24", "1")});
        // Not the same as Empty: without event channels there is nothing to ask the panel for, and
        // the page has its own text for that.
        QTRY_COMPARE(page.body(), EventsController::NoChannels);
        QCOMPARE(page.emptyText(), QStringLiteral("No hay eventos programados por ahora."));
    }
};

// Creates the application object that timers, sockets and the waits in these tests need for their
// event loop.
QTEST_MAIN(TstEvents)
#include "tst_events.moc"
