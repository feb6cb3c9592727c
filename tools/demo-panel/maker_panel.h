// The maker's panel: the remote configuration, the profiles service (kept in
// SQLite so profiles outlive the demo), avatars, the events feed, the fault
// report inbox and the speed-test file.
#pragma once

#include <QString>
#include <QStringList>
#include <QtSql/QSqlDatabase>

#include <nlohmann/json.hpp>

namespace demo {

class Artwork;
class Exchange;

class MakerPanel {
public:
    struct Options {
        QString xtreamUrl; // what "windows"."dns" announces
        QString panelUrl;  // base of the panel's own links
        QString kidsPin;   // "" leaves "pin_sha" out, so the app's built-in PIN applies
        QString dataDir;
        bool seedProfiles = true;
        QStringList eventChannels; // the line's event channels, for a bare GET of eventos.php
    };

    MakerPanel(Options options, Artwork &artwork);
    ~MakerPanel();
    bool open(QString *error);

    // `rest` is the path below the panel base, already split and decoded.
    void handle(Exchange *ex, const QStringList &rest);

    // The --config file: merged into config.json for the whole run.
    void setStartupConfig(const nlohmann::ordered_json &patch) { m_startup = patch; }
    // Operator hooks: merge an object into config.json (a null removes a key), or go
    // back to what the run started with.
    void patchConfig(const nlohmann::ordered_json &patch);
    void resetConfig() { m_overrides = nlohmann::ordered_json::object(); }
    // Operator hook: events added to every answer of eventos.php, whatever names
    // were sent (for example one on a channel the line no longer carries). An
    // empty array removes them.
    void setExtraEvents(const nlohmann::ordered_json &events) { m_extraEvents = events; }
    nlohmann::ordered_json config() const;

private:
    void perfiles(Exchange *ex);
    void eventos(Exchange *ex);
    void fallas(Exchange *ex);
    void velocidad(Exchange *ex);
    nlohmann::ordered_json events(const QStringList &names) const;
    void seedIfNew(const QString &account);

    Options m_opt;
    Artwork &m_art;
    QString m_connection;
    nlohmann::ordered_json m_startup = nlohmann::ordered_json::object();
    nlohmann::ordered_json m_overrides = nlohmann::ordered_json::object();
    nlohmann::ordered_json m_extraEvents = nlohmann::ordered_json::array();
};

} // namespace demo
