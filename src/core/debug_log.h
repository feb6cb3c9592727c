#pragma once
// The developer console: one line per event, a fixed prefix and the error's
// text, on stderr. Credentials never reach it: every line goes through
// redact(), which removes the known user name and password (plain, percent-
// and form-encoded) and anything shaped like credentials in a URL.

#include <QString>
#include <functional>

#include "core/export.h"

namespace DebugLog {
MIRAVO_EXPORT void write(const QString &prefix, const QString &text);
// Values that must never be written (the line's user name and password).
MIRAVO_EXPORT void addSecret(const QString &value);
MIRAVO_EXPORT QString redact(const QString &text);
// Tests capture the lines; nullptr restores stderr.
MIRAVO_EXPORT void setSink(std::function<void(const QString &)> sink);
} // namespace DebugLog
