// The multi-screen's rules, driven without rendering: scripted engines and a
// manual clock stand in for libmpv and time. The grid coming back from the
// preference store, the connection warning, the mode switch, the keys, the
// cells' own recovery and reports, whose sound is heard, the channel choice
// and the picker's lists.

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include "core/await.h"
#include "core/catalog.h"
#include "core/debug_log.h"
#include "core/profile_store.h"
#include "core/session.h"
#include "fake_services.h"
#include "player_fakes.h"
#include "screens/channel_picker.h"
#include "screens/live_controller.h"
#include "screens/multi_controller.h"

using namespace std::chrono_literals;

namespace {

// The names go through fromUtf8 because the source holds accented text such as "Vacía", which has
// to reach the JSON as real characters.
QJsonObject category(const char *id, const char *name) {
    return {{"category_id", id}, {"category_name", QString::fromUtf8(name)}};
}
// The channel number follows from the id: stream 101 gets number 1, stream 105 number 5. Ids are
// therefore kept above 100 in this test's data.
QJsonObject channel(int id, const char *name, const char *cat) {
    return {{"stream_id", id}, {"num", id - 100}, {"name", QString::fromUtf8(name)}, {"category_id", cat}};
}

// A failed QVERIFY returns only from this helper and not from the slot that called it. The list
// reaches the disk when f goes out of scope and closes, so it is complete by the time the caller
// loads the folder.
void writeList(const QString &dir, const char *key, const QJsonArray &list) {
    QFile f(dir + QLatin1Char('/') + QLatin1String(key) + QStringLiteral(".json"));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(QJsonDocument(list).toJson(QJsonDocument::Compact));
}

QList<qint64> ids(const QList<LiveChannel> &list) {
    QList<qint64> out;
    for (const LiveChannel &c : list)
        out << c.id;
    return out;
}

// The stored grid, "mode | ch0 ch1 ch2 ch3" with "-" for an absent key.
void store(MemoryPreferences &prefs, const QString &grid) {
    // "4 | 101 999 - 104" splits into the mode "4 " and the channels " 101 999 - 104". The text is
    // trimmed afterwards, so spacing around the bar does not matter.
    const QStringList parts = grid.split(QLatin1Char('|'));
    const QString mode = parts.at(0).trimmed();
    // A dash leaves the key out altogether, so the page meets a missing preference and not a
    // stored zero.
    if (mode != QLatin1String("-")) prefs.values.insert(MultiController::modeKey, mode.toInt());
    // value(1) gives an empty string when there is no bar, and SkipEmptyParts turns an empty
    // channel part into no channels. "- |" therefore writes nothing at all.
    const QStringList chans = parts.value(1).simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    // The position in the list is the cell number, and a dash still takes up a position: "101 -
    // 103" writes the keys of cells 0 and 2 and leaves out that of cell 1.
    for (int i = 0; i < chans.size(); ++i)
        if (chans.at(i) != QLatin1String("-"))
            prefs.values.insert(MultiController::channelKeyPrefix + QString::number(i),
                                chans.at(i).toLongLong());
}

// Turns a preference store back into the text that store() reads. It tests for the key and not for
// its value, and it fills up to four channels: "2 | 101 102" comes back as "2 | 101 102 - -".
QString stored(const MemoryPreferences &prefs) {
    QStringList out{prefs.values.contains(MultiController::modeKey)
                        ? prefs.values.value(MultiController::modeKey).toString()
                        : QStringLiteral("-")};
    QStringList chans;
    for (int i = 0; i < 4; ++i) {
        const QString key = MultiController::channelKeyPrefix + QString::number(i);
        chans << (prefs.values.contains(key) ? prefs.values.value(key).toString() : QStringLiteral("-"));
    }
    return out.first() + QStringLiteral(" | ") + chans.join(QLatin1Char(' '));
}

} // namespace

// Each test opens its own Grid with open(), acts on the controller and compares short texts:
// cells() for channels and engines, volumes() for the sound, stored() for the preferences. Only
// the catalogue and the profiles are shared between tests. Time moves only when a test advances
// the manual clock, so each limit can be checked one millisecond before and at its end.
class TstMulti : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // Loaded once in initTestCase and lent to every Grid as a plain pointer. Each Grid is local to
    // one test, so it is gone before these two are destroyed.
    std::unique_ptr<Catalog> m_catalog;
    std::unique_ptr<ProfileStore> m_profiles;

    // One page with everything it talks to.
    struct Grid {
        // The order of these members matters. They are destroyed from the last to the first, so
        // the screen goes before the session, the clock and the preferences it points to, and the
        // session goes before its own two stores.
        MemoryPreferences sessionPrefs;
        MemoryCredentials creds;
        // Kept apart from sessionPrefs so that stored() looks at the page's own keys and nothing
        // the session writes can mix with them.
        MemoryPreferences prefs;
        ManualTimers timers;
        QStringList reports; // "content|type|detail|code|profile|user"
        std::unique_ptr<Session> session;
        std::unique_ptr<MultiController> screen;

        // The cast holds because the factory in open() makes nothing but FakeEngine. A cell
        // without an engine gives null, which callers have to check for.
        FakeEngine *engine(int i) const { return static_cast<FakeEngine *>(screen->cell(i)->engine()); }
        // "101 102 - -": each cell's channel; "*" after it when it has an engine.
        QString cells() const {
            QStringList out;
            for (int i = 0; i < 4; ++i) {
                // The channel and the engine are reported separately because a hidden cell can
                // have the first without the second: "103" is a channel kept in memory, "103*" one
                // that also has an engine.
                const MultiCell *c = screen->cell(i);
                QString s = c->channel() ? QString::number(c->channel()->id) : QStringLiteral("-");
                if (c->engine()) s += QLatin1Char('*');
                out << s;
            }
            return out.join(QLatin1Char(' '));
        }
        // The volume each engine was last given, "-" without an engine.
        QString volumes() const {
            QStringList out;
            for (int i = 0; i < 4; ++i)
                out << (engine(i) ? QString::number(engine(i)->volume()) : QStringLiteral("-"));
            return out.join(QLatin1Char(' '));
        }
    };

    // maxConnections < 0: the account information is missing.
    std::unique_ptr<Grid> open(const QString &grid, int maxConnections = -1) {
        // Held by pointer because the screen and the fault sink keep addresses inside the Grid.
        // Returning the unique_ptr hands over ownership without moving the object, so those
        // addresses stay good.
        auto g = std::make_unique<Grid>();
        g->sessionPrefs.values.insert("user", "ana");
        g->sessionPrefs.values.insert("dns", "http://line.test");
        g->creds.values.insert(Session::passKey, "secret");
        // Zero still writes the account information, with "0" as its limit; only a negative number
        // leaves it out. The connection tests need both cases.
        if (maxConnections >= 0)
            g->sessionPrefs.values.insert(
                "user_info", QStringLiteral("{\"auth\":1,\"max_connections\":\"%1\"}").arg(maxConnections));
        g->session = std::make_unique<Session>(nullptr, &g->sessionPrefs, &g->creds);
        // The wait matters: the session has to finish reading its stored account before the page
        // asks it for stream addresses and the connection limit.
        awaitSync(g->session->init());
        store(g->prefs, grid);
        g->screen = std::make_unique<MultiController>(&g->timers);
        g->screen->setStores(m_catalog.get(), g->session.get(), m_profiles.get(), &g->prefs);
        // The engine becomes a child of the object the controller passes in, so it is destroyed
        // with that parent at the latest.
        g->screen->setEngineFactory([](QObject *parent) -> PlayerEngine * {
            auto *e = new FakeEngine;
            e->setParent(parent);
            return e;
        });
        // The sink captures a plain pointer, since the Grid owns the screen that holds the sink
        // and must not be owned by it in turn.
        Grid *raw = g.get();
        g->screen->setFaultSink([raw](const QString &content, const QString &type, const QString &detail,
                                      const QString &code, const QString &profile, const QString &user) {
            raw->reports << QStringList{content, type, detail, code, profile, user}.join(QLatin1Char('|'));
        });
        // This comes last because restoring already creates engines and opens channels. The
        // stores, the engine factory and the fault sink must all be in place by then.
        g->screen->_restore();
        return g;
    }

private slots:
    void initTestCase() {
        DebugLog::setSink([](const QString &) {});
        // Five channels in two categories, and a third category left empty for the picker. "CINCO
        // Noticias" is in capitals and the others are not, which gives the search a case
        // difference to fold.
        const QString dir = m_dir.path();
        writeList(dir, "live_cat",
                  {category("1", "Noticias"), category("2", "Deportes"), category("3", "Vacía")});
        writeList(dir, "live",
                  {channel(101, "Uno Noticias", "1"), channel(102, "Dos Deportes", "2"),
                   channel(103, "Tres Noticias", "1"), channel(104, "Cuatro Deportes", "2"),
                   channel(105, "CINCO Noticias", "1")});
        // The film and series lists are written as empty arrays, so the folder has all six files
        // although only the live ones hold entries.
        for (const char *key : {"vod_cat", "vod", "series_cat", "series"})
            writeList(dir, key, {});
        m_catalog = std::make_unique<Catalog>(nullptr);
        awaitSync(m_catalog->loadFolder(dir));
        QCOMPARE(m_catalog->status(), Catalog::CatalogStatus::ready);
        m_profiles = std::make_unique<ProfileStore>(nullptr, nullptr, QString());
    }
    void cleanupTestCase() { DebugLog::setSink(nullptr); }

    // What comes back from the store: the mode, the channels the catalogue
    // still holds, and engines only for the cells shown. Nothing is written.
    void restore_data() {
        QTest::addColumn<QString>("grid");
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("cells");
        QTest::newRow("nothing stored") << "- |" << 2 << "- - - -";
        QTest::newRow("two cells") << "2 | 101 102" << 2 << "101* 102* - -";
        QTest::newRow("four cells") << "4 | 101 102 103 104" << 4 << "101* 102* 103* 104*";
        QTest::newRow("a stored 3 opens two; cells 2 and 3 keep their channels")
            << "3 | 101 102 103 104" << 2 << "101* 102* 103 104";
        // Only the cell in memory is emptied. The stored 999 stays where it is, as the comparison
        // of the two stores in restore() shows.
        QTest::newRow("a channel no longer in the catalogue leaves its cell empty")
            << "4 | 101 999 - 104" << 4 << "101* - - 104*";
    }
    void restore() {
        QFETCH(QString, grid);
        QFETCH(int, mode);
        QFETCH(QString, cells);
        auto g = open(grid);
        QCOMPARE(g->screen->mode(), mode);
        QCOMPARE(g->cells(), cells);
        QCOMPARE(g->screen->selected(), 0);
        QCOMPARE(g->screen->enlarged(), -1);
        // A second store filled from the same text gives the expected value in the same form, with
        // the missing channels as dashes. It also shows that a stored mode 3 remains 3 although
        // the page opens with two cells.
        MemoryPreferences untouched;
        store(untouched, grid);
        QCOMPARE(stored(g->prefs), stored(untouched));
        // Each shown cell is tuned for the grid before its channel opens.
        for (int i = 0; i < 4; ++i) {
            FakeEngine *e = g->engine(i);
            // Hidden and empty cells have no engine, so there is nothing to check for them.
            if (!e) continue;
            QCOMPARE(e->opens.size(), 1);
            QCOMPARE(e->opens.first().url, "http://line.test/live/ana/secret/" +
                                               QString::number(g->screen->cell(i)->channel()->id) + ".ts");
            // The shared tuning steps come first and the three options after them, and the whole
            // list is compared in order. An option that is added, dropped or set twice fails here.
            MpvOptions expected = multiCellTuningSteps();
            expected << qMakePair(QStringLiteral("initial-audio-sync"), QStringLiteral("no"))
                     << qMakePair(QStringLiteral("video-sync"), QStringLiteral("desync"))
                     << qMakePair(QStringLiteral("vd-lavc-threads"), QStringLiteral("1"));
            QCOMPARE(e->properties, expected);
        }
    }

    // The help notice at opening, never the warning; the warning on each
    // mode switch when the line allows fewer screens than the grid has.
    void connections_data() {
        QTest::addColumn<int>("max");
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("atFour");
        QTest::addColumn<QString>("atTwo");
        const QString one = "Tu línea permite 1 pantalla a la vez: los demás cuadros no van a cargar.";
        const QString three = "Tu línea permite 3 pantallas a la vez: los demás cuadros no van a cargar.";
        QTest::newRow("one connection") << 1 << "Tu línea: 1 conexión" << one << one;
        // A limit of 0 counts as unknown. Taken as a number it would be below both grid sizes and
        // warn each time, so the row expects no line text and no warning.
        QTest::newRow("unknown (0)") << 0 << ""
                                     << ""
                                     << "";
        QTest::newRow("no account information") << -1 << ""
                                                << ""
                                                << "";
        // The limit is compared with the cells of the new mode: four are more than 3 and give the
        // warning, two are not and leave the notice empty.
        QTest::newRow("three") << 3 << "Tu línea: 3 conexiones" << three << "";
        QTest::newRow("four") << 4 << "Tu línea: 4 conexiones"
                              << ""
                              << "";
    }
    void connections() {
        QFETCH(int, max);
        QFETCH(QString, line);
        QFETCH(QString, atFour);
        QFETCH(QString, atTwo);
        // One channel is enough, because the warning depends on the size of the grid and not on
        // how many cells are filled.
        auto g = open("4 | 101", max);
        MultiController &s = *g->screen;
        QCOMPARE(s.lineText(), line);
        QCOMPARE(s.notice(), MultiController::helpText);
        // The help stays for 7000 ms: it is still there after 6999 and gone with the next
        // millisecond.
        g->timers.advance(6999);
        QCOMPARE(s.notice(), MultiController::helpText);
        g->timers.advance(1);
        QCOMPARE(s.notice(), QString());

        s._setMode(2);
        QCOMPARE(s.notice(), atTwo);
        // No time passes between the two switches, so the notice of the second replaces that of
        // the first at once. With a limit of 3 the text goes from empty to the warning, which then
        // lasts 9000 ms.
        s._setMode(4);
        QCOMPARE(s.notice(), atFour);
        g->timers.advance(8999);
        QCOMPARE(s.notice(), atFour);
        g->timers.advance(1);
        QCOMPARE(s.notice(), QString());
    }

    // Four to two with cell 3 selected: cell 0 takes over, cells 2 and 3 let
    // go of their engines but keep their channels, in memory and stored, and
    // play them again at the next four.
    void fourToTwoAndBack() {
        auto g = open("4 | 101 102 103 104");
        MultiController &s = *g->screen;
        // Cell 3 is both selected and enlarged, so the switch to two cells has to undo both states
        // for a cell that is about to be hidden.
        s._select(3);
        s._toggleBig(3);
        QCOMPARE(g->volumes(), "0 0 0 100");
        // A QPointer turns null when its object is destroyed, which shows whether the engine is
        // really gone and not just detached from its cell.
        QPointer<FakeEngine> gone = g->engine(3);

        s._setMode(2);
        QCOMPARE(s.mode(), 2);
        QCOMPARE(s.selected(), 0);
        QCOMPARE(s.enlarged(), -1);
        QCOMPARE(g->cells(), "101* 102* 103 104");
        QCOMPARE(g->volumes(), "100 0 - -");
        QCOMPARE(stored(g->prefs), "2 | 101 102 103 104");
        // An object released with deleteLater is destroyed only when this event is delivered. No
        // event loop runs inside the test, so it is delivered by hand before the pointer is
        // checked.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!gone);

        s._setMode(4);
        QCOMPARE(g->cells(), "101* 102* 103* 104*");
        QCOMPARE(g->engine(2)->opens.last().url, "http://line.test/live/ana/secret/103.ts");
        QCOMPARE(g->engine(3)->opens.last().url, "http://line.test/live/ana/secret/104.ts");
        // The selection made before the switch is not remembered: cell 0 keeps the sound and cell
        // 3 comes back silent.
        QCOMPARE(g->volumes(), "100 0 0 0");
        QCOMPARE(stored(g->prefs), "4 | 101 102 103 104");
    }

    // Keys on a grid of four channels. `setup`: the mode, the selected cell,
    // the enlarged cell (-1 none). `key`: the key, or "dbl N" for a double
    // click on cell N.
    void keys_data() {
        // The cells lie in two rows, 0 and 1 above 2 and 3. Down from 1 leads to 3 and left from 3
        // leads to 2; with two cells only the upper row exists.
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("selected");
        QTest::addColumn<int>("enlarged");
        QTest::addColumn<QString>("key");
        // The value _onKey is to return. False means the page leaves the key to others, which is
        // expected at the edges of the grid and for arrows while a cell is enlarged.
        QTest::addColumn<bool>("used");
        QTest::addColumn<int>("selectedAfter");
        QTest::addColumn<int>("enlargedAfter");
        QTest::addColumn<QString>("asked"); // "close", "pick N" or ""

        QTest::newRow("down with two cells is passed on") << 2 << 0 << -1 << "Down" << false << 0 << -1 << "";
        QTest::newRow("right on cell 1 is passed on") << 2 << 1 << -1 << "Right" << false << 1 << -1 << "";
        QTest::newRow("right on cell 0") << 2 << 0 << -1 << "Right" << true << 1 << -1 << "";
        QTest::newRow("left on cell 0 is passed on") << 4 << 0 << -1 << "Left" << false << 0 << -1 << "";
        QTest::newRow("left on cell 3") << 4 << 3 << -1 << "Left" << true << 2 << -1 << "";
        QTest::newRow("down from cell 1 with four") << 4 << 1 << -1 << "Down" << true << 3 << -1 << "";
        QTest::newRow("down from cell 3 is passed on") << 4 << 3 << -1 << "Down" << false << 3 << -1 << "";
        QTest::newRow("up from cell 2") << 4 << 2 << -1 << "Up" << true << 0 << -1 << "";
        QTest::newRow("up from cell 1 is passed on") << 4 << 1 << -1 << "Up" << false << 1 << -1 << "";
        QTest::newRow("arrows do nothing with a cell enlarged")
            << 4 << 0 << 0 << "Right" << false << 0 << 0 << "";
        QTest::newRow("down does nothing with a cell enlarged")
            << 4 << 1 << 1 << "Down" << false << 1 << 1 << "";
        QTest::newRow("escape shows the grid again") << 4 << 2 << 1 << "Escape" << true << 2 << -1 << "";
        QTest::newRow("escape closes the page") << 2 << 1 << -1 << "Escape" << true << 1 << -1 << "close";
        QTest::newRow("F enlarges the selected cell") << 4 << 2 << -1 << "F" << true << 2 << 2 << "";
        QTest::newRow("F shows the grid again") << 4 << 2 << 2 << "F" << true << 2 << -1 << "";
        // F works on the selected cell and not on the one shown large, so with 0 selected and 3
        // enlarged the large view moves to 0 and the grid does not return.
        QTest::newRow("F on an enlarged other cell enlarges the selected")
            << 4 << 0 << 3 << "F" << true << 0 << 0 << "";
        QTest::newRow("Enter changes the selected cell's channel")
            << 4 << 3 << -1 << "Enter" << true << 3 << -1 << "pick 3";
        QTest::newRow("keypad Enter too") << 2 << 1 << -1 << "KeypadEnter" << true << 1 << -1 << "pick 1";
        QTest::newRow("with Ctrl the keys are not ours")
            << 4 << 0 << -1 << "Ctrl+Right" << false << 0 << -1 << "";
        QTest::newRow("a double click enlarges without selecting")
            << 4 << 0 << -1 << "dbl 3" << true << 0 << 3 << "";
    }
    void keys() {
        QFETCH(int, mode);
        QFETCH(int, selected);
        QFETCH(int, enlarged);
        QFETCH(QString, key);
        QFETCH(bool, used);
        QFETCH(int, selectedAfter);
        QFETCH(int, enlargedAfter);
        QFETCH(QString, asked);

        // All four channels are stored in both modes, so the cell a row selects or enlarges has a
        // channel. An empty one could not be enlarged.
        auto g = open(QString::number(mode) + " | 101 102 103 104");
        MultiController &s = *g->screen;
        // Enlarging leaves the selection alone, so the two can be set to different cells, such as
        // 0 selected with 3 enlarged.
        s._select(selected);
        if (enlarged >= 0) s._toggleBig(enlarged);
        // The spies are made after the setup, so they count only what the key itself sets off.
        QSignalSpy close(&s, &MultiController::closeRequested);
        QSignalSpy pick(&s, &MultiController::pickRequested);

        // A double click goes straight to _toggleBig and has no answer to check, so its row has to
        // expect true.
        bool handled = true;
        if (key.startsWith("dbl ")) {
            s._toggleBig(key.mid(4).toInt());
        } else {
            // Qt has separate codes for the main Enter key (Key_Return) and the keypad one
            // (Key_Enter), and the latter arrives with KeypadModifier. The page must accept that
            // modifier while it turns Ctrl away.
            static const QHash<QString, QPair<int, int>> table = {
                {"Left", {Qt::Key_Left, 0}},
                {"Right", {Qt::Key_Right, 0}},
                {"Up", {Qt::Key_Up, 0}},
                {"Down", {Qt::Key_Down, 0}},
                {"Escape", {Qt::Key_Escape, 0}},
                {"F", {Qt::Key_F, 0}},
                {"Enter", {Qt::Key_Return, 0}},
                {"KeypadEnter", {Qt::Key_Enter, Qt::KeypadModifier}},
                {"Ctrl+Right", {Qt::Key_Right, Qt::ControlModifier}},
            };
            // Without this check a misspelt key name in a row would send key code 0, and a row
            // that expects nothing to happen would still pass.
            QVERIFY(table.contains(key));
            handled = s._onKey(table.value(key).first, table.value(key).second);
        }
        QCOMPARE(handled, used);
        QCOMPARE(s.selected(), selectedAfter);
        QCOMPARE(s.enlarged(), enlargedAfter);
        QString got;
        if (!close.isEmpty()) got = "close";
        if (!pick.isEmpty()) got = "pick " + pick.first().first().toString();
        QCOMPARE(got, asked);
    }

    // Removing a channel: the cell lets go of its engine, an enlarged cell
    // goes back to the grid, and the store forgets the channel. An empty cell
    // cannot be enlarged.
    void removeEnlarged() {
        auto g = open("4 | 101 102 103 104");
        MultiController &s = *g->screen;
        s._toggleBig(1);
        QCOMPARE(s.enlarged(), 1);
        s._remove(1);
        QCOMPARE(s.enlarged(), -1);
        QCOMPARE(g->cells(), "101* - 103* 104*");
        QCOMPARE(stored(g->prefs), "4 | 101 - 103 104");
        // Cell 1 is empty by now. F still counts as used, so _onKey returns true, but nothing is
        // enlarged.
        s._select(1);
        QVERIFY(s._onKey(Qt::Key_F));
        QCOMPARE(s.enlarged(), -1);
    }

    // Only the selected cell is heard; a click moves the sound.
    void soundFollowsSelection() {
        auto g = open("4 | 101 102 - 104");
        MultiController &s = *g->screen;
        QCOMPARE(g->volumes(), "100 0 - 0");
        s._select(3);
        QCOMPARE(g->volumes(), "0 0 - 100");
        // Up from cell 3 leads to cell 1, so the sound has to follow the keyboard in the same way
        // as a direct selection.
        s._onKey(Qt::Key_Up);
        QCOMPARE(g->volumes(), "0 100 - 0");
    }

    // Choosing a channel: it goes into the cell, which becomes the selected
    // one and is heard; the store has it; a cell that had an engine keeps it
    // and opens the new channel. A picker closed without a choice changes
    // nothing.
    void pickChannel() {
        auto g = open("4 | 101 102 - -");
        MultiController &s = *g->screen;
        QSignalSpy pick(&s, &MultiController::pickRequested);

        // The page remembers which cell asked, because pickerClosed brings back only the stream
        // id. The two calls therefore belong together, in this order.
        s._pickChannel(2);
        QCOMPARE(pick.size(), 1);
        s.pickerClosed(105);
        QCOMPARE(g->cells(), "101* 102* 105* -");
        QCOMPARE(s.selected(), 2);
        QCOMPARE(g->volumes(), "0 0 100 -");
        QCOMPARE(stored(g->prefs), "4 | 101 102 105 -");

        FakeEngine *kept = g->engine(1);
        s._pickChannel(1);
        s.pickerClosed(103);
        QCOMPARE(g->engine(1), kept);
        // The first opening was 102 at the start and the second is 103. The channel changes inside
        // the same engine, without a new one being made.
        QCOMPARE(kept->opens.size(), 2);
        QCOMPARE(kept->opens.last().url, "http://line.test/live/ana/secret/103.ts");
        // Seven is four shared tuning steps plus the three options listed in restore(). Tuning
        // again for the new channel would make it fourteen.
        QCOMPARE(kept->properties.size(), 7); // tuned once, when it was made
        QCOMPARE(g->cells(), "101* 103* 105* -");

        s._pickChannel(3);
        // -1 means closed without a choice and ends the request for cell 3. The 104 that follows
        // then has no cell to go to and is dropped, and cell 1 stays selected from the choice
        // before.
        s.pickerClosed(-1);
        s.pickerClosed(104); // a late answer with no picker open
        QCOMPARE(g->cells(), "101* 103* 105* -");
        QCOMPARE(s.selected(), 1);
        QCOMPARE(stored(g->prefs), "4 | 101 103 105 -");
    }

    // Each cell watches its own stream: a failure is reported once per run,
    // by whether the channel had started, under "multipantalla"; the cell
    // reopens 3 s later and shows the down banner from the second failure;
    // the other cells never notice.
    void cellRecovery_data() {
        // A row is a list of steps that fail() in cellRecovery plays in order. "pos" makes the
        // channel count as started, which is what turns the expected code from NO_ARRANCA into
        // CANAL_CAIDO.
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("code");
        QTest::newRow("fails to open") << "err"
                                       << "NO_ARRANCA";
        QTest::newRow("error while playing") << "pos err"
                                             << "CANAL_CAIDO";
        QTest::newRow("buffering 10 s while playing") << "pos buf"
                                                      << "CANAL_CAIDO";
        QTest::newRow("buffering 10 s before the first picture") << "buf"
                                                                 << "NO_ARRANCA";
        QTest::newRow("stream ends") << "pos end"
                                     << "CANAL_CAIDO";
        QTest::newRow("no picture in 12 s") << "silent"
                                            << "NO_ARRANCA";
        // An empty code marks the row in which no failure is expected; cellRecovery then takes its
        // short way out.
        QTest::newRow("decoding errors are no failure") << "pos decoding"
                                                        << "";
    }
    void cellRecovery() {
        QFETCH(QString, fault);
        QFETCH(QString, code);
        auto g = open("4 | 101 102 103 104");
        MultiController &s = *g->screen;
        // The other three cells get a picture first. The clock is shared, so a "silent" step of
        // 12000 ms would otherwise run out their own wait for a picture and add their reports.
        for (int i : {0, 2, 3})
            g->engine(i)->emitPosition(1);

        FakeEngine *e = g->engine(1);
        auto fail = [&](const QString &how) {
            for (const QString &step : how.split(' ')) {
                if (step == "pos") e->emitPosition(5);
                if (step == "err") e->emitError("Failed to open http://line.test/live/ana/secret/102.ts.");
                if (step == "decoding") e->emitError("Error decoding audio.");
                if (step == "end") e->emitEnd();
                if (step == "buf") {
                    e->emitBuffering(true);
                    // In the row that is only "buf", 10000 ms is still short of the 12000 ms
                    // allowed for a first picture, so it is the buffering limit that fails the
                    // cell.
                    g->timers.advance(10000);
                }
                if (step == "silent") g->timers.advance(12000);
            }
        };
        fail(fault);
        if (code.isEmpty()) {
            // A further minute without any new position shows that the decoding error has not
            // started a delayed reconnection either.
            g->timers.advance(60000);
            QVERIFY(g->reports.isEmpty());
            QCOMPARE(e->opens.size(), 1);
            return;
        }
        // The content is the channel's name and the detail is "multipantalla". The profile field
        // between the two bars is empty, and the user comes from the session.
        const QString report = "Dos Deportes|vivo|multipantalla|" + code + "||ana";
        QCOMPARE(g->reports, QStringList{report});
        // One failure counts but does not raise the banner yet. The cell is also no longer
        // started, so it has to show a picture again to count as playing.
        QCOMPARE(s.cell(1)->failureCount(), 1);
        QVERIFY(!s.cell(1)->down());
        QVERIFY(!s.cell(1)->started());
        // The wait before the reconnection is 3000 ms: after 2999 there is still one opening, and
        // the next millisecond makes the second.
        g->timers.advance(2999);
        QCOMPARE(e->opens.size(), 1);
        g->timers.advance(1);
        QCOMPARE(e->opens.size(), 2);

        // The reconnection fails too: the banner, and no second report.
        e->emitError("Failed to open http://line.test/live/ana/secret/102.ts.");
        QVERIFY(s.cell(1)->down());
        QCOMPARE(g->reports.size(), 1);
        g->timers.advance(3000);
        // A position is what proves the channel is back: it takes the banner down, marks the cell
        // as started and sets the failure count to 0.
        e->emitPosition(9);
        QVERIFY(!s.cell(1)->down());
        QVERIFY(s.cell(1)->started());
        QCOMPARE(s.cell(1)->failureCount(), 0);

        for (int i : {0, 2, 3}) {
            QCOMPARE(g->engine(i)->opens.size(), 1);
            QCOMPARE(s.cell(i)->failureCount(), 0);
            QVERIFY(s.cell(i)->started());
        }
    }

    // A released cell's timers are gone with it: a stalled cell removed
    // during its reconnect wait opens nothing later; closing the page
    // releases every cell and leaves no timer behind.
    void releaseStopsRecovery() {
        auto g = open("4 | 101 102 103 104");
        MultiController &s = *g->screen;
        QPointer<FakeEngine> e = g->engine(1);
        e->emitError("Failed to open x");
        // Each cell has its own block of timer ids on the shared clock, and that of cell 1 begins
        // at CellTimerBlock * 2. Checking first that the timer runs gives the opposite check after
        // the removal its meaning.
        QVERIFY(g->timers.isActive(MultiController::CellTimerBlock * 2 + PlayerRecovery::ReconnectTimer));
        s._remove(1);
        QVERIFY(!g->timers.isActive(MultiController::CellTimerBlock * 2 + PlayerRecovery::ReconnectTimer));
        g->timers.advance(60000);
        // The engine may already be destroyed or still be waiting for its deferred deletion. If it
        // is still there, it must have no more than its first opening.
        QVERIFY(!e || e->opens.size() == 1);

        s.dispose();
        QCOMPARE(g->cells(), "101 - 103 104");
        // Looks through ids 0 to 599 on the manual clock and puts the id in the message, so a
        // timer left running can be traced to its block.
        for (int id = 0; id < 600; ++id)
            QVERIFY2(!g->timers.isActive(id), qPrintable(QString::number(id)));
        s._setMode(2);
        s._select(1);
        QCOMPARE(s.mode(), 4); // a closed page does nothing more
        QCOMPARE(s.selected(), 0);
    }

    // The picker: the categories the profile sees, a category's channels, or
    // the search over every channel, in catalogue order.
    void picker_data() {
        // An empty category means that none is chosen, so the row sees what reset() selects by
        // itself. An empty highlighted value means that no category is marked, as during a search.
        QTest::addColumn<QString>("category");
        QTest::addColumn<QString>("query");
        QTest::addColumn<QList<qint64>>("expected");
        QTest::addColumn<QString>("highlighted");
        QTest::newRow("first category when opened") << ""
                                                    << "" << QList<qint64>{101, 103, 105} << "1";
        QTest::newRow("a category") << "2"
                                    << "" << QList<qint64>{102, 104} << "2";
        QTest::newRow("an empty category") << "3"
                                           << "" << QList<qint64>{} << "3";
        // The query is trimmed to "noticias" and searched outside the chosen category 2. It finds
        // 101, 103 and also 105, whose category is 1 like theirs.
        QTest::newRow("search over every category, case folded, trimmed")
            << "2"
            << "  noticias " << QList<qint64>{101, 103, 105} << "";
        QTest::newRow("search in capitals") << "1"
                                            << "CUATRO" << QList<qint64>{104} << "";
        // Three spaces trim to nothing, so the list stays that of category 2 and the category
        // stays marked.
        QTest::newRow("white space is no search") << "2"
                                                  << "   " << QList<qint64>{102, 104} << "2";
        QTest::newRow("nothing found") << "1"
                                       << "zzz" << QList<qint64>{} << "";
    }
    void picker() {
        QFETCH(QString, category);
        QFETCH(QString, query);
        QFETCH(QList<qint64>, expected);
        QFETCH(QString, highlighted);
        ChannelPicker p;
        p.setCatalog(m_catalog.get());
        // Text left from an earlier use has to be gone after reset(), since the same picker can be
        // opened again.
        p.setQuery("stale");
        p.reset();
        QCOMPARE(p.query(), QString());
        // The empty category is counted too; the picker lists it although it has no channels to
        // show.
        QCOMPARE(p.categories().size(), 3);
        QCOMPARE(p.categories().first().toMap().value("name").toString(), "Noticias");
        if (!category.isEmpty()) p.chooseCategory(category);
        p.setQuery(query);
        QList<qint64> shown;
        for (int row = 0; row < p.channels()->count(); ++row)
            shown << p.streamIdAt(row);
        QCOMPARE(shown, expected);
        QCOMPARE(p.highlighted(), highlighted);
        // The row just past the last one gives -1, the same value that pickerClosed takes as no
        // choice. For an empty list that is row 0.
        QCOMPARE(p.streamIdAt(expected.size()), -1);
        // Clicking a category clears the search.
        p.chooseCategory("2");
        QCOMPARE(p.query(), QString());
        // Reads the model's own list this time and not streamIdAt, so both ways to the channels
        // are checked.
        QCOMPARE(ids(p.channels()->channels()), (QList<qint64>{102, 104}));
    }
};

// Runs with a QCoreApplication and no display, which is enough because nothing is drawn and the
// engines are fakes.
QTEST_GUILESS_MAIN(TstMulti)
#include "tst_multi.moc"
