#pragma once
// The line checker's guide command: the full TV guide as the app reads it,
// from a file or address (--xmltv) or from the line itself, with the
// programmes of one channel when --channel names it.

#include <QString>
#include <QStringList>
#include <optional>

extern const char *const guideUsage;

// Returns the exit code, or nothing when `command` is not "guide".
std::optional<int> runGuideCommand(const QString &command, const QStringList &args, const QString &server,
                                   const QString &user, const QString &pass);
