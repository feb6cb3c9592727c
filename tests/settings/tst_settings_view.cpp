// The settings page and the update dialog drawn in a real window inside the
// shell: what the viewer sees, the logout question, the keyboard path, the
// snack bar of a manual check, and the update offer through its download
// and failure. Window grabs are saved under $MIRAVO_SHOTS for a look.

#include <QCryptographicHash>
#include <QDir>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickView>
#include <QtTest>

#include "core/app_config.h"
#include "core/debug_log.h"
#include "core/remote_config.h"
#include "core/updater.h"
#include "page_compose.h"
#include "quick_items.h"
#include "screens/settings_controller.h"
#include "screens/shell_controller.h"
#include "shell_line.h"
#include "tls_server.h"
#include "widgets/update_dialog.h"

// Registers the QML module's types and is called by hand in initTestCase(). It is declared at
// global scope because inside the anonymous namespace it would name a different function.
extern void qml_register_types_Miravo();

namespace {
// Build 13 makes the 14 published by offer() an update, and 1.3.0 is the version text that page()
// looks for.
class FixedAppInfo : public AppInfo {
public:
    QString versionName() const override { return QStringLiteral("1.3.0"); }
    QString versionCode() const override { return QStringLiteral("13"); }
    QString osVersion() const override { return QStringLiteral("Debian"); }
};
} // namespace

class TstSettingsView : public QObject {
    Q_OBJECT

    FixedAppInfo m_info;
    // Declared before the view on purpose: members are destroyed in reverse order, so the window
    // and its controllers go before the context they use.
    std::unique_ptr<ShellLine> m_line;
    std::unique_ptr<QQuickView> m_view;
    QString m_shots;
    // Counts calls to the quit hook that updateDialog() installs in place of really quitting.
    int m_quits = 0;

    // Searches the item tree on every call instead of keeping a pointer, so callers can poll it
    // until the controller exists.
    ShellController *shell() const { return controllerIn<ShellController>(m_view->contentItem()); }
    SettingsController *settings() const { return controllerIn<SettingsController>(m_view->contentItem()); }
    QStringList texts() const { return shownTexts(m_view->contentItem()); }

    // Builds a signed-in line with the profile "Ana" and shows the shell in a window. Tests call
    // it first, as the other helpers need both m_line and m_view.
    void open() {
        m_line = std::make_unique<ShellLine>();
        m_line->status = QStringLiteral("Active");
        m_line->expiry = QDateTime(QDate(2031, 4, 9), QTime(18, 45)).toSecsSinceEpoch();
        m_line->attachWith(QStringLiteral("Ana"));
        m_view = std::make_unique<QQuickView>();
        m_view->engine()->addImportPath(QStringLiteral("qrc:/"));
        m_view->setResizeMode(QQuickView::SizeRootObjectToView);
        m_view->resize(1600, 900);
        m_view->setColor(QColor(0x03, 0x0A, 0x1F));
        QString error;
        QQuickItem *root =
            composePage(m_view->engine(), shellInPageStack, m_line->context.get(), nullptr, &error);
        QVERIFY2(root, qPrintable(error));
        // The item tree has already been composed, so the view gets it directly, with an empty URL
        // and no component.
        m_view->setContent(QUrl(), nullptr, root);
        m_view->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_view.get()));
        QTRY_VERIFY(shell());
        // Filled once the shell exists. The two live entries are what page() later finds as "2".
        m_line->catalogueReady({{"live", R"([{"stream_id":1,"name":"Uno"},{"stream_id":2,"name":"Dos"}])"},
                                {"vod", R"([{"stream_id":7,"name":"Película"}])"}});
        // Fetches the status and expiry set above; until then the account card has no state or
        // date to show.
        awaitSync(m_line->context->session()->refreshInfo());
    }

    // Needs open() to have run. The controller can exist before its page is visible, so the wait
    // continues until the card's heading is among the shown texts.
    void openSettings() {
        shell()->go(6);
        QTRY_VERIFY(settings());
        QTRY_VERIFY(texts().contains(QStringLiteral("Mi cuenta")));
    }

    // Saves a picture for a person to look at and compares it with nothing; the test fails only if
    // grabbing or saving fails. The file extension in the name selects the image format.
    void shot(const QString &name) {
        QTest::qWait(400); // let transitions settle
        const QImage image = m_view->grabWindow();
        QVERIFY(!image.isNull());
        QVERIFY(image.save(m_shots + QLatin1Char('/') + name));
    }

    // Clicks through the window, so the event takes the same route as a real mouse press. The item
    // must already be shown: there is no waiting for it here, and callers wait first when a dialog
    // has yet to open.
    void click(const QString &objectName) {
        QQuickItem *item = shownItemNamed(m_view->contentItem(), objectName);
        QVERIFY2(item, qPrintable(objectName));
        // A control below the fold: giving it the keys scrolls it into view.
        auto inView = [&] {
            // Only the vertical position of the centre matters. In the 900 high window a centre at
            // 1200 is out of view and one at 450 is in view.
            const QPointF c = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
            return c.y() > 0 && c.y() < m_view->height();
        };
        if (!inView()) {
            item->forceActiveFocus(Qt::TabFocusReason);
            QTRY_VERIFY(inView());
        }
        // Worked out again because scrolling may have moved the item since the check above.
        const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        QTest::mouseClick(m_view.get(), Qt::LeftButton, {}, centre.toPoint());
    }

    // Publishes an update offer in the remote configuration; listeners hear of it.
    void offer(const QString &url, const QString &sha) {
        Json config = Json::object();
        config[Updater::manifestKey().toStdString()] = {{"versionCode", 14},
                                                        {"versionName", "1.4.0"},
                                                        {"url", url.toStdString()},
                                                        {"sha256", sha.toStdString()},
                                                        {"notes", "Mejoras en la guía y en la búsqueda."}};
        // The offer enters through the stored preferences and not through the panel. init() is run
        // again to pick up the new document, and changed() is then emitted by hand so that the
        // shell looks at it.
        m_line->prefs.values.insert(RemoteConfig::prefKey, QString::fromStdString(config.dump()));
        RemoteConfig *remote = m_line->context->remoteConfig();
        remote->init();
        remote->dispose();
        emit remote->changed();
    }

private slots:
    // The style has to be chosen before any QML that imports Qt Quick Controls is loaded, so it is
    // set here and not in open(). The test server's certificate must be accepted as well, or the
    // download in updateDialog() could not connect.
    void initTestCase() {
        DebugLog::setSink([](const QString &) {});
        QQuickStyle::setStyle(QStringLiteral("Material"));
        qml_register_types_Miravo();
        NativeServices::registerAppInfo(&m_info);
        Updater::resetForTest();
        QVERIFY(AppConfig::trustCertificates(TlsServer::certFile()) > 0);
        m_shots = qEnvironmentVariable("MIRAVO_SHOTS", QDir::tempPath());
        QDir().mkpath(m_shots);
    }
    // Runs after each test, failed ones included. The view goes first, while the context its
    // controllers point to still exists.
    void cleanup() {
        m_view.reset();
        m_line.reset();
    }
    // Resets the updater again although updateDialog() does so itself: a check that fails there
    // returns early and would leave a quit hook that refers to this fixture.
    void cleanupTestCase() {
        DebugLog::setSink(nullptr);
        NativeServices::registerAppInfo(nullptr);
        Updater::resetForTest();
    }

    void page() {
        open();
        openSettings();
        const QStringList shown = texts();
        // Entries are compared as whole strings, so "2" has to be a text of its own, the channel
        // count, and is not satisfied by the 2 in 2031. The date is the 18:45 set in open().
        for (const char *text : {"Ajustes",    "Mi cuenta",
                                 "Usuario",    "linea",
                                 "Activa",     "9 de abril de 2031, 6:45 p. m.",
                                 "Perfil",     "Perfil actual",
                                 "Ana",        "Reproducción",
                                 "Automático", "MPEG-TS",
                                 "HLS",        "Mi internet",
                                 "Contenido",  "Canales",
                                 "2",          "Actualizar contenido ahora",
                                 "Acerca de",  "Miravo TV para Mac",
                                 "1.3.0",      "Buscar actualizaciones"})
            QVERIFY2(shown.contains(QString::fromUtf8(text)), text);
        shot(QStringLiteral("settings.png"));

        // The format control is the session's.
        click(QStringLiteral("format:hls"));
        QTRY_COMPARE(m_line->context->session()->liveFormat(), QStringLiteral("hls"));

        // The bottom of the page, with the manual check's answer.
        click(QStringLiteral("settings:update"));
        // This test publishes no offer, so the manual check answers that the version is current.
        QTRY_VERIFY(texts().contains(QStringLiteral("Ya tienes la versión más reciente")));
        shot(QStringLiteral("settings_bottom_snack.png"));
    }

    // "Cerrar sesión" asks first; "Cancelar" leaves everything as it was,
    // the other button signs out.
    void logoutQuestion() {
        open();
        openSettings();
        click(QStringLiteral("settings:logout"));
        QTRY_VERIFY(texts().contains(QStringLiteral("Vas a salir de tu cuenta en esta computadora. Tus "
                                                    "perfiles y lo que estabas viendo se conservan.")));
        shot(QStringLiteral("settings_logout.png"));
        click(QStringLiteral("confirm:no"));
        // The logout sequence ends only after the dialog has given its answer, so this wait comes
        // before checking that the question is gone.
        QTRY_VERIFY(!settings()->loggingOut());
        QVERIFY(!texts().contains(QStringLiteral("Cancelar")));
        QCOMPARE(m_line->context->session()->state(), Session::loggedIn);

        click(QStringLiteral("settings:logout"));
        // The dialog opens some time after the click, and click() does not wait for its target.
        QTRY_VERIFY(shownItemNamed(m_view->contentItem(), QStringLiteral("confirm:yes")));
        click(QStringLiteral("confirm:yes"));
        QTRY_COMPARE(m_line->context->session()->state(), Session::loggedOut);
    }

    // Tab walks the page's controls; arrows move through the formats and
    // Enter chooses one.
    void keyboard() {
        open();
        openSettings();
        m_view->requestActivate();
        // Key events need an active window; without one, activeFocusItem() would not follow the
        // Tab presses below.
        QVERIFY(QTest::qWaitForWindowActive(m_view.get()));
        QQuickItem *hls = shownItemNamed(m_view->contentItem(), QStringLiteral("format:auto"));
        QVERIFY(hls);
        // Focus starts on the automatic format. The first Right moves to MPEG-TS and the second to
        // HLS, so Return has to leave the session on "hls".
        hls->forceActiveFocus(Qt::TabFocusReason);
        QTest::keyClick(m_view.get(), Qt::Key_Right);
        QTest::keyClick(m_view.get(), Qt::Key_Right);
        QTest::keyClick(m_view.get(), Qt::Key_Return);
        QTRY_COMPARE(m_line->context->session()->liveFormat(), QStringLiteral("hls"));
        QStringList walked;
        // Twelve presses are the limit, so the loop ends even if the button is never reached. It
        // stops at "Buscar actualizaciones", so finding the refresh button in the list as well
        // means Tab reached it on the way there.
        for (int i = 0; i < 12 && !walked.contains(QStringLiteral("Buscar actualizaciones")); ++i) {
            QTest::keyClick(m_view.get(), Qt::Key_Tab);
            if (QQuickItem *focused = m_view->activeFocusItem())
                walked << focused->property("text").toString();
        }
        QVERIFY2(walked.contains(QStringLiteral("Actualizar contenido ahora")), qPrintable(walked.join("|")));
        QVERIFY2(walked.contains(QStringLiteral("Buscar actualizaciones")), qPrintable(walked.join("|")));
        shot(QStringLiteral("settings_keyboard.png"));
    }

    // The shell offers a newer build as soon as the remote configuration
    // names one: the dialog, its download and its failure.
    void updateDialog() {
        TlsServer server;
        QVERIFY(server.ready());
        // The server pauses after 900000 of 2000000 bytes, which is 45%, so the progress text
        // stands still long enough to be checked and photographed.
        const QByteArray image(2000000, 'i');
        server.handler = [&](const QString &) {
            TlsServer::Reply r;
            r.pattern = image;
            r.holdAfter = 900000;
            return r;
        };
        QTemporaryDir tmp;
        // The download lands in a directory that is removed with the test. The opener is the
        // command "true", which succeeds without doing anything, and quitting is only counted, so
        // the test process keeps running.
        Updater::settings().tempDir = tmp.path();
        Updater::settings().opener = QStringLiteral("true");
        Updater::settings().quit = [this] { ++m_quits; };
        open();
        openSettings();
        // Can be created only after open(), because it needs the shell's controller, and must
        // exist before the offer is published.
        QSignalSpy offered(shell(), &ShellController::updateOffered);

        // The published digest is not computed from the image, so the download completes and is
        // then turned down, which leads to the failure text.
        offer(server.url(QStringLiteral("/MIRAVOTV.deb")), QString(64, QLatin1Char('0')));
        QTRY_VERIFY(texts().contains(QStringLiteral("Nueva versión 1.4.0")));
        QCOMPARE(offered.size(), 1);
        QVERIFY(texts().contains(QStringLiteral("Mejoras en la guía y en la búsqueda.")));
        QVERIFY(texts().contains(QStringLiteral("Más tarde")));
        shot(QStringLiteral("update_offer.png"));
        // Another change of the configuration while it is open shows no second dialog.
        emit m_line->context->remoteConfig()->changed();
        // Gives a second dialog time to appear, since the count would be 1 in any case right after
        // the signal.
        QTest::qWait(100);
        QCOMPARE(offered.size(), 1);
        // A click outside does not close it.
        QTest::mouseClick(m_view.get(), Qt::LeftButton, {}, QPoint(30, 30));
        QVERIFY(texts().contains(QStringLiteral("Nueva versión 1.4.0")));

        click(QStringLiteral("update:now"));
        QTRY_VERIFY(server.holding());
        QTRY_VERIFY(texts().contains(QStringLiteral("Descargando... 45%")));
        // The button for putting the update off disappears while the download runs and is back
        // after the failure, where it closes the dialog.
        QVERIFY(!texts().contains(QStringLiteral("Más tarde")));
        shot(QStringLiteral("update_downloading.png"));
        QTest::keyClick(m_view.get(), Qt::Key_Escape); // cannot be closed while it downloads
        // Lets the remaining 1100000 bytes through. The failure text can then appear only if the
        // dialog survived the Escape.
        server.release();
        QTRY_VERIFY(texts().contains(UpdateDialog::failureText));
        QVERIFY(texts().contains(QStringLiteral("Actualizar ahora")));
        // A failed update must leave the application running, so the hook has not been called.
        QCOMPARE(m_quits, 0);
        shot(QStringLiteral("update_failed.png"));

        click(QStringLiteral("update:later"));
        QTRY_VERIFY(!texts().contains(QStringLiteral("Nueva versión 1.4.0")));
        QTRY_VERIFY(!UpdateDialog::isOpen());
        // Drops the settings that refer to the temporary directory, which is deleted when this
        // function returns.
        Updater::resetForTest();
    }
};

QTEST_MAIN(TstSettingsView)
#include "tst_settings_view.moc"
