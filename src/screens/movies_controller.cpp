/*
 * Supplies the movie-specific part of the title browser: the page's texts, the profile's watched
 * and favourite lists, and what a chosen poster opens. Both entries and items build those lists
 * anew on each call and hand them to the base class templates, so they follow the store as it
 * stands.
 */
#include "screens/movies_controller.h"

#include "core/await.h"
#include "core/catalog.h"
#include "core/profile_store.h"
#include "screens/movie_detail_controller.h"

MoviesController::MoviesController(QObject *parent)
    : TitleBrowserController({QStringLiteral("Películas"),
                              QStringLiteral("Aquí aparecerán las películas que guardes con el corazón"),
                              QStringLiteral("Todas las películas"), QStringLiteral("Seguir viendo"),
                              QStringLiteral("Mis películas"), QStringLiteral("Recién agregadas")},
                             parent) {}

TitleLists MoviesController::lists() const {
    TitleLists lists;
    if (!m_profiles) return lists;
    const QList<ResumeEntry> resumes = m_profiles->movieResumes();
    for (const ResumeEntry &r : resumes) {
        // Each entry adds its name, repeated or not, while progress keeps one value per name:
        // entries of 40 and then 10 for one film leave 40.
        lists.first << r.name;
        // A title's first resume entry is the one that counts.
        if (!lists.progress.contains(r.name)) lists.progress.insert(r.name, r.pro);
    }
    lists.favourites = m_profiles->favMovieNames();
    return lists;
}

QList<BrowserEntry> MoviesController::entries() const {
    return entriesFor<Movie>(lists());
}

std::shared_ptr<const BrowserItems> MoviesController::items(const QString &category, const QString &search,
                                                            BrowserSort sort) {
    // The rows are shared and may outlive this controller; choosing one then does nothing.
    QPointer<MoviesController> self(this);
    return rowsFor<Movie>(category, search, sort, lists(), [self](const Movie &m) {
        if (self) self->open(m);
    });
}

void MoviesController::open(const Movie &movie) {
    if (m_open) {
        m_open(movie);
        return;
    }
    if (m_host) detach(MovieDetailController::open(m_host, stores(), movie));
}
