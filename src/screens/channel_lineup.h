#pragma once
// The channel lists the Live TV page and the guide share: the category
// column (every channel, the favourites, then the line's visible
// categories) and the channels of one of them, filtered by name or number.
// Both read the catalogue's current snapshot, which is already cut to a
// kids profile's rules and leaves the event channels to the events page.

#include <QList>
#include <QString>
#include <QVariantList>

#include "core/export.h"
#include "core/models.h"

class Catalog;

namespace ChannelLineup {

inline const QString allId = QStringLiteral("__all");
inline const QString favId = QStringLiteral("__fav");

// The channels of a category (or of the two pseudo-categories), filtered
// by name or number; an empty filter keeps all.
MIRAVO_EXPORT QList<LiveChannel> channels(const Catalog &catalog, const QList<qint64> &favourites,
                                          const QString &category, const QString &filter);
// Whether a channel passes the filter (already trimmed; empty keeps all).
MIRAVO_EXPORT bool matches(const LiveChannel &channel, const QString &foldedFilter, const QString &filter);
// The category column, each {id, name, count}: the two pseudo-categories,
// then the visible ones.
MIRAVO_EXPORT QVariantList categoryEntries(const Catalog &catalog, qsizetype favouriteCount);
// What an empty list shows in a category.
MIRAVO_EXPORT QString emptyIcon(const QString &category);
MIRAVO_EXPORT QString emptyText(const QString &category);

} // namespace ChannelLineup
