#include "widgets/update_dialog.h"

#include <QPointer>
#include <cmath>

#include "core/debug_log.h"

namespace {
int &openDialogs() {
    static int n = 0;
    return n;
}
} // namespace

#ifdef Q_OS_LINUX
const QString UpdateDialog::noteText =
    QStringLiteral("Se va a abrir el instalador del sistema: confirma la instalación de la nueva versión.");
#else
const QString UpdateDialog::noteText = QStringLiteral(
    "Se va a abrir una ventana: arrastra la app a la carpeta Aplicaciones y elige «Reemplazar».");
#endif

UpdateDialog::UpdateDialog(UpdateInfo info, QObject *parent) : QObject(parent), m_info(std::move(info)) {}

QString UpdateDialog::progressText() const {
    if (m_progress < 0) return QStringLiteral("Descargando...");
    return QStringLiteral("Descargando... %1%").arg(qRound(m_progress * 100));
}

void UpdateDialog::_setProgress(double value) {
    // Chunks come far more often than the bar can move: redraw only when
    // the shown percentage (or the kind of bar) changes.
    const bool redraw = (value < 0) != (m_progress < 0) || qRound(value * 100) != qRound(m_progress * 100);
    m_progress = value;
    if (redraw) emit changed();
}

void UpdateDialog::start() {
    if (downloading()) return;
    _start();
}

QCoro::Task<> UpdateDialog::_start() {
    QPointer<UpdateDialog> self(this);
    m_started = true;
    m_error.clear();
    m_progress = -1;
    emit changed();
    try {
        // Calls whose arguments are made on the spot are started before they
        // are awaited: GCC 12 may destroy such arguments twice inside co_await.
        QCoro::Task<QString> download = Updater::download(m_info, [self](double value) {
            if (self) self->_setProgress(value);
        });
        QString file;
        try {
            file = co_await std::move(download);
        } catch (const std::exception &e) {
            // The viewer gets one plain message; the cause goes to the log.
            DebugLog::write(QStringLiteral("actualizar: "), QString::fromUtf8(e.what()));
            throw;
        }
        if (!self) co_return;
        QCoro::Task<> install = Updater::install(file); // logs its own failure
        co_await std::move(install);
    } catch (const std::exception &) {
        if (!self) co_return;
        m_error = failureText;
        emit changed();
    }
}

bool UpdateDialog::isOpen() {
    return openDialogs() > 0;
}

QCoro::Task<> UpdateDialog::show(Present present, UpdateInfo info) {
    if (!present || isOpen()) co_return;
    UpdateDialog state(std::move(info));
    ++openDialogs();
    QVariantMap props;
    props.insert(QStringLiteral("dialog"), QVariant::fromValue(&state));
    QCoro::Task<QVariant> shown = present(props);
    co_await std::move(shown);
    --openDialogs();
}
