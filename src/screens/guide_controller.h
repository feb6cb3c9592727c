#pragma once
// GuideScreen, the "Guía" page: the channels of a category down the left,
// the time across the top in half hours, and each channel's programmes as
// blocks as wide as they are long, over the full TV guide (core/guide.h).
// A day chooser (the archive days back, today, seven ahead), "Ahora", the
// keyboard's moves between programmes, and the programme's panel with the
// ways to watch it. GuidePage.qml draws this controller's state and
// forwards input; every rule and text lives here.
//
// Only what is on screen is made. The page shows a fixed number of row
// slots, each one a GuideRowModel over the programmes of one channel inside
// the visible window; scrolling changes which channels and which hours the
// slots show. The controller owns the view: the first channel shown
// (topRow), the first moment shown (viewStart) and the focused programme.
// Channels the line's XMLTV guide leaves out are asked of the panel's
// tables, only for the rows on screen.

#include <QCoroTask>
#include <QDate>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <optional>

#include "core/app_context.h"
#include "core/catchup_address.h"
#include "core/export.h"
#include "core/guide_data.h"
#include "core/models.h"
#include "screens/guide_detail.h"
#include "screens/page_host.h"
#include "screens/playback.h"

class Catalog;
class Catchup;
class Guide;
class ProfileStore;

// One programme block as a row draws it.
struct MIRAVO_EXPORT GuideCell {
    GuideProgramme programme;
    bool onAir = false;
    bool past = false;
    bool archive = false; // past, and still in the channel's archive
    bool operator==(const GuideCell &) const = default;
};

class MIRAVO_EXPORT GuideController : public QObject {
    Q_OBJECT
    Q_MOC_INCLUDE("core/app_context.h")
    QML_ELEMENT
    Q_PROPERTY(AppContext *context READ context WRITE setContext NOTIFY contextChanged)
    Q_PROPERTY(PageHost *host READ host WRITE setHost NOTIFY hostChanged)
    Q_PROPERTY(bool pageActive READ pageActive WRITE setPageActive NOTIFY pageActiveChanged)
    Q_PROPERTY(QVariantList categories READ categories NOTIFY channelsChanged)
    Q_PROPERTY(QString selectedCategory READ selectedCategory NOTIFY channelsChanged)
    Q_PROPERTY(int channelCount READ channelCount NOTIFY channelsChanged)
    Q_PROPERTY(QString emptyIcon READ emptyIcon NOTIFY channelsChanged)
    Q_PROPERTY(QString emptyText READ emptyText NOTIFY channelsChanged)
    Q_PROPERTY(bool guideLoading READ guideLoading NOTIFY guideChanged)
    Q_PROPERTY(QString guideError READ guideError NOTIFY guideChanged)
    Q_PROPERTY(double pixelsPerMinute READ pixelsPerMinute CONSTANT)
    Q_PROPERTY(qreal timeWidth READ timeWidth WRITE setTimeWidth NOTIFY windowChanged)
    Q_PROPERTY(int pageRows READ pageRows WRITE setPageRows NOTIFY rowsChanged)
    Q_PROPERTY(qint64 timelineStart READ timelineStart NOTIFY daysChanged)
    Q_PROPERTY(qint64 timelineEnd READ timelineEnd NOTIFY daysChanged)
    Q_PROPERTY(qint64 viewStart READ viewStart NOTIFY windowChanged)
    Q_PROPERTY(qint64 viewEnd READ viewEnd NOTIFY windowChanged)
    Q_PROPERTY(qint64 now READ now NOTIFY nowChanged)
    Q_PROPERTY(QVariantList ruler READ ruler NOTIFY windowChanged)
    Q_PROPERTY(QString rulerDay READ rulerDay NOTIFY windowChanged)
    Q_PROPERTY(QVariantList days READ days NOTIFY daysChanged)
    Q_PROPERTY(int dayIndex READ dayIndex NOTIFY windowChanged)
    Q_PROPERTY(int topRow READ topRow NOTIFY rowsChanged)
    Q_PROPERTY(int focusRow READ focusRow NOTIFY focusChanged)
    Q_PROPERTY(qint64 focusStart READ focusStart NOTIFY focusChanged)
    Q_PROPERTY(GuideDetail *detail READ detail CONSTANT)

public:
    enum class Move { left, right, up, down, pageUp, pageDown, home, end };
    Q_ENUM(Move)

    static constexpr double pixelsPerMinuteValue = 6;
    static constexpr int daysAhead = 7;
    static constexpr int maxDaysBack = 14;
    static constexpr qint64 halfHour = 1800;
    // One notch of the wheel.
    static constexpr int wheelRows = 3;
    static constexpr qint64 wheelSeconds = 900;
    // The hours shown before the page knows its width.
    static constexpr qint64 defaultViewSeconds = 3 * 3600;

    using LiveLauncher = std::function<QCoro::Task<>(QList<LiveChannel> channels, int startIndex)>;
    using CatchupLauncher = std::function<QCoro::Task<Playback::CatchupOutcome>(
        LiveChannel channel, CatchupProgramme programme, QString title, bool resume)>;

    explicit GuideController(QObject *parent = nullptr);
    ~GuideController() override;

    // The app's stores. QML gives the context; tests may give the stores.
    AppContext *context() const { return m_context; }
    void setContext(AppContext *context);
    void setStores(Catalog *catalog, ProfileStore *profiles, Guide *guide, Catchup *catchup);
    PageHost *host() const { return m_host; }
    void setHost(PageHost *host);
    // What plays a channel and an archive programme; by default the player
    // through `host` (Playback::live, Playback::catchup).
    void setLaunchers(LiveLauncher live, CatchupLauncher catchup);

    bool pageActive() const { return m_pageActive; }
    void setPageActive(bool active);

    QVariantList categories() const { return m_categories; }
    const QString &selectedCategory() const { return m_category; }
    int channelCount() const { return int(m_channels.size()); }
    const QList<LiveChannel> &channels() const { return m_channels; }
    QString emptyIcon() const;
    QString emptyText() const;
    bool guideLoading() const;
    QString guideError() const;

    double pixelsPerMinute() const { return pixelsPerMinuteValue; }
    qreal timeWidth() const { return m_timeWidth; }
    void setTimeWidth(qreal width);
    int pageRows() const { return m_pageRows; }
    void setPageRows(int rows);
    qint64 viewSeconds() const;
    qint64 timelineStart() const { return m_timelineStart; }
    qint64 timelineEnd() const { return m_timelineEnd; }
    qint64 viewStart() const { return m_viewStart; }
    qint64 viewEnd() const { return m_viewStart + viewSeconds(); }
    qint64 now() const { return m_now; }
    QVariantList ruler() const;
    QString rulerDay() const;
    QVariantList days() const;
    int dayIndex() const;
    int daysBack() const { return m_daysBack; }
    int topRow() const { return m_topRow; }
    int focusRow() const { return m_focusRow; }
    qint64 focusStart() const { return m_focus ? m_focus->start : -1; }
    const std::optional<GuideProgramme> &focused() const { return m_focus; }
    qint64 focusTime() const { return m_focusTime; }
    GuideDetail *detail() const { return m_detail; }

    // ---- what the page does
    Q_INVOKABLE void selectCategory(const QString &id);
    // A key of the grid; false when it is not one of the grid's.
    Q_INVOKABLE bool handleKey(int key, int modifiers = 0);
    Q_INVOKABLE void move(GuideController::Move move);
    Q_INVOKABLE void jumpToNow();
    Q_INVOKABLE void chooseDay(int index);
    // The wheel: channels, or the time with Shift (or a sideways wheel).
    Q_INVOKABLE void wheel(int dx, int dy, int modifiers);
    Q_INVOKABLE void scrollRows(int rows);
    Q_INVOKABLE void scrollTime(qint64 seconds);
    Q_INVOKABLE void showRow(int row); // the first row shown (the scroll bar)
    // A click on a row at moment `t`: focuses what airs there and opens it.
    Q_INVOKABLE void openAt(int row, qint64 t);
    Q_INVOKABLE void openFocused();
    Q_INVOKABLE void act(const QString &action);
    Q_INVOKABLE void closeDetail();

    // ---- what the rows read
    // The programmes of a row inside the visible window, by start.
    QList<GuideCell> cells(int row) const;
    // What a row without programmes in view says.
    QString placeholder(int row) const;
    static QString hoursText(qint64 start, qint64 stop);

    // ---- rules, shared with the tests
    // "Hoy", "Ayer", "Mañana", else "Miércoles 12", of a day against today.
    static QString dayName(const QDate &day, const QDate &today);
    // "Hoy 21:00 – 22:30".
    static QString whenText(qint64 start, qint64 stop, const QDate &today);
    // "1 h 30 min", "2 h", "45 min".
    static QString lengthText(qint64 seconds);
    // The local half hour at or before `t`.
    static qint64 floorHalfHour(qint64 t);

    QCoro::Task<> _describe(qint64 streamId, GuideProgramme programme, quint64 turn);
    QCoro::Task<> _playLive(int row);
    QCoro::Task<> _playCatchup(LiveChannel channel, GuideProgramme programme, bool resume);

signals:
    void contextChanged();
    void hostChanged();
    void pageActiveChanged();
    void channelsChanged();
    void guideChanged();
    void windowChanged();
    void rowsChanged();
    void nowChanged();
    void daysChanged();
    void focusChanged();
    // Whatever the rows show may have changed; sent once per change, when
    // the whole state is in place.
    void viewChanged();
    // The player this page opened has closed: the keys come back here.
    void playerClosed();

private:
    struct State {
        qint64 viewStart, focusStart, focusStop;
        int topRow, focusRow, pageRows;
        qreal timeWidth;
    };
    State _state() const;
    void _publish(const State &before, bool rowsChanged = false);
    void _watchStores();
    void _rebuild();
    void _onGuide();
    void _tick();
    void _armClock();
    void _setDays();
    void _setViewStart(qint64 t);
    void _setTopRow(int row);
    void _revealRow();
    void _reveal(const GuideProgramme &p);
    void _focusRowAt(int row, qint64 t);
    void _focusProgramme(int row, const GuideProgramme &p);
    void _refocus();
    void _requestTables();
    void _open(int row);
    std::optional<GuideProgramme> _near(int row, qint64 t) const;
    std::optional<GuideProgramme> _before(int row, qint64 t) const;
    std::optional<GuideProgramme> _after(int row, qint64 t) const;
    QList<GuideProgramme> _programmes(int row, qint64 from, qint64 to) const;
    QList<qint64> _favourites() const;

    QPointer<AppContext> m_context;
    QPointer<Catalog> m_catalog;
    QPointer<ProfileStore> m_profiles;
    QPointer<Guide> m_guide;
    QPointer<Catchup> m_catchup;
    QPointer<PageHost> m_host;
    QList<QMetaObject::Connection> m_storeConnections;
    LiveLauncher m_launchLive;
    CatchupLauncher m_launchCatchup;
    bool m_pageActive = true;

    QString m_category;
    QVariantList m_categories;
    QList<LiveChannel> m_channels;

    qreal m_timeWidth = 0;
    int m_pageRows = 8;
    QDate m_today;
    int m_daysBack = 0;
    qint64 m_timelineStart = 0;
    qint64 m_timelineEnd = 0;
    qint64 m_viewStart = 0;
    qint64 m_now = 0;
    int m_topRow = 0;
    int m_focusRow = 0;
    std::optional<GuideProgramme> m_focus;
    qint64 m_focusTime = 0;
    int m_wheelX = 0, m_wheelY = 0;

    GuideDetail *m_detail;
    int m_detailRow = -1;
    std::optional<GuideProgramme> m_detailProgramme;
    quint64 m_detailTurn = 0;
    bool m_launching = false;
    QTimer m_clock;
};
