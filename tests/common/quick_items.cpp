/*
 * Finds, reads and clicks items of a Qt Quick scene by walking the visual tree through
 * childItems(). The walks go depth first with parents before children, so the first match is the
 * one nearest the start of that order.
 */
#include "quick_items.h"

#include <QQuickWindow>
#include <QTest>
#include <QVariant>

void collectItems(QQuickItem *item, QList<QQuickItem *> &out) {
    for (QQuickItem *child : item->childItems()) {
        out << child;
        collectItems(child, out);
    }
}

// Searches below the root, never the root itself, and also finds hidden items. The root must not
// be null.
QQuickItem *itemNamed(QQuickItem *root, const QString &name) {
    QList<QQuickItem *> all;
    collectItems(root, all);
    for (QQuickItem *item : all)
        if (item->objectName() == name) return item;
    return nullptr;
}

QQuickItem *shownItemNamed(QQuickItem *item, const QString &name) {
    if (!item) return nullptr;
    // A hidden item with the right name does not end the search, so a visible namesake elsewhere
    // is still found.
    if (item->objectName() == name && item->isVisible()) return item;
    const auto children = item->childItems();
    for (QQuickItem *child : children)
        if (QQuickItem *found = shownItemNamed(child, name)) return found;
    return nullptr;
}

bool inTransition(QQuickItem *item) {
    // Starts at the item itself and checks all its ancestors, since any enclosing stack view may
    // be the one that is moving.
    for (QQuickItem *i = item; i; i = i->parentItem())
        if (i->inherits("QQuickStackView") && i->property("busy").toBool()) return true;
    return false;
}

bool showsText(QQuickItem *item, const QString &text) {
    if (!item || !item->isVisible()) return false;
    // Any item with a "text" property counts, controls as well as labels, and the whole text must
    // match.
    if (item->property("text").toString() == text) return true;
    const auto children = item->childItems();
    for (QQuickItem *child : children)
        if (showsText(child, text)) return true;
    return false;
}

QStringList shownTexts(QQuickItem *item) {
    QStringList out;
    // Opacity is not inherited as a value, so stopping here is what leaves out the children of a
    // fully transparent item.
    if (!item->isVisible() || item->opacity() == 0) return out;
    const QVariant text = item->property("text");
    // Limited to text items, so a button's caption is not listed again for the button itself.
    if (item->inherits("QQuickText") && text.isValid() && !text.toString().isEmpty()) out << text.toString();
    for (QQuickItem *child : item->childItems())
        out << shownTexts(child);
    return out;
}

bool clickCentre(QQuickWindow *window, QQuickItem *target) {
    if (!target) return false;
    // Scene coordinates are what the window expects for a mouse event. The result only tells that
    // there was a target, not that it took the click.
    const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
    QTest::mouseClick(window, Qt::LeftButton, {}, centre.toPoint());
    return true;
}

bool saveShot(QQuickWindow *window, const QString &path) {
    if (!window->grabWindow().save(path)) return false;
    qInfo("screenshot: %s", qPrintable(path));
    return true;
}
