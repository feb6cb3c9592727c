#pragma once
// The shell, the signed-in frame: the sidebar with the sections, the content
// area that waits for the catalogue, and the duties that run while it is
// shown (kids rules, profile pulls, the account expiry notice, the update
// offer).

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QQuickWindow>
#include <QSet>
#include <QTimer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <array>
#include <chrono>
#include <optional>

#include "core/app_context.h"
#include "core/events_store.h"
#include "core/export.h"
#include "core/kid_rules.h"
#include "screens/page_host.h"

// The page the shell shows: 0 Inicio, 1 TV en vivo, 2 Eventos, 3 Películas,
// 4 Series, 5 Buscar, 6 Ajustes, 7 Guía (shown in the sidebar after "TV en
// vivo"). Pages watch it to know when they are left.
class MIRAVO_EXPORT ShellNav : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by the shell")
    Q_PROPERTY(int current READ current NOTIFY changed)

public:
    static constexpr int pageCount = 8;

    using QObject::QObject;
    int current() const { return m_current; }
    // Shows page `index`; notifies only when the page changes. Indexes
    // outside the pages are ignored.
    Q_INVOKABLE void go(int index);

signals:
    void changed();

private:
    int m_current = 0;
};

class MIRAVO_EXPORT ShellController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(AppContext *context READ context WRITE setContext NOTIFY contextChanged)
    // What opens the pages and dialogs over the shell; none while tests
    // drive the shell.
    Q_PROPERTY(PageHost *host READ host WRITE setHost NOTIFY hostChanged)
    // The shell's window, whose first frame starts the shell's duties.
    Q_PROPERTY(QQuickWindow *window READ window WRITE setWindow NOTIFY windowChanged)
    Q_PROPERTY(ShellNav *nav READ nav CONSTANT)
    // The day's events, for every page of the shell (none before the context).
    Q_PROPERTY(EventsStore *events READ events NOTIFY eventsChanged)
    Q_PROPERTY(int current READ current NOTIFY navChanged)
    Q_PROPERTY(QVariantList sections READ sectionList CONSTANT)
    Q_PROPERTY(QVariantList entries READ entries NOTIFY entriesChanged)
    Q_PROPERTY(QVariantList visited READ visitedList NOTIFY visitedChanged)
    Q_PROPERTY(ContentState contentState READ contentState NOTIFY contentChanged)
    Q_PROPERTY(QString loadingText READ loadingText NOTIFY contentChanged)
    Q_PROPERTY(QString errorText READ errorText NOTIFY contentChanged)
    Q_PROPERTY(bool refreshing READ refreshing NOTIFY contentChanged)
    Q_PROPERTY(bool hasProfile READ hasProfile NOTIFY profileChanged)
    Q_PROPERTY(QString profileName READ profileName NOTIFY profileChanged)
    Q_PROPERTY(QString profileColor READ profileColor NOTIFY profileChanged)
    Q_PROPERTY(QString profileAvatar READ profileAvatar NOTIFY profileChanged)
    Q_PROPERTY(bool profileKid READ profileKid NOTIFY profileChanged)

public:
    enum ContentState { Loading, Error, Pages };
    Q_ENUM(ContentState)

    struct Section {
        int index;
        const char *label;
        const char *icon;
        bool forKids; // offered to kids profiles
    };
    // By page index.
    static const std::array<Section, ShellNav::pageCount> &sections();
    // The pages in the sidebar's order.
    static const std::array<int, ShellNav::pageCount> &sidebarOrder();

    // One sidebar slot: a section, or the multi-screen entry.
    struct Entry {
        enum Kind { SectionEntry, MultiScreenEntry } kind;
        int index; // the section's page; -1 for the multi-screen entry
        QString label;
        QString icon;
        bool operator==(const Entry &) const = default;
    };
    static QList<Entry> entriesFor(bool kid);

    static inline const QString defaultLoadingText = QString::fromUtf8("Preparando tu contenido...");

    explicit ShellController(QObject *parent = nullptr);
    ~ShellController() override;

    AppContext *context() const { return m_context; }
    // The shell starts with its context (given once).
    void setContext(AppContext *context);
    PageHost *host() const { return m_host; }
    void setHost(PageHost *host);
    QQuickWindow *window() const { return m_window; }
    void setWindow(QQuickWindow *window);
    ShellNav *nav() const { return m_nav; }
    EventsStore *events() const { return m_events; }
    int current() const { return m_nav->current(); }

    QVariantList sectionList() const;
    QVariantList entries() const;
    QList<Entry> entryList() const { return m_entries; }
    QVariantList visitedList() const;
    bool isVisited(int index) const { return m_visited.contains(index); }
    ContentState contentState() const;
    QString loadingText() const;
    QString errorText() const;
    bool refreshing() const;
    bool hasProfile() const;
    QString profileName() const;
    QString profileColor() const;
    QString profileAvatar() const;
    bool profileKid() const;

    // Runs the action of sidebar slot `slot`.
    Q_INVOKABLE void activate(int slot);
    Q_INVOKABLE void go(int index) { m_nav->go(index); }
    // The error view's button: a fresh load of the catalogue.
    Q_INVOKABLE void retry();
    // Once the shell's first frame is on screen (the shell watches its
    // window for it when it has one).
    Q_INVOKABLE void firstFrame();
    // The profiles page over the shell, from the sidebar's switcher or the
    // settings.
    Q_INVOKABLE void openProfiles();
    // Plays the channel of an event (an EventItem) over the shell, or says
    // that it is gone. One player at a time.
    Q_INVOKABLE void playEvent(const QVariant &event);

    void setPullInterval(std::chrono::milliseconds interval) { m_pullTimer.setInterval(interval); }

    std::optional<KidRules> _kidRules() const;
    void _applyKid();
    void _onNav();
    void _checkExpiry();
    // Offers the update the remote configuration names, unless an offer is
    // already on screen.
    QCoro::Task<> _checkUpdate();

signals:
    void contextChanged();
    void eventsChanged();
    void hostChanged();
    void windowChanged();
    void navChanged();
    void entriesChanged();
    void visitedChanged();
    void contentChanged();
    void profileChanged();
    // The multi-screen opens over the shell (the shell is on its first page).
    void multiScreenRequested();
    // After the expiry notice was dealt with; `title` is empty when none was due.
    void expiryChecked(const QString &title);
    // A short message for the bottom of the window.
    void message(const QString &text);
    // An update was found and its dialog is about to show.
    void updateOffered(const QString &versionName);

private:
    void _create();
    void _watchFirstFrame(QQuickWindow *window);
    void _pull();
    void _followProfile();
    QCoro::Task<> _showExpiry();
    QCoro::Task<> _playing(QCoro::Task<> player);

    QPointer<AppContext> m_context;
    QPointer<PageHost> m_host;
    QPointer<QQuickWindow> m_window;
    ShellNav *m_nav;
    EventsStore *m_events = nullptr;
    QTimer m_pullTimer;
    QTimer m_returnMemory;
    QSet<int> m_visited;
    QList<Entry> m_entries;
    bool m_created = false;
    bool m_firstFrameDone = false;
    bool m_expiryHandled = false;
    bool m_playingEvent = false;
    bool m_updateDialogOpen = false;
};
