#pragma once
// The warning about the line's subscription: expired, or expiring within a
// few days, with a button to the operator's support chat. The "about to
// expire" warning shows at most once per local day on this computer; the
// expired one every time it is asked for.

#include <QCoroTask>
#include <QDateTime>
#include <QString>
#include <QVariantMap>
#include <functional>
#include <optional>

#include "core/export.h"
#include "core/json.h"
#include "core/models.h"

class PreferenceStore;
class RemoteConfig;

class MIRAVO_EXPORT ExpiryNotice {
public:
    struct Notice {
        bool expired = false;
        QString title;
        QString message;
        QString phone; // digits
    };

    static inline const QString shownKey = QString::fromUtf8("expiry_shown");
    static inline const QString chatMessage =
        QString::fromUtf8("Hola, quiero renovar mi cuenta de Miravo TV");
    static constexpr int defaultDays = 5;

    // What to show for the account at `now`, or nothing. An "about to expire"
    // notice is recorded under `shownKey` before it is returned.
    static std::optional<Notice> decide(const UserInfo &info, const Json &settings, const QString &phone,
                                        const QDateTime &now, PreferenceStore *prefs);
    // Shows a dialog over the window with these properties and completes
    // when it closes (the page host's).
    using Present = std::function<QCoro::Task<QVariant>(QVariantMap properties)>;
    // Shows the notice through `present` (ExpiryDialog) and completes when it
    // is closed; completes at once without one.
    static QCoro::Task<> show(Present present, Notice notice);
    // Decides with the remote configuration's settings and shows what is due.
    // Gives the notice that was due, shown or not.
    static QCoro::Task<std::optional<Notice>> maybeShow(Present present, UserInfo info, RemoteConfig *config,
                                                        PreferenceStore *prefs);

    // "lunes 21 de diciembre", "3:05 p. m.".
    static QString longDate(const QDate &date);
    static QString clockTime(const QTime &time);
};
