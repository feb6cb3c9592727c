#pragma once
// Getting written files onto the disk itself before they are renamed into
// place: without it, a power cut after the rename can leave an empty or
// partly written file under the final name.

#include <QFile>
#include <QString>

#include "core/export.h"

namespace Durable {
// Flushes an open file to the disk (F_FULLFSYNC on macOS, fsync elsewhere).
MIRAVO_EXPORT bool syncFile(QFile &file);
// Makes the renames and new names inside a folder durable.
MIRAVO_EXPORT void syncFolder(const QString &dir);
} // namespace Durable
