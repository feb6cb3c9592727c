#pragma once
// The speed-test card of the settings page: measures the viewer's connection
// and tells what it is good for. SpeedTestCard.qml draws these states; the
// texts are decided here.

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include "core/export.h"

class MIRAVO_EXPORT SpeedTestController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool measuring READ measuring NOTIFY changed)
    Q_PROPERTY(bool hasResult READ hasResult NOTIFY changed)
    Q_PROPERTY(bool failed READ failed NOTIFY changed)
    Q_PROPERTY(QString headline READ headline NOTIFY changed)
    Q_PROPERTY(QString advice READ advice NOTIFY changed)
    Q_PROPERTY(QString buttonLabel READ buttonLabel NOTIFY changed)

public:
    using QObject::QObject;
    bool measuring() const { return m_measuring; }
    bool hasResult() const { return m_hasResult; }
    bool failed() const { return m_hasResult && m_result < 0; }
    QString headline() const;
    QString advice() const;
    QString buttonLabel() const;
    Q_INVOKABLE void measure();

signals:
    void changed();

private:
    bool m_measuring = false;
    bool m_hasResult = false;
    double m_result = -1;
};
