/*
 * Opens the libmpv shared library at run time and fills a table of function pointers that stands
 * in for linking against it. The first call to get() settles the file name, from useName() or the
 * built-in default and on macOS preferably the copy inside the bundle, and hands it to the
 * constructor. The constructor looks up the functions and compares interface versions, and get()
 * publishes the table only when both succeed. The outcome, good or bad, is kept for the rest of
 * the process, so a name set after that first call has no effect.
 */
#include "core/mpv_library.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QMutex>
#include <mutex>

#include "core/debug_log.h"

#if defined(Q_OS_WIN)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace {

// Opens a library for good; null and the loader's reason when it cannot.
void *openLibrary(const QByteArray &name, QString *failure) {
#if defined(Q_OS_WIN)
    HMODULE module = LoadLibraryA(name.constData());
    if (!module)
        *failure = QStringLiteral("%1: error %2").arg(QString::fromLocal8Bit(name)).arg(GetLastError());
    return module;
#else
    // Every function bound now, so a library that lacks one fails here and
    // not in the middle of playback; its symbols kept to itself, so nothing
    // loaded after it binds to them by chance.
    void *handle = dlopen(name.constData(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        // dlerror() clears its message once read, so it is called a single time and the result
        // kept; the library's name stands in if there is no message.
        const char *why = dlerror();
        *failure = why ? QString::fromLocal8Bit(why) : QString::fromLocal8Bit(name);
    }
    return handle;
#endif
}

void *symbol(void *library, const char *name) {
#if defined(Q_OS_WIN)
    return reinterpret_cast<void *>(GetProcAddress(static_cast<HMODULE>(library), name));
#else
    return dlsym(library, name);
#endif
}

// The slot's own type decides the cast, so a pointer gets the signature that libmpv's headers
// declare. Only the first name not found is kept in `missing`; later failures leave it as it is.
template <typename F> bool resolve(void *library, F &slot, const char *name, QString *missing) {
    slot = reinterpret_cast<F>(symbol(library, name));
    if (!slot && missing->isEmpty()) *missing = QStringLiteral("falta %1").arg(QLatin1String(name));
    return slot != nullptr;
}

QMutex nameMutex;
// Built on first use, so it does not depend on the order in which static objects are initialised.
// Callers hold nameMutex for as long as they use the reference.
QByteArray &chosenName() {
    static QByteArray name;
    return name;
}

// Where a macOS bundle keeps the libraries it carries: the loader does not
// look there for a bare name.
QByteArray bundledPath(const QByteArray &name) {
#if defined(Q_OS_MACOS)
    // applicationDirPath() needs the application object; without one the result is empty and get()
    // falls back to the bare name.
    if (!QCoreApplication::instance()) return {};
    const QString path = QDir(QCoreApplication::applicationDirPath())
                             .filePath(QStringLiteral("../Frameworks/") + QString::fromLocal8Bit(name));
    return QFile::exists(path) ? QFile::encodeName(path) : QByteArray();
#else
    Q_UNUSED(name);
    return {};
#endif
}

} // namespace

MpvLibrary::MpvLibrary(const QByteArray &name) {
    void *library = openLibrary(name, &m_failure);
    if (!library) return;
    QString missing;
    bool all = true;
    // `&=` does not short-circuit, so each lookup runs even after one has failed. Some pointers
    // may therefore be set in a table that reports itself as not loaded.
    all &= resolve(library, create, "mpv_create", &missing);
    all &= resolve(library, createClient, "mpv_create_client", &missing);
    all &= resolve(library, initialize, "mpv_initialize", &missing);
    all &= resolve(library, destroy, "mpv_destroy", &missing);
    all &= resolve(library, terminateDestroy, "mpv_terminate_destroy", &missing);
    all &= resolve(library, free, "mpv_free", &missing);
    all &= resolve(library, setOptionString, "mpv_set_option_string", &missing);
    all &= resolve(library, requestLogMessages, "mpv_request_log_messages", &missing);
    all &= resolve(library, requestEvent, "mpv_request_event", &missing);
    all &= resolve(library, observeProperty, "mpv_observe_property", &missing);
    all &= resolve(library, setWakeupCallback, "mpv_set_wakeup_callback", &missing);
    all &= resolve(library, waitEvent, "mpv_wait_event", &missing);
    all &= resolve(library, setPropertyAsync, "mpv_set_property_async", &missing);
    all &= resolve(library, getPropertyString, "mpv_get_property_string", &missing);
    all &= resolve(library, commandAsync, "mpv_command_async", &missing);
    all &= resolve(library, commandNodeAsync, "mpv_command_node_async", &missing);
    all &= resolve(library, renderContextCreate, "mpv_render_context_create", &missing);
    all &=
        resolve(library, renderContextSetUpdateCallback, "mpv_render_context_set_update_callback", &missing);
    all &= resolve(library, renderContextUpdate, "mpv_render_context_update", &missing);
    all &= resolve(library, renderContextRender, "mpv_render_context_render", &missing);
    all &= resolve(library, renderContextFree, "mpv_render_context_free", &missing);
    // The client API's major version must be the one the headers describe:
    // the structures are read with their layout.
    decltype(&::mpv_client_api_version) version = nullptr;
    all &= resolve(library, version, "mpv_client_api_version", &missing);
    // The major number sits in the upper 16 bits: 0x20003 is version 2.3 and shifts down to 2. A
    // different minor number is accepted. Testing `all` first keeps a null `version` from being
    // called.
    if (all && (version() >> 16) != (MPV_CLIENT_API_VERSION >> 16)) {
        all = false;
        missing = QStringLiteral("versión %1 de la interfaz").arg(version() >> 16);
    }
    m_loaded = all;
    if (!all) m_failure = QString::fromLocal8Bit(name) + QStringLiteral(": ") + missing;
}

void MpvLibrary::useName(QByteArray name) {
    QMutexLocker lock(&nameMutex);
    chosenName() = std::move(name);
}

const MpvLibrary *MpvLibrary::get() {
    static std::once_flag once;
    static const MpvLibrary *library = nullptr;
    // Threads that arrive during the first call wait here until it finishes. A failed attempt also
    // counts as done, so later calls return null without trying again or logging twice.
    std::call_once(once, [] {
        QByteArray name;
        {
            // The lock covers only the copy of the name, so it is not held while the loader works.
            QMutexLocker lock(&nameMutex);
            name = chosenName().isEmpty() ? QByteArray(defaultName) : chosenName();
        }
        const QByteArray bundled = bundledPath(name);
        // Never freed, like the library itself.
        auto *opened = new MpvLibrary(bundled.isEmpty() ? name : bundled);
        if (opened->isLoaded()) {
            library = opened;
        } else {
            DebugLog::write(QStringLiteral("mpv: "), opened->failure());
        }
    });
    return library;
}
