/*
 * Drives the page where a profile is chosen, added, edited or deleted, with the profile store
 * doing the actual work. While a kids profile is selected, choosing another one, adding, or
 * entering manage mode first goes through ask(), and pinAnswered() resumes the parked action. The
 * coroutines share one pattern: set a flag, emit stateChanged(), await the store, then clear the
 * flag and report the failure text. m_busy keeps a selection and an edit from running at the same
 * time.
 */
#include "screens/profiles_controller.h"

#include "core/profile_store.h"
#include "core/session.h"
#include "core/xtream.h"
#include "screens/profile_editor.h"
#include "widgets/kid_pin_prompt.h"

namespace {
// Cuts the first "Exception: " wherever it stands, not just at the start: "Load Exception:
// timeout" becomes "Load timeout".
QString withoutExceptionPrefix(QString text) {
    const QString prefix = QString::fromUtf8("Exception: ");
    const qsizetype at = text.indexOf(prefix);
    if (at >= 0) text.remove(at, prefix.size());
    return text;
}
} // namespace

ProfilesController::ProfilesController(QObject *parent)
    : QObject(parent), m_pinPrompt(new KidPinPrompt(this)) {}

void ProfilesController::setContext(AppContext *context) {
    if (m_context == context) return;
    m_context = context;
    m_pinPrompt->setContext(context);
    emit contextChanged();
}

QString ProfilesController::title() const {
    return m_manage ? QStringLiteral("Administrar perfiles") : QStringLiteral("¿Quién está viendo?");
}

QString ProfilesController::footnote() const {
    if (m_context && m_context->session()->lineKind() == Session::playlistLine) return localNote;
    if (!m_context || m_context->session()->user().isEmpty()) return QString();
    return QStringLiteral("Perfiles de la línea: ") + m_context->session()->user() + QStringLiteral("  ·  ") +
           Xtream::hostOf(m_context->session()->dns()) +
           QStringLiteral("\nUsa la misma línea en tus otros equipos para ver tus perfiles.");
}

void ProfilesController::load() {
    _load();
}
void ProfilesController::skip() {
    if (m_context) m_context->profiles()->skip();
}

bool ProfilesController::selectedIsKid() const {
    return m_context && m_context->profiles()->kid();
}

// One action can wait at a time; a second call replaces the first. The index is -1 for actions
// that concern no profile.
void ProfilesController::ask(Pending action, int index, const QString &message) {
    m_pending = action;
    m_pendingIndex = index;
    emit pinRequested(message);
}

void ProfilesController::pinAnswered(bool ok) {
    // The parked action is copied and cleared before it runs, so a repeated answer finds nothing
    // to do, and a refused PIN drops the action too.
    const std::optional<Pending> action = m_pending;
    const int index = m_pendingIndex;
    m_pending.reset();
    m_pendingIndex = -1;
    if (!ok || !action) return;
    switch (*action) {
    case Pending::Choose:
        // _choose() checks the index and m_busy again, since the store may have changed while the
        // PIN was being asked.
        _choose(index);
        break;
    case Pending::Add:
        emit editRequested(-1);
        break;
    case Pending::Manage:
        toggleNow();
        break;
    }
}

void ProfilesController::choose(int index) {
    if (m_busy || !m_context) return;
    ProfileStore *store = m_context->profiles();
    if (index < 0 || index >= store->profiles().size()) return;
    // In manage mode a click edits the profile instead of selecting it. No PIN is asked here
    // because toggleManage() asked for it on the way in.
    if (m_manage) {
        emit editRequested(index);
        return;
    }
    // Choosing the kids profile that is already selected needs no PIN, as it does not leave it.
    if (selectedIsKid() && store->profiles().at(index).id != store->id()) {
        ask(Pending::Choose, index, KidPinPrompt::defaultMessage);
        return;
    }
    _choose(index);
}

void ProfilesController::add() {
    if (m_busy || !m_context) return;
    if (selectedIsKid()) {
        ask(Pending::Add, -1, pinToAdd);
        return;
    }
    emit editRequested(-1);
}

void ProfilesController::toggleManage() {
    if (m_busy) return;
    // The PIN guards entering manage mode; leaving it is free.
    if (!m_manage && selectedIsKid()) {
        ask(Pending::Manage, -1, pinToManage);
        return;
    }
    toggleNow();
}

void ProfilesController::toggleNow() {
    m_manage = !m_manage;
    emit stateChanged();
}

int ProfilesController::focusIndex() const {
    if (!m_context) return 0;
    const ProfileStore *store = m_context->profiles();
    const auto &profiles = store->profiles();
    // A store id of 0 counts as no selection, so the focus falls back to the first profile.
    for (qsizetype i = 0; i < profiles.size(); ++i)
        if (store->id() != 0 && profiles.at(i).id == store->id()) return int(i);
    return 0;
}

QStringList ProfilesController::editorColors() const {
    // A panel that sends no colours leaves the built-in ones.
    if (!m_context || m_context->profiles()->colors().isEmpty()) return ProfileStore::defaultColors();
    return m_context->profiles()->colors();
}

QString ProfilesController::defaultColor() const {
    const QStringList colors = editorColors();
    const qsizetype count = m_context ? m_context->profiles()->profiles().size() : 0;
    // A new profile gets the next colour in turn: with 3 colours and 4 profiles, 4 % 3 picks index
    // 1. The list must not be empty, or the modulo divides by zero.
    return colors.at(count % colors.size());
}

bool ProfilesController::canDelete(int index) const {
    if (!m_context) return false;
    const qsizetype count = m_context->profiles()->profiles().size();
    // The last remaining profile cannot be deleted, and neither can a new one, whose index is -1.
    return index >= 0 && index < count && count > 1;
}

void ProfilesController::setUpEditor(ProfileEditor *editor, int index) const {
    if (!editor) return;
    // The map stays empty for -1 or an index out of range, which begin() takes as a new profile.
    QVariantMap profile;
    if (m_context && index >= 0 && index < m_context->profiles()->profiles().size()) {
        const Profile &p = m_context->profiles()->profiles().at(index);
        profile = {{QStringLiteral("name"), p.name},
                   {QStringLiteral("color"), p.color},
                   {QStringLiteral("avatar"), p.avatar},
                   {QStringLiteral("kid"), p.kid}};
    }
    editor->begin(profile, editorColors(), defaultColor(), canDelete(index));
}

void ProfilesController::applyEdit(int index, const QVariantMap &result) {
    _applyEdit(index, result);
}

QCoro::Task<> ProfilesController::_load() {
    if (!m_context) co_return;
    // The page can be destroyed while the store is awaited. The guard lives in the coroutine's
    // frame, so it can be tested afterwards without touching the object.
    QPointer<ProfilesController> self(this);
    m_loading = true;
    m_error.clear();
    emit stateChanged();
    QString failure;
    try {
        co_await m_context->profiles()->loadProfiles();
    } catch (const std::exception &e) {
        // The text goes to a local first, because members may not be touched until the guard has
        // been checked.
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
    // A copy, since a reference into the store's list could dangle if the list changes during the
    // await.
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
    // A failed selection keeps the page open with a toast; a successful one closes it if it lies
    // over the shell.
    if (!failure.isEmpty())
        emit toast(failure);
    else if (m_overShell)
        emit closeRequested();
}

QCoro::Task<> ProfilesController::_applyEdit(int index, QVariantMap map) {
    if (m_busy || !m_context) co_return;
    ProfileStore *store = m_context->profiles();
    // Left empty for a negative index, which means creating. An index past the end is dropped
    // rather than taken as a new profile.
    std::optional<Profile> profile;
    if (index >= 0) {
        if (index >= store->profiles().size()) co_return;
        profile = store->profiles().at(index);
    }
    const ProfileEditor::Result result = ProfileEditor::Result::fromMap(map);
    // Deleting needs an existing profile; the dereference in the delete call below relies on this
    // check.
    if (result.remove && !profile) co_return;
    // A blank name is refused here as well as in the editor, because the map may come from another
    // caller. Deletion does not need a name.
    if (!result.remove && result.name.isEmpty()) co_return;
    QPointer<ProfilesController> self(this);
    m_busy = true;
    emit stateChanged();
    QString failure;
    try {
        if (result.remove)
            co_await store->deleteProfile(profile->id);
        else if (!profile)
            co_await store->createProfile(result.name, result.color, result.avatar, result.kid);
        else
            co_await store->updateProfile(profile->id, result.name, result.color, result.avatar, result.kid);
    } catch (const std::exception &e) {
        failure = withoutExceptionPrefix(QString::fromUtf8(e.what()));
    }
    if (!self) co_return;
    m_busy = false;
    emit stateChanged();
    if (!failure.isEmpty()) emit toast(failure);
}
