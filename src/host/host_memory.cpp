/*
 * Sets process-wide options, through mallopt and an environment variable that Qt Quick reads.
 */
#include "host_memory.h"

#include <QByteArray>
#include <QtGlobal>

#include <cstdlib> // defines __GLIBC__ with glibc

#ifdef __GLIBC__
#include <malloc.h>
#endif

void HostMemory::setUpAllocator() {
#ifdef __GLIBC__
    mallopt(M_ARENA_MAX, 2);
    // Setting any value, even glibc's initial one, turns its automatic adjustment off.
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
#endif
}

void HostMemory::dropPicturesOnceUploaded() {
    if (!qEnvironmentVariableIsSet("QSG_TRANSIENT_IMAGES"))
        qputenv("QSG_TRANSIENT_IMAGES", QByteArrayLiteral("1"));
}
