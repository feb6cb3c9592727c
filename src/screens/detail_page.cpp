/*
 * Creates a page from QML, hands it its controller, puts it on the nearest enclosing stack view or
 * over the window, and then suspends until the page is destroyed. The controller belongs to this
 * code from the call on: failed attempts delete it, and a successful one makes it the page's
 * child.
 */
#include "screens/detail_page.h"

#include <QJSValue>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickWindow>

#include "core/await.h"
#include "core/debug_log.h"

namespace {

// The search starts at the item itself and climbs its visual parents, so the innermost stack wins.
// The type is matched by class name.
QQuickItem *stackOf(QQuickItem *item) {
    for (; item; item = item->parentItem())
        if (item->inherits("QQuickStackView")) return item;
    return nullptr;
}

} // namespace

QCoro::Task<> DetailPage::show(QQuickItem *place, const QString &qmlFile, QObject *controller) {
    QQmlEngine *engine = place ? qmlEngine(place) : nullptr;
    QQuickWindow *window = place ? place->window() : nullptr;
    if (!engine || !window) {
        delete controller;
        co_return;
    }
    QQmlComponent component(engine, QUrl(QStringLiteral("qrc:/Miravo/screens/") + qmlFile));
    // Creating from a component that failed to load crashes rather than
    // reporting; the reason is what the log needs.
    QObject *object = component.isReady() ? component.createWithInitialProperties(
                                                {{QStringLiteral("detail"), QVariant::fromValue(controller)}},
                                                qmlContext(place))
                                          : nullptr;
    auto *page = qobject_cast<QQuickItem *>(object);
    if (!page) {
        DebugLog::write(QStringLiteral("pagina: "), component.errorString());
        delete object;
        delete controller;
        co_return;
    }
    // From here the controller is destroyed along with the page.
    controller->setParent(page);
    // Set before the page reaches JavaScript below; otherwise the engine could take ownership of a
    // parentless object and collect it.
    QQmlEngine::setObjectOwnership(page, QQmlEngine::CppOwnership);
    // The string form is needed because finished() is declared in QML and has no C++ member to
    // point to.
    QObject::connect(page, SIGNAL(finished()), page, SLOT(deleteLater()));

    if (QQuickItem *stack = stackOf(place)) {
        QJSValue view = engine->newQObject(stack);
        // Called with the stack as "this", as the QML method expects.
        view.property(QStringLiteral("push")).callWithInstance(view, {engine->newQObject(page)});
    } else {
        QQuickItem *cover = window->contentItem();
        page->setParentItem(cover);
        // The page is the context object of both connections, so they end with it.
        auto fit = [page, cover] { page->setSize(cover->size()); };
        fit();
        QObject::connect(cover, &QQuickItem::widthChanged, page, fit);
        QObject::connect(cover, &QQuickItem::heightChanged, page, fit);
        page->setZ(900);
        page->forceActiveFocus();
    }
    Destroyed gone(page);
    co_await gone;
}
