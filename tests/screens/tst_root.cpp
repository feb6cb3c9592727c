// The root's choice of top-level screen, with a shortened splash minimum.

#include <QLoggingCategory>
#include <QSignalSpy>
#include <QtTest>

#include "core/await.h"
#include "core/session.h"
#include "fake_services.h"
#include "screens/root_controller.h"

class TstRoot : public QObject {
    Q_OBJECT
private slots:
    void splashStaysForTheMinimum() {
        RootController::splashMinimumMs = 150;
        MemoryPreferences prefs;
        MemoryCredentials creds;
        prefs.values.insert("user", "u");
        prefs.values.insert("dns", "tv.example");
        creds.values.insert("pass", "p");
        Session session(nullptr, &prefs, &creds);
        RootController root;
        root.setSession(&session);
        QElapsedTimer shown;
        shown.start();
        awaitSync(session.init()); // restored long before the minimum
        QCOMPARE(session.state(), Session::loggedIn);
        QCOMPARE(root.screen(), RootController::Splash);
        QTRY_COMPARE_WITH_TIMEOUT(root.screen(), RootController::SignedIn, 2000);
        QVERIFY(shown.elapsed() >= 150);

        // Signing out shows the login screen; the minimum never applies again.
        awaitSync(session.logout());
        QCOMPARE(root.screen(), RootController::Login);
    }

    void loadingKeepsSplash() {
        RootController::splashMinimumMs = 10;
        MemoryPreferences prefs;
        Session session(nullptr, &prefs, nullptr);
        RootController root;
        root.setSession(&session);
        QTest::qWait(50);
        QCOMPARE(root.screen(), RootController::Splash); // state still loading
        awaitSync(session.init());
        QCOMPARE(root.screen(), RootController::Login);
    }

    void timerAfterRootIsGoneDoesNothing() {
        // The root names each screen it reaches on its own log category, so a
        // splash timer or a session signal that still reached a deleted root
        // would show there (or crash).
        static QStringList seen;
        seen.clear();
        QLoggingCategory::setFilterRules("miravo.root.info=true");
        const auto previous =
            qInstallMessageHandler([](QtMsgType, const QMessageLogContext &context, const QString &text) {
                if (context.category && qstrcmp(context.category, "miravo.root") == 0) seen << text;
            });
        RootController::splashMinimumMs = 20;
        MemoryPreferences prefs;
        MemoryCredentials creds;
        prefs.values.insert("user", "u");
        prefs.values.insert("dns", "tv.example");
        creds.values.insert("pass", "p");
        Session session(nullptr, &prefs, &creds);
        awaitSync(session.init());
        QCOMPARE(session.state(), Session::loggedIn);
        {
            // A root that stays is moved on by its timer: the log shows it.
            RootController root;
            root.setSession(&session);
            QTRY_VERIFY_WITH_TIMEOUT(seen.contains("screen: signed-in"), 2000);
        }
        seen.clear();

        auto *root = new RootController;
        root->setSession(&session);
        delete root;
        QTest::qWait(100); // five times the splash minimum
        awaitSync(session.logout());
        qInstallMessageHandler(previous);
        QLoggingCategory::setFilterRules(QString());
        QVERIFY2(seen.isEmpty(), qPrintable(seen.join("; ")));
    }
};

QTEST_GUILESS_MAIN(TstRoot)
#include "tst_root.moc"
