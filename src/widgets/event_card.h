#pragma once
// What an event card shows, decided here so that the Home row and the
// events page draw the same card and tests can reach every rule. QML reads
// these as the `EventCardRules` singleton; EventCard.qml only draws.

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include "core/events.h"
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
