/*
 * Keeps the shell's state in one place: the page number in the nav, the set of visited pages, the
 * sidebar slots and a few one-shot flags. Setting the context connects the stores' change signals
 * to handlers here and starts the periodic pull; the first frame drawn after that runs the expiry
 * check, the update check and a first pull. Page changes go through the nav and come back through
 * _onNav, whether the sidebar, QML or the kids rules asked for them. The getters read the stores
 * on demand and fall back to empty or loading values without a context.
 */
#include "screens/shell_controller.h"

#include <QQuickWindow>
#include <QThreadPool>
#include <QVariantMap>
#ifdef __GLIBC__
#include <malloc.h>
#endif

#include "core/await.h"
#include "core/catalog.h"
#include "core/profile_store.h"
#include "core/remote_config.h"
#include "core/session.h"
#include "core/updater.h"
#include "screens/events_controller.h"
#include "widgets/expiry_notice.h"
#include "widgets/update_dialog.h"

using namespace std::chrono_literals;

void ShellNav::go(int index) {
    // A request for the page already shown ends here, so it sets off neither _onNav nor the pull
    // and account refresh of a return Home.
    if (index < 0 || index >= pageCount || index == m_current) return;
    m_current = index;
    emit changed();
}

const std::array<ShellController::Section, ShellNav::pageCount> &ShellController::sections() {
    // Row n must describe page n, because entriesFor and _applyKid subscript this table by page
    // number.
    static const std::array<Section, ShellNav::pageCount> table = {{
        {0, "Inicio", "home", true},
        {1, "TV en vivo", "live_tv", true},
        {2, "Eventos", "emoji_events", false},
        {3, "Películas", "movie", true},
        {4, "Series", "video_library", true},
        {5, "Buscar", "search", true},
        {6, "Ajustes", "settings", false},
        {7, "Guía", "view_timeline", true},
    }};
    return table;
}

const std::array<int, ShellNav::pageCount> &ShellController::sidebarOrder() {
    static const std::array<int, ShellNav::pageCount> order = {0, 1, 7, 2, 3, 4, 5, 6};
    return order;
}

// Without kids filtering there are nine slots: pages 0, 1, 7, 2, the multi-screen entry, then 3,
// 4, 5, 6. A kids profile gets seven: 0, 1, 7, the multi-screen entry, 3, 4, 5, since pages 2 and
// 6 are not marked for kids.
QList<ShellController::Entry> ShellController::entriesFor(bool kid) {
    QList<Entry> out;
    for (const int index : sidebarOrder()) {
        const Section &s = sections()[size_t(index)];
        if (!kid || s.forKids)
            out.append({Entry::SectionEntry, s.index, QString::fromUtf8(s.label), QString::fromUtf8(s.icon)});
        // The multi-screen entry keeps its place after the events slot even
        // when a kids profile does not see "Eventos".
        if (s.index == 2)
            out.append({Entry::MultiScreenEntry, -1, QString::fromUtf8("Multipantalla"),
                        QString::fromUtf8("grid_view")});
    }
    return out;
}

ShellController::ShellController(QObject *parent) : QObject(parent), m_nav(new ShellNav(this)) {
    // Only the interval is set here; _create starts the timer once there is a context to pull for.
    m_pullTimer.setInterval(120s);
    m_entries = entriesFor(false);
    // The view of the page left goes once the event loop turns and its
    // textures at the next frame; what they held is then handed back to the
    // system, off the interface thread (the allocator keeps freed memory
    // mapped otherwise).
    m_returnMemory.setSingleShot(true);
    m_returnMemory.setInterval(1s);
    connect(&m_returnMemory, &QTimer::timeout, this, [] {
#ifdef __GLIBC__
        // The task captures nothing of the shell, so it can still run after the shell is gone.
        QThreadPool::globalInstance()->start([] { malloc_trim(0); });
#endif
    });
}

ShellController::~ShellController() {
    m_pullTimer.stop();
    m_returnMemory.stop();
    // The store is a child of this object, so the QObject destructor deletes it after this call.
    if (m_events) m_events->dispose();
}

// The context is stored before _create runs because _create reads it. Passing null before the
// first real context changes nothing, and after _create a different value is ignored.
void ShellController::setContext(AppContext *context) {
    if (m_context == context) return;
    if (m_created) return; // a shell belongs to one signed-in area
    m_context = context;
    emit contextChanged();
    if (m_context) _create();
}

void ShellController::setHost(PageHost *host) {
    if (m_host == host) return;
    m_host = host;
    emit hostChanged();
}

void ShellController::setWindow(QQuickWindow *window) {
    if (m_window == window) return;
    if (m_window) disconnect(m_window, &QQuickWindow::frameSwapped, this, nullptr);
    m_window = window;
    _watchFirstFrame(window);
    emit windowChanged();
}

// The scene graph may swap frames on its own thread: the call is queued.
void ShellController::_watchFirstFrame(QQuickWindow *window) {
    if (!window || m_firstFrameDone) return;
    connect(window, &QQuickWindow::frameSwapped, this, &ShellController::firstFrame,
            Qt::ConnectionType(Qt::QueuedConnection | Qt::UniqueConnection));
}

void ShellController::_create() {
    m_created = true;
    Catalog *catalog = m_context->catalog();
    ProfileStore *profiles = m_context->profiles();
    RemoteConfig *config = m_context->remoteConfig();
    Session *session = m_context->session();
    m_events = new EventsStore(catalog, m_context->panelBaseUrl(), this);

    // The first build already sees the filtered catalogue, without a
    // notification while the shell is being made.
    catalog->setKidRules(_kidRules(), false);
    m_entries = entriesFor(profiles->kid());
    m_visited.insert(m_nav->current()); // Home is built at once

    // Qt calls slots in connection order, so on a profile change the catalogue is filtered and a
    // page not meant for kids is left before _followProfile rebuilds the sidebar.
    connect(profiles, &ProfileStore::changed, this, &ShellController::_applyKid);
    connect(profiles, &ProfileStore::changed, this, &ShellController::_followProfile);
    connect(config, &RemoteConfig::changed, this, &ShellController::_applyKid);
    // The returned task is dropped on purpose: a QCoro task starts at once and runs on without its
    // handle.
    connect(config, &RemoteConfig::changed, this, [this] { _checkUpdate(); });
    connect(m_nav, &ShellNav::changed, this, &ShellController::_onNav);
    connect(session, &Session::changed, this, &ShellController::_checkExpiry);
    connect(catalog, &Catalog::changed, this, &ShellController::contentChanged);

    connect(&m_pullTimer, &QTimer::timeout, this, &ShellController::_pull);
    m_pullTimer.start();

    // Bindings read before this point hold the fallback values; these signals make them read
    // again, now that everything is connected.
    emit eventsChanged();
    emit entriesChanged();
    emit visitedChanged();
    emit contentChanged();
    emit profileChanged();
}

void ShellController::firstFrame() {
    // A frame drawn before the context arrives is ignored but the connection stays, so a later
    // frame can start the duties. Calls are queued, so more than one may arrive before the
    // disconnect; the flag stops the extras.
    if (!m_created || m_firstFrameDone) return;
    m_firstFrameDone = true;
    if (m_window) disconnect(m_window, &QQuickWindow::frameSwapped, this, nullptr);
    _checkExpiry();
    _checkUpdate();
    _pull();
}

std::optional<KidRules> ShellController::_kidRules() const {
    if (!m_context || !m_context->profiles()->kid()) return std::nullopt;
    return KidRules::fromConfig(m_context->remoteConfig()->infantil());
}

void ShellController::_applyKid() {
    if (!m_context) return;
    m_context->catalog()->setKidRules(_kidRules(), true);
    // A kids profile that becomes active on page 2 or 6 is sent Home, as its sidebar has no slot
    // for them; on page 7 it stays.
    if (m_context->profiles()->kid() && !sections()[size_t(m_nav->current())].forKids) m_nav->go(0);
}

void ShellController::_followProfile() {
    const QList<Entry> entries = entriesFor(profileKid());
    // Comparing first spares the sidebar a rebuild when only the name, colour or avatar changed;
    // profileChanged goes out either way.
    if (entries != m_entries) {
        m_entries = entries;
        emit entriesChanged();
    }
    emit profileChanged();
}

void ShellController::_onNav() {
    const int page = m_nav->current();
    // Pages are added on their first visit and not removed, so this branch runs at most once per
    // page. It comes before navChanged so that the new page is already in the visited list when
    // the current one changes.
    if (!m_visited.contains(page)) {
        m_visited.insert(page);
        emit visitedChanged();
    }
    emit navChanged();
    // Starting a running timer restarts it, so flipping quickly through pages leads to one trim, a
    // second after the last change.
    m_returnMemory.start();
    if (page == 0 && m_context) {
        // Coming back Home brings the viewing data and the account up to date.
        _pull();
        m_context->session()->refreshInfo();
    }
}

void ShellController::_pull() {
    if (m_context) m_context->profiles()->pull();
}

void ShellController::_checkExpiry() {
    if (m_expiryHandled || !m_context) return;
    // Without account data the flag stays unset, so the next Session::changed tries again. Once
    // there is data, the flag limits the notice to one attempt per shell.
    if (!m_context->session()->userInfo()) return;
    m_expiryHandled = true;
    _showExpiry();
}

QCoro::Task<> ShellController::_showExpiry() {
    QPointer<ShellController> self(this);
    // A copy held in the coroutine frame, so it stays valid if the session's data changes while
    // the notice is awaited.
    const UserInfo info = *m_context->session()->userInfo();
    // The notice goes with the signed-in area that asked for it (a sign-out takes it along).
    QCoro::Task<std::optional<ExpiryNotice::Notice>> showing =
        ExpiryNotice::maybeShow(m_host ? m_host->presenter(PageHost::Expiry) : ExpiryNotice::Present(), info,
                                m_context->remoteConfig(), m_context->preferences());
    const std::optional<ExpiryNotice::Notice> shown = co_await std::move(showing);
    if (!self) co_return;
    emit expiryChecked(shown ? shown->title : QString());
}

QCoro::Task<> ShellController::_checkUpdate() {
    if (m_updateDialogOpen || !m_context) co_return;
    QPointer<ShellController> self(this);
    QCoro::Task<std::optional<UpdateInfo>> check =
        Updater::check(Updater::manifest(m_context->remoteConfig()->data()), m_context->panelBaseUrl());
    const std::optional<UpdateInfo> info = co_await std::move(check);
    // Each configuration change starts a check, so several can be waiting at once. The first to
    // find an offer sets the flag; one that finishes while that dialog is open drops its result.
    if (!self || !info || m_updateDialogOpen) co_return;
    m_updateDialogOpen = true;
    emit updateOffered(info->versionName);
    QCoro::Task<> dialog =
        UpdateDialog::show(m_host ? m_host->presenter(PageHost::Update) : UpdateDialog::Present(), *info);
    co_await std::move(dialog);
    if (!self) co_return;
    m_updateDialogOpen = false;
}

// A slot is a position in m_entries, not a page number: with all nine entries, slot 2 goes to page
// 7, slot 4 opens the multi-screen and slot 5 goes to page 3.
void ShellController::activate(int slot) {
    if (slot < 0 || slot >= m_entries.size()) return;
    const Entry &entry = m_entries.at(slot);
    if (entry.kind == Entry::SectionEntry) {
        m_nav->go(entry.index);
    } else {
        // The grid opens over the first page: a Live TV preview underneath
        // stops, so it does not play a fifth stream.
        m_nav->go(0);
        if (m_host) m_host->open(PageHost::Multi);
        emit multiScreenRequested();
    }
}

void ShellController::openProfiles() {
    if (m_host) m_host->open(PageHost::Profiles, {{QStringLiteral("overShell"), true}});
}

void ShellController::playEvent(const QVariant &event) {
    if (!m_context || m_playingEvent || !event.canConvert<EventItem>()) return;
    std::optional<QCoro::Task<>> player = EventsController::playEvent(
        m_host, Playback::storesOf(m_context), *m_context->catalog(), event.value<EventItem>());
    if (!player) {
        emit message(EventsController::goneText);
        return;
    }
    // Set before _playing starts: the task may finish without suspending and clear the flag, and
    // setting it afterwards would then block later events.
    m_playingEvent = true;
    detach(_playing(std::move(*player)));
}

QCoro::Task<> ShellController::_playing(QCoro::Task<> player) {
    QPointer<ShellController> self(this);
    // A failure in the player is swallowed so that the flag is still cleared and another event can
    // be played.
    try {
        co_await player;
    } catch (...) {
    }
    if (self) m_playingEvent = false;
}

void ShellController::retry() {
    if (!m_context) return;
    Catalog *catalog = m_context->catalog();
    catalog->reset();
    catalog->ensureLoaded();
}

QVariantList ShellController::sectionList() const {
    QVariantList out;
    for (const Section &s : sections())
        out.append(QVariantMap{{QStringLiteral("index"), s.index},
                               {QStringLiteral("label"), QString::fromUtf8(s.label)},
                               {QStringLiteral("icon"), QString::fromUtf8(s.icon)}});
    return out;
}

QVariantList ShellController::entries() const {
    QVariantList out;
    // The order must stay that of m_entries, since a position in this list is the slot that
    // activate expects.
    for (const Entry &e : m_entries)
        out.append(QVariantMap{{QStringLiteral("index"), e.index},
                               {QStringLiteral("multi"), e.kind == Entry::MultiScreenEntry},
                               {QStringLiteral("label"), e.label},
                               {QStringLiteral("icon"), e.icon}});
    return out;
}

QVariantList ShellController::visitedList() const {
    QVariantList out;
    // Counting through the page numbers gives an ascending list; the QSet itself has no defined
    // order.
    for (int i = 0; i < ShellNav::pageCount; ++i)
        if (m_visited.contains(i)) out.append(i);
    return out;
}

ShellController::ContentState ShellController::contentState() const {
    if (!m_context) return Loading;
    switch (m_context->catalog()->status()) {
    case CatalogStatus::ready:
        return Pages;
    case CatalogStatus::error:
        return Error;
    // Any status other than ready or error counts as loading.
    default:
        return Loading;
    }
}

QString ShellController::loadingText() const {
    const QString text = m_context ? m_context->catalog()->progressText() : QString();
    return text.isEmpty() ? defaultLoadingText : text;
}

QString ShellController::errorText() const {
    return m_context ? m_context->catalog()->errorText() : QString();
}

bool ShellController::refreshing() const {
    return m_context && m_context->catalog()->refreshing();
}

bool ShellController::hasProfile() const {
    // An id of 0 or below means that no profile is set.
    return m_context && m_context->profiles()->id() > 0;
}

QString ShellController::profileName() const {
    return m_context ? m_context->profiles()->name() : QString();
}

QString ShellController::profileColor() const {
    return m_context ? m_context->profiles()->color() : QString();
}

QString ShellController::profileAvatar() const {
    return m_context ? m_context->profiles()->avatarImage() : QString();
}

bool ShellController::profileKid() const {
    return m_context && m_context->profiles()->kid();
}
