#pragma once
// Looking into a Qt Quick scene the way a viewer sees it: items by object
// name, the texts on screen, a controller living inside the QML. List
// delegates are not QObject children of their view, so every walk goes
// through the visual tree.

#include <QList>
#include <QQuickItem>
#include <QString>
#include <QStringList>

// Every item under `item` in the visual tree.
void collectItems(QQuickItem *item, QList<QQuickItem *> &out);

// The first item under `root` with that object name, shown or not.
QQuickItem *itemNamed(QQuickItem *root, const QString &name);

// The first item with that object name that is shown.
QQuickItem *shownItemNamed(QQuickItem *item, const QString &name);

// Whether a StackView around an item is still swapping pages: it lets no
// click through while busy, and on a loaded machine its transitions run well
// past their nominal length.
bool inTransition(QQuickItem *item);

// Whether a shown item has exactly this text.
bool showsText(QQuickItem *item, const QString &text);

// The non-empty texts of the text items on screen.
QStringList shownTexts(QQuickItem *item);

// A controller declared inside the QML under `item`.
template <class T> T *controllerIn(QQuickItem *item) {
    if (auto *found = item->findChild<T *>(QString(), Qt::FindDirectChildrenOnly)) return found;
    for (QQuickItem *child : item->childItems())
        if (auto *found = controllerIn<T>(child)) return found;
    return nullptr;
}

class QQuickWindow;

// A left click at the centre of an item; false when there is no item.
bool clickCentre(QQuickWindow *window, QQuickItem *target);

// The window as it is drawn, saved to `path` (and the path logged, so a
// failing run points at its pictures); false when it cannot be saved.
bool saveShot(QQuickWindow *window, const QString &path);

// The controller of the topmost page opened over `root` that has one of
// type T (the player over the shell, say), or null.
template <class T> T *controllerOver(QQuickItem *root) {
    T *found = nullptr;
    for (QQuickItem *child : root->childItems())
        if (auto *c = child->property("controller").template value<T *>()) found = c;
    return found;
}
