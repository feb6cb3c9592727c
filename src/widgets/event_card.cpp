#include "widgets/event_card.h"

QString EventCard::_hour(const QString &time) {
    const QStringList parts = time.split(QLatin1Char(':'));
    if (parts.size() != 2) return time;
    bool ok = false;
    const int h = parts.at(0).trimmed().toInt(&ok);
    const int hour = ok ? h : 0;
    int h12 = ((hour % 12) + 12) % 12;
    if (h12 == 0) h12 = 12;
    return QString::number(h12) + QLatin1Char(':') + parts.at(1) +
           (hour > 11 ? QStringLiteral(" PM") : QStringLiteral(" AM"));
}

bool EventCard::showsScore(const EventItem &event) {
    return event.score && !event.state.startsWith(QLatin1String("pre"));
}

QString EventCard::middleText(const EventItem &event) {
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
