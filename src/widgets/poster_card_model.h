#pragma once
// What a PosterCard reads from a row of its model, shared by every list of
// poster cards (the browser's grid, the rows of Home and Search): the roles,
// their names in QML, and the value of each for one card.

#include <QAbstractListModel>
#include <QByteArray>
#include <QHash>
#include <QString>
#include <QVariant>

#include "core/export.h"

class MIRAVO_EXPORT PosterCardModel : public QAbstractListModel {
    Q_OBJECT

public:
    enum Role { TitleRole = Qt::UserRole + 1, ImageRole, RatingRole, ProgressRole, FavouriteRole };

    using QAbstractListModel::QAbstractListModel;
    QHash<int, QByteArray> roleNames() const override;

protected:
    // `progress` below 0 draws no strip.
    static QVariant cardValue(int role, const QString &title, const QString &image, const QString &rating,
                              double progress, bool favourite);
};
