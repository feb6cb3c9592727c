#include "widgets/update_dialog.h"

#include <QPointer>
#include <QQuickItem>
#include <cmath>

#include "core/log.h"
#include "widgets/overlay.h"

namespace {
int &openDialogs() {
    static int n = 0;
    return n;
}
} // namespace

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
        const QString file = co_await Updater::download(m_info, [self](double value) {
            if (self) self->_setProgress(value);
        });
        if (!self) co_return;
        co_await Updater::install(file);
    } catch (const std::exception &) {
        // The viewer gets one plain message; the opener's own failure is
        // already in the log.
        if (!self) co_return;
        m_error = failureText;
        emit changed();
    }
}

bool UpdateDialog::isOpen() { return openDialogs() > 0; }

QCoro::Task<> UpdateDialog::show(QQuickItem *place, UpdateInfo info) {
    if (!place || isOpen()) co_return;
    UpdateDialog state(std::move(info));
    ++openDialogs();
    QVariantMap props;
    props.insert(QStringLiteral("dialog"), QVariant::fromValue(&state));
    co_await Overlay::show(place, QUrl(QStringLiteral("qrc:/Miravo/widgets/UpdateDialogView.qml")), props,
                           QStringLiteral("actualizar: "));
    --openDialogs();
}
