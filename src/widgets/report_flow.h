#pragma once
// The manual report flow: the reason, the sending with a speed measurement,
// and the result with the hand-over to the support chat. ReportDialog.qml
// draws these states; the texts and the steps are decided here.

#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include "core/export.h"

class MIRAVO_EXPORT ReportFlow : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(Step step READ step NOTIFY changed)
    Q_PROPERTY(QString content MEMBER m_content NOTIFY changed)
    Q_PROPERTY(QString contentType MEMBER m_contentType NOTIFY changed)
    Q_PROPERTY(QString userName MEMBER m_userName NOTIFY changed)
    Q_PROPERTY(QString profileName MEMBER m_profileName NOTIFY changed)
    Q_PROPERTY(QString phone MEMBER m_phone NOTIFY changed)
    Q_PROPERTY(QVariantList motivos READ motivos CONSTANT)
    Q_PROPERTY(QString resultText READ resultText NOTIFY changed)

public:
    enum Step { Idle, ChoosingReason, Sending, Result, Finished };
    Q_ENUM(Step)

    static inline const QString reasonTitle = QStringLiteral("Reportar un problema");
    static inline const QString sendingText = QStringLiteral("Enviando el reporte y midiendo tu internet…");
    static inline const QString resultTitle = QStringLiteral("Reportar a Miravo TV");

    using QObject::QObject;

    Step step() const { return m_step; }
    QVariantList motivos() const;
    QString resultText() const;
    QString message() const { return m_message; }
    double speed() const { return m_speed; }

    // Starts the flow: with a known reason it goes straight to sending,
    // otherwise the viewer is asked first.
    Q_INVOKABLE void begin(const QString &motivo = QString());
    Q_INVOKABLE void choose(const QString &code);
    // Closing the reason dialog without a choice, or "Cerrar".
    Q_INVOKABLE void cancel();
    // "Enviar por WhatsApp": opens the chat with the message and closes.
    Q_INVOKABLE void sendWhatsApp();

    static QString composeMessage(const QString &user, const QString &motivoLabel, const QString &content,
                                  const QString &contentType, double speed, const QString &version);
    static QString composeResult(const QString &phone, double speed);

signals:
    void changed();
    void finished();

private:
    void send(QString motivo);
    void setStep(Step s);

    Step m_step = Idle;
    QString m_content;
    QString m_contentType;
    QString m_userName;
    QString m_profileName;
    QString m_phone;
    QString m_message;
    double m_speed = -1;
};
