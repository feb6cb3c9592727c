// The horizontal row in a window: arrows, wheel, keyboard; see qml/tst_hrow_view.qml.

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

QUICK_TEST_MAIN_WITH_SETUP(tst_hrow_view, Setup)
#include "tst_hrow_view.moc"
