/*
 * Turns the store's events into three filtered section models and one grid model that lays the
 * same cards out in lines. Store changes and new filter values run rebuild(), which sorts events
 * into sections, fills the section models, derives the grid from them, picks the body state and
 * finally emits changed(). A new column count only lays out the grid again. The models compare new
 * content with old so that views keep as many delegates as possible.
 */
#include "screens/events_controller.h"

#include <algorithm>
#include <cmath>

#include "core/catalog.h"
#include "core/json.h"

// ---- EventListModel

int EventListModel::rowCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : int(m_events.size());
}

QVariant EventListModel::data(const QModelIndex &index, int role) const {
    if (!index.isValid() || index.row() >= m_events.size() || role != EventRole) return {};
    return QVariant::fromValue(m_events.at(index.row()));
}

QHash<int, QByteArray> EventListModel::roleNames() const {
    return {{EventRole, "event"}};
}

void EventListModel::set(QList<EventItem> events) {
    // Identical content emits nothing. This also means the next branch never sees two empty lists,
    // so its first and last rows exist.
    if (events == m_events) return;
    // With an equal length, all rows are reported as changed in place; a different length resets
    // the model.
    if (events.size() == m_events.size()) {
        m_events = std::move(events);
        emit dataChanged(index(0), index(int(m_events.size()) - 1), {EventRole});
        return;
    }
    beginResetModel();
    m_events = std::move(events);
    endResetModel();
    emit countChanged();
}

// ---- EventGridModel

int EventGridModel::rowCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : int(m_lines.size());
}

QVariant EventGridModel::data(const QModelIndex &index, int role) const {
    if (!index.isValid() || index.row() >= m_lines.size()) return {};
    const Line &line = m_lines.at(index.row());
    switch (role) {
    case KindRole:
        return int(line.kind);
    case SectionRole:
        return line.section;
    case TitleRole:
        // Only title lines give a title; card lines return an empty string but still name their
        // section.
        return line.kind == TitleLine ? titleOf(line.section) : QString();
    case EventsRole: {
        QVariantList out;
        out.reserve(line.events.size());
        for (const EventItem &e : line.events)
            out.append(QVariant::fromValue(e));
        return out;
    }
    case FirstRole:
        return line.first;
    default:
        return {};
    }
}

QHash<int, QByteArray> EventGridModel::roleNames() const {
    return {{KindRole, "kind"},
            {SectionRole, "section"},
            {TitleRole, "title"},
            {EventsRole, "cards"},
            {FirstRole, "first"}};
}

// Title lines are skipped because they also have first = 0. With 7 cards at 3 a line, the card
// lines start at 0, 3 and 6, so card 5 is found on the line starting at 3.
int EventGridModel::lineOf(const QString &section, int index) const {
    for (qsizetype i = 0; i < m_lines.size(); ++i) {
        const Line &line = m_lines.at(i);
        if (line.kind == CardsLine && line.section == section && index >= line.first &&
            index < line.first + line.events.size())
            return int(i);
    }
    return -1;
}

QList<EventGridModel::Line> EventGridModel::linesOf(const QList<EventItem> &live,
                                                    const QList<EventItem> &upcoming,
                                                    const QList<EventItem> &finished, int columns) {
    // The loop below steps by this number, so a zero would never end.
    const int perLine = std::max(1, columns);
    QList<Line> out;
    // This order is the order of the sections on the page.
    const std::pair<const char *, const QList<EventItem> *> sections[] = {
        {"live", &live}, {"upcoming", &upcoming}, {"finished", &finished}};
    for (const auto &[name, events] : sections) {
        if (events->isEmpty()) continue;
        const QString section = QString::fromLatin1(name);
        out.append(Line{TitleLine, section, {}, 0});
        // The last line may be short: 7 cards at 3 a line give 3, 3 and 1, since mid() stops at
        // the end of the list.
        for (qsizetype i = 0; i < events->size(); i += perLine)
            out.append(Line{CardsLine, section, events->mid(i, perLine), int(i)});
    }
    return out;
}

QString EventGridModel::titleOf(const QString &section) {
    if (section == QLatin1String("live")) return QStringLiteral("En vivo ahora");
    if (section == QLatin1String("upcoming")) return QStringLiteral("Próximos");
    if (section == QLatin1String("finished")) return QStringLiteral("Finalizados");
    return {};
}

// Works in a fixed order: surplus lines are removed from the end, differing lines among those kept
// are updated, then new ones are appended. Going from 5 lines to 3 removes rows 3 and 4, then
// compares rows 0 to 2.
void EventGridModel::set(QList<Line> lines) {
    if (lines == m_lines) return;
    const qsizetype before = m_lines.size();
    const qsizetype kept = std::min(before, lines.size());
    // A line whose kind changes gets a new delegate; anything else is updated in place.
    for (qsizetype i = 0; i < kept; ++i)
        if (m_lines.at(i).kind != lines.at(i).kind) {
            // Nothing has been changed yet at this point, so the whole list can still be replaced
            // under one reset.
            beginResetModel();
            m_lines = std::move(lines);
            endResetModel();
            if (m_lines.size() != before) emit countChanged();
            return;
        }
    if (lines.size() < before) {
        beginRemoveRows({}, int(lines.size()), int(before) - 1);
        m_lines.resize(lines.size());
        endRemoveRows();
    }
    for (qsizetype i = 0; i < kept; ++i)
        if (!(m_lines.at(i) == lines.at(i))) {
            m_lines[i] = lines.at(i);
            emit dataChanged(index(int(i)), index(int(i)));
        }
    if (lines.size() > before) {
        beginInsertRows({}, int(before), int(lines.size()) - 1);
        // The kept lines already equal the new ones after the loop above, so taking the whole list
        // only adds the rows just announced.
        m_lines = std::move(lines);
        endInsertRows();
    }
    // Compared with the length at entry, because m_lines has been modified by now.
    if (m_lines.size() != before) emit countChanged();
}

// ---- EventsController

EventsController::EventsController(QObject *parent)
    : QObject(parent), m_live(new EventListModel(this)), m_upcoming(new EventListModel(this)),
      m_finished(new EventListModel(this)), m_grid(new EventGridModel(this)) {}

EventsController::~EventsController() = default;

void EventsController::setStore(EventsStore *store) {
    if (m_store == store) return;
    // Drops the old store's connections to this object, so that it no longer triggers rebuilds.
    if (m_store) disconnect(m_store, nullptr, this, nullptr);
    m_store = store;
    if (m_store) connect(m_store, &EventsStore::changed, this, &EventsController::rebuild);
    emit storeChanged();
    // Also runs for a null store, which empties the sections.
    rebuild();
}

Catalog *EventsController::catalog() const {
    return m_catalog;
}

void EventsController::setCatalog(Catalog *catalog) {
    if (m_catalog == catalog) return;
    if (m_catalog) disconnect(m_catalog, nullptr, this, nullptr);
    m_catalog = catalog;
    // Catalogue notifications are many while it loads; the page changes only
    // when the line gains or loses its event channels.
    if (m_catalog)
        connect(m_catalog, &Catalog::changed, this, [this] {
            // rebuild() records the current answer in m_hadChannels, so the next notification is
            // compared with what the page last showed.
            if (hasEventChannels() != m_hadChannels) rebuild();
        });
    emit catalogChanged();
    rebuild();
}

bool EventsController::hasEventChannels() const {
    return m_catalog && !m_catalog->eventChannels().isEmpty();
}

void EventsController::setLeagueFilter(const QString &league) {
    if (m_league == league) return;
    m_league = league;
    rebuild();
}

void EventsController::setSearch(const QString &text) {
    if (m_search == text) return;
    m_search = text;
    rebuild();
}

void EventsController::setHideFinished(bool hide) {
    if (m_hideFinished == hide) return;
    m_hideFinished = hide;
    rebuild();
}

QString EventsController::finishedChipText() const {
    return m_hideFinished ? QStringLiteral("Mostrar finalizados") : QStringLiteral("Ocultar finalizados");
}

QString EventsController::emptyText() const {
    switch (m_body) {
    case NoChannels:
        return noChannelsText;
    case Empty:
        // An error from the store takes precedence over the message about filters.
        return m_store && m_store->error() ? *m_store->error() : noMatchText;
    default:
        return {};
    }
}

void EventsController::setColumns(int columns) {
    columns = std::clamp(columns, 1, 6);
    if (m_columns == columns) return;
    m_columns = columns;
    emit columnsChanged();
    // The sections do not depend on the column count, so their models are reused as they are and
    // the filters do not run again.
    m_grid->set(
        EventGridModel::linesOf(m_live->events(), m_upcoming->events(), m_finished->events(), m_columns));
}

void EventsController::refresh() {
    if (m_store) m_store->refresh();
}

void EventsController::rebuild() {
    const QList<EventItem> events = m_store ? m_store->events() : QList<EventItem>();
    m_hadChannels = hasEventChannels();
    // Taken from the unfiltered events, so choosing one league does not remove the others from the
    // choice.
    m_leagues = leaguesOffered(events);
    Sections s = sectionsOf(events, m_hideFinished, m_league, m_search);
    // Must be read before the lists are moved into the models below.
    const bool any = !s.live.isEmpty() || !s.upcoming.isEmpty() || !s.finished.isEmpty();
    m_live->set(std::move(s.live));
    m_upcoming->set(std::move(s.upcoming));
    m_finished->set(std::move(s.finished));
    // Reads the section models, so it has to follow the three calls that fill them.
    m_grid->set(
        EventGridModel::linesOf(m_live->events(), m_upcoming->events(), m_finished->events(), m_columns));
    // The order matters: missing event channels override everything else, even if the store has
    // events. Loading shows only while there are no events at all, so a refresh leaves existing
    // cards in view.
    if (!m_hadChannels)
        m_body = NoChannels;
    else if (m_store && m_store->loading() && events.isEmpty())
        m_body = Loading;
    else
        m_body = any ? Cards : Empty;
    emit changed();
}

// ---- rules

QStringList EventsController::leaguesOffered(const QList<EventItem> &events) {
    QStringList out;
    for (const EventItem &e : events) {
        const QString league = EventsApi::leagueOf(e);
        if (!out.contains(league)) out.append(league);
    }
    // By character codes, not by the locale.
    std::sort(out.begin(), out.end());
    return out;
}

// The league filter compares the name from leagueOf(), while the search reads the event's own
// league field. The names are joined by spaces, so a search can run from the end of the home name
// into the away name.
bool EventsController::passes(const EventItem &event, bool hideFinished, const QString &league,
                              const QString &foldedSearch) {
    if (hideFinished && event.isOver()) return false;
    if (!league.isEmpty() && EventsApi::leagueOf(event) != league) return false;
    if (foldedSearch.isEmpty()) return true;
    const QString text = event.homeName + QLatin1Char(' ') + event.awayName + QLatin1Char(' ') + event.league;
    return fold(text).contains(foldedSearch);
}

EventsController::Sections EventsController::sectionsOf(const QList<EventItem> &events, bool hideFinished,
                                                        const QString &league, const QString &search) {
    const QString folded = fold(search);
    Sections s;
    for (const EventItem &e : events) {
        if (!passes(e, hideFinished, league, folded)) continue;
        // Live is tested before over, so it decides the section if both hold. With hideFinished
        // set, the finished section stays empty because passes() has already dropped those events.
        if (e.isLive())
            s.live.append(e);
        else if (e.isOver())
            s.finished.append(e);
        else
            s.upcoming.append(e);
    }
    return s;
}

// A width of 1100 gives 3.23, so 3 columns. Clamping happens before the conversion to int, and a
// width that is not finite falls back to 1.
int EventsController::columnsFor(qreal width) {
    const qreal columns = std::floor(width / 340.0);
    return int(std::clamp<qreal>(std::isfinite(columns) ? columns : 1, 1, 6));
}

// Shares out what the gaps leave: at 1100 there are 3 columns and 2 gaps of 16, so each card gets
// (1100 - 32) / 3 = 356. The result is never negative.
qreal EventsController::cardWidthFor(qreal width) {
    const int columns = columnsFor(width);
    return std::max<qreal>(0, (width - (columns - 1) * gridGap) / columns);
}

int EventsController::channelIndex(const QList<LiveChannel> &channels, const EventItem &event) {
    // Names must be equal exactly, with no folding; the first of several equal names wins.
    for (qsizetype i = 0; i < channels.size(); ++i)
        if (channels.at(i).name == event.channel) return int(i);
    return -1;
}

std::optional<QCoro::Task<>> EventsController::playEvent(PageHost *host, const Playback::Stores &stores,
                                                         const Catalog &catalog, const EventItem &event,
                                                         const Launcher &launch) {
    // The index is only meaningful for this list, so the same copy is searched and then passed to
    // the player.
    const QList<LiveChannel> channels = catalog.eventChannels();
    const int index = channelIndex(channels, event);
    if (index < 0) return std::nullopt;
    if (launch) return launch(channels, index);
    return Playback::live(host, stores, channels, index);
}
