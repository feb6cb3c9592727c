#pragma once
// The operator's remote configuration ("config.json" on the maker's panel):
// the server address, kids rules, ads, the expiry notice and the update offer.
// Restored from the preferences at start-up, refreshed in the background and
// every 300 s; listeners hear of a document only once it is stored.

#include <QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QTimer>
#include <optional>

#include "core/export.h"
#include "core/json.h"

class PreferenceStore;

class MIRAVO_EXPORT RemoteConfig : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString dns READ dns NOTIFY changed)
    Q_PROPERTY(QString phone READ phone NOTIFY changed)

public:
    static constexpr const char *prefKey = "remote_config";

    RemoteConfig(PreferenceStore *prefs, QString panelBaseUrl, QObject *parent = nullptr);
    ~RemoteConfig() override;

    void init();
    // Completes when the refresh it joined or started is over; never fails.
    QCoro::Task<> refresh(bool force = false);
    void dispose();

    const Json &data() const { return m_data; }
    Json windows() const { return block("windows"); }
    Json mac() const { return block("mac"); }
    Json ads() const { return block("ads"); }
    Json vencimiento() const { return block("vencimiento"); }
    Json infantil() const { return block("infantil"); }
    QString dns() const;
    QString phone() const;
    std::optional<QDateTime> fetchedAt() const { return m_fetchedAt; }

    // Shorter timers for tests.
    void setRefreshInterval(std::chrono::milliseconds interval);
    void setFetchTimeout(std::chrono::milliseconds timeout) { m_fetchTimeout = timeout; }

signals:
    void changed();
    void fetchFinished(); // internal: wakes the callers that joined a fetch

private:
    Json block(const char *key) const;
    QCoro::Task<> _fetch();

    PreferenceStore *m_prefs;
    QString m_panelBaseUrl;
    Json m_data = Json::object();
    std::optional<QDateTime> m_fetchedAt;
    bool m_inflight = false;
    QTimer m_timer;
    std::chrono::milliseconds m_fetchTimeout{15000};
    std::chrono::milliseconds m_minAge{300000};
};
