#pragma once
// Run-wide settings: the build settings, with the panel base URL open to a
// development or demo run (--panel URL or MIRAVO_PANEL_URL).

#include <QString>
#include <QStringList>

#include "core/export.h"

namespace AppConfig {
MIRAVO_EXPORT QString panelBaseUrl();
MIRAVO_EXPORT void setPanelBaseUrl(const QString &url);
// Reads --panel URL (or --panel=URL) from the arguments, then MIRAVO_PANEL_URL;
// and --ca-file PATH (or MIRAVO_CA_FILE), see trustCertificates.
MIRAVO_EXPORT void applyOverrides(const QStringList &arguments);
// Development and demo runs: the PEM certificates in `path` are trusted for
// https besides the system's own (a local panel's certificate made at its
// start). Gives the number of certificates added.
MIRAVO_EXPORT int trustCertificates(const QString &path);
MIRAVO_EXPORT QString supportPhone();
MIRAVO_EXPORT QString kidsFallbackPin();
MIRAVO_EXPORT QString whatsappBase();
MIRAVO_EXPORT QString youtubeWatch();
MIRAVO_EXPORT QString versionName();
MIRAVO_EXPORT QString versionCode();
} // namespace AppConfig
