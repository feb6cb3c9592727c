/*
 * Builds play lists from channels, films and episodes and opens the player page on them. An item
 * takes its address from the session unless its entry brings a source of its own. Films and
 * episodes also carry callbacks that write progress into the profile store. The session, profiles,
 * guide and archive reach the player as closures over guarded pointers, so a closure that outlives
 * its store answers with nothing. The coroutines test the session before using it and then wait
 * until the player closes.
 */
#include "screens/playback.h"

#include "core/app_context.h"
#include "core/catchup.h"
#include "core/guide.h"
#include "core/profile_store.h"
#include "core/remote_config.h"
#include "core/session.h"
#include "core/xtream.h"
#include "screens/player_controller.h"

// Gives one item per channel in the same order, so an index into the channels is also an index
// into the play list.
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
    // The resume point is looked up by the film's name, not by its id. Without a profile or a
    // saved entry the start is left as a new item has it.
    if (resume && profiles) {
        if (const auto entry = profiles->movieResume(movie.name)) it.start = entry->position();
    }
    // The callback can outlive both the store and the caller, so it keeps a guarded pointer and
    // its own copy of the film. Once the store is gone, progress is dropped.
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
        // The caller's cover wins, and the series' own is used when that one is empty.
        last.cover = cover.isEmpty() ? series.cover : cover;
        last.season = season;
        last.episodeId = e.id;
        last.episodeNum = e.episodeNum;
        last.title = e.title;
        last.ext = e.containerExtension;
        // Made from the series name, season and episode title. The same key reads the resume point
        // below, so both sides must build it in the same way.
        last.key = ProfileStore::episodeKey(series.name, season, e.title);
        last.done = false;

        PlayItem it;
        it.title = series.name;
        // Season 2, episode 5 with the title "Piloto" reads "T2 · E5 · Piloto".
        it.subtitle = QStringLiteral("T") + season + QStringLiteral(" · E") + QString::number(e.episodeNum) +
                      QStringLiteral(" · ") + e.title;
        if (e.source.isEmpty())
            it.url = x.episodeUrl(e.id, e.containerExtension);
        else
            it.setSource(e.source);
        // Only the episode that playback starts on goes back to its saved position. The others
        // keep no start, even when the profile has one for them.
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
    // Filled by position, so this order has to follow the order of the fields in Stores.
    return {context->session(), context->profiles(), context->remoteConfig(), context->preferences(),
            context->catalog(), context->guide(),    context->catchup()};
}

namespace {

// A coroutine of its own, not a coroutine lambda: the lambda that calls it
// may be gone before the answer comes, its arguments are not.
QCoro::Task<std::optional<CatchupSource>> resolveWith(QPointer<Catchup> catchup, CatchupProgramme programme) {
    // A store that is gone gives the same answer as a programme without a source.
    if (!catchup) co_return std::nullopt;
    co_return co_await catchup->resolve(programme);
}

} // namespace

PlayerArchive Playback::archiveOf(Catchup *store) {
    PlayerArchive archive;
    // Without a store the callbacks stay unset, and the page tests the archive for being empty
    // before it calls them.
    if (!store) return archive;
    QPointer<Catchup> catchup(store);
    // The page offers the archive only for more than zero days, so a store that is gone withdraws
    // the offer.
    archive.days = [catchup](qint64 streamId) { return catchup ? catchup->archiveDays(streamId) : 0; };
    archive.resolve = [catchup](CatchupProgramme programme) { return resolveWith(catchup, programme); };
    archive.item = [catchup](const PlayItem &entry, const QString &title, const CatchupProgramme &programme,
                             const CatchupSource &source) {
        // The store wants a channel but the page holds only play items, so the channel is put
        // together again from the entry. The programme's stream id fills in when the entry has
        // none.
        LiveChannel channel;
        channel.id = entry.streamId.value_or(programme.streamId);
        channel.num = entry.number;
        channel.name = entry.title;
        channel.streamIcon = entry.logo;
        return catchup ? catchup->playItem(channel, title, programme, source) : PlayItem{};
    };
    return archive;
}

PlayerEnv Playback::envOf(const Stores &stores) {
    PlayerEnv env;
    QPointer<Session> session = stores.session;
    QPointer<ProfileStore> profiles = stores.profiles;
    // The names are closures, not values, so they are read at the moment they are needed and
    // follow a later change.
    env.userName = [session] { return session ? session->user() : QString(); };
    env.profileName = [profiles] { return profiles ? profiles->name() : QString(); };
    env.remoteConfig = stores.remoteConfig;
    env.preferences = stores.preferences;
    // Left unset without a guide, which sends the page to its short guide.
    if (stores.guide) {
        QPointer<Guide> guide(stores.guide);
        env.guide = [guide](qint64 streamId, qint64 t) -> GuideNowNext {
            // An empty pair for a channel that the guide does not know has the same effect: the
            // page falls back to the short guide.
            if (!guide || !guide->knows(streamId)) return {};
            return guide->nowNext(streamId, t);
        };
    }
    env.archive = archiveOf(stores.catchup);
    return env;
}

namespace {
// The short guide of the line as it was when playback started; a playlist
// has no panel to ask.
PlayerController::EpgFetcher shortGuideOf(const Session &session) {
    if (session.lineKind() != Session::xtreamLine) return {};
    const Xtream x = session.xtream();
    return [x](qint64 streamId) { return x.shortEpg(streamId, 4); };
}
} // namespace

QCoro::Task<> Playback::live(PageHost *host, Stores stores, QList<LiveChannel> channels, int startIndex) {
    if (!stores.session || channels.isEmpty()) co_return;
    // The start index is passed on as it came; the player brings it into the range of the list.
    co_await PlayerController::open(host, liveItems(*stores.session, channels), startIndex,
                                    shortGuideOf(*stores.session), envOf(stores));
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
    // Not a coroutine: the call below copies what it keeps into its own frame.
    return Playback::catchup(host, stores, catchup, QList<LiveChannel>{channel}, 0, programme,
                             std::move(programmeTitle), resume);
}

QCoro::Task<Playback::CatchupOutcome> Playback::catchup(PageHost *host, Stores stores, Catchup *catchup,
                                                        QList<LiveChannel> channels, int index,
                                                        CatchupProgramme programme, QString programmeTitle,
                                                        bool resume) {
    // The index is tested before the first wait, because the channel at that place is read without
    // a further check when the player is opened.
    if (!stores.session || !catchup || index < 0 || index >= channels.size())
        co_return CatchupOutcome::outside;
    // The store and the session can both go while the archive answers. They are watched across the
    // wait and tested before either is used again.
    QPointer<Catchup> guard(catchup);
    QPointer<Session> session(stores.session);
    const std::optional<CatchupSource> source = co_await catchup->resolve(programme);
    if (!guard || !session || !source) co_return CatchupOutcome::outside;
    if (source->status == CatchupSource::Status::gone) co_return CatchupOutcome::gone;
    std::optional<std::chrono::microseconds> start;
    if (resume) {
        // Found by channel and programme start. With no saved point the start stays unset and the
        // programme opens at its beginning.
        if (const auto at = catchup->resumes()->position(programme.streamId, programme.start)) start = *at;
    }
    // The page asks the archive again to start a programme over or to explain a failure, so the
    // store in hand fills a missing one.
    if (!stores.catchup) stores.catchup = catchup;
    // The play list holds the live channels, and the programme travels beside it as the opening.
    // Leaving the programme therefore lands on the live entry at the same index.
    const QList<PlayItem> items = liveItems(*session, channels);
    PlayerCatchupStart opening{
        programme, programmeTitle,
        catchup->playItem(channels.at(index), programmeTitle, programme, *source, start)};
    co_await PlayerController::open(host, items, index, shortGuideOf(*session), envOf(stores),
                                    std::move(opening));
    co_return CatchupOutcome::played;
}
