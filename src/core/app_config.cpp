#include "core/app_config.h"

#include "build_settings.h"

namespace {
QString &panelUrl() {
    static QString url = QString::fromUtf8(BuildSettings::panelBaseUrl);
    return url;
}
QString withoutTrailingSlash(QString url) {
    url = url.trimmed();
    while (url.endsWith(QLatin1Char('/'))) url.chop(1);
    return url;
}
} // namespace

QString AppConfig::panelBaseUrl() { return panelUrl(); }
void AppConfig::setPanelBaseUrl(const QString &url) { panelUrl() = withoutTrailingSlash(url); }

void AppConfig::applyOverrides(const QStringList &arguments) {
    const QString env = qEnvironmentVariable("MIRAVO_PANEL_URL");
    if (!env.trimmed().isEmpty()) setPanelBaseUrl(env);
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &a = arguments.at(i);
        if (a == QLatin1String("--panel") && i + 1 < arguments.size()) setPanelBaseUrl(arguments.at(i + 1));
        else if (a.startsWith(QLatin1String("--panel="))) setPanelBaseUrl(a.mid(8));
    }
}

QString AppConfig::supportPhone() { return QString::fromUtf8(BuildSettings::supportPhone); }
QString AppConfig::kidsFallbackPin() { return QString::fromUtf8(BuildSettings::kidsFallbackPin); }
QString AppConfig::whatsappBase() { return QString::fromUtf8(BuildSettings::whatsappBase); }
QString AppConfig::youtubeWatch() { return QString::fromUtf8(BuildSettings::youtubeWatch); }
QString AppConfig::versionName() { return QString::fromUtf8(BuildSettings::versionName); }
QString AppConfig::versionCode() { return QString::fromUtf8(BuildSettings::versionCode); }
