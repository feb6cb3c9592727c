/*
 * Pushes written data beyond the system's caches; syncFile() reports failure, syncFolder() is best
 * effort.
 */
#include "core/durable.h"

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <unistd.h>
#endif

bool Durable::syncFile(QFile &file) {
    // Qt's own buffer must reach the descriptor first, or the sync would miss it.
    if (!file.flush()) return false;
#if defined(Q_OS_MACOS)
    return ::fcntl(file.handle(), F_FULLFSYNC) == 0 || ::fsync(file.handle()) == 0;
#elif defined(Q_OS_UNIX)
    return ::fsync(file.handle()) == 0;
#else
    return true;
#endif
}

void Durable::syncFolder(const QString &dir) {
#ifdef Q_OS_UNIX
    const int fd = ::open(QFile::encodeName(dir).constData(), O_RDONLY);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
#else
    Q_UNUSED(dir);
#endif
}
