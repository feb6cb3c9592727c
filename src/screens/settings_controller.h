#pragma once
// SettingsScreen, the settings page ("Ajustes"): the line's account with
// renewal and logout, the viewer profile, the live stream format, the speed
// test, the catalogue's counts with a manual refresh, and the version with a
// manual update check. SettingsPage.qml draws the cards; the rows, the logout
// sequence and the update check are here.

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <array>
#include <functional>
#include <optional>

#include "core/app_context.h"
#include "core/export.h"
#include "core/models.h"
#include "screens/page_host.h"

class MIRAVO_EXPORT SettingsController : public QObject {
    Q_OBJECT
    Q_MOC_INCLUDE("core/app_context.h")
    QML_ELEMENT
    Q_PROPERTY(AppContext *context READ context WRITE setContext NOTIFY contextChanged)
    // What opens the dialogs; none while tests drive the page.
    Q_PROPERTY(PageHost *host READ host WRITE setHost NOTIFY hostChanged)
    Q_PROPERTY(QVariantList accountRows READ accountRowList NOTIFY changed)
    Q_PROPERTY(QString userName READ userName NOTIFY changed)
    // A playlist line: no account data, no renewal, no stream format to pick.
    Q_PROPERTY(bool playlistLine READ playlistLine NOTIFY changed)
    Q_PROPERTY(QString profilesNote READ profilesNote NOTIFY changed)
    Q_PROPERTY(QString phone READ phone NOTIFY changed)
    Q_PROPERTY(QString renewLabel READ renewLabel NOTIFY changed)
    Q_PROPERTY(QString profileName READ profileName NOTIFY changed)
    Q_PROPERTY(QString liveFormat READ liveFormat NOTIFY changed)
    Q_PROPERTY(QVariantList liveFormats READ liveFormatList CONSTANT)
    Q_PROPERTY(QVariantList contentRows READ contentRowList NOTIFY changed)
    Q_PROPERTY(bool refreshing READ refreshing NOTIFY changed)
    Q_PROPERTY(QString refreshText READ refreshText NOTIFY changed)
    Q_PROPERTY(QString version READ version NOTIFY changed)
    Q_PROPERTY(bool checking READ checking NOTIFY changed)
    Q_PROPERTY(bool loggingOut READ loggingOut NOTIFY changed)

public:
    // A labelled row of a card.
    struct Row {
        QString label;
        QString value;
        bool operator==(const Row &) const = default;
    };
    struct LiveFormat {
        const char *value;
        const char *label;
    };
    static const std::array<LiveFormat, 3> &liveFormats();

    static inline const QString noValue = QString::fromUtf8("—");
    static inline const QString activeText = QStringLiteral("Activa");
    static inline const QString noExpiry = QStringLiteral("Sin fecha de vencimiento");
    static inline const QString noProfile = QStringLiteral("Sin perfil");
    static inline const QString playlistKind = QStringLiteral("Lista M3U");
    static inline const QString sharedProfilesNote = QStringLiteral(
        "Los perfiles son los mismos en la TV, el celular y la computadora: cada uno guarda lo "
        "que ve y sus favoritos.");
    static inline const QString localProfilesNote =
        QStringLiteral("Con una lista M3U, los perfiles se guardan solo en esta computadora: cada uno guarda "
                       "lo que ve y sus favoritos.");
    static inline const QString refreshLabel = QStringLiteral("Actualizar contenido ahora");
    static inline const QString refreshingLabel = QStringLiteral("Actualizando...");
    static inline const QString upToDate = QStringLiteral("Ya tienes la versión más reciente");
    static inline const QString logoutTitle = QStringLiteral("Cerrar sesión");
    static inline const QString logoutMessage = QStringLiteral(
        "Vas a salir de tu cuenta en esta computadora. Tus perfiles y lo que estabas viendo se conservan.");

    // "Estado": "—" without account data, "Activa" for an active account,
    // otherwise the panel's own word.
    static QString statusText(const std::optional<UserInfo> &info);
    // "Vence": "5 de marzo de 2025, 3:05 p. m." in local time.
    static QString expiryText(const std::optional<UserInfo> &info);
    static QList<Row> accountRows(const QString &user, const std::optional<UserInfo> &info);

    explicit SettingsController(QObject *parent = nullptr);

    AppContext *context() const { return m_context; }
    void setContext(AppContext *context);
    PageHost *host() const { return m_host; }
    void setHost(PageHost *host);

    QList<Row> accountRowsNow() const;
    QVariantList accountRowList() const;
    QString userName() const;
    bool playlistLine() const;
    QString profilesNote() const;
    QString phone() const;
    QString renewLabel() const;
    QString profileName() const;
    QString liveFormat() const;
    QVariantList liveFormatList() const;
    QList<Row> contentRows() const;
    QVariantList contentRowList() const;
    bool refreshing() const;
    QString refreshText() const;
    QString version() const { return m_version; }
    bool checking() const { return m_checking; }
    bool loggingOut() const { return m_loggingOut; }

    Q_INVOKABLE void setLiveFormat(const QString &format);
    // "Renovar por WhatsApp": the support chat with the renewal message.
    Q_INVOKABLE void renew();
    Q_INVOKABLE void logout() { _logout(); }
    Q_INVOKABLE void refreshCatalog();
    Q_INVOKABLE void checkUpdates() { _checkUpdate(); }

    // Asks before signing out, uploads the profile's last changes, then
    // forgets the catalogue and the profile and signs out.
    QCoro::Task<> _logout();
    // Fetches the remote configuration anew and offers what it names.
    QCoro::Task<> _checkUpdate();

    // The logout question; by default the confirmation dialog of `host`
    // (no host: the answer is no).
    using Confirm = std::function<QCoro::Task<bool>()>;
    void setConfirm(Confirm confirm) { m_confirm = std::move(confirm); }

signals:
    void contextChanged();
    void hostChanged();
    void changed();
    // A short message for the snack bar.
    void notice(const QString &text);
    // The update check found an offer (before its dialog shows).
    void updateOffered(const QString &versionName);

private:
    QCoro::Task<bool> _ask();
    QCoro::Task<> _readVersion();

    QPointer<AppContext> m_context;
    QPointer<PageHost> m_host;
    QString m_version;
    bool m_checking = false;
    bool m_loggingOut = false;
    Confirm m_confirm;
};
