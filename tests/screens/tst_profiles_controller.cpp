// The profiles screen's logic: which actions the kids PIN guards, the PIN
// prompt, the editor's set-up and result, and what an edit sends.

#include "tst_profiles_controller.h"

#include <QSignalSpy>
#include <QtTest>

#include "core/app_context.h"
#include "core/await.h"
#include "core/profile_store.h"
#include "core/session.h"
#include "fake_panel.h"
#include "fake_services.h"
#include "screens/profile_editor.h"
#include "screens/profiles_controller.h"
#include "widgets/helpers.h"
#include "widgets/kid_pin_prompt.h"

namespace {
// A signed-in line whose profile store talks to the fake panel.
struct Line {
    // The context is given pointers to both stores, so they are declared before it. Members are
    // destroyed in reverse order: the controller goes first, then the context, then the stores.
    MemoryPreferences prefs;
    MemoryCredentials creds;
    // Built in the constructor's body and not in an initialiser, because the stores must be filled
    // first.
    std::unique_ptr<AppContext> context;
    ProfilesController controller;

    // Puts a saved user, server and password in the stores before init, so that the session starts
    // signed in without going through the login screen. The order matters: init, then attaching
    // the profile store to the account, then handing the context to the controller.
    explicit Line(FakePanel &panel) {
        prefs.values.insert(QStringLiteral("user"), QStringLiteral("ana"));
        prefs.values.insert(QStringLiteral("dns"), QStringLiteral("http://line.example:8080"));
        creds.values.insert(QStringLiteral("pass"), QStringLiteral("clave"));
        context = std::make_unique<AppContext>(&prefs, &creds, panel.baseUrl());
        awaitSync(context->session()->init());
        context->profiles()->attach();
        controller.setContext(context.get());
    }
    // Dereferences the account without a check, so it needs the signed-in session that the
    // constructor sets up. The tests use it to file profiles in the panel under the same account
    // that the store asks for.
    QString account() const { return *context->session()->account(); }
    ProfileStore *store() const { return context->profiles(); }
    // Profiles added to the panel must be there before this call, since it is what brings them
    // into the store.
    void load() { awaitSync(controller._load()); }
    // Goes straight to the store and past the controller, so selecting a starting profile asks for
    // no PIN. The index refers to the loaded list, so load() comes first.
    void select(int index) { awaitSync(store()->select(store()->profiles().at(index))); }
};

Json block(const char *json) {
    return Json::parse(json);
}
} // namespace

// Qt Test runs this before every data row, so recorded requests, profiles and planned failures
// never carry over from one row to the next.
void TstProfilesController::init() {
    m_panel = std::make_unique<FakePanel>();
}
// Runs after the test body has returned, when its Line is already gone, so the panel outlives
// everything that talks to it.
void TstProfilesController::cleanup() {
    m_panel.reset();
}

// Profiles: 0 "Papá", 1 "Peques" (kids). selected: index selected first, -1 none.
void TstProfilesController::pinGate_data() {
    QTest::addColumn<int>("selected");
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("message"); // empty: no PIN asked

    const QString leave = KidPinPrompt::defaultMessage;
    QTest::newRow("kids, choose another") << 1 << "choose0" << leave;
    // Choosing the profile already in use does not leave the kids profile, so no PIN is asked.
    QTest::newRow("kids, choose itself") << 1 << "choose1"
                                         << "";
    QTest::newRow("kids, add") << 1 << "add" << ProfilesController::pinToAdd;
    QTest::newRow("kids, enter management") << 1 << "manage" << ProfilesController::pinToManage;
    // The PIN guards the way into management only; going back out is free.
    QTest::newRow("kids, leave management") << 1 << "manage-leave"
                                            << "";
    // The gate works in one direction: an adult profile may go to the kids one freely.
    QTest::newRow("adult, choose kids") << 0 << "choose1"
                                        << "";
    QTest::newRow("adult, add") << 0 << "add"
                                << "";
    QTest::newRow("adult, enter management") << 0 << "manage"
                                             << "";
    // With no profile selected there is no kids profile to guard, so adding is open.
    QTest::newRow("none, add") << -1 << "add"
                               << "";
}

void TstProfilesController::pinGate() {
    QFETCH(int, selected);
    QFETCH(QString, action);
    QFETCH(QString, message);
    Line line(*m_panel);
    m_panel->addProfile(line.account(), QStringLiteral("Papá"));
    m_panel->addProfile(line.account(), QStringLiteral("Peques"), true);
    line.load();
    if (selected >= 0) line.select(selected);

    // pinRequested tells that the gate stopped an action, and editRequested that adding got
    // through it.
    QSignalSpy pin(&line.controller, &ProfilesController::pinRequested);
    QSignalSpy edit(&line.controller, &ProfilesController::editRequested);
    // This row needs management to be on already. Entering it asks for the PIN once, so the spy is
    // cleared afterwards and counts only what leaving causes.
    if (action == QLatin1String("manage-leave")) {
        // Management mode entered with the PIN, then left without one.
        line.controller.toggleManage();
        line.controller.pinAnswered(true);
        QVERIFY(line.controller.manage());
        pin.clear();
    }
    // The last character of the action is the profile's index, so "choose0" chooses 0. This allows
    // single digits only.
    if (action.startsWith(QLatin1String("choose")))
        line.controller.choose(action.right(1).toInt());
    else if (action == QLatin1String("add"))
        line.controller.add();
    else
        line.controller.toggleManage();

    // For the unguarded rows the check ends here: it covers the missing PIN request, not what the
    // action then does.
    if (message.isEmpty()) {
        QCOMPARE(pin.size(), 0);
        return;
    }
    QCOMPARE(pin.size(), 1);
    QCOMPARE(pin.first().first().toString(), message);
    // A refused PIN leaves everything as it was; the right one goes on.
    line.controller.pinAnswered(false);
    QCOMPARE(edit.size(), 0);
    QVERIFY(!line.controller.manage());
    // Every row that gets this far has the kids profile selected, so the index is 1 and never the
    // -1 of the last row.
    QCOMPARE(line.store()->id(), line.store()->profiles().at(selected).id);
    // Each branch starts its action again before giving the right answer, so what follows belongs
    // to the new request and not to the refused one.
    if (action == QLatin1String("add")) {
        line.controller.add();
        line.controller.pinAnswered(true);
        QCOMPARE(edit.size(), 1);
        // An index of -1 stands for a new profile, here as in setUpEditor and _applyEdit.
        QCOMPARE(edit.first().first().toInt(), -1);
    } else if (action == QLatin1String("manage")) {
        line.controller.toggleManage();
        line.controller.pinAnswered(true);
        QVERIFY(line.controller.manage());
    } else {
        line.controller.choose(0);
        line.controller.pinAnswered(true);
        // The selection may finish only after pinAnswered has returned, so the check is repeated
        // while the event loop runs.
        QTRY_COMPARE(line.store()->id(), line.store()->profiles().at(0).id);
    }
}

void TstProfilesController::pinPrompt_data() {
    QTest::addColumn<QString>("config");
    QTest::addColumn<QString>("entry");
    QTest::addColumn<bool>("ok");
    // SHA-256 of "1234".
    const QString sha = QStringLiteral("03ac674216f3e15c761ee1a5e255f067953623c8b388b4459e13f978d7c846f4");
    QTest::newRow("hash, right") << QString("{\"pin_sha\":\"%1\"}").arg(sha) << "1234" << true;
    // Hexadecimal digits may come in either case, so the same hash in capitals must accept the
    // same PIN.
    QTest::newRow("hash upper case") << QString("{\"pin_sha\":\"%1\"}").arg(sha.toUpper()) << "1234" << true;
    // A configured hash replaces the built-in PIN; the two are not accepted side by side.
    QTest::newRow("hash set refuses the built-in PIN")
        << QString("{\"pin_sha\":\"%1\"}").arg(sha) << "6205" << false;
    // Spaces around the entry are dropped before it is compared.
    QTest::newRow("built-in, spaces around") << "{}"
                                             << " 6205 " << true;
    // A hash of nothing but spaces counts as not set, so the prompt falls back to the built-in PIN
    // and does not lock everyone out.
    QTest::newRow("blank hash: built-in") << "{\"pin_sha\":\"  \"}"
                                          << "6205" << true;
    QTest::newRow("wrong") << "{}"
                           << "0000" << false;
    QTest::newRow("empty") << "{}"
                           << "" << false;
}

void TstProfilesController::pinPrompt() {
    QFETCH(QString, config);
    QFETCH(QString, entry);
    QFETCH(bool, ok);
    KidPinPrompt prompt;
    prompt.setBlock(block(config.toUtf8().constData()));
    QSignalSpy accepted(&prompt, &KidPinPrompt::accepted);
    QSignalSpy cleared(&prompt, &KidPinPrompt::clearEntry);
    // Each submit ends in exactly one of two ways: accepted for the right PIN, or clearEntry
    // together with an error text for a wrong or empty one.
    QCOMPARE(prompt.submit(entry), ok);
    QCOMPARE(accepted.size(), ok ? 1 : 0);
    QCOMPARE(cleared.size(), ok ? 0 : 1);
    QCOMPARE(prompt.error(), ok ? QString() : QStringLiteral("PIN incorrecto"));
    // No limit on attempts: the next try is checked the same way.
    if (!ok) QVERIFY(!prompt.submit(entry));
}

// "profiles" is how many the account has before the editor opens and "index" is the one to edit,
// or -1 for a new one.
void TstProfilesController::editorSetup_data() {
    QTest::addColumn<int>("profiles");
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("color");
    QTest::addColumn<bool>("canDelete");
    QTest::newRow("new, two profiles") << 2 << -1 << "Nuevo perfil"
                                       << "#1E88E5" << false;
    // With no profiles yet, the colour offered is the first of the defaults.
    QTest::newRow("new, no profiles")
        << 0 << -1 << "Nuevo perfil" << ProfileStore::defaultColors().first() << false;
    // The last remaining profile cannot be deleted; with two, as in the next row, it can.
    QTest::newRow("edit, only profile") << 1 << 0 << "Editar perfil"
                                        << "#ABCDEF" << false;
    QTest::newRow("edit, two profiles") << 2 << 1 << "Editar perfil"
                                        << "#ABCDEF" << true;
}

void TstProfilesController::editorSetup() {
    QFETCH(int, profiles);
    QFETCH(int, index);
    QFETCH(QString, title);
    QFETCH(QString, color);
    QFETCH(bool, canDelete);
    Line line(*m_panel);
    // Each profile is made from its position: number 1 is "P1" with avatar "a1", and it is the
    // only kids one. The expected values below can then be worked out from the index alone.
    for (int i = 0; i < profiles; ++i)
        m_panel->addProfile(line.account(), QStringLiteral("P%1").arg(i), i == 1, QStringLiteral("#ABCDEF"),
                            QStringLiteral("a%1").arg(i));
    line.load();
    ProfileEditor editor;
    // An index of 0 or more fills the editor from that profile, while -1 leaves the name and
    // avatar empty.
    line.controller.setUpEditor(&editor, index);
    QCOMPARE(editor.title(), title);
    QCOMPARE(editor.color(), color);
    QCOMPARE(editor.canDelete(), canDelete);
    QCOMPARE(editor.name(), index < 0 ? QString() : QStringLiteral("P%1").arg(index));
    QCOMPARE(editor.avatar(), index < 0 ? QString() : QStringLiteral("a%1").arg(index));
    // Holds for a new profile too: with index -1 the kids switch must start off.
    QCOMPARE(editor.kid(), index == 1);
}

void TstProfilesController::editorSave_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("saved"); // empty: nothing happens
    QTest::newRow("only spaces") << "   "
                                 << "";
    QTest::newRow("outer spaces") << "  Ana María "
                                  << "Ana María";
    // The name is cut and not refused: of the 26 letters the first 20 remain, "a" to "t".
    QTest::newRow("longer than 20") << "abcdefghijklmnopqrstuvwxyz"
                                    << "abcdefghijklmnopqrst";
}

void TstProfilesController::editorSave() {
    QFETCH(QString, typed);
    QFETCH(QString, saved);
    ProfileEditor editor;
    // Begins with an empty profile, which makes this a creation. Deleting must stay impossible
    // even though the last argument is true.
    editor.begin({}, ProfileStore::defaultColors(), QStringLiteral("#1E88E5"), true);
    QVERIFY(!editor.canDelete()); // nothing to delete while creating
    QVERIFY(!editor.remove());
    QSignalSpy finished(&editor, &ProfileEditor::finished);
    editor.setName(typed);
    editor.setKid(true);
    editor.setAvatar(QStringLiteral("gato"));
    // save returns whether it went through. A name that is blank once trimmed gives false and no
    // finished signal, so the editor stays open for another try.
    QCOMPARE(editor.save(), !saved.isEmpty());
    QCOMPARE(finished.size(), saved.isEmpty() ? 0 : 1);
    if (saved.isEmpty()) return;
    // The result travels through the signal as a map; fromMap reads back what toMap writes.
    const auto result = ProfileEditor::Result::fromMap(finished.first().first().toMap());
    QCOMPARE(result.name, saved);
    // No colour was picked after begin, so the one suggested there must come through.
    QCOMPARE(result.color, QStringLiteral("#1E88E5"));
    QVERIFY(result.kid);
    QCOMPARE(result.avatar, QStringLiteral("gato"));
    QVERIFY(!result.remove);
}

// Index and remove together decide the request: -1 creates, an existing index updates, and the
// same index with remove set deletes. "names" is the store's whole list afterwards, so the update
// row shows "Peques" replaced in its place.
void TstProfilesController::applyEdit_data() {
    QTest::addColumn<int>("index");
    QTest::addColumn<bool>("remove");
    QTest::addColumn<QString>("action");
    QTest::addColumn<QStringList>("names");
    QTest::newRow("create") << -1 << false << "create" << QStringList{"Papá", "Peques", "Nuevo"};
    QTest::newRow("update") << 1 << false << "update" << QStringList{"Papá", "Nuevo"};
    QTest::newRow("delete") << 1 << true << "delete" << QStringList{"Papá"};
}

void TstProfilesController::applyEdit() {
    QFETCH(int, index);
    QFETCH(bool, remove);
    QFETCH(QString, action);
    QFETCH(QStringList, names);
    Line line(*m_panel);
    m_panel->addProfile(line.account(), QStringLiteral("Papá"));
    m_panel->addProfile(line.account(), QStringLiteral("Peques"), true);
    line.load();
    // The editor's answer is built by hand, so this test covers only what the controller does with
    // it.
    ProfileEditor::Result result{QStringLiteral("Nuevo"), QStringLiteral("#8E24AA"), true,
                                 QStringLiteral("leon"), remove};
    awaitSync(line.controller._applyEdit(index, result.toMap()));
    // Counting by action shows that the edit was sent once and as the right kind of request.
    QCOMPARE(m_panel->requestsFor(action).size(), 1);
    // The fields are checked only for create and update, where they are the point of the request.
    if (!remove) {
        const Json body = m_panel->requestsFor(action).first().body;
        QCOMPARE(asStr(JsonNode(body)["name"]), QStringLiteral("Nuevo"));
        QCOMPARE(asStr(JsonNode(body)["color"]), QStringLiteral("#8E24AA"));
    }
    QStringList shown;
    // The names are read from the store and not from the panel: when _applyEdit ends, the local
    // list must already show the change.
    for (const Profile &p : line.store()->profiles())
        shown << p.name;
    QCOMPARE(shown, names);
    QVERIFY(!line.controller.busy());
}

void TstProfilesController::failedEditShowsToast() {
    Line line(*m_panel);
    m_panel->addProfile(line.account(), QStringLiteral("Papá"));
    line.load();
    // Set after loading and only for "create", so the profile list arrives normally and the edit
    // itself is what gets the 500.
    m_panel->failNext.insert(QStringLiteral("create"), {500, QByteArray("{}")});
    QSignalSpy toast(&line.controller, &ProfilesController::toast);
    ProfileEditor::Result result{QStringLiteral("Otro"), QStringLiteral("#1E88E5"), false, {}, false};
    awaitSync(line.controller._applyEdit(-1, result.toMap()));
    QCOMPARE(toast.size(), 1);
    // The viewer must see a readable text, without the technical prefix and not empty.
    QVERIFY(!toast.first().first().toString().startsWith(QLatin1String("Exception: ")));
    QVERIFY(!toast.first().first().toString().isEmpty());
    // A failed creation leaves the local list at its one profile, and the controller is free again
    // for another attempt.
    QCOMPARE(line.store()->profiles().size(), 1);
    QVERIFY(!line.controller.busy());
}

void TstProfilesController::focusIndex() {
    Line line(*m_panel);
    m_panel->addProfile(line.account(), QStringLiteral("Papá"));
    m_panel->addProfile(line.account(), QStringLiteral("Peques"), true);
    line.load();
    // With no selection the focus falls back to the first profile, so the screen still has a place
    // to start from.
    QCOMPARE(line.controller.focusIndex(), 0); // nothing selected yet
    line.select(1);
    QCOMPARE(line.controller.focusIndex(), 1);
}

// The initial is the first character as a reader sees it, which may be several code units long.
// Taking just the first QChar would break the decomposed and emoji rows.
void TstProfilesController::avatarInitial_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("initial");
    QTest::newRow("empty") << ""
                           << "?";
    QTest::newRow("spaces") << "   "
                            << "?";
    QTest::newRow("accented, composed") << "élan"
                                        << "É";
    // Here the letter and its accent are separate code points. Both must be kept, and the letter
    // alone put in upper case.
    QTest::newRow("accented, decomposed")
        << QString::fromUtf8("e\xCC\x81lan") << QString::fromUtf8("E\xCC\x81");
    // This emoji takes two QChars, and half of such a pair is not a character at all.
    QTest::newRow("emoji") << QString::fromUtf8("\xF0\x9F\x90\xB1 gato")
                           << QString::fromUtf8("\xF0\x9F\x90\xB1");
    // Two emoji bound by a zero-width joiner show as one picture, so the whole sequence counts as
    // the initial.
    QTest::newRow("family emoji") << QString::fromUtf8("\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7 casa")
                                  << QString::fromUtf8("\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7");
    QTest::newRow("plain") << "peques"
                           << "P";
}

void TstProfilesController::avatarInitial() {
    QFETCH(QString, name);
    QFETCH(QString, initial);
    // The leading :: is needed because this method has the same name as the function it tests and
    // would hide it.
    QCOMPARE(::avatarInitial(name), initial);
}

// The test class is declared in the included header, so moc reads that and no .moc file is
// included here.
QTEST_GUILESS_MAIN(TstProfilesController)
