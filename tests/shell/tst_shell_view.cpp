// The shell and the expiry notice drawn in a real window: what the viewer
// sees in each state, and the keyboard path through the sidebar. Window
// grabs are saved under $MIRAVO_SHOTS for a look.

#include <QDir>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickView>
#include <QQuickWindow>
#include <QtTest>

#include "core/clock.h"
#include "core/debug_log.h"
#include "page_compose.h"
#include "quick_items.h"
#include "screens/live_controller.h"
#include "screens/shell_controller.h"
#include "shell_line.h"
#include "widgets/expiry_notice.h"

// Draws the shell inside a page stack in a QQuickView and checks it from outside, through the
// texts on screen, clicks, key presses and the depth of the stack. Each test starts with open(),
// which builds a new line and window and waits until the ShellController can be found among the
// drawn items; the test then changes the catalogue or the account through the line and polls the
// scene. The page uses the context held by the line, so cleanup() drops the window before the
// line. The function declared here registers the QML types and is called once, before any engine
// exists.
extern void qml_register_types_Miravo();

class TstShellView : public QObject {
    Q_OBJECT

    std::unique_ptr<ShellLine> m_line;
    // Declared after the line, so plain destruction also takes the window first: members go in
    // reverse order.
    std::unique_ptr<QQuickView> m_view;
    QString m_shots;

    // Searches the drawn items on each call. The result is null until the page has been built,
    // which open() waits for.
    ShellController *controller() const { return controllerIn<ShellController>(m_view->contentItem()); }

    void open(const QString &profile, bool kid) {
        m_line = std::make_unique<ShellLine>();
        m_line->attachWith(profile, kid);
        m_view = std::make_unique<QQuickView>();
        m_view->engine()->addImportPath(QStringLiteral("qrc:/"));
        m_view->setResizeMode(QQuickView::SizeRootObjectToView);
        m_view->resize(1600, 900);
        m_view->setColor(QColor(0x03, 0x0A, 0x1F));
        // In the app the shell sits in the signed-in area's page stack.
        QString error;
        // Returns null and fills in the error text when the page cannot be built.
        QQuickItem *root =
            composePage(m_view->engine(), shellInPageStack, m_line->context.get(), nullptr, &error);
        QVERIFY2(root, qPrintable(error));
        // The root item is already made, so the view gets neither an address nor a component to
        // load.
        m_view->setContent(QUrl(), nullptr, root);
        m_view->show();
        // Until the window is exposed nothing is rendered, so neither texts nor grabs would mean
        // anything.
        QVERIFY(QTest::qWaitForWindowExposed(m_view.get()));
        QTRY_VERIFY(controller());
    }

    void shot(const QString &name) {
        QTest::qWait(400); // let the 140 ms transitions settle
        const QImage image = m_view->grabWindow();
        QVERIFY(!image.isNull());
        QVERIFY(image.save(m_shots + QLatin1Char('/') + name));
    }

    QStringList texts() const { return shownTexts(m_view->contentItem()); }

private slots:
    void initTestCase() {
        DebugLog::setSink([](const QString &) {});
        // Has to come before the first QML that imports the controls is loaded; the style cannot
        // be changed afterwards.
        QQuickStyle::setStyle(QStringLiteral("Material"));
        qml_register_types_Miravo();
        m_shots = qEnvironmentVariable("MIRAVO_SHOTS", QDir::tempPath());
        QDir().mkpath(m_shots);
    }
    void cleanup() {
        m_view.reset();
        m_line.reset();
        Clock::setForTest({});
    }
    void cleanupTestCase() { DebugLog::setSink(nullptr); }

    void loadingThenPages() {
        open(QStringLiteral("Ana"), false);
        QTRY_VERIFY(texts().contains(QStringLiteral("Preparando tu contenido...")));
        QVERIFY(texts().contains(QStringLiteral("La primera vez tarda un poco más.")));
        QVERIFY(texts().contains(QStringLiteral("Cambiar perfil")));
        shot(QStringLiteral("shell_loading.png"));
        QTRY_COMPARE(m_line->pulls(), 1); // once the first frame is on screen

        // Failure and success follow each other on the same shell, so the pages must replace the
        // error view without a press on "Reintentar".
        m_line->catalogueFailed();
        QTRY_VERIFY(texts().contains(QStringLiteral("No se pudo cargar el contenido")));
        QVERIFY(texts().contains(QStringLiteral("Reintentar")));
        shot(QStringLiteral("shell_error.png"));

        m_line->catalogueReady();
        QTRY_VERIFY(!texts().contains(QStringLiteral("No se pudo cargar el contenido")));
        QVERIFY(texts().contains(QStringLiteral("Multipantalla")));
        QVERIFY(texts().contains(QStringLiteral("Ajustes")));
        shot(QStringLiteral("shell_adult.png"));
    }

    // Tab reaches the sidebar entries and Enter or Space runs them; a page
    // visited once keeps its item when the viewer comes back.
    void keyboardThroughSidebar() {
        open(QStringLiteral("Ana"), false);
        m_line->catalogueReady();
        ShellController *shell = controller();
        QTRY_COMPARE(shell->contentState(), ShellController::Pages);
        // Keys and focus need an active window. Without it activeFocusItem() may be null and the
        // Tab walk would fail.
        m_view->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(m_view.get()));
        // Tab walks the sidebar from the top.
        QStringList walked;
        // Focus stops without a text are skipped and not counted. The limit of 4 named stops ends
        // the loop if "TV en vivo" is never reached.
        while (walked.size() < 4) {
            QTest::keyClick(m_view.get(), Qt::Key_Tab);
            QQuickItem *focused = m_view->activeFocusItem();
            QVERIFY(focused);
            const QString text = focused->property("text").toString();
            if (!text.isEmpty()) walked << text;
            if (text == QStringLiteral("TV en vivo")) break;
        }
        // The exact list also proves that no other named item takes the focus before or between
        // the two entries.
        QCOMPARE(walked, QStringList({QStringLiteral("Inicio"), QStringLiteral("TV en vivo")}));
        QTest::keyClick(m_view.get(), Qt::Key_Return);
        QTRY_COMPARE(shell->current(), 1);
        QTest::keyClick(m_view.get(), Qt::Key_Tab); // Guía
        QTest::keyClick(m_view.get(), Qt::Key_Tab); // Eventos
        QTest::keyClick(m_view.get(), Qt::Key_Space);
        QTRY_COMPARE(shell->current(), 2);
        shot(QStringLiteral("shell_keyboard_focus.png"));

        // The page built by the content area's loader of section 2.
        QQuickItem *events = nullptr;
        // A std::function, because the lambda calls itself for each child. It looks for the loader
        // whose index is 2 and takes the page it has built.
        std::function<void(QQuickItem *)> find = [&](QQuickItem *item) {
            if (item->inherits("QQuickLoader") && item->property("index").toInt() == 2)
                events = item->property("item").value<QQuickItem *>();
            for (QQuickItem *child : item->childItems())
                find(child);
        };
        find(m_view->contentItem());
        QVERIFY(events);
        // Becomes null if the item is destroyed, so the comparison below proves that the page
        // survived. A second search could be fooled by a new item at the same address.
        QPointer<QQuickItem> kept(events);
        shell->go(0);
        shell->go(2);
        QCOMPARE(kept.data(), events);
    }

    // The switcher opens the profiles screen over the shell, with its way back.
    void switcherOpensProfiles() {
        open(QStringLiteral("Ana"), false);
        m_line->catalogueReady();
        QQuickItem *stack = m_view->rootObject();
        // The root is the page stack, and a depth of 1 means the shell lies there alone.
        QCOMPARE(stack->property("depth").toInt(), 1);
        // The switcher sits at the bottom left of the 1600 by 900 window, so this point depends on
        // the size set in open().
        QTest::mouseClick(m_view.get(), Qt::LeftButton, {}, QPoint(100, 850));
        QTRY_COMPARE(stack->property("depth").toInt(), 2);
        auto *top = stack->property("currentItem").value<QQuickItem *>();
        QVERIFY(top);
        QCOMPARE(top->property("overShell").toBool(), true);
        QTRY_VERIFY(texts().contains(QStringLiteral("Ana")));
        shot(QStringLiteral("shell_profiles_over.png"));
        // The push is over: a busy StackView lets no click through.
        QTRY_VERIFY_WITH_TIMEOUT(!stack->property("busy").toBool(), 20000);
        QTest::mouseClick(m_view.get(), Qt::LeftButton, {}, QPoint(44, 44)); // the back arrow
        QTRY_COMPARE(stack->property("depth").toInt(), 1);
        QTRY_VERIFY(texts().contains(QStringLiteral("Cambiar perfil")));
    }

    // "Multipantalla" goes to the first page, so the Live TV page stops its
    // preview, and pushes the grid over the shell; Escape comes back.
    void multiScreenOverShell() {
        open(QStringLiteral("Ana"), false);
        m_line->catalogueReady();
        ShellController *shell = controller();
        QTRY_COMPARE(shell->contentState(), ShellController::Pages);
        // Opens Live TV first, so that there is a page to be left when the grid comes up.
        shell->go(1);
        QQuickItem *stack = m_view->rootObject();
        // Found by name and clicked at its centre in window coordinates, so the test follows the
        // entry when the layout moves.
        QQuickItem *entry = shownItemNamed(m_view->contentItem(), QStringLiteral("nav:Multipantalla"));
        QVERIFY(entry);
        QTest::mouseClick(m_view.get(), Qt::LeftButton, {},
                          entry->mapToScene(QPointF(entry->width() / 2, entry->height() / 2)).toPoint());
        QTRY_COMPARE(stack->property("depth").toInt(), 2);
        QCOMPARE(shell->current(), 0);
        // The Live TV page underneath knows it was left (its preview stops).
        LiveController *live = controllerIn<LiveController>(m_view->contentItem());
        QVERIFY(live);
        QVERIFY(!live->pageActive());
        // The grid's texts are read, and Escape sent, only after the push has ended.
        QTRY_VERIFY(!stack->property("busy").toBool());
        QVERIFY(texts().contains(QStringLiteral("Elegir canal")));
        QVERIFY(texts().contains(QStringLiteral("2 pantallas")));
        shot(QStringLiteral("shell_multi_over.png"));
        m_view->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(m_view.get()));
        QTest::keyClick(m_view.get(), Qt::Key_Escape);
        QTRY_COMPARE(stack->property("depth").toInt(), 1);
        QTRY_VERIFY(texts().contains(QStringLiteral("Cambiar perfil")));
    }

    void kidsSidebar() {
        open(QStringLiteral("Peques"), true);
        m_line->catalogueReady();
        // Waiting for the kids badge first makes the absences below meaningful: the sidebar is
        // drawn by then, not just empty.
        QTRY_VERIFY(texts().contains(QStringLiteral("NIÑOS")));
        QVERIFY(!texts().contains(QStringLiteral("Ajustes")));
        QVERIFY(!texts().contains(QStringLiteral("Eventos")));
        QVERIFY(texts().contains(QStringLiteral("Multipantalla")));
        shot(QStringLiteral("shell_kids.png"));
    }

    // The "expired" row has 0 days, which leaves the line's expiry untouched, so the status alone
    // must bring up that notice.
    void expiryNotice_data() {
        QTest::addColumn<QString>("status");
        QTest::addColumn<int>("days");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("file");
        QTest::newRow("soon") << "Active" << 3 << "Su cuenta vence en 3 días"
                              << "expiry_soon.png";
        QTest::newRow("expired") << "Expired" << 0 << "Su cuenta venció"
                                 << "expiry_expired.png";
    }
    void expiryNotice() {
        QFETCH(QString, status);
        QFETCH(int, days);
        QFETCH(QString, title);
        QFETCH(QString, file);
        open(QStringLiteral("Ana"), false);
        m_line->catalogueReady();
        m_line->status = status;
        if (days > 0) m_line->expiry = Clock::now().addDays(days).toSecsSinceEpoch();
        // Created before the refresh, since it is the arriving account information that sets off
        // the check.
        QSignalSpy checked(controller(), &ShellController::expiryChecked);
        awaitSync(m_line->context->session()->refreshInfo());
        QTRY_VERIFY(texts().contains(title));
        QVERIFY(texts().contains(QStringLiteral("Cerrar")));
        shot(file);

        // A click outside closes only the notice of an account about to expire.
        QTest::mouseClick(m_view.get(), Qt::LeftButton, {}, QPoint(40, 40));
        // A fixed wait, because in the "expired" row the click must change nothing and there is no
        // change to poll for.
        QTest::qWait(100);
        QCOMPARE(texts().contains(title), status == "Expired");
        // While the expired notice stays up the signal has not come; it follows when "Cerrar" is
        // pressed. For "soon" the outside click is enough, so the count is already 1.
        QCOMPARE(checked.size(), status == "Expired" ? 0 : 1);
        if (status == "Expired") {
            QTest::keyClick(m_view.get(), Qt::Key_Tab); // WhatsApp -> Cerrar
            QTest::keyClick(m_view.get(), Qt::Key_Return);
            QTRY_COMPARE(checked.size(), 1);
            QVERIFY(!texts().contains(title));
        }
    }
};

QTEST_MAIN(TstShellView)
#include "tst_shell_view.moc"
