// The signed-in area against the demo line, in a real window: sign in,
// choose a profile, the shell waits for the real catalogue, the expiry notice
// of a line that ends in two days, and a kids profile's sidebar. Window grabs
// are saved under $MIRAVO_SHOTS.

#include <QDir>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickView>
#include <QtTest>

#include "core/app_context.h"
#include "core/await.h"
#include "core/catalog.h"
#include "core/debug_log.h"
#include "core/profile_store.h"
#include "core/remote_config.h"
#include "core/session.h"
#include "demo_line.h"
#include "fake_services.h"
#include "quick_items.h"
#include "screens/shell_controller.h"

extern void qml_register_types_Miravo();

class TstShellDemo : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_shots;

    void shot(QQuickView &view, const QString &name) {
        QTest::qWait(500);
        QVERIFY(view.grabWindow().save(m_shots + QLatin1Char('/') + name));
    }

private slots:
    void initTestCase() {
        DebugLog::setSink([](const QString &) {});
        QQuickStyle::setStyle(QStringLiteral("Material"));
        qml_register_types_Miravo();
        m_shots = qEnvironmentVariable("MIRAVO_SHOTS", QDir::tempPath());
        QDir().mkpath(m_shots);
    }
    void cleanupTestCase() { DebugLog::setSink(nullptr); }

    void signedInAreaOnTheDemoLine() {
        DemoLine demo(m_dir.filePath("panel"), {"--exp-days", "2"});
        QVERIFY(demo.waitReady(false));
        MemoryPreferences prefs;
        MemoryCredentials creds;
        AppContext app(&prefs, &creds, demo.panel);
        app.catalog()->setCacheRoot(m_dir.filePath("cache"));
        awaitSync(app.remoteConfig()->refresh(true));
        awaitSync(app.session()->init());
        awaitSync(app.session()->login("demo", "demo"));
        QCOMPARE(app.session()->state(), Session::loggedIn);

        QQuickView view;
        view.engine()->addImportPath(QStringLiteral("qrc:/"));
        view.setInitialProperties({{QStringLiteral("context"), QVariant::fromValue(&app)}});
        view.setResizeMode(QQuickView::SizeRootObjectToView);
        view.resize(1600, 900);
        view.setColor(QColor(0x03, 0x0A, 0x1F));
        view.setSource(QUrl(QStringLiteral("qrc:/Miravo/screens/SignedInPage.qml")));
        QVERIFY2(view.rootObject(),
                 qPrintable(view.errors().isEmpty() ? QString() : view.errors().first().toString()));
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));

        // The profiles screen first; choosing the line's main profile opens the shell.
        ProfileStore *store = app.profiles();
        QTRY_VERIFY_WITH_TIMEOUT(shownTexts(view.contentItem()).contains(QStringLiteral("Principal")), 20000);
        const QList<Profile> profiles = awaitSync(store->loadProfiles());
        auto find = [&](bool kid) {
            for (const Profile &p : profiles)
                if (p.kid == kid) return p;
            return Profile();
        };
        awaitSync(store->select(find(false)));
        QTRY_VERIFY_WITH_TIMEOUT(controllerIn<ShellController>(view.contentItem()), 10000);
        ShellController *shell = controllerIn<ShellController>(view.contentItem());

        // The line ends in two days: the notice comes up over the shell.
        QTRY_VERIFY_WITH_TIMEOUT(
            shownTexts(view.contentItem()).contains(QStringLiteral("Su cuenta vence en 2 días")), 20000);
        QTRY_COMPARE_WITH_TIMEOUT(shell->contentState(), ShellController::Pages, 120000);
        shot(view, QStringLiteral("demo_expiry_notice.png"));
        QTest::keyClick(&view, Qt::Key_Escape);
        QTRY_VERIFY(!shownTexts(view.contentItem()).contains(QStringLiteral("Su cuenta vence en 2 días")));
        QVERIFY(shownTexts(view.contentItem()).contains(QStringLiteral("Principal")));
        shot(view, QStringLiteral("demo_shell.png"));

        // A kids profile: the catalogue is filtered and the sidebar loses two sections.
        const int movies = app.catalog()->movies().size();
        shell->go(6);
        awaitSync(store->select(find(true)));
        QCOMPARE(shell->current(), 0);
        QTRY_VERIFY(shownTexts(view.contentItem()).contains(QStringLiteral("NIÑOS")));
        QVERIFY(!shownTexts(view.contentItem()).contains(QStringLiteral("Ajustes")));
        QTRY_VERIFY(app.catalog()->movies().size() < movies);
        shot(view, QStringLiteral("demo_shell_kids.png"));
    }
};

QTEST_MAIN(TstShellDemo)
#include "tst_shell_demo.moc"
