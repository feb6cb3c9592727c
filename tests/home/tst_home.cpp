// Home and Search driven without rendering: the header's texts, the rows
// Home shows (which, in what order, with what on each card) and how a
// rebuild leaves alone what did not change; the search's wait for a pause in
// typing, its three sections and messages, and where each hit leads.

#include <QAbstractItemModelTester>
#include <QCoroSignal>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include "core/await.h"
#include "core/catalog.h"
#include "core/clock.h"
#include "core/events_store.h"
#include "core/profile_store.h"
#include "fake_http.h"
#include "screens/home_controller.h"
#include "screens/search_controller.h"

using namespace std::chrono_literals;
using std::chrono::microseconds;
using std::chrono::minutes;

namespace {

// Names go through fromUtf8 because the accented texts in this source are UTF-8 bytes. The id is a
// string, matching the string category_id the channels, movies and series below carry.
QJsonObject category(const char *id, const char *name) {
    return {{"category_id", id}, {"category_name", QString::fromUtf8(name)}};
}
// The id doubles as the channel's num, so a test that names a channel by id needs no second
// number.
QJsonObject channel(int id, const char *name, const char *cat) {
    return {{"stream_id", id}, {"num", id}, {"name", QString::fromUtf8(name)}, {"category_id", cat}};
}
// Each movie sits in category 10 with the same rating, so movies differ in id, name, poster and
// added alone. The poster address follows from the id: Coco, id 3, gets m3.jpg, which
// continueWatching() expects back on its card.
QJsonObject movie(int id, const char *name, int added) {
    return {{"stream_id", id},
            {"name", QString::fromUtf8(name)},
            {"stream_icon", QStringLiteral("http://img/m%1.jpg").arg(id)},
            {"category_id", "10"},
            {"rating", "7.5"},
            {"added", added}};
}
// The counterpart of movie(), with last_modified as the number the newest-first series row is
// ordered by. The cover address again holds the id, so Lost, id 2, has s2.jpg.
QJsonObject series(int id, const char *name, int modified) {
    return {{"series_id", id},
            {"name", QString::fromUtf8(name)},
            {"cover", QStringLiteral("http://img/s%1.jpg").arg(id)},
            {"category_id", "20"},
            {"rating", "8"},
            {"last_modified", modified}};
}

// Writes one list as key.json in the folder that initTestCase() then loads. The file is flushed
// and closed when f goes out of scope, so it is complete before the catalogue reads it. A failed
// QVERIFY here leaves only this helper: the caller carries on.
void writeList(const QString &dir, const char *key, const QJsonArray &list) {
    QFile f(dir + QLatin1Char('/') + QLatin1String(key) + QStringLiteral(".json"));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(QJsonDocument(list).toJson(QJsonDocument::Compact));
}

// Builds the progress record of one episode; num 3 gives episodeId 503 and the title "Capítulo 3".
// The key is made from series name, season and title together, so it has to be computed after the
// title is set.
LastEpisode episodeOf(const QString &seriesName, const QString &season, qint64 num,
                      const QString &cover = {}) {
    LastEpisode e;
    // The same seriesId for every series, whatever its name. Lost is id 2 in the catalogue, so the
    // cover s2.jpg that continueWatching() expects for it cannot come from this field.
    e.seriesId = 1;
    e.seriesName = seriesName;
    e.cover = cover;
    e.season = season;
    e.episodeId = 500 + num;
    e.episodeNum = num;
    e.title = QStringLiteral("Capítulo %1").arg(num);
    e.key = ProfileStore::episodeKey(seriesName, season, e.title);
    return e;
}

// The result is dereferenced unchecked, so the name must be one of the catalogue's. A title the
// line does not carry has to be built by hand, as continueWatching() does.
Movie movieNamed(const Catalog &catalog, const char *name) {
    return *catalog.movieByName(QString::fromUtf8(name));
}

// Reads the model's own items in display order, so comparing the result checks both which cards
// there are and how they are sorted.
QStringList titles(const PosterRowModel *model) {
    QStringList out;
    for (const PosterItem &item : model->items())
        out << item.title;
    return out;
}

// Goes through data() and TitleRole, the way a view reads the rows, and keeps their order.
QStringList rowTitles(const HomeRowsModel *rows) {
    QStringList out;
    for (int i = 0; i < rows->count(); ++i)
        out << rows->data(rows->index(i), HomeRowsModel::TitleRole).toString();
    return out;
}

// What the pages asked to open.
struct Opened {
    // One entry per opening, in order, as "way:name". The prefix tells apart ways that take the
    // same kind of item, such as "detail:" and "play:".
    QStringList calls;
    // The play list and start position of the last live opening; index stays -1 until there is
    // one.
    QList<LiveChannel> channels;
    int index = -1;

    // The ways are filled in by position: movie detail, series, movie playback, live channels. The
    // first and third take the same argument, so swapping them would still compile and mix up
    // "detail:" and "play:". The lambdas hold this, so they must not be called once the Opened is
    // gone. Each one finishes without suspending, so the record is complete as soon as the page's
    // call returns and the launcher can take the next opening.
    PageLauncher::Ways ways() {
        return {[this](Movie m) -> QCoro::Task<> {
                    calls << QStringLiteral("detail:") + m.name;
                    co_return;
                },
                [this](Series s, bool continuar) -> QCoro::Task<> {
                    // continuar is the only difference between resuming a series from "Seguir
                    // viendo" and opening its page, so it is kept in the prefix.
                    calls << (continuar ? QStringLiteral("continue:") : QStringLiteral("series:")) + s.name;
                    co_return;
                },
                [this](Movie m) -> QCoro::Task<> {
                    calls << QStringLiteral("play:") + m.name;
                    co_return;
                },
                [this](QList<LiveChannel> list, int start) -> QCoro::Task<> {
                    channels = list;
                    index = start;
                    // value() gives a default-constructed channel for a start outside the list,
                    // where at() would assert, so a wrong index shows up as a failed comparison
                    // and not as a crash.
                    calls << QStringLiteral("live:") + list.value(start).name;
                    co_return;
                }};
    }
};

} // namespace

// The catalogue is loaded once and only read by the tests; the profile store is made anew for each
// test, so favourites and progress set in one never reach the next.
class TstHome : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    std::unique_ptr<Catalog> m_catalog;
    std::unique_ptr<ProfileStore> m_profiles;

    // Builds a Home on the shared stores. Whatever a test puts in the profile before this call is
    // in the first build; what it changes afterwards arrives as a rebuild through the store's
    // notification.
    std::unique_ptr<HomeController> makeHome() {
        auto home = std::make_unique<HomeController>();
        home->setStores(m_catalog.get(), m_profiles.get(), nullptr);
        // The testers check the models' signals and indexes on each change and report a breach as
        // a failure of the running test. They are children of home, so they live exactly as long
        // as the models they watch.
        new QAbstractItemModelTester(home->rows(), QAbstractItemModelTester::FailureReportingMode::QtTest,
                                     home.get());
        new QAbstractItemModelTester(home->continueModel(),
                                     QAbstractItemModelTester::FailureReportingMode::QtTest, home.get());
        return home;
    }
    // The length is fixed at 100 minutes, so the minute reads as a percentage: 20 gives a progress
    // of 0.2.
    void watchMovie(const char *name, int minute) {
        m_profiles->saveMovieProgress(movieNamed(*m_catalog, name), minutes(minute), minutes(100));
    }

private slots:
    // The catalogue behind all the expected values below. "Canal" occurs in channels, a movie and
    // a series so that one search can fill all three sections. The added and last_modified numbers
    // deliberately disagree with the order of the lists, so a row that merely kept the list order
    // would fail.
    void initTestCase() {
        const QString dir = m_dir.path();
        // Category 2 holds the event channel 201, which stats() expects to be left out of the live
        // count while the search still finds it.
        writeList(dir, "live_cat", {category("1", "Noticias"), category("2", "EVENTOS PPV")});
        writeList(dir, "live",
                  {channel(101, "Canal Uno", "1"), channel(102, "Canal Dos", "1"),
                   channel(103, "Canal Tres", "1"), channel(104, "Canal Cuatro", "1"),
                   channel(105, "Noticias 24", "1"), channel(201, "Evento Canal 1", "2")});
        writeList(dir, "vod_cat", {category("10", "Cine")});
        writeList(dir, "vod",
                  {movie(1, "Dune", 100), movie(2, "Alien", 300), movie(3, "Coco", 200),
                   movie(4, "Canal Zero", 50)});
        writeList(dir, "series_cat", {category("20", "Series")});
        writeList(dir, "series",
                  {series(1, "Dark", 10), series(2, "Lost", 30), series(3, "Friends", 20),
                   series(4, "Canal de Series", 5)});
        m_catalog = std::make_unique<Catalog>(nullptr);
        // Blocks until loading has ended, since the tests read the catalogue straight away with no
        // waiting of their own.
        awaitSync(m_catalog->loadFolder(dir));
        QCOMPARE(m_catalog->status(), Catalog::CatalogStatus::ready);
    }

    void init() { m_profiles = std::make_unique<ProfileStore>(nullptr, nullptr, QString()); }
    // Gives the real clock back after each test. QtTest calls cleanup() after a failed test too,
    // so a fixed time cannot leak into the next one even when a check returned early.
    void cleanup() { Clock::setForTest({}); }

    // ---- header

    void greeting_data() {
        // Each change of greeting is pinned from both sides: 11:59 and 12:00, then 18:59 and
        // 19:00. Midnight is hour 0 and counts as morning, not as night.
        QTest::addColumn<QTime>("time");
        QTest::addColumn<QString>("expected");
        QTest::newRow("11:59") << QTime(11, 59) << "Buenos días";
        QTest::newRow("12:00") << QTime(12, 0) << "Buenas tardes";
        QTest::newRow("18:59") << QTime(18, 59) << "Buenas tardes";
        QTest::newRow("19:00") << QTime(19, 0) << "Buenas noches";
        QTest::newRow("midnight") << QTime(0, 0) << "Buenos días";
    }
    void greeting() {
        QFETCH(QTime, time);
        QFETCH(QString, expected);
        const QDateTime now(QDate(2026, 3, 2), time);
        // The clock has to be fixed before makeHome(), because the greeting and the date are read
        // from the Home it builds. The lambda keeps its own copy of now.
        Clock::setForTest([now] { return now; });
        // No profile chosen: no avatar, and the empty name leaves the greeting alone.
        auto home = makeHome();
        QCOMPARE(home->greeting(), expected);
        QVERIFY(!home->hasProfile());
        QCOMPARE(home->dateText(), QStringLiteral("Lunes 2 de marzo"));
        // The same hour with a name goes to the static function directly, so no profile is needed:
        // 11:59 gives "Buenos días, Ana".
        QCOMPARE(HomeController::greetingFor(time.hour(), QStringLiteral("Ana")),
                 expected + QStringLiteral(", Ana"));
    }

    void expiry_data() {
        // -1 is a marker and not a time, so no row may use it as a real offset; the row in the
        // past is -4320 minutes, well away from it.
        QTest::addColumn<qint64>("fromNowMinutes"); // -1: no expiry date
        QTest::addColumn<bool>("shown");
        QTest::addColumn<bool>("green");
        QTest::addColumn<QString>("text");
        // From 2 March at 10:00, 5 days and 23 hours end on 8 March at 09:00, and the next row's 6
        // days end that same day at 10:00. Both texts name 8 March but only the second is green,
        // so the colour depends on the time left, not on the calendar day.
        QTest::newRow("5 days 23 hours: amber")
            << qint64((5 * 24 + 23) * 60) << true << false << QStringLiteral("Tu cuenta vence el 8 de marzo");
        QTest::newRow("6 days: green")
            << qint64(6 * 24 * 60) << true << true << QStringLiteral("Tu cuenta vence el 8 de marzo");
        // 30 days from 2 March is 1 April, because March has 31 days; the row also takes the text
        // over the end of a month.
        QTest::newRow("a month: green")
            << qint64(30 * 24 * 60) << true << true << QStringLiteral("Tu cuenta vence el 1 de abril");
        QTest::newRow("past: amber") << qint64(-3 * 24 * 60) << true << false
                                     << QStringLiteral("Tu cuenta vence el 27 de febrero");
        QTest::newRow("no date: no pill") << qint64(-1) << false << false << QString();
    }
    void expiry() {
        QFETCH(qint64, fromNowMinutes);
        QFETCH(bool, shown);
        QFETCH(bool, green);
        QFETCH(QString, text);
        const QDateTime now(QDate(2026, 3, 2), QTime(10, 0));
        std::optional<QDateTime> date;
        // Left empty for -1, which is how a missing expiry date reaches expiryFor().
        if (fromNowMinutes != -1) date = now.addSecs(fromNowMinutes * 60);
        const auto pill = HomeController::expiryFor(date, now);
        QCOMPARE(pill.has_value(), shown);
        // The row without a date ends here: there is no pill to read, and its green and text
        // columns are only fillers.
        if (!pill) return;
        QCOMPARE(pill->green, green);
        QCOMPARE(pill->text, text);
    }

    // An expiry given as a date of its own, not as an offset from now, with a two-digit day and
    // another time of day. The result is dereferenced unchecked because a date always yields a
    // pill in the rows above.
    void expiryDate() {
        const QDateTime now(QDate(2026, 3, 2), QTime(10, 0));
        QCOMPARE(HomeController::expiryFor(QDateTime(QDate(2026, 4, 15), QTime(9, 0)), now)->text,
                 QStringLiteral("Tu cuenta vence el 15 de abril"));
    }

    void grouping_data() {
        QTest::addColumn<qint64>("number");
        QTest::addColumn<QString>("text");
        // A dot goes in every three digits counted from the right and never in front: 999 has
        // none, 1234 gets one, 1234567 gets two.
        QTest::newRow("0") << qint64(0) << "0";
        QTest::newRow("999") << qint64(999) << "999";
        QTest::newRow("1234") << qint64(1234) << "1.234";
        QTest::newRow("30000") << qint64(30000) << "30.000";
        QTest::newRow("1234567") << qint64(1234567) << "1.234.567";
    }
    void grouping() {
        QFETCH(qint64, number);
        QFETCH(QString, text);
        QCOMPARE(HomeController::grouped(number), text);
    }

    void stats() {
        auto home = makeHome();
        const auto &s = home->statList();
        // The event channels do not count as live channels.
        QCOMPARE(s[0].number, 5);
        QCOMPARE(s[1].number, 4);
        QCOMPARE(s[2].number, 4);
        // The extra parentheses are needed because the preprocessor would otherwise take the
        // commas inside the braces as separators between QCOMPARE's arguments; the same goes for
        // the other lists in this file. The numbers are the pages the three counters lead to.
        QCOMPARE((QList<int>{s[0].page, s[1].page, s[2].page}), (QList<int>{1, 3, 4}));
        // stats() is the same list as variant maps, so this checks the key a reader of the map
        // relies on.
        QCOMPARE(home->stats().at(1).toMap().value("label").toString(), QStringLiteral("Películas"));
    }

    // ---- rows

    void rowsOfAFreshProfile() {
        // With nothing watched and no favourites, the rows that would be empty are absent
        // altogether, not shown without cards.
        auto home = makeHome();
        QCOMPARE(rowTitles(home->rows()),
                 (QStringList{"Películas recién agregadas", "Series con capítulos nuevos"}));
        // Newest first by added: 300, 200, 100, 50. The ids in that order are 2, 3, 1, 4.
        QCOMPARE(titles(home->latestMoviesModel()), (QStringList{"Alien", "Coco", "Dune", "Canal Zero"}));
        QCOMPARE(titles(home->latestSeriesModel()),
                 (QStringList{"Lost", "Friends", "Dark", "Canal de Series"}));
        QCOMPARE(home->rows()->data(home->rows()->index(0), HomeRowsModel::ActionTextRole).toString(),
                 QStringLiteral("Ver todas"));
        // Page 4 is also where the series counter in stats() leads.
        QCOMPARE(home->rows()->data(home->rows()->index(1), HomeRowsModel::ActionPageRole).toInt(), 4);
    }

    // "Eventos de hoy": the store's events that are not over, in its order,
    // after "Seguir viendo" and before the channels and posters; the row
    // goes once every event is over.
    void eventsRow() {
        // Builds the body the server answers with, one event per pair of home team and state, all
        // of them on the same channel.
        auto answer = [](std::initializer_list<std::pair<const char *, const char *>> events) {
            QJsonArray list;
            for (const auto &[home, state] : events)
                list.append(QJsonObject{
                    {"channel", "Evento Canal 1"}, {"state", state}, {"home", QJsonObject{{"name", home}}}});
            return QJsonDocument(QJsonObject{{"events", list}}).toJson(QJsonDocument::Compact);
        };
        FakeHttp panel;
        QByteArray body = answer({{"Boca", "post"}, {"América", "pre"}, {"Chivas", "in"}, {"Pumas", ""}});
        // body is captured by reference, so giving it a new value further down changes what the
        // next request is answered.
        panel.handler = [&](const FakeHttp::Request &) { return FakeHttp::Reply{200, body}; };
        EventsStore store(m_catalog.get(), panel.base());
        // The store fetches by itself and the reply comes through the event loop, hence the
        // waiting compare. All four events are kept here, the finished one included: leaving it
        // out is Home's part.
        QTRY_COMPARE(store.events().size(), 4);

        // Puts a "Seguir viendo" row in place, without which the position of the events row after
        // it would not be tested.
        watchMovie("Dune", 20);
        auto home = makeHome();
        home->setEvents(&store);
        QCOMPARE(rowTitles(home->rows()).mid(0, 3),
                 (QStringList{"Seguir viendo", "Eventos de hoy", "Películas recién agregadas"}));
        const QModelIndex row = home->rows()->index(1);
        QCOMPARE(home->rows()->data(row, HomeRowsModel::KindRole).toInt(), int(HomeRowsModel::EventsRow));
        QCOMPARE(home->rows()->data(row, HomeRowsModel::ActionTextRole).toString(),
                 QStringLiteral("Ver todos"));
        QCOMPARE(home->rows()->data(row, HomeRowsModel::ActionPageRole).toInt(), 2);
        QStringList shown;
        for (const EventItem &e : home->eventsModel()->events())
            shown << e.homeName;
        // Only "post" counts as over. Events not begun, in play, or with an empty state all stay.
        QCOMPARE(shown, (QStringList{"América", "Chivas", "Pumas"}));

        body = answer({{"Boca", "post"}, {"Chivas", "post"}});
        // Once load() has ended Home is already up to date, so the checks that follow need no
        // waiting. The row disappears and its model is emptied as well.
        awaitSync(store.load());
        QVERIFY(!rowTitles(home->rows()).contains(QStringLiteral("Eventos de hoy")));
        QCOMPARE(home->eventsModel()->count(), 0);
        home->setEvents(nullptr);
    }

    // Movies come first and then series, each newest first: Dune, then Coco, were saved before any
    // episode, and the row reads Coco, Dune, Lost, Dark.
    void continueWatching() {
        watchMovie("Dune", 20);
        watchMovie("Coco", 50);
        // A title the line no longer carries is left out.
        Movie retired;
        retired.id = 99;
        retired.name = QStringLiteral("Retirada");
        m_profiles->saveMovieProgress(retired, minutes(30), minutes(100));
        m_profiles->saveEpisodeProgress(episodeOf("Dark", "2", 3, "http://img/ep.jpg"), minutes(10),
                                        minutes(50));
        // "Perdida" is no series of the catalogue, so its episode is dropped just as the retired
        // movie is.
        m_profiles->saveEpisodeProgress(episodeOf("Perdida", "1", 1), minutes(10), minutes(50));
        // Lost's last episode was watched to its end.
        m_profiles->saveEpisodeProgress(episodeOf("Lost", "1", 8), minutes(49), minutes(50));

        auto home = makeHome();
        QCOMPARE(rowTitles(home->rows()).first(), QStringLiteral("Seguir viendo"));
        const QList<PosterItem> items = home->continueModel()->items();
        QCOMPARE(titles(home->continueModel()),
                 (QStringList{"Coco", "Dune", "Lost\nT1 · E8 ✓", "Dark\nT2 · E3"}));
        // Movies: their own poster, the watched part, no rating and no heart.
        QCOMPARE(items[0].kind, PosterItem::ResumeMovie);
        // 50 of 100 minutes. The third item's -1 further down stands for no strip at all, which
        // differs from 0.
        QCOMPARE(items[0].progress, 0.5);
        QCOMPARE(items[0].image, QStringLiteral("http://img/m3.jpg"));
        QVERIFY(items[0].rating.isEmpty());
        // A finished episode: the mark and no strip; the catalogue's cover when the episode has none.
        QCOMPARE(items[2].progress, -1.0);
        QCOMPARE(items[2].image, QStringLiteral("http://img/s2.jpg"));
        // 10 of 50 minutes. This episode brings its own cover, which wins over the s1.jpg the
        // catalogue has for Dark.
        QCOMPARE(items[3].progress, 0.2);
        QCOMPARE(items[3].image, QStringLiteral("http://img/ep.jpg"));
        // The latest movies show the watched part too.
        QCOMPARE(home->latestMoviesModel()->items().at(2).progress, 0.2);
    }

    void continueWithOnlyASeries() {
        // The row has to appear for an episode alone, with no watched movie to bring it about.
        m_profiles->saveEpisodeProgress(episodeOf("Friends", "3", 12), minutes(5), minutes(22));
        auto home = makeHome();
        QCOMPARE(titles(home->continueModel()), (QStringList{"Friends\nT3 · E12"}));
    }

    void favouritesInTheirOrder() {
        for (const char *name : {"Coco", "Retirada", "Alien"})
            m_profiles->toggleFavMovie(QString::fromUtf8(name));
        for (const char *name : {"Lost", "Dark"})
            m_profiles->toggleFavSeries(QString::fromUtf8(name));
        // 999 is in no list of the catalogue and has to vanish from the row without disturbing the
        // others.
        for (qint64 id : {103, 999, 101, 102})
            m_profiles->toggleFavLive(id);
        auto home = makeHome();
        QCOMPARE(rowTitles(home->rows()),
                 (QStringList{"Canales favoritos", "Películas recién agregadas",
                              "Series con capítulos nuevos", "Mis películas", "Mis series"}));
        // Newest favourite first, as the profile keeps them.
        QCOMPARE(titles(home->myMoviesModel()), (QStringList{"Alien", "Coco"}));
        QCOMPARE(titles(home->mySeriesModel()), (QStringList{"Dark", "Lost"}));
        QList<qint64> ids;
        for (const LiveChannel &c : home->channelsModel()->channels())
            ids << c.id;
        // Channels keep the order in which they were marked, 103 first, unlike the movies and
        // series above, which are reversed.
        QCOMPARE(ids, (QList<qint64>{103, 101, 102}));
        // Hearts on the other rows too.
        QVERIFY(home->latestMoviesModel()->items().at(0).favourite);  // Alien
        QVERIFY(!home->latestMoviesModel()->items().at(2).favourite); // Dune
    }

    // A store notification rebuilds Home, but rows whose content did not
    // change are not touched, and rows come and go one by one.
    void rebuildKeepsWhatDidNotChange() {
        // The time is held still so that the header cannot change between builds by itself; a
        // headerChanged would then be the rebuild's own doing.
        const QDateTime now(QDate(2026, 3, 2), QTime(10, 0));
        Clock::setForTest([now] { return now; });
        auto home = makeHome();
        // The spies are attached after makeHome(), so the first build is not counted and each
        // signal below comes from a store notification.
        QSignalSpy rowsReset(home->rows(), &QAbstractItemModel::modelReset);
        QSignalSpy rowsInserted(home->rows(), &QAbstractItemModel::rowsInserted);
        QSignalSpy rowsRemoved(home->rows(), &QAbstractItemModel::rowsRemoved);
        QSignalSpy seriesTouched(home->latestSeriesModel(), &QAbstractItemModel::dataChanged);
        QSignalSpy seriesReset(home->latestSeriesModel(), &QAbstractItemModel::modelReset);
        QSignalSpy moviesReset(home->latestMoviesModel(), &QAbstractItemModel::modelReset);
        QSignalSpy moviesTouched(home->latestMoviesModel(), &QAbstractItemModel::dataChanged);
        QSignalSpy header(home.get(), &HomeController::headerChanged);
        QSignalSpy stats(home.get(), &HomeController::statsChanged);

        m_profiles->toggleFavMovie(QStringLiteral("Coco")); // the store notifies
        QCOMPARE(rowTitles(home->rows()).last(), QStringLiteral("Mis películas"));
        QCOMPARE(rowsInserted.size(), 1);
        // Argument 1 of rowsInserted is the first new row: 2, right after the two rows a fresh
        // profile has.
        QCOMPARE(rowsInserted.at(0).at(1).toInt(), 2);
        // Only Coco's heart changed in the latest movies.
        QCOMPARE(moviesReset.size(), 0);
        QCOMPARE(moviesTouched.size(), 1);
        // Argument 0 of dataChanged is the top left index. Row 1 is Coco in the order Alien, Coco,
        // Dune, Canal Zero.
        QCOMPARE(moviesTouched.at(0).at(0).value<QModelIndex>().row(), 1);
        QCOMPARE(seriesTouched.size(), 0);
        QCOMPARE(seriesReset.size(), 0);
        QCOMPARE(header.size(), 0);
        QCOMPARE(stats.size(), 0);

        watchMovie("Alien", 30);
        QCOMPARE(rowTitles(home->rows()).first(), QStringLiteral("Seguir viendo"));
        QCOMPARE(rowsInserted.size(), 2);
        // This time the new row goes in at 0 and the others move down, again by an insertion and
        // not a reset.
        QCOMPARE(rowsInserted.at(1).at(1).toInt(), 0);

        // The second toggle takes the heart away, and with it the only card of "Mis películas", so
        // that one row is removed.
        m_profiles->toggleFavMovie(QStringLiteral("Coco"));
        QCOMPARE(rowsRemoved.size(), 1);
        QCOMPARE(rowTitles(home->rows()),
                 (QStringList{"Seguir viendo", "Películas recién agregadas", "Series con capítulos nuevos"}));
        // Counted over all three changes: two insertions and one removal, never a reset. A reset
        // would make a view rebuild every row.
        QCOMPARE(rowsReset.size(), 0);
        QCOMPARE(seriesReset.size(), 0);
        QCOMPARE(seriesTouched.size(), 0);
    }

    void whereEachCardLeads() {
        watchMovie("Dune", 20);
        m_profiles->saveEpisodeProgress(episodeOf("Dark", "1", 2), minutes(10), minutes(50));
        m_profiles->toggleFavSeries(QStringLiteral("Lost"));
        // The favourites are marked out of catalogue order on purpose: position 2 among them is
        // 105, "Noticias 24", while position 2 in the catalogue's list would be "Canal Tres".
        for (qint64 id : {104, 101, 105, 102})
            m_profiles->toggleFavLive(id);
        auto home = makeHome();
        Opened opened;
        home->launcher()->setWays(opened.ways());
        // Continue row 0 is the movie Dune, which plays at once, and 1 is the series Dark, which
        // is continued; the same kinds of item in the other rows open their pages instead.
        // Position 5 is past the end of the row and must leave no trace in calls.
        home->openPoster(HomeRowsModel::ContinueRow, 0);
        home->openPoster(HomeRowsModel::ContinueRow, 1);
        home->openPoster(HomeRowsModel::LatestMoviesRow, 1);
        home->openPoster(HomeRowsModel::MySeriesRow, 0);
        home->openPoster(HomeRowsModel::MySeriesRow, 5); // none such
        home->playChannel(2);
        QCOMPARE(opened.calls, (QStringList{"play:Dune", "continue:Dark", "detail:Coco", "series:Lost",
                                            "live:Noticias 24"}));
        // The favourites are the play list.
        QCOMPARE(opened.channels.size(), 4);
        QCOMPARE(opened.index, 2);
    }

    // A page still opening takes no second activation.
    void oneOpeningAtATime() {
        auto home = makeHome();
        QStringList calls;
        bool release = false;
        PageLauncher::Ways ways;
        // An opening that hangs until the test lets it go. hostChanged serves only as a wake-up
        // signal, and release is tested again after each one. The coroutine refers to this
        // function's locals, so it has to end before they do.
        ways.movieDetail = [&](Movie m) -> QCoro::Task<> {
            calls << m.name;
            while (!release)
                co_await qCoro(home.get(), &HomeController::hostChanged);
        };
        home->launcher()->setWays(ways);
        home->openPoster(HomeRowsModel::LatestMoviesRow, 0);
        home->openPoster(HomeRowsModel::LatestMoviesRow, 1);
        QCOMPARE(calls, QStringList{"Alien"});
        QVERIFY(home->launcher()->busy());
        // Set before the signal is emitted; the other way round the loop would wake, find release
        // false and wait again.
        release = true;
        emit home->hostChanged();
        QTRY_VERIFY(!home->launcher()->busy());
        home->openPoster(HomeRowsModel::LatestMoviesRow, 1);
        // The activation made while busy was dropped, not queued: had it been kept, Coco would be
        // here twice. This last opening ends at once because release is still true.
        QCOMPARE(calls, (QStringList{"Alien", "Coco"}));
    }

    // ---- search

    void searchWaitsForAPause() {
        SearchController search;
        search.setStores(m_catalog.get(), m_profiles.get());
        QSignalSpy searched(&search, &SearchController::searched);
        search.setText(QStringLiteral("c"));
        // Shorter than the pause the search waits for, so the second text replaces the first
        // before any search has run.
        QTest::qWait(100);
        search.setText(QStringLiteral("ca"));
        QVERIFY(searched.wait(2000));
        QCOMPARE(searched.size(), 1);
        QCOMPARE(searched.at(0).at(0).toString(), QStringLiteral("ca"));
        QCOMPARE(search.query(), QStringLiteral("ca"));
        // Nothing else was left waiting.
        QVERIFY(!searched.wait(400));
    }

    void searchBody_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("body");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QStringList>("sections");
        // Four characters, but a single letter once the spaces are off, so it counts as too short.
        QTest::newRow("one letter and spaces")
            << "a   " << int(SearchController::Hint) << "Escribe al menos 2 letras" << QStringList{};
        QTest::newRow("nothing typed")
            << "" << int(SearchController::Hint) << "Escribe al menos 2 letras" << QStringList{};
        // The spaces around the text are gone from the message as well.
        QTest::newRow("no hits") << " zzz " << int(SearchController::NoHits)
                                 << "No encontramos nada con \"zzz\"" << QStringList{};
        QTest::newRow("movies only") << "coco" << int(SearchController::Hits) << ""
                                     << QStringList{"Películas (1)"};
        // Case does not matter. The five channels are the four numbered "Canal" and the event
        // channel "Evento Canal 1", which the counter in stats() leaves out; "Noticias 24" does
        // not match.
        QTest::newRow("all three") << "CANAL" << int(SearchController::Hits) << ""
                                   << QStringList{"Canales (5)", "Películas (1)", "Series (1)"};
    }
    void searchBody() {
        QFETCH(QString, text);
        QFETCH(int, body);
        QFETCH(QString, message);
        QFETCH(QStringList, sections);
        SearchController search;
        search.setStores(m_catalog.get(), m_profiles.get());
        // Searches at once, without the wait for a pause in typing, so the results can be read on
        // the next line.
        search._run(text);
        QCOMPARE(int(search.body()), body);
        QCOMPARE(search.emptyText(), message);
        QStringList shown;
        // A section counts as shown only when its model has items, so the title of an empty one
        // plays no part in the comparison.
        if (search.channelsModel()->count()) shown << search.channelsTitle();
        if (search.moviesModel()->count()) shown << search.moviesTitle();
        if (search.seriesModel()->count()) shown << search.seriesTitle();
        QCOMPARE(shown, sections);
    }

    void searchHitsLeadOn() {
        SearchController search;
        search.setStores(m_catalog.get(), m_profiles.get());
        Opened opened;
        search.launcher()->setWays(opened.ways());
        search._run(QStringLiteral("canal"));
        // A copy, since the page searches again below and these hits are still needed for the last
        // comparison.
        const QList<LiveChannel> hits = search.results().live;
        QVERIFY(hits.size() >= 4);
        // The third tile plays the third hit, with the hits as the play list:
        // the next channel is the fourth hit.
        search.playChannel(2);
        QCOMPARE(opened.channels, hits);
        QCOMPARE(opened.index, 2);
        search.openMovie(0);
        search._run(QStringLiteral("dark"));
        // A series found by searching opens its page: "series:", not "continue:".
        search.openSeries(0);
        QCOMPARE(opened.calls, (QStringList{"live:" + hits[2].name, "detail:Canal Zero", "series:Dark"}));
    }

    // One page searching again and again fills its rows anew in place: after
    // each search every row reads what a fresh page would show, and the
    // models' notifications stay consistent for the views.
    void searchesOneAfterAnother() {
        SearchController search;
        search.setStores(m_catalog.get(), m_profiles.get());
        QAbstractItemModelTester channels(search.channelsModel(),
                                          QAbstractItemModelTester::FailureReportingMode::QtTest);
        QAbstractItemModelTester movies(search.moviesModel(),
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        QAbstractItemModelTester series(search.seriesModel(),
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        // Reads a role through rowCount() and data() as a view does. Comparing the items alone
        // would miss a model whose data() does not agree with them.
        const auto rows = [](const QAbstractItemModel *model, int role) {
            QStringList out;
            for (int i = 0; i < model->rowCount(); ++i)
                out << model->data(model->index(i, 0), role).toString();
            return out;
        };
        // The order makes the rows fill, shrink, empty, move to another section and fill again:
        // "canal" hits all three, "coco" only movies, "zzz" nothing, "dark" only series. The last
        // text is too short to search and has to clear what "CANAL" found.
        for (const char *text : {"canal", "coco", "zzz", "dark", "CANAL", "a"}) {
            search._run(QString::fromUtf8(text));
            // This page has never held other hits, so anything left over from an earlier search
            // shows as a difference between the two.
            SearchController fresh;
            fresh.setStores(m_catalog.get(), m_profiles.get());
            fresh._run(QString::fromUtf8(text));
            QCOMPARE(rows(search.channelsModel(), LiveChannelModel::NameRole),
                     rows(fresh.channelsModel(), LiveChannelModel::NameRole));
            QCOMPARE(search.channelsModel()->channels(), fresh.channelsModel()->channels());
            QCOMPARE(rows(search.moviesModel(), PosterRowModel::TitleRole),
                     rows(fresh.moviesModel(), PosterRowModel::TitleRole));
            QCOMPARE(search.moviesModel()->items(), fresh.moviesModel()->items());
            QCOMPARE(search.seriesModel()->items(), fresh.seriesModel()->items());
            QCOMPARE(search.channelsTitle(), fresh.channelsTitle());
        }
    }

    // A heart set elsewhere shows on the hits without a new search.
    void searchFollowsFavourites() {
        SearchController search;
        search.setStores(m_catalog.get(), m_profiles.get());
        search._run(QStringLiteral("coco"));
        // Attached after the first search, so the zero counts at the end cover just the change of
        // favourite.
        QSignalSpy searched(&search, &SearchController::searched);
        QSignalSpy reset(search.moviesModel(), &QAbstractItemModel::modelReset);
        QVERIFY(!search.moviesModel()->items().at(0).favourite);
        m_profiles->toggleFavMovie(QStringLiteral("Coco"));
        QVERIFY(search.moviesModel()->items().at(0).favourite);
        // The same answer through data(), which is where a delegate bound to the role gets its
        // heart.
        QVERIFY(search.moviesModel()
                    ->data(search.moviesModel()->index(0), PosterRowModel::FavouriteRole)
                    .toBool());
        // The heart arrived without a new search and without resetting the row, so a view keeps
        // its delegates and its place.
        QCOMPARE(searched.size(), 0);
        QCOMPARE(reset.size(), 0);
    }
};

// Runs initTestCase() once, then init(), the test and cleanup() for each test or data row. The
// .moc include has to follow because the Q_OBJECT class is declared in a .cpp file.
QTEST_MAIN(TstHome)
#include "tst_home.moc"
