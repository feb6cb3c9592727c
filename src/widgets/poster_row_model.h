#pragma once
// A row of movie and series posters as Home and Search show them: each item
// carries what its PosterCard draws and the record it opens. The model is
// replaced whole on every rebuild, but a list with the same titles in the
// same order only updates the cards that changed, so a row keeps its
// delegates and its scroll position when a heart or a progress moves.

#include <QAbstractListModel>
#include <QList>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include "core/export.h"
#include "core/models.h"
#include "widgets/poster_card_model.h"

struct MIRAVO_EXPORT PosterItem {
    // What activating the card does.
    enum Kind {
        MovieKind,      // the movie's detail page
        SeriesKind,     // the series' detail page
        ResumeMovie,    // plays the movie from its resume point
        ContinueSeries, // the series' detail page, starting the episode due
    };

    Kind kind = MovieKind;
    QString title;
    QString image;
    QString rating;
    double progress = -1; // watched part 0..1; below 0 shows no strip
    bool favourite = false;
    Movie movie;   // for the movie kinds
    QString name;  // the movie's title or the series' name: what the item stands for
    Series series; // for SeriesKind

    // Same title in the same role: the card may stay and be updated.
    bool sameSlot(const PosterItem &other) const { return kind == other.kind && name == other.name; }
    bool operator==(const PosterItem &) const = default;

    static PosterItem ofMovie(const Movie &movie, double progress, bool favourite);
    static PosterItem ofSeries(const Series &series, bool favourite);
};

class MIRAVO_EXPORT PosterRowModel : public PosterCardModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the pages that show poster rows")
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    using PosterCardModel::PosterCardModel;
    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

    int count() const { return int(m_items.size()); }
    const QList<PosterItem> &items() const { return m_items; }
    // Installs the items; see the header for what a view keeps.
    void set(QList<PosterItem> items);
    // Puts new items in the places of the old ones, whatever they are: the
    // view keeps its delegates and only updates them (search results).
    void refill(QList<PosterItem> items);
    // Updates the hearts only (the profile's favourites changed).
    template <class IsFav> void markFavourites(IsFav isFav) {
        QList<PosterItem> next = m_items;
        for (PosterItem &item : next)
            item.favourite = isFav(item);
        set(std::move(next));
    }

signals:
    void countChanged();

private:
    QList<PosterItem> m_items;
};
