#pragma once
// SearchScreen, "Buscar": one field that searches the line's channels, movies
// and series at once, 250 ms after the last keystroke, and shows the hits in
// three sections. A channel hit plays with the channel hits as its play list;
// a movie or series hit opens its page. SearchPage.qml draws this
// controller's state and forwards the typed text.
//
// The catalogue is read when a search runs and not watched: the hits stay
// as they are until the next search. The profile store is watched for the
// hearts on the posters.

#include <QPointer>
#include <QSet>
#include <QTimer>
#include <QtQml/qqmlregistration.h>
#include <chrono>

#include "core/catalog_index.h"
#include "core/export.h"
#include "screens/live_controller.h"
#include "screens/page_launcher.h"
#include "widgets/poster_row_model.h"

class AppContext;
class Catalog;
class ProfileStore;

class MIRAVO_EXPORT SearchController : public QObject {
    Q_OBJECT
    Q_MOC_INCLUDE("core/app_context.h")
    QML_ELEMENT
    Q_PROPERTY(AppContext *context READ context WRITE setContext NOTIFY contextChanged)
    Q_PROPERTY(PageHost *host READ host WRITE setHost NOTIFY hostChanged)
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
    Q_PROPERTY(QString query READ query NOTIFY changed)
    Q_PROPERTY(Body body READ body NOTIFY changed)
    Q_PROPERTY(QString emptyIcon READ emptyIcon NOTIFY changed)
    Q_PROPERTY(QString emptyText READ emptyText NOTIFY changed)
    Q_PROPERTY(QString channelsTitle READ channelsTitle NOTIFY changed)
    Q_PROPERTY(QString moviesTitle READ moviesTitle NOTIFY changed)
    Q_PROPERTY(QString seriesTitle READ seriesTitle NOTIFY changed)
    Q_PROPERTY(LiveChannelModel *channels READ channelsModel CONSTANT)
    Q_PROPERTY(PosterRowModel *movies READ moviesModel CONSTANT)
    Q_PROPERTY(PosterRowModel *series READ seriesModel CONSTANT)

public:
    // What sits under the field: the hint to type more, the no-hits
    // message, or the sections.
    enum Body { Hint, NoHits, Hits };
    Q_ENUM(Body)

    static inline const QString hintText = QStringLiteral("Escribe al menos 2 letras");
    static constexpr std::chrono::milliseconds debounce{250};

    explicit SearchController(QObject *parent = nullptr);
    ~SearchController() override;

    AppContext *context() const { return m_context; }
    void setContext(AppContext *context);
    void setStores(Catalog *catalog, ProfileStore *profiles);
    PageHost *host() const { return m_host; }
    void setHost(PageHost *host);
    PageLauncher *launcher() const { return m_launcher; }
    // Shorter waits for tests.
    void setDebounce(std::chrono::milliseconds wait) { m_debounce.setInterval(wait); }

    const QString &text() const { return m_text; }
    // Every change of the field: the search runs once typing pauses.
    void setText(const QString &text);
    const QString &query() const { return m_query; }
    const SearchResults &results() const { return m_results; }
    Body body() const;
    QString emptyIcon() const;
    QString emptyText() const;
    QString channelsTitle() const;
    QString moviesTitle() const;
    QString seriesTitle() const;
    LiveChannelModel *channelsModel() const { return m_channels; }
    PosterRowModel *moviesModel() const { return m_movies; }
    PosterRowModel *seriesModel() const { return m_series; }

    // ---- what the page does
    // Plays channel hit `index`, with the channel hits as the play list.
    Q_INVOKABLE void playChannel(int index);
    Q_INVOKABLE void openMovie(int index);
    Q_INVOKABLE void openSeries(int index);

    // Runs the search for `text` now.
    void _run(const QString &text);

signals:
    void contextChanged();
    void hostChanged();
    void textChanged();
    void changed();
    // A search has run (tests count them).
    void searched(const QString &query);

private:
    struct Favourites {
        QSet<QString> movies, series;
    };
    Favourites _favourites() const;
    void _markFavourites();

    QPointer<AppContext> m_context;
    QPointer<Catalog> m_catalog;
    QPointer<ProfileStore> m_profiles;
    QPointer<PageHost> m_host;
    PageLauncher *m_launcher;

    QString m_text;
    QString m_pending; // the text the running wait carries
    QString m_query;
    SearchResults m_results;
    QTimer m_debounce;

    LiveChannelModel *m_channels;
    PosterRowModel *m_movies;
    PosterRowModel *m_series;
};
