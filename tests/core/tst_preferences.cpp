// The preference file: changes gathered and written off the caller's
// thread, nothing lost at the end of the run, and the file QSettings wrote
// for older versions read and kept as it was.

#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include "core/settings_store.h"

class TstPreferences : public QObject {
    Q_OBJECT

private slots:
    void changesAreGatheredIntoOneWrite() {
        QTemporaryDir dir;
        const QString path = dir.filePath("preferences.ini");
        SettingsPreferenceStore prefs(path);
        prefs.setWriteDelay(std::chrono::milliseconds(50));
        for (int i = 0; i < 500; ++i) {
            prefs.setValue(QStringLiteral("livefav_x"), QStringLiteral("[%1]").arg(i));
            QCOMPARE(prefs.value("livefav_x").toString(), QStringLiteral("[%1]").arg(i)); // seen at once
        }
        QVERIFY(!QFile::exists(path)); // nothing written while the changes come
        QTRY_COMPARE(QSettings(path, QSettings::IniFormat).value("livefav_x").toString(),
                     QStringLiteral("[499]"));
        QVERIFY(!QFile::exists(path + ".new"));
    }

    void nothingIsLostAtTheEnd() {
        QTemporaryDir dir;
        const QString path = dir.filePath("preferences.ini");
        {
            SettingsPreferenceStore prefs(path);
            prefs.setWriteDelay(std::chrono::hours(1));
            prefs.setValue("volume", 70);
            prefs.setValues({{"pf_id", 3}, {"pf_name", QStringLiteral("Ana")}});
            prefs.flush(); // a sign-out: written now, not waited for
            prefs.setValue("lastep_x", QStringLiteral("{}"));
            prefs.remove("pf_name");
        } // the end of the run waits for every write
        SettingsPreferenceStore again(path);
        QCOMPARE(again.getInt("volume"), std::optional<qint64>(70));
        QCOMPARE(again.getInt("pf_id"), std::optional<qint64>(3));
        QCOMPARE(again.getString("lastep_x"), std::optional<QString>(QStringLiteral("{}")));
        QVERIFY(!again.contains("pf_name"));
    }

    // A file written by QSettings (older versions, or a write stopped before
    // its rename, which leaves it whole) reads as it was, and every value
    // survives the next write with its type.
    void olderFilesReadAndKept() {
        QTemporaryDir dir;
        const QString path = dir.filePath("preferences.ini");
        const QString info = QStringLiteral(R"({"status":"Active","message":"a=b; c\\d ñ"})");
        {
            QSettings old(path, QSettings::IniFormat);
            old.setValue("user_info", info);
            old.setValue("volume", 55);
            old.setValue("pf_kid", true);
            old.setValue("multi_ch_0", 1234567890123LL);
        }
        QFile leftover(path + ".new");
        QVERIFY(leftover.open(QIODevice::WriteOnly));
        leftover.write("[General]\nvolume=1\n");
        leftover.close();
        {
            SettingsPreferenceStore prefs(path);
            QCOMPARE(prefs.getString("user_info"), std::optional<QString>(info));
            QCOMPARE(prefs.getInt("volume"), std::optional<qint64>(55));
            QCOMPARE(prefs.getBool("pf_kid"), std::optional<bool>(true));
            prefs.setValue("dns", QStringLiteral("http://tv.test:8080"));
        }
        QSettings after(path, QSettings::IniFormat);
        QCOMPARE(after.value("user_info").toString(), info);
        QCOMPARE(after.value("volume").toInt(), 55);
        QCOMPARE(after.value("pf_kid").toBool(), true);
        QCOMPARE(after.value("multi_ch_0").toLongLong(), 1234567890123LL);
        QCOMPARE(after.value("dns").toString(), QStringLiteral("http://tv.test:8080"));
    }
};

QTEST_GUILESS_MAIN(TstPreferences)
#include "tst_preferences.moc"
