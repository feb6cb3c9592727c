/*
 * Serves the run's settings from the BuildSettings constants. The panel address starts as the
 * built-in value and may be replaced during the run. Call applyOverrides before building anything
 * that copies the address, as AppContext does in its constructor, because a later change does not
 * reach the copy.
 */
#include "core/app_config.h"

#include <QSslCertificate>
#include <QSslConfiguration>

#include "build_settings.h"
#include "core/debug_log.h"

namespace {
// The getter and the setter share this one string, filled from the build settings on first use.
QString &panelUrl() {
    static QString url = QString::fromUtf8(BuildSettings::panelBaseUrl);
    return url;
}
QString withoutTrailingSlash(QString url) {
    url = url.trimmed();
    // Strips all slashes at the end: "app//" becomes "app", and "/" alone becomes empty.
    while (url.endsWith(QLatin1Char('/')))
        url.chop(1);
    return url;
}
} // namespace

QString AppConfig::panelBaseUrl() {
    return panelUrl();
}
void AppConfig::setPanelBaseUrl(const QString &url) {
    panelUrl() = withoutTrailingSlash(url);
}

// The environment is applied first and the arguments from left to right, so the last argument
// given wins.
void AppConfig::applyOverrides(const QStringList &arguments) {
    const QString env = qEnvironmentVariable("MIRAVO_PANEL_URL");
    if (!env.trimmed().isEmpty()) setPanelBaseUrl(env);
    QString caFile = qEnvironmentVariable("MIRAVO_CA_FILE");
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        // The "=" forms are cut by prefix length: "--panel=" has 8 characters, "--ca-file=" has
        // 10.
        const QString &a = arguments.at(i);
        if (a == QLatin1String("--panel") && i + 1 < arguments.size())
            setPanelBaseUrl(arguments.at(i + 1));
        else if (a.startsWith(QLatin1String("--panel=")))
            setPanelBaseUrl(a.mid(8));
        else if (a == QLatin1String("--ca-file") && i + 1 < arguments.size())
            caFile = arguments.at(i + 1);
        else if (a.startsWith(QLatin1String("--ca-file=")))
            caFile = a.mid(10);
    }
    // Read once after the loop, so only the final path counts; finding no certificate is logged
    // and the run goes on.
    if (!caFile.trimmed().isEmpty() && trustCertificates(caFile.trimmed()) == 0)
        DebugLog::write(QStringLiteral("certificados: "), QStringLiteral("nada que leer en ") + caFile);
}

int AppConfig::trustCertificates(const QString &path) {
    const QList<QSslCertificate> extra = QSslCertificate::fromPath(path, QSsl::Pem);
    if (extra.isEmpty()) return 0;
    // Listing the trusted certificates replaces the system's list, so it is
    // given in full.
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    // Starts again from the system's list, so a second call drops the certificates added by the
    // first.
    config.setCaCertificates(QSslConfiguration::systemCaCertificates() + extra);
    QSslConfiguration::setDefaultConfiguration(config);
    return int(extra.size());
}

QString AppConfig::supportPhone() {
    return QString::fromUtf8(BuildSettings::supportPhone);
}
QString AppConfig::kidsFallbackPin() {
    return QString::fromUtf8(BuildSettings::kidsFallbackPin);
}
QString AppConfig::whatsappBase() {
    return QString::fromUtf8(BuildSettings::whatsappBase);
}
QString AppConfig::youtubeWatch() {
    return QString::fromUtf8(BuildSettings::youtubeWatch);
}
QString AppConfig::versionName() {
    return QString::fromUtf8(BuildSettings::versionName);
}
QString AppConfig::versionCode() {
    return QString::fromUtf8(BuildSettings::versionCode);
}
