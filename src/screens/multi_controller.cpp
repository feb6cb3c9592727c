/*
 * Shows two or four live channels at once, each cell with its own engine and recovery, and gives
 * sound only to the selected one. _play brings a cell to its channel: it waits for _ensurePlayer
 * to make and tune the engine, then starts a new PlayerRecovery on it, while _release undoes both.
 * These waits can be overtaken, so each cell's turn number tells a resumed coroutine whether it is
 * still wanted. m_shown gates the viewer's actions, and _save keeps mode and channels for
 * _restore.
 */
#include "screens/multi_controller.h"

#include <QCoroSignal>
#include <QQmlEngine>

#include "core/await.h"
#include "core/catalog.h"
#include "core/fallas.h"
#include "core/native_services.h"
#include "core/profile_store.h"
#include "core/session.h"
#include "screens/live_controller.h"

// ---------------------------------------------------------------- MultiCell

MultiCell::MultiCell(int index, PlayerTimers *timers, QObject *parent)
    : QObject(parent), m_index(index), m_timers(timers, MultiController::CellTimerBlock * (index + 1)) {
    // The controller owns its cells as their QObject parent, so the QML garbage collector must not
    // delete one it was handed.
    QQmlEngine::setObjectOwnership(this, QQmlEngine::CppOwnership);
}

MultiCell::~MultiCell() = default;

// ---------------------------------------------------------------- MultiController

MultiController::MultiController(QObject *parent)
    : QObject(parent), m_ownTimers(std::make_unique<QtPlayerTimers>()) {
    // Has to come before init, which passes this pointer to each cell it makes.
    m_timers = m_ownTimers.get();
    init();
}

// These timers stay the caller's and must outlive the controller, whose dispose still cancels the
// notice on them.
MultiController::MultiController(PlayerTimers *timers, QObject *parent) : QObject(parent), m_timers(timers) {
    init();
}

void MultiController::init() {
    for (int i = 0; i < cellCount; ++i)
        m_cells[size_t(i)] = new MultiCell(i, m_timers, this);
    m_makeEngine = [](QObject *parent) -> PlayerEngine * {
        return new Motor(PlayerConfig::multiCell(), parent);
    };
    m_faultSink = &Fallas::falla;
}

MultiController::~MultiController() {
    dispose();
}

void MultiController::setContext(AppContext *context) {
    if (m_context == context) return;
    m_context = context;
    if (context)
        setStores(context->catalog(), context->session(), context->profiles(), context->preferences());
    emit contextChanged();
}

void MultiController::setStores(Catalog *catalog, Session *session, ProfileStore *profiles,
                                PreferenceStore *preferences) {
    m_catalog = catalog;
    m_profiles = profiles;
    m_prefs = preferences;
    // Without this a replaced session would go on refreshing the top bar.
    disconnect(m_sessionWatch);
    m_session = session;
    // The top bar follows the line's number of connections.
    if (session) m_sessionWatch = connect(session, &Session::changed, this, &MultiController::changed);
    emit changed();
}

qint64 MultiController::maxConnections() const {
    // 0 stands for an unknown limit; lineText and connectionsWarning both stay silent on it.
    if (!m_session || !m_session->userInfo()) return 0;
    return m_session->userInfo()->maxConnections;
}

QString MultiController::lineText() const {
    const qint64 n = maxConnections();
    if (n <= 0) return {};
    return QStringLiteral("Tu línea: %1 %2")
        .arg(n)
        .arg(n == 1 ? QStringLiteral("conexión") : QStringLiteral("conexiones"));
}

QString MultiController::connectionsWarning(qint64 maxConnections, int mode) {
    // Warns only when the limit is known and below the number of cells: 1 connection with 2 cells
    // warns, 2 with 2 does not.
    if (maxConnections <= 0 || maxConnections >= mode) return {};
    return QStringLiteral("Tu línea permite %1 %2 a la vez: los demás cuadros no van a cargar.")
        .arg(maxConnections)
        .arg(maxConnections == 1 ? QStringLiteral("pantalla") : QStringLiteral("pantallas"));
}

// ---------------------------------------------------------------- opening and closing

void MultiController::_restore() {
    if (!m_shown) return;
    const std::optional<qint64> storedMode = m_prefs ? m_prefs->getInt(modeKey) : std::nullopt;
    // Anything but a stored 4, a missing value included, means two cells.
    m_mode = storedMode == 4 ? 4 : 2;
    for (MultiCell *c : m_cells) {
        const std::optional<qint64> id =
            m_prefs ? m_prefs->getInt(channelKeyPrefix + QString::number(c->index())) : std::nullopt;
        // A channel the catalogue no longer holds, or that the profile may
        // not see, leaves the cell empty; its key stays until the next save.
        c->m_channel = id && m_catalog ? m_catalog->liveById(*id) : std::nullopt;
        emit c->changed();
    }
    emit changed();
    // All cells got their channel back above, but only those in view start. In mode 2 the others
    // hold theirs until _setMode(4) plays them.
    for (int i = 0; i < m_mode; ++i)
        detach(_play(i));
    _showNotice(helpText, helpTime);
}

void MultiController::dispose() {
    if (!m_shown) return;
    // Cleared before the cells are released: a play that _release wakes sees it and stops, and
    // _keepAwake no longer counts any engine as playing.
    m_shown = false;
    m_timers->cancel(NoticeTimer);
    m_pickFor = -1;
    for (int i = 0; i < cellCount; ++i)
        _release(i);
    disconnect(m_sessionWatch);
    if (std::exchange(m_awake, false))
        if (KeepAwake *k = NativeServices::keepAwake()) k->setEnabled(false);
}

// ---------------------------------------------------------------- cells

PlayItem MultiController::itemOf(const LiveChannel &channel) const {
    PlayItem it;
    it.title = channel.name;
    // A channel with a source of its own plays that; otherwise the session builds the address from
    // the id, and without a session it stays empty.
    if (!channel.source.isEmpty())
        it.setSource(channel.source);
    else
        it.url = m_session ? m_session->liveUrl(channel.id) : QString();
    it.live = true;
    it.logo = channel.streamIcon;
    it.number = channel.num;
    it.streamId = channel.id;
    return it;
}

QCoro::Task<> MultiController::_play(int index) {
    if (index < 0 || index >= cellCount) co_return;
    MultiCell *c = cell(index);
    // Each play or release of the cell raises the number. If turn 5 is waiting for the engine when
    // a new pick makes it 6, turn 5 finds the mismatch after its wait and leaves the cell to turn
    // 6.
    const quint64 turn = ++c->m_turn;
    c->m_recovery.reset(); // its reconnect, buffering and watchdog timers go with it
    if (!c->m_channel) {
        // An empty cell stops its engine but keeps it for the next channel.
        if (c->m_engine) detach(c->m_engine->stop());
        emit c->changed();
        co_return;
    }
    QPointer<MultiController> self(this);
    QPointer<MultiCell> guard(c);
    co_await _ensurePlayer(index);
    // The two guards are tested first, since c may be read only if both objects still exist. The
    // rest covers a closed page, a newer turn, and an engine or channel taken away during the
    // wait.
    if (!self || !guard || !m_shown || c->m_turn != turn || !c->m_engine || !c->m_channel) co_return;

    auto recovery = std::make_unique<PlayerRecovery>(
        c->m_engine, &c->m_timers, QList<PlayItem>{itemOf(*c->m_channel)},
        [this](const QString &content, const QString &type, const QString &detail, const QString &code) {
            _reportFault(content, type, detail, code);
        },
        m_timings);
    recovery->setChannelDownDetail(reportDetail);
    connect(recovery.get(), &PlayerRecovery::changed, c, &MultiCell::changed);
    c->m_recovery = std::move(recovery);
    c->m_recovery->start(0); // a fresh run: not started, no failures, watchdog armed
    emit c->changed();
    // A newly made engine has not been told its volume yet, and without this an unselected cell
    // could be heard.
    _applyVolume();
}

QCoro::Task<> MultiController::_ensurePlayer(int index) {
    MultiCell *c = cell(index);
    QPointer<MultiCell> guard(c);
    if (c->m_engine) {
        // A play that comes while the engine is being tuned opens after it.
        if (c->m_tuning) co_await qCoro(c, &MultiCell::tuned);
        co_return;
    }
    PlayerEngine *engine = m_makeEngine(c);
    if (!engine) co_return;
    // Engine and tuning flag are set before the first wait, so a second play arriving meanwhile
    // waits for tuned instead of making another engine.
    c->m_engine = engine;
    c->m_tuning = true;
    connect(engine, &PlayerEngine::playingChanged, this, &MultiController::_keepAwake);
    emit c->changed(); // the view makes the video surface
    QPointer<PlayerEngine> alive(engine);
    co_await tuneMultiCell(engine);
    // _release may have run during the wait, and a later play may even have made another engine.
    // In both cases _release has already emitted tuned, so this run must leave the cell alone.
    if (!guard || !alive || c->m_engine != engine || !c->m_tuning) co_return;
    // Up to four decoders share the machine's cores already: one decoding
    // thread per cell holds fewer frames in memory and leaves the cores to
    // the other cells and to drawing (bench/multi).
    try {
        co_await engine->setMpvProperty(QStringLiteral("vd-lavc-threads"), decoderThreads);
    } catch (...) {
    }
    if (!guard || !alive || c->m_engine != engine || !c->m_tuning) co_return;
    // Reached even when the property could not be set: plays waiting for tuned would otherwise
    // never go on.
    c->m_tuning = false;
    emit c->tuned();
}

void MultiController::_release(int index) {
    MultiCell *c = cell(index);
    // Outdates any play still waiting, so it cannot start on a released cell.
    ++c->m_turn;
    // The recovery works on the engine, so it goes first.
    c->m_recovery.reset();
    PlayerEngine *engine = std::exchange(c->m_engine, nullptr);
    const bool wasTuning = std::exchange(c->m_tuning, false);
    emit c->changed(); // the view lets go of the video surface first
    if (engine) {
        // A late playingChanged from the dying engine must not reach _keepAwake.
        disconnect(engine, nullptr, this, nullptr);
        if (auto *motor = qobject_cast<Motor *>(engine)) motor->dispose();
        // Deleted from the event loop, because a release can be reached while the engine's own
        // signal is still being handled.
        engine->deleteLater();
    }
    if (wasTuning) emit c->tuned(); // a play waiting for it sees that it is gone
    _keepAwake();
}

void MultiController::_reportFault(const QString &content, const QString &contentType, const QString &detail,
                                   const QString &code) {
    if (!m_shown || !m_faultSink) return;
    m_faultSink(content, contentType, detail, code, m_profiles ? m_profiles->name() : QString(),
                m_session ? m_session->user() : QString());
}

void MultiController::_applyVolume() {
    // Unselected cells play on at volume 0, so moving the selection changes the sound without
    // reopening a stream.
    for (MultiCell *c : m_cells)
        if (c->m_engine) detach(c->m_engine->setVolume(c->index() == m_selected ? 100.0 : 0.0));
}

void MultiController::_keepAwake() {
    bool playing = false;
    for (MultiCell *c : m_cells)
        playing = playing || (c->m_engine && c->m_engine->playing());
    playing = playing && m_shown;
    // The system is told only when the answer changes: a second cell starting to play sends
    // nothing, nor does one of two stopping.
    if (playing == m_awake) return;
    m_awake = playing;
    if (KeepAwake *k = NativeServices::keepAwake()) k->setEnabled(playing);
}

// ---------------------------------------------------------------- what the viewer does

void MultiController::_select(int index) {
    if (!m_shown || index < 0 || index >= cellCount || index == m_selected) return;
    m_selected = index;
    emit changed();
    _applyVolume();
}

void MultiController::_toggleBig(int index) {
    // An empty cell cannot be enlarged; _remove keeps to the same rule by going back to the grid
    // when it empties the enlarged one.
    if (!m_shown || index < 0 || index >= cellCount || !cell(index)->hasChannel()) return;
    m_enlarged = m_enlarged == index ? -1 : index;
    emit changed();
}

void MultiController::_remove(int index) {
    if (!m_shown || index < 0 || index >= cellCount) return;
    _release(index);
    cell(index)->m_channel.reset();
    if (m_enlarged == index) m_enlarged = -1;
    emit cell(index)->changed();
    emit changed();
    // With the channel already cleared, saving removes the cell's key, so it comes back empty next
    // time.
    _save();
}

void MultiController::_pickChannel(int index) {
    if (!m_shown || index < 0 || index >= cellCount) return;
    m_pickFor = index;
    emit pickRequested(index);
}

void MultiController::pickerClosed(qint64 streamId) {
    // Taking the index uses the request up, so a second close changes nothing. A negative streamId
    // leaves the cell as it was.
    const int index = std::exchange(m_pickFor, -1);
    if (index < 0 || !m_shown || streamId < 0 || !m_catalog) return;
    std::optional<LiveChannel> channel = m_catalog->liveById(streamId);
    if (!channel) return;
    MultiCell *c = cell(index);
    c->m_channel = std::move(channel);
    // The new channel also becomes the selected one; _play sets the volumes to match once its
    // engine is ready.
    m_selected = index;
    emit c->changed();
    emit changed();
    _save();
    // The cell's engine, when it has one, opens the new channel.
    detach(_play(index));
}

void MultiController::_setMode(int mode) {
    if (!m_shown || (mode != 2 && mode != 4) || mode == m_mode) return;
    if (mode == 2) {
        _release(2); // their channels stay for the next four
        _release(3);
    }
    m_mode = mode;
    m_enlarged = -1;
    // The selection must stay on a visible cell: going to two cells, 3 falls back to 0 while 1
    // stays.
    if (m_selected >= mode) m_selected = 0;
    emit changed();
    _save();
    if (mode == 4) {
        // Only the added cells start; the first two keep playing undisturbed.
        detach(_play(2));
        detach(_play(3));
    }
    _checkConnections();
    _applyVolume();
}

void MultiController::_save() {
    if (!m_prefs) return;
    QList<QPair<QString, QVariant>> values{{modeKey, m_mode}};
    QStringList removed;
    // Goes through all cells, hidden ones too, so channels 2 and 3 survive being saved in mode 2.
    for (MultiCell *c : m_cells) {
        const QString key = channelKeyPrefix + QString::number(c->index());
        if (c->m_channel)
            values.append({key, c->m_channel->id});
        else
            removed << key;
    }
    m_prefs->setValues(values);
    for (const QString &key : std::as_const(removed))
        m_prefs->remove(key);
}

void MultiController::_checkConnections() {
    // Depends on the mode just set: a limit of 3 warns with four cells but not with two.
    const QString text = connectionsWarning(maxConnections(), m_mode);
    if (!text.isEmpty()) _showNotice(text, connectionsTime);
}

void MultiController::_showNotice(const QString &text, std::chrono::seconds time) {
    m_notice = text;
    emit changed();
    m_timers->start(NoticeTimer, time, [this] {
        if (!m_shown) return;
        m_notice.clear();
        emit changed();
    });
}

bool MultiController::_onKey(int key, int modifiers) {
    if (!m_shown) return false;
    // The keypad modifier is left out on purpose of this test's list: Key_Enter is the keypad's
    // key and arrives with it.
    if (modifiers & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return false;
    // Arrows move only in the grid; with a cell enlarged they are passed on.
    const bool grid = m_enlarged < 0;
    const int s = m_selected;
    // A move that would leave the grid is not ours: it is passed on.
    auto move = [this](bool allowed, int to) {
        if (!allowed) return false;
        _select(to);
        return true;
    };
    switch (key) {
    case Qt::Key_Escape:
        // The first Escape leaves the enlarged cell, and only one pressed in the grid asks to
        // close.
        if (m_enlarged >= 0) {
            m_enlarged = -1;
            emit changed();
        } else {
            emit closeRequested();
        }
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        _pickChannel(s);
        return true;
    case Qt::Key_F:
        _toggleBig(s);
        return true;
    case Qt::Key_Left:
        // Cells lie in rows of two, 0 1 above 2 3, so left is open from the right column only: 3
        // goes to 2, while 2 stays put.
        return move(grid && (s == 1 || s == 3), s - 1);
    case Qt::Key_Right:
        return move(grid && (s == 0 || s == 2), s + 1);
    case Qt::Key_Up:
        return move(grid && s >= 2, s - 2);
    case Qt::Key_Down:
        // Only four cells have a second row: 1 goes to 3 there, and with two cells the key is
        // passed on.
        return move(grid && m_mode == 4 && s < 2, s + 2);
    default:
        return false;
    }
}
