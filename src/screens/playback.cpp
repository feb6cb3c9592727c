#include "screens/playback.h"

#include "core/app_context.h"
#include "core/catchup.h"
#include "core/profile_store.h"
#include "core/remote_config.h"
#include "core/session.h"
#include "core/xtream.h"
#include "screens/player_controller.h"

QList<PlayItem> Playback::liveItems(const Session &session, const QList<LiveChannel> &channels) {
    QList<PlayItem> items;
    items.reserve(channels.size());
    for (const LiveChannel &c : channels)
        items.append(liveItem(c, c.source.isEmpty() ? session.liveUrl(c.id) : QString()));
    return items;
}

PlayItem Playback::liveItem(const LiveChannel &channel, const QString &url) {
    PlayItem it;
    it.title = channel.name;
    // A playlist entry is played at its own address, with its own headers.
    if (channel.source.isEmpty())
        it.url = url;
    else
        it.setSource(channel.source);
    it.live = true;
    it.logo = channel.streamIcon;
    it.number = channel.num;
    it.streamId = channel.id;
    return it;
}

PlayItem Playback::movieItem(const Session &session, ProfileStore *profiles, const Movie &movie,
                             bool resume) {
    PlayItem it;
    it.title = movie.name;
    if (movie.source.isEmpty())
        it.url = session.xtream().movieUrl(movie.id, movie.containerExtension);
    else
        it.setSource(movie.source);
    if (resume && profiles) {
        if (const auto entry = profiles->movieResume(movie.name)) it.start = entry->position();
    }
    QPointer<ProfileStore> store(profiles);
    it.onProgress = [store, movie](std::chrono::microseconds position, std::chrono::microseconds duration) {
        if (store) store->saveMovieProgress(movie, position, duration);
    };
    return it;
}

QList<PlayItem> Playback::episodeItems(const Session &session, ProfileStore *profiles, const Series &series,
                                       const QString &cover, const QString &season,
                                       const QList<Episode> &episodes, int startIndex, bool resume) {
    QList<PlayItem> items;
    const Xtream x = session.xtream();
    QPointer<ProfileStore> store(profiles);
    for (int i = 0; i < episodes.size(); ++i) {
        const Episode &e = episodes.at(i);
        LastEpisode last;
        last.seriesId = series.id;
        last.seriesName = series.name;
        last.cover = cover.isEmpty() ? series.cover : cover;
        last.season = season;
        last.episodeId = e.id;
        last.episodeNum = e.episodeNum;
        last.title = e.title;
        last.ext = e.containerExtension;
        last.key = ProfileStore::episodeKey(series.name, season, e.title);
        last.done = false;

        PlayItem it;
        it.title = series.name;
        it.subtitle = QStringLiteral("T") + season + QStringLiteral(" · E") + QString::number(e.episodeNum) +
                      QStringLiteral(" · ") + e.title;
        if (e.source.isEmpty())
            it.url = x.episodeUrl(e.id, e.containerExtension);
        else
            it.setSource(e.source);
        if (i == startIndex && resume && profiles) {
            if (const auto entry = profiles->episodeResume(last.key)) it.start = entry->position();
        }
        it.kind = QStringLiteral("serie");
        it.onProgress = [store, last](std::chrono::microseconds position,
                                      std::chrono::microseconds duration) {
            if (store) store->saveEpisodeProgress(last, position, duration);
        };
        it.onOpened = [store, series] {
            if (store) store->addRecentSeries(series);
        };
        items.append(it);
    }
    return items;
}

Playback::Stores Playback::storesOf(AppContext *context) {
    if (!context) return {};
    return {context->session(), context->profiles(), context->remoteConfig(), context->preferences(),
            context->catalog()};
}

PlayerEnv Playback::envOf(const Stores &stores) {
    PlayerEnv env;
    QPointer<Session> session = stores.session;
    QPointer<ProfileStore> profiles = stores.profiles;
    env.userName = [session] { return session ? session->user() : QString(); };
    env.profileName = [profiles] { return profiles ? profiles->name() : QString(); };
    env.remoteConfig = stores.remoteConfig;
    env.preferences = stores.preferences;
    return env;
}

QCoro::Task<> Playback::live(PageHost *host, Stores stores, QList<LiveChannel> channels, int startIndex) {
    if (!stores.session || channels.isEmpty()) co_return;
    // The guide is asked of the line as it was when playback started; a
    // playlist has no panel to ask.
    PlayerController::EpgFetcher epg;
    if (stores.session->lineKind() == Session::xtreamLine) {
        const Xtream x = stores.session->xtream();
        epg = [x](qint64 streamId) { return x.shortEpg(streamId, 4); };
    }
    co_await PlayerController::open(host, liveItems(*stores.session, channels), startIndex, epg,
                                    envOf(stores));
}

QCoro::Task<> Playback::movie(PageHost *host, Stores stores, Movie movie, bool resume) {
    if (!stores.session) co_return;
    QList<PlayItem> items{movieItem(*stores.session, stores.profiles, movie, resume)};
    co_await PlayerController::open(host, items, 0, {}, envOf(stores));
}

QCoro::Task<> Playback::episodes(PageHost *host, Stores stores, Series series, QString cover, QString season,
                                 QList<Episode> episodes, int startIndex, bool resume) {
    if (!stores.session || episodes.isEmpty()) co_return;
    QList<PlayItem> items =
        episodeItems(*stores.session, stores.profiles, series, cover, season, episodes, startIndex, resume);
    co_await PlayerController::open(host, items, startIndex, {}, envOf(stores));
}

QCoro::Task<Playback::CatchupOutcome> Playback::catchup(PageHost *host, Stores stores, Catchup *catchup,
                                                        LiveChannel channel, CatchupProgramme programme,
                                                        QString programmeTitle, bool resume) {
    if (!stores.session || !catchup) co_return CatchupOutcome::outside;
    QPointer<Catchup> guard(catchup);
    const std::optional<CatchupSource> source = co_await catchup->resolve(programme);
    if (!guard || !source) co_return CatchupOutcome::outside;
    if (source->status == CatchupSource::Status::gone) co_return CatchupOutcome::gone;
    std::optional<std::chrono::microseconds> start;
    if (resume) {
        if (const auto at = catchup->resumes()->position(programme.streamId, programme.start)) start = *at;
    }
    QList<PlayItem> items{catchup->playItem(channel, programmeTitle, programme, *source, start)};
    co_await PlayerController::open(host, items, 0, {}, envOf(stores));
    co_return CatchupOutcome::played;
}
