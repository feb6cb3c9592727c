// Sign-in end to end: the app's real window against the demo line. The
// demo credentials are typed as key events, the profiles screen is used
// through its editor and the kids PIN prompt, and every step is saved as a
// screenshot under the build folder. Every slot starts from a demo line of
// its own (a new account, with the line's two profiles) and a new window, and
// reaches the point it tests through the stores, so each runs alone too.

#include <QDir>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtTest>
#include <algorithm>
#include <memory>

#include "core/app_config.h"
#include "core/app_context.h"
#include "core/await.h"
#include "core/catalog.h"
#include "core/debug_log.h"
#include "core/motor.h"
#include "core/native_services.h"
#include "core/profile_store.h"
#include "core/session.h"
#include "demo_line.h"
#include "fake_services.h"
#include "quick_items.h"
#include "screens/login_controller.h"
#include "screens/movie_detail_controller.h"
#include "screens/profiles_controller.h"
#include "screens/shell_controller.h"
#include "screens/startup.h"

namespace {
// The page over the shell whose controller is a T.
template <class T> T *detailIn(QQuickItem *item) {
    if (!item || !item->isVisible()) return nullptr;
    if (auto *found = item->property("controller").value<T *>()) return found;
    for (QQuickItem *child : item->childItems())
        if (T *found = detailIn<T>(child)) return found;
    return nullptr;
}

// Stands in for the desktop's opener: it reports success without opening anything, so a link
// followed during the run starts no browser.
class NoOpener : public UrlOpener {
public:
    bool open(const QUrl &) override { return true; }
};
} // namespace

class TstSignin : public QObject {
    Q_OBJECT

    QString m_shots;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<DemoLine> m_line;
    std::unique_ptr<MemoryPreferences> m_prefs;
    std::unique_ptr<MemoryCredentials> m_creds;
    NoOpener m_opener;
    std::unique_ptr<Startup> m_startup;
    // Null until initTestCase has run. The helpers below dereference it without a check, so none
    // of them may be called earlier.
    QQuickWindow *m_window = nullptr;

    QQuickItem *item(const QString &name) { return shownItemNamed(m_window->contentItem(), name); }
    // Looks every 50 ms while events keep being handled, and gives null after the timeout, so the
    // result can go straight into QVERIFY or click. The lookup comes before the clock is read, so
    // an item already on screen is returned without a wait.
    QQuickItem *waitItem(const QString &name, int timeoutMs = 20000) {
        QQuickItem *found = nullptr;
        QElapsedTimer t;
        t.start();
        while (!(found = item(name)) && t.elapsed() < timeoutMs)
            QTest::qWait(50);
        return found;
    }
    // A null target gives false, which lets callers pass a lookup in unchecked. The wait for the
    // transition comes before the position is taken, since a moving item could be elsewhere by the
    // time the press arrives. True says only that the click was sent; its effect has to be checked
    // separately.
    bool click(QQuickItem *target) {
        if (!target) return false;
        if (!QTest::qWaitFor([target] { return !inTransition(target); }, 20000)) return false;
        // Window coordinates are what mouseClick expects: an unscaled item of 200 by 40 at scene
        // position (100, 50) is pressed at (200, 70).
        const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
        QTest::mouseClick(m_window, Qt::LeftButton, {}, centre.toPoint());
        return true;
    }
    // The keys go to the window and from there to the item with the focus, so callers wait for
    // hasActiveFocus first. toLatin1 gives 0 for characters outside Latin-1; the texts typed in
    // this test are all plain ASCII.
    void type(const QString &text) {
        for (const QChar c : text)
            QTest::keyClick(m_window, c.toLatin1());
    }
    void key(Qt::Key k) { QTest::keyClick(m_window, k); }
    QString shot(const QString &name) {
        QTest::qWait(500); // animations settle
        const QString path = m_shots + QLatin1Char('/') + name + QStringLiteral(".png");
        m_window->grabWindow().save(path);
        qInfo().noquote() << "screenshot:" << path;
        return path;
    }
    ProfileStore *store() { return m_startup->context()->profiles(); }
    QQuickItem *preview() { return item(QStringLiteral("editorPreview")); }

    // The demo account signed in without the form (the first slot types it):
    // the profiles screen with the line's two profiles, the avatar choices
    // known.
    bool showProfiles() {
        Session *session = m_startup->context()->session();
        awaitSync(session->login(QStringLiteral("demo"), QStringLiteral("demo"), m_line->xtream));
        return session->state() == Session::loggedIn && waitItem(QStringLiteral("profileTile_1"), 30000) &&
               QTest::qWaitFor([this] { return !store()->property("avatars").toList().isEmpty(); }, 20000);
    }
    // The shell of the line's first profile of that kind, showing its pages.
    bool showShellAs(bool kid) {
        if (!showProfiles()) return false;
        const QList<Profile> profiles = store()->profiles();
        const auto chosen =
            std::find_if(profiles.begin(), profiles.end(), [kid](const Profile &p) { return p.kid == kid; });
        if (chosen == profiles.end()) return false;
        awaitSync(store()->select(*chosen));
        ShellController *shell = nullptr;
        return QTest::qWaitFor(
            [&] {
                shell = controllerIn<ShellController>(m_window->contentItem());
                return shell && shell->contentState() == ShellController::Pages;
            },
            120000);
    }

private slots:
    void initTestCase() {
        DebugLog::setSink([](const QString &) {});
        Motor::setExtraOptions({{QStringLiteral("ao"), QStringLiteral("null")}});
        m_shots = QDir::currentPath() + QStringLiteral("/signin-shots");
        QDir(m_shots).removeRecursively();
        QDir().mkpath(m_shots);
        Startup::prepareProcess();
    }

    void cleanupTestCase() { DebugLog::setSink(nullptr); }

    // A new line, new preferences and keyring, and the app's window on the
    // sign-in form.
    void init() {
        m_dir = std::make_unique<QTemporaryDir>();
        // The catalogue cache and the image cache of this slot only.
        for (const char *var : {"XDG_CACHE_HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME"})
            qputenv(var, m_dir->filePath(QString::fromLatin1(var)).toLocal8Bit());
        // Streams from the media the player tests keep in the build tree.
        m_line = std::make_unique<DemoLine>(
            m_dir->filePath(QStringLiteral("data")),
            QStringList{QStringLiteral("--media-dir"), QStringLiteral(DEMO_MEDIA_DIR)});
        QVERIFY(m_line->waitReady(true, 240000));
        qputenv("MIRAVO_PANEL_URL", m_line->panel.toUtf8());
        AppConfig::applyOverrides({});
        QCOMPARE(AppConfig::panelBaseUrl(), m_line->panel);

        m_prefs = std::make_unique<MemoryPreferences>();
        m_creds = std::make_unique<MemoryCredentials>();
        NativeServices::registerPreferences(m_prefs.get());
        NativeServices::registerCredentials(m_creds.get());
        NativeServices::registerUrlOpener(&m_opener);
        m_startup = std::make_unique<Startup>();
        m_window = m_startup->createWindow();
        QVERIFY(m_window);
        m_window->resize(1600, 900);
        m_startup->start();
        QVERIFY(QTest::qWaitForWindowExposed(m_window));
        m_window->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(m_window));
    }

    void cleanup() {
        m_startup.reset();
        m_window = nullptr;
        m_line.reset();
        NativeServices::registerPreferences(nullptr);
        NativeServices::registerCredentials(nullptr);
        NativeServices::registerUrlOpener(nullptr);
        m_creds.reset();
        m_prefs.reset();
        m_dir.reset();
    }

    void signIn() {
        QQuickItem *user = waitItem(QStringLiteral("userField"));
        QVERIFY(user);
        // The remote configuration names the server: no server field.
        QTRY_VERIFY_WITH_TIMEOUT(!item(QStringLiteral("serverField")), 10000);
        QTRY_VERIFY(m_window->isActive());
        QVERIFY(click(user));
        QTRY_VERIFY(user->hasActiveFocus());
        type(QStringLiteral("demo"));
        // All four letters must have reached this field before Tab moves the focus to the next
        // one.
        QTRY_COMPARE(user->property("text").toString(), QStringLiteral("demo"));
        key(Qt::Key_Tab);
        QQuickItem *password = item(QStringLiteral("passwordField"));
        QTRY_VERIFY(password->hasActiveFocus());
        type(QStringLiteral("demo"));
        QTRY_COMPARE(password->property("text").toString(), QStringLiteral("demo"));
        shot(QStringLiteral("1-login"));
        key(Qt::Key_Return);
        // Return in the password field submits the form. The slot ends on the session's state and
        // not on a screen, so the next slot does its own waiting for the profile tiles.
        QTRY_COMPARE_WITH_TIMEOUT(m_startup->context()->session()->state(), Session::loggedIn, 20000);
    }

    void profilesScreen() {
        QVERIFY(showProfiles());
        QVERIFY(showsText(m_window->contentItem(), QStringLiteral("¿Quién está viendo?")));
        QCOMPARE(store()->profiles().size(), 2);
        shot(QStringLiteral("2-profiles"));
    }

    void createThroughEditor() {
        QVERIFY(showProfiles());
        QVERIFY(click(item(QStringLiteral("addTile"))));
        QQuickItem *name = waitItem(QStringLiteral("profileNameField"));
        QVERIFY(name);
        QVERIFY(showsText(m_window->contentItem(), QStringLiteral("Nuevo perfil")));
        QTRY_VERIFY(name->hasActiveFocus());
        type(QStringLiteral("Abuela Rosa"));
        // Tab reaches the colours; Space picks one.
        key(Qt::Key_Tab);
        QQuickItem *firstColour = item(QStringLiteral("colorSwatch_0"));
        QVERIFY(firstColour);
        QTRY_VERIFY(firstColour->hasActiveFocus());
        key(Qt::Key_Space);
        QTRY_COMPARE(preview()->property("color").toString(), store()->colors().first());
        QVERIFY(click(waitItem(QStringLiteral("colorSwatch_4"))));
        QQuickItem *avatar = waitItem(QStringLiteral("avatarChoice_0"));
        QVERIFY(avatar);
        QVERIFY(click(avatar));
        QVERIFY(preview());
        QCOMPARE(preview()->property("name").toString(), QStringLiteral("Abuela Rosa"));
        QTRY_VERIFY_WITH_TIMEOUT(preview()->property("pictureReady").toBool(), 10000);
        shot(QStringLiteral("3-editor"));
        QVERIFY(click(item(QStringLiteral("saveButton"))));
        QTRY_COMPARE_WITH_TIMEOUT(store()->profiles().size(), 3, 15000);
        const Profile created = store()->profiles().last();
        QCOMPARE(created.name, QStringLiteral("Abuela Rosa"));
        QVERIFY(!created.avatar.isEmpty());
        QTRY_VERIFY(!item(QStringLiteral("profileNameField"))); // the editor is gone
        QTest::qWait(400);
    }

    void giveTheKidsProfileAnAvatar() {
        QVERIFY(showProfiles());
        QVERIFY(click(item(QStringLiteral("manageButton"))));
        QTRY_VERIFY(showsText(m_window->contentItem(), QStringLiteral("Administrar perfiles")));
        QVERIFY(click(item(QStringLiteral("profileTile_1"))));
        QQuickItem *name = waitItem(QStringLiteral("profileNameField"));
        QVERIFY(name);
        QVERIFY(showsText(m_window->contentItem(), QStringLiteral("Editar perfil")));
        // The name takes the focus once the editor has opened and laid out its choices.
        QTRY_VERIFY(name->hasActiveFocus());
        QVERIFY(click(waitItem(QStringLiteral("avatarChoice_2"))));
        QVERIFY(click(item(QStringLiteral("saveButton"))));
        QTRY_COMPARE_WITH_TIMEOUT(store()->profiles().at(1).avatar, QStringLiteral("zorro"), 15000);
        QTRY_VERIFY(!item(QStringLiteral("profileNameField")));
        QTest::qWait(400);
        QVERIFY(store()->profiles().at(1).kid);
        QVERIFY(click(item(QStringLiteral("manageButton"))));
        QTRY_VERIFY(showsText(m_window->contentItem(), QStringLiteral("¿Quién está viendo?")));
        QTest::qWait(1000); // avatar pictures
        shot(QStringLiteral("4-profiles-kids-avatar"));
    }

    void chooseKidsProfile() {
        QVERIFY(showProfiles());
        QVERIFY(click(item(QStringLiteral("profileTile_1"))));
        QTRY_VERIFY_WITH_TIMEOUT(store()->chosen(), 15000);
        QCOMPARE(store()->name(), QStringLiteral("Peques"));
        QTest::qWait(1500);
        shot(QStringLiteral("5-shell-kids"));
    }

    void leaveKidsProfileWithPin() {
        QVERIFY(showShellAs(true));
        QCOMPARE(store()->name(), QStringLiteral("Peques"));
        // The sidebar's profile switcher opens the profiles screen over the shell.
        QVERIFY(click(waitItem(QStringLiteral("profileSwitcher"))));
        QVERIFY(waitItem(QStringLiteral("profileTile_0")));
        QTest::qWait(600);
        shot(QStringLiteral("6-profiles-over-shell"));

        QVERIFY(click(item(QStringLiteral("profileTile_0"))));
        QQuickItem *pin = waitItem(QStringLiteral("pinField"));
        QVERIFY(pin);
        QTRY_VERIFY(pin->hasActiveFocus());
        QVERIFY(showsText(m_window->contentItem(),
                          QStringLiteral("Para salir del perfil infantil escribe el PIN")));
        type(QStringLiteral("9999"));
        key(Qt::Key_Return);
        QTRY_VERIFY(showsText(m_window->contentItem(), QStringLiteral("PIN incorrecto")));
        shot(QStringLiteral("7-pin-wrong"));
        pin = item(QStringLiteral("pinField"));
        QVERIFY(pin);
        QCOMPARE(pin->property("text").toString(), QString());
        QTRY_VERIFY(pin->hasActiveFocus());
        type(QStringLiteral("1234"));
        QTRY_COMPARE(pin->property("text").toString(), QStringLiteral("1234"));
        shot(QStringLiteral("8-pin-prompt"));
        key(Qt::Key_Return);
        QTRY_COMPARE_WITH_TIMEOUT(store()->name(), QStringLiteral("Principal"), 15000);
        QTRY_VERIFY(!item(QStringLiteral("profileTile_0"))); // it closed itself
        QTest::qWait(1500);
        shot(QStringLiteral("9-shell"));
    }

    void liveTvInTheShell() {
        QVERIFY(showShellAs(false));
        QVERIFY(click(waitItem(QStringLiteral("nav:TV en vivo"))));
        QQuickItem *channels = waitItem(QStringLiteral("liveChannels"));
        QVERIFY(channels);
        QTRY_VERIFY(channels->isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(channels->property("count").toInt() > 0, 15000);
        // One click on the first channel row previews it.
        const QPointF firstRow = channels->mapToScene(QPointF(channels->width() / 2, 30));
        QTest::mouseClick(m_window, Qt::LeftButton, {}, firstRow.toPoint());
        QQuickItem *video = waitItem(QStringLiteral("livePreviewVideo"));
        QVERIFY(video);
        QTRY_VERIFY_WITH_TIMEOUT(video->property("hasFrame").toBool(), 20000);
        QTest::qWait(1500);
        shot(QStringLiteral("10-live-tv"));
        // Leaving the page stops the preview; coming back keeps the choice.
        QVERIFY(click(item(QStringLiteral("nav:Inicio"))));
        QTRY_VERIFY(!channels->isVisible());
        QVERIFY(click(item(QStringLiteral("nav:TV en vivo"))));
        QTRY_VERIFY(channels->isVisible());
        QCOMPARE(item(QStringLiteral("liveChannels")), channels);
    }

    // The other way in: the playlist address typed into its field. An
    // Xtream line's address is told apart under the field; the demo's plain
    // playlist signs in, its profile lives on this computer, its film opens
    // with what the list says, and its channels, which answer only the user
    // agent and referrer the list names, play.
    void signInWithPlaylist() {
        QQuickItem *way = waitItem(QStringLiteral("loginWay:playlist"));
        QVERIFY(way);
        QTRY_VERIFY(m_window->isActive());
        QVERIFY(click(way));
        QQuickItem *field = waitItem(QStringLiteral("playlistField"));
        QVERIFY(field);
        QTRY_VERIFY(field->hasActiveFocus());
        QVERIFY(!item(QStringLiteral("userField")));

        const QString xtreamAddress =
            m_line->xtream + QStringLiteral("/get.php?username=demo&password=demo&type=m3u_plus&output=ts");
        type(xtreamAddress);
        QTRY_COMPARE(field->property("text").toString(), xtreamAddress);
        QTRY_VERIFY(showsText(m_window->contentItem(), LoginController::xtreamAddressNote));
        shot(QStringLiteral("11-login-playlist-xtream"));

        QTest::keyClick(m_window, Qt::Key_A, Qt::ControlModifier);
        const QString address = m_line->xtream + QStringLiteral("/playlist/headers.m3u");
        type(address);
        QTRY_COMPARE(field->property("text").toString(), address);
        QTRY_VERIFY(!item(QStringLiteral("playlistNote")));
        shot(QStringLiteral("12-login-playlist"));
        key(Qt::Key_Return);
        Session *session = m_startup->context()->session();
        QTRY_COMPARE_WITH_TIMEOUT(session->state(), Session::loggedIn, 20000);
        QCOMPARE(session->lineKind(), Session::playlistLine);
        QCOMPARE(m_creds->values.value(QStringLiteral("playlist")), address);

        QQuickItem *tile = waitItem(QStringLiteral("profileTile_0"), 30000);
        QVERIFY(tile);
        QVERIFY(store()->local());
        QTRY_VERIFY(showsText(m_window->contentItem(), ProfilesController::localNote));
        QTRY_VERIFY_WITH_TIMEOUT(!inTransition(tile), 20000);
        shot(QStringLiteral("13-profiles-playlist"));
        QVERIFY(click(tile));
        ShellController *shell = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((shell = controllerIn<ShellController>(m_window->contentItem())) &&
                                     shell->contentState() == ShellController::Pages,
                                 60000);

        // Films: the list's one film, its page from the record alone.
        Catalog *catalog = m_startup->context()->catalog();
        QCOMPARE(catalog->movies().size(), 1);
        const QString film = catalog->movies().first().name;
        QVERIFY(click(waitItem(QStringLiteral("nav:Películas"))));
        QQuickItem *poster = waitItem(QStringLiteral("poster:0"));
        QVERIFY(poster);
        QTRY_VERIFY(showsText(m_window->contentItem(), QStringLiteral("Cine con cabeceras")));
        shot(QStringLiteral("14-movies-playlist"));
        QVERIFY(click(poster));
        MovieDetailController *detail = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((detail = detailIn<MovieDetailController>(m_window->contentItem())), 10000);
        QCOMPARE(detail->title(), film);
        QTRY_VERIFY(!detail->loading());
        QCOMPARE(detail->mainLabel(), QStringLiteral("Reproducir"));
        QVERIFY(showsText(m_window->contentItem(), film));
        shot(QStringLiteral("15-film-playlist"));
        key(Qt::Key_Escape);
        QTRY_VERIFY(!detailIn<MovieDetailController>(m_window->contentItem()));

        // A channel of the list, asked with its user agent and referrer.
        QVERIFY(click(waitItem(QStringLiteral("nav:TV en vivo"))));
        QQuickItem *channels = waitItem(QStringLiteral("liveChannels"));
        QVERIFY(channels);
        QTRY_VERIFY(channels->isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(channels->property("count").toInt() > 0, 15000);
        QTRY_VERIFY_WITH_TIMEOUT(!inTransition(channels), 20000);
        // The first row from the keyboard: Enter previews it.
        QQuickItem *first = nullptr;
        QVERIFY(QMetaObject::invokeMethod(channels, "itemAtIndex", Q_RETURN_ARG(QQuickItem *, first),
                                          Q_ARG(int, 0)));
        QVERIFY(first);
        first->forceActiveFocus();
        QTRY_VERIFY(first->hasActiveFocus());
        key(Qt::Key_Return);
        QQuickItem *video = waitItem(QStringLiteral("livePreviewVideo"));
        QVERIFY(video);
        QTRY_VERIFY_WITH_TIMEOUT(video->property("hasFrame").toBool(), 20000);
        QTest::qWait(1500);
        shot(QStringLiteral("16-live-playlist"));

        // Ajustes: no account rows, the line named as a list.
        QVERIFY(click(item(QStringLiteral("nav:Ajustes"))));
        QTRY_VERIFY(showsText(m_window->contentItem(), QStringLiteral("Lista M3U")));
        QVERIFY(!item(QStringLiteral("settings:renew")));
        shot(QStringLiteral("17-settings-playlist"));
    }
};

QTEST_MAIN(TstSignin)
#include "tst_signin.moc"
