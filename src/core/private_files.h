#pragma once
// Files and folders of the viewer that nobody else on the computer may read:
// the preferences hold the account's hash and the kids PIN's hash, the caches
// show what was watched. Folders are made for the owner only (0700), files
// are created for the owner only (0600) and replace the old copy whole.

#include <QByteArray>
#include <QString>

#include "core/export.h"

namespace PrivateFiles {
// Makes `dir` with its missing parents and closes it to everyone but the owner.
MIRAVO_EXPORT bool makeFolder(const QString &dir);
// Makes the app's own folders (configuration, data, cache) and closes them,
// those of an older version included, from the user's base folders down.
MIRAVO_EXPORT void secureAppFolders();
// Writes `bytes` to a new owner-only file beside `path`, gets it onto the
// disk and renames it over `path`: a crash leaves the old copy or the new
// one, whole.
MIRAVO_EXPORT bool write(const QString &path, const QByteArray &bytes);
} // namespace PrivateFiles
