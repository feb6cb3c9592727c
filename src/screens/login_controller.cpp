/*
 * Runs the two ways of signing in, by user and password or by playlist address, and keeps the
 * state the login page shows. submit and submitPlaylist start coroutines that check the input,
 * call _begin, wait for the session and pass the failure text to _end, where an empty text means
 * success. Both share m_busy, so a sign-in of either kind keeps the other out until _end clears
 * it.
 */
#include "screens/login_controller.h"

#include "core/playlist_address.h"
#include "core/remote_config.h"
#include "core/session.h"
#include "widgets/notices.h"

LoginController::LoginController(QObject *parent) : QObject(parent) {}

void LoginController::setContext(AppContext *context) {
    if (m_context == context) return;
    if (m_context) {
        // The old context is let go before the pointer moves, or its session and configuration
        // would still raise configChanged here.
        disconnect(m_context->session(), nullptr, this, nullptr);
        disconnect(m_context->remoteConfig(), nullptr, this, nullptr);
    }
    m_context = context;
    if (m_context) {
        connect(m_context->session(), &Session::addressChanged, this, &LoginController::configChanged);
        connect(m_context->remoteConfig(), &RemoteConfig::changed, this, &LoginController::configChanged);
    }
    emit contextChanged();
    emit configChanged();
}

void LoginController::setShowPassword(bool on) {
    if (on == m_showPassword) return;
    m_showPassword = on;
    emit stateChanged();
}

bool LoginController::needsServerField() const {
    return !m_context || m_context->session()->needsServerField();
}

QString LoginController::phone() const {
    return m_context ? m_context->remoteConfig()->phone() : QString();
}

void LoginController::submit(const QString &user, const QString &password, const QString &server) {
    submitAsync(user, password, server);
}

void LoginController::setPlaylistMode(bool on) {
    // Refused while a sign-in runs, so its error cannot turn up under the other form.
    if (on == m_playlistMode || m_busy) return;
    m_playlistMode = on;
    m_error.clear();
    emit stateChanged();
}

void LoginController::submitPlaylist(const QString &address) {
    submitPlaylistAsync(address);
}

QString LoginController::addressNote(const QString &address) const {
    return PlaylistAddress::xtreamLine(address) ? xtreamAddressNote : QString();
}

QString LoginController::pathOf(const QUrl &file) const {
    return file.isLocalFile() ? file.toLocalFile() : file.toString();
}

// Taken by value: the coroutine outlives submit, whose references may be gone after the first
// wait.
QCoro::Task<> LoginController::submitAsync(QString user, QString password, QString server) {
    if (m_busy || !m_context) co_return;
    // The user name is trimmed only for this test and goes on as typed; a password of spaces
    // counts as filled in.
    if (user.trimmed().isEmpty() || password.isEmpty()) {
        m_error = emptyFields;
        emit stateChanged();
        co_return;
    }
    // The controller may be destroyed during the request, so no member is touched after the wait
    // until this pointer has been tested.
    QPointer<LoginController> self(this);
    _begin();
    const QString address = needsServerField() ? server : QString();
    QString failure;
    try {
        co_await m_context->session()->login(user, password, address);
    } catch (const std::exception &e) {
        failure = failureText(e);
    }
    if (!self) co_return;
    _end(failure);
}

QCoro::Task<> LoginController::submitPlaylistAsync(QString address) {
    if (m_busy || !m_context) co_return;
    // What can be told without a request is told before anything changes.
    const QString problem =
        PlaylistAddress::xtreamLine(address) ? QString() : PlaylistAddress::problem(address);
    if (!problem.isEmpty()) {
        m_error = problem;
        emit stateChanged();
        co_return;
    }
    QPointer<LoginController> self(this);
    _begin();
    QString failure;
    try {
        co_await m_context->session()->loginPlaylist(address);
    } catch (const std::exception &e) {
        failure = failureText(e);
    }
    if (!self) co_return;
    _end(failure);
}

void LoginController::_begin() {
    m_busy = true;
    m_error.clear();
    emit stateChanged();
    m_context->prepareForLogin();
}

void LoginController::_end(QString failure) {
    // Cuts the first such prefix wherever it stands: "Exception: sin acceso" is shown as "sin
    // acceso". Text without it stays whole.
    const QString prefix = QString::fromUtf8("Exception: ");
    const qsizetype at = failure.indexOf(prefix);
    if (at >= 0) failure.remove(at, prefix.size());
    m_error = failure;
    m_busy = false;
    emit stateChanged();
}

QString LoginController::failureText(const std::exception &e) {
    if (const auto *x = dynamic_cast<const XtreamException *>(&e)) return x->message();
    return QString::fromUtf8(e.what());
}

void LoginController::openSupportChat() {
    openWhatsApp(phone(), supportMessage);
}
