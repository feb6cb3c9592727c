/*
 * Signs the app's stores in to the demo line, then builds a window with one page over them. signIn
 * has to succeed before show, which hands its context to both the page and the page host. show can
 * be called again: it drops the old host, then replaces the window.
 */
#include "demo_app.h"

#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickWindow>

#include "core/await.h"
#include "core/catalog.h"
#include "core/native_services.h"
#include "core/profile_store.h"
#include "core/session.h"

extern void qml_register_types_Miravo();

// The host uses the view's engine and the context, so it goes first. The preferences are
// unregistered last, while the member they point to still exists.
DemoApp::~DemoApp() {
    host.reset();
    view.reset();
    context.reset();
    NativeServices::registerPreferences(nullptr);
}

bool DemoApp::signIn(const DemoLine &line, const QString &cacheRoot, const QString &liveFormat) {
    NativeServices::registerPreferences(&prefs);
    context = std::make_unique<AppContext>(&prefs, &creds, line.panel);
    Session *session = context->session();
    awaitSync(session->login(QStringLiteral("demo"), QStringLiteral("demo"), line.xtream));
    if (session->state() != Session::loggedIn) return false;
    if (!liveFormat.isEmpty()) awaitSync(session->setLiveFormat(liveFormat));
    // The folder must be set before the load that uses it.
    context->catalog()->setCacheRoot(cacheRoot);
    awaitSync(context->catalog()->ensureLoaded());
    if (context->catalog()->status() != Catalog::CatalogStatus::ready) return false;
    context->profiles()->skip();
    return true;
}

QQuickItem *DemoApp::show(const QByteArray &page, QString *error) {
    // A static initialiser runs once per process, however many pages are shown. The graphics API
    // has to be chosen before the first window is created.
    static const bool registered = [] {
        qml_register_types_Miravo();
        QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
        return true;
    }();
    Q_UNUSED(registered);
    host.reset();
    view = std::make_unique<QQuickView>();
    view->engine()->addImportPath(QStringLiteral("qrc:/"));
    view->setResizeMode(QQuickView::SizeRootObjectToView);
    view->resize(1600, 900);
    view->setColor(Qt::black);
    host = std::make_unique<PageHost>(view->engine(), nullptr, view->contentItem(), context.get());
    QQuickItem *root = composePage(view->engine(), page, context.get(), host.get(), error);
    if (!root) return nullptr;
    view->setContent(QUrl(), nullptr, root);
    view->show();
    return root;
}
