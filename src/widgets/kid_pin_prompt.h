#pragma once
// The PIN prompt that guards a kids profile.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include "core/app_context.h"
#include "core/export.h"
#include "core/json.h"

// The kids PIN prompt: checks an entry against the "infantil" block of the
// remote configuration (or the built-in PIN when it sets none). A wrong PIN
// keeps the prompt open with "PIN incorrecto" and an empty field; there is no
// limit on attempts.
class MIRAVO_EXPORT KidPinPrompt : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(AppContext *context READ context WRITE setContext NOTIFY contextChanged)
    Q_PROPERTY(QString message READ message WRITE setMessage NOTIFY messageChanged)
    Q_PROPERTY(QString error READ error NOTIFY errorChanged)

public:
    static inline const QString defaultMessage =
        QStringLiteral("Para salir del perfil infantil escribe el PIN");
    static inline const QString wrongPin = QStringLiteral("PIN incorrecto");

    explicit KidPinPrompt(QObject *parent = nullptr);

    AppContext *context() const { return m_context; }
    void setContext(AppContext *context);
    QString message() const { return m_message; }
    // An empty message means the default one.
    void setMessage(const QString &message);
    QString error() const { return m_error; }

    // The block the entry is checked against; by default the remote
    // configuration's "infantil" block.
    void setBlock(const Json &block) {
        m_block = block;
        m_hasBlock = true;
    }

    // Starts a new prompt: no error shown.
    Q_INVOKABLE void reset();
    // Checks the (trimmed) entry. Right: accepted(). Wrong: the error line
    // says "PIN incorrecto" and clearEntry() asks the view to empty the field.
    Q_INVOKABLE bool submit(const QString &entry);

signals:
    void contextChanged();
    void messageChanged();
    void errorChanged();
    void accepted();
    void clearEntry();

private:
    QPointer<AppContext> m_context;
    QString m_message = defaultMessage;
    QString m_error;
    Json m_block;
    bool m_hasBlock = false;
};
