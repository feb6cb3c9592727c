#pragma once
// The signed-in line: credentials, the server address in use, the account
// data last returned by the panel, the state the root switches on, and the
// viewer's live stream format. The password, and a playlist line's address,
// live only in the credential store.

#include <QCoroTask>
#include <QObject>
#include <QStringList>
#include <QtQml/qqmlregistration.h>
#include <optional>

#include "core/export.h"
#include "core/models.h"
#include "core/panel_zone.h"
#include "core/xtream.h"

class RemoteConfig;
class PreferenceStore;
class CredentialStore;

class MIRAVO_EXPORT Session : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("One session per run, made by the app context")
    Q_PROPERTY(SessionState state READ state NOTIFY changed)
    Q_PROPERTY(QString user READ user NOTIFY changed)
    Q_PROPERTY(QString dns READ dns NOTIFY addressChanged)
    Q_PROPERTY(bool needsServerField READ needsServerField NOTIFY addressChanged)
    Q_PROPERTY(QString liveFormat READ liveFormat NOTIFY changed)
    Q_PROPERTY(bool preferHls READ preferHls NOTIFY changed)
    Q_PROPERTY(QString cacheId READ cacheId NOTIFY changed)
    Q_PROPERTY(LineKind lineKind READ lineKind NOTIFY changed)

public:
    enum SessionState { loading, loggedIn, loggedOut };
    Q_ENUM(SessionState)
    // What the line is: an Xtream panel (account data, details, guide) or a
    // playlist address (its entries only).
    enum LineKind { xtreamLine, playlistLine };
    Q_ENUM(LineKind)

    static constexpr const char *passKey = "pass";
    static constexpr const char *playlistKey = "playlist";
    static constexpr const char *playlistCacheKeyName = "playlist_cache_key";

    Session(RemoteConfig *remoteConfig, PreferenceStore *prefs, CredentialStore *credentials,
            QObject *parent = nullptr);

    QCoro::Task<> init();
    QCoro::Task<> login(QString user, QString pass, QString server = QString());
    // Signs in with a playlist address (http, https or a local file). An
    // Xtream line's own playlist address (get.php) signs in as that line, on
    // the server the address names. Fails with an XtreamException saying
    // why, before anything is stored.
    QCoro::Task<> loginPlaylist(QString address);
    QCoro::Task<> logout();
    QCoro::Task<> refreshInfo();
    QCoro::Task<> setLiveFormat(QString format);

    SessionState state() const { return m_state; }
    const QString &user() const { return m_user; }
    const QString &pass() const { return m_pass; }
    const QString &savedDns() const { return m_savedDns; }
    const QString &liveFormat() const { return m_liveFormat; }
    const std::optional<UserInfo> &userInfo() const { return m_userInfo; }
    // The panel's "server_info" as last answered (its plain fields; an empty
    // object when the panel sent none), and the time zone read from it.
    const Json &serverInfo() const { return m_serverInfo; }
    PanelZone panelZone() const { return PanelZone::fromServerInfo(m_serverInfo); }
    const QStringList &allowedOutputFormats() const { return m_allowedOutputFormats; }
    RemoteConfig *remoteConfig() const { return m_remoteConfig; }

    QString dns() const;
    bool needsServerField() const;
    // The panel's client; one without a server on a playlist line, whose
    // requests fail before anything is sent.
    Xtream xtream() const;
    bool preferHls() const;
    QString liveUrl(qint64 streamId) const;
    std::optional<QString> account() const;
    QString cacheId() const;

    LineKind lineKind() const { return m_kind; }
    // The playlist line's address (a secret); empty on an Xtream line.
    const QString &playlistAddress() const { return m_playlist; }
    // Makes this run's line the playlist at `address`, in memory only (the
    // address is hidden in the logs from now on). Tools use it; signing in
    // keeps the address in the credential store.
    void usePlaylist(QString address, QByteArray cacheKey = {});
    // What seals the playlist line's catalogue cache (kept in the credential
    // store beside the address); empty when the store could not keep one,
    // and then nothing of the catalogue is kept on disk.
    const QByteArray &playlistCacheKey() const { return m_cacheKey; }

signals:
    void changed();
    // The server address may also change with the remote configuration.
    void addressChanged();

private:
    QCoro::Task<> _loginXtream(QString user, QString pass, QString server, bool ownServer);
    // Drops what the other kind of line left in the stores.
    QCoro::Task<> _forgetXtream();
    QCoro::Task<> _forgetPlaylist();
    // The cache key kept for this line, or a new one stored now.
    QCoro::Task<> _restoreCacheKey();
    QCoro::Task<> _newCacheKey();
    void _apply(const Json &response);
    static QStringList formatsOf(const Json &userInfo);
    static Json keptServerInfo(const Json &serverInfo);

    RemoteConfig *m_remoteConfig;
    PreferenceStore *m_prefs;
    CredentialStore *m_credentials;
    SessionState m_state = loading;
    QString m_user;
    QString m_pass;
    QString m_savedDns;
    // The saved server wins over the remote configuration's: the line was
    // signed in from an address that named its own.
    bool m_ownServer = false;
    std::optional<UserInfo> m_userInfo;
    Json m_serverInfo = Json::object();
    QStringList m_allowedOutputFormats;
    QString m_liveFormat = QStringLiteral("auto");
    LineKind m_kind = xtreamLine;
    QString m_playlist;
    QByteArray m_cacheKey;
};
