// The Live TV page's rules, driven without rendering: the channel list by
// category, filter and favourites, the category column, the guide with its
// stale answers, and the preview around the full-window player.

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
#include "core/profile_store.h"
#include "player_fakes.h"
#include "screens/live_controller.h"

using namespace std::chrono_literals;

namespace {

// Drives LiveController over a small catalogue written as JSON files, with a fake engine, timers
// moved by hand and guide requests that the test answers itself. The catalogue is loaded once and
// shared together with the profile store, so favourites and timers are reset before each test.
// makeController then builds a fresh controller and plugs the fakes in. Results that come through
// coroutines are waited for with the QTRY_ macros, while the preview's watchdog and reconnect
// times pass when a test advances m_timers.
QJsonObject category(const char *id, const char *name) {
    return {{"category_id", id}, {"category_name", QString::fromUtf8(name)}};
}
// The id identifies a channel in the expected lists, while num is the channel number a digit
// filter is compared with. Names go through fromUtf8 because some hold accented letters.
QJsonObject channel(int id, int num, const char *name, const char *cat) {
    return {{"stream_id", id}, {"num", num}, {"name", QString::fromUtf8(name)}, {"category_id", cat}};
}

// The key becomes the file name, such as live_cat.json. The file is flushed and closed when f
// leaves scope, so it is complete before the catalogue reads the folder.
void writeList(const QString &dir, const char *key, const QJsonArray &list) {
    QFile f(dir + QLatin1Char('/') + QLatin1String(key) + QStringLiteral(".json"));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(QJsonDocument(list).toJson(QJsonDocument::Compact));
}

// Guide answers the test hands out one by one, in any order.
class GuideDesk : public QObject {
    Q_OBJECT
public:
    // Ids in the order of the requests, noted before the wait starts, so a test can tell that a
    // request is pending.
    QList<qint64> asked;
    // A missing key means the request is still waiting, which differs from a stored nullopt
    // (failure) and from a stored empty list (a valid guide without entries).
    QHash<qint64, std::optional<QList<EpgEntry>>> answers; // none = the request fails

    // The answer is stored before the signal goes out, because a woken request looks it up at
    // once. An answer stored ahead of its request is found without any waiting.
    void answer(qint64 id, std::optional<QList<EpgEntry>> entries) {
        answers.insert(id, std::move(entries));
        emit answered();
    }
    // The signal carries no id and wakes all pending requests, so each one checks for its own id
    // again and goes back to waiting if it is not there. The desk is held by plain pointer and has
    // to outlive the wait.
    static QCoro::Task<QList<EpgEntry>> wait(GuideDesk *desk, qint64 id) {
        desk->asked << id;
        while (!desk->answers.contains(id))
            co_await qCoro(desk, &GuideDesk::answered);
        // Taking the answer out lets a test see that it was consumed, and makes a later request
        // for the same id wait for a new one.
        const std::optional<QList<EpgEntry>> entries = desk->answers.take(id);
        // The exception is rethrown where the task is awaited, which is how a failed request
        // reaches the controller.
        if (!entries) throw std::runtime_error("no guide");
        co_return *entries;
    }
    // Drops the list and keeps the moment of the answer; fullWindow uses it as the time the player
    // closes.
    static QCoro::Task<> waitDone(GuideDesk *desk, qint64 id) { co_await wait(desk, id); }
    // Finishes without suspending, for tests that do not care about the guide.
    static QCoro::Task<QList<EpgEntry>> none() { co_return QList<EpgEntry>(); }
signals:
    void answered();
};

LiveChannel liveChannel(qint64 id, qint64 num, const QString &name, const QString &categoryId) {
    LiveChannel c;
    c.id = id;
    c.num = num;
    c.name = name;
    c.categoryId = categoryId;
    return c;
}

// Keeps the order of the list, so comparing ids also checks the sorting.
QList<qint64> ids(const QList<LiveChannel> &list) {
    QList<qint64> out;
    for (const LiveChannel &c : list)
        out << c.id;
    return out;
}

// A fixed day keeps the guide times independent of when the test runs.
QDateTime at(int hour, int minute) {
    return QDateTime(QDate(2026, 3, 2), QTime(hour, minute));
}

} // namespace

class TstLive : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // Controllers receive this and the profile store as raw pointers. Both are members, so they
    // outlive the controllers, which are locals of the test functions.
    std::unique_ptr<Catalog> m_catalog;
    std::unique_ptr<ProfileStore> m_profiles;
    ManualTimers m_timers; // the preview's watchdog and reconnect clock

    // The factory writes the new engine to *engine when the controller asks for one, so the
    // caller's pointer stays null until then. That variable and the desk are used after this
    // function returns and must outlive the controller; the tests declare them first.
    std::unique_ptr<LiveController> makeController(FakeEngine **engine = nullptr, GuideDesk *desk = nullptr) {
        auto live = std::make_unique<LiveController>();
        live->setStores(m_catalog.get(), m_profiles.get(), nullptr);
        live->setEngineFactory([engine](QObject *parent) {
            auto *e = new FakeEngine;
            // The parent handed in by the controller owns the engine, so tests must not delete it.
            e->setParent(parent);
            if (engine) *engine = e;
            return e;
        });
        // This lambda is not a coroutine: it passes desk and id on by value, so the running task
        // does not depend on the lambda's captures.
        live->setGuideFetcher([desk](qint64 id) -> QCoro::Task<QList<EpgEntry>> {
            return desk ? GuideDesk::wait(desk, id) : GuideDesk::none();
        });
        // Short enough to pass well within the 100 ms that fullWindow waits before it decides
        // whether a preview came back.
        live->setRestartDelay(10ms);
        live->setTimers(&m_timers);
        return live;
    }

    // Favourites are changed by toggling, so the old ones are toggled off first and the new ones
    // on in the given order. An id given twice would end up off again.
    void setFavourites(const QList<qint64> &favs) {
        for (qint64 id : m_profiles->liveFavs())
            m_profiles->toggleFavLive(id);
        for (qint64 id : favs)
            m_profiles->toggleFavLive(id);
    }

private slots:
    void initTestCase() {
        const QString dir = m_dir.path();
        // Category 2 holds the event channel, which the full list leaves out, and category 4 has
        // no channels, to cover the empty case.
        writeList(dir, "live_cat",
                  {category("1", "Noticias"), category("2", "EVENTOS PPV"), category("3", "Deportes"),
                   category("4", "Vacía")});
        // The sevens are spread on purpose: 101 has the number 7, 103 and 106 have the digit in
        // their names, 102 has it inside the number 17, and 201 is an event channel with number 7.
        writeList(dir, "live",
                  {channel(101, 7, "Siete TV", "1"), channel(102, 17, "Canal Diecisiete", "1"),
                   channel(103, 70, "Noticias 7 Días", "3"), channel(104, 5, "Cinco", "3"),
                   channel(105, 0, "Ñandú Visión", "1"), channel(106, 8, "Canal 78", "3"),
                   channel(201, 7, "Evento 7", "2")});
        // The other lists are written as empty arrays, and the load still has to end in the ready
        // state.
        for (const char *key : {"vod_cat", "vod", "series_cat", "series"})
            writeList(dir, key, {});
        m_catalog = std::make_unique<Catalog>(nullptr);
        awaitSync(m_catalog->loadFolder(dir));
        // A failure in initTestCase makes Qt Test skip the test functions, so none of them runs on
        // a half-loaded catalogue.
        QCOMPARE(m_catalog->status(), Catalog::CatalogStatus::ready);
        m_profiles = std::make_unique<ProfileStore>(nullptr, nullptr, QString());
    }

    // Qt Test calls this before each data row too, not just once per function. Assigning fresh
    // timers keeps the address of m_timers, which is what controllers are given.
    void init() {
        setFavourites({});
        m_timers = ManualTimers();
    }

    void channelList_data() {
        QTest::addColumn<QString>("category");
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QList<qint64>>("expected");
        const QList<qint64> all{101, 102, 103, 104, 105, 106};
        QTest::newRow("all leaves the event channels out") << "__all"
                                                           << "" << all;
        // 101 matches by number, 103 and 106 by name. 102 stays out because 17 is not equal to 7,
        // and 201 because it is an event channel.
        QTest::newRow("digit: number 7 and names holding 7") << "__all"
                                                             << "7" << QList<qint64>{101, 103, 106};
        QTest::newRow("number is matched whole") << "__all"
                                                 << "17" << QList<qint64>{102};
        QTest::newRow("white space is no filter") << "__all"
                                                  << "   " << all;
        QTest::newRow("filter is trimmed") << "__all"
                                           << " cinco " << QList<qint64>{104};
        // Both sides are folded: "Ñandú Visión" and "NANDU" meet as plain lower-case letters, and
        // the next row puts the accents in the filter instead.
        QTest::newRow("accents and case are folded") << "__all"
                                                     << "NANDU" << QList<qint64>{105};
        QTest::newRow("folded filter too") << "__all"
                                           << "ñandú" << QList<qint64>{105};
        QTest::newRow("letters match names only") << "__all"
                                                  << "canal" << QList<qint64>{102, 106};
        // The order is that of the catalogue file, not of the channel numbers, which run 70, 5, 8
        // here.
        QTest::newRow("a category") << "3"
                                    << "" << QList<qint64>{103, 104, 106};
        QTest::newRow("a category, filtered") << "3"
                                              << "7" << QList<qint64>{103, 106};
        QTest::newRow("empty category") << "4"
                                        << "" << QList<qint64>{};
        // An unknown category must not fall back to the full list.
        QTest::newRow("vanished category lists nothing") << "99"
                                                         << "" << QList<qint64>{};
    }
    void channelList() {
        QFETCH(QString, category);
        QFETCH(QString, filter);
        QFETCH(QList<qint64>, expected);
        auto live = makeController();
        live->selectCategory(category);
        live->setFilter(filter);
        QCOMPARE(ids(live->shown()), expected);
        // The model the view reads has to agree with shown(), also when nothing matches.
        QCOMPARE(live->channelModel()->count(), expected.size());
    }

    void favourites_data() {
        QTest::addColumn<QList<qint64>>("favs");
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QList<qint64>>("expected");
        // The catalogue order would be 101, 103, 106, so this row fails if favourites are sorted
        // like the other categories.
        QTest::newRow("in the order they were marked")
            << QList<qint64>{106, 101, 103} << "" << QList<qint64>{106, 101, 103};
        QTest::newRow("missing ids skipped")
            << QList<qint64>{999, 104, 888, 101} << "" << QList<qint64>{104, 101};
        QTest::newRow("filtered") << QList<qint64>{106, 101, 104} << "7" << QList<qint64>{106, 101};
        QTest::newRow("none") << QList<qint64>{} << "" << QList<qint64>{};
    }
    void favourites() {
        QFETCH(QList<qint64>, favs);
        QFETCH(QString, filter);
        QFETCH(QList<qint64>, expected);
        setFavourites(favs);
        auto live = makeController();
        live->selectCategory(QStringLiteral("__fav"));
        live->setFilter(filter);
        QCOMPARE(ids(live->shown()), expected);
        // Ids the catalogue no longer holds still count.
        const QVariantMap favEntry = live->categories().at(1).toMap();
        QCOMPARE(favEntry.value("id").toString(), QStringLiteral("__fav"));
        // The count ignores the filter as well: with three favourites and the filter "7" the list
        // shows two rows, yet the entry says 3.
        QCOMPARE(favEntry.value("count").toInt(), favs.size());
    }

    void categoryColumn() {
        setFavourites({101, 999});
        auto live = makeController();
        QStringList rows;
        for (const QVariant &v : live->categories()) {
            const QVariantMap e = v.toMap();
            rows << e.value("id").toString() + "|" + e.value("name").toString() + "|" +
                        e.value("count").toString();
        }
        // The full list counts 6 of the 7 channels because 201 is an event channel, and category 2
        // gets no row at all. Favourites count 2 although 999 is not in the catalogue, and the
        // empty category keeps its row.
        QCOMPARE(rows, (QStringList{"__all|Todos los canales|6", "__fav|Favoritos|2", "1|Noticias|3",
                                    "3|Deportes|3", "4|Vacía|0"}));
    }

    void emptyListTexts_data() {
        QTest::addColumn<QString>("category");
        QTest::addColumn<QString>("text");
        // init has cleared the favourites, so this list is empty without further setup.
        QTest::newRow("favourites") << "__fav"
                                    << "Marca canales con la estrella\npara tenerlos aquí";
        QTest::newRow("other") << "99"
                               << "No hay canales";
    }
    void emptyListTexts() {
        QFETCH(QString, category);
        QFETCH(QString, text);
        auto live = makeController();
        live->selectCategory(category);
        QVERIFY(live->shown().isEmpty());
        QCOMPARE(live->emptyText(), text);
    }

    // Starring keeps the rows (the view keeps its place); only the favourite
    // list itself changes shape.
    void starringRefreshesInPlace() {
        auto live = makeController();
        // Checks the model's signals and indexes while it changes and reports a violation as a
        // test failure.
        QAbstractItemModelTester tester(live->channelModel(),
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        QSignalSpy resets(live->channelModel(), &QAbstractItemModel::modelReset);
        QSignalSpy changes(live->channelModel(), &QAbstractItemModel::dataChanged);
        // Row 2 of the full list is channel 103.
        live->toggleFavouriteRow(2);
        // A reset would make a view drop its scroll position, so the star has to arrive as
        // dataChanged on the existing rows.
        QCOMPARE(resets.count(), 0);
        QVERIFY(changes.count() >= 1);
        const QModelIndex row = live->channelModel()->index(2);
        QCOMPARE(row.data(LiveChannelModel::FavouriteRole).toBool(), true);
        QCOMPARE(m_profiles->liveFavs(), QList<qint64>{103});

        live->selectCategory(QStringLiteral("__fav"));
        QCOMPARE(ids(live->shown()), QList<qint64>{103});
        // Here the toggled row itself has to go, since the list consists of the favourites.
        live->toggleFavouriteRow(0);
        QVERIFY(live->shown().isEmpty());
    }

    void numberLine_data() {
        QTest::addColumn<qint64>("number");
        QTest::addColumn<QString>("line");
        QTest::newRow("numbered") << qint64(7) << "Canal 7";
        // Zero and below mean that the channel has no number, as with 105 in the catalogue, so no
        // line is shown.
        QTest::newRow("zero") << qint64(0) << "";
        QTest::newRow("negative") << qint64(-3) << "";
    }
    void numberLine() {
        QFETCH(qint64, number);
        QFETCH(QString, line);
        QCOMPARE(LiveController::numberLine(number), line);
    }

    void startIndex_data() {
        QTest::addColumn<qint64>("streamId");
        QTest::addColumn<int>("index");
        QTest::newRow("in the list") << qint64(104) << 1;
        // A missing channel gives 0 rather than -1, so the result can be used as a start position
        // when the list has channels.
        QTest::newRow("not in the list") << qint64(101) << 0;
    }
    void startIndex() {
        QFETCH(qint64, streamId);
        QFETCH(int, index);
        QList<LiveChannel> shown{liveChannel(103, 70, "A", "3"), liveChannel(104, 5, "B", "3")};
        QCOMPARE(LiveController::startIndexOf(shown, streamId), index);
    }

    void guideCards() {
        const QDateTime now = at(10, 30);
        const QList<EpgEntry> guide{{"Ya pasó", "", at(9, 0), at(10, 0)},
                                    {"Noticiero", "Lo del día", at(10, 0), at(11, 0)},
                                    {"Película", "", at(11, 0), at(13, 0)}};
        // At 10:30 the first programme has been over for half an hour and gets no card, which
        // leaves two cards for three entries.
        const QVariantList cards = LiveController::cardsOf(guide, now);
        QCOMPARE(cards.size(), 2);
        const QVariantMap onAir = cards.at(0).toMap(), next = cards.at(1).toMap();
        QCOMPARE(onAir.value("title").toString(), QStringLiteral("Noticiero"));
        QVERIFY(onAir.value("onAir").toBool());
        // 30 of the 60 minutes between 10:00 and 11:00 have passed.
        QCOMPARE(onAir.value("progress").toDouble(), 0.5);
        QVERIFY(!next.value("onAir").toBool());
        const QLocale locale;
        // The expected text is built with the default locale, so the test passes whatever language
        // the machine uses.
        QCOMPARE(next.value("times").toString(),
                 locale.toString(QTime(11, 0), "h:mm a") + " - " + locale.toString(QTime(13, 0), "h:mm a"));
        // Everything over: nothing to show.
        QVERIFY(LiveController::cardsOf(guide, at(14, 0)).isEmpty());
        // With an archive, what has started can be played again from its start.
        QVERIFY(!onAir.value("replay").toBool());
        // With an archive given, the programme begun at 10:00 can be replayed, while the one
        // starting at 11:00 cannot yet.
        const QVariantList archived = LiveController::cardsOf(guide, now, 3);
        QVERIFY(archived.at(0).toMap().value("replay").toBool());
        QVERIFY(!archived.at(1).toMap().value("replay").toBool());
    }

    // The guide of a channel that is no longer selected never replaces the
    // current one; a failure shows no guide.
    void staleGuideDropped() {
        GuideDesk desk;
        FakeEngine *engine = nullptr;
        auto live = makeController(&engine, &desk);
        live->previewRow(0); // 101
        live->previewRow(1); // 102
        // Both requests have to be pending before the first is answered, or the answer for 101
        // would not be a late one.
        QTRY_COMPARE(desk.asked, (QList<qint64>{101, 102}));
        QVERIFY(live->guideLoading());

        desk.answer(101, QList<EpgEntry>{{"Viejo", "", at(9, 0), at(23, 0)}});
        // wait() removes an answer when it resumes. Without this step the checks below could pass
        // simply because the old answer had not arrived yet.
        QTRY_VERIFY(!desk.answers.contains(101));
        QVERIFY(live->guide().isEmpty());
        QVERIFY(live->guideLoading());

        desk.answer(102, QList<EpgEntry>{{"Nuevo", "", at(9, 0), at(23, 0)}});
        QTRY_VERIFY(!live->guideLoading());
        QCOMPARE(live->guide().size(), 1);
        QCOMPARE(live->guide().first().title, QStringLiteral("Nuevo"));

        live->previewRow(2); // 103, whose request fails
        // The old guide goes as soon as another channel is selected, before any answer comes.
        QVERIFY(live->guide().isEmpty());
        // The failure must also end the loading state, or the panel would go on waiting.
        desk.answer(103, std::nullopt);
        QTRY_VERIFY(!live->guideLoading());
        QVERIFY(live->guideEmpty());
    }

    // One engine, tuned once, reused for every preview.
    void previewEngineReused() {
        FakeEngine *engine = nullptr;
        auto live = makeController(&engine);
        live->previewRow(0);
        // engine is null until the factory has run, so the count is guarded while the macro polls.
        QTRY_COMPARE(engine ? engine->opens.size() : 0, 1);
        FakeEngine *first = engine;
        QStringList names;
        for (const auto &p : engine->properties)
            names << p.first;
        // The exact list matters: a property set twice or in another order fails here.
        QCOMPARE(names, (QStringList{"user-agent", "network-timeout", "initial-audio-sync", "video-sync"}));
        live->previewRow(3);
        QTRY_COMPARE(engine->opens.size(), 2);
        // A second call of the factory would have overwritten engine, so equal pointers show that
        // the first one was reused.
        QCOMPARE(engine, first);
        QCOMPARE(engine->properties.size(), 4);
        QVERIFY(live->previewing());
        QCOMPARE(live->selectedId(), qint64(104));
    }

    void leavingThePageStopsThePreview() {
        FakeEngine *engine = nullptr;
        auto live = makeController(&engine);
        live->previewRow(0);
        QTRY_COMPARE(engine ? engine->opens.size() : 0, 1);
        live->setPageActive(false);
        QTRY_VERIFY(!live->previewing());
        QCOMPARE(engine->calls, QStringList{"stop"});
        // A minute is far beyond both the 12 s watchdog and the 3 s reconnect delay, so a timer
        // left running would show up as another open.
        m_timers.advance(60000); // a stopped preview does not reconnect either
        QCOMPARE(engine->opens.size(), 1);
        live->setPageActive(true);
        // Gives queued work a chance to run, because the absence of a restart cannot be polled
        // for.
        QTest::qWait(50);
        QVERIFY(!live->previewing());
        QCOMPARE(engine->opens.size(), 1);
        QVERIFY(live->hasSelection()); // the panel shows its play button
    }

    // A channel that does not play: the picture is cleared at once, the
    // frame says the channel is not available, and the preview reconnects
    // as the full-window player would, until the channel plays.
    void unavailableChannel_data() {
        QTest::addColumn<QString>("how");
        QTest::addColumn<int>("failsAfterMs"); // from the open
        QTest::newRow("refused") << "error" << 0;
        QTest::newRow("no picture within 12 s") << "silence" << 12000;
        QTest::newRow("stream ends") << "end" << 0;
        QTest::newRow("stalls for 10 s") << "stall" << 10000;
    }
    void unavailableChannel() {
        QFETCH(QString, how);
        QFETCH(int, failsAfterMs);
        FakeEngine *engine = nullptr;
        auto live = makeController(&engine);
        live->previewRow(0);
        QTRY_COMPARE(engine ? engine->opens.size() : 0, 1);
        // A reported position is what counts as a picture, so the preview is now started.
        engine->emitPosition(4);
        QVERIFY(live->previewStarted());

        // Another channel: the last frame of the first one is covered at once.
        live->previewRow(1);
        QVERIFY(!live->previewStarted());
        QVERIFY(!live->previewUnavailable());
        QTRY_COMPARE(engine->opens.size(), 2);
        const QString url = engine->opens.last().url;
        if (how == QLatin1String("error"))
            engine->emitError(QStringLiteral("Failed to open http://x/102.ts."));
        if (how == QLatin1String("end")) engine->emitEnd();
        if (how == QLatin1String("stall")) {
            // A stall needs a channel that was already playing: the position starts the picture,
            // then the buffering starts the 10 s.
            engine->emitPosition(1);
            QVERIFY(live->previewStarted());
            engine->emitBuffering(true);
        }
        // Stops one millisecond short of the limit, 11999 of 12000 for the silent channel, and the
        // last one is added below. Rows with 0 must have failed already, and the timers stay where
        // they are.
        m_timers.advance(failsAfterMs > 0 ? failsAfterMs - 1 : 0);
        QCOMPARE(live->previewUnavailable(), failsAfterMs == 0);
        m_timers.advance(failsAfterMs > 0 ? 1 : 0);
        QVERIFY(live->previewUnavailable());
        QVERIFY(!live->previewStarted());
        // An unavailable channel still counts as being previewed, since the retries go on.
        QVERIFY(live->previewing());

        // Retried 3 s later, from the live edge, and again after each failure.
        m_timers.advance(2999);
        QCOMPARE(engine->opens.size(), 2);
        m_timers.advance(1);
        QCOMPARE(engine->opens.size(), 3);
        QCOMPARE(engine->opens.last().url, url);
        QVERIFY(!engine->opens.last().start);
        // The silent retry uses up its own 12 s watchdog, then the 3 s delay passes, which leads
        // to the fourth open.
        m_timers.advance(12000 + 3000); // the retry showed nothing either
        QCOMPARE(engine->opens.size(), 4);
        QVERIFY(live->previewUnavailable());

        // It plays again: the message goes, the retries stop.
        engine->emitBuffering(false);
        // The stall row left buffering switched on, so it is switched off before the new position
        // arrives.
        engine->emitPosition(9);
        QVERIFY(live->previewStarted());
        QVERIFY(!live->previewUnavailable());
        m_timers.advance(60000);
        QCOMPARE(engine->opens.size(), 4);
    }

    // Full window: the preview stops first, the player gets the shown list,
    // and the preview comes back on the selected channel afterwards, only
    // when the page is still shown.
    void fullWindow_data() {
        QTest::addColumn<int>("selectRow"); // -1: nothing selected
        QTest::addColumn<int>("openRow");   // -1: a channel that is not in the list
        QTest::addColumn<bool>("stayOnPage");
        QTest::addColumn<int>("startIndex");
        QTest::addColumn<qint64>("restarted"); // -1: no preview afterwards
        QTest::newRow("selected channel") << 1 << 1 << true << 1 << qint64(102);
        // Row 0 is 101 and row 3 is 104: the player starts at index 3, but the preview returns to
        // 101.
        QTest::newRow("another channel; preview returns to the selected")
            << 0 << 3 << true << 3 << qint64(101);
        QTest::newRow("nothing selected") << -1 << 2 << true << 2 << qint64(-1);
        QTest::newRow("page left meanwhile") << 1 << 1 << false << 1 << qint64(-1);
        // The selected channel is 102, while the one opened is not in the list, so the player
        // starts at index 0.
        QTest::newRow("channel not in the list") << 1 << -1 << true << 0 << qint64(102);
    }
    void fullWindow() {
        QFETCH(int, selectRow);
        QFETCH(int, openRow);
        QFETCH(bool, stayOnPage);
        QFETCH(int, startIndex);
        QFETCH(qint64, restarted);
        FakeEngine *engine = nullptr;
        auto live = makeController(&engine);
        if (selectRow >= 0) {
            live->previewRow(selectRow);
            QTRY_COMPARE(engine ? engine->opens.size() : 0, 1);
        }
        bool open = false, closed = false;
        QStringList stopsAtLaunch;
        QList<qint64> launched;
        int launchedIndex = -1;
        GuideDesk closer;
        // The returned task ends when closer answers id 0, so the test decides how long the player
        // stays open. The captures are used before the lambda returns, not by the task.
        live->setLauncher([&](QList<LiveChannel> list, int index) -> QCoro::Task<> {
            open = true;
            // The calls are copied at the moment of launch, which proves that the stop came before
            // the player and not just at some point.
            stopsAtLaunch = engine ? engine->calls : QStringList();
            launched = ids(list);
            launchedIndex = index;
            return GuideDesk::waitDone(&closer, 0);
        });
        if (openRow >= 0) {
            live->fullscreenRow(openRow);
        } else {
            // A channel outside the list has no row to open, so the coroutine is called directly.
            // It starts at once and keeps running after task leaves this block.
            auto task = live->_fullscreen(live->shown(), liveChannel(999, 1, "Fuera", "1"));
        }
        QTRY_VERIFY(open);
        QCOMPARE(launched, ids(live->shown()));
        QCOMPARE(launchedIndex, startIndex);
        if (selectRow >= 0) {
            QCOMPARE(stopsAtLaunch, QStringList{"stop"});
            QVERIFY(!live->previewing());
        }
        // A second double click while the player is up opens nothing more.
        open = false;
        live->fullscreenRow(0);
        QTest::qWait(20);
        QVERIFY(!open);

        if (!stayOnPage) live->setPageActive(false);
        // Taken while the player is still open, so that a restart shows as exactly one more open.
        const int opensBefore = engine ? int(engine->opens.size()) : 0;
        closer.answer(0, QList<EpgEntry>{});
        // A fixed wait, because the rows without a restart have no event to wait for.
        QTest::qWait(100);
        closed = !live->launching();
        QVERIFY(closed);
        if (restarted < 0) {
            QCOMPARE(engine ? int(engine->opens.size()) : 0, opensBefore);
            QVERIFY(!live->previewing());
        } else {
            QTRY_COMPARE(int(engine->opens.size()), opensBefore + 1);
            QVERIFY(live->previewing());
            QCOMPARE(live->selectedId(), restarted);
        }
    }
};

QTEST_MAIN(TstLive)
#include "tst_live.moc"
