#pragma once
// The start-up sequence of the app: Spanish formatting, the media engine's
// locale rule, the stores, the window with its root, then the restore of the
// remote configuration and the session.

#include <QCoroTask>
#include <QObject>
#include <QQmlApplicationEngine>
#include <memory>

#include "core/export.h"

class AppContext;
class ImageCacheFactory;
class QQuickWindow;

class MIRAVO_EXPORT Startup : public QObject {
    Q_OBJECT
public:
    explicit Startup(QObject *parent = nullptr);
    ~Startup() override;

    // Prepares the process before any window exists (call once, after the
    // application object is made).
    static void prepareProcess();
    // Creates the stores and the window with the root; the window is not
    // shown yet.
    QQuickWindow *createWindow();
    // Shows and focuses the window through the window manager, restores the
    // remote configuration and the session.
    QCoro::Task<> start();

    AppContext *context() const { return m_context; }
    QQmlApplicationEngine *engine() { return &m_engine; }

private:
    AppContext *m_context = nullptr;
    // Outlives the engine, which uses it to the end.
    std::unique_ptr<ImageCacheFactory> m_imageCache;
    QQmlApplicationEngine m_engine;
    QQuickWindow *m_window = nullptr;
};
