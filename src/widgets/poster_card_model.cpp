/*
 * Maps the card roles to the names QML delegates bind to, and picks the value for one role out of
 * a card's fields, so a derived model has only to supply the fields.
 */
#include "widgets/poster_card_model.h"

QHash<int, QByteArray> PosterCardModel::roleNames() const {
    return {{TitleRole, "title"},
            {ImageRole, "image"},
            {RatingRole, "rating"},
            {ProgressRole, "progress"},
            {FavouriteRole, "favourite"}};
}

QVariant PosterCardModel::cardValue(int role, const QString &title, const QString &image,
                                    const QString &rating, double progress, bool favourite) {
    switch (role) {
    case TitleRole:
    case Qt::DisplayRole:
        return title;
    case ImageRole:
        return image;
    case RatingRole:
        return rating;
    case ProgressRole:
        return progress;
    case FavouriteRole:
        return favourite;
    // An unknown role gives an invalid QVariant.
    default:
        return {};
    }
}
