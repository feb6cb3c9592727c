#pragma once
// The viewer's memory of this line: favourites, resume points, recent series
// and last episodes of the selected profile, the line's profiles, and the
// synchronisation of the profile's viewing-data record with the maker's panel
// (through ProfilesPanel), shared with the line's TV and phone apps. The
// record and its merge rules are ViewingRecord's; this store keeps the state,
// writes it to the preferences and decides when to send and fetch. A
// playlist line has no account on that panel: its profiles and records stay
// on this computer (LocalProfiles), and nothing is sent or fetched for them.

#include <QCoroTask>
#include <QDateTime>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <chrono>
#include <optional>

#include "core/export.h"
#include "core/models.h"
#include "core/profiles_panel.h"
#include "core/viewing_record.h"

class LocalProfiles;
class PreferenceStore;
class Session;

class MIRAVO_EXPORT ProfileStore : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("One profile store per run, made by the app context")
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
    // The profiles are this computer's only (a playlist line).
    bool local() const;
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
    // A change waits out the upload delay before it is sent.
    bool uploadScheduled() const { return m_uploadTimer.isActive(); }

    // Shorter timers for tests.
    void setUploadDelay(std::chrono::milliseconds delay) { m_uploadTimer.setInterval(delay); }
    void setPullSpacing(std::chrono::milliseconds spacing) { m_pullSpacing = spacing; }
    void setApiTimeout(std::chrono::milliseconds timeout) { m_panel.setApiTimeout(timeout); }
    void setAvatarsTimeout(std::chrono::milliseconds timeout) { m_panel.setAvatarsTimeout(timeout); }

signals:
    void changed();
    // Internal: wake callers waiting for a running upload or select.
    void uploadFinished();
    void selectFinished();

private:
    QVariantList profilesList() const;
    QVariantList avatarsList() const;
    QVariantList liveFavsList() const;

    // Changing the record.
    void _toggle(const QString &key, const QString &name);
    void _saveResume(const QString &key, const QString &name, std::chrono::microseconds position,
                     std::chrono::microseconds total, const QString &tmdbId);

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
    // The attached account, for a call to the panel; without one, the call
    // fails before anything is sent.
    QString _accountForCall() const;
    QCoro::Task<> _put(qint64 id, ViewingRecord record);
    QCoro::Task<> _selectOnce(Profile profile);
    void _selectLocal(const Profile &profile);
    // The attached account's local profiles; throws without an account.
    LocalProfiles _localProfiles() const;
    QCoro::Task<> _reconcile();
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
    ProfilesPanel m_panel;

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
};
