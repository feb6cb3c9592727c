// The shell's logic, driven without drawing: the sidebar, navigation and the
// synchronisation it triggers, kids mode, the content area and the expiry
// check.

#include <QSignalSpy>
#include <QtTest>

#include "core/clock.h"
#include "core/debug_log.h"
#include "core/http.h"
#include "core/remote_config.h"
#include "core/updater.h"
#include "screens/shell_controller.h"
#include "shell_line.h"

using namespace std::chrono_literals;

namespace {
// Drives a ShellController over a ShellLine with no window and checks what it reports and which
// requests reach the line. Most cases follow one path: attach the line with a profile, give its
// context to a fresh shell, act on either of them, then compare labels, current page, content
// state or request counters. The line is declared before the shell in each test, so the shell is
// destroyed first, while the context it was given still exists. Clock, log sink, app info and
// local HTTP server are shared by the whole process, so whatever a test sets there has to be put
// back.
QStringList labels(const ShellController &shell) {
    QStringList out;
    for (const auto &e : shell.entryList())
        out << e.label;
    return out;
}

// Slot order is not page order: slot 2 is "Guía" while page 2 is "Eventos", and "Películas" is
// slot 5 but page 3. Code that takes one number for the other opens the wrong page.
const QStringList adultEntries = {"Inicio",    "TV en vivo", "Guía",   "Eventos", "Multipantalla",
                                  "Películas", "Series",     "Buscar", "Ajustes"};
// Kids lose "Eventos" and "Ajustes", the same two pages that send the shell Home in
// kidsProfileLeavesHiddenPages.
const QStringList kidsEntries = {"Inicio",    "TV en vivo", "Guía",  "Multipantalla",
                                 "Películas", "Series",     "Buscar"};
} // namespace

class TstShell : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        DebugLog::setSink([](const QString &) {});
    }
    void cleanupTestCase() { DebugLog::setSink(nullptr); }
    // Runs after every test row, even one that failed, so a clock fixed by one test cannot reach
    // the next.
    void cleanup() { Clock::setForTest({}); }

    void sidebarEntries_data() {
        QTest::addColumn<bool>("kid");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("adult") << false << adultEntries;
        QTest::newRow("kids") << true << kidsEntries;
    }
    void sidebarEntries() {
        QFETCH(bool, kid);
        QFETCH(QStringList, expected);
        ShellLine line;
        line.attachWith("Ana", kid);
        ShellController shell;
        // The profile is attached before the shell gets the context, so the very first list of
        // entries has to be right already.
        shell.setContext(line.context.get());
        QCOMPARE(labels(shell), expected);
        // Every slot does what it says: a section shows its page, the
        // multi-screen slot goes to the first page and opens the grid.
        QSignalSpy multi(&shell, &ShellController::multiScreenRequested);
        for (int slot = 0; slot < shell.entryList().size(); ++slot) {
            // Held by value, so the checks after activate() do not depend on the list staying as
            // it was.
            const auto entry = shell.entryList().at(slot);
            shell.activate(slot);
            if (entry.kind == ShellController::Entry::MultiScreenEntry) {
                // Both lists have one multi-screen slot, so a count of 1 means the signal came
                // once. Another page was current just before it, so 0 proves a real move to the
                // first page.
                QCOMPARE(multi.size(), 1);
                QCOMPARE(shell.current(), 0);
            } else {
                QCOMPARE(shell.current(), entry.index);
                // The index addresses sections(), not the sidebar. For adults, slot 5 carries
                // index 3, and both must name "Películas".
                QCOMPARE(ShellController::sections()[size_t(entry.index)].label, entry.label);
            }
        }
        // The kids filter is in force from the first build.
        QCOMPARE(line.context->catalog()->kidRules().has_value(), kid);
    }

    // Entering Home refreshes the viewing data and the account; other pages
    // and the page already shown trigger nothing.
    void navigationSync_data() {
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::addColumn<bool>("syncs");
        QTest::newRow("series to home") << 4 << 0 << true;
        QTest::newRow("settings to home") << 6 << 0 << true;
        QTest::newRow("home to live") << 0 << 1 << false;
        QTest::newRow("live to search") << 1 << 5 << false;
        QTest::newRow("home again") << 0 << 0 << false;
        QTest::newRow("movies again") << 3 << 3 << false;
    }
    void navigationSync() {
        QFETCH(int, from);
        QFETCH(int, to);
        QFETCH(bool, syncs);
        ShellLine line;
        line.attachWith("Ana");
        ShellController shell;
        shell.setContext(line.context.get());
        shell.go(from);
        // Lets requests set off by the first visit arrive before the counters are read. A late one
        // would otherwise be blamed on the navigation under test.
        QTest::qWait(50);
        const int pulls = line.pulls();
        const int accounts = line.accountRequests();
        // Created after go(from), so it counts only the second navigation.
        QSignalSpy nav(shell.nav(), &ShellNav::changed);

        shell.go(to);
        QCOMPARE(shell.current(), to);
        QCOMPARE(nav.size(), from == to ? 0 : 1);
        QVERIFY(shell.isVisited(to));
        if (syncs) {
            // Requests arrive asynchronously, hence the polling. Each counter must rise by exactly
            // one above its baseline.
            QTRY_COMPARE(line.pulls(), pulls + 1);
            QTRY_COMPARE(line.accountRequests(), accounts + 1);
        } else {
            // That nothing happens cannot be polled for. The fixed wait gives an unwanted request
            // time to show up in the counters.
            QTest::qWait(150);
            QCOMPARE(line.pulls(), pulls);
            QCOMPARE(line.accountRequests(), accounts);
        }
    }

    // Pages are built on their first visit and stay built; Home at once.
    void visitedPages() {
        ShellLine line;
        line.attachWith("Ana");
        ShellController shell;
        shell.setContext(line.context.get());
        QCOMPARE(shell.visitedList(), QVariantList({0}));
        shell.go(3);
        shell.go(1);
        shell.go(3);
        shell.go(9); // not a page
        QCOMPARE(shell.current(), 3);
        // The list is in page order, not visit order: 3 was visited before 1. The second visit to
        // 3 adds nothing, and the rejected 9 leaves no trace.
        QCOMPARE(shell.visitedList(), QVariantList({0, 1, 3}));
    }

    // Choosing a kids profile while a page kids do not get is shown lands on
    // Home; "Multipantalla" stays.
    void kidsProfileLeavesHiddenPages_data() {
        QTest::addColumn<int>("page");
        QTest::addColumn<int>("expected");
        QTest::newRow("settings") << 6 << 0;
        QTest::newRow("events") << 2 << 0;
        QTest::newRow("series") << 4 << 4;
    }
    void kidsProfileLeavesHiddenPages() {
        QFETCH(int, page);
        QFETCH(int, expected);
        ShellLine line;
        line.attachWith("Ana");
        const Profile kids = line.addProfile("Peques", true);
        ShellController shell;
        shell.setContext(line.context.get());
        shell.go(page);
        // Without rules before the switch, the rules found at the end can only come from selecting
        // the kids profile.
        QVERIFY(!line.context->catalog()->kidRules());

        // The shell is not given its context again. It has to notice the new profile by itself,
        // and by the time the wait returns the page, the labels and the filter must all agree.
        awaitSync(line.context->profiles()->select(kids));
        QCOMPARE(shell.current(), expected);
        QCOMPARE(labels(shell), kidsEntries);
        QVERIFY(shell.profileKid());
        QVERIFY(line.context->catalog()->kidRules().has_value());
    }

    // Kids rules follow the remote configuration while a kids profile is on.
    void kidsRulesFollowConfiguration() {
        ShellLine line;
        line.attachWith("Peques", true);
        ShellController shell;
        shell.setContext(line.context.get());
        QVERIFY(line.context->catalog()->kidRules().has_value());
        // A copy, so it keeps the old rules for comparison when the catalogue replaces its own.
        const KidRules before = *line.context->catalog()->kidRules();

        Json config = Json::object();
        config["infantil"]["live"] = Json::array({"dibujos"});
        // init() reads the configuration from the preferences, so the JSON text must be stored
        // there first.
        line.prefs.values.insert(RemoteConfig::prefKey, QString::fromStdString(config.dump()));
        RemoteConfig *remote = line.context->remoteConfig();
        remote->init(); // restores the stored document without telling anyone
        remote->dispose();
        // Restoring the document is not enough to change the rules; they are rebuilt on changed(),
        // which is emitted by hand below.
        QCOMPARE(line.context->catalog()->kidRules(), std::optional<KidRules>(before));
        emit remote->changed();
        QVERIFY(line.context->catalog()->kidRules() != before);
        // The configured list replaces the previous live patterns instead of being added to them.
        QCOMPARE(line.context->catalog()->kidRules()->livePatterns(), QStringList({"dibujos"}));
    }

    // Each catalogue phase maps to one content state: idle to Loading, error to Error, ready to
    // Pages. The loading text is the same in all three rows, but the error text may be non-empty
    // only in the failed one.
    void contentFollowsCatalogue_data() {
        QTest::addColumn<QString>("catalogue");
        QTest::addColumn<int>("state");
        QTest::addColumn<QString>("loadingText");
        QTest::addColumn<bool>("errorShown");
        QTest::newRow("not started") << "idle" << int(ShellController::Loading)
                                     << "Preparando tu contenido..." << false;
        QTest::newRow("failed") << "error" << int(ShellController::Error) << "Preparando tu contenido..."
                                << true;
        QTest::newRow("ready") << "ready" << int(ShellController::Pages) << "Preparando tu contenido..."
                               << false;
    }
    void contentFollowsCatalogue() {
        QFETCH(QString, catalogue);
        QFETCH(int, state);
        QFETCH(QString, loadingText);
        QFETCH(bool, errorShown);
        ShellLine line;
        line.attachWith("Ana");
        ShellController shell;
        shell.setContext(line.context.get());
        // Created after setContext(), so a recorded signal comes from the catalogue's change and
        // not from the setup.
        QSignalSpy content(&shell, &ShellController::contentChanged);
        if (catalogue == "error") line.catalogueFailed();
        if (catalogue == "ready") line.catalogueReady();
        if (catalogue != "idle") QVERIFY(!content.isEmpty());
        QCOMPARE(int(shell.contentState()), state);
        QCOMPARE(shell.loadingText(), loadingText);
        QCOMPARE(!shell.errorText().isEmpty(), errorShown);
        QCOMPARE(shell.errorText(), line.context->catalog()->errorText());
    }

    // "Reintentar" starts a fresh load: the loading view replaces the error.
    void retryLoadsAgain() {
        ShellLine line;
        line.attachWith("Ana");
        ShellController shell;
        shell.setContext(line.context.get());
        line.catalogueFailed();
        QCOMPARE(shell.contentState(), ShellController::Error);
        shell.retry();
        // Checked without waiting: retry() must leave the error state before it returns, or the
        // viewer would still see the old error.
        QCOMPARE(shell.contentState(), ShellController::Loading);
        QVERIFY(!shell.loadingText().isEmpty());
        // This panel serves no lists, so the load ends in the error view again.
        QTRY_COMPARE_WITH_TIMEOUT(shell.contentState(), ShellController::Error, 30000);
    }

    // Only a positive id counts as a chosen profile. The rows for 0 and -1 store a name and a
    // colour too, and these must not be enough.
    void profileSwitcher_data() {
        QTest::addColumn<qint64>("id");
        QTest::addColumn<bool>("shown");
        QTest::newRow("no profile") << qint64(0) << false;
        QTest::newRow("negative id") << qint64(-1) << false;
        QTest::newRow("chosen profile") << qint64(7) << true;
    }
    void profileSwitcher() {
        QFETCH(qint64, id);
        QFETCH(bool, shown);
        ShellLine line;
        // The choice is stored together with the line's own account, and before the context is
        // attached, because hasProfile() is asked right after setContext().
        line.prefs.values.insert("pf_account", line.account());
        line.prefs.values.insert("pf_id", id);
        line.prefs.values.insert("pf_name", "Ana");
        line.prefs.values.insert("pf_color", "#E53935");
        line.attachWith(QString());
        ShellController shell;
        shell.setContext(line.context.get());
        QCOMPARE(shell.hasProfile(), shown);
        if (shown) {
            QCOMPARE(shell.profileName(), QString("Ana"));
            QCOMPARE(shell.profileColor(), QString("#E53935"));
        }
    }

    // The first frame pulls; the timer pulls again on its own.
    void pullsAfterFirstFrameAndOnTimer() {
        ShellLine line;
        line.attachWith("Ana");
        ShellController shell;
        shell.setContext(line.context.get());
        shell.firstFrame();
        QTRY_COMPARE(line.pulls(), 1);
        shell.setPullInterval(40ms);
        // The count is a lower bound because the 40 ms timer keeps running between two polls and
        // may already have gone past 3.
        QTRY_VERIFY(line.pulls() >= 3);
    }

    // After the first frame: the expiry notice, then the update check, then
    // a profile pull, each begun in that order.
    void firstFrameOrder() {
        // The update check begins by asking for the running build.
        struct RecordingAppInfo : AppInfo {
            // A pointer, because versionCode() is const: it may not change a member list, but it
            // may append to the list pointed at.
            QStringList *log = nullptr;
            QString versionName() const override { return QStringLiteral("1.0"); }
            QString versionCode() const override {
                *log << QStringLiteral("update");
                return QStringLiteral("1");
            }
            QString osVersion() const override { return {}; }
        };
        QStringList log;
        RecordingAppInfo info;
        info.log = &log;
        ShellLine line;
        line.attachWith("Ana");
        // The expiry check needs the account information. Loaded now, it lets the notice come
        // first; loaded later, "expiry" would be missing from its place in the log.
        awaitSync(line.context->session()->refreshInfo());
        ShellController shell;
        shell.setContext(line.context.get());
        connect(&shell, &ShellController::expiryChecked, this, [&] { log << QStringLiteral("expiry"); });
        // The updater asks for the build number once and remembers it. Without the reset an
        // earlier answer would be reused and "update" never logged.
        Updater::resetForTest();
        NativeServices::registerAppInfo(&info);
        // A pull begins with its request to the profiles service.
        Http::setLocalServer([&](const QByteArray &, const QUrl &url, const QByteArray &) {
            if (url.path().endsWith(QLatin1String("/perfiles.php"))) log << QStringLiteral("pull");
            return HttpResponse{};
        });
        shell.firstFrame();
        // The server and the app info refer to locals of this test, so both are removed before the
        // comparison, which returns early when it fails. No wait is needed: all three steps must
        // have begun inside firstFrame().
        Http::setLocalServer({});
        NativeServices::registerAppInfo(nullptr);
        Updater::resetForTest();
        QCOMPARE(log, (QStringList{"expiry", "update", "pull"}));
    }

    // The notice waits for the account information and comes once per shell.
    void expiryOnceAccountInfoArrives() {
        const QDateTime now(QDate(2026, 3, 10), QTime(10, 0));
        // The clock stands still, so an expiry set two days ahead stays exactly two days away and
        // the text must say "2 días".
        Clock::setForTest([now] { return now; });
        ShellLine line;
        line.attachWith("Ana");
        QVERIFY(!line.context->session()->userInfo());
        line.expiry = now.addDays(2).toSecsSinceEpoch();
        ShellController shell;
        shell.setContext(line.context.get());
        QSignalSpy checked(&shell, &ShellController::expiryChecked);
        shell.firstFrame();
        QTest::qWait(50);
        QCOMPARE(checked.size(), 0); // nothing known yet

        awaitSync(line.context->session()->refreshInfo());
        // The first frame is already past, so here it is the arrival of the account information
        // that sets off the check.
        QTRY_COMPARE(checked.size(), 1);
        QCOMPARE(checked.at(0).at(0).toString(), QString("Su cuenta vence en 2 días"));

        // An expired account would deserve a different notice, but this shell has had its one
        // check and the count must stay at 1.
        line.status = "Expired";
        awaitSync(line.context->session()->refreshInfo());
        QTest::qWait(50);
        QCOMPARE(checked.size(), 1);
    }
};

QTEST_GUILESS_MAIN(TstShell)
#include "tst_shell.moc"
