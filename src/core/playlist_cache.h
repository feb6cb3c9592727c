#pragma once
// A playlist line's catalogue on disk. The six lists go into the same files
// an Xtream line's cache has, in the shape the panel's answers have, so the
// same fast reader loads them at the next start (with the fields only a
// playlist entry has: its address, user agent, referrer and archive
// address). The episodes and the guide addresses go into one more file, a
// compact binary copy of the episode store that loads in one read.
//
// The entries' addresses carry the line's credentials, so every file is
// sealed (sealed_file.h) with the line's own key, kept in the credential
// store: without the key the files read as nothing.

#include <QString>
#include <memory>

#include "core/export.h"
#include "core/models.h"
#include "core/playlist.h"

namespace PlaylistCache {

// The file of the episodes and guide addresses, beside the six lists.
inline const QString extrasFile = QStringLiteral("playlist.bin");

// Writes the six lists (file names from Catalog::kinds()) and the extras
// into `dir`, sealed with `key`, each file synced to the disk. False on any
// write error or without a key.
MIRAVO_EXPORT bool write(const QString &dir, const ParsedCatalog &catalog, const QByteArray &key);

// Where a list of the given kind (an index into Catalog::kinds()) lies.
MIRAVO_EXPORT QString listPath(const QString &dir, size_t kind);

// Whether all seven files in `dir` are sealed ones (a folder written
// before the files were sealed is not).
MIRAVO_EXPORT bool isSealed(const QString &dir);

// The extras file's contents; null when it is missing, does not open with
// `key` or does not read whole and consistent.
MIRAVO_EXPORT std::shared_ptr<const PlaylistExtras> readExtras(const QString &path, const QByteArray &key);

// The list texts alone, as write() puts them in the files (for tests).
MIRAVO_EXPORT QByteArray liveText(const QList<LiveChannel> &live);
MIRAVO_EXPORT QByteArray movieText(const QList<Movie> &movies);
MIRAVO_EXPORT QByteArray seriesText(const QList<Series> &series);
MIRAVO_EXPORT QByteArray categoryText(const QList<Category> &categories);

} // namespace PlaylistCache
