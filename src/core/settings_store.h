#pragma once
// Preferences over QSettings (an INI file in the per-user config folder).
// Every write is synced before it returns; QSettings writes the file through
// a temporary and a rename, so a crash leaves the old or the new file whole.

#include <QSettings>
#include <memory>

#include "core/services.h"

class MIRAVO_EXPORT SettingsPreferenceStore : public PreferenceStore {
public:
    // The standard per-user file of this application.
    SettingsPreferenceStore();
    // A given file (tests, tools).
    explicit SettingsPreferenceStore(const QString &path);

    bool contains(const QString &key) const override;
    QVariant value(const QString &key) const override;
    bool setValue(const QString &key, const QVariant &value) override;
    bool remove(const QString &key) override;
    // One sync for all values: the file is replaced once, so they land together.
    bool setValues(const QList<QPair<QString, QVariant>> &values) override;
    QString fileName() const { return m_settings->fileName(); }

private:
    std::unique_ptr<QSettings> m_settings;
};
