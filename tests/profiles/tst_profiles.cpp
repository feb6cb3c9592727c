// The profile store: the viewing-data rules, local persistence across
// restarts, and the synchronisation with an in-memory "perfiles.php" on
// 127.0.0.1, including two computers of one line editing the same profile.
// The record's own rules are tst_viewing_record's, the requests themselves
// tst_profiles_panel's.

#include <QCoroTask>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "core/clock.h"
#include "core/debug_log.h"
#include "core/profile_store.h"
#include "core/session.h"
#include "core/settings_preference_store.h"
#include "fake_panel.h"
#include "fake_services.h"
#include "tst_profiles.h"

using namespace std::chrono_literals;
using std::chrono::microseconds;

namespace {

// Exercises ProfileStore on simulated computers that share one in-memory panel. A Device bundles a
// preference file, a signed-in session and a store, and its start() rebuilds them from the file as
// a restart would. Tests change the record through the store, run select(), upload() and pull() to
// their end, then compare the store, the panel's copy and what is on disk. The clock is frozen in
// m_now and uploads wait for an hour by default, so requests go out when a test asks for them.
// Later tests let two devices edit one profile and check that both end with the same record.
constexpr qint64 kS = 1'000'000; // microseconds
constexpr qint64 kMin = 60 * kS;

// Turns the outcome of an operation into text, so that tests can compare failures with QCOMPARE.
// The task's result is thrown away and an empty text means success.
template <class T> QCoro::Task<QString> failureOf(QCoro::Task<T> task) {
    try {
        co_await std::move(task);
    } catch (const ProfileError &e) {
        co_return e.message();
    } catch (const std::exception &e) {
        // The prefix keeps an exception of another type from passing for a ProfileError with the
        // expected message.
        co_return QString::fromUtf8("unexpected: ") + QString::fromUtf8(e.what());
    }
    co_return QString();
}

// Runs an operation to its end; gives its error message, empty on success.
template <class T> QString run(QCoro::Task<T> task) {
    // waitFor() runs an event loop until the task is done, which lets the fake panel in this same
    // process receive the request and answer it.
    return QCoro::waitFor(failureOf(std::move(task)));
}

Json J(const char *text) {
    return Json::parse(text);
}

// The record holds each list as JSON text inside a JSON string, so the value is parsed a second
// time. Its items may be plain names or objects with a name; both kinds come out as names.
QStringList namesIn(const Json &data, const char *key) {
    QStringList out;
    // A copy on the panel may be an array or lack the key. Both read as an empty list, which the
    // rows with {} and [] rely on.
    if (!data.is_object() || !data.contains(key)) return out;
    for (const Json &item : Json::parse(data[key].get<std::string>()))
        out << (item.is_object() ? QString::fromStdString(item.value("name", ""))
                                 : QString::fromStdString(item.get<std::string>()));
    return out;
}

Movie movie(const QString &title, const QString &tmdb = QString()) {
    Movie m;
    m.name = title;
    m.tmdb = tmdb;
    return m;
}

// Most tests leave the id at 1 for different series, so a list that went by id instead of name
// would merge Lost and Fargo.
Series series(const QString &name, qint64 id = 1) {
    Series s;
    s.id = id;
    s.name = name;
    return s;
}

// Series, season and cover are fixed, and just the number and title vary. Number 2 gives the id
// 72, and Dark with season 1 and the title Mentiras gives the key Dark1Mentiras.
LastEpisode episode(const QString &seriesName, const QString &title, qint64 num = 1) {
    LastEpisode e;
    e.seriesId = 7;
    e.seriesName = seriesName;
    e.cover = QStringLiteral("c.jpg");
    e.season = QStringLiteral("1");
    e.episodeId = 70 + num;
    e.episodeNum = num;
    e.title = title;
    e.ext = QStringLiteral("mkv");
    e.key = ProfileStore::episodeKey(seriesName, e.season, title);
    return e;
}

} // namespace

// One computer: its preference file, the signed-in line and the store. A
// restart builds everything again from the file.
struct Device {
    QString path;
    QString url;
    QString user;
    // The credentials live outside the part that start() rebuilds, so a restart is still signed
    // in.
    MemoryCredentials creds;
    // The session and the store hold pointers to what is declared above them. Destruction runs in
    // reverse order, so the store goes first and the preferences last.
    std::unique_ptr<SettingsPreferenceStore> prefs;
    std::unique_ptr<Session> session;
    std::unique_ptr<ProfileStore> store;

    // With a playlist address, the line signed in is that playlist.
    Device(QString path_, QString url_, QString user_, const QString &playlist = QString())
        : path(std::move(path_)), url(std::move(url_)), user(user_) {
        creds.values.insert(QStringLiteral("pass"), QStringLiteral("clave-segura"));
        if (!playlist.isEmpty()) creds.values.insert(QStringLiteral("playlist"), playlist);
        start();
    }

    void start() {
        // Same order as in destruction: the store uses the session and the preferences, and the
        // session uses the preferences, so each goes before what it points to.
        store.reset();
        session.reset();
        prefs.reset(); // the previous run's last writes land first
        prefs = std::make_unique<SettingsPreferenceStore>(path);
        // The user is written again at every start. A test can therefore change the user field and
        // restart to sign in as another line on the same file.
        prefs->setValue(QStringLiteral("user"), user);
        prefs->setValue(QStringLiteral("dns"), QStringLiteral("http://line.example:8080"));
        session = std::make_unique<Session>(nullptr, prefs.get(), &creds);
        // The sign-in has to be complete before the store attaches, because attach() does nothing
        // without an account.
        QCoro::waitFor(session->init());
        store = std::make_unique<ProfileStore>(session.get(), prefs.get(), url);
        // Uploads start when a test says so, except where the debounce is tested.
        store->setUploadDelay(1h);
        // The test clock stands still, so with any spacing a second pull in the same test would be
        // skipped.
        store->setPullSpacing(0ms);
        store->setApiTimeout(5s);
        // Attaching comes last, once the delays are set, since it loads the saved record and
        // profile.
        store->attach();
    }

    // Takes the value without a check, so it may be called just while the line is signed in.
    QString account() const { return *session->account(); }
    // The first 16 characters of the account name its entries in the preference file, such as lib_
    // and livefav_.
    QString accountPrefix() const { return account().left(16); }
    // What is on disk, read by a reader of its own.
    QVariant stored(const QString &key) const {
        // Writes are finished in the background. Without this wait the second reader could still
        // see the old file.
        prefs->waitForWrites();
        return SettingsPreferenceStore(path).value(key);
    }
};

// The counter gives every device a file of its own. Two devices of one user thus share the account
// on the panel and nothing on disk, which is how two computers of one line are played.
std::unique_ptr<Device> TestProfiles::device(const QString &user) {
    return std::make_unique<Device>(m_dir.filePath(QStringLiteral("prefs%1.ini").arg(++m_files)),
                                    m_panel->baseUrl(), user);
}

// An empty user together with a playlist address makes the store a local one, which keeps its
// profiles on this computer.
std::unique_ptr<Device> TestProfiles::playlistDevice() {
    return std::make_unique<Device>(m_dir.filePath(QStringLiteral("prefs%1.ini").arg(++m_files)),
                                    m_panel->baseUrl(), QString(),
                                    QStringLiteral("http://listas.example/ana/clave/lista.m3u"));
}

// Creates the profile on the panel directly, as another device would have done, and returns the
// same data with the panel's id. The store under test has not selected it yet.
Profile TestProfiles::addProfile(const Device &d, const QString &name, bool kid) {
    Profile p;
    p.id = m_panel->addProfile(d.account(), name, kid);
    p.name = name;
    p.color = QStringLiteral("#1E88E5");
    p.kid = kid;
    return p;
}

Json TestProfiles::panelData(const Device &d, qint64 id) const {
    return m_panel->record(d.account(), id).data;
}

// hash() belongs to the record last agreed with the panel. When the present record gives another
// hash, there are changes that have not been sent.
bool TestProfiles::dirty(const ProfileStore &s) {
    return s.data().snapshot().hash() != s.hash();
}

// Tells that an upload is waiting for its delay, not that one is running. With the default of one
// hour it stays pending for the whole test.
bool TestProfiles::uploadPending(const ProfileStore &s) {
    return s.uploadScheduled();
}

// Every test gets an empty panel, an empty log and the same moment. That moment, 1700000000000 ms,
// appears again as the ts of a stored episode.
void TestProfiles::init() {
    m_panel = std::make_unique<FakePanel>();
    m_log.clear();
    m_now = QDateTime::fromMSecsSinceEpoch(1'700'000'000'000);
    // The lambda reads m_now at each call, so a test moves the time by assigning to m_now. It
    // captures the test object, which is why cleanup() removes it.
    Clock::setForTest([this] { return m_now; });
    DebugLog::setSink([this](const QString &line) { m_log << line; });
}

void TestProfiles::cleanup() {
    Clock::setForTest({});
    DebugLog::setSink(nullptr);
    m_panel.reset();
}

// The rows fix when a point is written, removed or left alone. Under 60 s nothing changes; with 98
// % seen or under 10 s left the point is removed; a length under one millisecond is ignored.
// Positions are given in microseconds and expected in milliseconds.
void TestProfiles::resumeRules_data() {
    QTest::addColumn<qint64>("position");
    QTest::addColumn<qint64>("total");
    QTest::addColumn<bool>("earlierPoint"); // Dune already stopped at 20 of 100 min
    QTest::addColumn<qint64>("expectMs");   // -1: no point
    QTest::addColumn<qint64>("expectPro");
    QTest::addColumn<bool>("untouched"); // the record stays as it was

    QTest::newRow("45 s in saves nothing") << 45 * kS << 100 * kMin << false << -1LL << 0LL << true;
    // Opening a film again for a moment must not throw away the point already there: 45 s is too
    // short to replace the 20 minutes.
    QTest::newRow("45 s in keeps the 20 min point")
        << 45 * kS << 100 * kMin << true << 1'200'000LL << 20LL << true;
    QTest::newRow("20 of 100 min") << 20 * kMin << 100 * kMin << false << 1'200'000LL << 20LL << false;
    QTest::newRow("replaces the earlier point")
        << 30 * kMin << 100 * kMin << true << 1'800'000LL << 30LL << false;
    QTest::newRow("5 s before the end removes it")
        << 100 * kMin - 5 * kS << 100 * kMin << true << -1LL << 0LL << false;
    // 2 minutes are left, so the 10 s rule does not apply and the percentage alone removes the
    // point.
    QTest::newRow("98 % removes it") << 98 * kMin << 100 * kMin << true << -1LL << 0LL << false;
    // One percent less keeps it: 97 min is 5820000 ms.
    QTest::newRow("97 % is still a point")
        << 97 * kMin << 100 * kMin << false << 5'820'000LL << 97LL << false;
    QTest::newRow("exactly 60 s") << 60 * kS << 100 * kMin << false << 60'000LL << 1LL << false;
    QTest::newRow("a microsecond under 60 s") << 60 * kS - 1 << 100 * kMin << false << -1LL << 0LL << true;
    // 60 of 70 s is 85.7 %, stored as 85 because the share is cut, not rounded. With exactly 10 s
    // left the point stays.
    QTest::newRow("10 s left is not the end") << 60 * kS << 70 * kS << false << 60'000LL << 85LL << false;
    // One microsecond more leaves 9.999999 s and removes the point at 85 %. The comparison
    // therefore has to use microseconds, since in whole milliseconds there would still be 10 s
    // left.
    QTest::newRow("under 10 s left is the end") << 60 * kS + 1 << 70 * kS << true << -1LL << 0LL << false;
    QTest::newRow("microseconds are cut")
        << 20 * kMin + 999 << 100 * kMin << false << 1'200'000LL << 20LL << false;
    // Without a usable length neither the percentage nor the time left can be worked out, so the
    // point of 20 minutes stays as it was. The same holds for the two rows below.
    QTest::newRow("unknown length") << 30 * kMin << 0LL << true << 1'200'000LL << 20LL << true;
    QTest::newRow("negative length") << 30 * kMin << -kS << true << 1'200'000LL << 20LL << true;
    QTest::newRow("length under a millisecond") << 0LL << 999LL << true << 1'200'000LL << 20LL << true;
}

void TestProfiles::resumeRules() {
    QFETCH(qint64, position);
    QFETCH(qint64, total);
    QFETCH(bool, earlierPoint);
    QFETCH(qint64, expectMs);
    QFETCH(qint64, expectPro);
    QFETCH(bool, untouched);

    auto d = device();
    ProfileStore &s = *d->store;
    // Heat is a bystander. Its point has to survive whatever happens to Dune, also when Dune's is
    // removed.
    s.saveMovieProgress(movie(QStringLiteral("Heat")), microseconds(50 * kMin), microseconds(100 * kMin));
    if (earlierPoint)
        s.saveMovieProgress(movie(QStringLiteral("Dune"), QStringLiteral("438631")), microseconds(20 * kMin),
                            microseconds(100 * kMin));
    const QString before = s.data().toText();
    // The spy comes after the preparation, so it counts the signals of the one save under test.
    QSignalSpy changed(&s, &ProfileStore::changed);

    s.saveMovieProgress(movie(QStringLiteral("Dune"), QStringLiteral("438631")), microseconds(position),
                        microseconds(total));

    const auto point = s.movieResume(QStringLiteral("Dune"));
    // -1 in the row stands for no point at all.
    if (expectMs < 0) {
        QVERIFY(!point);
    } else {
        QVERIFY(point);
        QCOMPARE(point->lastPosition, expectMs);
        QCOMPARE(point->pro, expectPro);
        QCOMPARE(point->tmdbId, QStringLiteral("438631"));
        // A saved point moves to the front of the list, ahead of Heat, which was saved earlier.
        QCOMPARE(s.movieResumes().first().name, QStringLiteral("Dune"));
    }
    QVERIFY(s.movieResume(QStringLiteral("Heat")));
    // Where the rules ignore a save, the record must be identical to the letter and no signal may
    // go out, so that nothing is redrawn or uploaded for it.
    if (untouched) {
        QCOMPARE(s.data().toText(), before);
        QCOMPARE(changed.count(), 0);
    }
}

void TestProfiles::resumeEntriesAsStored() {
    auto d = device();
    ProfileStore &s = *d->store;
    s.saveMovieProgress(movie(QStringLiteral("Dune"), QStringLiteral("438631")), microseconds(20 * kMin),
                        microseconds(100 * kMin));
    s.saveEpisodeProgress(episode(QStringLiteral("Dark"), QStringLiteral("Secretos")),
                          microseconds(20 * kMin), microseconds(50 * kMin));

    // The exact text matters because this is what goes to the panel and to other devices. 20 of
    // 100 min gives pro 20; the episode below, 20 of 50 min, gives 40 and has no tmdb_id.
    QCOMPARE(s.data().value(QStringLiteral("vod_resume_model")),
             QString::fromUtf8(R"([{"last_position":1200000,"name":"Dune","pro":20,"tmdb_id":"438631"}])"));
    QCOMPARE(s.data().value(QStringLiteral("episode_resume_model")),
             QString::fromUtf8(R"([{"last_position":1200000,"name":"Dark1Secretos","pro":40}])"));
    QCOMPARE(s.episodeResume(QStringLiteral("Dark1Secretos"))->position(), microseconds(20 * kMin));
    QCOMPARE(
        ProfileStore::episodeKey(QStringLiteral("Dark"), QStringLiteral("1"), QStringLiteral("Secretos")),
        QStringLiteral("Dark1Secretos"));

    // A 151st point pushes the oldest out.
    for (int i = 0; i < 150; ++i)
        s.saveMovieProgress(movie(QStringLiteral("m%1").arg(i)), microseconds(20 * kMin),
                            microseconds(100 * kMin));
    // Dune and the 150 films make 151 points. The list holds 150 with the latest first, so it runs
    // from m149 to m0 and Dune, the oldest, is gone.
    const QList<ResumeEntry> points = s.movieResumes();
    QCOMPARE(points.size(), 150);
    QCOMPARE(points.first().name, QStringLiteral("m149"));
    QCOMPARE(points.last().name, QStringLiteral("m0"));
    QVERIFY(!s.movieResume(QStringLiteral("Dune")));
}

// An episode is done with less than 90 s left or at 96 %. In the long episode 4 minutes remain, so
// the percentage decides; with 89 s left at about 95 % the time decides; at 95 % with exactly 90 s
// left neither does.
void TestProfiles::episodeDoneRule_data() {
    QTest::addColumn<qint64>("position");
    QTest::addColumn<qint64>("total");
    QTest::addColumn<bool>("done");
    QTest::newRow("60 s before the end") << 40 * kMin - 60 * kS << 40 * kMin << true;
    QTest::newRow("half way") << 20 * kMin << 40 * kMin << false;
    QTest::newRow("96 % of a long episode") << 96 * kMin << 100 * kMin << true;
    QTest::newRow("90 s left at 95 %") << 28 * kMin + 30 * kS << 30 * kMin << false;
    QTest::newRow("89 s left") << 30 * kMin - 89 * kS << 30 * kMin << true;
}

void TestProfiles::episodeDoneRule() {
    QFETCH(qint64, position);
    QFETCH(qint64, total);
    QFETCH(bool, done);
    auto d = device();
    ProfileStore &s = *d->store;
    s.saveEpisodeProgress(episode(QStringLiteral("Dark"), QStringLiteral("Secretos")), microseconds(position),
                          microseconds(total));
    // The flag is checked twice, in the shared text that goes to other devices and through
    // lastEpisodeOf(), which must agree.
    const Json shared = Json::parse(s.data().value(QStringLiteral("series_last_models")).toStdString());
    QCOMPARE(shared.size(), size_t(1));
    QCOMPARE(shared[0]["name"].get<std::string>(), std::string("Dark"));
    QCOMPARE(shared[0]["done"].get<bool>(), done);
    QCOMPARE(s.lastEpisodeOf(QStringLiteral("Dark"))->done, done);
}

void TestProfiles::lastEpisodesAndContinueRow() {
    auto d = device();
    ProfileStore &s = *d->store;
    // Dark is saved before and after Lost. Its second episode replaces the first and takes the
    // front, so two entries remain from three saves.
    s.saveEpisodeProgress(episode(QStringLiteral("Dark"), QStringLiteral("Secretos"), 1),
                          microseconds(20 * kMin), microseconds(50 * kMin));
    s.saveEpisodeProgress(episode(QStringLiteral("Lost"), QStringLiteral("Pilot"), 1),
                          microseconds(20 * kMin), microseconds(50 * kMin));
    s.saveEpisodeProgress(episode(QStringLiteral("Dark"), QStringLiteral("Mentiras"), 2),
                          microseconds(10 * kMin), microseconds(50 * kMin));

    // One entry per series, the latest first, in the shared form.
    const Json shared = Json::parse(s.data().value(QStringLiteral("series_last_models")).toStdString());
    QCOMPARE(shared.size(), size_t(2));
    QCOMPARE(
        QString::fromStdString(shared[0].dump()),
        QString::fromUtf8(R"({"name":"Dark","series_id":7,"series_name":"Dark","cover":"c.jpg","season":"1",)"
                          R"("episode_id":72,"episode_num":2,"title":"Mentiras","ext":"mkv",)"
                          R"("key":"Dark1Mentiras","done":false,"ts":1700000000000})"));
    QCOMPARE(QString::fromStdString(shared[1]["name"].get<std::string>()), QStringLiteral("Lost"));

    // Episodes of media without a known length stay on this computer; the
    // continue row shows them after the shared ones, in recent order.
    s.addRecentSeries(series(QStringLiteral("Lost")));
    // Adding Lost a second time moves it to the front instead of listing it twice, which leaves
    // Lost, Fargo.
    s.addRecentSeries(series(QStringLiteral("Fargo")));
    s.addRecentSeries(series(QStringLiteral("Lost")));
    QCOMPARE(s.recentSeriesNames(), (QStringList{QStringLiteral("Lost"), QStringLiteral("Fargo")}));
    s.saveEpisodeProgress(episode(QStringLiteral("Zeta"), QStringLiteral("Uno")), microseconds(20 * kMin),
                          microseconds(0));
    s.saveEpisodeProgress(episode(QStringLiteral("Fargo"), QStringLiteral("Uno")), microseconds(20 * kMin),
                          microseconds(0));
    // The two saves with length 0 did not reach the shared list, which still has its two entries.
    QCOMPARE(Json::parse(s.data().value(QStringLiteral("series_last_models")).toStdString()).size(),
             size_t(2));

    auto names = [](const QList<LastEpisode> &list) {
        QStringList out;
        for (const LastEpisode &e : list)
            out << e.seriesName;
        return out;
    };
    // Dark and Lost come from the shared list. Of the local ones Fargo precedes Zeta because it is
    // among the recent series, and Zeta is not.
    const QStringList expected{QStringLiteral("Dark"), QStringLiteral("Lost"), QStringLiteral("Fargo"),
                               QStringLiteral("Zeta")};
    QCOMPARE(names(s.continueSeries()), expected);
    // The lookup covers the local episodes as well as the shared ones.
    QCOMPARE(s.lastEpisodeOf(QStringLiteral("Fargo"))->key, QStringLiteral("Fargo1Uno"));
    QVERIFY(!s.lastEpisodeOf(QStringLiteral("Nada")));

    // The local map comes back after a restart.
    d->start();
    QCOMPARE(names(d->store->continueSeries()), expected);
    QCOMPARE(d->store->lastEpisodes().value(QStringLiteral("Zeta")),
             episode(QStringLiteral("Zeta"), QStringLiteral("Uno")));

    // Both series lists keep thirty.
    for (int i = 0; i < 31; ++i) {
        // 31 names go in, s0 to s30. The newest stays in front and the older entries beyond thirty
        // drop out of both lists.
        d->store->addRecentSeries(series(QStringLiteral("s%1").arg(i)));
        d->store->saveEpisodeProgress(episode(QStringLiteral("s%1").arg(i), QStringLiteral("e")),
                                      microseconds(20 * kMin), microseconds(50 * kMin));
    }
    QCOMPARE(d->store->recentSeriesNames().size(), 30);
    QCOMPARE(d->store->recentSeriesNames().first(), QStringLiteral("s30"));
    QCOMPARE(Json::parse(d->store->data().value(QStringLiteral("series_last_models")).toStdString()).size(),
             size_t(30));
}

void TestProfiles::favourites() {
    auto d = device();
    ProfileStore &s = *d->store;
    const QString dune = QStringLiteral("Dune"), alien = QStringLiteral("Alien");
    s.toggleFavMovie(alien);
    s.toggleFavMovie(dune);
    // The latest addition comes first. Toggling off and on again below therefore moves Dune back
    // to the front and does not restore its old place.
    QCOMPARE(s.favMovieNames(), (QStringList{dune, alien}));
    s.toggleFavMovie(dune);
    QCOMPARE(s.favMovieNames(), (QStringList{alien}));
    QVERIFY(!s.isFavMovie(dune));
    s.toggleFavMovie(dune);
    QCOMPARE(s.favMovieNames(), (QStringList{dune, alien}));
    // Films and series have separate lists, so the same title can be in both.
    s.toggleFavSeries(dune);
    QCOMPARE(s.favSeriesNames(), (QStringList{dune}));
    QVERIFY(s.isFavSeries(dune));

    // A change schedules an upload even while no profile is selected. When its time comes nothing
    // is sent, as debouncedUpload() shows.
    QVERIFY(uploadPending(s));

    // Live favourites keep the order they were added in, stay on this
    // computer and schedule no upload.
    auto e = device();
    const Profile p = addProfile(*e, QStringLiteral("Ana"));
    QCOMPARE(run(e->store->select(p)), QString());
    for (qint64 id : {7, 9, 7, 3})
        e->store->toggleFavLive(id);
    // 7 is added, 9 is added, 7 is taken out by its second toggle and 3 is added, which leaves 9
    // and 3.
    QCOMPARE(e->store->liveFavs(), (QList<qint64>{9, 3}));
    QVERIFY(e->store->isFavLive(3));
    QVERIFY(!uploadPending(*e->store));
    QCOMPARE(e->stored(QStringLiteral("livefav_%1_%2").arg(e->accountPrefix()).arg(p.id)).toString(),
             QStringLiteral("[9,3]"));
    e->start();
    QCOMPARE(e->store->liveFavs(), (QList<qint64>{9, 3}));
}

// Each row is a damaged or odd saved record together with the film names that can still be read
// from it. A number counts as a name in text form, an empty text is skipped, and what cannot be
// read as a list gives no names.
void TestProfiles::storedValues_data() {
    QTest::addColumn<QString>("lib");
    QTest::addColumn<QStringList>("names");
    QTest::newRow("numbers and empty texts") << QString::fromUtf8(R"({"vod_fav_names":"[1,\"\",\"Up\"]"})")
                                             << QStringList{QStringLiteral("1"), QStringLiteral("Up")};
    QTest::newRow("value not JSON") << QString::fromUtf8(R"({"vod_fav_names":"[\"A\""})") << QStringList();
    QTest::newRow("value not an array")
        << QString::fromUtf8(R"({"vod_fav_names":"{\"a\":1}"})") << QStringList();
    QTest::newRow("value not text") << QString::fromUtf8(R"({"vod_fav_names":5})") << QStringList();
    QTest::newRow("record not JSON") << QStringLiteral("garbage{") << QStringList();
    QTest::newRow("record an array") << QString::fromUtf8(R"(["x"])") << QStringList();
}

void TestProfiles::storedValues() {
    QFETCH(QString, lib);
    QFETCH(QStringList, names);
    auto d = device();
    // Live favourites and local episodes are kept per account and profile, and 0 is the id while
    // none is selected. The record in lib_ has the account alone in its key.
    const QString local = d->accountPrefix() + QStringLiteral("_0");
    d->prefs->setValue(QStringLiteral("lib_") + d->accountPrefix(), lib);
    d->prefs->setValue(QStringLiteral("livefav_") + local, QStringLiteral("oops"));
    d->prefs->setValue(QStringLiteral("lastep_") + local, QStringLiteral("[1]"));
    // The damaged values were written behind the store's back, so it has to be built again to read
    // them.
    d->start();
    ProfileStore &s = *d->store;
    QCOMPARE(s.favMovieNames(), names);
    QVERIFY(s.movieResumes().isEmpty());
    QVERIFY(s.liveFavs().isEmpty());
    QVERIFY(s.continueSeries().isEmpty());

    // The first change after loading must work on a damaged record too: B goes in front of the
    // names that survived, and the stored text is valid JSON again.
    s.toggleFavMovie(QStringLiteral("B"));
    const Json stored =
        Json::parse(d->stored(QStringLiteral("lib_") + d->accountPrefix()).toString().toStdString());
    QCOMPARE(namesIn(stored, "vod_fav_names"), QStringList{QStringLiteral("B")} + names);
}

// Device::start() has already attached the store, so this is the second call. A signal here would
// make listeners reload for nothing.
void TestProfiles::attachTwiceChangesNothing() {
    auto d = device();
    QVERIFY(d->store->attached());
    QSignalSpy changed(d->store.get(), &ProfileStore::changed);
    d->store->attach();
    QCOMPARE(changed.count(), 0);

    // Not signed in: nothing to attach, no notification either.
    ProfileStore loose(nullptr, d->prefs.get(), m_panel->baseUrl());
    QSignalSpy looseChanged(&loose, &ProfileStore::changed);
    loose.attach();
    QCOMPARE(looseChanged.count(), 0);
    QVERIFY(!loose.attached());
}

// The kids row and the ordinary one differ in whether the choice still counts after a restart; the
// third row has another account on the same preference file.
void TestProfiles::restartRestoresProfile_data() {
    QTest::addColumn<bool>("kid");
    QTest::addColumn<bool>("sameLine");
    QTest::newRow("ordinary profile") << false << true;
    QTest::newRow("kids profile") << true << true;
    QTest::newRow("another line on this computer") << false << false;
}

void TestProfiles::restartRestoresProfile() {
    QFETCH(bool, kid);
    QFETCH(bool, sameLine);
    auto d = device();
    const Profile p = addProfile(*d, QStringLiteral("Leo"), kid);
    QCOMPARE(run(d->store->select(p)), QString());
    d->store->toggleFavMovie(QStringLiteral("Dune"));
    const QString hash = d->store->hash();
    const qint64 stamp = d->store->remoteStamp();

    // start() writes the changed user into the preferences, so the session signs in with another
    // account while the saved profile still names the old one.
    if (!sameLine) d->user = QStringLiteral("otra-linea");
    d->start();
    ProfileStore &s = *d->store;
    if (!sameLine) {
        QCOMPARE(s.id(), 0);
        QCOMPARE(s.name(), QString());
        QVERIFY(!s.chosen());
        QCOMPARE(s.hash(), QString());
        QVERIFY(s.favMovieNames().isEmpty());
        // Nothing of the first line may show up for the second. The checks below are about the
        // restored profile and do not apply to this row.
        return;
    }
    // A kids profile stays in force; any other must be chosen again.
    QCOMPARE(s.chosen(), kid);
    QCOMPARE(s.id(), p.id);
    QCOMPARE(s.name(), QStringLiteral("Leo"));
    QCOMPARE(s.kid(), kid);
    // Hash and stamp have to come back together with the record. Without them the store could not
    // tell after a restart what was already sent or which copy it last saw.
    QCOMPARE(s.hash(), hash);
    QCOMPARE(s.remoteStamp(), stamp);
    QCOMPARE(s.favMovieNames(), QStringList{QStringLiteral("Dune")});

    // Skipping the choice goes on with that profile and its record.
    s.skip();
    QVERIFY(s.chosen());
    QCOMPARE(s.id(), p.id);
}

void TestProfiles::clearForgetsAccountButKeepsStorage() {
    auto d = device();
    const Profile p = addProfile(*d, QStringLiteral("Ana"));
    QCOMPARE(run(d->store->select(p)), QString());
    d->store->toggleFavMovie(QStringLiteral("Dune"));
    // clear() empties the store in memory and drops the scheduled upload, so that nothing is sent
    // for an account that has left. The preference file keeps its data, which the second attach()
    // reads.
    d->store->clear();
    QVERIFY(!d->store->attached());
    QVERIFY(!d->store->chosen());
    QCOMPARE(d->store->id(), 0);
    QVERIFY(d->store->favMovieNames().isEmpty());
    QVERIFY(!uploadPending(*d->store));
    // Signing in again brings back the record and the saved profile, and
    // the choice is asked again.
    d->store->attach();
    QCOMPARE(d->store->id(), p.id);
    QVERIFY(!d->store->chosen());
    QCOMPARE(d->store->favMovieNames(), QStringList{QStringLiteral("Dune")});
}

// A profile with no data on the panel takes over what was watched here without a profile. The
// record is uploaded as part of the selection, so afterwards both sides match and nothing is left
// to send.
void TestProfiles::selectAdoptsThisComputersRecord() {
    auto d = device();
    ProfileStore &s = *d->store;
    s.toggleFavMovie(QStringLiteral("Dune"));
    s.saveMovieProgress(movie(QStringLiteral("Heat")), microseconds(30 * kMin), microseconds(100 * kMin));
    s.toggleFavLive(5); // kept for "no profile" only
    const Profile p = addProfile(*d, QStringLiteral("Ana"));

    QCOMPARE(run(s.select(p)), QString());

    QCOMPARE(jsonText(panelData(*d, p.id)), s.data().toText());
    QCOMPARE(namesIn(panelData(*d, p.id), "vod_fav_names"), QStringList{QStringLiteral("Dune")});
    QCOMPARE(s.remoteStamp(), m_panel->record(d->account(), p.id).updated);
    QVERIFY(!dirty(s));
    QVERIFY(s.chosen());
    QCOMPARE(s.id(), p.id);
    QCOMPARE(s.name(), QStringLiteral("Ana"));
    // The live favourite 5 does not follow into the profile; it stays under the id 0.
    QVERIFY(s.liveFavs().isEmpty());
    // The id, the account, the hash and the stamp are all on disk once select() has returned,
    // which is what a restart needs to go on with this profile.
    QCOMPARE(d->stored(QStringLiteral("pf_id")).toLongLong(), p.id);
    QCOMPARE(d->stored(QStringLiteral("pf_account")).toString(), d->account());
    QCOMPARE(d->stored(QStringLiteral("pf_hash")).toString(), s.hash());
    QCOMPARE(d->stored(QStringLiteral("pf_remote_ts")).toLongLong(), s.remoteStamp());
}

void TestProfiles::switchingProfiles_data() {
    QTest::addColumn<bool>("bHasData");
    QTest::newRow("B empty on the panel") << false;
    QTest::newRow("B with data") << true;
}

// Leaving a profile sends its unsent changes first, then fetches the next profile's copy. Nothing
// of the old profile may pass into the new one, even when the new one is empty.
void TestProfiles::switchingProfiles() {
    QFETCH(bool, bHasData);
    auto d = device();
    ProfileStore &s = *d->store;
    const Profile a = addProfile(*d, QStringLiteral("Ana"));
    const Profile b = addProfile(*d, QStringLiteral("Beto"));
    if (bHasData) m_panel->setRecord(d->account(), b.id, J(R"({"vod_fav_names":"[\"Alien\"]"})"));
    QCOMPARE(run(s.select(a)), QString());
    s.toggleFavMovie(QStringLiteral("Dune"));
    s.toggleFavLive(4);
    // Forgets the requests of the first selection, so that the positions 0 and 1 below belong to
    // the switch.
    m_panel->requests.clear();

    QCOMPARE(run(s.select(b)), QString());

    // A's latest record went to the panel before B's copy was asked for.
    QCOMPARE(m_panel->requests.size(), 2);
    QCOMPARE(m_panel->requests[0].action, QStringLiteral("put"));
    QCOMPARE(m_panel->requests[0].body["id"].get<qint64>(), a.id);
    QCOMPARE(m_panel->requests[1].action, QStringLiteral("get"));
    QCOMPARE(namesIn(panelData(*d, a.id), "vod_fav_names"), QStringList{QStringLiteral("Dune")});

    QCOMPARE(s.id(), b.id);
    // With B empty on the panel the list is empty and not Dune. Adopting this computer's record is
    // for the step from no profile to a profile, not for a change between two.
    QCOMPARE(s.favMovieNames(), bHasData ? QStringList{QStringLiteral("Alien")} : QStringList());
    QVERIFY(s.liveFavs().isEmpty());
    QVERIFY(!dirty(s));
    // The stamp held is B's own, not the one A's upload got.
    QCOMPARE(s.remoteStamp(), m_panel->record(d->account(), b.id).updated);

    // And back: A's record and live favourites return.
    QCOMPARE(run(s.select(a)), QString());
    QCOMPARE(s.favMovieNames(), QStringList{QStringLiteral("Dune")});
    // Live favourites do not travel through the panel, so 4 comes back from the preference file of
    // this computer.
    QCOMPARE(s.liveFavs(), QList<qint64>{4});
}

// The record is compared with the copy last agreed, which holds Dune. Dune missing on the panel
// thus means that it was removed there, while Tarde missing there means that it was added here and
// has to be sent.
void TestProfiles::reselectingMergesPanelFirst_data() {
    QTest::addColumn<QString>("panelFavs");
    QTest::addColumn<QString>("addedHere"); // a favourite not sent yet
    QTest::addColumn<QStringList>("merged");
    QTest::addColumn<bool>("sends");
    QTest::newRow("panel already has everything")
        << R"(["Alien","Dune"])"
        << "" << QStringList{QStringLiteral("Alien"), QStringLiteral("Dune")} << false;
    QTest::newRow("removed on another device since") << R"(["Alien"])"
                                                     << "" << QStringList{QStringLiteral("Alien")} << false;
    QTest::newRow("local item missing on the panel")
        << R"(["Alien","Dune"])"
        << "Tarde" << QStringList{QStringLiteral("Alien"), QStringLiteral("Tarde"), QStringLiteral("Dune")}
        << true;
}

void TestProfiles::reselectingMergesPanelFirst() {
    QFETCH(QString, panelFavs);
    QFETCH(QString, addedHere);
    QFETCH(QStringList, merged);
    QFETCH(bool, sends);
    auto d = device();
    ProfileStore &s = *d->store;
    const Profile p = addProfile(*d, QStringLiteral("Ana"));
    s.toggleFavMovie(QStringLiteral("Dune"));
    // This selection uploads Dune and makes it the agreed copy that the merge below starts from.
    QCOMPARE(run(s.select(p)), QString());
    if (!addedHere.isEmpty()) s.toggleFavMovie(addedHere);
    // Another device stored its copy since.
    Json remote = Json::object();
    remote["vod_fav_names"] = panelFavs.toStdString();
    // Storing a record on the panel gives it a new stamp, so the store sees that its own copy is
    // behind.
    m_panel->setRecord(d->account(), p.id, remote);
    m_panel->requests.clear();

    QCOMPARE(run(s.select(p)), QString());

    QCOMPARE(s.favMovieNames(), merged);
    // An upload is expected just when the merge holds something the panel lacks; otherwise the
    // store takes the panel's state without writing back.
    QCOMPARE(m_panel->requestsFor(QStringLiteral("put")).size(), sends ? 1 : 0);
    QCOMPARE(namesIn(panelData(*d, p.id), "vod_fav_names"), merged);
    QCOMPARE(s.remoteStamp(), m_panel->record(d->account(), p.id).updated);
    QVERIFY(!dirty(s));
}

// The four rows break the selection at each request it can make: sending the old profile, fetching
// the new copy after that, fetching it from no profile, and uploading the adopted record.
void TestProfiles::failedSelectChangesNothing_data() {
    QTest::addColumn<bool>("fromProfile");
    QTest::addColumn<QString>("failing");
    QTest::newRow("leaving A, A's upload fails") << true << "put";
    QTest::newRow("leaving A, B's copy fails") << true << "get";
    QTest::newRow("no profile, B's copy fails") << false << "get";
    QTest::newRow("no profile, adopting fails") << false << "put";
}

void TestProfiles::failedSelectChangesNothing() {
    QFETCH(bool, fromProfile);
    QFETCH(QString, failing);
    auto d = device();
    ProfileStore &s = *d->store;
    const Profile a = addProfile(*d, QStringLiteral("Ana"));
    // Beto is a kids profile on purpose: if part of the failed selection were applied, kid() would
    // show it.
    const Profile b = addProfile(*d, QStringLiteral("Beto"), true);
    if (fromProfile) QCOMPARE(run(s.select(a)), QString());
    // The change gives the store something to send. Without it, leaving A would need no upload and
    // the first row would have nothing to fail.
    s.toggleFavMovie(QStringLiteral("Dune"));
    const QString data = s.data().toText();
    const qint64 id = s.id();
    const QString name = s.name();
    const bool chosen = s.chosen();
    const QVariant storedId = d->stored(QStringLiteral("pf_id"));
    // Makes the next request of that action fail with an error document, whose text has to come
    // out as the message of the failure.
    m_panel->failNext.insert(failing, {500, R"({"error":"Perfil bloqueado"})"});

    QCOMPARE(run(s.select(b)), QStringLiteral("Perfil bloqueado"));

    QCOMPARE(s.id(), id);
    QCOMPARE(s.name(), name);
    QVERIFY(!s.kid());
    QCOMPARE(s.chosen(), chosen);
    QCOMPARE(s.data().toText(), data);
    QCOMPARE(d->stored(QStringLiteral("pf_id")), storedId);
    // The memory may be right while the file already names the new profile. The restart shows that
    // the disk was left alone as well.
    d->start();
    QCOMPARE(d->store->id(), id);
    QCOMPARE(d->store->data().toText(), data);
}

void TestProfiles::pullSpacingAndNoProfile() {
    auto d = device();
    ProfileStore &s = *d->store;
    QCoro::waitFor(s.pull());
    QVERIFY(m_panel->requests.isEmpty()); // no profile, nothing to pull

    const Profile p = addProfile(*d, QStringLiteral("Ana"));
    QCOMPARE(run(s.select(p)), QString());
    s.setPullSpacing(15s);
    auto gets = [&] { return m_panel->requestsFor(QStringLiteral("get")).size(); };
    const qsizetype before = gets();
    // This pull is let through although select() fetched a copy at the same frozen moment, so that
    // fetch does not count towards the spacing.
    QCoro::waitFor(s.pull());
    QCOMPARE(gets(), before + 1);
    // At 14 s the pull returns without a request. One second later, at exactly 15 s, the next one
    // is allowed.
    m_now = m_now.addSecs(14);
    QCoro::waitFor(s.pull());
    QCOMPARE(gets(), before + 1);
    m_now = m_now.addSecs(1);
    QCoro::waitFor(s.pull());
    QCOMPARE(gets(), before + 2);
}

// A record without unsent changes is replaced, not merged. That holds for an empty copy as well,
// which removes Dune, and a copy that is not an object is read as an empty record.
void TestProfiles::pullTakesNewerCopyOverCleanRecord_data() {
    QTest::addColumn<QString>("copy");
    QTest::newRow("copy with data") << R"({"series_fav_names":"[\"Fargo\"]","extra":"[1]"})";
    QTest::newRow("empty copy") << R"({})";
    QTest::newRow("copy that is not an object") << R"([])";
}

void TestProfiles::pullTakesNewerCopyOverCleanRecord() {
    QFETCH(QString, copy);
    auto d = device();
    ProfileStore &s = *d->store;
    const Profile p = addProfile(*d, QStringLiteral("Ana"));
    s.toggleFavMovie(QStringLiteral("Dune"));
    QCOMPARE(run(s.select(p)), QString());
    m_panel->setRecord(d->account(), p.id, Json::parse(copy.toStdString()));
    m_panel->requests.clear();

    QCoro::waitFor(s.pull());

    const Json data = Json::parse(copy.toStdString());
    // The copy goes through the same reading and limits as the store's own data, so the expected
    // value is built the same way and not compared as raw text.
    QCOMPARE(s.data(), ViewingRecord::fromJson(data).limited());
    QVERIFY(s.favMovieNames().isEmpty());
    QCOMPARE(s.favSeriesNames(), namesIn(data, "series_fav_names"));
    // The store has just taken over the panel's state, so sending it back would be a needless
    // write that other devices would see as a newer copy.
    QVERIFY(m_panel->requestsFor(QStringLiteral("put")).isEmpty());
    QCOMPARE(s.remoteStamp(), m_panel->record(d->account(), p.id).updated);
    QVERIFY(!dirty(s));
    d->start();
    QCOMPARE(d->store->data(), ViewingRecord::fromJson(data).limited());
}

void TestProfiles::pullMergesLocalChanges_data() {
    QTest::addColumn<bool>("panelNewer");
    QTest::newRow("panel has a newer copy") << true;
    QTest::newRow("nothing newer on the panel") << false;
}

// A pull also sends. With changes pending it merges a newer copy when there is one and then
// uploads, and with nothing newer on the panel it still uploads the local change.
void TestProfiles::pullMergesLocalChanges() {
    QFETCH(bool, panelNewer);
    auto d = device();
    ProfileStore &s = *d->store;
    const Profile p = addProfile(*d, QStringLiteral("Ana"));
    QCOMPARE(run(s.select(p)), QString());
    if (panelNewer) m_panel->setRecord(d->account(), p.id, J(R"({"vod_fav_names":"[\"Alien\"]"})"));
    s.toggleFavMovie(QStringLiteral("Dune"));

    QCoro::waitFor(s.pull());

    // The film added here stands before the one from the panel, and both sides must hold the same
    // order.
    const QStringList expected = panelNewer ? QStringList{QStringLiteral("Dune"), QStringLiteral("Alien")}
                                            : QStringList{QStringLiteral("Dune")};
    QCOMPARE(s.favMovieNames(), expected);
    QCOMPARE(namesIn(panelData(*d, p.id), "vod_fav_names"), expected);
    QCOMPARE(s.remoteStamp(), m_panel->record(d->account(), p.id).updated);
    QVERIFY(!dirty(s));
}

void TestProfiles::failedSendAfterMergeStaysDirty() {
    auto d = device();
    ProfileStore &s = *d->store;
    const Profile p = addProfile(*d, QStringLiteral("Ana"));
    QCOMPARE(run(s.select(p)), QString());
    m_panel->setRecord(d->account(), p.id, J(R"({"vod_fav_names":"[\"Alien\"]"})"));
    s.toggleFavMovie(QStringLiteral("Dune"));
    // The answer is a web page and not the panel's JSON, so no message can be read from it and the
    // general one about the connection is logged.
    m_panel->failNext.insert(QStringLiteral("put"), {503, "<html>mantenimiento</html>"});

    QCoro::waitFor(s.pull());
    QCOMPARE(m_log, QStringList{QStringLiteral("perfil traer: No se pudo conectar con el servidor")});
    // The merge is kept although sending it failed. The record stays dirty, so that the next pull
    // or upload tries again.
    QCOMPARE(s.favMovieNames(), (QStringList{QStringLiteral("Dune"), QStringLiteral("Alien")}));
    QVERIFY(dirty(s));

    d->start(); // and it survives a restart
    // The restarted store has to know both the merged record and that it was not sent; the pull
    // then delivers it.
    QCoro::waitFor(d->store->pull());
    QCOMPARE(namesIn(panelData(*d, p.id), "vod_fav_names"),
             (QStringList{QStringLiteral("Dune"), QStringLiteral("Alien")}));
    QVERIFY(!dirty(*d->store));
}

void TestProfiles::changeDuringPullSurvives() {
    auto d = device();
    ProfileStore &s = *d->store;
    const Profile p = addProfile(*d, QStringLiteral("Ana"));
    QCOMPARE(run(s.select(p)), QString());
    m_panel->setRecord(d->account(), p.id, J(R"({"vod_fav_names":"[\"Alien\"]"})"));
    m_panel->onRequest = [&](const FakePanel::Request &r) {
        // The change is made while the panel handles the request, so it falls between the store's
        // question and the answer. The pull must look at the record again after waiting, or the
        // answer would overwrite Fargo.
        if (r.action == QLatin1String("get")) s.toggleFavSeries(QStringLiteral("Fargo"));
    };

    QCoro::waitFor(s.pull());

    QCOMPARE(s.favMovieNames(), QStringList{QStringLiteral("Alien")});
    QCOMPARE(s.favSeriesNames(), QStringList{QStringLiteral("Fargo")});
    QCOMPARE(namesIn(panelData(*d, p.id), "series_fav_names"), QStringList{QStringLiteral("Fargo")});
}

void TestProfiles::debouncedUpload() {
    auto d = device();
    ProfileStore &s = *d->store;
    // A short delay in place of the hour from start(), so that the timer really fires here.
    s.setUploadDelay(20ms);
    // Without a profile nothing is uploaded.
    s.toggleFavMovie(QStringLiteral("Solo"));
    // Five times the delay, long enough for an upload to show up if one were made.
    QTest::qWait(100);
    QVERIFY(m_panel->requests.isEmpty());

    const Profile p = addProfile(*d, QStringLiteral("Ana"));
    QCOMPARE(run(s.select(p)), QString());
    m_panel->requests.clear();
    // Three changes in a row have to end in one request. Each alone would schedule an upload, and
    // the delay joins them.
    s.toggleFavMovie(QStringLiteral("Dune"));
    s.toggleFavSeries(QStringLiteral("Fargo"));
    s.saveMovieProgress(movie(QStringLiteral("Heat")), microseconds(30 * kMin), microseconds(100 * kMin));
    QTRY_COMPARE(m_panel->requestsFor(QStringLiteral("put")).size(), 1);
    // The panel counts a request before the store has its answer, so the test waits for the store
    // before it compares stamps and hashes.
    QTRY_VERIFY(!s.uploading());
    QTest::qWait(100);
    QCOMPARE(m_panel->requestsFor(QStringLiteral("put")).size(), 1);
    QCOMPARE(jsonText(panelData(*d, p.id)), s.data().snapshot().toText());
    QVERIFY(!dirty(s));

    // Nothing changed: an upload sends nothing.
    m_panel->requests.clear();
    QCoro::waitFor(s.upload());
    QVERIFY(m_panel->requests.isEmpty());
}

// The first upload has already put its record together when the new favourite arrives. The second
// call must wait for it and then send what is left, or Tarde would remain unsent.
void TestProfiles::uploadWaitsForRunningOneThenSendsTheRest() {
    auto d = device();
    ProfileStore &s = *d->store;
    const Profile p = addProfile(*d, QStringLiteral("Ana"));
    QCOMPARE(run(s.select(p)), QString());
    s.toggleFavMovie(QStringLiteral("Dune"));
    std::optional<QCoro::Task<>> second;
    m_panel->onRequest = [&](const FakePanel::Request &r) {
        // The second upload sends a put of its own and comes through here again. Once the second
        // task exists the handler does nothing, which stops it from toggling Tarde back off.
        if (r.action != QLatin1String("put") || second) return;
        s.toggleFavMovie(QStringLiteral("Tarde"));
        // The task is kept so that the test can wait for its end.
        second = s.upload();
    };
    QCoro::waitFor(s.upload());
    QVERIFY(second);
    QCoro::waitFor(std::move(*second));
    QCOMPARE(namesIn(panelData(*d, p.id), "vod_fav_names"),
             (QStringList{QStringLiteral("Tarde"), QStringLiteral("Dune")}));
    QVERIFY(!dirty(s));
}

// The panel holds a copy that this store has not seen. Writing over it would lose Fargo, so the
// upload has to merge first and then store both names.
void TestProfiles::uploadMergesNewerCopy() {
    auto d = device();
    ProfileStore &s = *d->store;
    const Profile p = addProfile(*d, QStringLiteral("Ana"));
    QCOMPARE(run(s.select(p)), QString());
    m_panel->setRecord(d->account(), p.id, J(R"({"series_fav_names":"[\"Fargo\"]"})"));
    s.toggleFavMovie(QStringLiteral("Dune"));
    QCoro::waitFor(s.upload());
    QCOMPARE(namesIn(panelData(*d, p.id), "vod_fav_names"), QStringList{QStringLiteral("Dune")});
    QCOMPARE(namesIn(panelData(*d, p.id), "series_fav_names"), QStringList{QStringLiteral("Fargo")});
    QCOMPARE(s.favSeriesNames(), QStringList{QStringLiteral("Fargo")});
    QVERIFY(!dirty(s));
}

// Without an account the operations fail with a message before anything reaches the network, as
// the empty request list shows.
void TestProfiles::noAccountSendsNothing() {
    auto d = device();
    d->store->clear();
    QCOMPARE(run(d->store->loadProfiles()), QStringLiteral("sin cuenta"));
    Profile p;
    p.id = 3;
    QCOMPARE(run(d->store->select(p)), QStringLiteral("sin cuenta"));
    QCOMPARE(run(d->store->deleteProfile(3)), QStringLiteral("sin cuenta"));
    QVERIFY(m_panel->requests.isEmpty());
}

void TestProfiles::listingProfiles() {
    auto d = device();
    ProfileStore &s = *d->store;
    const Profile p = addProfile(*d, QStringLiteral("Ana"));
    QCOMPARE(run(s.select(p)), QString());
    // Before a list has been loaded the colours are the built-in ones and pictures are looked for
    // under the panel's own address.
    QCOMPARE(s.colors(), ProfileStore::defaultColors());
    QCOMPARE(s.avatarBase(), m_panel->baseUrl() + QStringLiteral("/avatars/"));
    QVERIFY(!s.avatarUrl(QString()));
    QCOMPARE(*s.avatarUrl(QStringLiteral("fox")), m_panel->baseUrl() + QStringLiteral("/avatars/fox.png"));
    // Of the four entries two are usable: the one with an empty id and the bare number are
    // skipped, and owl is kept with an empty name.
    m_panel->avatarsDocument =
        J(R"({"avatars":[{"id":"fox","name":"Zorro"},{"id":"","name":"x"},7,{"id":"owl"}]})");

    // Renamed on another device, and the panel offers other settings; an
    // avatar base that is not https is refused.
    m_panel->listExtras = J(R"({"colors":["#111111",2],"max":3,"avatar_base":"http://cdn.example/av/"})");
    m_panel->setRecord(d->account(), p.id, Json::object());
    QCOMPARE(run(s.loadProfiles()), QString());
    // Colours are taken as text, so the number 2 arrives as "2" and is not dropped.
    QCOMPARE(s.colors(), (QStringList{QStringLiteral("#111111"), QStringLiteral("2")}));
    QCOMPARE(s.max(), 3);
    QCOMPARE(s.avatarBase(), m_panel->baseUrl() + QStringLiteral("/avatars/"));
    // The pictures are fetched on their own after the list of profiles is ready, so the test has
    // to wait for them.
    QTRY_COMPARE(s.avatars().size(), 2);
    QCOMPARE(s.avatars()[0], (AvatarInfo{QStringLiteral("fox"), QStringLiteral("Zorro")}));
    QCOMPARE(s.avatars()[1], (AvatarInfo{QStringLiteral("owl"), QString()}));

    // Missing keys: colours and base stay, the maximum goes back to 5.
    m_panel->listExtras = J(R"({"avatar_base":"https://cdn.example/av/"})");
    QCOMPARE(run(s.loadProfiles()), QString());
    QCOMPARE(s.colors(), (QStringList{QStringLiteral("#111111"), QStringLiteral("2")}));
    QCOMPARE(s.max(), 5);
    QCOMPARE(*s.avatarUrl(QStringLiteral("fox")), QStringLiteral("https://cdn.example/av/fox.png"));
    QCOMPARE(m_panel->avatarFetches, 1); // the list is there, no second fetch

    // The selected profile, changed elsewhere, is taken over and saved.
    QCOMPARE(run(s.updateProfile(p.id, QStringLiteral("Ana María"), QStringLiteral("#8E24AA"),
                                 QStringLiteral("owl"), true)),
             QString());
    QCOMPARE(s.name(), QStringLiteral("Ana María"));
    QCOMPARE(s.color(), QStringLiteral("#8E24AA"));
    QVERIFY(s.kid());
    QCOMPARE(s.avatar(), QStringLiteral("owl"));
    // The store keeps the selected profile's details on disk for the next start, so an edit of
    // that profile has to be written there as well.
    QCOMPARE(d->stored(QStringLiteral("pf_name")).toString(), QStringLiteral("Ana María"));

    // Deleting the selected profile changes nothing else.
    const qsizetype before = s.profiles().size();
    QCOMPARE(run(s.deleteProfile(p.id)), QString());
    QCOMPARE(s.profiles().size(), before - 1);
    // The profile leaves the list, yet the store stays on it until another one is chosen.
    QCOMPARE(s.id(), p.id);
}

void TestProfiles::avatarFailuresAreLogged() {
    auto d = device();
    // An answer without the avatars key counts as an empty list and is not worth a log line,
    // unlike the failed request below.
    m_panel->avatarsDocument = J(R"({"no_avatars":[]})");
    QCoro::waitFor(d->store->loadAvatars());
    QVERIFY(d->store->avatars().isEmpty());
    QVERIFY(m_log.isEmpty());
    m_panel->down();
    QCoro::waitFor(d->store->loadAvatars());
    QVERIFY(d->store->avatars().isEmpty());
    QCOMPARE(m_log.size(), 1);
    // The rest of the line is the failure's own text, so just the fixed beginning is compared.
    QVERIFY(m_log.first().startsWith(QStringLiteral("avatares: ")));
}

void TestProfiles::offlineChangesReachPanelAfterRestart() {
    auto d = device();
    const Profile p = addProfile(*d, QStringLiteral("Ana"));
    QCOMPARE(run(d->store->select(p)), QString());

    m_panel->down();
    d->store->toggleFavMovie(QStringLiteral("Dune"));
    d->store->saveMovieProgress(movie(QStringLiteral("Heat")), microseconds(30 * kMin),
                                microseconds(100 * kMin));
    // The upload fails without throwing: the error ends in the log, and the changes stay in the
    // record and on disk.
    QCoro::waitFor(d->store->upload());
    QCOMPARE(m_log, QStringList{QStringLiteral("perfil subir: No se pudo conectar con el servidor")});
    // Taken before the restart, so the last comparison covers saving, loading and sending
    // together.
    const QString expected = d->store->data().snapshot().toText();

    d->start();
    m_panel->up();
    // Nothing is scheduled after a restart. It is this pull that finds the unsent changes and
    // delivers them.
    QCoro::waitFor(d->store->pull());

    QCOMPARE(jsonText(panelData(*d, p.id)), expected);
    QVERIFY(!dirty(*d->store));
}

void TestProfiles::twoDevicesConverge() {
    // Both devices use the default user, so they share an account and see the same profile on the
    // panel.
    auto tv = device();
    auto mac = device();
    QCOMPARE(tv->account(), mac->account());
    const Profile p = addProfile(*tv, QStringLiteral("Ana"));
    QCOMPARE(run(tv->store->select(p)), QString());
    QCOMPARE(run(mac->store->select(p)), QString());

    // Both edit before either has seen the other's changes.
    tv->store->toggleFavMovie(QStringLiteral("Dune"));
    tv->store->saveMovieProgress(movie(QStringLiteral("Alien")), microseconds(30 * kMin),
                                 microseconds(100 * kMin));
    mac->store->toggleFavSeries(QStringLiteral("Fargo"));
    mac->store->saveMovieProgress(movie(QStringLiteral("Heat")), microseconds(40 * kMin),
                                  microseconds(100 * kMin));
    // The order decides who merges. The TV writes first, the Mac's upload finds a newer copy and
    // joins both, and the TV receives the result with its pull. The Mac's own pull then finds
    // nothing new.
    QCoro::waitFor(tv->store->upload());
    QCoro::waitFor(mac->store->upload());
    QCoro::waitFor(tv->store->pull());
    QCoro::waitFor(mac->store->pull());

    QCOMPARE(tv->store->data(), mac->store->data());
    QCOMPARE(jsonText(panelData(*tv, p.id)), tv->store->data().toText());
    QCOMPARE(tv->store->favMovieNames(), QStringList{QStringLiteral("Dune")});
    QCOMPARE(tv->store->favSeriesNames(), QStringList{QStringLiteral("Fargo")});
    QCOMPARE(tv->store->movieResumes().size(), 2);

    // A later removal on one side reaches the other.
    mac->store->toggleFavMovie(QStringLiteral("Dune"));
    // 99 of 100 minutes is past the 98 % limit, so this save removes Heat's point, and the removal
    // has to travel like the one of the favourite.
    mac->store->saveMovieProgress(movie(QStringLiteral("Heat")), microseconds(99 * kMin),
                                  microseconds(100 * kMin));
    QCoro::waitFor(mac->store->upload());
    QCoro::waitFor(tv->store->pull());
    QCOMPARE(tv->store->data(), mac->store->data());
    QVERIFY(tv->store->favMovieNames().isEmpty());
    QVERIFY(!tv->store->movieResume(QStringLiteral("Heat")));
    QVERIFY(!dirty(*tv->store));
    QVERIFY(!dirty(*mac->store));
}

namespace {

// "-Dune" / "+Brazil" toggles a favourite film; "Heat 99" saves Heat's
// progress at minute 99 of 100.
void edit(ProfileStore &s, const QStringList &edits) {
    for (const QString &e : edits) {
        if (e.startsWith(QLatin1Char('-')) || e.startsWith(QLatin1Char('+'))) {
            // Both signs do the same toggle and just tell the reader what is meant, so the film
            // must be in the matching state beforehand: a minus on a film that is no favourite
            // would add it.
            s.toggleFavMovie(e.mid(1));
        } else {
            // The title ends at the first space, so it has to be a single word. Minute 99 of 100
            // removes the point instead of moving it.
            const QStringList parts = e.split(QLatin1Char(' '));
            s.saveMovieProgress(movie(parts[0]), microseconds(parts[1].toLongLong() * kMin),
                                microseconds(100 * kMin));
        }
    }
}

// Resume points as "Title minute".
QStringList resumesOf(const ProfileStore &s) {
    QStringList out;
    for (const ResumeEntry &e : s.movieResumes())
        out << e.name + QLatin1Char(' ') + QString::number(e.lastPosition / 60000);
    return out;
}

} // namespace

// The Mac merges in each row, since it sends second. With an agreed copy it can tell a removal
// from an item it has not seen yet; the last row takes that copy away, so Dune and Heat 40 come
// back from the panel.
void TestProfiles::editsOfTwoDevicesMeet_data() {
    QTest::addColumn<QStringList>("tvEdits");  // sent first
    QTest::addColumn<QStringList>("macEdits"); // sent second, unaware of the TV's
    QTest::addColumn<bool>("olderVersion");    // the Mac's record kept no agreed copy
    QTest::addColumn<QStringList>("favs");
    QTest::addColumn<QStringList>("resumes");
    // Both start with Dune as a favourite and Heat at minute 40.
    QTest::newRow("removed here after the other device wrote")
        << QStringList{"Alien 30"} << QStringList{"-Dune", "Heat 99"} << false << QStringList{}
        << QStringList{"Alien 30"};
    QTest::newRow("removed on the other device") << QStringList{"-Dune", "Heat 99"} << QStringList{"Alien 30"}
                                                 << false << QStringList{} << QStringList{"Alien 30"};
    QTest::newRow("both add different items")
        << QStringList{"+Brazil", "Alien 30"} << QStringList{"+Fargo"} << false
        << QStringList{"Fargo", "Brazil", "Dune"} << QStringList{"Alien 30", "Heat 40"};
    // Both values differ from the agreed 40, so neither can be dropped as unchanged. The Mac's 70
    // is sent second and stands on both devices.
    QTest::newRow("both move one resume point: the later wins")
        << QStringList{"Heat 50"} << QStringList{"Heat 70"} << false << QStringList{"Dune"}
        << QStringList{"Heat 70"};
    QTest::newRow("first sync, no agreed copy: nothing is dropped")
        << QStringList{"Alien 30"} << QStringList{"-Dune", "Heat 99"} << true << QStringList{"Dune"}
        << QStringList{"Alien 30", "Heat 40"};
}

void TestProfiles::editsOfTwoDevicesMeet() {
    QFETCH(QStringList, tvEdits);
    QFETCH(QStringList, macEdits);
    QFETCH(bool, olderVersion);
    QFETCH(QStringList, favs);
    QFETCH(QStringList, resumes);
    auto tv = device();
    auto mac = device();
    const Profile p = addProfile(*tv, QStringLiteral("Ana"));
    QCOMPARE(run(tv->store->select(p)), QString());
    // Common starting point: the TV uploads it and the Mac takes it over when it selects the
    // profile, so both hold the same agreed copy.
    edit(*tv->store, {"+Dune", "Heat 40"});
    QCoro::waitFor(tv->store->upload());
    QCOMPARE(run(mac->store->select(p)), QString());
    QCOMPARE(mac->store->favMovieNames(), QStringList{"Dune"});
    // The agreed copy is kept with the hash across a restart, unless the
    // record was stored by a version that kept none.
    // Through the device's own preferences: a second store on the same file
    // would race with the writes this one still has pending.
    if (olderVersion) mac->prefs->remove(QStringLiteral("pf_agreed"));
    // The restart makes the store read its agreed copy from the preferences again, or find that
    // there is none.
    mac->start();
    QCOMPARE(mac->store->agreed().has_value(), !olderVersion);

    edit(*tv->store, tvEdits);
    // The Mac is not told of this upload. It edits its old record and discovers the newer copy
    // during its own upload.
    QCoro::waitFor(tv->store->upload());
    edit(*mac->store, macEdits);
    QCoro::waitFor(mac->store->upload());
    QCoro::waitFor(tv->store->pull());

    // Both devices must match the row and have nothing left to send, which also rules out that
    // they go on correcting each other.
    for (ProfileStore *s : {tv->store.get(), mac->store.get()}) {
        QCOMPARE(s->favMovieNames(), favs);
        QCOMPARE(resumesOf(*s), resumes);
        QVERIFY(!dirty(*s));
    }
    QCOMPARE(namesIn(panelData(*tv, p.id), "vod_fav_names"), favs);
    QCOMPARE(jsonText(panelData(*tv, p.id)), tv->store->data().toText());
}

// With a playlist there is no panel account, so list, choice and records stay on this computer
// while the calls are the same as for a line. Upload and pull are called on purpose: they must
// finish without a request, as the last check shows.
void TestProfiles::playlistProfilesStayLocal() {
    auto d = playlistDevice();
    ProfileStore &s = *d->store;
    QVERIFY(s.local());
    auto names = [&s] {
        QStringList out;
        for (const Profile &p : s.profiles())
            out << p.name;
        return out;
    };
    QCOMPARE(run(s.loadProfiles()), QString());
    // The first loading creates one profile by itself, so there is something to choose.
    QCOMPARE(names(), QStringList{QStringLiteral("Principal")});
    const Profile main = s.profiles().first();

    // What was watched before any profile goes with the first one chosen;
    // each profile then keeps its own.
    s.toggleFavMovie(QStringLiteral("Dune"));
    // As on the panel, the step from no profile to the first one takes along what was watched so
    // far.
    QCOMPARE(run(s.select(main)), QString());
    QVERIFY(s.isFavMovie(QStringLiteral("Dune")));
    QCOMPARE(run(s.createProfile(QStringLiteral("Peques"), QStringLiteral("#43A047"), QStringLiteral("zorro"),
                                 true)),
             QString());
    QCOMPARE(names(), (QStringList{QStringLiteral("Principal"), QStringLiteral("Peques")}));
    const Profile kids = s.profiles().last();
    QVERIFY(kids.kid);
    QCOMPARE(run(s.select(kids)), QString());
    // The second profile begins empty: Dune now belongs to Principal, and a change between two
    // profiles does not copy it.
    QVERIFY(!s.isFavMovie(QStringLiteral("Dune")));
    s.toggleFavMovie(QStringLiteral("Coco"));
    QCOMPARE(run(s.select(main)), QString());
    QVERIFY(s.isFavMovie(QStringLiteral("Dune")) && !s.isFavMovie(QStringLiteral("Coco")));
    QCoro::waitFor(s.upload());
    QCoro::waitFor(s.pull());

    // A restart finds the list, the choice and every profile's record.
    d->start();
    ProfileStore &again = *d->store;
    QCOMPARE(run(again.loadProfiles()), QString());
    QCOMPARE(again.profiles().size(), 2);
    QCOMPARE(again.id(), main.id);
    QVERIFY(again.isFavMovie(QStringLiteral("Dune")));
    // Each profile's record is found again under its own id, so Coco returns with the kids profile
    // and not with Principal.
    QCOMPARE(run(again.select(kids)), QString());
    QVERIFY(again.isFavMovie(QStringLiteral("Coco")));

    // Edits, the cap of the line's profiles, and deleting.
    QCOMPARE(run(again.updateProfile(kids.id, QStringLiteral("Niños"), kids.color, kids.avatar, true)),
             QString());
    // The kids profile is the selected one here, so its new name must show in the store and not
    // just in the list.
    QCOMPARE(again.name(), QStringLiteral("Niños"));
    // Two profiles exist, and numbers 3 to 5 fill the list up to the maximum of five. The sixth is
    // refused with a message, and deleting one leaves four.
    for (int i = 3; i <= 5; ++i)
        QCOMPARE(run(again.createProfile(QStringLiteral("Perfil %1").arg(i), QString(), QString(), false)),
                 QString());
    QCOMPARE(run(again.createProfile(QStringLiteral("Uno más"), QString(), QString(), false)),
             QStringLiteral("Ya tienes el máximo de perfiles"));
    QCOMPARE(run(again.deleteProfile(again.profiles().last().id)), QString());
    QCOMPARE(again.profiles().size(), 4);

    QVERIFY(m_panel->requests.isEmpty()); // perfiles.php was never asked
}

QTEST_GUILESS_MAIN(TestProfiles)
