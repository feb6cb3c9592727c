#pragma once
// LoginScreen: the login page's state and its submit: user name and password,
// the server address only when the remote configuration has none, or else a
// playlist address (a web address or a file); one sign-in at a time, and the
// panel's message when it fails.

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include "core/app_context.h"
#include "core/export.h"

class MIRAVO_EXPORT LoginController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(AppContext *context READ context WRITE setContext NOTIFY contextChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY stateChanged)
    Q_PROPERTY(QString error READ error NOTIFY stateChanged)
    Q_PROPERTY(bool showPassword READ showPassword WRITE setShowPassword NOTIFY stateChanged)
    Q_PROPERTY(bool needsServerField READ needsServerField NOTIFY configChanged)
    Q_PROPERTY(QString phone READ phone NOTIFY configChanged)
    // The way in shown: user and password, or a playlist address.
    Q_PROPERTY(bool playlistMode READ playlistMode WRITE setPlaylistMode NOTIFY stateChanged)

public:
    static inline const QString emptyFields = QStringLiteral("Escribe tu usuario y contraseña");
    static inline const QString supportMessage = QStringLiteral("Hola, quiero una cuenta de Miravo TV");
    static inline const QString xtreamAddressNote =
        QStringLiteral("Es una línea Xtream: entrarás con su usuario y contraseña.");

    explicit LoginController(QObject *parent = nullptr);

    AppContext *context() const { return m_context; }
    void setContext(AppContext *context);
    bool busy() const { return m_busy; }
    QString error() const { return m_error; }
    bool showPassword() const { return m_showPassword; }
    void setShowPassword(bool on);
    bool needsServerField() const;
    QString phone() const;
    bool playlistMode() const { return m_playlistMode; }
    void setPlaylistMode(bool on);

    Q_INVOKABLE void submit(const QString &user, const QString &password, const QString &server);
    Q_INVOKABLE void submitPlaylist(const QString &address);
    Q_INVOKABLE void openSupportChat();
    // The line under the address field: what signing in with it will do
    // (empty when it is a plain playlist).
    Q_INVOKABLE QString addressNote(const QString &address) const;
    // The file the file dialog chose, as the address field shows it.
    Q_INVOKABLE QString pathOf(const QUrl &file) const;
    // The same as submit, for callers that wait (tests).
    QCoro::Task<> submitAsync(QString user, QString password, QString server);
    QCoro::Task<> submitPlaylistAsync(QString address);

signals:
    void contextChanged();
    void stateChanged();
    void configChanged();

private:
    QPointer<AppContext> m_context;
    bool m_busy = false;
    QString m_error;
    bool m_showPassword = false;
    bool m_playlistMode = false;

    // A sign-in starts (busy, nothing of the last line left) and ends (the
    // failure's text, if any, as the error).
    void _begin();
    void _end(QString failure);
    static QString failureText(const std::exception &e);
};
