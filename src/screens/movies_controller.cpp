#include "screens/movies_controller.h"

#include <QHash>
#include <QSet>

#include "core/await.h"
#include "core/catalog.h"
#include "core/profile_store.h"
#include "screens/movie_detail_controller.h"

CatalogBrowser::Config MoviesController::config() {
    CatalogBrowser::Config c;
    c.title = QStringLiteral("Películas");
    c.emptyText = QStringLiteral("Aquí aparecerán las películas que guardes con el corazón");
    c.entries = [this] { return entries(); };
    c.items = [this](const QString &category, const QString &search, BrowserSort sort) {
        return items(category, search, sort);
    };
    return c;
}

namespace {

QStringList resumeTitles(const QList<ResumeEntry> &resumes) {
    QStringList out;
    out.reserve(resumes.size());
    for (const ResumeEntry &r : resumes)
        out << r.name;
    return out;
}

} // namespace

QList<BrowserEntry> MoviesController::entries() const {
    if (!m_catalog || !m_catalog->view()) return {};
    const auto view = m_catalog->view();
    const QStringList resumes = m_profiles ? resumeTitles(m_profiles->movieResumes()) : QStringList();
    const QStringList favs = m_profiles ? m_profiles->favMovieNames() : QStringList();
    return entriesFor<Movie>(*view, QStringLiteral("Todas las películas"), resumes,
                             QStringLiteral("Seguir viendo"), favs, QStringLiteral("Mis películas"),
                             QStringLiteral("Recién agregadas"));
}

std::shared_ptr<const BrowserItems> MoviesController::items(const QString &category, const QString &search,
                                                            BrowserSort sort) {
    if (!m_catalog || !m_catalog->view()) return nullptr;
    const auto view = m_catalog->view();
    const QList<ResumeEntry> resumes = m_profiles ? m_profiles->movieResumes() : QList<ResumeEntry>();
    const QStringList favList = m_profiles ? m_profiles->favMovieNames() : QStringList();
    QHash<QString, qint64> progress; // title -> "pro" of its first resume entry
    for (const ResumeEntry &r : resumes)
        if (!progress.contains(r.name)) progress.insert(r.name, r.pro);
    const QSet<QString> favs(favList.begin(), favList.end());

    QPointer<MoviesController> self(this);
    auto make = [progress, favs, self](const Movie &m) {
        BrowserItem item;
        item.title = m.name;
        item.image = m.streamIcon;
        item.rating = m.rating;
        if (auto it = progress.constFind(m.name); it != progress.constEnd())
            item.progress = double(*it) / 100.0;
        item.favourite = favs.contains(m.name);
        item.action = [self, m] {
            if (self) self->open(m);
        };
        return item;
    };
    auto listed = [&](const QString &id) {
        return id == CatalogBrowser::resumeId ? resumeTitles(resumes) : favList;
    };
    return rowsFor<Movie>(view, category, search, sort, listed, std::move(make));
}

void MoviesController::open(const Movie &movie) {
    if (m_open) {
        m_open(movie);
        return;
    }
    if (m_host) detach(MovieDetailController::open(m_host, stores(), movie));
}
