#pragma once
// The app's stores signed in to the demo line, with the catalogue loaded and
// no profile chosen, and a 1600 x 900 window showing one page over them: what
// a signed-in page finds when it opens. For end-to-end tests and benchmarks.

#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QQuickWindow>
#include <memory>

#include "core/app_context.h"
#include "core/await.h"
#include "core/catalog.h"
#include "core/native_services.h"
#include "core/profile_store.h"
#include "core/session.h"
#include "demo_line.h"
#include "fake_services.h"
#include "page_compose.h"
#include "screens/page_host.h"

extern void qml_register_types_Miravo();

class DemoApp {
public:
    MemoryPreferences prefs;
    MemoryCredentials creds;
    std::unique_ptr<AppContext> context;
    std::unique_ptr<QQuickView> view;
    // What the page opens the player and dialogs with, over the window.
    std::unique_ptr<PageHost> host;

    ~DemoApp() {
        host.reset();
        view.reset();
        context.reset();
        NativeServices::registerPreferences(nullptr);
    }

    // Signs in with the demo account, in the live format given ("hls",
    // "ts"; empty keeps the automatic choice), and loads the catalogue.
    bool signIn(const DemoLine &line, const QString &cacheRoot, const QString &liveFormat = QString()) {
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

    // Shows a page of the Miravo module ("MultiPage { }") in the window,
    // given the stores and a page host; its root item, or null with the
    // reason in `error`.
    QQuickItem *show(const QByteArray &page, QString *error) {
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
};
