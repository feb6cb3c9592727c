#pragma once
// The client of the maker's profiles service ("perfiles.php"): the line's
// viewer profiles and each profile's viewing-data record, shared with the
// line's TV and phone apps, and the avatar catalogue ("avatars/avatars.json").
// It keeps no state of its own beyond where the service is.

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <chrono>
#include <optional>

#include "core/export.h"
#include "core/json.h"
#include "core/viewing_record.h"
#include "core/xtream.h"

// A failure of the profiles panel carries the Spanish text the profiles
// screen shows, like every error meant for the viewer.
using ProfileError = XtreamException;

namespace ProfileMessages {
inline const QString noAccount = QStringLiteral("sin cuenta");
inline const QString noConnection = QStringLiteral("No se pudo conectar con el servidor");
inline const QString statusPrefix = QStringLiteral("Error ");
} // namespace ProfileMessages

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

// The answer to "list": the profiles and what the panel offers for them.
struct ProfileListing {
    QList<Profile> profiles;
    std::optional<QStringList> colors; // none: the panel sent no list
    qint64 max = 5;
    std::optional<QString> avatarBase; // an https address only
};

// A profile's copy of the viewing-data record on the panel, with the stamp
// the panel gave it when it was stored.
struct PanelRecord {
    ViewingRecord data;
    qint64 updated = 0;
};

class MIRAVO_EXPORT ProfilesPanel {
public:
    // baseUrl: the maker's panel; trailing slashes are dropped.
    explicit ProfilesPanel(QString baseUrl);

    const QString &baseUrl() const { return m_baseUrl; }

    // Every call is made for a line account and fails with a ProfileError.
    // None touches the client once its request has left, so a caller may go
    // away while one is on its way.
    QCoro::Task<ProfileListing> list(QString account) const;
    QCoro::Task<> create(QString account, QString name, QString color, QString avatar, bool kid) const;
    QCoro::Task<> update(QString account, qint64 id, QString name, QString color, QString avatar,
                         bool kid) const;
    QCoro::Task<> remove(QString account, qint64 id) const;
    QCoro::Task<PanelRecord> get(QString account, qint64 id) const;
    // Stores the record's snapshot as the profile's copy; gives its stamp.
    QCoro::Task<qint64> put(QString account, qint64 id, ViewingRecord record) const;

    // The avatar catalogue under `base`: none when there is none to offer;
    // throws std::runtime_error when it cannot be read.
    QCoro::Task<std::optional<QList<AvatarInfo>>> avatars(QString base) const;

    void setApiTimeout(std::chrono::milliseconds timeout) { m_apiTimeout = timeout; }
    void setAvatarsTimeout(std::chrono::milliseconds timeout) { m_avatarsTimeout = timeout; }

private:
    // One request: `params`, then the action and the account.
    QCoro::Task<Json> call(QString action, QString account, Json params) const;

    QString m_baseUrl;
    std::chrono::milliseconds m_apiTimeout{20000};
    std::chrono::milliseconds m_avatarsTimeout{15000};
};
