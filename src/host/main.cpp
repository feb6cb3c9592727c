// MIRAVOTV: the program. It makes the application and the window, registers
// the native services with the app library, and starts it. No app logic here.

#include <QGuiApplication>
#include <QQuickWindow>

#include "core/app_config.h"
#include "core/keychain_credential_store.h"
#include "core/native_services.h"
#include "core/private_files.h"
#include "core/settings_preference_store.h"
#include "host_keep_awake.h"
#include "host_memory.h"
#include "host_services.h"
#include "screens/startup.h"

int main(int argc, char **argv) {
    HostMemory::setUpAllocator();
    HostMemory::dropPicturesOnceUploaded();
    QGuiApplication::setOrganizationName(QStringLiteral("Miravo"));
    QGuiApplication::setApplicationName(QStringLiteral("MiravoTV"));
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Miravo TV"));
    QGuiApplication::setApplicationVersion(AppConfig::versionName());
    // Lets the desktop match the window with the installed desktop entry and
    // its icon.
    QGuiApplication::setDesktopFileName(QStringLiteral(MIRAVO_APP_ID));
    QGuiApplication app(argc, argv);
    Startup::prepareProcess();
    AppConfig::applyOverrides(app.arguments());
    // The preferences hold account and PIN hashes and the caches what was
    // watched: the app's folders are the viewer's alone, from the first run on.
    PrivateFiles::secureAppFolders();

    HostAppInfo appInfo;
    HostScreenInfo screenInfo;
    SettingsPreferenceStore preferences;
    HostUrlOpener urlOpener;
    HostKeepAwake keepAwake;
    KeychainCredentialStore credentials;
    NativeServices::registerAppInfo(&appInfo);
    NativeServices::registerScreenInfo(&screenInfo);
    NativeServices::registerPreferences(&preferences);
    NativeServices::registerUrlOpener(&urlOpener);
    NativeServices::registerKeepAwake(&keepAwake);
    NativeServices::registerCredentials(&credentials);

    Startup startup;
    QQuickWindow *window = startup.createWindow();
    if (!window) return 1;
    HostWindowManager windowManager(window);
    NativeServices::registerWindowManager(&windowManager);
    startup.start();
    return app.exec();
}
