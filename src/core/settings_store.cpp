/*
 * Keeps preferences in one QSettings INI file: reads ask the QSettings object directly, and each
 * change is synced at once, with the status after it returned as success or failure.
 */
#include "core/settings_store.h"

#include <QStandardPaths>

SettingsPreferenceStore::SettingsPreferenceStore()
    : m_settings(std::make_unique<QSettings>(
          QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation) + QStringLiteral("/preferences.ini"),
          QSettings::IniFormat)) {}

SettingsPreferenceStore::SettingsPreferenceStore(const QString &path)
    : m_settings(std::make_unique<QSettings>(path, QSettings::IniFormat)) {}

bool SettingsPreferenceStore::contains(const QString &key) const { return m_settings->contains(key); }

QVariant SettingsPreferenceStore::value(const QString &key) const { return m_settings->value(key); }

bool SettingsPreferenceStore::setValue(const QString &key, const QVariant &value) {
    m_settings->setValue(key, value);
    m_settings->sync();
    // Asked only after sync(), because QSettings puts off its writing and a file it cannot write
    // would not show before.
    return m_settings->status() == QSettings::NoError;
}

bool SettingsPreferenceStore::setValues(const QList<QPair<QString, QVariant>> &values) {
    for (const auto &kv : values) m_settings->setValue(kv.first, kv.second);
    m_settings->sync();
    return m_settings->status() == QSettings::NoError;
}

// QSettings removes the keys below this one too: "a" takes "a/b" with it. An absent key is no
// error.
bool SettingsPreferenceStore::remove(const QString &key) {
    m_settings->remove(key);
    m_settings->sync();
    return m_settings->status() == QSettings::NoError;
}
