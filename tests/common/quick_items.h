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
