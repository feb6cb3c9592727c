/*
 * Sets the process-wide defaults, builds the main window from QML, then shows it and starts the
 * remote configuration and the session. The order is prepareProcess, createWindow, start: the
 * style and graphics API must be set before any QML window exists, and start uses the context that
 * createWindow makes.
 */
#include "screens/startup.h"

#include <QGuiApplication>
#include <QLocale>
#include <QQuickStyle>
#include <QQuickWindow>
#include <clocale>

#include "core/app_config.h"
#include "core/app_context.h"
#include "core/native_services.h"
#include "core/remote_config.h"
#include "core/session.h"
#include "widgets/image_cache_factory.h"

extern void qml_register_types_Miravo();

Startup::Startup(QObject *parent) : QObject(parent) {}
Startup::~Startup() = default;

void Startup::prepareProcess() {
    // libmpv refuses to start unless numbers are formatted the C way.
    std::setlocale(LC_NUMERIC, "C");
    QLocale::setDefault(QLocale(QLocale::Spanish));
    QQuickStyle::setStyle(QStringLiteral("Material"));
    QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
}

QQuickWindow *Startup::createWindow() {
    m_context = new AppContext(NativeServices::preferences(), NativeServices::credentials(),
                               AppConfig::panelBaseUrl(), this);
    qml_register_types_Miravo();
    m_imageCache = std::make_unique<ImageCacheFactory>();
    // The engine does not take ownership of the factory, so m_imageCache keeps it alive; it is set
    // before load so that the first requests already use it.
    m_engine.setNetworkAccessManagerFactory(m_imageCache.get());
    m_engine.addImportPath(QStringLiteral("qrc:/"));
    // The window hands the context down to every page.
    m_engine.setInitialProperties({{QStringLiteral("context"), QVariant::fromValue(m_context)}});
    m_engine.load(QUrl(QStringLiteral("qrc:/Miravo/screens/MiravoApp.qml")));
    const auto roots = m_engine.rootObjects();
    // If the QML fails to load there is no root object and the result is null.
    m_window = roots.isEmpty() ? nullptr : qobject_cast<QQuickWindow *>(roots.first());
    return m_window;
}

QCoro::Task<> Startup::start() {
    if (auto *wm = NativeServices::windowManager()) {
        wm->show();
        wm->focus();
    } else if (m_window) {
        m_window->show();
        m_window->requestActivate();
    }
    m_context->remoteConfig()->init();
    co_await m_context->session()->init();
}
