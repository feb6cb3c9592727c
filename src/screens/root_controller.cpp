#include "screens/root_controller.h"

#include <QLoggingCategory>

#include "core/session.h"

// Off unless asked for (QT_LOGGING_RULES="miravo.root.info=true"): lets a
// check of an installed program see which screen it reached.
namespace {
Q_LOGGING_CATEGORY(lcRoot, "miravo.root", QtWarningMsg)
}

RootController::RootController(QObject *parent) : QObject(parent) {
    m_splashTimer.setSingleShot(true);
    // The timer belongs to this object: if the root is gone, it never fires.
    connect(&m_splashTimer, &QTimer::timeout, this, [this] {
        m_splashDone = true;
        rebuild();
    });
    m_splashTimer.start(splashMinimumMs);
}

void RootController::setSession(Session *session) {
    if (m_session == session) return;
    if (m_session) disconnect(m_session, nullptr, this, nullptr);
    m_session = session;
    if (m_session) {
        // Only a change of state matters here; other session changes do not
        // rebuild the root.
        connect(m_session, &Session::changed, this, [this, last = m_session->state()]() mutable {
            if (m_session->state() == last) return;
            last = m_session->state();
            rebuild();
        });
    }
    emit sessionChanged();
    rebuild();
}

void RootController::rebuild() {
    Screen next = Splash;
    if (m_splashDone && m_session && m_session->state() != Session::loading)
        next = m_session->state() == Session::loggedIn ? SignedIn : Login;
    if (next == m_screen) return;
    m_screen = next;
    static const char *const names[] = {"splash", "login", "signed-in"};
    qCInfo(lcRoot, "screen: %s", names[m_screen]);
    emit screenChanged();
}
