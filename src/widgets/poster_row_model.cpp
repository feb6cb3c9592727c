/*
 * Holds the posters of one row and reports each change to the view as narrowly as its update path
 * allows. PosterItem's factories copy the fields a card draws beside the whole record, and data()
 * hands those to cardValue(). set() keeps delegates only when each position still stands for the
 * same title, whereas refill() reuses them by position whatever they show.
 */
#include "widgets/poster_row_model.h"

PosterItem PosterItem::ofMovie(const Movie &movie, double progress, bool favourite) {
    PosterItem item;
    item.kind = MovieKind;
    item.title = movie.name;
    item.image = movie.streamIcon;
    item.rating = movie.rating;
    item.progress = progress;
    item.favourite = favourite;
    item.movie = movie;
    item.name = movie.name;
    return item;
}

// progress keeps its default of -1, so a series card draws no strip.
PosterItem PosterItem::ofSeries(const Series &series, bool favourite) {
    PosterItem item;
    item.kind = SeriesKind;
    item.title = series.name;
    item.image = series.cover;
    item.rating = series.rating;
    item.favourite = favourite;
    item.name = series.name;
    item.series = series;
    return item;
}

int PosterRowModel::rowCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : int(m_items.size());
}

QVariant PosterRowModel::data(const QModelIndex &index, int role) const {
    if (!index.isValid() || index.row() >= m_items.size()) return {};
    const PosterItem &item = m_items.at(index.row());
    return cardValue(role, item.title, item.image, item.rating, item.progress, item.favourite);
}

void PosterRowModel::set(QList<PosterItem> items) {
    if (items == m_items) return;
    bool sameSlots = items.size() == m_items.size();
    // The loop stops at the first differing slot; when the sizes differ it never runs, so at()
    // stays in range.
    for (qsizetype i = 0; sameSlots && i < items.size(); ++i)
        sameSlots = items.at(i).sameSlot(m_items.at(i));
    if (!sameSlots) {
        beginResetModel();
        m_items = std::move(items);
        endResetModel();
        emit countChanged();
        return;
    }
    // The new list is in place before any dataChanged, because views read data() back while
    // handling the signal.
    const QList<PosterItem> old = std::exchange(m_items, std::move(items));
    for (qsizetype i = 0; i < m_items.size(); ++i)
        if (!(m_items.at(i) == old.at(i))) emit dataChanged(index(int(i)), index(int(i)));
}

void PosterRowModel::refill(QList<PosterItem> items) {
    const int before = count();
    const int after = int(items.size());
    // Going from 5 items to 3 removes rows 3 to 4 first, then compares rows 0 to 2.
    if (after < before) {
        beginRemoveRows({}, after, before - 1);
        m_items.resize(after);
        endRemoveRows();
    }
    const int kept = std::min(before, after);
    for (int i = 0; i < kept; ++i)
        if (!(m_items.at(i) == items.at(i))) {
            m_items[i] = items.at(i);
            emit dataChanged(index(i), index(i));
        }
    if (after > before) {
        beginInsertRows({}, before, after - 1);
        m_items.append(items.mid(before));
        endInsertRows();
    }
    if (after != before) emit countChanged();
}
