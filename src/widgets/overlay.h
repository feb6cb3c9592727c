#pragma once
// Dialogs drawn over the whole window: a QML component made from its file,
// put above everything else, given the keyboard, and awaited until it emits
// closed(). What had the keys before gets them back.

#include <QCoroTask>
#include <QString>
#include <QUrl>
#include <QVariant>
#include <QVariantMap>

#include "core/export.h"

class QQuickItem;

namespace Overlay {
// Shows the dialog over the window of `place` and completes when it closes,
// giving its `result` property as it was then. Completes at once, with an
// invalid value, when `place` is gone or not on a window, or when the
// component does not load (written to the log after `logPrefix`). The dialog
// goes with `place` when that is destroyed first.
MIRAVO_EXPORT QCoro::Task<QVariant> show(QQuickItem *place, QUrl qml, QVariantMap properties,
                                         QString logPrefix);
} // namespace Overlay
