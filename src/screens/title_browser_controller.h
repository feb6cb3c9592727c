#pragma once
// What the "Películas" and "Series" pages share: both are configurations of
// CatalogBrowser that give it their category entries and an items function
// built on TitleBrowse::filterSort, and open the detail page of a chosen
// poster.
//
// A big line lists over a hundred thousand movies, and the page rebuilds on
// every change of the catalogue or the profile store (the player saves
// progress every few seconds), so nothing here walks records: titles are
// positions in the catalogue's own lists, searched in the catalogue's folded
// names and sorted as positions. The sorted order of a category is kept per
// catalogue snapshot, so typing in the search field only filters it.

#include <QFutureWatcher>
#include <QHash>
#include <QPointer>
#include <QStringList>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <memory>
#include <vector>

#include "core/catalog_index.h"
#include "core/export.h"
#include "core/models.h"
#include "core/title_browse.h"
#include "screens/page_host.h"
#include "screens/playback.h"
#include "widgets/catalog_browser.h"

class AppContext;
class Catalog;
class ProfileStore;
class Session;
class RemoteConfig;

// The words of one of the two pages: its title, the text of an empty
// "__fav", and the labels of the entries "__all", "__resume", "__fav" and
// "__recent".
struct TitlePageTexts {
    QString title;
    QString emptyText;
    QString all;
    QString first;
    QString favourites;
    QString recent;
};

// What the profile gives one of the two pages: the titles of its first entry
// ("__resume") and of its favourites, each in its stored order, and the
// share watched of a title, 0..100 (films only).
struct TitleLists {
    QStringList first;
    QStringList favourites;
    QHash<QString, qint64> progress;
};

// What the two pages share: the stores, the browser, the cache of sorted
// orders and the way to a detail page.
class MIRAVO_EXPORT TitleBrowserController : public QObject {
    Q_OBJECT
    Q_MOC_INCLUDE("core/app_context.h")
    QML_ANONYMOUS
    Q_PROPERTY(AppContext *context READ context WRITE setContext NOTIFY contextChanged)
    // Where a chosen poster's detail page opens.
    Q_PROPERTY(PageHost *host READ host WRITE setHost NOTIFY hostChanged)
    Q_PROPERTY(CatalogBrowser *browser READ browser CONSTANT)

public:
    TitleBrowserController(TitlePageTexts texts, QObject *parent = nullptr);
    ~TitleBrowserController() override;

    // The category column: "__all", "__resume", "__fav", "__recent", then the
    // line's categories of the page's kind.
    virtual QList<BrowserEntry> entries() const = 0;
    // The grid rows of a request.
    virtual std::shared_ptr<const BrowserItems> items(const QString &category, const QString &search,
                                                      BrowserSort sort) = 0;

    AppContext *context() const;
    void setContext(AppContext *context);
    void setStores(Catalog *catalog, ProfileStore *profiles, Session *session,
                   RemoteConfig *remoteConfig = nullptr);
    PageHost *host() const { return m_host.data(); }
    void setHost(PageHost *host);
    CatalogBrowser *browser() const { return m_browser; }
    // Whether the orders of the whole list are ready (benchmarks, tests).
    bool listOrdersReady() const { return m_listOrders != nullptr; }

signals:
    void listOrdersMade();
    void contextChanged();
    void hostChanged();

protected:
    void rebuild();

    // A sorted order of a category, kept for the current snapshot.
    std::shared_ptr<const std::vector<int>> cachedOrder(const void *snapshot, const QString &category,
                                                        BrowserSort sort,
                                                        const std::function<std::vector<int>()> &make);
    // The whole list's orders for `base`, once they are made; asks for them
    // (off the interface thread) the first time a base is seen.
    std::shared_ptr<const TitleBrowse::ListOrders> listOrders(const std::shared_ptr<const void> &base,
                                                              std::function<TitleBrowse::ListOrders()> make);
    // The rows to show for a request. `unsorted` rows (a long list whose
    // orders are still being made) are shown only when the grid showed
    // something else; the page rebuilds once the orders are in.
    std::shared_ptr<const BrowserItems> settled(const QString &category, const QString &search,
                                                BrowserSort sort, std::shared_ptr<const BrowserItems> rows,
                                                bool unsorted);

    // entries() and items() for one kind of title. The counts of "__resume"
    // and "__fav" are of the listed titles the catalogue holds; `open` is what
    // choosing a poster does.
    template <class T> QList<BrowserEntry> entriesFor(const TitleLists &lists) const;
    template <class T>
    std::shared_ptr<const BrowserItems> rowsFor(const QString &category, const QString &search,
                                                BrowserSort sort, const TitleLists &lists,
                                                std::function<void(const T &)> open);
    // The stores a detail page reads.
    Playback::Stores stores() const;

    QPointer<AppContext> m_context;
    QPointer<Catalog> m_catalog;
    QPointer<ProfileStore> m_profiles;
    QPointer<Session> m_session;
    QPointer<RemoteConfig> m_remoteConfig;
    QPointer<PageHost> m_host;

private:
    // The browser's parameters; given once the stores are known.
    CatalogBrowser::Config config();
    void watchStores();

    TitlePageTexts m_texts;
    CatalogBrowser *m_browser;
    QList<QMetaObject::Connection> m_storeConnections;
    const void *m_cacheSnapshot = nullptr;
    QHash<QString, std::shared_ptr<const std::vector<int>>> m_orders;
    std::shared_ptr<const void> m_listBase; // the base the orders below are for
    std::shared_ptr<const TitleBrowse::ListOrders> m_listOrders;
    QFutureWatcher<std::shared_ptr<const TitleBrowse::ListOrders>> *m_listWork = nullptr;
    bool m_awaitingOrders = false;
    QString m_sortedRequest; // the last request shown in its own order
};
