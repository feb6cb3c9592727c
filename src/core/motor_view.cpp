#include "core/motor_view.h"

#include <QMutex>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QOpenGLFunctions>
#include <QQuickOpenGLUtils>
#include <QQuickWindow>
#include <mpv/client.h>
#include <mpv/render_gl.h>

// Shared between the item (UI thread), the renderer (render thread) and
// libmpv's update callback (libmpv's threads): whom to tell that a new frame
// is waiting.
struct MotorViewUpdates {
    QMutex mutex;
    MotorView *item = nullptr;

    void post(const char *method) {
        QMutexLocker lock(&mutex);
        if (item) QMetaObject::invokeMethod(item, method, Qt::QueuedConnection);
    }
};

namespace {

void *procAddress(void *, const char *name) {
    QOpenGLContext *ctx = QOpenGLContext::currentContext();
    return ctx ? reinterpret_cast<void *>(ctx->getProcAddress(QByteArray(name))) : nullptr;
}

void onRenderUpdate(void *ctx) { static_cast<MotorViewUpdates *>(ctx)->post("update"); }

} // namespace

// Render thread only (apart from its constructor, which runs there too).
class MotorRenderer : public QQuickFramebufferObject::Renderer {
public:
    explicit MotorRenderer(std::shared_ptr<MotorViewUpdates> updates) : m_updates(std::move(updates)) {}

    ~MotorRenderer() override { release(); }

    void synchronize(QQuickFramebufferObject *item) override {
        auto *view = static_cast<MotorView *>(item);
        auto *motor = qobject_cast<Motor *>(view->engine());
        std::shared_ptr<MpvCore> core = motor ? motor->core() : nullptr;
        // A disposed engine keeps its last picture; another engine starts over.
        if (core && core != m_core) {
            release();
            m_core = std::move(core);
        }
    }

    QOpenGLFramebufferObject *createFramebufferObject(const QSize &size) override {
        ensureContext();
        QOpenGLFramebufferObjectFormat format;
        format.setAttachment(QOpenGLFramebufferObject::CombinedDepthStencil);
        return new QOpenGLFramebufferObject(size, format);
    }

    void render() override {
        QOpenGLFramebufferObject *fbo = framebufferObject();
        // An engine given after the surface exists gets its context here.
        ensureContext();
        if (!m_context) {
            // Black until the first frame.
            QOpenGLContext::currentContext()->functions()->glClearColor(0, 0, 0, 1);
            QOpenGLContext::currentContext()->functions()->glClear(GL_COLOR_BUFFER_BIT);
            return;
        }
        const uint64_t flags = mpv_render_context_update(m_context);
        mpv_opengl_fbo target{static_cast<int>(fbo->handle()), fbo->width(), fbo->height(), 0};
        int flipY = 0;
        mpv_render_param params[] = {
            {MPV_RENDER_PARAM_OPENGL_FBO, &target},
            {MPV_RENDER_PARAM_FLIP_Y, &flipY},
            {MPV_RENDER_PARAM_INVALID, nullptr},
        };
        mpv_render_context_render(m_context, params);
        QQuickOpenGLUtils::resetOpenGLState();
        if ((flags & MPV_RENDER_UPDATE_FRAME) && !m_reportedFrame) {
            m_reportedFrame = true;
            m_updates->post("onFrameDrawn");
        }
    }

private:
    // Binds libmpv's renderer to the engine's core; needs the current GL
    // context, so it runs on the render thread.
    void ensureContext() {
        if (!m_core || m_context) return;
        mpv_opengl_init_params gl{procAddress, nullptr};
        mpv_render_param params[] = {
            {MPV_RENDER_PARAM_API_TYPE, const_cast<char *>(MPV_RENDER_API_TYPE_OPENGL)},
            {MPV_RENDER_PARAM_OPENGL_INIT_PARAMS, &gl},
            {MPV_RENDER_PARAM_INVALID, nullptr},
        };
        if (mpv_render_context_create(&m_context, m_core->handle(), params) >= 0) {
            mpv_render_context_set_update_callback(m_context, onRenderUpdate, m_updates.get());
            m_updates->post("onSurfaceReady");
        } else {
            m_context = nullptr;
        }
    }

    void release() {
        if (m_context) {
            // Frees the VO inside libmpv; the core thread does that without
            // needing the UI thread, so this cannot deadlock.
            mpv_render_context_set_update_callback(m_context, nullptr, nullptr);
            mpv_render_context_free(m_context);
            m_context = nullptr;
        }
        m_core.reset(); // the last one out hands the handle to a worker
        m_reportedFrame = false;
    }

    std::shared_ptr<MotorViewUpdates> m_updates;
    std::shared_ptr<MpvCore> m_core;
    mpv_render_context *m_context = nullptr;
    bool m_reportedFrame = false;
};

MotorView::MotorView(QQuickItem *parent)
    : QQuickFramebufferObject(parent), m_updates(std::make_shared<MotorViewUpdates>()) {
    m_updates->item = this;
}

MotorView::~MotorView() {
    QMutexLocker lock(&m_updates->mutex);
    m_updates->item = nullptr;
}

QQuickFramebufferObject::Renderer *MotorView::createRenderer() const { return new MotorRenderer(m_updates); }

void MotorView::setEngine(PlayerEngine *engine) {
    if (m_engine == engine) return;
    m_engine = engine;
    if (m_hasFrame) {
        m_hasFrame = false;
        emit hasFrameChanged();
    }
    emit engineChanged();
    update();
}

void MotorView::onSurfaceReady() {
    if (auto *motor = qobject_cast<Motor *>(m_engine.data())) motor->attachSurface();
}

void MotorView::onFrameDrawn() {
    if (m_hasFrame) return;
    m_hasFrame = true;
    emit hasFrameChanged();
}
