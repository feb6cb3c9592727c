#pragma once
// The whole signed-in window against the demo line (the profiles screen, then
// the shell), with the line's first grown-up profile chosen and the shell
// showing its pages: where the end-to-end run of a shell page starts.

#include <QLocale>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickView>
#include <QQuickWindow>
#include <QtTest>
#include <clocale>
#include <memory>

#include "core/app_context.h"
#include "core/await.h"
#include "core/catalog.h"
#include "core/motor.h"
#include "core/native_services.h"
#include "core/profile_store.h"
#include "core/remote_config.h"
#include "core/session.h"
#include "demo_line.h"
#include "fake_services.h"
#include "quick_items.h"
#include "screens/shell_controller.h"

extern void qml_register_types_Miravo();

class DemoShell {
public:
    MemoryPreferences prefs;
    MemoryCredentials creds;
    MemoryWindow window;
    std::unique_ptr<AppContext> app;
    std::unique_ptr<QQuickView> view;
    ShellController *shell = nullptr;

    ~DemoShell() {
        view.reset();
        app.reset();
        NativeServices::registerPreferences(nullptr);
        NativeServices::registerWindowManager(nullptr);
    }

    QQuickItem *root() const { return view->contentItem(); }

    // What the app's start-up sets for the whole process, as a test needs it:
    // C numbers for libmpv, Spanish dates, the app's style, engines without
    // sound.
    static void prepareProcess() {
        std::setlocale(LC_NUMERIC, "C");
        QLocale::setDefault(QLocale(QLocale::Spanish));
        QQuickStyle::setStyle(QStringLiteral("Material"));
        Motor::setExtraOptions({{QStringLiteral("ao"), QStringLiteral("null")}});
    }

    // Signs in, opens the window and chooses the profile; empty when the
    // shell shows its pages, otherwise what went wrong.
    QString open(const DemoLine &line, const QString &cacheRoot) {
        NativeServices::registerPreferences(&prefs);
        NativeServices::registerWindowManager(&window);
        app = std::make_unique<AppContext>(&prefs, &creds, line.panel);
        app->catalog()->setCacheRoot(cacheRoot);
        awaitSync(app->remoteConfig()->refresh(true));
        awaitSync(app->session()->init());
        awaitSync(app->session()->login(QStringLiteral("demo"), QStringLiteral("demo"), line.xtream));
        if (app->session()->state() != Session::loggedIn)
            return QStringLiteral("the demo account did not sign in");

        static const bool registered = [] {
            qml_register_types_Miravo();
            QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
            return true;
        }();
        Q_UNUSED(registered);
        view = std::make_unique<QQuickView>();
        view->engine()->addImportPath(QStringLiteral("qrc:/"));
        view->setInitialProperties({{QStringLiteral("context"), QVariant::fromValue(app.get())}});
        view->setResizeMode(QQuickView::SizeRootObjectToView);
        view->resize(1600, 900);
        view->setColor(QColor(0x03, 0x0A, 0x1F));
        view->setSource(QUrl(QStringLiteral("qrc:/Miravo/screens/SignedInPage.qml")));
        if (!view->rootObject())
            return view->errors().isEmpty() ? QStringLiteral("no signed-in page")
                                            : view->errors().first().toString();
        view->show();
        if (!QTest::qWaitForWindowExposed(view.get())) return QStringLiteral("the window was not shown");
        view->requestActivate();
        if (!QTest::qWaitForWindowActive(view.get()))
            return QStringLiteral("the window did not become active");

        // The line's main profile is offered first; the first grown-up one opens the shell.
        ProfileStore *store = app->profiles();
        if (!QTest::qWaitFor([&] { return shownTexts(root()).contains(QStringLiteral("Principal")); }, 20000))
            return QStringLiteral("the profiles screen did not show the line's profiles");
        for (const Profile &p : awaitSync(store->loadProfiles()))
            if (!p.kid) {
                awaitSync(store->select(p));
                break;
            }
        if (!QTest::qWaitFor([&] { return (shell = controllerIn<ShellController>(root())) != nullptr; },
                             10000))
            return QStringLiteral("no shell after choosing the profile");
        if (!QTest::qWaitFor([&] { return shell->contentState() == ShellController::Pages; }, 120000))
            return QStringLiteral("the shell did not show its pages");
        return {};
    }
};
