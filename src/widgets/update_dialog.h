#pragma once
// The offer of a new version and its download. UpdateDialogView.qml draws
// this state; the texts and the steps are decided here. While the image
// downloads the dialog cannot be closed; a failure brings the buttons back
// so that "Actualizar ahora" starts again from the beginning.

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>
#include <functional>

#include "core/export.h"
#include "core/updater.h"

class MIRAVO_EXPORT UpdateDialog : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made for one update offer")
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString message READ message CONSTANT)
    Q_PROPERTY(QString note READ note CONSTANT)
    Q_PROPERTY(double progress READ progress NOTIFY changed)
    Q_PROPERTY(QString error READ error NOTIFY changed)
    Q_PROPERTY(bool started READ started NOTIFY changed)
    Q_PROPERTY(bool downloading READ downloading NOTIFY changed)
    Q_PROPERTY(QString progressText READ progressText NOTIFY changed)

public:
    static inline const QString defaultMessage =
        QStringLiteral("Hay una actualización de Miravo TV disponible.");
    // What the viewer does once the image is handed over: a disk image's
    // window on macOS, the system's package installer on Linux.
    static const QString noteText;
    static inline const QString failureText =
        QStringLiteral("No se pudo descargar la actualización. Intenta más tarde.");

    explicit UpdateDialog(UpdateInfo info, QObject *parent = nullptr);

    const UpdateInfo &info() const { return m_info; }
    QString title() const { return QStringLiteral("Nueva versión ") + m_info.versionName; }
    QString message() const { return m_info.notes.isEmpty() ? defaultMessage : m_info.notes; }
    QString note() const { return noteText; }
    double progress() const { return m_progress; }
    QString error() const { return m_error; }
    bool started() const { return m_started; }
    // The bar and its text show, and the buttons do not.
    bool downloading() const { return m_started && m_error.isEmpty(); }
    // "Descargando... 42%", or "Descargando..." while the size is unknown.
    QString progressText() const;

    // "Actualizar ahora": download, then open the image (the app quits).
    Q_INVOKABLE void start();
    QCoro::Task<> _start();
    void _setProgress(double value);

    // Shows a dialog over the window with these properties and completes
    // with its answer when it closes (the page host's).
    using Present = std::function<QCoro::Task<QVariant>(QVariantMap properties)>;
    // Shows the offer through `present` (UpdateDialogView, given this state
    // as `dialog`) and completes when it is closed. Only one offer is shown
    // at a time: while one is open, another completes at once, showing
    // nothing.
    static QCoro::Task<> show(Present present, UpdateInfo info);
    static bool isOpen();

signals:
    void changed();

private:
    UpdateInfo m_info;
    double m_progress = -1;
    QString m_error;
    bool m_started = false;
};
