#include "core/app_context.h"

#include "core/remote_config.h"
#include "core/session.h"

AppContext::AppContext(PreferenceStore *prefs, CredentialStore *credentials, const QString &panelBaseUrl,
                       QObject *parent)
    : QObject(parent), m_prefs(prefs), m_remoteConfig(new RemoteConfig(prefs, panelBaseUrl, this)),
      m_session(new Session(m_remoteConfig, prefs, credentials, this)) {}

AppContext::~AppContext() = default;

void AppContext::prepareForLogin() {}
