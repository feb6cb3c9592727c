/*
 * Turns a page or dialog value into a QML item and puts it on the page stack or over the window,
 * then waits until that item is destroyed. Both push() and dialog() look the value up in a table,
 * build the item with _make() and wait in _shown(), which carries the answer the item gave through
 * its Hosted object. The list of open items lets the destructor delete whatever is left. The
 * remaining entry points wrap push() and dialog() for QML and for callers that hold no host.
 */
#include "screens/page_host.h"

#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickWindow>
#include <memory>

#include "core/app_context.h"
#include "core/await.h"
#include "core/debug_log.h"
#include "widgets/hosted.h"

namespace {

// The registry: what draws each page and dialog, and where it goes.
struct Registered {
    // Page and Dialog values both end up here as plain ints and both count from 0, so MovieDetail
    // and Confirm share key 0. That is why the two kinds need separate tables.
    int key;
    PageHost::Entry entry;
};
using P = PageHost::Placement;
constexpr Registered pageTypes[] = {
    {PageHost::MovieDetail, {"MovieDetailPage", P::Stacked}},
    {PageHost::SeriesDetail, {"SeriesDetailPage", P::Stacked}},
    {PageHost::Profiles, {"ProfilesPage", P::Stacked}},
    {PageHost::Multi, {"MultiPage", P::Stacked}},
    {PageHost::Player, {"PlayerPage", P::Cover}},
};
constexpr Registered dialogTypes[] = {
    {PageHost::Confirm, {"ConfirmDialog", P::Modal}},
    {PageHost::Expiry, {"ExpiryDialog", P::Modal}},
    {PageHost::Update, {"UpdateDialogView", P::Modal}},
};

template <size_t N> PageHost::Entry find(const Registered (&table)[N], int key) {
    for (const Registered &r : table)
        if (r.key == key) return r.entry;
    // A null type marks an unknown key: component() gives nullptr for it, and _make() then logs
    // the failure under "?".
    return {nullptr, P::Stacked};
}

void logFailure(const char *type, const QString &why) {
    DebugLog::write(QStringLiteral("pagina: "),
                    QString::fromLatin1(type ? type : "?") + QStringLiteral(": ") + why.trimmed());
}

} // namespace

PageHost::Entry PageHost::entry(Page page) {
    return find(pageTypes, page);
}

PageHost::Entry PageHost::entry(Dialog dialog) {
    return find(dialogTypes, dialog);
}

PageHost::PageHost(QObject *parent) : QObject(parent) {}

PageHost::PageHost(QQmlEngine *engine, QQuickItem *stack, QQuickItem *layer, AppContext *context,
                   QObject *parent)
    : QObject(parent), m_engine(engine), m_context(context), m_stack(stack), m_layer(layer) {}

// Deleting one item may take others with it. Their QPointers then read null, and deleting null
// does nothing.
PageHost::~PageHost() {
    const QList<QPointer<QQuickItem>> open = m_open;
    for (const QPointer<QQuickItem> &item : open)
        delete item.data();
}

AppContext *PageHost::context() const {
    return m_context;
}

void PageHost::setContext(AppContext *context) {
    if (m_context == context) return;
    m_context = context;
    emit contextChanged();
}

void PageHost::setStack(QQuickItem *stack) {
    if (m_stack == stack) return;
    m_stack = stack;
    emit stackChanged();
}

void PageHost::setLayer(QQuickItem *layer) {
    if (m_layer == layer) return;
    m_layer = layer;
    emit layerChanged();
}

QQmlEngine *PageHost::engine() const {
    return m_engine ? m_engine.data() : qmlEngine(this);
}

QQmlComponent *PageHost::component(const char *type) {
    QQmlEngine *qml = engine();
    if (!qml || !type) return nullptr;
    const QByteArray name(type);
    if (QQmlComponent *made = m_components.value(name)) return made;
    // Made from the type's name in the app's module: a renamed or broken
    // file is an error of this component, not a path that quietly fails.
    auto *made = new QQmlComponent(qml, this);
    // For "MultiPage" the source is an import line followed by "MultiPage {}", so the type is
    // resolved by the module and not by a file path.
    made->setData("import Miravo\n" + name + " {}\n", QUrl());
    m_components.insert(name, made);
    return made;
}

QQuickItem *PageHost::_make(const char *type, QObject *controller, const QVariantMap &properties) {
    QQmlEngine *qml = engine();
    QQmlComponent *made = component(type);
    // From here on the controller belongs to this method: each failure path deletes it, so a
    // caller must not use it after a null result.
    if (!qml || !made || !made->isReady()) {
        logFailure(type, made ? made->errorString() : QStringLiteral("no engine"));
        delete controller;
        return nullptr;
    }
    // Made in the engine's own context: a page sees nothing of the page that
    // opened it but what it is given.
    QObject *object = made->beginCreate(qml->rootContext());
    if (!object) {
        logFailure(type, made->errorString());
        delete controller;
        return nullptr;
    }
    // A value given by the caller wins over the host's own, and context and host are offered only
    // to types that declare such a property. The controller is inserted without that check and
    // replaces a caller's entry of the same name.
    QVariantMap initial = properties;
    auto offer = [&](const char *name, const QVariant &value) {
        const QString key = QString::fromLatin1(name);
        if (!initial.contains(key) && object->metaObject()->indexOfProperty(name) >= 0)
            initial.insert(key, value);
    };
    if (controller) initial.insert(QStringLiteral("controller"), QVariant::fromValue(controller));
    offer("context", QVariant::fromValue(m_context.data()));
    offer("host", QVariant::fromValue(this));
    // The properties go in between beginCreate() and completeCreate(), so the page's
    // Component.onCompleted already sees them.
    made->setInitialProperties(object, initial);
    made->completeCreate();
    auto *item = qobject_cast<QQuickItem *>(object);
    if (!item || made->isError()) {
        logFailure(type, item ? made->errorString() : QStringLiteral("not an item"));
        // The controller has no page as parent yet, so it needs its own delete.
        delete object;
        delete controller;
        // A component keeps the errors of a creation: the next one starts afresh.
        m_components.remove(QByteArray(type));
        made->deleteLater();
        return nullptr;
    }
    // Set explicitly because push() wraps the item with newQObject(), which would otherwise let
    // the JavaScript garbage collector own an item without a parent.
    QQmlEngine::setObjectOwnership(item, QQmlEngine::CppOwnership);
    if (controller) controller->setParent(item);
    // Entries of pages already gone are dropped here, so the list does not grow with each opening.
    m_open.removeAll(nullptr);
    m_open.append(item);
    return item;
}

void PageHost::_cover(QQuickItem *item, qreal z) {
    QQuickItem *layer = m_layer;
    item->setParentItem(layer);
    // Called once by hand, since the signals only report later changes. The item is the context of
    // both connections, so they end with it.
    auto fit = [item, layer] { item->setSize(layer->size()); };
    fit();
    connect(layer, &QQuickItem::widthChanged, item, fit);
    connect(layer, &QQuickItem::heightChanged, item, fit);
    item->setZ(z);
    item->forceActiveFocus(); // the keys go to the newest
}

QCoro::Task<QVariant> PageHost::_shown(QQuickItem *item) {
    // Shared by the handler and this coroutine, so the answer outlives the item.
    auto result = std::make_shared<QVariant>();
    auto *hosted = qobject_cast<Hosted *>(qmlAttachedPropertiesObject<Hosted>(item, true));
    connect(hosted, &Hosted::finished, item, [item, result](const QVariant &answer) {
        *result = answer;
        // Deferred because the signal comes from an object attached to this very item, which must
        // survive the emission.
        item->deleteLater();
    });
    // The wait is for the item's destruction, not for finished(): an item deleted by the host's
    // destructor also ends it, with an invalid answer.
    Destroyed gone(item);
    co_await gone;
    co_return *result;
}

QCoro::Task<> PageHost::push(Page page, QObject *controller, QVariantMap properties) {
    const Entry e = entry(page);
    // Without a stack, a Stacked page goes on the layer at z 900, still under the player at 1000
    // and dialogs at 2000.
    const bool stacked = e.placement == Placement::Stacked && m_stack;
    if (!stacked && !m_layer) {
        logFailure(e.type, QStringLiteral("no window"));
        delete controller;
        co_return;
    }
    QQuickItem *item = _make(e.type, controller, properties);
    if (!item) co_return;
    if (stacked) {
        QJSValue view = engine()->newQObject(m_stack);
        view.property(QStringLiteral("push")).callWithInstance(view, {engine()->newQObject(item)});
    } else {
        _cover(item, e.placement == Placement::Cover ? coverZ : unstackedZ);
    }
    QCoro::Task<QVariant> shown = _shown(item);
    co_await std::move(shown);
}

QCoro::Task<QVariant> PageHost::dialog(Dialog dialog, QVariantMap properties) {
    const Entry e = entry(dialog);
    if (!m_layer || !m_layer->window()) {
        logFailure(e.type, QStringLiteral("no window"));
        co_return QVariant();
    }
    QQuickItem *item = _make(e.type, nullptr, properties);
    if (!item) co_return QVariant();
    // Both are read before _cover(), which moves the focus to the dialog.
    QPointer<QQuickWindow> window = m_layer->window();
    QPointer<QQuickItem> focused = window->activeFocusItem();
    _cover(item, dialogZ);
    QCoro::Task<QVariant> shown = _shown(item);
    const QVariant answer = co_await std::move(shown);
    // The old item may have been destroyed or moved to another window meanwhile. Only locals are
    // used after the wait, because the host itself may be gone.
    if (focused && window && focused->window() == window) focused->forceActiveFocus();
    co_return answer;
}

namespace {
// The host pointer is a parameter, so it is copied into the coroutine's frame. A coroutine
// lambda's captures would instead live in the lambda object, which can die during the wait.
QCoro::Task<QVariant> present(QPointer<PageHost> host, PageHost::Dialog dialog, QVariantMap properties) {
    if (!host) co_return QVariant();
    QCoro::Task<QVariant> shown = host->dialog(dialog, std::move(properties));
    co_return co_await std::move(shown);
}

QCoro::Task<> answer(QPointer<PageHost> host, QCoro::Task<QVariant> shown, QJSValue done) {
    const QVariant result = co_await std::move(shown);
    // Looked up only after the wait: if the host has gone by then, the callback is not called.
    QQmlEngine *engine = host ? host->engine() : nullptr;
    if (engine && done.isCallable()) done.call({engine->toScriptValue(result)});
}
} // namespace

std::function<QCoro::Task<QVariant>(QVariantMap)> PageHost::presenter(Dialog dialog) {
    QPointer<PageHost> self(this);
    return [self, dialog](QVariantMap properties) { return present(self, dialog, std::move(properties)); };
}

void PageHost::open(Page page, const QVariantMap &properties) {
    detach(push(page, nullptr, properties));
}

void PageHost::openDialog(Dialog dialog, const QVariantMap &properties, const QJSValue &done) {
    // The parameter hides the method of the same name, hence the explicit this.
    detach(answer(QPointer<PageHost>(this), this->dialog(dialog, properties), done));
}
