// The root's choice of top-level screen, with a shortened splash minimum.

#include <QSignalSpy>
#include <QtTest>

#include "core/await.h"
#include "core/session.h"
#include "fake_services.h"
#include "screens/root.h"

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
        RootController::splashMinimumMs = 20;
        auto *root = new RootController;
        delete root;
        QTest::qWait(60); // would crash if the timer outlived its root
    }
};

QTEST_GUILESS_MAIN(TstRoot)
#include "tst_root.moc"
