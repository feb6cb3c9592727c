#pragma once
// Where every page and dialog of the signed-in app opens. Pages over the
// shell go on the signed-in area's page stack, so the shell stays alive (and
// keeps its state) underneath and comes back when they close; the player
// covers the whole window; dialogs go over everything, take the keys and
// give them back when they close. Callers name what they open with Page or
// Dialog; which QML type draws it and how it is placed is written once, in
// the registry of page_host.cpp. Each page is given the app's context and
// this host, when it has properties for them, and says when it is done
// through its attached Hosted object.

#include <QByteArray>
#include <QCoroTask>
#include <QHash>
#include <QJSValue>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QVariant>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>
#include <functional>

#include "core/export.h"

class AppContext;
class QQmlComponent;
class QQmlEngine;

class MIRAVO_EXPORT PageHost : public QObject {
    Q_OBJECT
    Q_MOC_INCLUDE("core/app_context.h")
    QML_ELEMENT
    // Handed to every page that has a `context` property.
    Q_PROPERTY(AppContext *context READ context WRITE setContext NOTIFY contextChanged)
    // The StackView the shell lives in; without one, pages cover the window.
    Q_PROPERTY(QQuickItem *stack READ stack WRITE setStack NOTIFY stackChanged)
    // The window's content item: covers and dialogs go there.
    Q_PROPERTY(QQuickItem *layer READ layer WRITE setLayer NOTIFY layerChanged)

public:
    enum Page { MovieDetail, SeriesDetail, Profiles, Multi, Player };
    Q_ENUM(Page)
    enum Dialog { Confirm, Expiry, Update };
    Q_ENUM(Dialog)

    enum class Placement {
        Stacked, // on the stack (or, without one, covering the window under the player)
        Cover,   // over the window, above stacked pages
        Modal,   // over everything, given the keys, which go back when it closes
    };
    struct Entry {
        const char *type; // a QML type of the Miravo module
        Placement placement;
    };
    // The registry (in page_host.cpp); a value it does not name has no type.
    static Entry entry(Page page);
    static Entry entry(Dialog dialog);

    // Stacking order of what goes over the window.
    static constexpr qreal unstackedZ = 900;
    static constexpr qreal coverZ = 1000;
    static constexpr qreal dialogZ = 2000;

    explicit PageHost(QObject *parent = nullptr);
    // A host made outside QML (tests): pages are made by `engine`.
    PageHost(QQmlEngine *engine, QQuickItem *stack, QQuickItem *layer, AppContext *context,
             QObject *parent = nullptr);
    // What is still open goes with the host.
    ~PageHost() override;

    AppContext *context() const;
    void setContext(AppContext *context);
    QQuickItem *stack() const { return m_stack; }
    void setStack(QQuickItem *stack);
    QQuickItem *layer() const { return m_layer; }
    void setLayer(QQuickItem *layer);

    // Opens `page` and completes when it is gone. `controller` becomes the
    // page's `controller` property and goes with the page (it is deleted
    // when the page cannot be made). Completes at once, writing the reason
    // to the log, when the page cannot be made or there is no window.
    QCoro::Task<> push(Page page, QObject *controller = nullptr, QVariantMap properties = {});
    // Shows `dialog` and completes with its answer when it closes (an invalid
    // value when it could not be shown, or when the host went first).
    QCoro::Task<QVariant> dialog(Dialog dialog, QVariantMap properties = {});
    // `dialog` as a function of its properties, for flows that do not know
    // the host; it shows nothing once the host is gone.
    std::function<QCoro::Task<QVariant>(QVariantMap)> presenter(Dialog dialog);

    // The same from QML; `done` is called with the dialog's answer.
    Q_INVOKABLE void open(PageHost::Page page, const QVariantMap &properties = {});
    Q_INVOKABLE void openDialog(PageHost::Dialog dialog, const QVariantMap &properties = {},
                                const QJSValue &done = QJSValue());

    // The component of a registered QML type, made once per host; errors
    // are the component's own.
    QQmlComponent *component(const char *type);
    // The engine pages are made by: the given one, else the host's own.
    QQmlEngine *engine() const;

signals:
    void contextChanged();
    void stackChanged();
    void layerChanged();

private:
    QQuickItem *_make(const char *type, QObject *controller, const QVariantMap &properties);
    void _cover(QQuickItem *item, qreal z);
    QCoro::Task<QVariant> _shown(QQuickItem *item);

    QPointer<QQmlEngine> m_engine;
    QPointer<AppContext> m_context;
    QPointer<QQuickItem> m_stack;
    QPointer<QQuickItem> m_layer;
    QHash<QByteArray, QQmlComponent *> m_components;
    QList<QPointer<QQuickItem>> m_open;
};
