#pragma once
// Looking into a Qt Quick scene the way a viewer sees it: items by object
// name, the texts on screen, a controller living inside the QML. List
// delegates are not QObject children of their view, so every walk goes
// through the visual tree.

#include <QQuickItem>
#include <QStringList>

// Every item under `item` in the visual tree.
inline void collectItems(QQuickItem *item, QList<QQuickItem *> &out) {
    for (QQuickItem *child : item->childItems()) {
        out << child;
        collectItems(child, out);
    }
}

// The first item under `root` with that object name, shown or not.
inline QQuickItem *itemNamed(QQuickItem *root, const QString &name) {
    QList<QQuickItem *> all;
    collectItems(root, all);
    for (QQuickItem *item : all)
        if (item->objectName() == name) return item;
    return nullptr;
}

// The first item with that object name that is shown.
inline QQuickItem *shownItemNamed(QQuickItem *item, const QString &name) {
    if (!item) return nullptr;
    if (item->objectName() == name && item->isVisible()) return item;
    const auto children = item->childItems();
    for (QQuickItem *child : children)
        if (QQuickItem *found = shownItemNamed(child, name)) return found;
    return nullptr;
}

// Whether a StackView around an item is still swapping pages: it lets no
// click through while busy, and on a loaded machine its transitions run well
// past their nominal length.
inline bool inTransition(QQuickItem *item) {
    for (QQuickItem *i = item; i; i = i->parentItem())
        if (i->inherits("QQuickStackView") && i->property("busy").toBool()) return true;
    return false;
}

// Whether a shown item has exactly this text.
inline bool showsText(QQuickItem *item, const QString &text) {
    if (!item || !item->isVisible()) return false;
    if (item->property("text").toString() == text) return true;
    const auto children = item->childItems();
    for (QQuickItem *child : children)
        if (showsText(child, text)) return true;
    return false;
}

// The non-empty texts of the text items on screen.
inline QStringList shownTexts(QQuickItem *item) {
    QStringList out;
    if (!item->isVisible() || item->opacity() == 0) return out;
    const QVariant text = item->property("text");
    if (item->inherits("QQuickText") && text.isValid() && !text.toString().isEmpty()) out << text.toString();
    for (QQuickItem *child : item->childItems())
        out << shownTexts(child);
    return out;
}

// A controller declared inside the QML under `item`.
template <class T> T *controllerIn(QQuickItem *item) {
    if (auto *found = item->findChild<T *>(QString(), Qt::FindDirectChildrenOnly)) return found;
    for (QQuickItem *child : item->childItems())
        if (auto *found = controllerIn<T>(child)) return found;
    return nullptr;
}
