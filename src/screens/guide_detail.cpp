/*
 * Picks a programme's buttons and note, and holds what the panel currently shows. The static
 * functions work from their arguments alone, so their results can be prepared before anything is
 * shown. show() replaces the whole content; setDescription(), setBusy() and setGone() then change
 * parts of it. The fields are set before changed() is emitted, because that one signal makes every
 * property be read again.
 */
#include "screens/guide_detail.h"

#include <QVariantMap>

QList<GuideDetail::Action> GuideDetail::actionsFor(Airing airing, bool inArchive,
                                                   std::optional<qint64> resumeMs) {
    switch (airing) {
    case Airing::onAir:
        if (inArchive)
            return {{live, QStringLiteral("Ver ahora")}, {fromStart, QStringLiteral("Desde el inicio")}};
        return {{live, QStringLiteral("Ver ahora")}};
    case Airing::past:
        if (!inArchive) return {{live, QStringLiteral("Ver en vivo")}};
        // A missing or zero position means there is nothing to continue, so only "Ver" is offered.
        if (resumeMs && *resumeMs > 0)
            return {{resume, resumeText(*resumeMs)}, {watch, QStringLiteral("Ver")}};
        return {{watch, QStringLiteral("Ver")}};
    case Airing::future:
        break;
    }
    return {{live, QStringLiteral("Ver en vivo")}};
}

QString GuideDetail::pastNote(bool inArchive, int archiveDays) {
    if (inArchive) return QString();
    return archiveDays > 0 ? outsideText : noArchiveText;
}

QString GuideDetail::resumeText(qint64 resumeMs) {
    // The division truncates: 750000 ms gives 12, while 20000 ms gives 0 and is raised to 1.
    const qint64 minutes = std::max<qint64>(1, resumeMs / 60000);
    return QStringLiteral("Continuar (%1 min)").arg(minutes);
}

QVariantList GuideDetail::actions() const {
    QVariantList out;
    for (const Action &a : m_actions)
        out.append(QVariantMap{{QStringLiteral("id"), a.id}, {QStringLiteral("text"), a.text}});
    return out;
}

void GuideDetail::show(const Content &content) {
    m_open = true;
    m_title = content.title;
    m_channelName = content.channelName;
    m_when = content.when;
    m_length = content.length;
    m_note = content.note;
    m_onAir = content.onAir;
    m_archive = content.archive;
    m_actions = content.actions;
    // Content carries no description, so the previous programme's text must go until
    // setDescription() brings the new one.
    m_description.clear();
    m_descriptionLoading = content.descriptionLoading;
    m_busy = false;
    emit changed();
}

void GuideDetail::setDescription(const QString &text) {
    m_description = text;
    m_descriptionLoading = false;
    emit changed();
}

void GuideDetail::setBusy(bool busy) {
    if (m_busy == busy) return;
    m_busy = busy;
    emit changed();
}

void GuideDetail::setGone() {
    m_note = goneText;
    m_archive = false;
    m_actions = {{live, QStringLiteral("Ver en vivo")}};
    m_busy = false;
    emit changed();
}

void GuideDetail::close() {
    if (!m_open) return;
    m_open = false;
    m_busy = false;
    emit changed();
}
