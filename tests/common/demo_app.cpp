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

DemoApp::~DemoApp() {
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
    context->catalog()->setCacheRoot(cacheRoot);
    awaitSync(context->catalog()->ensureLoaded());
    if (context->catalog()->status() != Catalog::CatalogStatus::ready) return false;
    context->profiles()->skip();
    return true;
}

QQuickItem *DemoApp::show(const QByteArray &page, QString *error) {
    static const bool registered = [] {
        qml_register_types_Miravo();
        QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
        return true;
    }();
    Q_UNUSED(registered);
    view = std::make_unique<QQuickView>();
    view->engine()->addImportPath(QStringLiteral("qrc:/"));
    view->rootContext()->setContextProperty(QStringLiteral("app"), context.get());
    view->setResizeMode(QQuickView::SizeRootObjectToView);
    view->resize(1600, 900);
    view->setColor(Qt::black);
    QQmlComponent component(view->engine());
    component.setData("import QtQuick\nimport Miravo\n" + page, QUrl());
    auto *root = qobject_cast<QQuickItem *>(component.create(view->rootContext()));
    if (!root) {
        if (error) *error = component.errorString();
        return nullptr;
    }
    view->setContent(QUrl(), nullptr, root);
    view->show();
    return root;
}
