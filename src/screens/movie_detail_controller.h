#pragma once
// MovieDetail, the page of one movie: poster over a darkened backdrop, title,
// rating and facts, play or continue, "Mis películas", the trailer, and the
// synopsis, cast and director once the panel's details have arrived. The page
// follows the profile store live, so coming back from the player shows the
// new resume point. MovieDetailPage.qml draws this controller's state.
//
// Also home of fmtDuration, shared with the series page.

#include <QCoroTask>
#include <QPointer>
#include <QStringList>
#include <QtQml/qqmlregistration.h>
#include <chrono>
#include <functional>
#include <optional>

#include "core/export.h"
#include "core/models.h"
#include "core/profile_store.h"
#include "screens/page_host.h"
#include "screens/playback.h"

class Session;

// A short duration text: "45min" under an hour, "1h 35min" from an hour on.
MIRAVO_EXPORT QString fmtDuration(std::chrono::milliseconds duration);

// Facts shared by the two detail pages.
namespace DetailRules {
// The rating with one decimal, or "" when it does not read as a number
// above 0.
MIRAVO_EXPORT QString ratingText(const QString &rating);
// The year of a release date: its first four characters, "" when shorter.
MIRAVO_EXPORT QString releaseYear(const QString &date);
// The details' value when they are loaded and it is not empty, else the
// record's own.
inline QString chosen(bool loaded, const QString &details, const QString &own) {
    return loaded && !details.isEmpty() ? details : own;
}
} // namespace DetailRules

class MIRAVO_EXPORT MovieDetailController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Opened with MovieDetailController::open")
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(QString posterUrl READ posterUrl NOTIFY changed)
    Q_PROPERTY(QString backdropUrl READ backdropUrl NOTIFY changed)
    Q_PROPERTY(QString ratingText READ ratingText NOTIFY changed)
    Q_PROPERTY(QStringList facts READ facts NOTIFY changed)
    Q_PROPERTY(QString mainLabel READ mainLabel NOTIFY changed)
    Q_PROPERTY(bool hasResume READ hasResume NOTIFY changed)
    Q_PROPERTY(double progress READ progress NOTIFY changed)
    Q_PROPERTY(bool favourite READ favourite NOTIFY changed)
    Q_PROPERTY(QString favouriteLabel READ favouriteLabel NOTIFY changed)
    Q_PROPERTY(bool hasTrailer READ hasTrailer NOTIFY changed)
    Q_PROPERTY(QString plot READ plot NOTIFY changed)
    Q_PROPERTY(QString cast READ cast NOTIFY changed)
    Q_PROPERTY(QString director READ director NOTIFY changed)

public:
    using DetailsFetcher = std::function<QCoro::Task<VodInfo>(qint64 movieId)>;
    using Launcher = std::function<QCoro::Task<>(Movie movie, bool resume)>;

    MovieDetailController(Movie movie, Playback::Stores stores, QObject *parent = nullptr);

    // Pushes the page of `movie` over the shell through `host` and completes
    // when the page is closed.
    static QCoro::Task<> open(PageHost *host, Playback::Stores stores, Movie movie);

    // Replaceable pieces (tests): the details request and the player launch.
    // By default the session's panel and Playback::movie through `host`.
    void setDetailsFetcher(DetailsFetcher fetcher) { m_fetch = std::move(fetcher); }
    void setLauncher(Launcher launcher) { m_launch = std::move(launcher); }
    void setHost(PageHost *host) { m_host = host; }
    // Starts the details request.
    void start();

    const Movie &movie() const { return m_movie; }
    const QString &title() const { return m_movie.name; }
    bool loading() const { return !m_details.has_value(); }
    const std::optional<VodInfo> &details() const { return m_details; }
    QString posterUrl() const;
    QString backdropUrl() const;
    QString ratingText() const;
    QStringList facts() const;
    std::optional<ResumeEntry> resume() const;
    QString mainLabel() const;
    bool hasResume() const { return resume().has_value(); }
    double progress() const;
    bool favourite() const;
    QString favouriteLabel() const;
    bool hasTrailer() const { return m_details && !m_details->youtubeTrailer.isEmpty(); }
    QString plot() const { return m_details ? m_details->plot : QString(); }
    QString cast() const { return m_details ? m_details->cast : QString(); }
    QString director() const { return m_details ? m_details->director : QString(); }

    // ---- what the page does
    // The main button: plays, or continues from the resume point.
    Q_INVOKABLE void play() { launch(true); }
    Q_INVOKABLE void playFromStart() { launch(false); }
    Q_INVOKABLE void toggleFavourite();
    Q_INVOKABLE void openTrailer();

    // The watch page of a trailer: the id as the value of "v", unchanged.
    static QString trailerUrl(const QString &youtubeId);

signals:
    void changed();
    // The player was closed: the page gives the focus back to its main button.
    void playbackReturned();

private:
    QCoro::Task<> _load();
    QCoro::Task<> _play(bool resume);
    void launch(bool resume);

    Movie m_movie;
    Playback::Stores m_stores;
    QPointer<ProfileStore> m_profiles;
    QPointer<PageHost> m_host;
    DetailsFetcher m_fetch;
    Launcher m_launch;
    std::optional<VodInfo> m_details;
    bool m_playing = false;
};
