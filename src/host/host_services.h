/*
 * Declares the system's side of four app interfaces. The main function registers the objects by
 * address, so they must outlive their use; the window manager comes last because it needs the
 * window.
 */
#pragma once
// The host's native services: thin bridges from the app's interfaces to the
// system.

#include <QPointer>
#include <QQuickWindow>

#include "core/native_services.h"

class HostWindowManager : public WindowManager {
public:
    explicit HostWindowManager(QQuickWindow *window) : m_window(window) {}
    void show() override;
    void focus() override;
    bool isFullScreen() const override;
    void setFullScreen(bool on) override;

private:
    // Does not own the window; QPointer turns null when it is destroyed.
    QPointer<QQuickWindow> m_window;
};

class HostUrlOpener : public UrlOpener {
public:
    bool open(const QUrl &url) override;
};

class HostAppInfo : public AppInfo {
public:
    QString versionName() const override;
    QString versionCode() const override;
    QString osVersion() const override;
};

class HostScreenInfo : public ScreenInfo {
public:
    QList<Display> displays() const override;
};
