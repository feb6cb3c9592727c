// The event cards drawn in a real window: the events page with a long day
// makes only the cards on screen, and a page with live events draws only the
// live marker's few steps a second while nothing else moves.

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickView>
#include <QTemporaryDir>
#include <QtTest>

#include "core/await.h"
#include "core/catalog.h"
#include "core/debug_log.h"
#include "core/events_store.h"
#include "core/profile_store.h"
#include "fake_http.h"
#include "quick_items.h"
#include "screens/events_controller.h"
#include "screens/home_controller.h"
#include "widgets/event_card.h"

// Shows one page at a time in a 1600x900 window and measures what it costs, in cards made and in
// frames drawn. The data comes through a real catalogue and events store; the panel behind the
// store is a fake HTTP server that gives m_answer to every request. Each test loads a day, shows
// its page, hands the page's controller the catalogue and the store, and then counts. The
// catalogue is built once for all tests, while the view and the store are made per test and
// dropped in cleanup.
extern void qml_register_types_Miravo();

namespace {

// Writes one list under the name the catalogue's folder loader reads, such as "live_cat.json". The
// file is closed when f goes out of scope, so the list is complete on disk when the function
// returns.
void writeList(const QString &dir, const char *key, const QJsonArray &list) {
    QFile f(dir + QLatin1Char('/') + QLatin1String(key) + QStringLiteral(".json"));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(QJsonDocument(list).toJson(QJsonDocument::Compact));
}

// `live` events under way, then `upcoming` ones, each on its own channel.
QByteArray day(int live, int upcoming) {
    QJsonArray list;
    // day(4, 2) gives PPV 0 to PPV 3 the state "in" and PPV 4 and PPV 5 the state "pre"; even
    // numbers are Premier League, odd ones Liga MX.
    for (int i = 0; i < live + upcoming; ++i)
        list.append(QJsonObject{{"channel", QStringLiteral("PPV %1").arg(i)},
                                {"time", "20:30"},
                                {"league", i % 2 ? "Liga MX" : "Premier League"},
                                {"state", i < live ? "in" : "pre"},
                                {"detail", "12'"},
                                {"score", QJsonArray{"1", "0"}},
                                {"home", QJsonObject{{"name", QStringLiteral("Local %1").arg(i)}}},
                                {"away", QJsonObject{{"name", QStringLiteral("Visita %1").arg(i)}}}});
    return QJsonDocument(QJsonObject{{"events", list}}).toJson(QJsonDocument::Compact);
}

// Counts the items that exist under root by the start of their object name; this is how the test
// tells cards made from events loaded.
int cardsUnder(QQuickItem *root, const QString &prefix) {
    QList<QQuickItem *> all;
    collectItems(root, all);
    int n = 0;
    for (QQuickItem *item : all)
        if (item->objectName().startsWith(prefix)) ++n;
    return n;
}

} // namespace

class TstEventsView : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    FakeHttp m_panel;
    // Read by the panel's handler at each request, so it must be set before the store that asks
    // for it is made.
    QByteArray m_answer;
    std::unique_ptr<Catalog> m_catalog;
    std::unique_ptr<EventsStore> m_store;
    std::unique_ptr<QQuickView> m_view;

    // Returns the page's root item, or null when the QML does not compile or the window is not
    // exposed or active in time; callers must check. The item is handed to the view and goes away
    // with m_view.
    QQuickItem *show(const QByteArray &page) {
        m_view = std::make_unique<QQuickView>();
        m_view->engine()->addImportPath(QStringLiteral("qrc:/"));
        // The page takes the window's size, so the number of cards that fit does not depend on the
        // page's own size.
        m_view->setResizeMode(QQuickView::SizeRootObjectToView);
        m_view->resize(1600, 900);
        QQmlComponent c(m_view->engine());
        c.setData("import QtQuick\nimport Miravo\n" + page, QUrl());
        auto *root = qobject_cast<QQuickItem *>(c.create(m_view->rootContext()));
        if (!root) qWarning("%s", qPrintable(c.errorString()));
        if (!root) return nullptr;
        m_view->setContent(QUrl(), nullptr, root);
        m_view->show();
        if (!QTest::qWaitForWindowExposed(m_view.get())) return nullptr;
        m_view->requestActivate();
        if (!QTest::qWaitForWindowActive(m_view.get())) return nullptr;
        return root;
    }
    void loadDay(int live, int upcoming) {
        m_answer = day(live, upcoming);
        m_store = std::make_unique<EventsStore>(m_catalog.get(), m_panel.base());
        // The fake panel answers through the event loop, which this wait keeps running until the
        // whole day has arrived.
        QTRY_COMPARE(m_store->events().size(), live + upcoming);
    }
    // A window grab for a look, when $MIRAVO_SHOTS names a folder.
    void shot(const QString &name) {
        const QString dir = qEnvironmentVariable("MIRAVO_SHOTS");
        if (!dir.isEmpty()) m_view->grabWindow().save(dir + QLatin1Char('/') + name);
    }
    // Frames put on screen over two seconds.
    int framesOverTwoSeconds() {
        int frames = 0;
        // frameSwapped can come from the render thread. With this as the context object the
        // counting runs in the test's thread, so the plain int needs no lock.
        auto counting = connect(m_view.get(), &QQuickWindow::frameSwapped, this, [&] { ++frames; });
        QTest::qWait(2000);
        // The lambda refers to the local frames, so it must be disconnected before the function
        // returns.
        disconnect(counting);
        return frames;
    }

private slots:
    void initTestCase() {
        DebugLog::setSink([](const QString &) {});
        // The style has to be chosen before any QML that uses Qt Quick Controls is loaded.
        QQuickStyle::setStyle(QStringLiteral("Material"));
        // Registers the module's types, without which the "import Miravo" in show() would not find
        // the pages.
        qml_register_types_Miravo();
        m_panel.handler = [this](const FakeHttp::Request &) { return FakeHttp::Reply{200, m_answer}; };
        const QString dir = m_dir.path();
        writeList(dir, "live_cat", {QJsonObject{{"category_id", "2"}, {"category_name", "EVENTOS PPV"}}});
        // Only PPV 0 and PPV 1 have a channel in the catalogue; the higher numbers that day()
        // makes exist as events alone.
        writeList(dir, "live",
                  {QJsonObject{{"stream_id", 1}, {"name", "PPV 0"}, {"category_id", "2"}},
                   QJsonObject{{"stream_id", 2}, {"name", "PPV 1"}, {"category_id", "2"}}});
        for (const char *key : {"vod_cat", "vod", "series_cat", "series"})
            writeList(dir, key, {});
        m_catalog = std::make_unique<Catalog>(nullptr);
        awaitSync(m_catalog->loadFolder(dir));
        QCOMPARE(m_catalog->status(), Catalog::CatalogStatus::ready);
    }
    void cleanup() {
        // The page holds plain pointers to the store, so the view goes first.
        m_view.reset();
        m_store.reset();
    }
    void cleanupTestCase() { DebugLog::setSink(nullptr); }

    // A day of 200 events makes the cards of the lines on screen, wherever
    // the list stands.
    void longDayMakesOnlyWhatIsSeen() {
        loadDay(20, 180);
        QQuickItem *root = show("EventsPage {}");
        QVERIFY(root);
        auto *page = root->property("controller").value<EventsController *>();
        QVERIFY(page);
        page->setCatalog(m_catalog.get());
        page->setStore(m_store.get());
        QTRY_COMPARE(page->body(), EventsController::Cards);
        QQuickItem *list = shownItemNamed(root, QStringLiteral("eventsList"));
        QVERIFY(list);
        QTRY_VERIFY(shownItemNamed(root, QStringLiteral("eventCard:PPV 0")));
        QVERIFY(shownItemNamed(root, QStringLiteral("section:live")));
        // 40 is a fifth of the day's 200 events, so a page that made a card for each event would
        // fail by far.
        QVERIFY(cardsUnder(root, QStringLiteral("eventCard:")) < 40);
        shot(QStringLiteral("events_long_day.png"));

        QMetaObject::invokeMethod(list, "positionViewAtEnd");
        QTRY_VERIFY(shownItemNamed(root, QStringLiteral("eventCard:PPV 199")));
        // itemNamed also finds hidden items, so a null here means that the first card is really
        // gone and not just out of sight.
        QTRY_VERIFY(!itemNamed(root, QStringLiteral("eventCard:PPV 0")));
        QVERIFY(cardsUnder(root, QStringLiteral("eventCard:")) < 40);
    }

    // Home with live events: the marker steps a few times a second and
    // nothing else is drawn; once the page is hidden the marker's clock stops.
    void liveMarkerCostsFewFrames() {
        loadDay(4, 2);
        QQuickItem *root = show("HomePage {}");
        QVERIFY(root);
        auto *home = root->property("controller").value<HomeController *>();
        QVERIFY(home);
        ProfileStore profiles(nullptr, nullptr, QString());
        home->setStores(m_catalog.get(), &profiles, nullptr, m_store.get());
        QTRY_VERIFY(shownItemNamed(root, QStringLiteral("homeEvent:PPV 0")));
        QTRY_VERIFY(shownTexts(root).contains(QStringLiteral("EN VIVO")));
        QTest::qWait(500); // the rows' entrance is over
        const int frames = framesOverTwoSeconds();
        // 8 frames in two seconds is 4 a second; an animation running at 60 Hz would give about
        // 120.
        QVERIFY2(frames <= 8, qPrintable(QString::number(frames)));
        QVERIFY(PulseBeat::ticking()); // the marker did step meanwhile
        shot(QStringLiteral("home_live.png"));

        root->setVisible(false);
        // Checked with no wait: hiding the page must stop the clock at once, not at its next step.
        QVERIFY(!PulseBeat::ticking());
    }
};

QTEST_MAIN(TstEventsView)
#include "tst_events_view.moc"
