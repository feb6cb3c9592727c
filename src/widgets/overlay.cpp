/*
 * Runs a QML dialog as an awaitable call. show() creates the item, places it over the window and
 * suspends until the item is destroyed; closing leads there because CloseWatch saves the answer
 * and then schedules the deletion. The answer travels through a shared QVariant, which outlives
 * both the dialog and its watcher.
 */
#include "widgets/overlay.h"

#include <QPointer>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <memory>

#include "core/await.h"
#include "core/debug_log.h"

namespace {
// Keeps the dialog's answer when it closes, then lets it go.
class CloseWatch : public QObject {
    Q_OBJECT
public:
    CloseWatch(QQuickItem *dialog, std::shared_ptr<QVariant> result)
        : QObject(dialog), m_dialog(dialog), m_result(std::move(result)) {}
public slots:
    void onClosed() {
        *m_result = m_dialog->property("result");
        // Deletion is what resumes show(), so the result has to be copied before this.
        m_dialog->deleteLater();
    }

private:
    QQuickItem *m_dialog;
    std::shared_ptr<QVariant> m_result;
};
} // namespace

QCoro::Task<QVariant> Overlay::show(QQuickItem *place, QUrl qml, QVariantMap properties, QString logPrefix) {
    if (!place) co_return QVariant();
    QQmlEngine *engine = qmlEngine(place);
    QQuickWindow *window = place->window();
    if (!engine || !window) co_return QVariant();
    QQmlComponent component(engine, qml);
    QObject *object = component.createWithInitialProperties(properties, qmlContext(place));
    auto *dialog = qobject_cast<QQuickItem *>(object);
    if (!dialog) {
        DebugLog::write(logPrefix, component.errorString());
        // The root object may exist without being a QQuickItem; deleting null is harmless.
        delete object;
        co_return QVariant();
    }
    QQmlEngine::setObjectOwnership(dialog, QQmlEngine::CppOwnership);
    auto result = std::make_shared<QVariant>();
    auto *watch = new CloseWatch(dialog, result);
    // closed() is declared in QML and has no C++ member pointer, hence the string-based
    // connection.
    QObject::connect(dialog, SIGNAL(closed()), watch, SLOT(onClosed()));
    // On this path onClosed() never ran, so show() returns an invalid QVariant.
    QObject::connect(place, &QObject::destroyed, dialog, &QObject::deleteLater);
    QPointer<QQuickItem> focused = window->activeFocusItem();
    dialog->setParentItem(window->contentItem());
    dialog->setZ(2000);
    dialog->forceActiveFocus();
    QPointer<QQuickWindow> win(window);
    co_await Destroyed(dialog);
    if (focused && win && focused->window() == win) focused->forceActiveFocus();
    co_return *result;
}

#include "overlay.moc"
