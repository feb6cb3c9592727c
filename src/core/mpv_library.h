#pragma once
// libmpv, opened the first time an engine is made instead of when the
// program starts. With the libraries only it needs it holds some 30 MB
// resident, which a viewer who browses and never plays would pay for from
// the first second. The engine and its video surface call libmpv only
// through this table; the types still come from libmpv's own headers.
//
// Opened once per process, from whichever thread asks first, and never
// closed: the engines' cores are destroyed on worker threads that may still
// run at exit.

#include <QByteArray>
#include <QString>
#include <mpv/client.h>
#include <mpv/render.h>
#include <mpv/render_gl.h>

#include "core/export.h"

class MIRAVO_EXPORT MpvLibrary {
public:
    // The file name the system's loader looks for.
#if defined(Q_OS_MACOS)
    static constexpr const char *defaultName = "libmpv.2.dylib";
#elif defined(Q_OS_WIN)
    static constexpr const char *defaultName = "libmpv-2.dll";
#else
    static constexpr const char *defaultName = "libmpv.so.2";
#endif

    // What the player shows when the library cannot be used.
    static inline const QString unavailableMessage =
        QStringLiteral("No se pudo cargar el reproductor (libmpv).");

    // The process's library, opened on the first call; null when it is
    // missing or lacks a function we call (the reason goes to the debug log
    // once). Any thread.
    static const MpvLibrary *get();
    // The file get() opens instead of defaultName. Only before get() is
    // first called (tests).
    static void useName(QByteArray name);

    // Opens `name` and resolves every function; never closed again.
    explicit MpvLibrary(const QByteArray &name);
    MpvLibrary(const MpvLibrary &) = delete;
    MpvLibrary &operator=(const MpvLibrary &) = delete;

    bool isLoaded() const {
        return m_loaded;
    }
    // Why it is not loaded: the system loader's own words.
    const QString &failure() const {
        return m_failure;
    }

    decltype(&::mpv_create) create = nullptr;
    decltype(&::mpv_create_client) createClient = nullptr;
    decltype(&::mpv_initialize) initialize = nullptr;
    decltype(&::mpv_destroy) destroy = nullptr;
    decltype(&::mpv_terminate_destroy) terminateDestroy = nullptr;
    decltype(&::mpv_free) free = nullptr;
    decltype(&::mpv_set_option_string) setOptionString = nullptr;
    decltype(&::mpv_request_log_messages) requestLogMessages = nullptr;
    decltype(&::mpv_request_event) requestEvent = nullptr;
    decltype(&::mpv_observe_property) observeProperty = nullptr;
    decltype(&::mpv_set_wakeup_callback) setWakeupCallback = nullptr;
    decltype(&::mpv_wait_event) waitEvent = nullptr;
    decltype(&::mpv_set_property_async) setPropertyAsync = nullptr;
    decltype(&::mpv_get_property_string) getPropertyString = nullptr;
    decltype(&::mpv_command_async) commandAsync = nullptr;
    decltype(&::mpv_command_node_async) commandNodeAsync = nullptr;
    decltype(&::mpv_render_context_create) renderContextCreate = nullptr;
    decltype(&::mpv_render_context_set_update_callback) renderContextSetUpdateCallback = nullptr;
    decltype(&::mpv_render_context_update) renderContextUpdate = nullptr;
    decltype(&::mpv_render_context_render) renderContextRender = nullptr;
    decltype(&::mpv_render_context_free) renderContextFree = nullptr;

private:
    bool m_loaded = false;
    QString m_failure;
};
