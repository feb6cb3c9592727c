#include "screens/series_controller.h"

#include <QSet>

#include "core/await.h"
#include "core/catalog.h"
#include "core/profile_store.h"
#include "screens/series_detail_controller.h"

CatalogBrowser::Config SeriesController::config() {
    CatalogBrowser::Config c;
    c.title = QStringLiteral("Series");
    c.emptyText = QStringLiteral("Aquí aparecerán las series que guardes con el corazón");
    c.entries = [this] { return entries(); };
    c.items = [this](const QString &category, const QString &search, BrowserSort sort) {
        return items(category, search, sort);
    };
    return c;
}

QList<BrowserEntry> SeriesController::entries() const {
    if (!m_catalog || !m_catalog->view()) return {};
    const auto view = m_catalog->view();
    const QStringList recent = m_profiles ? m_profiles->recentSeriesNames() : QStringList();
    const QStringList favs = m_profiles ? m_profiles->favSeriesNames() : QStringList();
    return entriesFor<Series>(*view, QStringLiteral("Todas las series"), recent,
                              QStringLiteral("Vistas recientemente"), favs, QStringLiteral("Mis series"),
                              QStringLiteral("Con capítulos nuevos"));
}

std::shared_ptr<const BrowserItems> SeriesController::items(const QString &category, const QString &search,
                                                            BrowserSort sort) {
    if (!m_catalog || !m_catalog->view()) return nullptr;
    const auto view = m_catalog->view();
    const QStringList recent = m_profiles ? m_profiles->recentSeriesNames() : QStringList();
    const QStringList favList = m_profiles ? m_profiles->favSeriesNames() : QStringList();
    const QSet<QString> favs(favList.begin(), favList.end());

    QPointer<SeriesController> self(this);
    auto make = [favs, self](const Series &s) {
        BrowserItem item;
        item.title = s.name;
        item.image = s.cover;
        item.rating = s.rating;
        item.favourite = favs.contains(s.name);
        item.action = [self, s] {
            if (self) self->open(s);
        };
        return item;
    };
    auto listed = [&](const QString &id) { return id == CatalogBrowser::resumeId ? recent : favList; };
    return rowsFor<Series>(view, category, search, sort, listed, std::move(make));
}

void SeriesController::open(const Series &series) {
    if (m_open) {
        m_open(series);
        return;
    }
    if (m_host) detach(SeriesDetailController::open(m_host, stores(), series, false));
}
