/*
 * Derives an event card's texts from the event's state, score and start time, and drives the
 * blinking dot of live cards. The text rules are stateless functions. The beats share one clock: a
 * beat joins it when it starts running and leaves when it stops or is destroyed, and the clock's
 * timer runs only while its set of beats is not empty.
 */
#include "widgets/event_card.h"

#include <QSet>
#include <QTimer>

QString EventCard::_hour(const QString &time) {
    const QStringList parts = time.split(QLatin1Char(':'));
    if (parts.size() != 2) return time;
    bool ok = false;
    const int h = parts.at(0).trimmed().toInt(&ok);
    // An hour that is not a number counts as 0, so it comes out as 12 AM.
    const int hour = ok ? h : 0;
    // The double remainder keeps a negative hour within 0..11. For 20 it gives 8, for 0 and 12 it
    // gives 0, shown as 12.
    int h12 = ((hour % 12) + 12) % 12;
    if (h12 == 0) h12 = 12;
    return QString::number(h12) + QLatin1Char(':') + parts.at(1) +
           (hour > 11 ? QStringLiteral(" PM") : QStringLiteral(" AM"));
}

bool EventCard::showsScore(const EventItem &event) {
    return event.score && !event.state.startsWith(QLatin1String("pre"));
}

QString EventCard::middleText(const EventItem &event) {
    // showsScore() has already established that there is a score to dereference.
    if (showsScore(event)) return event.score->first + QStringLiteral(" - ") + event.score->second;
    return event.time.isEmpty() ? QStringLiteral("vs") : _hour(event.time);
}

QString EventCard::detailText(const EventItem &event) {
    return event.isLive() ? event.detail : QString();
}

QString EventCard::leagueText(const EventItem &event) {
    const QString league = event.league.trimmed();
    return league.isEmpty() ? QStringLiteral("Evento") : league;
}

QString EventCard::badgeText(const QString &state) {
    if (state == QLatin1String("in")) return QStringLiteral("EN VIVO");
    if (state == QLatin1String("post")) return QStringLiteral("FINAL");
    return QStringLiteral("PRÓXIMO");
}

namespace {
// One timer for every running beat, so they all flip together.
struct PulseClock {
    QTimer timer;
    QSet<PulseBeat *> beats;
    bool lit = true;

    PulseClock() {
        timer.setInterval(PulseBeat::step);
        timer.setTimerType(Qt::CoarseTimer);
        QObject::connect(&timer, &QTimer::timeout, [this] {
            lit = !lit;
            // Iterates over a copy, because a litChanged handler may start or stop a beat and so
            // change the set.
            const QSet<PulseBeat *> now = beats;
            for (PulseBeat *beat : now)
                emit beat->litChanged();
        });
    }
    // Lives as long as the process; it is made by the first beat, on the
    // interface thread.
    static PulseClock &instance() {
        static auto *clock = new PulseClock;
        return *clock;
    }
    void join(PulseBeat *beat) {
        beats.insert(beat);
        if (!timer.isActive()) {
            // Only the first beat resets the phase; a later one takes up the current phase.
            lit = true;
            timer.start();
        }
    }
    void leave(PulseBeat *beat) {
        beats.remove(beat);
        if (beats.isEmpty()) timer.stop();
    }
};
} // namespace

PulseBeat::PulseBeat(QObject *parent) : QObject(parent) {}

PulseBeat::~PulseBeat() {
    // The clock holds plain pointers, so a running beat must leave before it goes.
    if (m_running) PulseClock::instance().leave(this);
}

void PulseBeat::setRunning(bool running) {
    if (running == m_running) return;
    const bool wasLit = lit();
    m_running = running;
    if (running)
        PulseClock::instance().join(this);
    else
        PulseClock::instance().leave(this);
    emit runningChanged();
    // Stopping in the dark half turns lit from false to true, which QML must hear about.
    if (lit() != wasLit) emit litChanged();
}

bool PulseBeat::lit() const {
    return !m_running || PulseClock::instance().lit;
}

bool PulseBeat::ticking() {
    return PulseClock::instance().timer.isActive();
}
