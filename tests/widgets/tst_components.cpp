// The shared QML components, rendered off screen: see qml/tst_components.qml.

#include <QQmlEngine>
#include <QtQuickTest>

extern void qml_register_types_Miravo();

class Setup : public QObject {
    Q_OBJECT
public slots:
    void qmlEngineAvailable(QQmlEngine *engine) {
        qml_register_types_Miravo();
        engine->addImportPath(QStringLiteral("qrc:/"));
    }
};

QUICK_TEST_MAIN_WITH_SETUP(tst_components, Setup)
#include "tst_components.moc"
