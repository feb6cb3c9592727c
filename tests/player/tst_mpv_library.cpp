// The player without its library: the engine says why, the player shows it,
// nothing crashes. The process opens a library name that does not exist.

#include <QtTest>

#include "core/await.h"
#include "core/motor.h"
#include "core/mpv_library.h"
#include "screens/player_controller.h"

namespace {
const QByteArray missingName = "libmiravo-no-such-player.so.9";
}

class TstMpvLibrary : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { MpvLibrary::useName(missingName); }

    // A file that is not there, and one that is there but is not the
    // player library: neither is taken, and each says why.
    void unusableLibraryIsRefused_data() {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<QString>("reason");
        QTest::newRow("missing") << missingName << QString::fromLatin1(missingName);
        QTest::newRow("another library") << QByteArray("libz.so.1") << QStringLiteral("mpv_");
    }
    void unusableLibraryIsRefused() {
        QFETCH(QByteArray, name);
        QFETCH(QString, reason);
        const MpvLibrary library(name);
        QVERIFY(!library.isLoaded());
        QVERIFY2(library.failure().contains(reason), qPrintable(library.failure()));
    }

    void engineWithoutLibraryFailsEveryOperation() {
        QCOMPARE(MpvLibrary::get(), nullptr);
        Motor motor(PlayerConfig::preview());
        QVERIFY(motor.isDisposed());
        QCOMPARE(motor.unavailable(), MpvLibrary::unavailableMessage);
        QVERIFY(motor.core() == nullptr);
        QCOMPARE(motor.propertyText(QStringLiteral("volume")), QString());
        const auto fails = [&motor](QCoro::Task<> task) {
            try {
                awaitSync(std::move(task));
            } catch (const EngineUnavailable &e) {
                return e.message() == MpvLibrary::unavailableMessage;
            }
            return false;
        };
        QVERIFY(fails(motor.open(QStringLiteral("http://127.0.0.1:9/a.ts"))));
        QVERIFY(fails(motor.play()));
        QVERIFY(fails(motor.seek(std::chrono::seconds(5))));
        QVERIFY(fails(motor.setMpvProperty(QStringLiteral("volume"), QStringLiteral("50"))));
        motor.attachSurface();
        motor.dispose();
    }

    // The full-window player opens its item on an engine of its own and
    // shows the message in its error view instead of waiting for a picture.
    void playerShowsWhyItCannotPlay_data() {
        QTest::addColumn<bool>("live");
        QTest::newRow("film") << false;
        QTest::newRow("channel") << true;
    }
    void playerShowsWhyItCannotPlay() {
        QFETCH(bool, live);
        PlayItem item;
        item.title = QStringLiteral("Canal");
        item.url = QStringLiteral("http://127.0.0.1:9/a.ts");
        item.live = live;
        PlayerController player({item}, 0, {}, PlayerEnv{});
        QTRY_COMPARE(player.errorMessage(), MpvLibrary::unavailableMessage);
        QVERIFY(!player.started());
        player.retry();
        QTRY_COMPARE(player.errorMessage(), MpvLibrary::unavailableMessage);
    }
};

QTEST_MAIN(TstMpvLibrary)
#include "tst_mpv_library.moc"
