#pragma once
// The browsing component of the movie and series pages: a category column,
// a header with the title, count, search field and sort menu, and a grid of
// posters. It knows nothing of movies or series: its screen gives it the
// category entries and a function that makes the grid's items for a
// category, a search text and a sort. CatalogBrowserView.qml draws it.
//
// A line can hold a hundred thousand titles, so the items of one build are
// not a list of objects: they are a count and a way to make any row on
// demand, and the grid model asks only for the rows on screen.

#include <QAbstractListModel>
#include <QObject>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <memory>
#include <optional>

#include "core/export.h"
#include "core/title_browse.h"
#include "widgets/poster_card_model.h"

MIRAVO_EXPORT QString browserSortLabel(BrowserSort sort);

// One grid entry, made when a row is asked for.
struct MIRAVO_EXPORT BrowserItem {
    QString title;
    QString image;
    // As the catalogue gives it; the poster shows it when it reads as a
    // number above 0.
    QString rating;
    std::optional<double> progress; // watched share 0..1
    bool favourite = false;
    std::function<void()> action;
};

// One entry of the category column.
struct MIRAVO_EXPORT BrowserEntry {
    QString id;
    QString label;
    qsizetype count = 0;
    bool operator==(const BrowserEntry &) const = default;
};

// The items of one build.
class MIRAVO_EXPORT BrowserItems {
public:
    virtual ~BrowserItems() = default;
    virtual int size() const = 0;
    virtual BrowserItem at(int row) const = 0;
    // Whether `other` lists the same titles in the same order, so the grid
    // may keep its tiles and only refresh what they show.
    virtual bool sameRows(const BrowserItems &other) const = 0;
};

// The grid's rows, over the items of the current build.
class MIRAVO_EXPORT BrowserItemModel : public PosterCardModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by its browser")
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    using PosterCardModel::PosterCardModel;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

    int count() const { return m_items ? m_items->size() : 0; }
    const std::shared_ptr<const BrowserItems> &items() const { return m_items; }
    // The row's item, or none out of range.
    std::optional<BrowserItem> at(int row) const;
    void set(std::shared_ptr<const BrowserItems> items);

signals:
    void countChanged();

private:
    const BrowserItem &cached(int row) const;

    std::shared_ptr<const BrowserItems> m_items;
    // A delegate asks for several roles of one row in a row.
    mutable int m_cachedRow = -1;
    mutable BrowserItem m_cached;
};

class MIRAVO_EXPORT CatalogBrowser : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by its screen")
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QVariantList entries READ entriesList NOTIFY entriesChanged)
    Q_PROPERTY(QString selectedCategory READ selectedCategory NOTIFY changed)
    Q_PROPERTY(QString heading READ heading NOTIFY changed)
    Q_PROPERTY(QString countText READ countText NOTIFY changed)
    Q_PROPERTY(QString searchText READ searchText NOTIFY changed)
    Q_PROPERTY(QString searchHint READ searchHint NOTIFY changed)
    Q_PROPERTY(int sort READ sortIndex NOTIFY changed)
    Q_PROPERTY(QString sortLabel READ sortLabel NOTIFY changed)
    Q_PROPERTY(QStringList sortLabels READ sortLabels CONSTANT)
    Q_PROPERTY(bool empty READ empty NOTIFY changed)
    Q_PROPERTY(QString emptyMessage READ emptyMessage NOTIFY changed)
    Q_PROPERTY(BrowserItemModel *items READ itemModel CONSTANT)
    // Where the grid was when its view went (its distance from the top and
    // the tile that had the focus, -1 for none): the next view of the same
    // browser opens there.
    Q_PROPERTY(double keptPlace MEMBER m_keptPlace)
    Q_PROPERTY(int keptTile MEMBER m_keptTile)

public:
    using ItemsFunction = std::function<std::shared_ptr<const BrowserItems>(
        const QString &category, const QString &search, BrowserSort sort)>;
    using EntriesFunction = std::function<QList<BrowserEntry>()>;

    static inline const QString allId = QStringLiteral("__all");
    static inline const QString resumeId = QStringLiteral("__resume");
    static inline const QString favId = QStringLiteral("__fav");
    static inline const QString recentId = QStringLiteral("__recent");

    struct Config {
        QString title;
        QString emptyText;
        QString initialCategory = allId;
        EntriesFunction entries;
        ItemsFunction items;
    };

    explicit CatalogBrowser(QObject *parent = nullptr);

    // The screen's parameters; the state starts from them.
    void configure(Config config);
    // Recomputes the entries, counts and items; the state stays.
    void rebuild();

    const QString &title() const { return m_config.title; }
    const QList<BrowserEntry> &entries() const { return m_entries; }
    QVariantList entriesList() const;
    const QString &selectedCategory() const { return m_category; }
    QString heading() const;
    QString countText() const { return countText(m_model->count()); }
    const QString &searchText() const { return m_search; }
    QString searchHint() const { return QStringLiteral("Buscar en ") + m_config.title.toLower(); }
    BrowserSort sort() const { return m_sort; }
    int sortIndex() const { return int(m_sort); }
    QString sortLabel() const { return browserSortLabel(m_sort); }
    static QStringList sortLabels();
    bool empty() const { return m_model->count() == 0; }
    QString emptyMessage() const;
    BrowserItemModel *itemModel() const { return m_model; }

    // ---- what the page does
    Q_INVOKABLE void selectCategory(const QString &id);
    // The search field's text; the search is that text trimmed.
    Q_INVOKABLE void setSearch(const QString &text);
    Q_INVOKABLE void setSort(int sort);
    // Runs the row's action.
    Q_INVOKABLE void activate(int row);

    // ---- the grid, from the width it is given
    static int columnsFor(double width);
    static double tileWidthFor(double width, int columns);
    static double tileHeightFor(double tileWidth) { return tileWidth * 1.5 + 54; }
    static constexpr double columnGap = 20;
    static constexpr double rowGap = 18;
    static constexpr double sideMargin = 28; // twice this is the 56 the formula leaves out
    // {columns, tileWidth, tileHeight, sideMargin, columnGap, rowGap}
    Q_INVOKABLE static QVariantMap gridFor(double width);

    static QString countText(int count) { return QString::number(count) + QStringLiteral(" títulos"); }

signals:
    void changed();
    // Only when an entry or a count differs: the column keeps its place.
    void entriesChanged();
    // The grid should jump to its top (a category was chosen).
    void scrollToTop();

private:
    void rebuildItems();

    Config m_config;
    QList<BrowserEntry> m_entries;
    QString m_category = allId;
    QString m_search;
    BrowserSort m_sort = BrowserSort::server;
    BrowserItemModel *m_model;
    double m_keptPlace = 0;
    int m_keptTile = -1;
};
