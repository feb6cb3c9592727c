#pragma once
// The viewer's memory of this line: favourites, resume points, recent series
// and last episodes of the selected profile, the line's profiles, and the
// synchronisation of the profile's viewing-data record with the maker's panel
// ("perfiles.php"), shared with the line's TV and phone apps.
//
// The record is six keys, each holding the text of a JSON array. It is kept as
// text so that what the other apps wrote survives untouched until we change
// that key, and it is hashed in a fixed key order so that the "is it dirty"
// test gives the same answer on every run.

#include <QCoroTask>
#include <QDateTime>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QVariantList>
#include <array>
#include <chrono>
#include <optional>

#include "core/export.h"
#include "core/json.h"
#include "core/models.h"
#include "core/xtream.h"

class PreferenceStore;
class Session;

// A failure of the profiles panel carries the Spanish text the profiles
// screen shows, like every error meant for the viewer.
using ProfileError = XtreamException;

namespace ProfileMessages {
inline const QString noAccount = QStringLiteral("sin cuenta");
inline const QString noConnection = QStringLiteral("No se pudo conectar con el servidor");
inline const QString statusPrefix = QStringLiteral("Error ");
} // namespace ProfileMessages

// One resume point: a movie by its title, an episode by its episode key.
struct MIRAVO_EXPORT ResumeEntry {
    Q_GADGET
    Q_PROPERTY(QString name MEMBER name)
    Q_PROPERTY(qint64 lastPosition MEMBER lastPosition)
    Q_PROPERTY(qint64 pro MEMBER pro)
    Q_PROPERTY(QString tmdbId MEMBER tmdbId)

public:
    QString name;
    qint64 lastPosition = 0; // milliseconds from the start
    qint64 pro = 0;          // percentage watched, 0..100
    QString tmdbId;

    std::chrono::microseconds position() const { return std::chrono::milliseconds(lastPosition); }
    static ResumeEntry fromJson(const Json &object);
    Json toJson() const;
    bool operator==(const ResumeEntry &) const = default;
};

// The episode of a series that was played last.
struct MIRAVO_EXPORT LastEpisode {
    Q_GADGET
    Q_PROPERTY(qint64 seriesId MEMBER seriesId)
    Q_PROPERTY(QString seriesName MEMBER seriesName)
    Q_PROPERTY(QString cover MEMBER cover)
    Q_PROPERTY(QString season MEMBER season)
    Q_PROPERTY(qint64 episodeId MEMBER episodeId)
    Q_PROPERTY(qint64 episodeNum MEMBER episodeNum)
    Q_PROPERTY(QString title MEMBER title)
    Q_PROPERTY(QString ext MEMBER ext)
    Q_PROPERTY(QString key MEMBER key)
    Q_PROPERTY(bool done MEMBER done)

public:
    qint64 seriesId = 0;
    QString seriesName;
    QString cover;
    QString season;
    qint64 episodeId = 0;
    qint64 episodeNum = 0;
    QString title;
    QString ext;
    QString key;
    bool done = false;

    static LastEpisode fromJson(const Json &object);
    // Local form, kept on this computer only: no "done".
    Json toJson() const;
    // Shared form, stored in "series_last_models": "name" first, "done" and
    // "ts" (now, ms since the epoch) last.
    Json toSyncJson(bool done) const;
    bool operator==(const LastEpisode &) const = default;
};

// One viewer profile as the panel lists it.
struct MIRAVO_EXPORT Profile {
    Q_GADGET
    Q_PROPERTY(qint64 id MEMBER id)
    Q_PROPERTY(QString name MEMBER name)
    Q_PROPERTY(QString color MEMBER color)
    Q_PROPERTY(bool kid MEMBER kid)
    Q_PROPERTY(QString avatar MEMBER avatar)

public:
    qint64 id = 0;
    QString name;
    QString color;
    bool kid = false;
    QString avatar;

    static Profile fromJson(const Json &object);
    bool operator==(const Profile &) const = default;
};

struct MIRAVO_EXPORT AvatarInfo {
    Q_GADGET
    Q_PROPERTY(QString id MEMBER id)
    Q_PROPERTY(QString name MEMBER name)

public:
    QString id;
    QString name;
    bool operator==(const AvatarInfo &) const = default;
};

// The viewing-data record: key to JSON text, in the order the keys were put
// in. A key that is absent and a key whose text is empty are different things
// to the hash, so both are kept apart.
class MIRAVO_EXPORT ViewingRecord {
public:
    // The six keys, in the order in which they are hashed, merged and sent.
    static const std::array<QString, 6> &keys();

    bool contains(const QString &key) const;
    QString value(const QString &key) const;
    // Replaces the value in place, or appends the key.
    void insert(const QString &key, const QString &text);
    bool isEmpty() const { return m_entries.isEmpty(); }
    const QList<QPair<QString, QString>> &entries() const { return m_entries; }

    Json toJson() const;
    QString toText() const { return jsonText(toJson()); }
    // An object's keys with their values read as text; anything else is an
    // empty record.
    static ViewingRecord fromJson(const Json &value);
    // The six keys only, in their fixed order; other keys are dropped.
    ViewingRecord limited() const;

    bool operator==(const ViewingRecord &) const = default;

private:
    QList<QPair<QString, QString>> m_entries;
};

class MIRAVO_EXPORT ProfileStore : public QObject {
    Q_OBJECT
    Q_PROPERTY(qint64 profileId READ id NOTIFY changed)
    Q_PROPERTY(QString name READ name NOTIFY changed)
    Q_PROPERTY(QString color READ color NOTIFY changed)
    Q_PROPERTY(bool kid READ kid NOTIFY changed)
    Q_PROPERTY(QString avatar READ avatar NOTIFY changed)
    Q_PROPERTY(QString avatarImage READ avatarImage NOTIFY changed)
    Q_PROPERTY(bool chosen READ chosen NOTIFY changed)
    Q_PROPERTY(bool attached READ attached NOTIFY changed)
    Q_PROPERTY(QStringList colors READ colors NOTIFY changed)
    Q_PROPERTY(int max READ max NOTIFY changed)
    Q_PROPERTY(QString avatarBase READ avatarBase NOTIFY changed)
    Q_PROPERTY(QVariantList profiles READ profilesList NOTIFY changed)
    Q_PROPERTY(QVariantList avatars READ avatarsList NOTIFY changed)
    Q_PROPERTY(QVariantList liveFavs READ liveFavsList NOTIFY changed)

public:
    static inline const QString defaultColor = QStringLiteral("#E53935");
    static const QStringList &defaultColors();

    // panelBaseUrl: the maker's panel, without the trailing slash; the store
    // talks to "perfiles.php" under it and finds avatars under "avatars/".
    ProfileStore(Session *session, PreferenceStore *prefs, QString panelBaseUrl, QObject *parent = nullptr);
    ~ProfileStore() override;

    // ---- viewing data of the selected profile ----

    // Favourite live channels: local to this computer, never uploaded.
    Q_INVOKABLE bool isFavLive(qint64 streamId) const;
    Q_INVOKABLE void toggleFavLive(qint64 streamId);
    const QList<qint64> &liveFavs() const { return m_liveFavs; }

    Q_INVOKABLE bool isFavMovie(const QString &title) const;
    Q_INVOKABLE void toggleFavMovie(const QString &title);
    QStringList favMovieNames() const;
    Q_INVOKABLE bool isFavSeries(const QString &seriesName) const;
    Q_INVOKABLE void toggleFavSeries(const QString &seriesName);
    QStringList favSeriesNames() const;

    std::optional<ResumeEntry> movieResume(const QString &title) const;
    QList<ResumeEntry> movieResumes() const;
    std::optional<ResumeEntry> episodeResume(const QString &episodeKey) const;
    static QString episodeKey(const QString &seriesName, const QString &season, const QString &episodeTitle);

    // The player's progress callbacks. Durations in microseconds.
    void saveMovieProgress(const Movie &movie, std::chrono::microseconds position,
                           std::chrono::microseconds total);
    void saveEpisodeProgress(const LastEpisode &episode, std::chrono::microseconds position,
                             std::chrono::microseconds total);

    void addRecentSeries(const Series &series);
    QStringList recentSeriesNames() const;
    std::optional<LastEpisode> lastEpisodeOf(const QString &seriesName) const;
    QList<LastEpisode> continueSeries() const;

    const ViewingRecord &data() const { return m_data; }
    const QMap<QString, LastEpisode> &lastEpisodes() const { return m_lastEpisodes; }

    // ---- profiles and sync ----

    // Binds the store to the session's current account; nothing changes (and
    // nobody is notified) when it is the account already attached.
    void attach();
    QCoro::Task<QList<Profile>> loadProfiles();
    QCoro::Task<> loadAvatars();
    // Each ends by listing the profiles again and gives that list.
    QCoro::Task<QList<Profile>> createProfile(QString name, QString color, QString avatar, bool kid);
    QCoro::Task<QList<Profile>> updateProfile(qint64 id, QString name, QString color, QString avatar,
                                              bool kid);
    QCoro::Task<QList<Profile>> deleteProfile(qint64 id);
    // Makes the profile the selected one and brings its viewing data. Fails
    // with a ProfileError; then the store is as it was before.
    QCoro::Task<> select(Profile profile);
    Q_INVOKABLE void skip();
    // Forgets the account (login, logout). Nothing is removed from storage.
    Q_INVOKABLE void clear();
    // Reconciles with the panel's copy; at most once per pull spacing. Never fails.
    QCoro::Task<> pull();
    // Sends the record when it changed since the panel last had it, merged
    // into any newer copy the panel holds. Never fails.
    QCoro::Task<> upload();

    std::optional<QString> avatarUrl(const QString &avatarId) const;
    // The same for QML: empty for none.
    Q_INVOKABLE QString avatarUrlOf(const QString &avatarId) const {
        return avatarUrl(avatarId).value_or(QString());
    }

    const std::optional<QString> &account() const { return m_account; }
    bool attached() const { return m_account.has_value(); }
    qint64 id() const { return m_id; }
    const QString &name() const { return m_name; }
    const QString &color() const { return m_color; }
    bool kid() const { return m_kid; }
    const QString &avatar() const { return m_avatar; }
    QString avatarImage() const { return avatarUrlOf(m_avatar); }
    const QString &hash() const { return m_hash; }
    // The record whose hash is hash(): the panel's copy as last seen; none
    // when not known (first sync, or stored by an older version).
    const std::optional<ViewingRecord> &agreed() const { return m_agreed; }
    qint64 remoteStamp() const { return m_remoteTs; }
    bool chosen() const { return m_chosen; }
    const QList<Profile> &profiles() const { return m_profiles; }
    const QStringList &colors() const { return m_colors; }
    int max() const { return int(m_max); }
    const QString &avatarBase() const { return m_avatarBase; }
    const QList<AvatarInfo> &avatars() const { return m_avatars; }
    bool uploading() const { return m_uploading; }
    bool pulling() const { return m_pulling; }

    // Record rules, shared by the store and whoever needs to reason about a
    // record: items of the first record win, every name of either survives.
    static ViewingRecord merge(const ViewingRecord &first, const ViewingRecord &second);
    // The same against the copy both sides last agreed on: what either side
    // removed since stays removed, what either added or changed is kept, and
    // of two changes to one item the newer wins (the one with the later "ts",
    // else the first record's). Without an agreed copy, the union above.
    static ViewingRecord merge(const ViewingRecord &first, const ViewingRecord &second,
                               const std::optional<ViewingRecord> &agreed);

    // Shorter timers for tests.
    void setUploadDelay(std::chrono::milliseconds delay) { m_uploadTimer.setInterval(delay); }
    void setPullSpacing(std::chrono::milliseconds spacing) { m_pullSpacing = spacing; }
    void setApiTimeout(std::chrono::milliseconds timeout) { m_apiTimeout = timeout; }
    void setAvatarsTimeout(std::chrono::milliseconds timeout) { m_avatarsTimeout = timeout; }

signals:
    void changed();
    // Internal: wake callers waiting for a running upload or select.
    void uploadFinished();
    void selectFinished();

private:
    friend class TestProfiles;

    QVariantList profilesList() const;
    QVariantList avatarsList() const;
    QVariantList liveFavsList() const;

    // Reading the record.
    static Json _array(const QString &text);
    QStringList _names(const QString &key) const;
    QList<ResumeEntry> _resumes(const QString &key) const;
    void _toggle(const QString &key, const QString &name);
    void _saveResume(const QString &key, const QString &name, std::chrono::microseconds position,
                     std::chrono::microseconds total, const QString &tmdbId);
    void _store(const QString &key, const Json &list);

    // Local persistence.
    // The first 16 characters of the account key, or "none": the prefix of
    // the keys this store keeps in the preferences.
    QString _accountPrefix() const;
    QString _localKey() const;
    ViewingRecord _readData() const;
    void _writeData();
    void _loadLocal();
    void _writeLiveFavs();
    void _writeLastEpisodes();
    void _saveCurrent();
    void _changed();

    // Sync.
    QCoro::Task<Json> _api(QString action, Json params);
    QCoro::Task<qint64> _putRaw(qint64 id, ViewingRecord record);
    QCoro::Task<> _put(qint64 id, ViewingRecord record);
    QCoro::Task<> _selectOnce(Profile profile);
    QCoro::Task<> _reconcile();
    ViewingRecord _snapshot() const { return _snapshotOf(m_data); }
    static ViewingRecord _snapshotOf(const ViewingRecord &record);
    static QString _hashOf(const ViewingRecord &record);
    static QString _sha(const QString &text);
    static bool _isEmpty(const ViewingRecord &record);
    // The record becomes the store's, with `agreed` as the panel's copy.
    void _apply(const ViewingRecord &record, const ViewingRecord &agreed);
    // Both sides now hold `copy`: the hash and the agreed copy follow it.
    void _agree(const ViewingRecord &copy);
    std::optional<ViewingRecord> _readAgreed() const;
    // Whether the account and profile an awaited step began with are still
    // the current ones.
    bool _stillCurrent(const std::optional<QString> &account, qint64 id) const;

    QPointer<Session> m_session;
    PreferenceStore *m_prefs;
    QString m_panelBaseUrl;

    std::optional<QString> m_account;
    qint64 m_id = 0;
    QString m_name;
    QString m_color = defaultColor;
    bool m_kid = false;
    QString m_avatar;
    QString m_hash;
    std::optional<ViewingRecord> m_agreed;
    qint64 m_remoteTs = 0;
    bool m_chosen = false;
    QList<Profile> m_profiles;
    QStringList m_colors;
    qint64 m_max = 5;
    QString m_avatarBase;
    QList<AvatarInfo> m_avatars;

    ViewingRecord m_data;
    QList<qint64> m_liveFavs;
    QMap<QString, LastEpisode> m_lastEpisodes;

    QTimer m_uploadTimer;
    bool m_uploading = false;
    bool m_pulling = false;
    bool m_selecting = false;
    QDateTime m_lastPull = QDateTime::fromMSecsSinceEpoch(0);
    std::chrono::milliseconds m_pullSpacing{15000};
    std::chrono::milliseconds m_apiTimeout{20000};
    std::chrono::milliseconds m_avatarsTimeout{15000};
};
