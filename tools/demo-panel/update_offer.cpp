#include "update_offer.h"

#include "http_server.h"
#include "util.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSslCertificate>
#include <QSslKey>
#include <QStandardPaths>

#include <memory>

namespace demo {

using json = nlohmann::ordered_json;

namespace {

constexpr qint64 kBlock = 1024 * 1024;

// The image is one 1 MiB block of the build's own bytes, repeated.
QByteArray blockFor(qint64 versionCode) {
    QByteArray b(kBlock, Qt::Uninitialized);
    // The offset goes into the hash, so the 8-byte words vary within the block. The buffer starts
    // uninitialized and is filled completely only because kBlock is a multiple of 8.
    for (qint64 i = 0; i < kBlock; i += 8) {
        const quint64 v = hash3(quint64(versionCode), 0x5550, quint64(i));
        memcpy(b.data() + i, &v, 8);
    }
    return b;
}

} // namespace

// Returns an empty string on success, otherwise the message to show. All checks come before m_opt
// is assigned, so a rejected call leaves the previous offer in place.
QString UpdateOffer::set(UpdateOptions options) {
    if (options.versionCode < 0) return QStringLiteral("versionCode takes a whole number, 0 for none");
    if (options.size < 1 || options.size > qint64(4) * 1024 * 1024 * 1024)
        return QStringLiteral("size takes 1 byte to 4 GiB");
    if (options.digest != QLatin1String("right") && options.digest != QLatin1String("wrong") &&
        options.digest != QLatin1String("none"))
        return QStringLiteral("digest takes right, wrong or none");
    // Version code 7 without a name becomes "1.7.0".
    if (options.versionName.isEmpty())
        options.versionName = QStringLiteral("1.%1.0").arg(options.versionCode);
    m_opt = options;
    // Cleared before the early return, so an inactive offer keeps no digest from the one before.
    m_sha.clear();
    if (!active()) return {};
    const QByteArray block = blockFor(m_opt.versionCode);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // Hashes the image as it will be sent: 2.5 MiB takes two full blocks and then the first 512
    // KiB of the block. This runs synchronously over the whole size.
    for (qint64 done = 0; done < m_opt.size; done += kBlock)
        hash.addData(QByteArrayView(block).first(std::min(kBlock, m_opt.size - done)));
    m_sha = QString::fromLatin1(hash.result().toHex());
    return {};
}

const char *UpdateOffer::key(Platform platform) {
    return platform == Platform::Linux ? "linux" : "mac";
}

// Both the link in the manifest and the match in serve() come from here, so they cannot drift
// apart.
QString UpdateOffer::fileName(Platform platform) const {
    return platform == Platform::Linux ? QStringLiteral("MIRAVOTV-Linux-%1.deb").arg(m_opt.versionCode)
                                       : QStringLiteral("MIRAVOTV-Mac-%1.dmg").arg(m_opt.versionCode);
}

json UpdateOffer::manifests(const QString &httpsPanelUrl) const {
    json out = json::object();
    for (const Platform p : platforms)
        out[key(p)] = manifest(httpsPanelUrl, p);
    return out;
}

json UpdateOffer::manifest(const QString &httpsPanelUrl, Platform platform) const {
    // With nothing to offer, the entry keeps the same keys, with version code 0 and empty strings.
    if (!active() || httpsPanelUrl.isEmpty())
        return {{"versionCode", 0}, {"versionName", ""}, {"url", ""}, {"sha256", ""}, {"notes", ""}};
    // The digest option alters only this copy; m_sha keeps the real hash.
    QString sha = m_sha;
    if (m_opt.digest == QLatin1String("wrong")) sha = QString(64, QLatin1Char('0'));
    if (m_opt.digest == QLatin1String("none")) sha.clear();
    return {{"versionCode", m_opt.versionCode},
            {"versionName", m_opt.versionName.toStdString()},
            {"url", (httpsPanelUrl + QStringLiteral("/update/") + fileName(platform)).toStdString()},
            {"sha256", sha.toUpper().toStdString()},
            {"notes", m_opt.notes.toStdString()}};
}

void UpdateOffer::serve(Exchange *ex) const {
    // value() yields an empty string when the path is too short, which matches neither file name
    // and ends in the 404.
    const QString wanted = ex->request().segments.value(2);
    const bool isLinux = wanted == fileName(Platform::Linux);
    if (!active() || (wanted != fileName(Platform::Mac) && !isLinux)) {
        ex->replyError(404);
        return;
    }
    const qint64 size = m_opt.size;
    // The callback holds its own block, size and position, so a later set() does not change a
    // download already running.
    auto block = std::make_shared<QByteArray>(blockFor(m_opt.versionCode));
    auto sent = std::make_shared<qint64>(0);
    const QByteArray type =
        isLinux ? "application/vnd.debian.binary-package" : "application/x-apple-diskimage";
    ex->stream(200, {{"Content-Type", type}, {"Cache-Control", "no-store"}}, Exchange::Framing::Length, size,
               [block, sent, size](QByteArray &out, qint64 budget) {
                   const qint64 at = *sent % kBlock;
                   // Stops at the budget, the end of the image or the end of the block, whichever
                   // is nearest. With 1.5 MiB of 2.5 MiB sent and a 1 MiB budget, it sends 512
                   // KiB, and the next call starts at the top of the block.
                   const qint64 n = std::min({budget, size - *sent, kBlock - at});
                   out = block->mid(at, n);
                   *sent += n;
                   return *sent >= size ? Pull::done() : Pull::more();
               });
}

// Blocks until openssl exits, for up to 60 seconds. On failure only *error is written; *config and
// *certPath are set once everything has loaded.
bool makeTlsIdentity(const QString &dir, QSslConfiguration *config, QString *certPath, QString *error) {
    const QString openssl = QStandardPaths::findExecutable(QStringLiteral("openssl"));
    if (openssl.isEmpty()) {
        *error = QStringLiteral("openssl not found");
        return false;
    }
    QDir().mkpath(dir);
    const QString key = dir + QStringLiteral("/key.pem");
    const QString cert = dir + QStringLiteral("/cert.pem");
    QProcess p;
    // The key is written without a passphrase because it is loaded below without one. The address
    // is also given as subjectAltName, where TLS clients look for it when they connect by IP.
    p.start(openssl, {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                      "-keyout", key, "-out", cert, "-days", "30", "-subj", "/CN=127.0.0.1", "-addext",
                      "subjectAltName=IP:127.0.0.1"});
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        *error = QStringLiteral("openssl: ") + QString::fromLocal8Bit(p.readAllStandardError()).trimmed();
        return false;
    }
    QFile keyFile(key), certFile(cert);
    if (!keyFile.open(QIODevice::ReadOnly) || !certFile.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read the new certificate");
        return false;
    }
    // The algorithm must match the EC key requested from openssl, or the key loads as null.
    const QSslKey privateKey(&keyFile, QSsl::Ec, QSsl::Pem);
    const QSslCertificate certificate(&certFile, QSsl::Pem);
    if (privateKey.isNull() || certificate.isNull()) {
        *error = QStringLiteral("the new certificate does not load");
        return false;
    }
    *config = QSslConfiguration::defaultConfiguration();
    config->setLocalCertificate(certificate);
    config->setPrivateKey(privateKey);
    config->setPeerVerifyMode(QSslSocket::VerifyNone);
    *certPath = cert;
    return true;
}

} // namespace demo
