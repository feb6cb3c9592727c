#pragma once
// A page of the Miravo module made from QML text ("LivePage { }") the way
// the app makes its pages: handed the app's context and a page host at
// creation, when it has properties for them.

#include <QByteArray>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QVariantMap>

#include "core/app_context.h"
#include "screens/page_host.h"

// The page's root item, or null with the reason in `error`.
inline QQuickItem *composePage(QQmlEngine *engine, const QByteArray &page, AppContext *context,
                               PageHost *host, QString *error = nullptr) {
    QQmlComponent component(engine);
    component.setData("import QtQuick\nimport QtQuick.Controls\nimport Miravo\n" + page, QUrl());
    QObject *object = component.beginCreate(engine->rootContext());
    if (object) {
        QVariantMap given;
        if (object->metaObject()->indexOfProperty("context") >= 0)
            given.insert(QStringLiteral("context"), QVariant::fromValue(context));
        if (object->metaObject()->indexOfProperty("host") >= 0)
            given.insert(QStringLiteral("host"), QVariant::fromValue(host));
        component.setInitialProperties(object, given);
        component.completeCreate();
    }
    auto *root = qobject_cast<QQuickItem *>(object);
    if (!root) {
        if (error) *error = component.errorString();
        delete object;
    }
    return root;
}

// The shell as the signed-in area holds it: first on a page stack, with a
// page host over that stack and the window. Made with composePage.
inline const QByteArray shellInPageStack = R"(StackView {
    id: stack
    property AppContext context
    PageHost { id: pageHost; context: stack.context; stack: stack; layer: stack.Window.contentItem }
    initialItem: ShellPage { context: stack.context; host: pageHost }
})";
