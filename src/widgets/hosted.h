#pragma once
// What a page or a dialog opened by the page host tells it, through the
// attached object (`Hosted.done()` in QML): a stacked page once it is off
// the stack, the player once it has faded out, a dialog with its answer.
// The host then lets it go and hands the answer to whoever opened it.

#include <QObject>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include "core/export.h"

class MIRAVO_EXPORT Hosted : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Attached to the pages and dialogs a host opens")
    QML_ATTACHED(Hosted)

public:
    using QObject::QObject;

    // The page can go; a dialog answers `result`.
    Q_INVOKABLE void done(const QVariant &result = QVariant()) { emit finished(result); }

    static Hosted *qmlAttachedProperties(QObject *object) { return new Hosted(object); }

signals:
    void finished(const QVariant &result);
};
