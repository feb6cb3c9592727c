#pragma once
// The line checker's catalogue commands: the six lists through the app's own
// Catalog, from the panel or from a cache folder, and the search and title
// key the screens use.

#include <QString>
#include <QStringList>
#include <optional>

// Usage lines of the catalogue commands, for the checker's help text.
extern const char *const catalogUsage;

// Runs `command` with the arguments after it (they may hold --cache-dir DIR
// and --dump) against the Xtream line, or the playlist at `playlist` when it
// is given. Returns the exit code, or nothing when `command` is not a
// catalogue command.
std::optional<int> runCatalogCommand(const QString &command, const QStringList &args, const QString &server,
                                     const QString &user, const QString &pass, const QString &playlist);
