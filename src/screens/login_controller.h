#pragma once
// LoginScreen: the login page's state and its submit: user name and password,
// the server address only when the remote configuration has none, one sign-in
// at a time, and the panel's message when it fails.

#include <QCoroTask>
#include <QObject>
#include <QPointer>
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

public:
    static inline const QString emptyFields = QStringLiteral("Escribe tu usuario y contraseña");
    static inline const QString supportMessage = QStringLiteral("Hola, quiero una cuenta de Miravo TV");

    explicit LoginController(QObject *parent = nullptr);

    AppContext *context() const { return m_context; }
    void setContext(AppContext *context);
    bool busy() const { return m_busy; }
    QString error() const { return m_error; }
    bool showPassword() const { return m_showPassword; }
    void setShowPassword(bool on);
    bool needsServerField() const;
    QString phone() const;

    Q_INVOKABLE void submit(const QString &user, const QString &password, const QString &server);
    Q_INVOKABLE void openSupportChat();
    // The same as submit, for callers that wait (tests).
    QCoro::Task<> submitAsync(QString user, QString password, QString server);

signals:
    void contextChanged();
    void stateChanged();
    void configChanged();

private:
    QPointer<AppContext> m_context;
    bool m_busy = false;
    QString m_error;
    bool m_showPassword = false;
};
