/*
 * Runs the profile picker: it loads the profile list, selects a profile or passes its index on for
 * editing, and supplies the page's texts. Loading and selecting are coroutines on the context's
 * profile store that report back through stateChanged, toast and closeRequested. Without a context
 * neither does anything.
 */
#include "screens/profiles_screen.h"

#include "core/profiles.h"
#include "core/session.h"
#include "core/xtream.h"

namespace {
// Cuts only the first "Exception: ", wherever it stands: "Login Exception: timeout" becomes "Login
// timeout".
QString withoutExceptionPrefix(QString text) {
    const QString prefix = QString::fromUtf8("Exception: ");
    const qsizetype at = text.indexOf(prefix);
    if (at >= 0) text.remove(at, prefix.size());
    return text;
}
} // namespace

ProfilesController::ProfilesController(QObject *parent) : QObject(parent) {}

void ProfilesController::setContext(AppContext *context) {
    if (m_context == context) return;
    m_context = context;
    emit contextChanged();
}

QString ProfilesController::title() const {
    return m_manage ? QStringLiteral("Administrar perfiles") : QStringLiteral("¿Quién está viendo?");
}

QString ProfilesController::footnote() const {
    if (!m_context || m_context->session()->user().isEmpty()) return QString();
    return QStringLiteral("Perfiles de la línea: ") + m_context->session()->user() + QStringLiteral("  ·  ") +
           Xtream::hostOf(m_context->session()->dns()) +
           QStringLiteral("\nUsa la misma línea en tus otros equipos para ver tus perfiles.");
}

// The task is dropped here; a QCoro coroutine starts at once and still runs to its end.
void ProfilesController::load() { _load(); }
void ProfilesController::choose(int index) { _choose(index); }

void ProfilesController::toggleManage() {
    m_manage = !m_manage;
    emit stateChanged();
}

void ProfilesController::skip() {
    if (m_context) m_context->profiles()->skip();
}

QCoro::Task<> ProfilesController::_load() {
    if (!m_context) co_return;
    // This object may be destroyed during the wait. self is then null, and no member may be
    // touched after the co_await.
    QPointer<ProfilesController> self(this);
    m_loading = true;
    m_error.clear();
    emit stateChanged();
    QString failure;
    try {
        co_await m_context->profiles()->loadProfiles();
    } catch (const std::exception &e) {
        failure = withoutExceptionPrefix(QString::fromUtf8(e.what()));
    }
    if (!self) co_return;
    m_error = failure;
    m_loading = false;
    emit stateChanged();
}

QCoro::Task<> ProfilesController::_choose(int index) {
    if (m_busy || !m_context) co_return;
    ProfileStore *store = m_context->profiles();
    if (index < 0 || index >= store->profiles().size()) co_return;
    if (m_manage) {
        emit editRequested(index);
        co_return;
    }
    // A copy, because the store's list may change while select is awaited.
    const Profile profile = store->profiles().at(index);
    QPointer<ProfilesController> self(this);
    m_busy = true;
    emit stateChanged();
    QString failure;
    try {
        co_await store->select(profile);
    } catch (const std::exception &e) {
        failure = withoutExceptionPrefix(QString::fromUtf8(e.what()));
    }
    if (!self) co_return;
    m_busy = false;
    emit stateChanged();
    // A failure keeps the page open and shows the message; success closes it only when m_overShell
    // is set.
    if (!failure.isEmpty()) emit toast(failure);
    else if (m_overShell) emit closeRequested();
}
