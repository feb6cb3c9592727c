/*
 * Builds channel lists and the category column from the catalogue passed in, keeping nothing
 * between calls. The category id picks the base list, and the filter then narrows it without
 * changing its order. Category entries carry the same ids that the channel lookup accepts, so a
 * chosen entry's id can be passed straight back.
 */
#include "screens/channel_lineup.h"

#include <QVariantMap>

#include "core/catalog.h"
#include "core/json.h"

namespace ChannelLineup {

// A name matches on any folded part, a number only as a whole: "12" finds channel 12 and a name
// containing "12", but channel 120 does not match by its number.
bool matches(const LiveChannel &channel, const QString &foldedFilter, const QString &filter) {
    if (filter.isEmpty()) return true;
    return fold(channel.name).contains(foldedFilter) || QString::number(channel.num) == filter;
}

QList<LiveChannel> channels(const Catalog &catalog, const QList<qint64> &favourites, const QString &category,
                            const QString &filter) {
    QList<LiveChannel> base;
    if (category == allId) {
        base = catalog.liveWithoutEvents();
    } else if (category == favId) {
        base.reserve(favourites.size());
        // The result follows the order of the favourites; an id the catalogue cannot resolve is
        // skipped.
        for (qint64 id : favourites)
            if (const auto channel = catalog.liveById(id)) base.append(*channel);
    } else {
        base = catalog.liveIn(category);
    }
    if (filter.isEmpty()) return base;
    // Folded once here, since matches() expects it ready and runs for each channel.
    const QString folded = fold(filter);
    QList<LiveChannel> out;
    for (const LiveChannel &c : base)
        if (matches(c, folded, filter)) out.append(c);
    return out;
}

QVariantList categoryEntries(const Catalog &catalog, qsizetype favouriteCount) {
    auto entry = [](const QString &id, const QString &name, qsizetype count) {
        return QVariantMap{{QStringLiteral("id"), id},
                           {QStringLiteral("name"), name},
                           {QStringLiteral("count"), int(count)}};
    };
    QVariantList out;
    out << entry(allId, QStringLiteral("Todos los canales"), catalog.liveWithoutEvents().size());
    out << entry(favId, QStringLiteral("Favoritos"), favouriteCount);
    for (const Category &c : catalog.visibleLiveCategories())
        out << entry(c.id, c.name, catalog.liveByCategory().count(c.id));
    return out;
}

QString emptyIcon(const QString &category) {
    return category == favId ? QStringLiteral("star_border") : QStringLiteral("tv_off");
}

QString emptyText(const QString &category) {
    return category == favId ? QStringLiteral("Marca canales con la estrella\npara tenerlos aquí")
                             : QStringLiteral("No hay canales");
}

} // namespace ChannelLineup
