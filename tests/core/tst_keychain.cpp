// The real credential store: the Secret Service of a private D-Bus session
// (gnome-keyring), as the test command sets it up.

#include <QCoroTask>
#include <QtTest>

#include "core/await.h"

#include "core/keychain_credential_store.h"

class TstKeychain : public QObject {
    Q_OBJECT
private slots:
    void roundTrip() {
        if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
            QSKIP("no D-Bus session: run through scripts/test.sh");
        KeychainCredentialStore store(QStringLiteral("Miravo TV (tests)"));
        QVERIFY(awaitSync(store.write("pass", QStringLiteral("clave con espacios/ñ"))));
        const auto found = awaitSync(store.read("pass"));
        QCOMPARE(int(found.status), int(CredentialStore::Status::Found));
        QCOMPARE(found.value, QStringLiteral("clave con espacios/ñ"));
        QVERIFY(awaitSync(store.remove("pass")));
        QCOMPARE(int(awaitSync(store.read("pass")).status), int(CredentialStore::Status::NotFound));
        QVERIFY(awaitSync(store.remove("pass"))); // removing nothing is fine
    }
};

QTEST_GUILESS_MAIN(TstKeychain)
#include "tst_keychain.moc"
