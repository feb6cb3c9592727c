#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QObject>

#include "host_keep_awake.h"

// The screen saver answers Inhibit with a cookie that UnInhibit gives back.
// Calls go out without waiting, so a slow or missing service never stalls
// the interface. Playback may stop before the cookie arrives: the hold is
// then given back as soon as it does.
struct HostKeepAwake::Hold : QObject {
    bool wanted = false;
    bool asking = false; // an Inhibit call is on its way
    uint cookie = 0;
    bool held = false;

    static QDBusMessage call(const QString &method) {
        return QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.ScreenSaver"),
                                              QStringLiteral("/org/freedesktop/ScreenSaver"),
                                              QStringLiteral("org.freedesktop.ScreenSaver"), method);
    }

    void release() {
        QDBusMessage message = call(QStringLiteral("UnInhibit"));
        message << cookie;
        QDBusConnection::sessionBus().send(message);
        held = false;
        cookie = 0;
    }

    void apply() {
        if (!wanted && held) release();
        if (!wanted || held || asking) return;
        QDBusMessage message = call(QStringLiteral("Inhibit"));
        message << QStringLiteral("Miravo TV") << QStringLiteral("Reproduciendo vídeo");
        asking = true;
        auto *watcher = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(message), this);
        connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *w) {
            w->deleteLater();
            asking = false;
            const QDBusPendingReply<uint> reply = *w;
            // Without a screen saver there is nothing to hold off; the next
            // start of playback asks again.
            if (reply.isError()) return;
            cookie = reply.value();
            held = true;
            if (!wanted) release();
        });
    }
};

HostKeepAwake::HostKeepAwake() : m_hold(std::make_unique<Hold>()) {}

// The screen saver also drops the holds of a client that leaves the bus.
HostKeepAwake::~HostKeepAwake() {
    if (m_hold->held) m_hold->release();
}

void HostKeepAwake::setEnabled(bool on) {
    m_hold->wanted = on;
    m_hold->apply();
}
