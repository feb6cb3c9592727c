/*
 * Turns each request for a page into a deferred task and passes it through one gate, which drops
 * the request while an earlier page is still open. A replaced way out wins over the default one.
 * The busy flag goes up before the task is made and comes down when the task ends, whether it
 * finished or threw.
 */
#include "screens/page_launcher.h"

#include "core/await.h"
#include "screens/movie_detail_controller.h"
#include "screens/series_detail_controller.h"

void PageLauncher::movieDetail(const Movie &movie) {
    _run([this, movie] {
        return m_ways.movieDetail ? m_ways.movieDetail(movie)
                                  : MovieDetailController::open(m_host, m_stores, movie);
    });
}

void PageLauncher::seriesDetail(const Series &series, bool continuar) {
    _run([this, series, continuar] {
        return m_ways.seriesDetail ? m_ways.seriesDetail(series, continuar)
                                   : SeriesDetailController::open(m_host, m_stores, series, continuar);
    });
}

void PageLauncher::playMovie(const Movie &movie) {
    _run([this, movie] {
        return m_ways.playMovie ? m_ways.playMovie(movie) : Playback::movie(m_host, m_stores, movie, true);
    });
}

void PageLauncher::playLive(const QList<LiveChannel> &channels, int startIndex) {
    // Checked ahead of the gate, so an empty list or a bad index never marks the launcher busy.
    if (startIndex < 0 || startIndex >= channels.size()) return;
    _run([this, channels, startIndex] {
        return m_ways.playLive ? m_ways.playLive(channels, startIndex)
                               : Playback::live(m_host, m_stores, channels, startIndex);
    });
}

void PageLauncher::_run(std::function<QCoro::Task<>()> open) {
    if (m_busy) return;
    const bool replaced = m_ways.movieDetail || m_ways.seriesDetail || m_ways.playMovie || m_ways.playLive;
    if (!m_host && !replaced) return; // nowhere to open a page
    m_busy = true;
    emit busyChanged();
    detach(_running(open()));
}

QCoro::Task<> PageLauncher::_running(QCoro::Task<> task) {
    // The launcher may go while the page is open, so its members are touched only if this pointer
    // still holds.
    QPointer<PageLauncher> self(this);
    try {
        co_await std::move(task);
    } catch (...) {
    }
    if (!self) co_return;
    m_busy = false;
    emit busyChanged();
}
