/*
 * Holds the state of a PIN prompt and checks entries through KidRules, reporting the outcome by
 * signals as well as the return value.
 */
#include "widgets/kid_pin_prompt.h"

#include "core/app_context.h"
#include "core/kid_rules.h"
#include "core/remote_config.h"

KidPinPrompt::KidPinPrompt(QObject *parent) : QObject(parent) {}

void KidPinPrompt::setContext(AppContext *context) {
    if (m_context == context) return;
    m_context = context;
    emit contextChanged();
}

void KidPinPrompt::setMessage(const QString &message) {
    // Substituted before the comparison, so clearing a message that is already the default emits
    // nothing.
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
    Json block = Json::object();
    // A block given through setBlock wins over the remote configuration; with neither, the check
    // gets an empty object.
    if (m_hasBlock)
        block = m_block;
    else if (m_context)
        block = m_context->remoteConfig()->infantil();
    if (KidRules::pinOk(entry, block)) {
        reset();
        emit accepted();
        return true;
    }
    // Signalled on each wrong entry, even when the same error is already showing.
    m_error = wrongPin;
    emit errorChanged();
    emit clearEntry();
    return false;
}
