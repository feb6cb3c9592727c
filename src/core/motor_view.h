#pragma once
// The video surface: a Qt Quick item that shows an engine's frames through
// libmpv's render interface (OpenGL). The item only forwards; its renderer
// lives on the render thread, creates the render context the first time it
// is asked for a framebuffer and frees it on that thread, before it lets go
// of the shared handle.
//
// Needs the OpenGL scene graph: QQuickWindow::setGraphicsApi(OpenGL) before
// the first window.

#include <QPointer>
#include <QQuickFramebufferObject>
#include <QtQml/qqmlregistration.h>
#include <memory>

#include "core/export.h"
#include "core/motor.h"

struct MotorViewUpdates;

class MIRAVO_EXPORT MotorView : public QQuickFramebufferObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(PlayerEngine *engine READ engine WRITE setEngine NOTIFY engineChanged)
    Q_PROPERTY(bool hasFrame READ hasFrame NOTIFY hasFrameChanged)

public:
    explicit MotorView(QQuickItem *parent = nullptr);
    ~MotorView() override;

    Renderer *createRenderer() const override;

    // UI thread.
    PlayerEngine *engine() const { return m_engine; }
    void setEngine(PlayerEngine *engine);
    bool hasFrame() const { return m_hasFrame; }

    // Render contexts of surfaces already gone, kept until their engines'
    // cores stop drawing through them (diagnostics and tests). Any thread.
    static int heldContexts();

    // The renderer's handle on the item, valid while both exist.
    std::shared_ptr<MotorViewUpdates> updates() const { return m_updates; }

protected:
    void itemChange(ItemChange change, const ItemChangeData &data) override;

signals:
    void engineChanged();
    void hasFrameChanged();

private:
    friend class MotorRenderer;
    Q_INVOKABLE void onSurfaceReady();
    Q_INVOKABLE void onFrameDrawn();

    QPointer<PlayerEngine> m_engine;
    std::shared_ptr<MotorViewUpdates> m_updates;
    bool m_hasFrame = false;
    QMetaObject::Connection m_windowSync;
};
