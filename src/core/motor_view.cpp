#include "core/motor_view.h"

#include <QElapsedTimer>
#include <QMutex>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QOpenGLFunctions>
#include <QQuickOpenGLUtils>
#include <QQuickWindow>
#include <QSet>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <vector>

#include "core/mpv_library.h"

// Shared between the item (UI thread), the renderer (render thread) and
// libmpv's update callback (libmpv's threads): whom to tell that a new frame
// is waiting.
struct MotorViewUpdates {
    QMutex mutex;
    MotorView *item = nullptr;
    // A frame waits that no frame of the window has taken yet.
    std::atomic<bool> pending{false};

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

void onRenderUpdate(void *ctx) {
    auto *updates = static_cast<MotorViewUpdates *>(ctx);
    updates->pending.store(true);
    updates->post("update");
}

// Render contexts whose surface went while the engine's core still drew
// through them. Freeing a context the core draws through waits until the core
// has given up its video output; a core stuck elsewhere (an audio device that
// never answers, a read that never returns) would hold the render thread in
// that wait and, at the next synchronisation, the interface thread with it.
// So a context is freed only once its core has let go; until then it stays
// here with its core, which is not destroyed before it. Render thread only.
struct RetiredContext {
    mpv_render_context *context;
    std::shared_ptr<MpvCore> core;
    QOpenGLContext *gl;
    QPointer<QQuickWindow> window;
    QElapsedTimer since;
};
QMutex retiredMutex;
// Never destroyed: a core still stuck when the process ends must not be
// shut down before its context is freed.
std::vector<RetiredContext> &retiredContexts = *new std::vector<RetiredContext>;
QSet<QQuickWindow *> &sweptWindows = *new QSet<QQuickWindow *>;

// How long the window is made to draw again and again for a context whose
// core has not let go; after that only its own frames look again.
constexpr qint64 retryFramesMs = 30000;

// Frees the retired contexts of the current OpenGL context whose cores have
// let go. Never waits for a core.
void sweepRetired() {
    QOpenGLContext *gl = QOpenGLContext::currentContext();
    QMutexLocker lock(&retiredMutex);
    if (!gl || retiredContexts.empty()) return;
    std::erase_if(retiredContexts, [gl](RetiredContext &r) {
        if (r.gl != gl || !r.core->videoOutputDropped()) return false;
        r.core->library().renderContextFree(r.context);
        return true;
    });
    // The window draws again soon, so the next look is not left to chance.
    for (const RetiredContext &r : retiredContexts)
        if (r.gl == gl && r.window && r.since.elapsed() < retryFramesMs) {
            QMetaObject::invokeMethod(r.window.data(), "update", Qt::QueuedConnection);
            break;
        }
}

// Keeps the context until its core lets go; the window's frames look at it
// (with the window's OpenGL context current) also when no surface is left.
void retire(mpv_render_context *context, std::shared_ptr<MpvCore> core, QQuickWindow *window) {
    QMutexLocker lock(&retiredMutex);
    RetiredContext r{context, std::move(core), QOpenGLContext::currentContext(), window, {}};
    r.since.start();
    retiredContexts.push_back(std::move(r));
    if (!window || sweptWindows.contains(window)) return;
    sweptWindows.insert(window);
    QObject::connect(
        window, &QQuickWindow::afterRendering, window, [] { sweepRetired(); }, Qt::DirectConnection);
    QObject::connect(
        window, &QObject::destroyed, window,
        [window] {
            QMutexLocker lock(&retiredMutex);
            sweptWindows.remove(window);
        },
        Qt::DirectConnection);
    QMetaObject::invokeMethod(window, "update", Qt::QueuedConnection);
}

// How long a surface's release gives a core to let go before the context is
// left to a later sweep. A core that answers does so within milliseconds.
constexpr int releaseGraceMs = 100;

} // namespace

// Render thread only (apart from its constructor, which runs there too).
class MotorRenderer : public QQuickFramebufferObject::Renderer {
public:
    explicit MotorRenderer(std::shared_ptr<MotorViewUpdates> updates) : m_updates(std::move(updates)) {}

    ~MotorRenderer() override { release(); }

    void synchronize(QQuickFramebufferObject *item) override {
        auto *view = static_cast<MotorView *>(item);
        m_window = view->window();
        auto *motor = qobject_cast<Motor *>(view->engine());
        std::shared_ptr<MpvCore> core = motor ? motor->core() : nullptr;
        // A disposed engine keeps its last picture; another engine starts over.
        if (core && core != m_core) {
            release();
            m_core = std::move(core);
        }
        // A new picture size may call for another framebuffer size.
        const QSize video = m_core ? m_core->videoSize() : QSize();
        if (video != m_videoSize) {
            m_videoSize = video;
            if (framebufferObject() && framebufferObject()->size() != fboSize(m_itemSize, m_videoSize))
                invalidateFramebufferObject();
        }
    }

    QOpenGLFramebufferObject *createFramebufferObject(const QSize &size) override {
        sweepRetired();
        ensureContext();
        m_itemSize = size;
        QOpenGLFramebufferObjectFormat format;
        format.setAttachment(QOpenGLFramebufferObject::CombinedDepthStencil);
        return new QOpenGLFramebufferObject(fboSize(size, m_videoSize), format);
    }

    // A picture smaller than the surface is drawn at its own size and the
    // scene graph enlarges it on the way to the screen: the same bilinear
    // picture for a fraction of the drawing (four small cells on a machine
    // without a GPU). The framebuffer keeps the surface's shape, so libmpv's
    // letterboxing stays where it is.
    static QSize fboSize(QSize item, QSize video) {
        if (item.isEmpty() || video.isEmpty()) return item;
        const double fit =
            std::min(double(item.width()) / video.width(), double(item.height()) / video.height());
        if (fit <= 1.0) return item;
        return QSize(std::max(1, int(std::lround(item.width() / fit))),
                     std::max(1, int(std::lround(item.height() / fit))));
    }

    void render() override {
        QOpenGLFramebufferObject *fbo = framebufferObject();
        sweepRetired();
        // An engine given after the surface exists gets its context here.
        ensureContext();
        if (!m_context) {
            // Black until the first frame.
            QOpenGLContext::currentContext()->functions()->glClearColor(0, 0, 0, 1);
            QOpenGLContext::currentContext()->functions()->glClear(GL_COLOR_BUFFER_BIT);
            return;
        }
        m_updates->pending.store(false);
        const MpvLibrary &mpv = m_core->library();
        const uint64_t flags = mpv.renderContextUpdate(m_context);
        mpv_opengl_fbo target{static_cast<int>(fbo->handle()), fbo->width(), fbo->height(), 0};
        int flipY = 0;
        mpv_render_param params[] = {
            {MPV_RENDER_PARAM_OPENGL_FBO, &target},
            {MPV_RENDER_PARAM_FLIP_Y, &flipY},
            {MPV_RENDER_PARAM_INVALID, nullptr},
        };
        mpv.renderContextRender(m_context, params);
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
        const MpvLibrary &mpv = m_core->library();
        if (mpv.renderContextCreate(&m_context, m_core->handle(), params) >= 0) {
            mpv.renderContextSetUpdateCallback(m_context, onRenderUpdate, m_updates.get());
            m_updates->post("onSurfaceReady");
        } else {
            m_context = nullptr;
        }
    }

    void release() {
        if (m_context) {
            const MpvLibrary &mpv = m_core->library();
            mpv.renderContextSetUpdateCallback(m_context, nullptr, nullptr);
            // The core is asked to draw nowhere and given a moment to do so;
            // freeing the context before it has would wait for it without
            // bound.
            m_core->dropVideoOutput();
            QElapsedTimer waited;
            waited.start();
            while (!m_core->videoOutputDropped() && waited.elapsed() < releaseGraceMs)
                QThread::msleep(1);
            if (m_core->videoOutputDropped())
                mpv.renderContextFree(m_context);
            else
                retire(m_context, m_core, m_window);
            m_context = nullptr;
        }
        sweepRetired();
        m_core.reset(); // the last one out hands the handle to a worker
        m_reportedFrame = false;
    }

    std::shared_ptr<MotorViewUpdates> m_updates;
    std::shared_ptr<MpvCore> m_core;
    mpv_render_context *m_context = nullptr;
    bool m_reportedFrame = false;
    QPointer<QQuickWindow> m_window;
    QSize m_itemSize;  // what the scene graph asked for
    QSize m_videoSize; // the picture's display size, when known
};

MotorView::MotorView(QQuickItem *parent)
    : QQuickFramebufferObject(parent), m_updates(std::make_shared<MotorViewUpdates>()) {
    m_updates->item = this;
}

void MotorView::itemChange(ItemChange change, const ItemChangeData &data) {
    if (change == ItemSceneChange) {
        disconnect(m_windowSync);
        // While another surface or the interface keeps the window drawing, a
        // waiting frame is taken at the window's next synchronisation, on the
        // render thread with the interface thread held; the queued update from
        // libmpv's thread would often miss that frame and come a frame late.
        if (QQuickWindow *window = data.window)
            m_windowSync = connect(
                window, &QQuickWindow::beforeSynchronizing, this,
                [this] {
                    if (m_updates->pending.load()) update();
                },
                Qt::DirectConnection);
    }
    QQuickFramebufferObject::itemChange(change, data);
}

MotorView::~MotorView() {
    QMutexLocker lock(&m_updates->mutex);
    m_updates->item = nullptr;
}

QQuickFramebufferObject::Renderer *MotorView::createRenderer() const {
    return new MotorRenderer(m_updates);
}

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

int MotorView::heldContexts() {
    QMutexLocker lock(&retiredMutex);
    return int(retiredContexts.size());
}

void MotorView::onSurfaceReady() {
    if (auto *motor = qobject_cast<Motor *>(m_engine.data())) motor->attachSurface();
}

void MotorView::onFrameDrawn() {
    if (m_hasFrame) return;
    m_hasFrame = true;
    emit hasFrameChanged();
}
