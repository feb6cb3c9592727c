#pragma once
// Root: which top-level page is visible: the splash (at least 1900 ms once
// per run, and while the session is still loading), the login screen or the
// signed-in area.

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

#include "core/export.h"
#include "core/session.h"

class MIRAVO_EXPORT RootController : public QObject {
    Q_MOC_INCLUDE("core/session.h")
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(Session *session READ session WRITE setSession NOTIFY sessionChanged)
    Q_PROPERTY(bool splashDone READ splashDone NOTIFY screenChanged)
    Q_PROPERTY(Screen screen READ screen NOTIFY screenChanged)

public:
    enum Screen { Splash, Login, SignedIn };
    Q_ENUM(Screen)

    static inline int splashMinimumMs = 1900; // tests shorten it

    explicit RootController(QObject *parent = nullptr);

    Session *session() const { return m_session; }
    void setSession(Session *session);
    bool splashDone() const { return m_splashDone; }
    Screen screen() const { return m_screen; }

signals:
    void sessionChanged();
    void screenChanged();

private:
    void rebuild();

    QPointer<Session> m_session;
    bool m_splashDone = false;
    Screen m_screen = Splash;
    QTimer m_splashTimer;
};
