// Pictures with round corners, drawn in a real window from pictures served
// on 127.0.0.1: the corners are cut (the window shows through them), the
// rest of the box is the picture, cropped or fitted as asked, and a new
// address shows the new picture.

#include <QBuffer>
#include <QHostAddress>
#include <QHttpServer>
#include <QHttpServerResponder>
#include <QImage>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTcpServer>
#include <QtTest>

extern void qml_register_types_Miravo();

namespace {

QByteArray png(int width, int height, QColor color) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

bool near(QColor a, QColor b) {
    return qAbs(a.red() - b.red()) <= 8 && qAbs(a.green() - b.green()) <= 8 && qAbs(a.blue() - b.blue()) <= 8;
}

} // namespace

class TestNetImage : public QObject {
    Q_OBJECT

    QHttpServer m_server;
    quint16 m_port = 0;

private slots:
    void initTestCase() {
        qml_register_types_Miravo();
        // A tall and a wide picture in each of two colours.
        m_server.route("/<arg>",
                       [](const QString &name, const QHttpServerRequest &, QHttpServerResponder &&responder) {
                           const QColor color = name.startsWith(QLatin1String("red")) ? QColor(220, 30, 30)
                                                                                      : QColor(30, 200, 60);
                           const bool wide = name.contains(QLatin1String("wide"));
                           responder.write(png(wide ? 240 : 120, wide ? 60 : 240, color), "image/png");
                       });
        m_port = m_server.listen(QHostAddress::LocalHost, 0);
        QVERIFY(m_port);
    }

    // A 100 x 150 box at (50, 25), corner radius 20, on a black window.
    void cornersAreCut_data() {
        QTest::addColumn<QString>("fit");
        QTest::addColumn<QString>("shape");
        QTest::addColumn<QList<QPoint>>("picture");    // window pixels that show the picture
        QTest::addColumn<QList<QPoint>>("background"); // window pixels that show the window
        const QList<QPoint> corners = {{51, 26}, {148, 26}, {51, 173}, {148, 173}};
        // Cropped to fill: the edges' middles and the corners' insides are the picture.
        const QList<QPoint> filled = {{100, 100}, {100, 26}, {100, 173}, {51, 100},
                                      {148, 100}, {58, 33},  {141, 166}};
        QTest::newRow("cropped, tall") << "crop"
                                       << "tall" << filled << corners;
        QTest::newRow("cropped, wide") << "crop"
                                       << "wide" << filled << corners;
        // Fitted: a wide picture is a 100 x 25 band across the middle, whose
        // own corners lie far from the box's and stay square.
        QTest::newRow("fitted, wide") << "fit"
                                      << "wide" << QList<QPoint>{{100, 100}, {51, 89}, {148, 110}}
                                      << (corners + QList<QPoint>{{100, 80}, {100, 120}});
    }
    void cornersAreCut() {
        QFETCH(QString, fit);
        QFETCH(QString, shape);
        QFETCH(QList<QPoint>, picture);
        QFETCH(QList<QPoint>, background);
        QQuickView view;
        view.engine()->addImportPath(QStringLiteral("qrc:/"));
        view.setColor(Qt::black);
        QQmlComponent component(view.engine());
        component.setData(
            QStringLiteral("import QtQuick\nimport Miravo\n"
                           "Item { width: 200; height: 200\n"
                           "  NetImage { objectName: 'picture'; x: 50; y: 25; width: 100; height: 150\n"
                           "    radius: 20; fit: %1; placeholder: Item {} } }")
                .arg(fit == QLatin1String("crop") ? "Image.PreserveAspectCrop" : "Image.PreserveAspectFit")
                .toUtf8(),
            QUrl());
        auto *root = qobject_cast<QQuickItem *>(component.create());
        QVERIFY2(root, qPrintable(component.errorString()));
        view.setContent(QUrl(), &component, root);
        view.resize(200, 200);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QQuickItem *image = root->findChild<QQuickItem *>(QStringLiteral("picture"));
        QVERIFY(image);

        for (const QString &colour : {QStringLiteral("red"), QStringLiteral("green")}) {
            const QColor expected =
                colour == QLatin1String("red") ? QColor(220, 30, 30) : QColor(30, 200, 60);
            image->setProperty(
                "url", QStringLiteral("http://127.0.0.1:%1/%2-%3.png").arg(m_port).arg(colour, shape));
            QTRY_VERIFY(image->property("ready").toBool());
            // The picture is drawn on the next frames.
            QTRY_VERIFY(near(view.grabWindow().pixelColor(100, 100), expected));
            const QImage shot = view.grabWindow();
            for (const QPoint &p : picture)
                QVERIFY2(near(shot.pixelColor(p), expected), qPrintable(QStringLiteral("%1 at %2,%3: %4")
                                                                            .arg(colour)
                                                                            .arg(p.x())
                                                                            .arg(p.y())
                                                                            .arg(shot.pixelColor(p).name())));
            for (const QPoint &p : background)
                QVERIFY2(near(shot.pixelColor(p), Qt::black),
                         qPrintable(QStringLiteral("%1 at %2,%3: %4")
                                        .arg(colour)
                                        .arg(p.x())
                                        .arg(p.y())
                                        .arg(shot.pixelColor(p).name())));
        }
    }
};

QTEST_MAIN(TestNetImage)
#include "tst_net_image.moc"
