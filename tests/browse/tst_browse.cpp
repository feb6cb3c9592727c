// The movie and series browsers without rendering: filtering and sorting,
// the grid's layout, the category column with its counts, the profile's own
// entries, the empty states and the state kept across rebuilds.

#include <QAbstractItemModelTester>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include "core/await.h"
#include "core/catalog.h"
#include "core/profile_store.h"
#include "core/title_browse.h"
#include "screens/movies_controller.h"
#include "screens/series_controller.h"

using namespace std::chrono_literals;

namespace {

// A plain record for the filterSort tests, which need no catalogue. The rating stays text because
// parsing it is part of what is tested.
struct Title {
    QString title;
    qint64 date;
    QString rating;
};

// Six titles whose orders differ under every sort.
const QList<Title> &titles() {
    // The position in this list is the number used in the expected results, so inserting or moving
    // a title changes the rows of filterSort_data(). The dates 300 and 200 each occur twice to
    // exercise ties, and " 9 " carries spaces that the rating parser has to cope with.
    static const QList<Title> list = {
        {QStringLiteral("La Casa Azul"), 100, QStringLiteral("7.5")},
        {QStringLiteral("Corazón Valiente"), 300, QStringLiteral("8.1")},
        {QStringLiteral("Árbol de Navidad"), 200, QStringLiteral("N/A")},
        {QStringLiteral("azul profundo"), 300, QString()},
        {QStringLiteral("Casa de papel AZUL"), 50, QStringLiteral(" 9 ")},
        {QStringLiteral("Zeta"), 200, QStringLiteral("0")},
    };
    return list;
}

QJsonObject category(const char *id, const char *name) {
    return {{"category_id", id}, {"category_name", QString::fromUtf8(name)}};
}
QJsonObject movie(int id, const char *name, const char *cat, int added, const char *rating) {
    return {{"stream_id", id},    {"name", QString::fromUtf8(name)},
            {"category_id", cat}, {"added", QString::number(added)},
            {"rating", rating},   {"stream_icon", QString("http://img/%1.jpg").arg(id)}};
}
QJsonObject series(int id, const char *name, const char *cat, int modified) {
    return {{"series_id", id},
            {"name", QString::fromUtf8(name)},
            {"category_id", cat},
            {"last_modified", QString::number(modified)},
            {"cover", QString("http://img/s%1.jpg").arg(id)}};
}

// Writes one list as <key>.json. The file is flushed and closed when f goes out of scope, so the
// folder can be loaded as soon as this returns.
void writeList(const QString &dir, const char *key, const QJsonArray &list) {
    QFile f(dir + QLatin1Char('/') + QLatin1String(key) + QStringLiteral(".json"));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(QJsonDocument(list).toJson(QJsonDocument::Compact));
}

// Reads titles through the model's rows and TitleRole, as a view would, so the tests compare what
// is displayed and in which order.
QStringList shownTitles(const CatalogBrowser &browser) {
    QStringList out;
    const BrowserItemModel *model = browser.itemModel();
    for (int row = 0; row < model->count(); ++row)
        out << model->data(model->index(row), BrowserItemModel::TitleRole).toString();
    return out;
}

// Flattens each entry to "id|label|count", for example "10|Acción|3", so that one comparison
// covers the order, texts and counts of the whole column.
QStringList entryRows(const CatalogBrowser &browser) {
    QStringList rows;
    for (const BrowserEntry &e : browser.entries())
        rows << e.id + "|" + e.label + "|" + QString::number(e.count);
    return rows;
}

// A name is enough here: the profile's resume points are matched to catalogue titles by name, as
// movieEntries() shows with records that carry no id.
Movie namedMovie(const QString &name) {
    Movie m;
    m.name = name;
    return m;
}

} // namespace

// Exercises the sorting function on its own, then the movie and series pages on top of a small
// catalogue loaded from disk. The catalogue and the profile are made once and shared by the tests,
// while init() clears favourites and movie resume points before each data row. Each test builds
// its own controller, so the selected category, search and sort never carry over.
class TstBrowse : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // Declared after m_dir, so the catalogue is destroyed before the temporary folder is removed.
    std::unique_ptr<Catalog> m_catalog;
    std::unique_ptr<ProfileStore> m_profiles;

    // Toggling a name that is already marked unmarks it, and saving progress at the full length
    // drops the resume point. Without this, marks would flip between data rows: a second toggle of
    // "Corazón Valiente" in movieItems() would remove the favourite instead of setting it.
    void clearProfile() {
        for (const QString &t : m_profiles->favMovieNames())
            m_profiles->toggleFavMovie(t);
        for (const QString &t : m_profiles->favSeriesNames())
            m_profiles->toggleFavSeries(t);
        for (const ResumeEntry &r : m_profiles->movieResumes())
            m_profiles->saveMovieProgress(namedMovie(r.name), 100min, 100min); // watched to the end
    }

private slots:
    // Loads five movies in two of three categories, leaving "12" empty on purpose, and two series
    // in one category. The counts and orders expected further down come from these records, so a
    // new movie changes several tests at once.
    void initTestCase() {
        const QString dir = m_dir.path();
        writeList(dir, "vod_cat",
                  {category("10", "Acción"), category("11", "Drama"), category("12", "Vacía")});
        writeList(dir, "vod",
                  {movie(1, "La Casa Azul", "10", 100, "7.5"), movie(2, "Corazón Valiente", "11", 300, "8.1"),
                   movie(3, "Árbol de Navidad", "10", 200, "N/A"), movie(4, "azul profundo", "11", 300, ""),
                   movie(5, "Casa de papel AZUL", "10", 50, "9")});
        writeList(dir, "series_cat", {category("20", "Comedia")});
        writeList(dir, "series", {series(31, "Oficina", "20", 10), series(32, "Ñandú", "20", 30)});
        // The live lists are written as empty arrays, which gives the folder a file for each kind
        // of list.
        for (const char *key : {"live_cat", "live"})
            writeList(dir, key, {});
        m_catalog = std::make_unique<Catalog>(nullptr);
        awaitSync(m_catalog->loadFolder(dir));
        QCOMPARE(m_catalog->status(), Catalog::CatalogStatus::ready);
        m_profiles = std::make_unique<ProfileStore>(nullptr, nullptr, QString());
    }

    // Qt Test calls this before each test function and again before each of its data rows.
    void init() { clearProfile(); }

    // ---- filterSort over plain records

    void filterSort_data() {
        QTest::addColumn<QString>("search");
        QTest::addColumn<int>("sort");
        QTest::addColumn<QList<int>>("expected");
        const int server = int(BrowserSort::server), az = int(BrowserSort::az),
                  recent = int(BrowserSort::recent), rating = int(BrowserSort::rating);
        // Expected values are positions in titles(). Each row changes the search, the sort or
        // both, and the source order is 0 to 5.
        QTest::newRow("no search, source order") << "" << server << QList<int>{0, 1, 2, 3, 4, 5};
        // Each word has to occur, in whatever order: "La Casa Azul" and "Casa de papel AZUL" have
        // both, while "azul profundo" lacks "casa".
        QTest::newRow("two words, several spaces, any order")
            << "  azul    casa " << server << QList<int>{0, 4};
        QTest::newRow("case and accents folded") << "CORAZON" << server << QList<int>{1};
        QTest::newRow("accented search finds folded title") << "árbol" << server << QList<int>{2};
        QTest::newRow("word inside a word") << "avid" << server << QList<int>{2};
        QTest::newRow("nothing matches") << "xyz" << server << QList<int>{};
        // Folding puts "Árbol" first as "arbol"; compared by raw code points it would come after
        // "Zeta". "casa de papel" precedes "corazon" because a sorts before o.
        QTest::newRow("A - Z by folded title") << "" << az << QList<int>{2, 3, 4, 1, 0, 5};
        // The dates give 300 for 1 and 3, 200 for 2 and 5, then 100 for 0 and 50 for 4. Within
        // each pair the lower position stays first, which needs a stable order.
        QTest::newRow("newest first, ties keep the source order")
            << "" << recent << QList<int>{1, 3, 2, 5, 0, 4};
        QTest::newRow("best rated; N/A, empty and 0 count as 0 in source order")
            << "" << rating << QList<int>{4, 1, 0, 2, 3, 5};
        // The search leaves 0, 3 and 4, whose ratings are 7.5, none and 9, hence 4, 0, 3.
        QTest::newRow("filtered, then best rated") << "azul" << rating << QList<int>{4, 0, 3};
    }
    void filterSort() {
        QFETCH(QString, search);
        QFETCH(int, sort);
        QFETCH(QList<int>, expected);
        // Folded titles are kept in a vector that outlives the call, because the callback returns
        // a view into them and not a copy.
        std::vector<QByteArray> folded;
        for (const Title &t : titles())
            folded.push_back(fold(t.title).toUtf8());
        const std::vector<int> source{0, 1, 2, 3, 4, 5};
        const std::vector<int> got = TitleBrowse::filterSort(
            source, search, BrowserSort(sort), [&](int i) { return QByteArrayView(folded[size_t(i)]); },
            [](int i) { return titles().at(i).date; },
            [](int i) { return TitleBrowse::ratingValue(titles().at(i).rating); });
        QCOMPARE(QList<int>(got.begin(), got.end()), expected);
    }

    // ---- grid

    void grid_data() {
        QTest::addColumn<double>("width");
        QTest::addColumn<int>("columns");
        QTest::addColumn<double>("tileWidth");
        // The margins take 56 and each gap between columns 20, so two columns in 300 leave (300 -
        // 56 - 20) / 2 = 112 per tile.
        QTest::newRow("narrow: at least 2") << 300.0 << 2 << 112.0;
        // Five columns have four gaps: (1000 - 56 - 80) / 5 = 172.8.
        QTest::newRow("1000 px") << 1000.0 << 5 << 172.8;
        QTest::newRow("wide: at most 12") << 3000.0 << 12 << (3000.0 - 56 - 11 * 20) / 12;
        // Before layout the same sum would be negative, (0 - 56 - 20) / 2 = -38, so the tile width
        // is held at 0.
        QTest::newRow("no width yet") << 0.0 << 2 << 0.0;
    }
    void grid() {
        QFETCH(double, width);
        QFETCH(int, columns);
        QFETCH(double, tileWidth);
        const QVariantMap g = CatalogBrowser::gridFor(width);
        QCOMPARE(g.value("columns").toInt(), columns);
        QCOMPARE(g.value("tileWidth").toDouble(), tileWidth);
        // A poster is one and a half times as high as it is wide, with 54 added below the ratio: a
        // 112 wide tile is 168 + 54 = 222 high.
        QCOMPARE(g.value("tileHeight").toDouble(), tileWidth * 1.5 + 54);
    }

    // ---- the movies page

    void movieEntries() {
        // Two favourites and two resume points are stored, but one of each names a title the
        // catalogue lacks. The column therefore counts 1 for both, matching the tiles that can
        // actually be shown.
        m_profiles->toggleFavMovie(QStringLiteral("Zeta perdida")); // not in the catalogue
        m_profiles->toggleFavMovie(QStringLiteral("Corazón Valiente"));
        m_profiles->saveMovieProgress(namedMovie(QStringLiteral("La Casa Azul")), 30min, 100min);
        m_profiles->saveMovieProgress(namedMovie(QStringLiteral("Borrada")), 30min, 100min);
        MoviesController screen;
        screen.setStores(m_catalog.get(), m_profiles.get(), nullptr);
        const CatalogBrowser &b = *screen.browser();
        QCOMPARE(entryRows(b), (QStringList{"__all|Todas las películas|5", "__resume|Seguir viendo|1",
                                            "__fav|Mis películas|1", "__recent|Recién agregadas|5",
                                            "10|Acción|3", "11|Drama|2", "12|Vacía|0"}));
        QCOMPARE(b.selectedCategory(), QStringLiteral("__all"));
        QCOMPARE(b.heading(), QStringLiteral("Todas las películas"));
        QCOMPARE(b.searchHint(), QStringLiteral("Buscar en películas"));
        QCOMPARE(b.countText(), QStringLiteral("5 títulos"));
    }

    void movieItems_data() {
        QTest::addColumn<QString>("category");
        QTest::addColumn<QString>("search");
        QTest::addColumn<int>("sort");
        QTest::addColumn<QStringList>("expected");
        // The order in which initTestCase() writes the movies, which the server sort has to leave
        // alone.
        const QStringList catalogueOrder{"La Casa Azul", "Corazón Valiente", "Árbol de Navidad",
                                         "azul profundo", "Casa de papel AZUL"};
        QTest::newRow("all, catalogue order") << "__all"
                                              << "" << int(BrowserSort::server) << catalogueOrder;
        QTest::newRow("all, A - Z") << "__all"
                                    << "" << int(BrowserSort::az)
                                    << QStringList{"Árbol de Navidad", "azul profundo", "Casa de papel AZUL",
                                                   "Corazón Valiente", "La Casa Azul"};
        // Category 10 holds movies 1, 3 and 5. "AZUL" drops "Árbol de Navidad", and the rating 9
        // goes ahead of 7.5.
        QTest::newRow("category, searched, best rated")
            << "10"
            << "AZUL" << int(BrowserSort::rating) << QStringList{"Casa de papel AZUL", "La Casa Azul"};
        // The sort is the server's, so the newest-first order comes from the category itself:
        // dates 300, 300, 200, 100, 50, with the tie in catalogue order.
        QTest::newRow("newest, one per title")
            << "__recent"
            << "" << int(BrowserSort::server)
            << QStringList{"Corazón Valiente", "azul profundo", "Árbol de Navidad", "La Casa Azul",
                           "Casa de papel AZUL"};
        QTest::newRow("favourites, newest mark first")
            << "__fav"
            << "" << int(BrowserSort::server) << QStringList{"Árbol de Navidad", "Corazón Valiente"};
        // Three points are saved in movieItems(), and the latest comes first. "Borrada" is not in
        // the catalogue, so it leaves no tile and does not count.
        QTest::newRow("resume points, missing titles skipped")
            << "__resume"
            << "" << int(BrowserSort::server) << QStringList{"azul profundo", "La Casa Azul"};
        QTest::newRow("empty category") << "12"
                                        << "" << int(BrowserSort::az) << QStringList{};
        QTest::newRow("vanished category") << "99"
                                           << "" << int(BrowserSort::server) << QStringList{};
    }
    void movieItems() {
        QFETCH(QString, category);
        QFETCH(QString, search);
        QFETCH(int, sort);
        QFETCH(QStringList, expected);
        m_profiles->toggleFavMovie(QStringLiteral("Corazón Valiente"));
        m_profiles->toggleFavMovie(QStringLiteral("Árbol de Navidad"));
        m_profiles->saveMovieProgress(namedMovie(QStringLiteral("La Casa Azul")), 30min, 100min);
        m_profiles->saveMovieProgress(namedMovie(QStringLiteral("Borrada")), 30min, 100min);
        m_profiles->saveMovieProgress(namedMovie(QStringLiteral("azul profundo")), 50min, 100min);
        // Kept for the comparison at the end, which would reveal a sort done in place on the
        // shared list.
        const QList<Movie> before = m_catalog->movies();
        // Sorted by the page at once, and again once the whole list's orders
        // have been made in the background: the same titles either way.
        for (bool ordersMade : {false, true}) {
            // A new controller for each pass starts again without prepared orders, so the first
            // pass cannot leave them behind for the second.
            MoviesController screen;
            screen.setStores(m_catalog.get(), m_profiles.get(), nullptr);
            if (ordersMade) QTRY_VERIFY(screen.listOrdersReady());
            // The tester is attached before the category, search and sort change, so it also
            // checks the model's signals during those updates.
            QAbstractItemModelTester tester(screen.browser()->itemModel(),
                                            QAbstractItemModelTester::FailureReportingMode::QtTest);
            screen.browser()->selectCategory(category);
            screen.browser()->setSearch(search);
            screen.browser()->setSort(sort);
            QCOMPARE(shownTitles(*screen.browser()), expected);
            QCOMPARE(screen.browser()->countText(), QString::number(expected.size()) + " títulos");
        }
        QCOMPARE(m_catalog->movies(), before); // sorting never touches the catalogue's list
    }

    // What a poster shows and what choosing it does.
    void movieTiles() {
        m_profiles->toggleFavMovie(QStringLiteral("Corazón Valiente"));
        m_profiles->saveMovieProgress(namedMovie(QStringLiteral("La Casa Azul")), 37min, 100min);
        MoviesController screen;
        QList<qint64> opened;
        // The opener records ids instead of opening a page, so activation can be checked without
        // any screen.
        screen.setOpener([&](const Movie &m) { opened << m.id; });
        screen.setStores(m_catalog.get(), m_profiles.get(), nullptr);
        const BrowserItemModel *model = screen.browser()->itemModel();
        auto role = [&](int row, int r) { return model->data(model->index(row), r); };
        // Row 0 is "La Casa Azul", saved at 37 of 100 minutes, which gives 0.37.
        QCOMPARE(role(0, BrowserItemModel::ProgressRole).toDouble(), 0.37);
        QCOMPARE(role(1, BrowserItemModel::ProgressRole).toDouble(), -1.0); // no strip
        QCOMPARE(role(1, BrowserItemModel::FavouriteRole).toBool(), true);
        QCOMPARE(role(0, BrowserItemModel::FavouriteRole).toBool(), false);
        // The rating is shown as the source wrote it; only sorting turns "N/A" into 0.
        QCOMPARE(role(2, BrowserItemModel::RatingRole).toString(), QStringLiteral("N/A"));
        QCOMPARE(role(4, BrowserItemModel::ImageRole).toString(), QStringLiteral("http://img/5.jpg"));
        // Row 3 holds the movie with id 4. Row 99 is beyond the five tiles and must be ignored, so
        // the opener records a single id.
        screen.browser()->activate(3);
        screen.browser()->activate(99);
        QCOMPARE(opened, QList<qint64>{4});
    }

    void emptyStates_data() {
        QTest::addColumn<QString>("category");
        QTest::addColumn<QString>("search");
        QTest::addColumn<QString>("message");
        // The surrounding spaces are trimmed before the text is quoted in the message.
        QTest::newRow("no match") << "__all"
                                  << " zzz  "
                                  << "Sin resultados para \"zzz\"";
        QTest::newRow("no favourites") << "__fav"
                                       << ""
                                       << "Aquí aparecerán las películas que guardes con el corazón";
        QTest::newRow("empty category, same text")
            << "12"
            << ""
            << "Aquí aparecerán las películas que guardes con el corazón";
    }
    void emptyStates() {
        QFETCH(QString, category);
        QFETCH(QString, search);
        QFETCH(QString, message);
        MoviesController screen;
        screen.setStores(m_catalog.get(), m_profiles.get(), nullptr);
        screen.browser()->selectCategory(category);
        screen.browser()->setSearch(search);
        QVERIFY(screen.browser()->empty());
        QCOMPARE(screen.browser()->emptyMessage(), message);
        QCOMPARE(screen.browser()->countText(), QStringLiteral("0 títulos"));
    }

    // The count text has one form for every number, and this pins it down for 1.
    void oneTitleIsStillTitulos() {
        MoviesController screen;
        screen.setStores(m_catalog.get(), m_profiles.get(), nullptr);
        screen.browser()->setSearch(QStringLiteral("valiente"));
        QCOMPARE(screen.browser()->countText(), QStringLiteral("1 títulos"));
    }

    // A change of the profile rebuilds the page: counts and marks follow,
    // the category, search and sort stay, and the tiles are kept.
    void stateKeptAcrossRebuilds() {
        MoviesController screen;
        screen.setStores(m_catalog.get(), m_profiles.get(), nullptr);
        CatalogBrowser &b = *screen.browser();
        b.selectCategory(QStringLiteral("10"));
        b.setSearch(QStringLiteral("casa"));
        b.setSort(int(BrowserSort::az));
        const QStringList shown = shownTitles(b);
        QCOMPARE(shown, (QStringList{"Casa de papel AZUL", "La Casa Azul"}));
        // The spies are attached after the category, search and sort are set, so they count only
        // what the favourite toggle causes.
        QSignalSpy resets(b.itemModel(), &QAbstractItemModel::modelReset);
        QSignalSpy refreshed(b.itemModel(), &QAbstractItemModel::dataChanged);
        m_profiles->toggleFavMovie(QStringLiteral("La Casa Azul"));
        QCOMPARE(b.selectedCategory(), QStringLiteral("10"));
        QCOMPARE(b.searchText(), QStringLiteral("casa"));
        QCOMPARE(b.sort(), BrowserSort::az);
        QCOMPARE(shownTitles(b), shown);
        // A reset would make a view rebuild its tiles and lose its place. Only the row of "La Casa
        // Azul" differs, so a single dataChanged is expected.
        QCOMPARE(resets.count(), 0);
        QCOMPARE(refreshed.count(), 1);
        // Under A - Z "Casa de papel AZUL" is row 0 and "La Casa Azul" row 1, so the new heart has
        // to appear on row 1.
        QVERIFY(b.itemModel()->data(b.itemModel()->index(1), BrowserItemModel::FavouriteRole).toBool());
        QCOMPARE(b.entries().at(2).count, 1); // "Mis películas"
        // A category that is gone shows the browser's title and nothing.
        b.selectCategory(QStringLiteral("gone"));
        QCOMPARE(b.heading(), QStringLiteral("Películas"));
        QVERIFY(b.empty());
    }

    // A list too long to sort on the interface thread comes in the
    // catalogue's order until its orders are made, then sorted; a refreshed
    // catalogue never shows the unsorted order in between.
    void longListSortedOnceOrdersAreIn() {
        QTemporaryDir dir;
        // One more than the largest list that is sorted at once, so the test follows the limit if
        // the constant changes.
        const int n = int(TitleBrowse::kSortInline) + 1;
        QJsonArray list;
        for (int i = n; i >= 1; --i) // catalogue order is the reverse of A - Z
            list.append(movie(i, qPrintable(QString::asprintf("Título %06d", i)), "10", 100, "5"));
        writeList(dir.path(), "vod", list);
        writeList(dir.path(), "vod_cat", {category("10", "Acción")});
        for (const char *key : {"live_cat", "live", "series_cat", "series"})
            writeList(dir.path(), key, {});
        Catalog catalog(nullptr);
        awaitSync(catalog.loadFolder(dir.path()));
        QCOMPARE(catalog.movies().size(), n);

        MoviesController screen;
        // The catalogue is a local declared before the controller, so it outlives the controller
        // that uses it.
        screen.setStores(&catalog, m_profiles.get(), nullptr);
        const BrowserItemModel *model = screen.browser()->itemModel();
        auto first = [&] { return model->data(model->index(0), BrowserItemModel::TitleRole).toString(); };
        const QString firstAz = QStringLiteral("Título 000001");
        QVERIFY(!screen.listOrdersReady());
        screen.browser()->setSort(int(BrowserSort::az));
        // No event loop has run since setStores(), so the background result cannot have been
        // delivered and the last number still leads, as in the file.
        QCOMPARE(first(), QString::asprintf("Título %06d", n));
        // Retries while processing events, which lets the finished orders arrive and the list
        // change to A - Z.
        QTRY_COMPARE(first(), firstAz);
        QCOMPARE(model->count(), n);

        awaitSync(catalog.loadFolder(dir.path()));
        // Checked straight after the reload without waiting, since this is the moment when the
        // unsorted order would show.
        QCOMPARE(first(), firstAz);
        QTRY_VERIFY(screen.listOrdersReady());
        QCOMPARE(first(), firstAz);
        screen.browser()->setSearch(QStringLiteral("titulo 00000"));
        // Numbers 000001 to 000009 contain five zeros in a row, and 000010 does not. 100000 would
        // match as well, so the count of 9 relies on n staying below it.
        QCOMPARE(model->count(), 9);
        QCOMPARE(first(), firstAz);
    }

    // ---- the series page

    void seriesPage() {
        Series oficina;
        oficina.id = 31;
        oficina.name = QStringLiteral("Oficina");
        // Feeds the "__resume" entry, which on the series page lists recently viewed series
        // instead of playback positions.
        m_profiles->addRecentSeries(oficina);
        m_profiles->toggleFavSeries(QStringLiteral("Ñandú"));
        SeriesController screen;
        QList<qint64> opened;
        screen.setOpener([&](const Series &s) { opened << s.id; });
        screen.setStores(m_catalog.get(), m_profiles.get(), nullptr);
        CatalogBrowser &b = *screen.browser();
        QCOMPARE(entryRows(b),
                 (QStringList{"__all|Todas las series|2", "__resume|Vistas recientemente|1",
                              "__fav|Mis series|1", "__recent|Con capítulos nuevos|2", "20|Comedia|2"}));
        QCOMPARE(b.searchHint(), QStringLiteral("Buscar en series"));
        // "Ñandú" was modified at 30 and "Oficina" at 10, so the second series in the file comes
        // first.
        b.setSort(int(BrowserSort::recent));
        QCOMPARE(shownTitles(b), (QStringList{"Ñandú", "Oficina"}));
        // The search text is folded like the titles, so a plain n finds "Ñ".
        b.setSearch(QStringLiteral("nandu"));
        QCOMPARE(shownTitles(b), QStringList{"Ñandú"});
        b.activate(0);
        QCOMPARE(opened, QList<qint64>{32});
        b.setSearch(QString());
        b.selectCategory(QStringLiteral("__resume"));
        QCOMPARE(shownTitles(b), QStringList{"Oficina"});
        b.selectCategory(QStringLiteral("__fav"));
        b.setSearch(QStringLiteral("nada"));
        QCOMPARE(b.emptyMessage(), QStringLiteral("Sin resultados para \"nada\""));
        // "Oficina" exists in the catalogue but is not a favourite, so the empty result shows that
        // the search stays within the selected category.
        b.setSearch(QStringLiteral("oficina"));
        QCOMPARE(b.emptyMessage(), QStringLiteral("Sin resultados para \"oficina\""));
        b.setSearch(QString());
        // Removing the last favourite while its category is open empties the page. With no search
        // text left, the message changes from "no results" to the hint about saving series.
        m_profiles->toggleFavSeries(QStringLiteral("Ñandú"));
        QCOMPARE(b.emptyMessage(), QStringLiteral("Aquí aparecerán las series que guardes con el corazón"));
    }
};

// Runs the tests under a QCoreApplication, so no display is needed, but there is still an event
// loop for the awaited loads and the QTRY checks.
QTEST_GUILESS_MAIN(TstBrowse)
#include "tst_browse.moc"
