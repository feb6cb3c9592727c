// A profile's records as read back from the preferences: the viewing-data
// record (piece 1), the favourite channels (piece 2) and the last episodes
// (piece 3), then read and changed the way the screens and the player do.

#include <algorithm>

#include "core/await.h"
#include "core/profile_store.h"
#include "core/session.h"
#include "fake_services.h"
#include "fuzz_common.h"

// Plants fuzzed text under three preference names of an initialised session, then lets a
// ProfileStore load it. The getters run only to show that they survive any record; the edits after
// them work on top of whatever was loaded. What is asserted is that a merged viewing record has no
// entry outside ViewingRecord::keys(). The session comes first because the preference names are
// built from its account.
MIRAVO_FUZZ_INIT

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QByteArrayList in = fuzz::pieces(data, size, 3);
    Http::setLocalServer([](const QByteArray &, const QUrl &, const QByteArray &) {
        return fuzz::answer(QByteArrayLiteral("{}")); // the panel's copy: empty
    });
    MemoryPreferences prefs;
    MemoryCredentials creds;
    prefs.values.insert(QStringLiteral("user"), QStringLiteral("ana"));
    prefs.values.insert(QStringLiteral("dns"), QStringLiteral("http://panel.test"));
    creds.values.insert(QStringLiteral("pass"), QStringLiteral("secreto"));
    Session session(nullptr, &prefs, &creds);
    awaitSync(session.init());
    // Read only after init(), which signs in from the user, dns and pass stored above; the record
    // names carry just the first 16 characters of the account.
    const QString accountPrefix = session.account()->left(16);
    prefs.values.insert(QStringLiteral("pf_account"), *session.account());
    // The _3 that ends the favourites and last-episode names below must match this profile number;
    // the lib_ name carries none.
    prefs.values.insert(QStringLiteral("pf_id"), 3);
    prefs.values.insert(QStringLiteral("lib_") + accountPrefix, QString::fromUtf8(in[0]));
    prefs.values.insert(QStringLiteral("livefav_") + accountPrefix + QStringLiteral("_3"),
                        QString::fromUtf8(in[1]));
    prefs.values.insert(QStringLiteral("lastep_") + accountPrefix + QStringLiteral("_3"),
                        QString::fromUtf8(in[2]));

    // Built once all three records are in place, so what it loads is the fuzzed text.
    ProfileStore store(&session, &prefs, QStringLiteral("https://panel.test"));
    store.attach();
    (void)store.favMovieNames();
    (void)store.favSeriesNames();
    (void)store.movieResumes();
    (void)store.episodeResume(QStringLiteral("Dark1Secretos"));
    (void)store.recentSeriesNames();
    (void)store.continueSeries();
    (void)store.lastEpisodeOf(QStringLiteral("Dark"));
    (void)store.isFavLive(1);

    Movie movie;
    movie.id = 7;
    movie.name = QStringLiteral("Película");
    store.saveMovieProgress(movie, std::chrono::minutes(5), std::chrono::minutes(90));
    LastEpisode episode;
    episode.seriesName = QStringLiteral("Dark");
    episode.season = QStringLiteral("1");
    episode.title = QStringLiteral("Secretos");
    episode.key = ProfileStore::episodeKey(episode.seriesName, episode.season, episode.title);
    store.saveEpisodeProgress(episode, std::chrono::minutes(44), std::chrono::minutes(45));
    Series series;
    series.name = QStringLiteral("Dark");
    store.addRecentSeries(series);
    store.toggleFavLive(1);
    store.toggleFavSeries(QStringLiteral("Dark"));
    // The other side comes from an empty object, so the content checked below is that of the
    // store: the fuzzed record plus the edits above.
    const ViewingRecord merged = ViewingRecord::merge(store.data(), ViewingRecord::fromJson(Json::object()));
    const auto &keys = ViewingRecord::keys();
    for (const auto &entry : merged.entries())
        fuzz::check(std::find(keys.begin(), keys.end(), entry.first) != keys.end());
    awaitSync(store.upload());
    return 0;
}
