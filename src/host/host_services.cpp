/*
 * Passes window, link, version and display requests straight to Qt or AppConfig, with nothing
 * cached here, so an answer reflects the moment it is asked.
 */
#include "host_services.h"

#include <QDesktopServices>
#include <QGuiApplication>
#include <QScreen>
#include <QSysInfo>

#include "core/app_config.h"

void HostWindowManager::show() {
    if (m_window) m_window->show();
}

void HostWindowManager::focus() {
    if (m_window) m_window->requestActivate();
}

bool HostWindowManager::isFullScreen() const {
    return m_window && m_window->visibility() == QWindow::FullScreen;
}

void HostWindowManager::setFullScreen(bool on) {
    if (!m_window) return;
    // Leaving full screen goes to the normal state, even when the window was maximized before.
    if (on)
        m_window->showFullScreen();
    else
        m_window->showNormal();
}

bool HostUrlOpener::open(const QUrl &url) {
    return QDesktopServices::openUrl(url);
}

QString HostAppInfo::versionName() const {
    return AppConfig::versionName();
}
QString HostAppInfo::versionCode() const {
    return AppConfig::versionCode();
}
QString HostAppInfo::osVersion() const {
    return QSysInfo::prettyProductName();
}

QList<ScreenInfo::Display> HostScreenInfo::displays() const {
    QList<Display> out;
    // geometry() is in device-independent pixels: 1920x1080 at ratio 2 covers 3840x2160 physical
    // ones.
    for (QScreen *s : QGuiApplication::screens())
        out.append({s->name(), s->geometry(), s->devicePixelRatio()});
    return out;
}
