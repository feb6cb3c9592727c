// The update the demo panel can offer: a made-up image served over https (a
// certificate made by openssl when the panel starts), and the blocks of
// config.json that point at it: "mac" for a disk image, "linux" for a Debian
// package (the same bytes under the platform's own name). Lets the app's whole update flow be tried by
// hand against 127.0.0.1.
#pragma once

#include <QByteArray>
#include <QSslConfiguration>
#include <QString>

#include <nlohmann/json.hpp>

namespace demo {

class Exchange;

struct UpdateOptions {
    qint64 versionCode = 0; // 0: nothing on offer
    QString versionName;
    QString notes;
    qint64 size = 8 * 1024 * 1024;
    QString digest = QStringLiteral("right"); // right, wrong or none
};

class UpdateOffer {
public:
    // Takes an offer (a versionCode of 0 withdraws it). Gives an error text
    // for options it cannot take.
    QString set(UpdateOptions options);
    bool active() const { return m_opt.versionCode > 0; }
    const UpdateOptions &options() const { return m_opt; }
    enum class Platform { Mac, Linux };
    static constexpr Platform platforms[] = {Platform::Mac, Platform::Linux};
    // The block's key in config.json: "mac" or "linux".
    static const char *key(Platform platform);
    QString fileName(Platform platform = Platform::Mac) const;
    // The block of config.json for images served under `httpsPanelUrl`.
    nlohmann::ordered_json manifest(const QString &httpsPanelUrl, Platform platform = Platform::Mac) const;
    // Every platform's block, keyed as in config.json.
    nlohmann::ordered_json manifests(const QString &httpsPanelUrl) const;
    // GET update/<fileName>: the image, with its length.
    void serve(Exchange *ex) const;

private:
    UpdateOptions m_opt;
    QString m_sha;
};

// A fresh key and self-signed certificate for 127.0.0.1 in `dir` (openssl
// from the system). On success `config` serves with them and `certPath` is
// the certificate to trust.
bool makeTlsIdentity(const QString &dir, QSslConfiguration *config, QString *certPath, QString *error);

} // namespace demo
