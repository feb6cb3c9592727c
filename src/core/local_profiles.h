#pragma once
// The viewer profiles of a line that has no profiles service to keep them (a
// playlist line): the list, and each profile's viewing-data record while
// another one is selected, in the preferences of this computer under the
// account's key. The first listing of an account makes its first profile.

#include <QList>
#include <QString>

#include "core/export.h"
#include "core/profiles_panel.h"
#include "core/viewing_record.h"

class PreferenceStore;

class MIRAVO_EXPORT LocalProfiles {
public:
    // As many as the profiles service allows a line.
    static constexpr int max = 5;
    static constexpr int nameMax = 40;
    static inline const QString firstName = QStringLiteral("Principal");
    static inline const QString full = QStringLiteral("Ya tienes el máximo de perfiles");
    static inline const QString unknown = QStringLiteral("Ese perfil ya no existe");

    // accountPrefix: the start of the account key, as the profile store keys
    // its own values.
    LocalProfiles(PreferenceStore *prefs, QString accountPrefix);

    QList<Profile> list();
    // Each fails with a ProfileError (full, unknown).
    Profile create(const QString &name, const QString &color, const QString &avatar, bool kid);
    void update(qint64 id, const QString &name, const QString &color, const QString &avatar, bool kid);
    void remove(qint64 id);

    ViewingRecord record(qint64 id) const;
    void setRecord(qint64 id, const ViewingRecord &record);

private:
    QString listKey() const;
    QString recordKey(qint64 id) const;
    // What is stored, read tolerantly: objects with an id above 0, each id
    // once, no more than `max`.
    QList<Profile> stored(bool *found) const;
    void store(const QList<Profile> &profiles);

    PreferenceStore *m_prefs;
    QString m_prefix;
};
