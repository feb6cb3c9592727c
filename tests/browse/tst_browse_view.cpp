// The browser's grid in a window: where it is scrolled after the viewer
// picks a category or edits the search.

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QtTest>

#include "quick_items.h"
#include "widgets/catalog_browser.h"

// Feeds a CatalogBrowserView from an in-memory browser and reads the grid's offset back through
// its QML properties. The rows come from a callback that turns category and search into a
// TitleList. The test changes the browser directly, with no clicks or typing, so only the link
// from browser to grid is exercised.
extern void qml_register_types_Miravo();

namespace {

class TitleList : public BrowserItems {
public:
    explicit TitleList(QStringList titles) : m_titles(std::move(titles)) {}
    int size() const override { return int(m_titles.size()); }
    BrowserItem at(int row) const override { return BrowserItem{m_titles.at(row), {}, {}, {}, false, {}}; }
    // The cast gives null for another kind of list, which then counts as different; two TitleLists
    // match only with equal titles in the same order.
    bool sameRows(const BrowserItems &other) const override {
        const auto *o = dynamic_cast<const TitleList *>(&other);
        return o && o->m_titles == m_titles;
    }

private:
    QStringList m_titles;
};

} // namespace

class TstBrowseView : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { qml_register_types_Miravo(); }

    // Category "a": 300 titles "Título N"; category "b": 200. A search keeps
    // the titles that hold it.
    void categoryJumpsToTopSearchKeepsPlace() {
        // Declared before the view so that it is destroyed after it: the QML root holds a plain
        // pointer to this stack object.
        CatalogBrowser browser;
        CatalogBrowser::Config config;
        config.title = QStringLiteral("Películas");
        config.initialCategory = QStringLiteral("a");
        config.entries = [] {
            return QList<BrowserEntry>{{QStringLiteral("a"), QStringLiteral("A"), 300},
                                       {QStringLiteral("b"), QStringLiteral("B"), 200}};
        };
        config.items = [](const QString &category, const QString &search, BrowserSort) {
            QStringList titles;
            const int n = category == QLatin1String("a") ? 300 : 200;
            for (int i = 0; i < n; ++i) {
                const QString t = QStringLiteral("Título %1").arg(i);
                // Search "1" keeps 138 of the 300 titles in "a": 19 below 100, all 100 from 100 to
                // 199, and 19 from 200 on.
                if (search.isEmpty() || t.contains(search, Qt::CaseInsensitive)) titles << t;
            }
            return std::make_shared<const TitleList>(titles);
        };
        browser.configure(config);

        QQuickView view;
        view.engine()->addImportPath(QStringLiteral("qrc:/"));
        view.setResizeMode(QQuickView::SizeRootObjectToView);
        QQmlComponent component(view.engine());
        component.setData("import Miravo\nCatalogBrowserView { }", QUrl());
        auto *root = qobject_cast<QQuickItem *>(component.create());
        QVERIFY2(root, qPrintable(component.errorString()));
        root->setProperty("browser", QVariant::fromValue(&browser));
        view.setContent(QUrl(), &component, root);
        view.resize(1200, 800);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QQuickItem *grid = itemNamed(root, QStringLiteral("browserGrid"));
        QVERIFY(grid);
        // Distance from the top of the content: a grid's originY can move away from 0, so contentY
        // alone would not tell.
        const auto scrolled = [grid] {
            return grid->property("contentY").toReal() - grid->property("originY").toReal();
        };
        // The window is 800 high, so content over 3000 leaves at least 2200 to scroll, enough for
        // the 2000 set next.
        QTRY_VERIFY(grid->property("contentHeight").toReal() > 3000);

        grid->setProperty("contentY", grid->property("originY").toReal() + 2000);
        QTRY_COMPARE(scrolled(), 2000.0);
        // "1" still matches well over a screenful of titles.
        browser.setSearch(QStringLiteral("1"));
        QVERIFY(browser.itemModel()->count() < 300);
        QTRY_COMPARE(scrolled(), 2000.0);
        browser.setSearch(QString());
        QTRY_COMPARE(scrolled(), 2000.0);

        browser.selectCategory(QStringLiteral("b"));
        QTRY_COMPARE(browser.itemModel()->count(), 200);
        // At or below 0, since a grid with a top margin rests at a negative offset.
        QTRY_VERIFY(scrolled() <= 0);
    }
};

QTEST_MAIN(TstBrowseView)
#include "tst_browse_view.moc"
