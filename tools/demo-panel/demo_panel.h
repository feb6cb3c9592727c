// The demo panel as a whole: one HTTP server on 127.0.0.1 that answers as the
// subscriber's Xtream panel (at the root), as the maker's panel (under /panel)
// and takes operator and test commands under /control.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

#include "archive.h"
#include "artwork.h"
#include "catalogue.h"
#include "faults.h"
#include "http_server.h"
#include "maker_panel.h"
#include "media.h"
#include "update_offer.h"

namespace demo {

struct DemoOptions {
    quint16 port = 8765;
    double scale = 1.0;
    quint64 seed = 1;
    QString dataDir;
    QString mediaDir; // default: dataDir/media
    QString ffmpeg;
    QString user = QStringLiteral("demo");
    QString password = QStringLiteral("demo");
    QString kidsPin = QStringLiteral("1234");
    std::optional<int> expDays = 30; // none: the line never expires
    bool seedProfiles = true;
    QStringList faults;   // kind:id:mode[:seconds]
    QString configFile;   // JSON object merged into config.json
    UpdateOptions update; // offered from the start when its versionCode is above 0
    ArchiveOptions archive;
};

class DemoPanel : public QObject {
    Q_OBJECT
public:
    explicit DemoPanel(DemoOptions options, QObject *parent = nullptr);
    ~DemoPanel() override;

    bool start(QString *error);
    QString xtreamUrl() const { return m_base; }
    QString panelUrl() const { return m_base + QStringLiteral("/panel"); }
    QString controlUrl() const { return m_base + QStringLiteral("/control"); }
    // The same answers over https ("" when no certificate could be made), and
    // the certificate a client must trust for it.
    QString httpsUrl() const { return m_httpsBase; }
    QString caFile() const { return m_caFile; }
    Media &media() { return *m_media; }
    const Catalogue &catalogue() const { return *m_catalogue; }

private:
    struct Target {
        QString kind; // live, movie, series, archive, api, panel, img, control, other
        QString id;
    };
    Target classify(const Request &r) const;
    void handle(Exchange *ex);
    void serve(Exchange *ex, const Target &t, const std::optional<Fault> &fault);
    void garbage(Exchange *ex, const Target &t);

    void api(Exchange *ex);
    QByteArray authAnswer() const;
    void streamList(Exchange *ex, Section s, const QString &categoryId);
    enum class Cut { none, stall, close };
    void xmltv(Exchange *ex, Cut cut = Cut::none);
    bool credentialsOk(const Request &r) const;
    // `path` / `as`: the segments to serve when they are not the request's
    // own (a guarded stream stands for live/U/P/ID or movie/U/P/ID); no
    // credentials are asked for then.
    void live(Exchange *ex, const std::optional<Fault> &fault, std::optional<QStringList> path = {});
    void file(Exchange *ex, bool episode, const std::optional<Fault> &fault,
              std::optional<QStringList> as = {});
    // The line as a playlist, and the playlist whose streams want a user agent
    // and referrer (and the check of them).
    void playlist(Exchange *ex);
    void headersPlaylist(Exchange *ex);
    void guarded(Exchange *ex, const std::optional<Fault> &fault);

public:
    // What the streams of the headers playlist want to see.
    static constexpr const char *guardAgent = "MiravoDemo-Reproductor/1.0";
    QString guardReferrer() const { return m_base + QStringLiteral("/"); }

private:
    void sendFile(Exchange *ex, const QString &path, const QByteArray &type, double seconds,
                  const std::optional<Fault> &fault);
    void archive(Exchange *ex, const std::optional<Fault> &fault);
    void image(Exchange *ex);
    void control(Exchange *ex);
    bool startHttps(QString *error);
    void index(Exchange *ex);

    DemoOptions m_opt;
    QString m_base;
    qint64 m_origin;
    std::unique_ptr<HttpServer> m_server;
    std::unique_ptr<HttpServer> m_https;
    QString m_httpsBase;
    QString m_caFile;
    UpdateOffer m_update;
    std::unique_ptr<Catalogue> m_catalogue;
    std::unique_ptr<Media> m_media;
    std::unique_ptr<Archive> m_archive;
    std::unique_ptr<MakerPanel> m_panel;
    Artwork m_art;
    Faults m_faults;
};

} // namespace demo
