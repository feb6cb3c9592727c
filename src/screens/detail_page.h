#pragma once
// Showing a full-window page over the shell: the movie and series pages are
// pushed on the stack of pages the shell itself lives in, so the shell stays
// alive (and keeps its state) underneath and comes back when the page is
// closed. Without such a stack (a page composed on its own) the page covers
// the window instead.

#include <QCoroTask>
#include <QQuickItem>
#include <QString>

#include "core/export.h"

namespace DetailPage {

// Makes the page from `qmlFile` (a QML file of the app's module, such as
// "MovieDetailPage.qml") with `controller` as its "detail" property, shows it
// over `place`, and completes when the page has been closed. The page emits
// finished() once it is off the stack; the controller goes with it.
MIRAVO_EXPORT QCoro::Task<> show(QQuickItem *place, const QString &qmlFile, QObject *controller);

} // namespace DetailPage
