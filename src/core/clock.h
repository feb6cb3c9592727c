#pragma once
// The app's notion of "now". Tests move it instead of waiting.

#include <QDateTime>
#include <functional>

#include "core/export.h"

namespace Clock {
MIRAVO_EXPORT QDateTime now();
MIRAVO_EXPORT qint64 nowMs();
// Replaces the clock; an empty function restores the system clock.
MIRAVO_EXPORT void setForTest(std::function<QDateTime()> clock);
} // namespace Clock
