/*
 * Turns the catalogue, the favourites and the chosen category and filter into a channel list, and
 * runs the preview, the guide and the full-window launch around one selected channel. A
 * notification from the catalogue or the profile store leads to rebuild(), which recomputes
 * everything listed and hands it to LiveChannelModel. The player and guide work runs in coroutines
 * that may overlap or outlive the controller, so after a wait they check a QPointer to it and
 * usually a turn number before touching state. The preview engine is created on first use and
 * kept; each opened channel gets a new PlayerRecovery on it.
 */
#include "screens/live_controller.h"

#include <QCoroSignal>
#include <QLocale>
#include <QTimer>
#include <algorithm>
#include <qcorotimer.h>

#include "core/app_context.h"
#include "core/archive_rules.h"
#include "core/await.h"
#include "core/catalog.h"
#include "core/clock.h"
#include "core/guide.h"
#include "core/json.h"
#include "core/motor.h"
#include "core/profile_store.h"
#include "core/remote_config.h"
#include "core/session.h"
#include "core/xtream.h"
#include "screens/playback.h"

namespace {

QSet<qint64> toSet(const QList<qint64> &ids) {
    return QSet<qint64>(ids.begin(), ids.end());
}

} // namespace

// ---- LiveChannelModel

int LiveChannelModel::rowCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : int(m_channels.size());
}

QVariant LiveChannelModel::data(const QModelIndex &index, int role) const {
    // A view may still ask for a row just after the list has shrunk, so a row past the end answers
    // with an empty value.
    if (!index.isValid() || index.row() >= m_channels.size()) return {};
    const LiveChannel &c = m_channels.at(index.row());
    switch (role) {
    case NameRole:
    case Qt::DisplayRole:
        return c.name;
    case NumberRole:
        return c.num;
    case NumberTextRole:
        return c.num >= 1 ? QString::number(c.num) : QString();
    case LogoRole:
        return c.streamIcon;
    case FavouriteRole:
        return m_favourites.contains(c.id);
    case StreamIdRole:
        return c.id;
    default:
        return {};
    }
}

QHash<int, QByteArray> LiveChannelModel::roleNames() const {
    return {{NameRole, "name"}, {NumberRole, "number"},       {NumberTextRole, "numberText"},
            {LogoRole, "logo"}, {FavouriteRole, "favourite"}, {StreamIdRole, "streamId"}};
}

// Compares ids by position: 5, 8, 9 against 5, 8, 9 keeps the rows, while 5, 9, 8 resets the model
// although the count is the same. Both lists empty count as equal and emit nothing.
void LiveChannelModel::set(QList<LiveChannel> channels, QSet<qint64> favourites) {
    bool same = channels.size() == m_channels.size();
    for (qsizetype i = 0; same && i < channels.size(); ++i)
        same = channels.at(i).id == m_channels.at(i).id;
    if (same) {
        // Names or logos may still differ after a refresh of the catalogue.
        m_channels = std::move(channels);
        m_favourites = std::move(favourites);
        if (!m_channels.isEmpty())
            emit dataChanged(index(0), index(int(m_channels.size()) - 1),
                             {NameRole, NumberRole, NumberTextRole, LogoRole, FavouriteRole});
        return;
    }
    // Members change only between the begin and end calls, because views drop their indexes and
    // read the rows again around them.
    beginResetModel();
    m_channels = std::move(channels);
    m_favourites = std::move(favourites);
    endResetModel();
    emit countChanged();
}

// Works by position, not by id. Going from 5 rows to 3 removes rows 3 and 4 and overwrites 0 to 2;
// going from 3 to 5 overwrites 0 to 2 and inserts 3 and 4. Each size change happens inside its own
// begin/end pair, as the model contract demands.
void LiveChannelModel::refill(QList<LiveChannel> channels, QSet<qint64> favourites) {
    const int before = count();
    const int after = int(channels.size());
    m_favourites = std::move(favourites);
    if (after < before) {
        beginRemoveRows({}, after, before - 1);
        m_channels.resize(after);
        endRemoveRows();
    }
    const int kept = std::min(before, after);
    for (int i = 0; i < kept; ++i)
        m_channels[i] = channels.at(i);
    // Without a list of roles this means every role changed, which is needed here because a place
    // may now hold another channel.
    if (kept > 0) emit dataChanged(index(0), index(kept - 1));
    if (after > before) {
        beginInsertRows({}, before, after - 1);
        m_channels.append(channels.mid(before));
        endInsertRows();
    }
    if (after != before) emit countChanged();
}

// ---- LiveController

LiveController::LiveController(QObject *parent)
    : QObject(parent), m_model(new LiveChannelModel(this)), m_ownTimers(std::make_unique<QtPlayerTimers>()),
      m_timers(m_ownTimers.get()) {
    m_minute.setInterval(30000);
    // guideCards() reads the clock on each call, so repeating the signal every 30 s is enough to
    // move the progress and drop ended programmes. An empty guide has nothing to refresh.
    connect(&m_minute, &QTimer::timeout, this, [this] {
        if (!m_guide.isEmpty()) emit guideChanged();
    });
    m_minute.start();
}

LiveController::~LiveController() {
    for (const auto &c : m_storeConnections)
        disconnect(c);
    // The recovery goes before the engine is disposed, since it holds on to the engine's events
    // and has timers running.
    m_watch.reset();
    if (auto *motor = qobject_cast<Motor *>(m_engine)) motor->dispose();
}

void LiveController::setContext(AppContext *context) {
    if (m_context == context) return;
    m_context = context;
    // A null context changes only the pointer: the stores given earlier stay in use. The guide is
    // set before setStores(), and contextChanged comes last, when the lists are already rebuilt.
    if (context) {
        m_guideStore = context->guide();
        setStores(context->catalog(), context->profiles(), context->session(), context->remoteConfig());
    }
    emit contextChanged();
}

void LiveController::setStores(Catalog *catalog, ProfileStore *profiles, Session *session,
                               RemoteConfig *remoteConfig) {
    m_catalog = catalog;
    m_profiles = profiles;
    m_session = session;
    m_remoteConfig = remoteConfig;
    watchStores();
    rebuild();
}

void LiveController::setGuide(Guide *guide) {
    m_guideStore = guide;
}

void LiveController::setHost(PageHost *host) {
    if (m_host == host) return;
    m_host = host;
    emit hostChanged();
}

void LiveController::watchStores() {
    // The old connections go first; otherwise giving the same stores twice would rebuild twice for
    // each notification.
    for (const auto &c : m_storeConnections)
        disconnect(c);
    m_storeConnections.clear();
    if (m_catalog)
        m_storeConnections << connect(m_catalog, &Catalog::changed, this, &LiveController::rebuild);
    if (m_profiles)
        m_storeConnections << connect(m_profiles, &ProfileStore::changed, this, &LiveController::rebuild);
}

QList<qint64> LiveController::favourites() const {
    return m_profiles ? m_profiles->liveFavs() : QList<qint64>();
}

QDateTime LiveController::now() const {
    return Clock::now();
}

// Leaves the selection alone: m_selected is a copy, so the preview goes on even when the filter
// hides its channel or the catalogue loses it. The signal goes out even if no row changed, because
// selectedFavourite is announced through it too.
void LiveController::rebuild() {
    const QList<qint64> favs = favourites();
    if (m_catalog && m_catalog->view()) {
        m_categories = ChannelLineup::categoryEntries(*m_catalog, favs.size());
        m_model->set(ChannelLineup::channels(*m_catalog, favs, m_category, m_filter), toSet(favs));
    } else {
        // No catalogue, or one without a view yet, shows no categories and no channels.
        m_categories.clear();
        m_model->set({}, toSet(favs));
    }
    emit changed();
}

// ---- rules

int LiveController::startIndexOf(const QList<LiveChannel> &shown, qint64 streamId) {
    // With a repeated id the first place wins. For ids 5, 8, 9, looking for 8 gives 1.
    for (qsizetype i = 0; i < shown.size(); ++i)
        if (shown.at(i).id == streamId) return int(i);
    return 0;
}

QString LiveController::numberLine(qint64 number) {
    return number > 0 ? QStringLiteral("Canal ") + QString::number(number) : QString();
}

QVariantList LiveController::cardsOf(const QList<EpgEntry> &guide, const QDateTime &now, int archiveDays) {
    const QLocale locale;
    const QString pattern = QStringLiteral("h:mm a");
    QVariantList out;
    for (const EpgEntry &e : guide) {
        // A programme that ends exactly at `now` is over. At 20:30 the one from 20:00 to 20:30 is
        // skipped and the one from 20:30 to 21:00 is on air, so two back-to-back programmes are
        // never both marked.
        if (!(e.end > now)) continue;
        const bool onAir = !(now < e.start) && now < e.end;
        QVariantMap card;
        card[QStringLiteral("times")] = locale.toString(e.start.toLocalTime().time(), pattern) +
                                        QStringLiteral(" - ") +
                                        locale.toString(e.end.toLocalTime().time(), pattern);
        card[QStringLiteral("title")] = e.title;
        card[QStringLiteral("description")] = e.description;
        card[QStringLiteral("onAir")] = onAir;
        card[QStringLiteral("progress")] = onAir ? e.progress(now) : 0.0;
        card[QStringLiteral("replay")] =
            ArchiveRules::canPlayBack(archiveDays, e.start.toSecsSinceEpoch(), now.toSecsSinceEpoch());
        out << card;
    }
    return out;
}

QList<EpgEntry> LiveController::entriesOf(const QList<GuideProgramme> &programmes, int limit) {
    QList<EpgEntry> out;
    // QList::first() must not be asked for more than the list holds, hence the smaller of the two:
    // 14 programmes with a limit of 10 give 10, 4 give 4.
    for (const GuideProgramme &p : programmes.first(std::min<qsizetype>(limit, programmes.size())))
        out.append({p.title, QString(), QDateTime::fromSecsSinceEpoch(p.start),
                    QDateTime::fromSecsSinceEpoch(p.stop)});
    return out;
}

// ---- state the page reads

QString LiveController::emptyIcon() const {
    return ChannelLineup::emptyIcon(m_category);
}

QString LiveController::emptyText() const {
    return ChannelLineup::emptyText(m_category);
}

bool LiveController::selectedFavourite() const {
    return m_selected && m_profiles && m_profiles->isFavLive(m_selected->id);
}

// Answers -1 when the filter or category hides the channel, unlike startIndexOf(), whose result
// must be a usable start.
int LiveController::selectedRow() const {
    if (!m_selected) return -1;
    const QList<LiveChannel> &list = shown();
    for (qsizetype i = 0; i < list.size(); ++i)
        if (list.at(i).id == m_selected->id) return int(i);
    return -1;
}

// ---- what the page does

void LiveController::selectCategory(const QString &id) {
    // The list is rebuilt before the signal, so the page scrolls the new rows. Choosing the
    // current category again is not skipped and also returns to the top.
    m_category = id;
    rebuild();
    emit scrollToTop();
}

void LiveController::setFilter(const QString &text) {
    // Compared after trimming, so typing a space at the end rebuilds nothing.
    const QString trimmed = text.trimmed();
    if (trimmed == m_filter) return;
    m_filter = trimmed;
    rebuild();
}

void LiveController::previewRow(int row) {
    if (row < 0 || row >= m_model->count()) return;
    // The channel is passed by value: the coroutine keeps its own copy, while the model's row may
    // change or vanish during a wait.
    start(_preview(m_model->at(row)));
}

void LiveController::fullscreenRow(int row) {
    if (row < 0 || row >= m_model->count()) return;
    launch(shown(), m_model->at(row));
}

void LiveController::toggleFavouriteRow(int row) {
    if (row < 0 || row >= m_model->count() || !m_profiles) return;
    // The model is not touched here; the star follows when the profile store notifies and
    // rebuild() runs.
    m_profiles->toggleFavLive(m_model->at(row).id);
}

void LiveController::previewSelected() {
    if (m_selected) start(_preview(*m_selected));
}

void LiveController::fullscreenSelected() {
    if (m_selected) launch(shown(), *m_selected);
}

void LiveController::toggleFavouriteSelected() {
    if (m_selected && m_profiles) m_profiles->toggleFavLive(m_selected->id);
}

void LiveController::setPageActive(bool active) {
    if (m_pageActive == active) return;
    m_pageActive = active;
    emit pageActiveChanged();
    if (!active) start(_stopPreview());
}

// QCoro tasks begin running when they are called, so by this point the task has already reached
// its first wait or its end.
void LiveController::start(QCoro::Task<> task) {
    detach(std::move(task));
}

void LiveController::launch(QList<LiveChannel> shown, LiveChannel channel) {
    // One full-window player at a time: a second double click while the
    // first one is opening would stack two players.
    if (m_launching) return;
    // _fullscreen() sets m_launching before its first wait, so the guard above already holds when
    // this call returns.
    start(_fullscreen(std::move(shown), std::move(channel)));
}

// ---- preview, guide and full window

QCoro::Task<> LiveController::_preview(LiveChannel channel) {
    // The controller may be destroyed during a wait; `self` is then null, and no member may be
    // used.
    QPointer<LiveController> self(this);
    const QString url = m_session ? m_session->liveUrl(channel.id) : QString();
    // Example: A takes turn 1 and waits for the tuning, then B takes turn 2 and waits as well.
    // When both resume, A finds 1 != 2 and leaves, and only B reaches watch().
    const quint64 turn = ++m_previewTurn;
    const bool newChannel = !m_selected || m_selected->id != channel.id;
    m_selected = channel;
    m_previewing = true;
    // Black until the new channel shows its own picture, not the last frame
    // of the one before.
    unwatch();
    if (newChannel) emit selectionChanged();
    emit changed();
    emit previewChanged();
    // Not awaited: the guide loads beside the preview, and neither delays the other.
    start(_loadEpg(channel));

    if (!m_engine) {
        m_engine = m_makeEngine ? m_makeEngine(this) : new Motor(PlayerConfig::preview(), this);
        emit previewChanged();
        m_tuning = true;
        PlayerEngine *engine = m_engine;
        co_await tunePreview(engine); // never fails: a failing step ends it quietly
        if (!self) co_return;
        // Cleared before the signal, so a preview started from now on does not wait for a signal
        // that has already gone by.
        m_tuning = false;
        emit _tuned();
    } else if (m_tuning) {
        co_await qCoro(this, &LiveController::_tuned);
        if (!self) co_return;
    }
    // A later preview or a stop while this one waited wins.
    if (turn != m_previewTurn) co_return;
    watch(channel, url);
}

void LiveController::watch(const LiveChannel &channel, const QString &url) {
    unwatch();
    // The player's own rules: a channel that fails is retried 3 s later, a
    // retry without picture in 12 s is a failure too. A preview sends no
    // fault reports; the viewer has not chosen to watch it yet.
    m_watch = std::make_unique<PlayerRecovery>(
        m_engine, m_timers, QList<PlayItem>{Playback::liveItem(channel, url)}, PlayerRecovery::FaultSink());
    // Connected before start(), so that changes raised while starting reach the page too.
    connect(m_watch.get(), &PlayerRecovery::changed, this, &LiveController::previewChanged);
    m_watch->start(0);
    emit previewChanged();
}

void LiveController::unwatch() {
    if (!m_watch) return;
    m_watch.reset(); // its timers and its hold on the engine's events end here
    emit previewChanged();
}

QCoro::Task<> LiveController::_stopPreview() {
    // With no engine or no preview there is nothing to stop, and the turn stays as it was.
    if (!m_engine || !m_previewing) co_return;
    QPointer<LiveController> self(this);
    // Taking a turn also cancels a preview still waiting for the tuning, which would otherwise
    // start playing after the stop.
    const quint64 turn = ++m_previewTurn;
    unwatch();
    PlayerEngine *engine = m_engine;
    try {
        co_await engine->stop();
    } catch (...) {
    }
    if (!self) co_return;
    // A preview started while the engine was stopping keeps its state.
    if (turn != m_previewTurn) co_return;
    m_previewing = false;
    emit previewChanged();
}

QCoro::Task<> LiveController::_loadEpg(LiveChannel channel) {
    QPointer<LiveController> self(this);
    // Guide requests count their own turns, since stopping the preview must not discard the guide
    // being loaded.
    const quint64 turn = ++m_epgTurn;
    m_guide.clear();
    // The full guide has the channel: its programmes at once, their
    // descriptions as they are read. The panel's short guide otherwise.
    if (m_guideStore && m_guideStore->knows(channel.id)) {
        QPointer<Guide> store(m_guideStore);
        const qint64 t = now().toSecsSinceEpoch();
        // Asks for the next 48 hours (2 × 86400 s), then keeps at most guideLimit programmes.
        // Since entriesOf() keeps the order from the front, entry i of the guide is programme i in
        // the loop below.
        const QList<GuideProgramme> programmes = store->programmes(channel.id, t, t + 2 * 86400);
        m_guide = entriesOf(programmes, guideLimit);
        m_guideLoading = false;
        emit guideChanged();
        QList<EpgEntry> described = m_guide;
        for (qsizetype i = 0; i < described.size(); ++i) {
            QCoro::Task<QString> reading = store->description(channel.id, programmes.at(i));
            described[i].description = co_await std::move(reading);
            // Descriptions are gathered in a copy and published together once all are read; a
            // newer request drops the copy and leaves m_guide to its owner.
            if (!self || !store || turn != m_epgTurn) co_return;
        }
        m_guide = described;
        emit guideChanged();
        co_return;
    }
    m_guideLoading = true;
    emit guideChanged();
    QList<EpgEntry> answer;
    bool ok = false;
    try {
        if (m_fetchGuide) {
            answer = co_await m_fetchGuide(channel.id);
            ok = true;
        } else if (m_session && m_session->lineKind() == Session::xtreamLine) {
            // A local copy, so the request does not depend on the session still existing while it
            // waits.
            const Xtream x = m_session->xtream();
            answer = co_await x.shortEpg(channel.id, guideLimit);
            ok = true;
        }
    } catch (...) {
    }
    if (!self) co_return;
    // An answer for a channel that is no longer selected is dropped; its
    // request must not end the loading state of the current one either.
    if (!m_selected || m_selected->id != channel.id || turn != m_epgTurn) co_return;
    // A failed request, or a line with no source for a guide, leaves the guide empty but still
    // ends the loading.
    if (ok) m_guide = answer;
    m_guideLoading = false;
    emit guideChanged();
}

QCoro::Task<> LiveController::_fullscreen(QList<LiveChannel> shown, LiveChannel channel) {
    QPointer<LiveController> self(this);
    m_launching = true;
    // Waited for, so the preview's stop has finished or failed before the full window opens.
    co_await _stopPreview();
    if (!self) co_return;
    const int index = startIndexOf(shown, channel.id);
    try {
        if (m_launch) {
            co_await m_launch(shown, index);
        } else if (m_host) {
            const Playback::Stores stores{m_session,
                                          m_profiles,
                                          m_remoteConfig,
                                          m_context ? m_context->preferences() : nullptr,
                                          m_context ? m_context->catalog() : nullptr,
                                          m_context ? m_context->guide() : nullptr,
                                          m_context ? m_context->catchup() : nullptr};
            co_await Playback::live(m_host, stores, shown, index);
        }
    } catch (...) {
    }
    if (!self) co_return;
    m_launching = false;
    QTimer wait;
    wait.setSingleShot(true);
    wait.start(m_restartDelay);
    co_await wait;
    if (!self) co_return;
    // Conditions are read after the delay, as the page may have been left or another launch begun
    // meanwhile. It resumes the selected channel, which need not be the one just opened
    // full-window.
    if (m_pageActive && m_selected && !m_launching) co_await _preview(*m_selected);
}
