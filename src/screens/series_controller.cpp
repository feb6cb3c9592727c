/*
 * Supplies the series side of the title browser: the page's texts, the recent and favourite names,
 * and the rows built from them. The templates inherited from the base do the listing, and each
 * row's activation comes back to open.
 */
#include "screens/series_controller.h"

#include "core/await.h"
#include "core/catalog.h"
#include "core/profile_store.h"
#include "screens/series_detail_controller.h"

SeriesController::SeriesController(QObject *parent)
    : TitleBrowserController({QStringLiteral("Series"),
                              QStringLiteral("Aquí aparecerán las series que guardes con el corazón"),
                              QStringLiteral("Todas las series"), QStringLiteral("Vistas recientemente"),
                              QStringLiteral("Mis series"), QStringLiteral("Con capítulos nuevos")},
                             parent) {}

TitleLists SeriesController::lists() const {
    TitleLists lists;
    // Without a profile store both name lists stay empty.
    if (!m_profiles) return lists;
    lists.first = m_profiles->recentSeriesNames();
    lists.favourites = m_profiles->favSeriesNames();
    return lists;
}

QList<BrowserEntry> SeriesController::entries() const {
    return entriesFor<Series>(lists());
}

std::shared_ptr<const BrowserItems> SeriesController::items(const QString &category, const QString &search,
                                                            BrowserSort sort) {
    // The returned rows are shared and may outlive this controller, so the callback checks self
    // before opening.
    QPointer<SeriesController> self(this);
    return rowsFor<Series>(category, search, sort, lists(), [self](const Series &s) {
        if (self) self->open(s);
    });
}

void SeriesController::open(const Series &series) {
    // A set m_open takes over completely and needs no host; otherwise the detail page opens only
    // when there is one.
    if (m_open) {
        m_open(series);
        return;
    }
    if (m_host) detach(SeriesDetailController::open(m_host, stores(), series, false));
}
