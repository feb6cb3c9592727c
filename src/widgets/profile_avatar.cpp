/*
 * Works out the letter for an avatar and checks kids PIN entries. KidPinPrompt holds only the
 * prompt's state and reports each outcome by signals, leaving the view to close or to empty its
 * field.
 */
#include "widgets/profile_avatar.h"

#include <QTextBoundaryFinder>

#include "core/app_context.h"
#include "core/kids.h"
#include "core/remote_config.h"

QString avatarInitial(const QString &name) {
    const QString text = name.trimmed();
    if (text.isEmpty()) return QStringLiteral("?");
    // A letter followed by a combining accent is two QChars but one grapheme, so end is 2 and the
    // accent stays.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    const qsizetype end = finder.toNextBoundary();
    return text.left(end > 0 ? end : 1).toUpper();
}

KidPinPrompt::KidPinPrompt(QObject *parent) : QObject(parent) {}

void KidPinPrompt::setContext(AppContext *context) {
    if (m_context == context) return;
    m_context = context;
    emit contextChanged();
}

void KidPinPrompt::setMessage(const QString &message) {
    const QString text = message.isEmpty() ? defaultMessage : message;
    if (m_message == text) return;
    m_message = text;
    emit messageChanged();
}

void KidPinPrompt::reset() {
    if (m_error.isEmpty()) return;
    m_error.clear();
    emit errorChanged();
}

bool KidPinPrompt::submit(const QString &entry) {
    // A block given through setBlock() wins over the configuration; with neither, the rules get an
    // empty object.
    Json block = Json::object();
    if (m_hasBlock)
        block = m_block;
    else if (m_context)
        block = m_context->remoteConfig()->infantil();
    if (KidRules::pinOk(entry, block)) {
        reset();
        emit accepted();
        return true;
    }
    m_error = wrongPin;
    emit errorChanged();
    emit clearEntry();
    return false;
}
