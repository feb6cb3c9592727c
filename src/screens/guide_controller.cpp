/*
 * Drives a TV guide grid of channels by hours, with its focus, its clock and the panel of an
 * opened programme. Most operations take a snapshot with _state(), change fields through helpers
 * that mostly stay silent, and end in _publish(), which compares the two and sends the signals.
 * Store changes take the same path through _rebuild() and _refocus(), so rows, window and focus
 * are clamped to the new data. The focus is a row plus a moment, m_focusTime, from which the
 * programme is looked up again when the data or the row changes. Opening a programme fills the
 * panel and starts coroutines for its description and playback; m_detailTurn tells them whether
 * that panel is still theirs.
 */
#include "screens/guide_controller.h"

#include <QDateTime>
#include <QLocale>
#include <QVariantMap>
#include <algorithm>

#include "core/archive_rules.h"
#include "core/await.h"
#include "core/catalog.h"
#include "core/catchup.h"
#include "core/clock.h"
#include "core/guide.h"
#include "core/guide_table_fetcher.h"
#include "core/profile_store.h"
#include "screens/channel_lineup.h"

namespace {

// A fixed locale, built on first use, keeps day and month names in the language of the texts
// written here, whatever the system is set to.
const QLocale &spanish() {
    static const QLocale locale(QLocale::Spanish, QLocale::Spain);
    return locale;
}

// Spanish day names come in lower case, so "miércoles 12" becomes "Miércoles 12". The test for
// empty text guards the access to text[0].
QString capitalised(QString text) {
    if (!text.isEmpty()) text[0] = text[0].toUpper();
    return text;
}

// Moments are kept as seconds since the epoch and turned into local time here, so labels, days and
// half hours follow the machine's time zone.
QDateTime local(qint64 t) {
    return QDateTime::fromSecsSinceEpoch(t);
}

// The first valid moment of the day, which is not 00:00 where a clock change skips midnight. Day
// limits are built from dates, not by adding 86400, because a day may last 23 or 25 hours.
qint64 startOf(const QDate &day) {
    return day.startOfDay().toSecsSinceEpoch();
}

QString clockText(qint64 t) {
    return local(t).time().toString(QStringLiteral("HH:mm"));
}

// How far back and ahead a search for the programme next to another goes
// before it looks at the whole guide: a gap of more than six hours is rare.
constexpr qint64 kNearSearch = 6 * 3600;

} // namespace

GuideController::GuideController(QObject *parent)
    : QObject(parent), m_category(ChannelLineup::allId), m_detail(new GuideDetail(this)) {
    // The order matters: _setDays() reads m_now, and the clamp of the view below needs the
    // timeline that _setDays() sets.
    m_now = Clock::now().toSecsSinceEpoch();
    _setDays();
    // The view opens on the half hour before the current one: at 21:10 it starts at 20:30. At
    // 00:10 with no archive days that would be 23:30 yesterday, outside the timeline, so it
    // becomes 00:00.
    m_viewStart = std::clamp(floorHalfHour(m_now) - halfHour, m_timelineStart, m_timelineEnd);
    m_focusTime = m_now;
    // The red line and what is on air move on at the turn of each minute,
    // and only while the page is shown: at rest the page draws nothing.
    m_clock.setSingleShot(true);
    // A coarse timer may fire a little early or late. The wait is worked out again from the clock
    // after every tick, so these errors do not add up.
    m_clock.setTimerType(Qt::CoarseTimer);
    connect(&m_clock, &QTimer::timeout, this, [this] {
        _tick();
        _armClock();
    });
    _armClock();
}

// QObject would cut these connections itself, but after this class's members are gone. Cutting
// them here means no store signal finds the controller half destroyed.
GuideController::~GuideController() {
    for (const auto &c : m_storeConnections)
        disconnect(c);
}

// ---- stores

void GuideController::setContext(AppContext *context) {
    if (m_context == context) return;
    m_context = context;
    if (context) setStores(context->catalog(), context->profiles(), context->guide(), context->catchup());
    emit contextChanged();
}

void GuideController::setStores(Catalog *catalog, ProfileStore *profiles, Guide *guide, Catchup *catchup) {
    m_catalog = catalog;
    m_profiles = profiles;
    m_guide = guide;
    m_catchup = catchup;
    // Watching comes before loading, so a change the guide signals while ensureLoaded() runs is
    // not missed. The load is not waited for: the lines below work with whatever the guide holds
    // now, and _onGuide() looks again later.
    _watchStores();
    if (m_guide) detach(m_guide->ensureLoaded());
    const State before = _state();
    // Rebuilding comes first because it may change the days back, and with them the timeline that
    // _setViewStart() clamps to.
    _rebuild();
    m_focusRow = 0;
    m_topRow = 0;
    m_focusTime = m_now;
    _setViewStart(floorHalfHour(m_now) - halfHour);
    _refocus();
    _publish(before, true);
    emit guideChanged();
}

void GuideController::setHost(PageHost *host) {
    if (m_host == host) return;
    m_host = host;
    emit hostChanged();
}

// An empty launcher is allowed: playback then goes through the host and the context.
void GuideController::setLaunchers(LiveLauncher live, CatchupLauncher catchup) {
    m_launchLive = std::move(live);
    m_launchCatchup = std::move(catchup);
}

void GuideController::_watchStores() {
    // Old connections go first; otherwise a second call to setStores() would leave the previous
    // stores still driving this page.
    for (const auto &c : m_storeConnections)
        disconnect(c);
    m_storeConnections.clear();
    auto rebuild = [this] {
        const State before = _state();
        _rebuild();
        _refocus();
        // The true is needed because channels can change name or order while every number in State
        // stays the same.
        _publish(before, true);
    };
    if (m_catalog) m_storeConnections << connect(m_catalog, &Catalog::changed, this, rebuild);
    if (m_profiles) m_storeConnections << connect(m_profiles, &ProfileStore::changed, this, rebuild);
    if (m_guide) m_storeConnections << connect(m_guide, &Guide::changed, this, &GuideController::_onGuide);
}

QList<qint64> GuideController::_favourites() const {
    return m_profiles ? m_profiles->liveFavs() : QList<qint64>();
}

// Reads the lists again but leaves m_focus alone, so callers follow it with _refocus(). The
// focused row is kept by its index, not by its channel: after a change of order the same row may
// hold another channel.
void GuideController::_rebuild() {
    const QList<qint64> favs = _favourites();
    if (m_catalog && m_catalog->view()) {
        m_categories = ChannelLineup::categoryEntries(*m_catalog, favs.size());
        m_channels = ChannelLineup::channels(*m_catalog, favs, m_category, QString());
        // The longest archive among all live channels, not just those of the category, so the day
        // chooser stays the same from one category to the next. Archives of 0, 3 and 30 days give
        // 30, which maxDaysBack cuts to 14.
        int days = 0;
        for (const LiveChannel &c : m_catalog->live())
            days = std::max(days, c.archiveDays());
        if (std::min(days, maxDaysBack) != m_daysBack) {
            m_daysBack = std::min(days, maxDaysBack);
            _setDays();
            emit daysChanged();
        }
    } else {
        m_categories.clear();
        m_channels.clear();
    }
    // With no channels this is 0 and not -1, since std::clamp needs its lower bound to be no
    // greater than the upper. Row 0 then names no channel, which is why users of the row test the
    // list first.
    const int last = std::max(0, int(m_channels.size()) - 1);
    m_focusRow = std::clamp(m_focusRow, 0, last);
    m_topRow = std::clamp(m_topRow, 0, std::max(0, int(m_channels.size()) - m_pageRows));
    emit channelsChanged();
}

// m_focus is a copy of a programme and does not follow the guide by itself, hence the new lookup
// at m_focusTime.
void GuideController::_onGuide() {
    const State before = _state();
    // The focused programme is looked up again: the guide may have come or
    // been replaced.
    _refocus();
    _publish(before, true);
    emit guideChanged();
}

// Brings m_now up to date. Besides the timer, the page's return, jumpToNow() and _open() call it
// so that they judge by the current time. Rows are reported as changed because a programme may
// have started or ended without the view moving.
void GuideController::_tick() {
    const State before = _state();
    const qint64 now = Clock::now().toSecsSinceEpoch();
    if (now == m_now) return;
    m_now = now;
    // Past midnight the timeline moves on by a day, so a view on the oldest day may now start too
    // early and is clamped again.
    if (local(now).date() != m_today) {
        _setDays();
        _setViewStart(m_viewStart);
        emit daysChanged();
    }
    emit nowChanged();
    _publish(before, true);
}

void GuideController::_armClock() {
    if (!m_pageActive) {
        m_clock.stop();
        return;
    }
    const qint64 ms = Clock::now().toMSecsSinceEpoch();
    // Waits for the rest of the minute: at 42.3 s past, 60000 - 42300 = 17700 ms. The extra 50 ms
    // aims just after the turn, not just before it.
    m_clock.start(int(60000 - ms % 60000) + 50);
}

void GuideController::setPageActive(bool active) {
    if (m_pageActive == active) return;
    m_pageActive = active;
    emit pageActiveChanged();
    _armClock();
    if (active) {
        // While the page was hidden the clock stood still and table requests were dropped. Both
        // are made up for here; the request is explicit because _tick() publishes nothing when the
        // second has not changed.
        _tick();
        _requestTables();
    }
}

// ---- the view's geometry

void GuideController::setTimeWidth(qreal width) {
    if (qFuzzyCompare(width, m_timeWidth)) return;
    const State before = _state();
    m_timeWidth = width;
    // Not idle: a wider window shows more hours, so the latest start allowed comes earlier and the
    // present one may be past it.
    _setViewStart(m_viewStart);
    _publish(before);
}

void GuideController::setPageRows(int rows) {
    // At least one row, or a page move would have a step of 0 and the last visible row would lie
    // above the first.
    rows = std::max(1, rows);
    if (rows == m_pageRows) return;
    const State before = _state();
    m_pageRows = rows;
    // With 20 channels and 8 rows the last top row is 12; with 10 rows it is 10, so the old one is
    // clamped again. Fewer rows may instead leave the focus below the page, which _revealRow()
    // puts right.
    _setTopRow(m_topRow);
    _revealRow();
    _publish(before);
}

qint64 GuideController::viewSeconds() const {
    if (m_timeWidth <= 0) return defaultViewSeconds;
    // At 6 pixels a minute, 1080 pixels show 180 minutes, 10800 s. A width of 100 would give 1000
    // s and is raised to a half hour.
    return std::max<qint64>(halfHour, qint64(m_timeWidth / pixelsPerMinuteValue * 60));
}

void GuideController::_setDays() {
    m_today = local(m_now).date();
    m_timelineStart = startOf(m_today.addDays(-m_daysBack));
    // The end is exclusive, the midnight after the last day, hence the + 1. On the 12th with 3
    // days back the timeline runs from the 9th at 00:00 to the 20th at 00:00.
    m_timelineEnd = startOf(m_today.addDays(daysAhead + 1));
}

void GuideController::_setViewStart(qint64 t) {
    // The last start that still fills the window. The max keeps the bounds in order when the
    // window is longer than the whole timeline.
    const qint64 latest = std::max(m_timelineStart, m_timelineEnd - viewSeconds());
    m_viewStart = std::clamp(t, m_timelineStart, latest);
}

void GuideController::_setTopRow(int row) {
    m_topRow = std::clamp(row, 0, std::max(0, int(m_channels.size()) - m_pageRows));
}

// Scrolls no further than needed: with 8 rows from row 0, a focus on row 8 makes row 1 the first
// one shown.
void GuideController::_revealRow() {
    if (m_focusRow < m_topRow)
        m_topRow = m_focusRow;
    else if (m_focusRow >= m_topRow + m_pageRows)
        _setTopRow(m_focusRow - m_pageRows + 1);
}

// ---- state and its signals

GuideController::State GuideController::_state() const {
    // -1 stands for no programme, so gaining or losing the focus counts as a change. The stop is
    // included because a new guide may give the same start with another length.
    return {m_viewStart, focusStart(), m_focus ? m_focus->stop : -1, m_topRow, m_focusRow,
            m_pageRows,  m_timeWidth};
}

// Signals go out after the fields are set, so a slot that reads several properties finds them in
// agreement. A change of focus alone sends no viewChanged, since the cells do not depend on it.
void GuideController::_publish(const State &before, bool rowsChanged) {
    const bool window = before.viewStart != m_viewStart || before.timeWidth != m_timeWidth;
    const bool rows = before.topRow != m_topRow || before.pageRows != m_pageRows;
    const bool focus = before.focusRow != m_focusRow || before.focusStart != focusStart() ||
                       before.focusStop != (m_focus ? m_focus->stop : -1);
    if (window) emit windowChanged();
    // The parameter has the same name as the signal, so this-> is what reaches the signal.
    if (rows) emit this->rowsChanged();
    if (focus) emit focusChanged();
    if (window || rows || rowsChanged) emit viewChanged();
    // Moving through the hours asks for nothing, because tables are requested by channel and not
    // by time.
    if (rows || rowsChanged) _requestTables();
}

void GuideController::_requestTables() {
    // Until the XMLTV guide is there, it is not known which channels it
    // leaves out.
    if (!m_guide || !m_pageActive) return;
    const GuideStatus status = m_guide->status();
    // A failed guide counts as an answer too: the channels it lacks can still be asked of the
    // tables.
    if (status != GuideStatus::ready && status != GuideStatus::error) return;
    QList<qint64> ids;
    // Takes in one row below the page, as far as the list goes: from row 12 of 20 with 8 rows, the
    // end is min(20, 21) = 20.
    const int end = std::min(int(m_channels.size()), m_topRow + m_pageRows + 1);
    for (int row = m_topRow; row < end; ++row)
        if (!m_guide->hasChannel(m_channels.at(row).id)) ids.append(m_channels.at(row).id);
    if (!ids.isEmpty()) m_guide->tables()->request(ids);
}

// ---- what the page reads

QString GuideController::emptyIcon() const {
    return ChannelLineup::emptyIcon(m_category);
}

QString GuideController::emptyText() const {
    return ChannelLineup::emptyText(m_category);
}

bool GuideController::guideLoading() const {
    // With programmes already there, a reload is not shown as loading, and guideError() likewise
    // stays empty, so the rows remain in use.
    return m_guide && m_guide->status() == GuideStatus::loading && m_guide->programmeCount() == 0;
}

QString GuideController::guideError() const {
    if (!m_guide || m_guide->status() != GuideStatus::error || m_guide->programmeCount() > 0)
        return QString();
    return m_guide->errorText();
}

QVariantList GuideController::ruler() const {
    QVariantList out;
    const qint64 end = viewEnd();
    // The first mark may lie before the view: a quarter-hour scroll can start it at 20:45, and the
    // mark for 20:30 is still given. A mark exactly at the end is left out.
    for (qint64 t = floorHalfHour(m_viewStart); t < end; t += halfHour) {
        const QDateTime at = local(t);
        const bool midnight = at.time() == QTime(0, 0);
        out.append(QVariantMap{{QStringLiteral("time"), t},
                               {QStringLiteral("label"), clockText(t)},
                               {QStringLiteral("day"), midnight ? dayName(at.date(), m_today) : QString()}});
    }
    return out;
}

QString GuideController::rulerDay() const {
    return dayName(local(m_viewStart).date(), m_today);
}

QVariantList GuideController::days() const {
    QVariantList out;
    // A day's place in this list is its offset plus m_daysBack, which dayIndex() returns and
    // chooseDay() undoes. With 3 days back there are 11 entries and today is number 3.
    for (int i = -m_daysBack; i <= daysAhead; ++i) {
        const QDate day = m_today.addDays(i);
        out.append(QVariantMap{{QStringLiteral("label"),
                                i >= -1 && i <= 1
                                    ? dayName(day, m_today)
                                    : capitalised(spanish().dayName(day.dayOfWeek(), QLocale::ShortFormat))},
                               {QStringLiteral("date"), spanish().toString(day, QStringLiteral("d MMM"))}});
    }
    return out;
}

int GuideController::dayIndex() const {
    return int(m_today.addDays(-m_daysBack).daysTo(local(m_viewStart).date()));
}

QList<GuideProgramme> GuideController::_programmes(int row, qint64 from, qint64 to) const {
    // Rows out of range and a missing guide give an empty list, so callers may pass a row without
    // testing it.
    if (!m_guide || row < 0 || row >= m_channels.size()) return {};
    return m_guide->programmes(m_channels.at(row).id, from, to);
}

QList<GuideCell> GuideController::cells(int row) const {
    QList<GuideCell> out;
    const QList<GuideProgramme> list = _programmes(row, m_viewStart, viewEnd());
    // Also protects the access to the channel below: a list with programmes proves the row is in
    // range.
    if (list.isEmpty()) return out;
    const int days = m_channels.at(row).archiveDays();
    out.reserve(list.size());
    for (const GuideProgramme &p : list) {
        const bool past = p.stop <= m_now;
        // A programme still on the air is not marked as archive, even if its start is within the
        // archive's days.
        out.append({p, p.onAirAt(m_now), past, past && ArchiveRules::canPlayBack(days, p.start, m_now)});
    }
    return out;
}

QString GuideController::placeholder(int row) const {
    if (!m_guide || row < 0 || row >= m_channels.size()) return QString();
    const qint64 id = m_channels.at(row).id;
    // While the guide is idle or loading, a channel it lacks may still come. Afterwards such a
    // channel waits for its table. A channel that is known but has nothing in these hours gets the
    // text for no guide.
    const GuideStatus status = m_guide->status();
    if (status == GuideStatus::idle || status == GuideStatus::loading) {
        if (!m_guide->hasChannel(id)) return QStringLiteral("Cargando la guía…");
    } else if (!m_guide->hasChannel(id) && !m_guide->tables()->table(id)) {
        return QStringLiteral("Cargando la guía…");
    }
    return GuideDetail::noGuideText;
}

// ---- rules

QString GuideController::dayName(const QDate &day, const QDate &today) {
    const qint64 offset = today.daysTo(day);
    if (offset == 0) return QStringLiteral("Hoy");
    if (offset == -1) return QStringLiteral("Ayer");
    if (offset == 1) return QStringLiteral("Mañana");
    return capitalised(spanish().toString(day, QStringLiteral("dddd d")));
}

QString GuideController::hoursText(qint64 start, qint64 stop) {
    return clockText(start) + QStringLiteral(" – ") + clockText(stop);
}

QString GuideController::whenText(qint64 start, qint64 stop, const QDate &today) {
    // The day is that of the start, so a programme from 23:30 to 00:30 is named by the day it
    // begins.
    return dayName(local(start).date(), today) + QLatin1Char(' ') + hoursText(start, stop);
}

QString GuideController::lengthText(qint64 seconds) {
    // Rounds up to whole minutes: 61 s gives 2 min, and 5400 s gives 90 minutes, "1 h 30 min".
    const qint64 minutes = (seconds + 59) / 60;
    const qint64 hours = minutes / 60;
    if (hours == 0) return QStringLiteral("%1 min").arg(minutes);
    if (minutes % 60 == 0) return QStringLiteral("%1 h").arg(hours);
    return QStringLiteral("%1 h %2 min").arg(hours).arg(minutes % 60);
}

qint64 GuideController::floorHalfHour(qint64 t) {
    const qint64 offset = local(t).offsetFromUtc();
    // Floors the wall clock, not UTC, because some zones are off by a quarter hour. At +5:45,
    // 10:10 local is 04:25 UTC; flooring that would give 09:45 local, not 10:00.
    const qint64 wall = t + offset;
    // The second modulo keeps the remainder from 0 to 1799 for times before 1970 too: -100 has
    // remainder 1700 and floors to -1800.
    const qint64 floored = wall - ((wall % halfHour) + halfHour) % halfHour;
    return floored - offset;
}

// ---- finding programmes

std::optional<GuideProgramme> GuideController::_near(int row, qint64 t) const {
    if (!m_guide || row < 0 || row >= m_channels.size()) return std::nullopt;
    if (auto p = m_guide->programmeAt(m_channels.at(row).id, t)) return p;
    // A gap there: the closest one in view.
    std::optional<GuideProgramme> best;
    qint64 bestDistance = 0;
    for (const GuideProgramme &p : _programmes(row, m_viewStart, viewEnd())) {
        // Distance to the nearer edge. At 21:10, a programme that ended at 21:00 is 600 s away and
        // one starting at 21:15 is 300 s away, so the later one wins. On a tie the first one found
        // stays.
        const qint64 distance = t < p.start ? p.start - t : t - p.stop;
        if (!best || distance < bestDistance) {
            best = p;
            bestDistance = distance;
        }
    }
    return best;
}

std::optional<GuideProgramme> GuideController::_before(int row, qint64 t) const {
    for (const qint64 from : {t - kNearSearch, m_timelineStart}) {
        // The min keeps the range from being empty or reversed when t is at the start of the
        // timeline. Going backwards finds the latest start first, and the test on the start leaves
        // out the focused programme, which begins at t itself.
        const QList<GuideProgramme> list = _programmes(row, std::min(from, t - 1), t);
        for (auto p = list.rbegin(); p != list.rend(); ++p)
            if (p->start < t) return *p;
    }
    return std::nullopt;
}

std::optional<GuideProgramme> GuideController::_after(int row, qint64 t) const {
    // The near range first, then up to the end of the timeline. Programmes already running at t
    // are passed over, so a move to the right lands on one that starts there or later.
    for (const qint64 to : {t + kNearSearch, m_timelineEnd}) {
        for (const GuideProgramme &p : _programmes(row, t, std::max(to, t + 1)))
            if (p.start >= t) return p;
    }
    return std::nullopt;
}

// ---- focus

void GuideController::_reveal(const GuideProgramme &p) {
    // Enough of it in view: at least a third of the window, or all of it.
    const qint64 shown = std::min(p.stop, viewEnd()) - std::max(p.start, m_viewStart);
    // In a 3 h window a 2 h film needs 1 h in view, so 50 minutes make it scroll, while a
    // half-hour programme must show whole. Out of view the overlap is negative and the test fails
    // as well.
    if (shown >= std::min(p.seconds(), viewSeconds() / 3)) return;
    _setViewStart(floorHalfHour(p.start));
}

void GuideController::_focusProgramme(int row, const GuideProgramme &p) {
    m_focusRow = row;
    // Revealing comes before m_focusTime is set, as the clamp below must use the window after any
    // scroll. A programme that began before the window gets the window's first moment.
    _reveal(p);
    m_focus = p;
    m_focusTime = std::clamp(p.start, m_viewStart, viewEnd() - 1);
    _revealRow();
}

// Leaves m_focusTime alone, so moving up and down stays at the same hour however long the
// programmes on the way are. A row past either end is clamped, and m_focus stays empty if the row
// has nothing in view.
void GuideController::_focusRowAt(int row, qint64 t) {
    if (m_channels.isEmpty()) return;
    m_focusRow = std::clamp(row, 0, int(m_channels.size()) - 1);
    m_focus = _near(m_focusRow, t);
    _revealRow();
}

void GuideController::_refocus() {
    if (m_channels.isEmpty()) {
        m_focus.reset();
        return;
    }
    // The window's end is exclusive, hence the - 1: a moment equal to viewEnd() would already be
    // out of view.
    m_focusTime = std::clamp(m_focusTime, m_viewStart, viewEnd() - 1);
    _focusRowAt(m_focusRow, m_focusTime);
}

// ---- what the page does

void GuideController::selectCategory(const QString &id) {
    const State before = _state();
    // Set before _rebuild(), which reads it to choose the channels. The rows go back to the top
    // but the hours shown stay.
    m_category = id;
    m_topRow = 0;
    m_focusRow = 0;
    _rebuild();
    _refocus();
    _publish(before, true);
}

bool GuideController::handleKey(int key, int modifiers) {
    Q_UNUSED(modifiers);
    static const QHash<int, Move> moves = {
        {Qt::Key_Left, Move::left}, {Qt::Key_Right, Move::right},   {Qt::Key_Up, Move::up},
        {Qt::Key_Down, Move::down}, {Qt::Key_PageUp, Move::pageUp}, {Qt::Key_PageDown, Move::pageDown},
        {Qt::Key_Home, Move::home}, {Qt::Key_End, Move::end},
    };
    if (m_detail->isOpen()) {
        // With the panel open, keys other than these are reported as not handled and do not move
        // the grid behind it.
        if (key != Qt::Key_Escape && key != Qt::Key_Back) return false;
        closeDetail();
        return true;
    }
    if (const auto it = moves.constFind(key); it != moves.constEnd()) {
        move(*it);
        return true;
    }
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        openFocused();
        return true;
    }
    return false;
}

void GuideController::move(Move move) {
    if (m_channels.isEmpty() || m_detail->isOpen()) return;
    const State before = _state();
    const int row = m_focusRow;
    switch (move) {
    case Move::up:
    case Move::down:
        _focusRowAt(row + (move == Move::up ? -1 : 1), m_focusTime);
        break;
    case Move::pageUp:
    case Move::pageDown: {
        const int step = move == Move::pageUp ? -m_pageRows : m_pageRows;
        // Page and focus move by the same step but are clamped separately. With 20 channels, 8
        // rows, top 10 and focus 15, page down gives top 12 and focus 19, so the last row can be
        // reached.
        _setTopRow(m_topRow + step);
        _focusRowAt(row + step, m_focusTime);
        break;
    }
    case Move::left:
    case Move::right: {
        const bool left = move == Move::left;
        // Searching from the focused programme's edge jumps over gaps. With no programme focused
        // the search starts from the remembered moment.
        const qint64 from = m_focus ? (left ? m_focus->start : m_focus->stop) : m_focusTime;
        if (const auto p = left ? _before(row, from) : _after(row, from)) {
            _focusProgramme(row, *p);
        } else if (!m_focus) {
            // Nothing in the guide that way: the hours move on their own.
            _setViewStart(m_viewStart + (left ? -halfHour : halfHour));
            m_focusTime = std::clamp(m_focusTime + (left ? -halfHour : halfHour), m_viewStart, viewEnd() - 1);
        }
        break;
    }
    case Move::home:
    case Move::end: {
        // Home and End cover the whole timeline, not just the hours in view, so they may scroll by
        // days.
        const QList<GuideProgramme> all = _programmes(row, m_timelineStart, m_timelineEnd);
        if (!all.isEmpty()) _focusProgramme(row, move == Move::home ? all.first() : all.last());
        break;
    }
    }
    _publish(before);
}

void GuideController::jumpToNow() {
    const State before = _state();
    // The clock is updated first so that the half hour and the focus come from the current time.
    // _tick() publishes its own changes; the snapshot taken before it covers the move made here.
    _tick();
    _setViewStart(floorHalfHour(m_now) - halfHour);
    m_focusTime = m_now;
    _focusRowAt(m_focusRow, m_now);
    _publish(before);
}

void GuideController::chooseDay(int index) {
    const int offset = index - m_daysBack;
    if (offset < -m_daysBack || offset > daysAhead) return;
    const State before = _state();
    // The same hour of the chosen day.
    const qint64 shift = startOf(m_today.addDays(offset)) - startOf(local(m_viewStart).date());
    _setViewStart(m_viewStart + shift);
    // The focus moves by the same amount, so it keeps its place across the window before
    // _refocus() looks up what is there.
    m_focusTime += shift;
    _refocus();
    _publish(before);
}

void GuideController::wheel(int dx, int dy, int modifiers) {
    const bool sideways = (modifiers & Qt::ShiftModifier) || (dx != 0 && dy == 0);
    if (sideways) {
        // Shift turns a vertical wheel into the time's; a sideways one is the time's already.
        m_wheelX += dx != 0 ? dx : dy;
        // Fine wheels send parts of a notch, so the rest is kept: three steps of 50 make 150, one
        // notch with 30 left over. Division rounds towards zero, so -150 gives -1 and -30.
        const int notches = m_wheelX / 120;
        m_wheelX -= notches * 120;
        if (notches != 0) scrollTime(-qint64(notches) * wheelSeconds);
    } else {
        m_wheelY += dy;
        const int notches = m_wheelY / 120;
        m_wheelY -= notches * 120;
        // The sign turns because a positive wheel step means upwards, towards lower rows; for the
        // time it means towards earlier hours.
        if (notches != 0) scrollRows(-notches * wheelRows);
    }
}

void GuideController::scrollRows(int rows) {
    const State before = _state();
    // The focus moves only if its row leaves the page, and then to the nearest visible one: from
    // top 0 and focus 1, scrolling 3 rows puts both at 3.
    _setTopRow(m_topRow + rows);
    // The focus stays on screen.
    if (m_focusRow < m_topRow || m_focusRow >= m_topRow + m_pageRows)
        _focusRowAt(std::clamp(m_focusRow, m_topRow, m_topRow + m_pageRows - 1), m_focusTime);
    _publish(before);
}

void GuideController::showRow(int row) {
    scrollRows(row - m_topRow);
}

void GuideController::scrollTime(qint64 seconds) {
    const State before = _state();
    _setViewStart(m_viewStart + seconds);
    // The programme is looked up again only once its moment leaves the window; until then a scroll
    // keeps the focus as it is.
    if (m_focusTime < m_viewStart || m_focusTime >= viewEnd()) _refocus();
    _publish(before);
}

void GuideController::openAt(int row, qint64 t) {
    if (row < 0 || row >= m_channels.size() || m_detail->isOpen()) return;
    const State before = _state();
    m_focusRow = row;
    // Unlike the keyboard's lookup, this does not take the closest programme: a click on a gap
    // opens the channel without one.
    m_focus = m_guide ? m_guide->programmeAt(m_channels.at(row).id, t) : std::nullopt;
    m_focusTime = m_focus ? std::clamp(m_focus->start, m_viewStart, viewEnd() - 1) : t;
    _revealRow();
    _publish(before);
    _open(row);
}

void GuideController::openFocused() {
    if (m_channels.isEmpty() || m_detail->isOpen()) return;
    _open(m_focusRow);
}

void GuideController::_open(int row) {
    const LiveChannel &channel = m_channels.at(row);
    m_detailRow = row;
    // A copy, because the guide may change m_focus while the panel is open, and act() must play
    // what the panel shows.
    m_detailProgramme = m_focus;
    const quint64 turn = ++m_detailTurn;
    // Brings the time up to date before deciding whether the programme is past, on air or still to
    // come.
    _tick();
    GuideDetail::Content c;
    c.channelName = channel.name;
    if (!m_focus) {
        c.title = channel.name;
        c.note = GuideDetail::noGuideText;
        // Without a programme the panel gets the actions for something on air, with no archive and
        // no point to resume from.
        c.actions = GuideDetail::actionsFor(GuideDetail::Airing::onAir, false, std::nullopt);
        m_detail->show(c);
        return;
    }
    const GuideProgramme &p = *m_focus;
    const auto airing = p.onAirAt(m_now)  ? GuideDetail::Airing::onAir
                        : p.stop <= m_now ? GuideDetail::Airing::past
                                          : GuideDetail::Airing::future;
    const bool inArchive = ArchiveRules::canPlayBack(channel.archiveDays(), p.start, m_now);
    std::optional<qint64> resumeMs;
    if (airing == GuideDetail::Airing::past && inArchive && m_catchup) {
        const qint64 at = m_catchup->resumes()->positionMs(channel.id, p.start);
        // A position of 0 or less counts as none, so no point to resume from is passed on.
        if (at > 0) resumeMs = at;
    }
    c.title = p.title;
    c.when = whenText(p.start, p.stop, m_today);
    c.length = lengthText(p.seconds());
    c.onAir = airing == GuideDetail::Airing::onAir;
    c.archive = airing == GuideDetail::Airing::past && inArchive;
    if (airing == GuideDetail::Airing::past) c.note = GuideDetail::pastNote(inArchive, channel.archiveDays());
    c.actions = GuideDetail::actionsFor(airing, inArchive, resumeMs);
    c.descriptionLoading = p.isValid();
    m_detail->show(c);
    // Started after show(), since the coroutine runs at once up to its first wait and drops its
    // text if the panel is not open. It gets the programme by value because it may outlive
    // m_focus.
    if (p.isValid()) detach(_describe(channel.id, p, turn));
}

QCoro::Task<> GuideController::_describe(qint64 streamId, GuideProgramme programme, quint64 turn) {
    QPointer<GuideController> self(this);
    QPointer<Guide> guide(m_guide);
    QString text;
    if (guide) {
        QCoro::Task<QString> reading = guide->description(streamId, programme);
        text = co_await std::move(reading);
    }
    // Another programme opened meanwhile keeps its own.
    if (!self || turn != m_detailTurn || !m_detail->isOpen()) co_return;
    m_detail->setDescription(text);
}

void GuideController::closeDetail() {
    // A new turn makes a description still being read, or a playback still running, leave the
    // panel alone when it finishes.
    ++m_detailTurn;
    m_detail->close();
}

void GuideController::act(const QString &action) {
    // m_launching stays set until the player closes, so a second press cannot start another one.
    if (!m_detail->isOpen() || m_launching || m_detailRow < 0 || m_detailRow >= m_channels.size()) return;
    bool offered = false;
    for (const GuideDetail::Action &a : m_detail->actionList())
        offered = offered || a.id == action;
    // An action is accepted only if the panel offers it now, which keeps out ids left from an
    // earlier state.
    if (!offered) return;
    if (action == GuideDetail::live) {
        detach(_playLive(m_detailRow));
    } else if (m_detailProgramme) {
        detach(_playCatchup(m_channels.at(m_detailRow), *m_detailProgramme, action == GuideDetail::resume));
    }
}

QCoro::Task<> GuideController::_playLive(int row) {
    // The controller may be destroyed while the player is open, so after the wait this pointer is
    // tested before any member is touched. The copied list keeps the row valid even if m_channels
    // is rebuilt meanwhile.
    QPointer<GuideController> self(this);
    m_launching = true;
    // The guide's channels are the player's list, so the channel keys move
    // through them.
    const QList<LiveChannel> channels = m_channels;
    // Exceptions end here so that m_launching is cleared and playerClosed sent after a failure
    // too; otherwise act() would refuse everything from then on.
    try {
        if (m_launchLive) {
            co_await m_launchLive(channels, row);
        } else if (m_host && m_context) {
            co_await Playback::live(m_host, Playback::storesOf(m_context), channels, row);
        }
    } catch (...) {
    }
    if (!self) co_return;
    m_launching = false;
    emit playerClosed();
}

QCoro::Task<> GuideController::_playCatchup(LiveChannel channel, GuideProgramme programme, bool resume) {
    QPointer<GuideController> self(this);
    m_launching = true;
    m_detail->setBusy(true);
    const quint64 turn = m_detailTurn;
    const CatchupProgramme wanted{channel.id, programme.start, programme.stop};
    // The value that stays if the launch throws or nothing can play, so those cases also end in
    // setGone() below.
    auto outcome = Playback::CatchupOutcome::outside;
    try {
        if (m_launchCatchup) {
            outcome = co_await m_launchCatchup(channel, wanted, programme.title, resume);
        } else if (m_host && m_context) {
            // The guide's channels are the player's list: zapping from the
            // programme goes on to them, live.
            const QList<LiveChannel> channels = m_channels;
            int row = 0;
            // The row is searched by id because the list may have changed since the panel opened.
            // If the channel is no longer in it, the programme plays with that channel alone.
            while (row < channels.size() && channels.at(row).id != channel.id)
                ++row;
            if (row < channels.size())
                outcome =
                    co_await Playback::catchup(m_host, Playback::storesOf(m_context), m_context->catchup(),
                                               channels, row, wanted, programme.title, resume);
            else
                outcome =
                    co_await Playback::catchup(m_host, Playback::storesOf(m_context), m_context->catchup(),
                                               channel, wanted, programme.title, resume);
        }
    } catch (...) {
    }
    if (!self) co_return;
    m_launching = false;
    // If the panel was closed or another programme opened during playback, the panel is no longer
    // this one's and keeps its state.
    if (turn == m_detailTurn) {
        m_detail->setBusy(false);
        // A programme the archive no longer has says so and offers the channel live.
        if (outcome != Playback::CatchupOutcome::played) m_detail->setGone();
    }
    emit playerClosed();
}
