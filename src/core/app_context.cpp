/*
 * Builds the shared stores and passes them to one another. Configuration, session and catalogue
 * are made in the constructor, the rest on first request, and all are QObject children that are
 * deleted with the context.
 */
#include "core/app_context.h"

#include "core/catalog.h"
#include "core/catchup.h"
#include "core/guide.h"
#include "core/profile_store.h"
#include "core/remote_config.h"
#include "core/session.h"

// Members initialise in declaration order, so the configuration must stay declared before the
// session, and the session before the catalogue.
AppContext::AppContext(PreferenceStore *prefs, CredentialStore *credentials, const QString &panelBaseUrl,
                       QObject *parent)
    : QObject(parent), m_prefs(prefs), m_remoteConfig(new RemoteConfig(prefs, panelBaseUrl, this)),
      m_session(new Session(m_remoteConfig, prefs, credentials, this)), m_panelBaseUrl(panelBaseUrl),
      m_catalog(new Catalog(m_session, this)) {}

ProfileStore *AppContext::profiles() {
    if (!m_profiles) m_profiles = new ProfileStore(m_session, m_prefs, m_panelBaseUrl, this);
    return m_profiles;
}

Guide *AppContext::guide() {
    if (!m_guide) m_guide = new Guide(m_session, m_catalog, this);
    return m_guide;
}

Catchup *AppContext::catchup() {
    if (!m_catchup) m_catchup = new Catchup(m_session, m_catalog, profiles(), m_prefs, this);
    return m_catchup;
}

AppContext::~AppContext() = default;

void AppContext::prepareForLogin() {
    m_catalog->reset();
    // A store not built yet has nothing to clear, so it is not created here.
    if (m_guide) m_guide->reset();
    if (m_profiles) m_profiles->clear();
}

void AppContext::startCatalogLoad() {
    m_catalog->ensureLoaded();
    guide()->ensureLoaded();
}
