// The updater against a local HTTPS server whose certificate the test
// trusts: which offers are taken and from which block, the download with its
// progress, digest, failures and redirects, the private folder it lands in,
// the dialog's states, handing the image to the installer, and a large image
// that never sits in memory.

#include <QCryptographicHash>
#include <QDirIterator>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
#include <sys/stat.h>

#include "core/app_config.h"
#include "core/await.h"
#include "core/debug_log.h"
#include "core/native_services.h"
#include "core/updater.h"
#include "raw_http.h"
#include "tls_server.h"
#include "widgets/update_dialog.h"

namespace {

// Takes updates through their whole path against servers inside the test process: a manifest block
// becomes an offer, the offer a downloaded file, and the file the argument of a small script that
// plays the installer. The dialog cases take the same path through UpdateDialog. The updater's
// settings, the registered app info and the log sink are shared by the process, so init() resets
// the updater and sets up a new folder, opener and counters for each row. The test certificate
// must be trusted before any download, which initTestCase() sees to. The class here supplies the
// running build number, which a test may change.
class FixedAppInfo : public AppInfo {
public:
    QString code = QStringLiteral("5");
    QString versionName() const override { return QStringLiteral("1.4.0"); }
    QString versionCode() const override { return code; }
    QString osVersion() const override { return QStringLiteral("Debian"); }
};

// Offers are compared with this address by host alone: it names no port, yet links with a port on
// the same host are accepted.
const QString kPanel = QStringLiteral("https://127.0.0.1/panel");

// Builds the block for one platform. An empty digest or empty notes leave their key out
// altogether, so "no digest" means a missing field and not an empty one.
Json manifest(qint64 code, const QString &url, const QString &sha = {}, const QString &notes = {}) {
    Json mac = Json::object();
    mac["versionCode"] = code;
    mac["versionName"] = "2.0.0";
    mac["url"] = url.toStdString();
    if (!sha.isEmpty()) mac["sha256"] = sha.toStdString();
    if (!notes.isEmpty()) mac["notes"] = notes.toStdString();
    return mac;
}

// toHex() gives lower case, the form in which an offer keeps its digest.
QString sha256Hex(const QByteArray &bytes) {
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// A memory figure of this process from /proc ("VmHWM": the peak resident
// size since the last reset; "VmRSS": now), in bytes.
qint64 residentFigure(const QByteArray &key) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return -1;
    // Read in one go because files under /proc report a size of 0, which makes a loop on atEnd()
    // stop at once. A line such as "VmRSS: 12345 kB" is cut after the colon, trimmed and split;
    // 12345 times 1024 gives 12641280 bytes.
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith(key + ':'))
            return line.mid(key.size() + 1).trimmed().split(' ').first().toLongLong() * 1024;
    return -1;
}

// Everything under `dir`, folders and files, relative to it.
QStringList entriesUnder(const QString &dir) {
    QStringList out;
    // Hidden and system entries are included so that dot files and broken links left behind are
    // seen too. A folder that does not exist gives an empty list.
    QDirIterator it(dir, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        out << QDir(dir).relativeFilePath(it.next());
    // The iterator promises no order. Sorting puts a folder right before its contents, as the
    // download test expects.
    out.sort();
    return out;
}

// The permission bits of a path as the system has them.
int modeOf(const QString &path) {
    struct stat st {};
    // lstat() reports on a link itself and not on its target. The result -1 can never equal a real
    // mode, so a missing path fails the comparison.
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0) return -1;
    // Drops the file type and keeps the permission and special bits: a private folder's 040700
    // becomes 0700.
    return int(st.st_mode & 07777);
}

// Writing 5 to this file makes the kernel lower VmHWM to the present resident size. If it cannot
// be opened the older peak stays, which only makes the memory check stricter.
void resetPeakResident() {
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly)) clear.write("5");
}

} // namespace

class TstUpdater : public QObject {
    Q_OBJECT

    FixedAppInfo m_info;
    QTemporaryDir m_tmp;
    QStringList m_log;
    QStringList m_opened; // what the stand-in opener was given, one run per entry
    // Counts calls to the replaced quit function, so "the app quits" can be checked without ending
    // the test.
    int m_quits = 0;
    // Never reset, so each row gets a folder name not used before: tmp1, tmp2 and so on.
    int m_round = 0;
    QString m_opener;

    // Writes a script and makes it the updater's opener. The file is rewritten on each call,
    // closed so that its text is complete on disk, and only then made executable.
    void useOpener(const QString &body) {
        m_opener = m_tmp.filePath(QStringLiteral("opener.sh"));
        QFile script(m_opener);
        QVERIFY(script.open(QIODevice::WriteOnly | QIODevice::Truncate));
        script.write("#!/bin/sh\n");
        script.write(body.toUtf8());
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        Updater::settings().opener = m_opener;
    }
    // One entry per argument, as the script from init() prints them. An empty list means that the
    // opener has not run.
    QStringList openedArguments() const {
        QFile f(m_tmp.filePath(QStringLiteral("opened.txt")));
        if (!f.open(QIODevice::ReadOnly)) return {};
        return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

private slots:
    void initTestCase() {
        // Without a certificate no server here can work. A failure in this function keeps the
        // other tests from running.
        QVERIFY(!TlsServer::certDir().isEmpty());
        QCOMPARE(AppConfig::trustCertificates(TlsServer::certFile()), 1);
        NativeServices::registerAppInfo(&m_info);
        DebugLog::setSink([this](const QString &line) { m_log << line; });
    }
    void cleanupTestCase() {
        DebugLog::setSink(nullptr);
        NativeServices::registerAppInfo(nullptr);
    }
    void init() {
        // The reset comes first, since values assigned before it could be lost. It also forgets
        // the remembered build number.
        Updater::resetForTest();
        Updater::settings().tempDir = m_tmp.filePath(QStringLiteral("tmp%1").arg(++m_round));
        Updater::settings().quit = [this] { ++m_quits; };
        QFile::remove(m_tmp.filePath(QStringLiteral("opened.txt")));
        // arg() fills in only %1; %s is left for the shell's printf, which repeats its format for
        // each argument and so writes one per line.
        useOpener(QStringLiteral("printf '%s\\n' \"$@\" > '%1'\n")
                      .arg(m_tmp.filePath(QStringLiteral("opened.txt"))));
        m_quits = 0;
        m_log.clear();
        // currentVersion() changes this number, and the offers made through check() count on 5.
        m_info.code = QStringLiteral("5");
    }

    // Only a newer build on https at the panel's own host is offered; a
    // broken manifest offers nothing.
    void offer_data() {
        QTest::addColumn<QByteArray>("mac");
        QTest::addColumn<bool>("offered");
        // The valid address shared by the rows that vary only the build number, so a refusal there
        // is due to the number.
        const QByteArray good = "\"url\":\"https://127.0.0.1/d/MIRAVOTV.dmg\"";
        QTest::newRow("newer build") << "{\"versionCode\":6," + good + "}" << true;
        // A build number written as text counts like a number.
        QTest::newRow("code as text") << "{\"versionCode\":\"6\"," + good + "}" << true;
        // The code must be greater than the running 5; an equal one is refused, or the app would
        // offer its own version.
        QTest::newRow("same build") << "{\"versionCode\":5," + good + "}" << false;
        QTest::newRow("older build") << "{\"versionCode\":4," + good + "}" << false;
        QTest::newRow("no code") << "{" + good + "}" << false;
        QTest::newRow("no url") << QByteArray("{\"versionCode\":9}") << false;
        QTest::newRow("http") << QByteArray("{\"versionCode\":9,\"url\":\"http://127.0.0.1/d/x.dmg\"}")
                              << false;
        QTest::newRow("other host")
            << QByteArray("{\"versionCode\":9,\"url\":\"https://updates.example.org/x.dmg\"}") << false;
        // The panel's host appears only in the path here, so a search through the whole text would
        // wrongly accept it.
        QTest::newRow("host in the path")
            << QByteArray("{\"versionCode\":9,\"url\":\"https://evil.example/127.0.0.1/x.dmg\"}") << false;
        QTest::newRow("not a url") << QByteArray("{\"versionCode\":9,\"url\":\"https://[::1\"}") << false;
        QTest::newRow("block not an object") << QByteArray("[1,2]") << false;
    }
    void offer() {
        QFETCH(QByteArray, mac);
        QFETCH(bool, offered);
        // Dereferenced without a check because every row is valid JSON; what is broken in some of
        // them is the content.
        const Json block = *parseJson(mac);
        QCOMPARE(Updater::offer(block, kPanel, 5).has_value(), offered);
    }

    // The manifest's fields reach the offer; the digest in lower case.
    void offerCarriesTheManifest() {
        // The panel's address has no port and this one does. The offer is still made, and the port
        // must arrive unchanged.
        const QString url = QStringLiteral("https://127.0.0.1:8443/d/MIRAVOTV.dmg");
        // check() takes the running build from the registered app info, which init() has set to 5,
        // so 6 is newer.
        const auto info =
            awaitSync(Updater::check(manifest(6, url, QStringLiteral("ABCDEF01"), "Mejoras"), kPanel));
        QVERIFY(info);
        QCOMPARE(*info, (UpdateInfo{6, QStringLiteral("2.0.0"), url, QStringLiteral("Mejoras"),
                                    QStringLiteral("abcdef01")}));
    }

    // The running build number comes from the app's information, once per run.
    void currentVersion_data() {
        QTest::addColumn<QString>("code");
        QTest::addColumn<qint64>("expected");
        QTest::newRow("number") << "12" << qint64(12);
        QTest::newRow("spaces") << " 7 " << qint64(7);
        // Text that is not a whole number gives 0 and no error.
        QTest::newRow("not a number") << "1.2.3" << qint64(0);
    }
    void currentVersion() {
        QFETCH(QString, code);
        QFETCH(qint64, expected);
        m_info.code = code;
        QCOMPARE(awaitSync(Updater::currentVersion()), expected);
        // The first answer is remembered until resetForTest(), so the new value must have no
        // effect in the same run.
        m_info.code = QStringLiteral("99");
        QCOMPARE(awaitSync(Updater::currentVersion()), expected);
        QCOMPARE(awaitSync(Updater::currentVersionName()), QStringLiteral("1.4.0"));
    }

    // In the error column "*" accepts any message and other text must match exactly. A breakAfter
    // of -1 means the connection is not cut; 300000 cuts it before half of the 700000 bytes.
    void download_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("declareLength");
        QTest::addColumn<qint64>("breakAfter");
        QTest::addColumn<bool>("silent");
        QTest::addColumn<QString>("digest"); // right, upper, wrong, none
        QTest::addColumn<QString>("error");  // empty: the download succeeds
        QTest::newRow("declared size, digest") << 200 << true << qint64(-1) << false << "right"
                                               << "";
        QTest::newRow("upper-case digest") << 200 << true << qint64(-1) << false << "upper"
                                           << "";
        QTest::newRow("no digest") << 200 << true << qint64(-1) << false << "none"
                                   << "";
        QTest::newRow("no declared size") << 200 << false << qint64(-1) << false << "right"
                                          << "";
        QTest::newRow("wrong digest") << 200 << true << qint64(-1) << false << "wrong"
                                      << "El archivo descargado no coincide";
        QTest::newRow("not found") << 404 << true << qint64(-1) << false << "right"
                                   << "HTTP 404";
        QTest::newRow("broken halfway") << 200 << true << qint64(300000) << false << "none"
                                        << "*";
        QTest::newRow("no answer") << 200 << true << qint64(-1) << true << "none"
                                   << "tiempo de espera agotado";
    }
    void download() {
        QFETCH(int, status);
        QFETCH(bool, declareLength);
        QFETCH(qint64, breakAfter);
        QFETCH(bool, silent);
        QFETCH(QString, digest);
        QFETCH(QString, error);
        // Shortens the wait for an answer, so that the silent row ends after half a second.
        Updater::settings().firstByteTimeout = std::chrono::milliseconds(500);
        QByteArray body(700000, Qt::Uninitialized);
        // The first term repeats every 256 bytes, so the second shifts it every 1000: bytes 0 and
        // 256 are both 0, while byte 1024 is 1. Blocks lost or swapped on the way would therefore
        // show.
        for (int i = 0; i < body.size(); ++i)
            body[i] = char((i * 7 + i / 1000) & 0xff);

        TlsServer server;
        QVERIFY(server.ready());
        server.handler = [&](const QString &) {
            TlsServer::Reply r;
            r.status = status;
            r.pattern = body;
            r.declareLength = declareLength;
            r.breakAfter = breakAfter;
            r.silent = silent;
            return r;
        };
        // The wrong digest is well formed but belongs to other bytes, so the mismatch can come to
        // light only once the image has been read.
        QString sha = digest == "right"   ? sha256Hex(body)
                      : digest == "upper" ? sha256Hex(body).toUpper()
                      : digest == "wrong" ? sha256Hex("something else")
                                          : QString();
        const auto info = Updater::offer(manifest(6, server.url("/d/MIRAVOTV.dmg"), sha), kPanel, 5);
        QVERIFY(info);
        const QString root = Updater::settings().tempDir;
        // What an earlier download left behind is cleared by the next one.
        QVERIFY(QDir().mkpath(root + QStringLiteral("/update-old")));
        QFile old(root + QStringLiteral("/update-old/MIRAVOTV-Linux-5.deb"));
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("old");
        old.close();

        QList<double> progress;
        QString failure;
        QString file;
        // A failure is kept as text so that both kinds of row can go on to the shared check of the
        // request count.
        try {
            file = awaitSync(Updater::download(*info, [&](double p) { progress << p; }));
        } catch (const UpdateError &e) {
            failure = e.message();
        }
        // One request in every row: a failed download is not tried again by itself.
        QCOMPARE(server.requests("/d/MIRAVOTV.dmg"), 1);
        if (error.isEmpty()) {
            QCOMPARE(failure, QString());
            // The image lies alone in a new folder that only the viewer can enter.
            const QString folder = QFileInfo(file).path();
            // The new folder lies directly in the configured one, and its name is not fixed, so it
            // is taken from the result.
            QCOMPARE(QFileInfo(folder).path(), root);
            QCOMPARE(modeOf(folder), 0700);
            QCOMPARE(QFileInfo(file).fileName(), Updater::imageName(*info));
            // The exact list shows two things at once: update-old is gone, and no partial or
            // helper file lies next to the image.
            QCOMPARE(entriesUnder(root),
                     (QStringList{QFileInfo(folder).fileName(),
                                  QFileInfo(folder).fileName() + '/' + Updater::imageName(*info)}));
            QFile got(file);
            QVERIFY(got.open(QIODevice::ReadOnly));
            QCOMPARE(got.readAll(), body);
            // Needed for the row without a size, because all_of() on an empty list is true.
            QVERIFY(!progress.isEmpty());
            if (declareLength) {
                // With a known size the fractions never go back and end at exactly 1. Without one
                // every report is -1, for "unknown".
                QVERIFY(std::is_sorted(progress.begin(), progress.end()));
                QCOMPARE(progress.last(), 1.0);
            } else {
                QVERIFY(std::all_of(progress.begin(), progress.end(), [](double p) { return p == -1; }));
            }
        } else {
            if (error != "*") QCOMPARE(failure, error);
            QVERIFY(!failure.isEmpty());
            // A failed download leaves nothing behind.
            QCOMPARE(entriesUnder(root), QStringList());
        }
    }

    // A redirect on the panel's own origin is followed; one off the panel's
    // host, down to http or to another port is not, even where the same image
    // would be served, and leaves nothing behind.
    void redirects_data() {
        QTest::addColumn<QString>("target");
        QTest::addColumn<bool>("followed");
        QTest::newRow("same origin") << "same" << true;
        QTest::newRow("another host") << "https-localhost" << false;
        QTest::newRow("http") << "http" << false;
        QTest::newRow("another port") << "https-port" << false;
    }
    void redirects() {
        QFETCH(QString, target);
        QFETCH(bool, followed);
        const QByteArray body(100000, 'r');
        TlsServer server, otherPort;
        RawHttp plain;
        QVERIFY(server.ready() && otherPort.ready());
        // Serves both TLS servers: /d/x.dmg redirects and any other path gives the image. A
        // redirect followed by mistake would thus succeed and be counted, not fail for some other
        // reason.
        auto serveImage = [&](const QString &path) {
            TlsServer::Reply r;
            if (path == QLatin1String("/d/x.dmg")) {
                r.status = 302;
                // "localhost" reaches the same server and port under another name, so in that row
                // only the host differs.
                r.location = target == "same" ? server.url("/image.dmg").toUtf8()
                             : target == "https-localhost"
                                 ? server.url("/image.dmg").replace("127.0.0.1", "localhost").toUtf8()
                             : target == "http" ? (plain.base() + QStringLiteral("/image.dmg")).toUtf8()
                                                : otherPort.url("/image.dmg").toUtf8();
            } else {
                r.pattern = body;
            }
            return r;
        };
        server.handler = serveImage;
        otherPort.handler = serveImage;
        // The plain HTTP server has the same image ready too, so only the updater's own rule can
        // stop that row.
        plain.handler = [&](const QUrl &, const QByteArray &) {
            return RawHttp::Reply{"HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(body.size()) +
                                  "\r\nConnection: close\r\n\r\n" + body};
        };
        // The digest matches the image, which leaves the redirect as the only possible reason for
        // a refusal.
        const auto info = Updater::offer(manifest(6, server.url("/d/x.dmg"), sha256Hex(body)), kPanel, 5);
        QVERIFY(info);
        QString file;
        // The error is dropped on purpose: the outcome is read from the request counters and from
        // the file name, which stays empty on failure.
        try {
            file = awaitSync(Updater::download(*info, nullptr));
        } catch (const UpdateError &) {
        }
        QCOMPARE(server.requests("/d/x.dmg"), 1);
        // Summed over all three servers, so a fetch from the wrong one is noticed as well.
        const int fetched =
            server.requests("/image.dmg") + otherPort.requests("/image.dmg") + plain.requests.size();
        QCOMPARE(fetched, followed ? 1 : 0);
        QCOMPARE(file.isEmpty(), !followed);
        if (!followed) QCOMPARE(entriesUnder(Updater::settings().tempDir), QStringList());
    }

    // Another user who plants a link under the name the image used to get
    // in the shared temporary folder reaches nothing of the viewer's.
    void plantedLinkReachesNothing() {
        QTemporaryDir sharedTmp, cache, victim;
        const QString target = victim.filePath(QStringLiteral("notes.txt"));
        QFile mine(target);
        QVERIFY(mine.open(QIODevice::WriteOnly));
        mine.write("mine");
        mine.close();
        // Both platforms' names are planted, so the test means the same wherever it runs.
        for (const QString &name :
             {QStringLiteral("MIRAVOTV-Mac-6.dmg"), QStringLiteral("MIRAVOTV-Linux-6.deb")})
            QVERIFY(QFile::link(target, sharedTmp.filePath(name)));
        // Remembers two environment variables and puts them back in its destructor, so also when a
        // failed check returns early. An empty optional means the variable was not set, and it is
        // then removed instead of being set to nothing.
        struct Kept {
            std::optional<QByteArray> tmp, cache;
            static std::optional<QByteArray> get(const char *n) {
                return qEnvironmentVariableIsSet(n) ? std::optional(qgetenv(n)) : std::nullopt;
            }
            static void put(const char *n, const std::optional<QByteArray> &v) {
                v ? qputenv(n, *v) : qunsetenv(n);
            }
            ~Kept() {
                put("TMPDIR", tmp);
                put("XDG_CACHE_HOME", cache);
            }
        } kept{Kept::get("TMPDIR"), Kept::get("XDG_CACHE_HOME")};
        qputenv("TMPDIR", sharedTmp.path().toUtf8());
        qputenv("XDG_CACHE_HOME", cache.path().toUtf8());
        // With no folder configured the updater picks its own place, which must follow the
        // variables just set. init() configures a folder again for the next test.
        Updater::settings().tempDir.clear(); // where the app puts it by itself

        TlsServer server;
        QVERIFY(server.ready());
        const QByteArray body(200000, 'x');
        server.handler = [&](const QString &) { return TlsServer::Reply{200, body}; };
        const auto info = Updater::offer(manifest(6, server.url("/d/x.dmg"), sha256Hex(body)), kPanel, 5);
        QString file;
        try {
            file = awaitSync(Updater::download(*info, nullptr));
        } catch (const UpdateError &e) {
            QFAIL(qPrintable(e.message()));
        }

        // Opened again after the download: if the updater had written through a link, the victim's
        // text would now be the image.
        QVERIFY(mine.open(QIODevice::ReadOnly));
        QCOMPARE(mine.readAll(), QByteArray("mine"));
        // The slash keeps a neighbouring folder whose name merely starts the same from matching.
        QVERIFY(file.startsWith(cache.path() + QLatin1Char('/')));
        QVERIFY(!QFileInfo(file).isSymLink());
        QCOMPARE(modeOf(QFileInfo(file).path()), 0700);
        QFile got(file);
        QVERIFY(got.open(QIODevice::ReadOnly));
        QCOMPARE(got.readAll(), body);
    }

    // Each platform is offered only its own block: Linux its "linux" object
    // (a Debian package), never the macOS disk image.
    void platformBlock_data() {
        QTest::addColumn<QByteArray>("config");
        QTest::addColumn<bool>("offered");
        const QByteArray block = "{\"versionCode\":6,\"url\":\"https://127.0.0.1/d/MIRAVOTV.deb\"}";
        QTest::newRow("only a mac block") << "{\"mac\":" + block + "}" << false;
        QTest::newRow("own block") << "{\"mac\":{},\"linux\":" + block + "}" << true;
        // A broken block for this platform must not make the updater fall back on the valid one
        // for macOS.
        QTest::newRow("own block not an object") << "{\"mac\":" + block + ",\"linux\":[1]}" << false;
        QTest::newRow("no blocks") << QByteArray("{}") << false;
    }
    void platformBlock() {
#ifndef Q_OS_LINUX
        QSKIP("the rows are Linux's");
#endif
        QFETCH(QByteArray, config);
        QFETCH(bool, offered);
        // manifest() picks the platform's block out of the whole configuration, and check() then
        // judges it like any other offer.
        const auto info = awaitSync(Updater::check(Updater::manifest(*parseJson(config)), kPanel));
        QCOMPARE(info.has_value(), offered);
        if (info) QCOMPARE(Updater::imageName(*info), QStringLiteral("MIRAVOTV-Linux-6.deb"));
    }

    // On Linux the package goes to the desktop's installer when there is one,
    // else to apt-get behind pkexec.
    void installCommand_data() {
        QTest::addColumn<QStringList>("available");
        QTest::addColumn<QStringList>("command");
        const QString deb = QStringLiteral("/c/update-1/MIRAVOTV-Linux-6.deb");
        // With both desktop installers present, gnome-software comes before plasma-discover.
        QTest::newRow("GNOME") << QStringList{"pkexec", "plasma-discover", "gnome-software"}
                               << QStringList{"gnome-software", "--local-filename", deb};
        // plasma-discover wins over gdebi-gtk, and pkexec, present in every row, is only the last
        // resort.
        QTest::newRow("KDE") << QStringList{"pkexec", "gdebi-gtk", "plasma-discover"}
                             << QStringList{"plasma-discover", deb};
        QTest::newRow("no desktop installer")
            << QStringList{"pkexec"} << QStringList{"pkexec", "apt-get", "install", "-y", deb};
    }
    void installCommand() {
#ifndef Q_OS_LINUX
        QSKIP("the rows are Linux's");
#endif
        QFETCH(QStringList, available);
        QFETCH(QStringList, command);
        const QString deb = QStringLiteral("/c/update-1/MIRAVOTV-Linux-6.deb");
        // The lookup is passed in, so the result does not depend on what is installed on the test
        // machine.
        QCOMPARE(Updater::installCommand(deb, [&](const QString &name) { return available.contains(name); }),
                 command);
    }

    // A server that sends no size: the bar stays indeterminate with
    // "Descargando..." until the image is whole; then the opener gets it and
    // the app quits.
    void dialogWithoutSize() {
        TlsServer server;
        QVERIFY(server.ready());
        const QByteArray body(500000, 'm');
        server.handler = [&](const QString &) {
            TlsServer::Reply r;
            r.pattern = body;
            r.declareLength = false;
            // The server stops after 200000 of the 500000 bytes until release(), which fixes a
            // moment in mid-download for the checks below.
            r.holdAfter = 200000;
            return r;
        };
        UpdateDialog dialog(*Updater::offer(manifest(6, server.url("/d/x.dmg")), kPanel, 5));
        QCOMPARE(dialog.title(), QStringLiteral("Nueva versión 2.0.0"));
        QCOMPARE(dialog.message(), QStringLiteral("Hay una actualización de Miravo TV disponible."));
        QVERIFY(!dialog.started());
        QList<double> seen;
        // Records the progress at every change, so a percentage shown only briefly would still be
        // caught.
        connect(&dialog, &UpdateDialog::changed, this, [&] { seen << dialog.progress(); });

        dialog.start();
        // True as soon as start() returns, which is what lets the second start() below be ignored.
        QVERIFY(dialog.downloading());
        QTRY_VERIFY(server.holding());
        QCOMPARE(dialog.progressText(), QStringLiteral("Descargando..."));
        dialog.start(); // no second download while one runs
        server.release();
        // Quitting is the last step, so once it is counted the opener has had its file.
        QTRY_COMPARE(m_quits, 1);
        QCOMPARE(server.requests("/d/x.dmg"), 1);
        QVERIFY(std::all_of(seen.begin(), seen.end(), [](double p) { return p == -1; }));
        QCOMPARE(dialog.progressText(), QStringLiteral("Descargando..."));
        QCOMPARE(dialog.error(), QString());
        QCOMPARE(openedArguments().size(), 1);
        QCOMPARE(QFileInfo(openedArguments().value(0)).fileName(), Updater::imageName(dialog.info()));
    }

    // The bar follows the declared size; the text shows whole percents.
    void dialogProgressText_data() {
        QTest::addColumn<double>("progress");
        QTest::addColumn<QString>("text");
        QTest::newRow("unknown") << -1.0 << "Descargando...";
        QTest::newRow("start") << 0.0 << "Descargando... 0%";
        // 0.4251 is 42.51 percent and is shown as 43: rounded, not cut off.
        QTest::newRow("rounded") << 0.4251 << "Descargando... 43%";
        QTest::newRow("whole") << 1.0 << "Descargando... 100%";
    }
    void dialogProgressText() {
        QFETCH(double, progress);
        QFETCH(QString, text);
        UpdateDialog dialog(UpdateInfo{6, "2.0.0", "https://127.0.0.1/x.dmg", "Notas", {}});
        // Notes in the manifest take the place of the standard message checked in
        // dialogWithoutSize().
        QCOMPARE(dialog.message(), QStringLiteral("Notas"));
        dialog._setProgress(progress);
        QCOMPARE(dialog.progressText(), text);
    }

    // A wrong image shows the dialog's error and leaves no file; "Actualizar
    // ahora" starts again from the beginning and installs the right one.
    void wrongDigestThenRetry() {
        TlsServer server;
        QVERIFY(server.ready());
        const QByteArray good(300000, 'g');
        server.handler = [&](const QString &) {
            TlsServer::Reply r;
            // The counter already includes the request being answered, so the first one sees 1 and
            // gets wrong bytes of the right length. Only the digest can tell them apart.
            r.pattern = server.requests("/d/x.dmg") == 1 ? QByteArray(300000, 'b') : good;
            return r;
        };
        UpdateDialog dialog(*Updater::offer(manifest(6, server.url("/d/x.dmg"), sha256Hex(good)), kPanel, 5));
        // Waiting on _start() gives a definite end to the attempt, which start() does not offer.
        awaitSync(dialog._start());
        QCOMPARE(dialog.error(), UpdateDialog::failureText);
        // After a failure the dialog stays in its started state with no download running, and from
        // there a new attempt is possible.
        QVERIFY(dialog.started());
        QVERIFY(!dialog.downloading());
        QCOMPARE(entriesUnder(Updater::settings().tempDir), QStringList());
        QCOMPARE(m_quits, 0);

        awaitSync(dialog._start());
        // The second attempt asks for the image again; nothing of the first file is reused.
        QCOMPARE(server.requests("/d/x.dmg"), 2);
        QCOMPARE(dialog.error(), QString());
        QCOMPARE(m_quits, 1);
        QCOMPARE(openedArguments().size(), 1);
        // Reads the very path the opener received, so the image must still be there after the
        // handover.
        QFile opened(openedArguments().value(0));
        QVERIFY(opened.open(QIODevice::ReadOnly));
        QCOMPARE(opened.readAll(), good);
    }

    // An opener that cannot do its job: "instalar: " in the log, the error
    // raised, and the app stays.
    void installFailure_data() {
        QTest::addColumn<QString>("opener");
        // In this row the program cannot be started at all; in the next it starts but ends with
        // exit code 3. Both must surface as the same UpdateError.
        QTest::newRow("missing program") << "";
        QTest::newRow("fails") << "exit 3\n";
    }
    void installFailure() {
        QFETCH(QString, opener);
        if (opener.isEmpty())
            Updater::settings().opener = m_tmp.filePath(QStringLiteral("no-such-opener"));
        else
            useOpener(opener);
        bool raised = false;
        try {
            awaitSync(Updater::install(m_tmp.filePath(QStringLiteral("x.dmg"))));
        } catch (const UpdateError &) {
            raised = true;
        }
        QVERIFY(raised);
        QCOMPARE(m_quits, 0);
        // init() has emptied the log, so this one line comes from the failed installation.
        QCOMPARE(m_log.size(), 1);
        QVERIFY2(m_log.first().startsWith(QStringLiteral("instalar: ")), qPrintable(m_log.first()));
    }

    // A 200 MB image goes to disk as it arrives: the process (the server
    // included) stays under 100 MiB.
    void largeImageStaysOutOfMemory() {
#if defined(__SANITIZE_ADDRESS__)
        QSKIP("AddressSanitizer keeps freed memory in quarantine and maps shadow memory: the figure means "
              "nothing");
#endif
        const qint64 size = qint64(200) * 1000 * 1000;
        TlsServer server;
        QVERIFY(server.ready());
        // The server repeats this 1 MiB block up to the wanted size. Holding the whole image would
        // spoil the figure, because the server lives in the same process.
        QByteArray pattern(1 << 20, Qt::Uninitialized);
        for (int i = 0; i < pattern.size(); ++i)
            pattern[i] = char((i * 131 + 17) & 0xff);
        server.handler = [&](const QString &) {
            TlsServer::Reply r;
            r.pattern = pattern;
            r.size = size;
            return r;
        };
        const auto info = Updater::offer(manifest(6, server.url("/d/big.dmg")), kPanel, 5);
        QVERIFY(info);
        // Right before the download, so that peaks from earlier tests do not count.
        resetPeakResident();
        const qint64 before = residentFigure("VmRSS");
        int calls = 0;
        const QString file = awaitSync(Updater::download(*info, [&](double) { ++calls; }));
        const qint64 peak = residentFigure("VmHWM");
        QCOMPARE(QFileInfo(file).size(), size);
        // More than one report shows that the image came in pieces.
        QVERIFY(calls > 1);
        // Deleted before the remaining checks, any of which may end the test early.
        QFile::remove(file);
        qInfo("resident memory before a 200 MB download: %.1f MiB, peak during it: %.1f MiB",
              double(before) / (1 << 20), double(peak) / (1 << 20));
        // residentFigure() gives -1 when it fails, and that would slip under the limit below.
        QVERIFY(peak > 0);
        // The limit is 104857600 bytes. The image is about 191 MiB, so keeping it in memory would
        // go well past that.
        QVERIFY2(peak < qint64(100) << 20, qPrintable(QString::number(peak)));
    }
};

// No display is needed: the dialog is checked through its properties and never drawn.
QTEST_GUILESS_MAIN(TstUpdater)
#include "tst_updater.moc"
