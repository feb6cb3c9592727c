/*
 * Starts the signed-in area once and mirrors the profile store's chosen flag, signalling only when
 * its value flips.
 */
#include "screens/signed_in_controller.h"

#include "core/profile_store.h"
#include "core/session.h"

SignedInController::SignedInController(QObject *parent) : QObject(parent) {}

void SignedInController::setContext(AppContext *context) {
    if (m_context == context) return;
    m_context = context;
    emit contextChanged();
}

void SignedInController::start() {
    if (m_started || !m_context) return;
    m_started = true;
    ProfileStore *profiles = m_context->profiles();
    // The area rebuilds only when the chosen flag changes.
    connect(profiles, &ProfileStore::changed, this, &SignedInController::followChosen);
    profiles->attach();
    m_ready = true;
    // Called directly so that chosen is settled before readyChanged goes out, even if attach
    // emitted no change; a listener then never sees ready with an outdated chosen.
    followChosen();
    emit readyChanged();
    m_context->startCatalogLoad();
    m_context->session()->refreshInfo();
}

void SignedInController::followChosen() {
    const bool chosen = m_context && m_context->profiles()->chosen();
    if (chosen == m_chosen) return;
    m_chosen = chosen;
    emit chosenChanged();
}
