// The preference file: changes gathered and written off the caller's
// thread, nothing lost at the end of the run, the file QSettings wrote for
// older versions read and kept as it was, the owner alone able to read it,
// and documents kept in files of their own.

#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>
#include <sys/stat.h>

#include "core/private_files.h"
#include "core/settings_preference_store.h"

namespace {
int modeOf(const QString &path) {
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0) return -1;
    return int(st.st_mode & 07777);
}
// Puts environment variables back as they were when it goes.
struct EnvironmentKept {
    QList<std::pair<const char *, std::optional<QByteArray>>> saved;
    EnvironmentKept(std::initializer_list<const char *> names) {
        for (const char *n : names)
            saved.append({n, qEnvironmentVariableIsSet(n) ? std::optional(qgetenv(n)) : std::nullopt});
    }
    ~EnvironmentKept() {
        for (const auto &[n, v] : saved)
            v ? qputenv(n, *v) : qunsetenv(n);
    }
};
// Tells whether a file was replaced since `before` was taken.
ino_t inodeOf(const QString &path) {
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : 0;
}
} // namespace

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

    // The values hold account and PIN hashes: the file and the folder it is
    // made in are the owner's alone, however open the process's umask is.
    void onlyTheOwnerReads() {
        QTemporaryDir dir;
        const QString folder = dir.filePath("config/MiravoTV");
        const QString path = folder + "/preferences.ini";
        const mode_t oldMask = ::umask(0);
        {
            SettingsPreferenceStore prefs(path);
            prefs.setValue("pf_hash", QStringLiteral("abc"));
            QVERIFY(prefs.waitForWrites());
            QVERIFY(prefs.setDocument("remote_config", QStringLiteral("{}")));
        }
        ::umask(oldMask);
        QCOMPARE(modeOf(folder), 0700);
        QCOMPARE(modeOf(path), 0600);
        QCOMPARE(modeOf(folder + "/remote_config.json"), 0600);
    }

    // A document lives in its own file, rewritten only when its text
    // changes and never with the values; a copy an older version kept among
    // the values is read once and moved there.
    void documentsLiveApart() {
        QTemporaryDir dir;
        const QString path = dir.filePath("preferences.ini");
        const QString old = QStringLiteral("{\"windows\":{\"dns\":\"old.test\"}}");
        {
            QSettings older(path, QSettings::IniFormat);
            older.setValue("remote_config", old);
            older.setValue("volume", 40);
        }
        const QString file = dir.filePath("remote_config.json");
        {
            SettingsPreferenceStore prefs(path);
            QCOMPARE(prefs.document("remote_config"), std::optional<QString>(old));
            QVERIFY(!prefs.contains("remote_config"));
            QVERIFY(prefs.waitForWrites());
        }
        QVERIFY(!QSettings(path, QSettings::IniFormat).contains("remote_config"));
        QCOMPARE(QSettings(path, QSettings::IniFormat).value("volume").toInt(), 40);

        SettingsPreferenceStore prefs(path);
        QCOMPARE(prefs.document("remote_config"), std::optional<QString>(old));
        const QString fresh = QStringLiteral("{\"windows\":{\"dns\":\"new.test\"}}");
        const ino_t before = inodeOf(file);
        QVERIFY(prefs.setDocument("remote_config", old)); // the same text: left as it is
        QCOMPARE(inodeOf(file), before);
        QVERIFY(prefs.setDocument("remote_config", fresh));
        QVERIFY(inodeOf(file) != before);
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromUtf8(f.readAll()), fresh);
        prefs.setValue("volume", 41);
        QVERIFY(prefs.waitForWrites());
        QVERIFY(!QSettings(path, QSettings::IniFormat).contains("remote_config"));
        QVERIFY(!QFile::exists(file + ".new"));
    }

    // The app's folders are closed to others at start-up, an older
    // version's open ones included; the user's base folders are left alone.
    void appFoldersClosed() {
        QTemporaryDir home;
        const EnvironmentKept kept{"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"};
        qputenv("XDG_CONFIG_HOME", home.filePath("config").toUtf8());
        qputenv("XDG_DATA_HOME", home.filePath("data").toUtf8());
        qputenv("XDG_CACHE_HOME", home.filePath("cache").toUtf8());
        QVERIFY(QDir().mkpath(home.filePath("config")));
        QFile::setPermissions(home.filePath("config"), QFile::Permissions(0x7755));
        const QString configDir = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
        QVERIFY(QDir().mkpath(configDir));
        QFile::setPermissions(configDir, QFile::Permissions(0x7755)); // as an older version left it
        PrivateFiles::secureAppFolders();
        const QStringList dirs = {configDir,
                                  QStandardPaths::writableLocation(QStandardPaths::AppDataLocation),
                                  QStandardPaths::writableLocation(QStandardPaths::CacheLocation)};
        for (const QString &d : dirs) {
            QVERIFY2(d.startsWith(home.path()), qPrintable(d));
            QCOMPARE(modeOf(d), 0700);
        }
        QCOMPARE(modeOf(home.filePath("config")), 0755);
    }
};

QTEST_GUILESS_MAIN(TstPreferences)
#include "tst_preferences.moc"
