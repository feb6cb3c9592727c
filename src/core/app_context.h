#pragma once
// The composition root: the long-lived stores, created once and handed to
// every screen. The remote configuration and the session exist before the
// interface; later stores are built on first use.

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include "core/export.h"

class RemoteConfig;
class Session;
class PreferenceStore;
class CredentialStore;
class ProfileStore;
class Catalog;
class Guide;
class Catchup;

class MIRAVO_EXPORT AppContext : public QObject {
    Q_MOC_INCLUDE("core/remote_config.h")
    Q_MOC_INCLUDE("core/session.h")
    Q_MOC_INCLUDE("core/profile_store.h")
    Q_MOC_INCLUDE("core/catalog.h")
    Q_MOC_INCLUDE("core/guide.h")
    Q_MOC_INCLUDE("core/catchup.h")
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Created by the start-up")
    Q_PROPERTY(RemoteConfig *remoteConfig READ remoteConfig CONSTANT)
    Q_PROPERTY(Session *session READ session CONSTANT)
    Q_PROPERTY(ProfileStore *profiles READ profiles CONSTANT)
    Q_PROPERTY(Catalog *catalog READ catalog CONSTANT)
    Q_PROPERTY(Guide *guide READ guide CONSTANT)
    Q_PROPERTY(Catchup *catchup READ catchup CONSTANT)

public:
    AppContext(PreferenceStore *prefs, CredentialStore *credentials, const QString &panelBaseUrl,
               QObject *parent = nullptr);
    ~AppContext() override;

    RemoteConfig *remoteConfig() const { return m_remoteConfig; }
    Session *session() const { return m_session; }
    // Built on first use, given the session.
    ProfileStore *profiles();
    Catalog *catalog() const { return m_catalog; }
    // The full TV guide; built on first use, it loads once the catalogue is
    // ready.
    Guide *guide();
    // Catch-up from the channels' archives; built on first use.
    Catchup *catchup();
    PreferenceStore *preferences() const { return m_prefs; }
    const QString &panelBaseUrl() const { return m_panelBaseUrl; }

    // Before a sign-in: nothing of a previous line may survive into the new
    // one (the catalogue and the guide are reset, the profile store cleared).
    void prepareForLogin();
    // Starts loading the line's catalogue, and its guide after it (nothing
    // to wait for).
    void startCatalogLoad();

private:
    PreferenceStore *m_prefs;
    RemoteConfig *m_remoteConfig;
    Session *m_session;
    QString m_panelBaseUrl;
    ProfileStore *m_profiles = nullptr;
    Catalog *m_catalog;
    Guide *m_guide = nullptr;
    Catchup *m_catchup = nullptr;
};
