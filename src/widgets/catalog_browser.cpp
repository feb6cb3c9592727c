/*
 * Holds a page's category, search text and sort, and fetches rows for them through the configured
 * functions. rebuild() asks for entries and rows, while a change of category, search or sort asks
 * for rows alone. The model compares new rows with the old and resets the grid only when the
 * titles or their order differ. The functions at the end work out the grid's measures from its
 * width.
 */
#include "widgets/catalog_browser.h"

#include <QVariantMap>
#include <algorithm>
#include <cmath>

QString browserSortLabel(BrowserSort sort) {
    switch (sort) {
    case BrowserSort::server:
        return QStringLiteral("Predeterminado");
    case BrowserSort::az:
        return QStringLiteral("A - Z");
    case BrowserSort::recent:
        return QStringLiteral("Más recientes");
    case BrowserSort::rating:
        return QStringLiteral("Mejor calificadas");
    }
    return {};
}

// ---- BrowserItemModel

int BrowserItemModel::rowCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : count();
}

// A view asks for a tile's roles one at a time, so the last row made is kept. The reference holds
// until another row is asked for.
const BrowserItem &BrowserItemModel::cached(int row) const {
    if (m_cachedRow != row) {
        m_cached = m_items->at(row);
        m_cachedRow = row;
    }
    return m_cached;
}

QVariant BrowserItemModel::data(const QModelIndex &index, int role) const {
    if (!index.isValid() || index.row() < 0 || index.row() >= count()) return {};
    const BrowserItem &item = cached(index.row());
    // A title without progress is passed on as -1, so that it differs from 0.
    return cardValue(role, item.title, item.image, item.rating, item.progress.value_or(-1.0), item.favourite);
}

std::optional<BrowserItem> BrowserItemModel::at(int row) const {
    if (row < 0 || row >= count()) return std::nullopt;
    return m_items->at(row);
}

void BrowserItemModel::set(std::shared_ptr<const BrowserItems> items) {
    const bool same = m_items && items && m_items->sameRows(*items);
    if (same) {
        // Favourites or progress may differ: the tiles stay, their roles refresh.
        m_items = std::move(items);
        // Without this the tile made last would keep its old favourite mark and progress.
        m_cachedRow = -1;
        if (count() > 0)
            emit dataChanged(index(0), index(count() - 1),
                             {TitleRole, ImageRole, RatingRole, ProgressRole, FavouriteRole});
        return;
    }
    // Taken before the swap, as count() afterwards speaks of the new rows.
    const int before = count();
    beginResetModel();
    m_items = std::move(items);
    m_cachedRow = -1;
    m_cached = {};
    endResetModel();
    if (count() != before) emit countChanged();
}

// ---- CatalogBrowser

CatalogBrowser::CatalogBrowser(QObject *parent) : QObject(parent), m_model(new BrowserItemModel(this)) {}

// Goes back to the initial category, but search text and sort stay.
void CatalogBrowser::configure(Config config) {
    m_config = std::move(config);
    m_category = m_config.initialCategory;
    rebuild();
}

void CatalogBrowser::rebuild() {
    QList<BrowserEntry> entries = m_config.entries ? m_config.entries() : QList<BrowserEntry>();
    // Saved progress triggers many rebuilds; the comparison keeps the category column from being
    // told of changes that are none.
    if (entries != m_entries) {
        m_entries = std::move(entries);
        emit entriesChanged();
    }
    rebuildItems();
}

void CatalogBrowser::rebuildItems() {
    m_model->set(m_config.items ? m_config.items(m_category, m_search, m_sort) : nullptr);
    emit changed();
}

QVariantList CatalogBrowser::entriesList() const {
    QVariantList out;
    out.reserve(m_entries.size());
    for (const BrowserEntry &e : m_entries)
        out << QVariantMap{{QStringLiteral("id"), e.id},
                           {QStringLiteral("name"), e.label},
                           {QStringLiteral("count"), qint64(e.count)}};
    return out;
}

QString CatalogBrowser::heading() const {
    for (const BrowserEntry &e : m_entries)
        if (e.id == m_category) return e.label;
    // Reached when no entry has the current category, for instance before the entries are there.
    return m_config.title;
}

QStringList CatalogBrowser::sortLabels() {
    QStringList out;
    for (BrowserSort s : {BrowserSort::server, BrowserSort::az, BrowserSort::recent, BrowserSort::rating})
        out << browserSortLabel(s);
    return out;
}

QString CatalogBrowser::emptyMessage() const {
    if (!m_search.isEmpty())
        return QStringLiteral("Sin resultados para \"") + m_search + QStringLiteral("\"");
    return m_config.emptyText;
}

void CatalogBrowser::selectCategory(const QString &id) {
    m_category = id;
    rebuildItems();
    // Sent after the new rows are in, and also when the same category is chosen again.
    emit scrollToTop();
}

void CatalogBrowser::setSearch(const QString &text) {
    const QString trimmed = text.trimmed();
    if (trimmed == m_search) return;
    m_search = trimmed;
    rebuildItems();
}

void CatalogBrowser::setSort(int sort) {
    // The number is checked before the cast, so m_sort stays a valid sort.
    if (sort < int(BrowserSort::server) || sort > int(BrowserSort::rating) || sort == int(m_sort)) return;
    m_sort = BrowserSort(sort);
    rebuildItems();
}

void CatalogBrowser::activate(int row) {
    // A copy, so the action survives even if it causes the rows to be replaced.
    const auto item = m_model->at(row);
    if (item && item->action) item->action();
}

int CatalogBrowser::columnsFor(double width) {
    // The gap is added because the last column has none after it. If 1000 is left, 1000 / 190
    // gives 5 columns; 2500 gives 13, cut to 12.
    const double raw = std::floor((width - 2 * sideMargin + columnGap) / 190.0);
    // Converting NaN or infinity to int is undefined, so such widths get the minimum.
    if (!std::isfinite(raw)) return 2;
    return int(std::clamp(raw, 2.0, 12.0));
}

double CatalogBrowser::tileWidthFor(double width, int columns) {
    columns = std::max(1, columns);
    // Columns have one gap fewer than their number; a width too small for margins and gaps gives
    // 0, not a negative tile.
    return std::max(0.0, (width - 2 * sideMargin - (columns - 1) * columnGap) / columns);
}

QVariantMap CatalogBrowser::gridFor(double width) {
    const int columns = columnsFor(width);
    const double tile = tileWidthFor(width, columns);
    return {{QStringLiteral("columns"), columns},
            {QStringLiteral("tileWidth"), tile},
            {QStringLiteral("tileHeight"), tileHeightFor(tile)},
            {QStringLiteral("sideMargin"), sideMargin},
            {QStringLiteral("columnGap"), columnGap},
            {QStringLiteral("rowGap"), rowGap}};
}
