// The page host in a real window: every registered page and dialog is made
// from its QML type and closes again, pages go on the stack over the shell
// (or cover the window without one), the player covers them, dialogs go
// over everything with the keys and give them back, and whatever is open
// goes with the host.

#include <QMetaEnum>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QQuickWindow>
#include <QtTest>
#include <memory>

#include "core/await.h"
#include "core/debug_log.h"
#include "page_compose.h"
#include "player_fakes.h"
#include "quick_items.h"
#include "screens/movie_detail_controller.h"
#include "screens/page_host.h"
#include "screens/player_controller.h"
#include "screens/series_detail_controller.h"
#include "widgets/hosted.h"
#include "widgets/update_dialog.h"

extern void qml_register_types_Miravo();

namespace {

// A stand-in for the shell: a page stack whose first page holds a field
// with the keys.
const QByteArray shellStand = R"(Item {
    property alias stack: stack
    StackView {
        id: stack
        objectName: "stack"
        anchors.fill: parent
        initialItem: FocusScope {
            objectName: "shell"
            TextInput { objectName: "field"; focus: true; width: 100; height: 20 }
        }
    }
})";

// Tells the host that the page or dialog is done, as its QML does.
void finish(QQuickItem *item, const QVariant &answer = QVariant()) {
    qobject_cast<Hosted *>(qmlAttachedPropertiesObject<Hosted>(item, true))->done(answer);
}

// Whether the item, or something inside it, has the keys.
bool hasKeys(QQuickItem *item) {
    for (QQuickItem *i = item ? item->window()->activeFocusItem() : nullptr; i; i = i->parentItem())
        if (i == item) return true;
    return false;
}

} // namespace

class TstPageHost : public QObject {
    Q_OBJECT

    std::unique_ptr<QQuickView> m_view;
    std::unique_ptr<PageHost> m_host;
    FakeEngine m_engine;
    ManualTimers m_timers;

    QQuickItem *layer() const { return m_view->contentItem(); }
    QQuickItem *item(const QString &name) const { return itemNamed(layer(), name); }
    QQuickItem *stack() const { return item(QStringLiteral("stack")); }
    int depth() const { return stack()->property("depth").toInt(); }
    // The newest item the host put over the window (the controls' own
    // layer for popups and tooltips is always above).
    QQuickItem *top() const {
        QQuickItem *found = nullptr;
        for (QQuickItem *child : layer()->childItems())
            if (!child->inherits("QQuickOverlay") && (!found || child->z() >= found->z())) found = child;
        return found;
    }
    QQuickItem *stackTop() const { return stack()->property("currentItem").value<QQuickItem *>(); }

    // The window with the stand-in shell; the host over its stack, or over
    // the window alone.
    void open(bool withStack) {
        m_view = std::make_unique<QQuickView>();
        m_view->engine()->addImportPath(QStringLiteral("qrc:/"));
        m_view->setResizeMode(QQuickView::SizeRootObjectToView);
        m_view->resize(800, 500);
        QString error;
        QQuickItem *root = composePage(m_view->engine(), shellStand, nullptr, nullptr, &error);
        QVERIFY2(root, qPrintable(error));
        m_view->setContent(QUrl(), nullptr, root);
        m_host =
            std::make_unique<PageHost>(m_view->engine(), withStack ? stack() : nullptr, layer(), nullptr);
        m_view->show();
        m_view->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(m_view.get()));
        item(QStringLiteral("field"))->forceActiveFocus();
        QVERIFY(hasKeys(item(QStringLiteral("field"))));
    }

    // What each page needs to be drawn: its controller, or nothing.
    QObject *controllerFor(PageHost::Page page) {
        switch (page) {
        case PageHost::MovieDetail:
            return new MovieDetailController(Movie{}, Playback::Stores{});
        case PageHost::SeriesDetail:
            return new SeriesDetailController(Series{}, false, Playback::Stores{});
        case PageHost::Player: {
            PlayItem film;
            film.title = QStringLiteral("Película");
            film.url = QStringLiteral("http://127.0.0.1:9/film.mp4");
            return new PlayerController(&m_engine, &m_timers, {film}, 0, {}, PlayerEnv{});
        }
        default:
            return nullptr;
        }
    }

private slots:
    void initTestCase() {
        DebugLog::setSink([](const QString &) {});
        qml_register_types_Miravo();
    }
    void cleanup() {
        m_host.reset();
        m_view.reset();
    }
    void cleanupTestCase() { DebugLog::setSink(nullptr); }

    // Every page the registry names is made from its QML type, shown where
    // its placement says, and let go when it says it is done (a stacked
    // page once it is off the stack); its controller goes with it.
    void everyPageOpensAndCloses_data() {
        QTest::addColumn<int>("page");
        const QMetaEnum pages = QMetaEnum::fromType<PageHost::Page>();
        for (int i = 0; i < pages.keyCount(); ++i)
            QTest::newRow(pages.key(i)) << pages.value(i);
    }
    void everyPageOpensAndCloses() {
        QFETCH(int, page);
        const auto which = PageHost::Page(page);
        const PageHost::Entry entry = PageHost::entry(which);
        QVERIFY(entry.type);
        open(true);
        QObject *controller = controllerFor(which);
        QPointer<QObject> watched(controller);
        bool closed = false;
        auto run = [](PageHost *host, PageHost::Page p, QObject *c, bool *done) -> QCoro::Task<> {
            QCoro::Task<> shown = host->push(p, c);
            co_await std::move(shown);
            *done = true;
        };
        auto task = run(m_host.get(), which, controller, &closed);
        QVERIFY2(!closed, entry.type); // it was made

        QQuickItem *shown = nullptr;
        if (entry.placement == PageHost::Placement::Stacked) {
            QCOMPARE(depth(), 2);
            shown = stackTop();
            QVERIFY(item(QStringLiteral("shell"))); // alive underneath
        } else {
            shown = top();
            QCOMPARE(shown->z(), PageHost::coverZ);
            QVERIFY(hasKeys(shown));
        }
        QVERIFY(shown);
        if (controller) QCOMPARE(shown->property("controller").value<QObject *>(), controller);

        QPointer<QQuickItem> gone(shown);
        if (entry.placement == PageHost::Placement::Stacked) {
            QJSValue view = m_view->engine()->newQObject(stack());
            view.property(QStringLiteral("pop")).callWithInstance(view);
        } else if (auto *player = qobject_cast<PlayerController *>(controller)) {
            player->_close(); // fades out first
        }
        QTRY_VERIFY(closed);
        QVERIFY(!gone);
        QVERIFY(!watched);
        QCOMPARE(depth(), 1);
    }

    // Every dialog goes over everything with the keys, answers what it was
    // closed with, and gives the keys back to what had them.
    void everyDialogAnswers_data() {
        QTest::addColumn<int>("dialog");
        const QMetaEnum dialogs = QMetaEnum::fromType<PageHost::Dialog>();
        for (int i = 0; i < dialogs.keyCount(); ++i)
            QTest::newRow(dialogs.key(i)) << dialogs.value(i);
    }
    void everyDialogAnswers() {
        QFETCH(int, dialog);
        const auto which = PageHost::Dialog(dialog);
        QVERIFY(PageHost::entry(which).type);
        open(true);
        UpdateDialog offer(UpdateInfo{2, QStringLiteral("2.0.0"), QStringLiteral("https://127.0.0.1/x.deb"),
                                      QString(), QString()});
        QVariantMap properties;
        if (which == PageHost::Update)
            properties.insert(QStringLiteral("dialog"), QVariant::fromValue(&offer));
        std::optional<QVariant> answer;
        auto run = [](PageHost *host, PageHost::Dialog d, QVariantMap p,
                      std::optional<QVariant> *out) -> QCoro::Task<> {
            QCoro::Task<QVariant> shown = host->dialog(d, std::move(p));
            *out = co_await std::move(shown);
        };
        auto task = run(m_host.get(), which, properties, &answer);
        QVERIFY2(!answer, PageHost::entry(which).type); // it was made
        QQuickItem *shown = top();
        QCOMPARE(shown->z(), PageHost::dialogZ);
        QVERIFY(hasKeys(shown));
        finish(shown, QStringLiteral("respuesta"));
        QTRY_VERIFY(answer);
        QCOMPARE(answer->toString(), QStringLiteral("respuesta"));
        QVERIFY(hasKeys(item(QStringLiteral("field"))));
    }

    // The question's own buttons and keys give its answer.
    void confirmAnswers_data() {
        QTest::addColumn<QString>("action");
        QTest::addColumn<bool>("yes");
        QTest::newRow("confirm") << "confirm:yes" << true;
        QTest::newRow("cancel") << "confirm:no" << false;
        QTest::newRow("escape") << "" << false;
    }
    void confirmAnswers() {
        QFETCH(QString, action);
        QFETCH(bool, yes);
        open(true);
        std::optional<QVariant> answer;
        auto run = [](PageHost *host, std::optional<QVariant> *out) -> QCoro::Task<> {
            QCoro::Task<QVariant> shown =
                host->dialog(PageHost::Confirm, {{QStringLiteral("title"), QStringLiteral("¿Seguro?")}});
            *out = co_await std::move(shown);
        };
        auto task = run(m_host.get(), &answer);
        QTRY_VERIFY(shownTexts(layer()).contains(QStringLiteral("¿Seguro?")));
        if (action.isEmpty()) {
            QTest::keyClick(m_view.get(), Qt::Key_Escape);
        } else {
            QQuickItem *button = shownItemNamed(layer(), action);
            QVERIFY(button);
            const QPointF centre = button->mapToScene(QPointF(button->width() / 2, button->height() / 2));
            QTest::mouseClick(m_view.get(), Qt::LeftButton, {}, centre.toPoint());
        }
        QTRY_VERIFY(answer);
        QCOMPARE(answer->toBool(), yes);
        QVERIFY(!shownTexts(layer()).contains(QStringLiteral("¿Seguro?")));
    }

    // Without a page stack a page covers the window, under the player; a
    // dialog goes over both, and the keys go to the newest and come back
    // to the player when the dialog closes.
    void stackingOverTheWindow() {
        open(false);
        bool detailClosed = false, playerClosed = false;
        auto run = [](PageHost *host, PageHost::Page p, QObject *c, bool *done) -> QCoro::Task<> {
            QCoro::Task<> shown = host->push(p, c);
            co_await std::move(shown);
            *done = true;
        };
        auto detailTask =
            run(m_host.get(), PageHost::MovieDetail, controllerFor(PageHost::MovieDetail), &detailClosed);
        QQuickItem *detail = top();
        QCOMPARE(detail->z(), PageHost::unstackedZ);
        QCOMPARE(detail->size(), layer()->size());
        QVERIFY(hasKeys(detail));
        auto playerTask = run(m_host.get(), PageHost::Player, controllerFor(PageHost::Player), &playerClosed);
        QQuickItem *player = top();
        QVERIFY(player != detail);
        QCOMPARE(player->z(), PageHost::coverZ);
        QVERIFY(hasKeys(player));

        std::optional<QVariant> answer;
        auto ask = [](PageHost *host, std::optional<QVariant> *out) -> QCoro::Task<> {
            QCoro::Task<QVariant> shown = host->dialog(PageHost::Confirm);
            *out = co_await std::move(shown);
        };
        auto askTask = ask(m_host.get(), &answer);
        QQuickItem *dialog = top();
        QCOMPARE(dialog->z(), PageHost::dialogZ);
        QVERIFY(hasKeys(dialog));
        QTest::keyClick(m_view.get(), Qt::Key_Escape); // the dialog's, not the player's
        QTRY_VERIFY(answer);
        QVERIFY(!playerClosed);
        QVERIFY(hasKeys(player));

        // The page follows the window's size.
        m_view->resize(900, 600);
        QTRY_COMPARE(detail->size(), QSizeF(900, 600));

        finish(player);
        QTRY_VERIFY(playerClosed);
        detail->forceActiveFocus();
        QTest::keyClick(m_view.get(), Qt::Key_Escape); // the page closes itself
        QTRY_VERIFY(detailClosed);
    }

    // A host that goes takes what it opened along, and whoever waited for
    // it hears that it is gone.
    void whatIsOpenGoesWithTheHost() {
        open(true);
        bool detailClosed = false, playerClosed = false;
        std::optional<QVariant> answer;
        auto run = [](PageHost *host, PageHost::Page p, QObject *c, bool *done) -> QCoro::Task<> {
            QCoro::Task<> shown = host->push(p, c);
            co_await std::move(shown);
            *done = true;
        };
        auto ask = [](PageHost *host, std::optional<QVariant> *out) -> QCoro::Task<> {
            QCoro::Task<QVariant> shown = host->dialog(PageHost::Confirm);
            *out = co_await std::move(shown);
        };
        QPointer<QObject> detailController = controllerFor(PageHost::MovieDetail);
        auto detailTask = run(m_host.get(), PageHost::MovieDetail, detailController, &detailClosed);
        auto playerTask = run(m_host.get(), PageHost::Player, controllerFor(PageHost::Player), &playerClosed);
        auto askTask = ask(m_host.get(), &answer);
        QPointer<QQuickItem> page = stackTop(), dialog = top();
        QCOMPARE(depth(), 2);

        m_host.reset();
        QVERIFY(!page && !dialog && !detailController);
        QTRY_VERIFY(detailClosed && playerClosed && answer);
        QVERIFY(!answer->isValid());
    }

    // Nothing to open over, or a type the module does not have: nothing is
    // shown, the wait ends at once and the controller does not stay behind.
    void nothingToShow() {
        open(true);
        PageHost nowhere(m_view->engine(), nullptr, nullptr, nullptr);
        QPointer<QObject> controller = controllerFor(PageHost::MovieDetail);
        bool closed = false;
        auto run = [](PageHost *host, QObject *c, bool *done) -> QCoro::Task<> {
            QCoro::Task<> shown = host->push(PageHost::MovieDetail, c);
            co_await std::move(shown);
            *done = true;
        };
        auto task = run(&nowhere, controller, &closed);
        QVERIFY(closed);
        QVERIFY(!controller);
        QVERIFY(!awaitSync(nowhere.dialog(PageHost::Confirm)).isValid());

        QQmlComponent *renamed = m_host->component("NoSuchPage");
        QVERIFY(renamed && renamed->isError());

        // A page that could not be made (the player without its controller)
        // does not spoil the next one.
        bool failed = false, shown = false;
        auto push = [](PageHost *host, QObject *c, bool *done) -> QCoro::Task<> {
            QCoro::Task<> page = host->push(PageHost::Player, c);
            co_await std::move(page);
            *done = true;
        };
        // Its bindings complain about the missing controller first: quiet.
        const QtMessageHandler previous =
            qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
        auto first = push(m_host.get(), nullptr, &failed);
        qInstallMessageHandler(previous);
        QVERIFY(failed);
        auto second = push(m_host.get(), controllerFor(PageHost::Player), &shown);
        QVERIFY(!shown);
        QCOMPARE(top()->z(), PageHost::coverZ);
        finish(top());
        QTRY_VERIFY(shown);
    }

    // QML opens pages and dialogs by name too, and hears the answer.
    void fromQml() {
        open(true);
        QString error;
        std::unique_ptr<QQuickItem> caller(composePage(m_view->engine(), R"(Item {
            property PageHost host
            property var answer: "none"
            function ask() { host.openDialog(PageHost.Confirm, { title: "¿Seguro?" }, (yes) => answer = yes) }
            function profiles() { host.open(PageHost.Profiles, { overShell: true }) }
        })",
                                                       nullptr, m_host.get(), &error));
        QVERIFY2(caller, qPrintable(error));

        QMetaObject::invokeMethod(caller.get(), "profiles");
        QCOMPARE(depth(), 2);
        QCOMPARE(stackTop()->property("overShell").toBool(), true);

        QMetaObject::invokeMethod(caller.get(), "ask");
        QTRY_VERIFY(shownTexts(layer()).contains(QStringLiteral("¿Seguro?")));
        finish(top(), true);
        QTRY_COMPARE(caller->property("answer").toBool(), true);
    }
};

QTEST_MAIN(TstPageHost)
#include "tst_page_host.moc"
