#pragma once
// MoviesScreen, the "Películas" page: the line's movies in CatalogBrowser,
// with "Seguir viendo", "Mis películas" and "Recién agregadas" before the
// line's categories; a poster opens the movie's detail page.

#include <QtQml/qqmlregistration.h>
#include <functional>

#include "core/export.h"
#include "core/models.h"
#include "screens/title_browser_controller.h"

class MIRAVO_EXPORT MoviesController : public TitleBrowserController {
    Q_OBJECT
    QML_ELEMENT

public:
    using Opener = std::function<void(const Movie &)>;
    explicit MoviesController(QObject *parent = nullptr);
    // What choosing a poster does; by default MovieDetailController::open through `host`.
    void setOpener(Opener opener) { m_open = std::move(opener); }

    QList<BrowserEntry> entries() const override;
    std::shared_ptr<const BrowserItems> items(const QString &category, const QString &search,
                                              BrowserSort sort) override;

private:
    // "Seguir viendo" and "Mis películas", with the share watched of each film.
    TitleLists lists() const;
    void open(const Movie &movie);
    Opener m_open;
};
