#pragma once
// How Home and Search leave for a player or a detail page, one at a time: a
// second Enter or click while the first page is still opening (or open)
// does nothing, so a quick double activation never stacks two players.
// Tests replace the four ways out and see what was asked for.

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <functional>

#include "core/export.h"
#include "core/models.h"
#include "screens/page_host.h"
#include "screens/playback.h"

class MIRAVO_EXPORT PageLauncher : public QObject {
    Q_OBJECT

public:
    struct Ways {
        std::function<QCoro::Task<>(Movie movie)> movieDetail;
        std::function<QCoro::Task<>(Series series, bool continuar)> seriesDetail;
        // Plays the movie from its resume point.
        std::function<QCoro::Task<>(Movie movie)> playMovie;
        std::function<QCoro::Task<>(QList<LiveChannel> channels, int startIndex)> playLive;
    };

    using QObject::QObject;

    // Where pages open and which stores they read; the default ways use them.
    void setHost(PageHost *host) { m_host = host; }
    void setStores(Playback::Stores stores) { m_stores = stores; }
    void setWays(Ways ways) { m_ways = std::move(ways); }

    void movieDetail(const Movie &movie);
    void seriesDetail(const Series &series, bool continuar);
    void playMovie(const Movie &movie);
    void playLive(const QList<LiveChannel> &channels, int startIndex);

    // Whether a page opened from here is still open.
    bool busy() const { return m_busy; }

signals:
    void busyChanged();

private:
    void _run(std::function<QCoro::Task<>()> open);
    QCoro::Task<> _running(QCoro::Task<> task);

    QPointer<PageHost> m_host;
    Playback::Stores m_stores;
    Ways m_ways;
    bool m_busy = false;
};
