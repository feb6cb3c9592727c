#pragma once
// SeriesScreen, the "Series" page: the line's series in CatalogBrowser, with
// "Vistas recientemente", "Mis series" and "Con capítulos nuevos" before the
// line's categories; a poster opens the series' detail page.

#include <QtQml/qqmlregistration.h>
#include <functional>

#include "core/export.h"
#include "core/models.h"
#include "screens/title_browser_controller.h"

class MIRAVO_EXPORT SeriesController : public TitleBrowserController {
    Q_OBJECT
    QML_ELEMENT

public:
    using Opener = std::function<void(const Series &)>;
    explicit SeriesController(QObject *parent = nullptr);
    // By default SeriesDetailController::open through `host`.
    void setOpener(Opener opener) { m_open = std::move(opener); }

    QList<BrowserEntry> entries() const override;
    std::shared_ptr<const BrowserItems> items(const QString &category, const QString &search,
                                              BrowserSort sort) override;

private:
    // "Vistas recientemente" and "Mis series".
    TitleLists lists() const;
    void open(const Series &series);
    Opener m_open;
};
