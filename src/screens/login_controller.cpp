#include "screens/login_controller.h"

#include "core/remote_config.h"
#include "core/session.h"
#include "widgets/notices.h"

LoginController::LoginController(QObject *parent) : QObject(parent) {}

void LoginController::setContext(AppContext *context) {
    if (m_context == context) return;
    if (m_context) {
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

QCoro::Task<> LoginController::submitAsync(QString user, QString password, QString server) {
    if (m_busy || !m_context) co_return;
    if (user.trimmed().isEmpty() || password.isEmpty()) {
        m_error = emptyFields;
        emit stateChanged();
        co_return;
    }
    m_busy = true;
    m_error.clear();
    emit stateChanged();

    QPointer<LoginController> self(this);
    m_context->prepareForLogin();
    const QString address = needsServerField() ? server : QString();
    QString failure;
    try {
        co_await m_context->session()->login(user, password, address);
    } catch (const XtreamException &e) {
        failure = e.message();
    } catch (const std::exception &e) {
        failure = QString::fromUtf8(e.what());
    }
    if (!self) co_return;
    if (!failure.isEmpty()) {
        const QString prefix = QString::fromUtf8("Exception: ");
        const qsizetype at = failure.indexOf(prefix);
        if (at >= 0) failure.remove(at, prefix.size());
        m_error = failure;
    }
    m_busy = false;
    emit stateChanged();
}

void LoginController::openSupportChat() {
    openWhatsApp(phone(), supportMessage);
}
