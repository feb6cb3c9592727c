/*
 * Keeps one QTimer per id, made at the id's first start and reused after that; cancelling stops it
 * but keeps it for the next start.
 */
#include "core/player_timers.h"

QtPlayerTimers::~QtPlayerTimers() = default;

void QtPlayerTimers::start(int id, std::chrono::milliseconds after, std::function<void()> fire,
                           bool periodic) {
    QTimer *&t = m_timers[id];
    if (!t) {
        t = new QTimer(this);
    } else {
        t->stop();
        // Without this the earlier callback would run alongside the new one.
        t->disconnect();
    }
    t->setSingleShot(!periodic);
    t->setInterval(after);
    QObject::connect(t, &QTimer::timeout, this, std::move(fire));
    t->start();
}

void QtPlayerTimers::cancel(int id) {
    if (QTimer *t = m_timers.value(id)) t->stop();
}

bool QtPlayerTimers::isActive(int id) const {
    const QTimer *t = m_timers.value(id);
    return t && t->isActive();
}
