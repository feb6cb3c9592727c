#pragma once
// The line checker's catch-up command: the archive address the app would
// open for a programme of a channel (the panel's own time zone from the
// sign-in answer, the address form the panel takes), or why there is none.

#include <QString>
#include <QStringList>
#include <optional>

extern const char *const catchupUsage;

// Returns the exit code, or nothing when `command` is not "catchup-url".
std::optional<int> runCatchupCommand(const QString &command, const QStringList &args, const QString &server,
                                     const QString &user, const QString &pass);
