#pragma once
// Launching full-window playback: channels, a film, or the episodes of a
// season become a play list of PlayItems with the callbacks that write
// viewing progress into the profile store, and the player page opens on it
// through the page host. Holds no state.

#include <QCoroTask>
#include <QList>

#include "core/catchup_address.h"
#include "core/export.h"
#include "core/models.h"
#include "core/play_item.h"

class AppContext;
class Catalog;
class Catchup;
class Guide;
class PageHost;
class PreferenceStore;
class ProfileStore;
class RemoteConfig;
class Session;
struct PlayerArchive;
struct PlayerEnv;

class MIRAVO_EXPORT Playback {
public:
    // The app's stores the player reads; they live for the whole run (any
    // but the session may be null).
    struct Stores {
        Session *session = nullptr;
        ProfileStore *profiles = nullptr;
        RemoteConfig *remoteConfig = nullptr;
        PreferenceStore *preferences = nullptr; // the volume
        Catalog *catalog = nullptr;             // a playlist series' episodes
        Guide *guide = nullptr;                 // the banner's now and next
        Catchup *catchup = nullptr;             // "Desde el inicio" on channels with archive
    };
    // The context's stores (none without one).
    static Stores storesOf(AppContext *context);

    // Each opens the player page through `host` and completes when it closes.
    static QCoro::Task<> live(PageHost *host, Stores stores, QList<LiveChannel> channels, int startIndex);
    static QCoro::Task<> movie(PageHost *host, Stores stores, Movie movie, bool resume = true);
    static QCoro::Task<> episodes(PageHost *host, Stores stores, Series series, QString cover, QString season,
                                  QList<Episode> episodes, int startIndex, bool resume);

    // A programme of a channel's archive, from its start or, with `resume`,
    // from the profile's resume point; completes when the player closes.
    // Opens nothing when the programme is outside the archive or the panel
    // no longer has it, and says which (the caller shows the message).
    enum class CatchupOutcome { played, gone, outside };
    static QCoro::Task<CatchupOutcome> catchup(PageHost *host, Stores stores, Catchup *catchup,
                                               LiveChannel channel, CatchupProgramme programme,
                                               QString programmeTitle, bool resume);
    // The same with `channels` (the guide's, `channel` at `index`) as the
    // play list: zapping from the programme goes to those channels, live.
    static QCoro::Task<CatchupOutcome> catchup(PageHost *host, Stores stores, Catchup *catchup,
                                               QList<LiveChannel> channels, int index,
                                               CatchupProgramme programme, QString programmeTitle,
                                               bool resume);

    // The play lists themselves.
    static QList<PlayItem> liveItems(const Session &session, const QList<LiveChannel> &channels);
    // `url` is the line's address of the channel; a playlist entry has its own.
    static PlayItem liveItem(const LiveChannel &channel, const QString &url);
    static PlayItem movieItem(const Session &session, ProfileStore *profiles, const Movie &movie,
                              bool resume);
    static QList<PlayItem> episodeItems(const Session &session, ProfileStore *profiles, const Series &series,
                                        const QString &cover, const QString &season,
                                        const QList<Episode> &episodes, int startIndex, bool resume);
    static PlayerEnv envOf(const Stores &stores);
    // The page's view of the archive (empty without the catch-up store).
    static PlayerArchive archiveOf(Catchup *catchup);
};
