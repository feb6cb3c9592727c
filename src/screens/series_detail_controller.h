#pragma once
// SeriesDetail, the page of one series: loads its seasons and episodes from
// the panel, works out which episode the profile should watch next and offers
// it on the main button ("Continuar", "Siguiente:" or "Reproducir"), lists
// the seasons as chips and the chosen season's episodes as tiles with their
// resume state. It follows the profile store live: coming back from the
// player shows the next episode once the last one was watched to its end. In
// continue mode it starts the episode due as soon as the episodes are in.
// SeriesDetailPage.qml draws this controller's state.

#include <QAbstractListModel>
#include <QCoroTask>
#include <QPointer>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <optional>

#include "core/export.h"
#include "core/models.h"
#include "core/profile_store.h"
#include "screens/page_host.h"
#include "screens/playback.h"

// The episode the main button plays.
struct MIRAVO_EXPORT NextUp {
    bool hasProgress = false;
    int index = 0;
    QString label;
    bool resume = false;
    QString season;
    bool operator==(const NextUp &) const = default;
};

// An episode's place in the details: its season and its index there.
struct MIRAVO_EXPORT EpisodeAt {
    QString season;
    int index = 0;
    bool operator==(const EpisodeAt &) const = default;
};

// The tiles of the selected season.
class MIRAVO_EXPORT EpisodeModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by the series page")
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Role {
        NumberRole = Qt::UserRole + 1,
        TitleRole,
        PlotRole,
        ImageRole,
        DurationRole,
        HasResumeRole,
        ProgressRole,
        ResumeTextRole
    };

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    int count() const { return int(m_episodes.size()); }

    // The season's episodes, the tile image for episodes without one, and
    // each episode's resume point. The same episodes again keep the tiles.
    void set(QList<Episode> episodes, QString cover, QList<std::optional<ResumeEntry>> resumes);

signals:
    void countChanged();

private:
    QList<Episode> m_episodes;
    QString m_cover;
    QList<std::optional<ResumeEntry>> m_resumes;
};

class MIRAVO_EXPORT SeriesDetailController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Opened with SeriesDetailController::open")
    Q_PROPERTY(QString name READ name CONSTANT)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(bool loaded READ loaded NOTIFY changed)
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
    Q_PROPERTY(QString posterUrl READ posterUrl NOTIFY changed)
    Q_PROPERTY(QString backdropUrl READ backdropUrl NOTIFY changed)
    Q_PROPERTY(QString ratingText READ ratingText NOTIFY changed)
    Q_PROPERTY(QStringList facts READ facts NOTIFY changed)
    Q_PROPERTY(QString plot READ plot NOTIFY changed)
    Q_PROPERTY(QString cast READ cast NOTIFY changed)
    Q_PROPERTY(bool hasNextUp READ hasNextUp NOTIFY changed)
    Q_PROPERTY(QString mainLabel READ mainLabel NOTIFY changed)
    Q_PROPERTY(bool favourite READ favourite NOTIFY changed)
    Q_PROPERTY(QString favouriteLabel READ favouriteLabel NOTIFY changed)
    Q_PROPERTY(bool hasSeasons READ hasSeasons NOTIFY changed)
    Q_PROPERTY(QVariantList seasons READ seasonChips NOTIFY changed)
    Q_PROPERTY(QString selectedSeason READ selectedSeason NOTIFY changed)
    Q_PROPERTY(EpisodeModel *episodes READ episodeModel CONSTANT)

public:
    using DetailsFetcher = std::function<QCoro::Task<SeriesInfo>(qint64 seriesId)>;
    using Launcher = std::function<QCoro::Task<>(Series series, QString cover, QString season,
                                                 QList<Episode> episodes, int startIndex, bool resume)>;
    // An episode's resume point by its episode key.
    using ResumeOf = std::function<std::optional<ResumeEntry>(const QString &episodeKey)>;

    static inline const QString goneFromPlaylist = QStringLiteral("La serie ya no está en la lista.");

    SeriesDetailController(Series series, bool continuar, Playback::Stores stores, QObject *parent = nullptr);

    // Pushes the page of `series` over the shell through `host` and
    // completes when the page is closed. With `continuar` the episode due
    // starts as soon as the episodes are in.
    static QCoro::Task<> open(PageHost *host, Playback::Stores stores, Series series, bool continuar = false);

    // Replaceable pieces (tests). By default the session's panel (a
    // playlist line's catalogue) and Playback::episodes through `host`.
    void setDetailsFetcher(DetailsFetcher fetcher) { m_fetch = std::move(fetcher); }
    void setLauncher(Launcher launcher) { m_launch = std::move(launcher); }
    void setHost(PageHost *host) { m_host = host; }
    // Starts loading the details.
    void start();

    const Series &series() const { return m_series; }
    const QString &name() const { return m_series.name; }
    bool loading() const { return !m_details && !m_error; }
    bool loaded() const { return m_details.has_value(); }
    QString errorText() const;
    const std::optional<SeriesInfo> &details() const { return m_details; }
    QString posterUrl() const;
    QString backdropUrl() const;
    QString ratingText() const;
    QStringList facts() const;
    QString plot() const;
    QString cast() const { return m_details ? m_details->cast : QString(); }
    std::optional<NextUp> nextUp() const;
    bool hasNextUp() const { return nextUp().has_value(); }
    QString mainLabel() const;
    bool favourite() const;
    QString favouriteLabel() const;
    bool hasSeasons() const { return m_details && !m_details->seasons.isEmpty(); }
    QVariantList seasonChips() const;
    const QString &selectedSeason() const { return m_season; }
    EpisodeModel *episodeModel() const { return m_episodeModel; }
    // The poster: the details' cover when loaded and not empty, else the
    // series' own.
    QString cover() const;

    // ---- what the page does
    Q_INVOKABLE void retry();
    Q_INVOKABLE void selectSeason(const QString &season);
    // The main button.
    Q_INVOKABLE void playNext();
    // A tile of the selected season.
    Q_INVOKABLE void playEpisode(int index);
    Q_INVOKABLE void toggleFavourite();

    QCoro::Task<> _load();
    void _play(const QString &season, const QList<Episode> &episodes, int index, bool resume = true);

    // ---- rules, shared with the tests
    static std::optional<NextUp> _nextUp(const SeriesInfo &details, const QString &seriesName,
                                         const std::optional<LastEpisode> &last, const ResumeOf &resumeOf);
    static std::optional<EpisodeAt> _find(const SeriesInfo &details, const LastEpisode &last);
    static std::optional<EpisodeAt> _after(const SeriesInfo &details, const QString &season, int index);
    // "1 temporada", "3 temporadas".
    static QString seasonCount(qsizetype seasons);
    // "Temporada 2" for a whole number, the key itself otherwise.
    static QString chipLabel(const QString &season);

signals:
    void changed();
    // The player was closed: the page gives the focus back to its main button.
    void playbackReturned();

private:
    void refreshEpisodes();
    ResumeOf resumeLookup() const;

    Series m_series;
    bool m_continuar;
    Playback::Stores m_stores;
    QPointer<ProfileStore> m_profiles;
    QPointer<PageHost> m_host;
    DetailsFetcher m_fetch;
    Launcher m_launch;
    std::optional<SeriesInfo> m_details;
    std::optional<QString> m_error;
    QString m_season;
    EpisodeModel *m_episodeModel;
    quint64 m_loadTurn = 0;
    bool m_playing = false;
};
