// The movie and series pages without rendering: the values they choose,
// the next episode to watch, and what their buttons start.

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QtTest>

#include "core/app_config.h"
#include "core/await.h"
#include "core/profile_store.h"
#include "core/xtream.h"
#include "screens/movie_detail_controller.h"
#include "screens/series_detail_controller.h"

using namespace std::chrono_literals;
using std::chrono::microseconds;
using std::chrono::milliseconds;

namespace {

// Sets the three fields by which _nextUp finds an episode. The image stays at its default, which
// the tile checks in seriesPage and episodeTilesTakeTheDetailsCover count on.
Episode episode(qint64 id, qint64 num, const QString &title) {
    Episode e;
    e.id = id;
    e.episodeNum = num;
    e.title = title;
    return e;
}

// Season 1: E1..E10 (ids 101..110); season 2: E1..E3 (ids 201..203).
SeriesInfo twoSeasons() {
    SeriesInfo info;
    // The list gives the order of the seasons; the episodes themselves are looked up by season
    // name, so both have to use the same names.
    info.seasons = {QStringLiteral("1"), QStringLiteral("2")};
    for (int n = 1; n <= 10; ++n)
        info.episodes[QStringLiteral("1")] << episode(100 + n, n, QStringLiteral("Episodio %1").arg(n));
    // These titles differ from season 1's on purpose: a lookup by title can match one season at
    // most.
    for (int n = 1; n <= 3; ++n)
        info.episodes[QStringLiteral("2")] << episode(200 + n, n, QStringLiteral("Capítulo %1").arg(n));
    return info;
}

// The key stays unset, since _nextUp is given the record directly; watched() fills it in before
// saving. The series name has to equal the one in casa(), or the page would find no history.
LastEpisode last(const QString &season, qint64 id, qint64 num, const QString &title, bool done) {
    LastEpisode e;
    e.seriesName = QStringLiteral("Casa");
    e.season = season;
    e.episodeId = id;
    e.episodeNum = num;
    e.title = title;
    e.done = done;
    return e;
}

Series casa() {
    Series s;
    s.id = 7;
    s.name = QStringLiteral("Casa");
    s.cover = QStringLiteral("http://img/casa.jpg");
    s.rating = QStringLiteral("6");
    s.genre = QStringLiteral("Drama");
    s.releaseDate = QStringLiteral("2015-01-01");
    return s;
}

// Takes the details by value so that the coroutine owns its copy; a reference could dangle once
// the caller's temporary is gone.
QCoro::Task<SeriesInfo> answer(SeriesInfo info) {
    co_return info;
}
QCoro::Task<SeriesInfo> failure(QString message) {
    throw XtreamException(message);
    // Not reached, but the co_return is what makes this function a coroutine. Without it the
    // exception would leave at the call itself instead of travelling in the task to whoever awaits
    // it.
    co_return SeriesInfo{};
}

// What a launcher was asked to play. The index starts at -1 so that an unset record cannot pass
// for the first episode, which is 0.
struct Launch {
    QString season;
    int index = -1;
    bool resume = false;
    int episodes = 0;
};

} // namespace

// nextUp_data has a column of this type, and QTest columns need a declared metatype. The macro
// specialises a Qt template, so it stays outside the unnamed namespace.
Q_DECLARE_METATYPE(std::optional<LastEpisode>)

class TstDetails : public QObject {
    Q_OBJECT

    std::unique_ptr<ProfileStore> m_profiles;

    // The profile watched `episodeTitle` of season `season` up to `position` of `total`.
    void watched(const QString &season, qint64 id, qint64 num, const QString &title, microseconds position,
                 microseconds total) {
        // The record goes in as unfinished even when the position is near the end; the store
        // judges by position and total, as the second call in seriesPage shows.
        LastEpisode e = last(season, id, num, title, false);
        e.key = ProfileStore::episodeKey(e.seriesName, season, title);
        m_profiles->saveEpisodeProgress(e, position, total);
    }

private slots:
    // Runs before each test and each data row, so progress and favourites saved by one row cannot
    // reach the next.
    void init() { m_profiles = std::make_unique<ProfileStore>(nullptr, nullptr, QString()); }
    // The pages hold a plain pointer to this store. They are locals of the tests, so they are gone
    // by the time it is destroyed here.
    void cleanup() { m_profiles.reset(); }

    void fmtDuration_data() {
        QTest::addColumn<qint64>("ms");
        QTest::addColumn<QString>("text");
        QTest::newRow("45 min") << qint64(45 * 60000) << "45min";
        QTest::newRow("95 min") << qint64(95 * 60000) << "1h 35min";
        QTest::newRow("125 min") << qint64(125 * 60000) << "2h 5min";
        // Seconds are dropped, not rounded: 3,599,000 ms is 59.98 minutes and reads 59min, so it
        // does not tip over into an hour.
        QTest::newRow("59:59") << qint64(59 * 60000 + 59000) << "59min";
        QTest::newRow("nothing") << qint64(0) << "0min";
    }
    void fmtDuration() {
        QFETCH(qint64, ms);
        QFETCH(QString, text);
        // The leading :: is needed because this slot has the same name as the free function and
        // hides it.
        QCOMPARE(::fmtDuration(milliseconds(ms)), text);
    }

    void headerRules_data() {
        QTest::addColumn<QString>("releaseDate");
        QTest::addColumn<QString>("year");
        QTest::addColumn<QString>("rating");
        QTest::addColumn<QString>("stars");
        QTest::newRow("full date, rating") << "2019-05-01"
                                           << "2019"
                                           << "7.456"
                                           << "7.5";
        // A year needs at least four characters, so "201" gives none. A rating of 0 counts as not
        // rated and gives no text, just like the "N/A" of the next row.
        QTest::newRow("three characters, zero") << "201"
                                                << ""
                                                << "0"
                                                << "";
        QTest::newRow("empty, not a number") << ""
                                             << ""
                                             << "N/A"
                                             << "";
        QTest::newRow("year only, ten") << "1999"
                                        << "1999"
                                        << "10"
                                        << "10.0";
    }
    void headerRules() {
        QFETCH(QString, releaseDate);
        QFETCH(QString, year);
        QFETCH(QString, rating);
        QFETCH(QString, stars);
        QCOMPARE(DetailRules::releaseYear(releaseDate), year);
        QCOMPARE(DetailRules::ratingText(rating), stars);
    }

    // ---- movie page

    void movieValues_data() {
        QTest::addColumn<bool>("fails");
        QTest::addColumn<QString>("trailer");
        QTest::newRow("details arrive") << false << "abc123";
        QTest::newRow("details arrive without a trailer") << false << "";
        // The row still has a trailer id, to show that nothing of the details reaches the page
        // when the fetch fails.
        QTest::newRow("details fail") << true << "abc123";
    }
    void movieValues() {
        QFETCH(bool, fails);
        QFETCH(QString, trailer);
        Movie m;
        m.id = 5;
        m.name = QStringLiteral("Heat");
        m.streamIcon = QStringLiteral("http://img/heat.jpg");
        m.rating = QStringLiteral("6.1");
        MovieDetailController page(m, Playback::Stores{nullptr, m_profiles.get(), nullptr});
        VodInfo info;
        info.backdrop = QStringLiteral("http://img/back.jpg");
        info.movieImage = QStringLiteral("http://img/big.jpg");
        info.rating = QStringLiteral("8.25");
        info.releaseDate = QStringLiteral("1995-12-15");
        info.duration = QStringLiteral("02:50:00");
        info.genre = QStringLiteral("Crimen");
        info.plot = QStringLiteral("Un ladrón y un policía.");
        info.youtubeTrailer = trailer;
        // Throws for any id but the movie's own 5, so a page that asked for the wrong details
        // would fail the first two rows as well.
        page.setDetailsFetcher([fails, info](qint64 id) -> QCoro::Task<VodInfo> {
            if (id != 5 || fails) throw XtreamException(QStringLiteral("caído"));
            co_return info;
        });
        QVERIFY(page.loading());
        QSignalSpy changed(&page, &MovieDetailController::changed);
        page.start();
        QTRY_VERIFY(!page.loading());
        QVERIFY(changed.count() >= 1);
        if (fails) {
            // Without details the page falls back on the catalogue's record: its icon serves as
            // poster and backdrop, and its rating stays. Year, duration, genre, plot and trailer
            // come from the details here, so they are empty.
            QCOMPARE(page.posterUrl(), m.streamIcon);
            QCOMPARE(page.backdropUrl(), m.streamIcon);
            QCOMPARE(page.ratingText(), QStringLiteral("6.1"));
            QCOMPARE(page.facts(), QStringList());
            QVERIFY(!page.hasTrailer());
            QVERIFY(page.plot().isEmpty());
        } else {
            QCOMPARE(page.posterUrl(), info.movieImage);
            QCOMPARE(page.backdropUrl(), info.backdrop);
            // The details' rating wins over the catalogue's 6.1. 8.25 lies exactly halfway and is
            // rounded up to 8.3.
            QCOMPARE(page.ratingText(), QStringLiteral("8.3"));
            QCOMPARE(page.facts(), (QStringList{"1995", "02:50:00", "Crimen"}));
            QCOMPARE(page.hasTrailer(), !trailer.isEmpty());
            QCOMPARE(MovieDetailController::trailerUrl("abc123"),
                     QStringLiteral("https://www.youtube.com/watch?v=abc123"));
        }
    }

    // The buttons follow the profile store at once.
    void movieButtons() {
        Movie m;
        m.name = QStringLiteral("Heat");
        MovieDetailController page(m, Playback::Stores{nullptr, m_profiles.get(), nullptr});
        QList<bool> launches;
        page.setLauncher([&](Movie, bool resume) -> QCoro::Task<> {
            launches << resume;
            co_return;
        });
        QCOMPARE(page.mainLabel(), QStringLiteral("Reproducir"));
        QVERIFY(!page.hasResume());
        QCOMPARE(page.favouriteLabel(), QStringLiteral("Mis películas"));
        page.toggleFavourite();
        QCOMPARE(page.favouriteLabel(), QStringLiteral("En mis películas"));
        page.toggleFavourite();
        QCOMPARE(page.favouriteLabel(), QStringLiteral("Mis películas"));

        // Created after the favourite toggles, so the count that follows belongs to the saved
        // progress alone.
        QSignalSpy changed(&page, &MovieDetailController::changed);
        m_profiles->saveMovieProgress(m, microseconds(59min + 59s), microseconds(100min));
        QVERIFY(changed.count() >= 1);
        QCOMPARE(page.mainLabel(), QStringLiteral("Continuar (59min)"));
        QVERIFY(page.hasResume());
        // 59:59 of 100 minutes is 3599 of 6000 seconds, about 0.5998. The page gives whole
        // hundredths cut down, hence 0.59 and not 0.6, in step with the 59min of the label.
        QCOMPARE(page.progress(), 0.59);

        QSignalSpy returned(&page, &MovieDetailController::playbackReturned);
        page.play();
        // Playback runs as a task, so each launch is awaited through its signal before the next
        // one starts; that fixes the order of the recorded flags.
        QTRY_COMPARE(returned.count(), 1);
        page.playFromStart();
        QTRY_COMPARE(returned.count(), 2);
        QCOMPARE(launches, (QList<bool>{true, false}));
    }

    // ---- series page: the next episode

    void nextUp_data() {
        QTest::addColumn<std::optional<LastEpisode>>("lastWatched");
        QTest::addColumn<QString>("resumeKey"); // one episode with a resume point, or none
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("season");
        QTest::addColumn<int>("index");
        QTest::addColumn<bool>("resume");
        QTest::addColumn<bool>("progress");
        using L = std::optional<LastEpisode>;
        QTest::newRow("no history") << L() << ""
                                    << "Reproducir"
                                    << "1" << 0 << false << false;
        // Indexes count from 0 within the season while labels use the episode number, so E3 is
        // index 2.
        QTest::newRow("unfinished E3") << L(last("1", 103, 3, "Episodio 3", false)) << ""
                                       << "Continuar T1 · E3"
                                       << "1" << 2 << true << true;
        QTest::newRow("finished the last of season 1") << L(last("1", 110, 10, "Episodio 10", true)) << ""
                                                       << "Siguiente: T2 · E1"
                                                       << "2" << 0 << false << true;
        // Nothing follows the last episode of the last season. The button then offers the start of
        // the series, as if there were no history.
        QTest::newRow("finished the very last") << L(last("2", 203, 3, "Capítulo 3", true)) << ""
                                                << "Reproducir"
                                                << "1" << 0 << false << false;
        QTest::newRow("finished the very last, another one resumable")
            << L(last("2", 203, 3, "Capítulo 3", true)) << "Casa1Episodio 5"
            << "Continuar T1 · E5"
            << "1" << 4 << true << true;
        // The id is unknown, the number 7 points to E7 and the title to E4. E4 is expected, so the
        // title is tried before the number.
        QTest::newRow("renumbered id, found by title") << L(last("1", 999, 7, "Episodio 4", false)) << ""
                                                       << "Continuar T1 · E4"
                                                       << "1" << 3 << true << true;
        QTest::newRow("renumbered id and title, found by number")
            << L(last("1", 999, 6, "Otro título", false)) << ""
            << "Continuar T1 · E6"
            << "1" << 5 << true << true;
        // The record says season 1, where number 2 would lead to T1 · E2. The match in season 2
        // wins, so the other seasons are searched before falling back on the number.
        QTest::newRow("id found in another season") << L(last("1", 202, 2, "Capítulo 2", false)) << ""
                                                    << "Continuar T2 · E2"
                                                    << "2" << 1 << true << true;
        // Neither the season nor the id or title exists any more. The history is ignored: a match
        // would have given "Continuar" with resume set.
        QTest::newRow("last episode gone") << L(last("9", 999, 1, "Nada", false)) << ""
                                           << "Reproducir"
                                           << "1" << 0 << false << false;
    }
    void nextUp() {
        QFETCH(std::optional<LastEpisode>, lastWatched);
        QFETCH(QString, resumeKey);
        QFETCH(QString, label);
        QFETCH(QString, season);
        QFETCH(int, index);
        QFETCH(bool, resume);
        QFETCH(bool, progress);
        // Stands in for the profile store: one key has a resume point and the others have none, so
        // the choice is tested without saving anything.
        const auto resumeOf = [&](const QString &key) -> std::optional<ResumeEntry> {
            if (key != resumeKey) return std::nullopt;
            return ResumeEntry{key, 120000, 10, {}};
        };
        const auto next =
            SeriesDetailController::_nextUp(twoSeasons(), QStringLiteral("Casa"), lastWatched, resumeOf);
        QVERIFY(next);
        QCOMPARE(next->label, label);
        QCOMPARE(next->season, season);
        QCOMPARE(next->index, index);
        QCOMPARE(next->resume, resume);
        QCOMPARE(next->hasProgress, progress);
    }

    void nextUpNeedsSeasons() {
        QVERIFY(!SeriesDetailController::_nextUp(SeriesInfo{}, QStringLiteral("Casa"), std::nullopt, {}));
    }

    void afterSkipsEmptySeasons() {
        SeriesInfo info;
        info.seasons = {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")};
        info.episodes[QStringLiteral("1")] = {episode(1, 1, "a"), episode(2, 2, "b")};
        info.episodes[QStringLiteral("2")] = {};
        info.episodes[QStringLiteral("3")] = {episode(3, 1, "c")};
        QCOMPARE(SeriesDetailController::_after(info, "1", 0), (EpisodeAt{"1", 1}));
        // Season 2 is listed but has no episodes, so the step from the last one of season 1 lands
        // on the first of season 3. From there nothing follows, and the search does not wrap
        // around.
        QCOMPARE(SeriesDetailController::_after(info, "1", 1), (EpisodeAt{"3", 0}));
        QVERIFY(!SeriesDetailController::_after(info, "3", 0));
    }

    void seasonTexts() {
        QCOMPARE(SeriesDetailController::seasonCount(1), QStringLiteral("1 temporada"));
        QCOMPARE(SeriesDetailController::seasonCount(3), QStringLiteral("3 temporadas"));
        // A season named by a number gets the prefix; one with a name of its own is shown as it
        // is.
        QCOMPARE(SeriesDetailController::chipLabel("2"), QStringLiteral("Temporada 2"));
        QCOMPARE(SeriesDetailController::chipLabel("Especiales"), QStringLiteral("Especiales"));
    }

    // ---- series page: loading, continue mode, buttons

    void continueMode_data() {
        QTest::addColumn<bool>("history");
        QTest::newRow("no history: only shows the page") << false;
        QTest::newRow("an unfinished episode: starts it") << true;
    }
    void continueMode() {
        QFETCH(bool, history);
        if (history) watched("1", 104, 4, "Episodio 4", microseconds(3min), microseconds(40min));
        SeriesDetailController page(casa(), true, Playback::Stores{nullptr, m_profiles.get(), nullptr});
        page.setDetailsFetcher([](qint64) { return answer(twoSeasons()); });
        QList<Launch> launches;
        page.setLauncher([&](Series, QString, QString season, QList<Episode> eps, int index,
                             bool resume) -> QCoro::Task<> {
            launches << Launch{season, index, resume, int(eps.size())};
            co_return;
        });
        page.start();
        QTRY_VERIFY(page.loaded());
        // A launch could still come after loaded() turns true. The wait gives it time, which
        // matters most for the row that expects none.
        QTest::qWait(20);
        if (!history) {
            QCOMPARE(launches.size(), 0);
            QCOMPARE(page.mainLabel(), QStringLiteral("Reproducir"));
            return;
        }
        QCOMPARE(launches.size(), 1);
        QCOMPARE(launches.first().season, QStringLiteral("1"));
        // E4 is index 3. The launcher gets the season's full list of ten along with the index, not
        // just the one episode.
        QCOMPARE(launches.first().index, 3);
        QVERIFY(launches.first().resume);
        QCOMPARE(launches.first().episodes, 10);
    }

    void seriesPage() {
        watched("2", 202, 2, "Capítulo 2", microseconds(2min + 30s), microseconds(40min));
        SeriesDetailController page(casa(), false, Playback::Stores{nullptr, m_profiles.get(), nullptr});
        // Watches the model for as long as the page lives and fails the test if a season change
        // breaks the rules of Qt's item models.
        QAbstractItemModelTester tester(page.episodeModel(),
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        int calls = 0;
        page.setDetailsFetcher([&calls](qint64) {
            // The first call fails and later ones succeed, so retry() has to fetch again rather
            // than repeat the stored error.
            return ++calls == 1 ? failure(QStringLiteral("El servidor respondió 500")) : answer(twoSeasons());
        });
        QList<Launch> launches;
        page.setLauncher([&](Series, QString, QString season, QList<Episode> eps, int index,
                             bool resume) -> QCoro::Task<> {
            launches << Launch{season, index, resume, int(eps.size())};
            co_return;
        });

        // A failure: the series' own header, no main button, and a retry.
        page.start();
        QTRY_VERIFY(!page.errorText().isEmpty());
        QCOMPARE(page.errorText(),
                 QStringLiteral("No se pudieron cargar los episodios. El servidor respondió 500"));
        QVERIFY(!page.hasNextUp());
        // Year and genre come from the catalogue's entry. The number of seasons is known only from
        // the details and joins between them after the retry.
        QCOMPARE(page.facts(), (QStringList{"2015", "Drama"}));
        QCOMPARE(page.ratingText(), QStringLiteral("6.0"));
        page.retry();
        QTRY_VERIFY(page.loaded());
        QVERIFY(page.errorText().isEmpty());
        QCOMPARE(page.facts(), (QStringList{"2015", "2 temporadas", "Drama"}));

        // The unfinished episode is due; its season is the one shown.
        QCOMPARE(page.mainLabel(), QStringLiteral("Continuar T2 · E2"));
        QCOMPARE(page.selectedSeason(), QStringLiteral("2"));
        QCOMPARE(page.episodeModel()->count(), 3);
        const QModelIndex second = page.episodeModel()->index(1);
        QVERIFY(second.data(EpisodeModel::HasResumeRole).toBool());
        // The saved 2min 30s is shown in whole minutes, cut down as in fmtDuration.
        QCOMPARE(second.data(EpisodeModel::ResumeTextRole).toString(), QStringLiteral("Te quedaste en 2min"));
        // No image of its own and none in the details: the tile does not
        // fall back to the catalogue's cover.
        QCOMPARE(second.data(EpisodeModel::ImageRole).toString(), QString());
        QVERIFY(!page.episodeModel()->index(0).data(EpisodeModel::HasResumeRole).toBool());

        // A chip shows another season; the main button goes back to the due one.
        page.selectSeason("1");
        QCOMPARE(page.episodeModel()->count(), 10);
        // Index 6 is E7, which has no saved position. The launch still carries resume as true, so
        // the flag alone does not mean that there is one.
        page.playEpisode(6);
        QTRY_COMPARE(launches.size(), 1);
        page.playNext();
        QTRY_COMPARE(launches.size(), 2);
        QCOMPARE(page.selectedSeason(), QStringLiteral("2"));
        QCOMPARE(launches.at(0).season, QStringLiteral("1"));
        QCOMPARE(launches.at(0).index, 6);
        QVERIFY(launches.at(0).resume);
        QCOMPARE(launches.at(1).season, QStringLiteral("2"));
        QCOMPARE(launches.at(1).index, 1);
        QVERIFY(launches.at(1).resume);

        // Watched to its end: the next one is offered, from its start.
        QSignalSpy changed(&page, &SeriesDetailController::changed);
        // 39:30 of 40:00 is close enough to the end to count as finished. The resume point goes
        // away and E3 becomes due, without the page being loaded again.
        watched("2", 202, 2, "Capítulo 2", microseconds(39min + 30s), microseconds(40min));
        QVERIFY(changed.count() >= 1);
        QCOMPARE(page.mainLabel(), QStringLiteral("Siguiente: T2 · E3"));
        QVERIFY(!page.episodeModel()->index(1).data(EpisodeModel::HasResumeRole).toBool());

        QCOMPARE(page.favouriteLabel(), QStringLiteral("Mis series"));
        page.toggleFavourite();
        QCOMPARE(page.favouriteLabel(), QStringLiteral("En mis series"));
    }

    // An episode tile without an image shows the details' cover; the
    // header's poster too.
    void episodeTilesTakeTheDetailsCover() {
        SeriesInfo info = twoSeasons();
        info.cover = QStringLiteral("http://img/casa-grande.jpg");
        // Index 1 is E2, the one episode with an image of its own; its neighbour E1 has to show
        // the cover instead.
        info.episodes[QStringLiteral("1")][1].movieImage = QStringLiteral("http://img/e2.jpg");
        SeriesDetailController page(casa(), false, Playback::Stores{nullptr, m_profiles.get(), nullptr});
        page.setDetailsFetcher([info](qint64) { return answer(info); });
        page.start();
        QTRY_VERIFY(page.loaded());
        QCOMPARE(page.posterUrl(), info.cover);
        QCOMPARE(page.episodeModel()->index(0).data(EpisodeModel::ImageRole).toString(), info.cover);
        QCOMPARE(page.episodeModel()->index(1).data(EpisodeModel::ImageRole).toString(),
                 QStringLiteral("http://img/e2.jpg"));
    }

    // A leading season without episodes: the page opens on the first season
    // that has some, and the main button plays its first episode.
    void leadingEmptySeasonIsSkipped() {
        SeriesInfo info = twoSeasons();
        info.seasons.prepend(QStringLiteral("0"));
        info.episodes[QStringLiteral("0")] = {};
        SeriesDetailController page(casa(), false, Playback::Stores{nullptr, m_profiles.get(), nullptr});
        page.setDetailsFetcher([info](qint64) { return answer(info); });
        QList<Launch> launches;
        page.setLauncher([&](Series, QString, QString season, QList<Episode> eps, int index,
                             bool resume) -> QCoro::Task<> {
            launches << Launch{season, index, resume, int(eps.size())};
            co_return;
        });
        page.start();
        QTRY_VERIFY(page.loaded());
        QCOMPARE(page.mainLabel(), QStringLiteral("Reproducir"));
        QCOMPARE(page.selectedSeason(), QStringLiteral("1"));
        QCOMPARE(page.episodeModel()->count(), 10);
        // No history here, so the due episode is index 0 of season "1" with resume off. An index
        // into the empty season "0" would have nothing to play.
        page.playNext();
        QTRY_COMPARE(launches.size(), 1);
        QCOMPARE(launches.first().season, QStringLiteral("1"));
        QCOMPARE(launches.first().index, 0);
        QCOMPARE(launches.first().episodes, 10);
        QVERIFY(!launches.first().resume);
    }
};

// Runs on QCoreApplication, so no display is needed. The include below brings in the moc output,
// required because the Q_OBJECT class is defined in this .cpp.
QTEST_GUILESS_MAIN(TstDetails)
#include "tst_details.moc"
