/*
 * Takes the app from nothing to a shell showing its pages, by way of the profiles screen. Each
 * stage waits for what the next one needs and returns its own message on failure. prepareProcess
 * is for the whole process and belongs before open, since the style must be set before any QML
 * that uses it loads.
 */
#include "demo_shell.h"

#include <QLocale>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QtTest>
#include <clocale>

#include "core/await.h"
#include "core/catalog.h"
#include "core/motor.h"
#include "core/native_services.h"
#include "core/profile_store.h"
#include "core/remote_config.h"
#include "core/session.h"
#include "quick_items.h"

extern void qml_register_types_Miravo();

// The page holds a pointer to the context, so the view goes before it. Both services are
// unregistered while the members they point to are still alive.
DemoShell::~DemoShell() {
    view.reset();
    app.reset();
    NativeServices::registerPreferences(nullptr);
    NativeServices::registerWindowManager(nullptr);
}

void DemoShell::prepareProcess() {
    // libmpv needs a point as the decimal mark, which the Spanish locale would make a comma.
    // QLocale below is separate and leaves the C locale alone.
    std::setlocale(LC_NUMERIC, "C");
    QLocale::setDefault(QLocale(QLocale::Spanish));
    QQuickStyle::setStyle(QStringLiteral("Material"));
    Motor::setExtraOptions({{QStringLiteral("ao"), QStringLiteral("null")}});
}

QString DemoShell::open(const DemoLine &line, const QString &cacheRoot) {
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
    // Initial properties only reach the root object if they are set before setSource creates it.
    view->setInitialProperties({{QStringLiteral("context"), QVariant::fromValue(app.get())}});
    view->setResizeMode(QQuickView::SizeRootObjectToView);
    view->resize(1600, 900);
    view->setColor(QColor(0x03, 0x0A, 0x1F));
    view->setSource(QUrl(QStringLiteral("qrc:/Miravo/screens/SignedInPage.qml")));
    if (!view->rootObject())
        return view->errors().isEmpty() ? QStringLiteral("no signed-in page")
                                        : view->errors().first().toString();
    view->show();
    // Activation is asked for only once the window is exposed, and is waited for because the
    // window system grants it later.
    if (!QTest::qWaitForWindowExposed(view.get())) return QStringLiteral("the window was not shown");
    view->requestActivate();
    if (!QTest::qWaitForWindowActive(view.get())) return QStringLiteral("the window did not become active");

    // The line's main profile is offered first; the first grown-up one opens the shell.
    ProfileStore *store = app->profiles();
    // The name appearing on screen shows that the profiles have arrived and been drawn, not merely
    // that the page was created.
    if (!QTest::qWaitFor([&] { return shownTexts(root()).contains(QStringLiteral("Principal")); }, 20000))
        return QStringLiteral("the profiles screen did not show the line's profiles");
    // If every profile is a child's, none is selected and the wait for the shell below runs out
    // with its message.
    for (const Profile &p : awaitSync(store->loadProfiles()))
        if (!p.kid) {
            awaitSync(store->select(p));
            break;
        }
    // The test inside the wait also stores the controller it finds, so shell is set once this
    // succeeds and is null after a timeout.
    if (!QTest::qWaitFor([&] { return (shell = controllerIn<ShellController>(root())) != nullptr; }, 10000))
        return QStringLiteral("no shell after choosing the profile");
    if (!QTest::qWaitFor([&] { return shell->contentState() == ShellController::Pages; }, 120000))
        return QStringLiteral("the shell did not show its pages");
    return {};
}
