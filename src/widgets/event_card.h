#pragma once
// What an event card shows, decided here so that the Home row and the
// events page draw the same card and tests can reach every rule. QML reads
// these as the `EventCardRules` singleton; EventCard.qml only draws.

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <chrono>

#include "core/events_store.h"
#include "core/export.h"

class MIRAVO_EXPORT EventCard : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(EventCardRules)
    QML_SINGLETON

public:
    using QObject::QObject;

    // "20:30" as "8:30 PM", "00:15" as "12:15 AM"; a text that is not two
    // parts around one ":" comes back unchanged.
    Q_INVOKABLE static QString _hour(const QString &time);
    // The score replaces the start time once the event has one and is no
    // longer "pre…".
    Q_INVOKABLE static bool showsScore(const EventItem &event);
    // The middle column: "2 - 1", or the start time, or "vs" without one.
    Q_INVOKABLE static QString middleText(const EventItem &event);
    // The live detail under it (the minute of play), only while under way.
    Q_INVOKABLE static QString detailText(const EventItem &event);
    // The league name, or "Evento" when there is none.
    Q_INVOKABLE static QString leagueText(const EventItem &event);
    // "EN VIVO", "FINAL" or "PRÓXIMO".
    Q_INVOKABLE static QString badgeText(const QString &state);
};

// The beat of the live marker's dot: `lit` flips twice a second while the
// beat runs, and every running beat flips in the same tick, so any number of
// live cards on screen cost two frames a second together. A beat that does
// not run (its dot hidden, or its window in the background) stays lit and
// holds no timer; with no beat running the shared clock stops.
class MIRAVO_EXPORT PulseBeat : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool running READ running WRITE setRunning NOTIFY runningChanged)
    Q_PROPERTY(bool lit READ lit NOTIFY litChanged)

public:
    static constexpr std::chrono::milliseconds step{500};

    explicit PulseBeat(QObject *parent = nullptr);
    ~PulseBeat() override;

    bool running() const { return m_running; }
    void setRunning(bool running);
    bool lit() const;

    // Whether the shared clock is ticking (some beat runs).
    static bool ticking();

signals:
    void runningChanged();
    void litChanged();

private:
    bool m_running = false;
};
