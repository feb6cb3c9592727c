/*
 * Keeps a list of profiles and one viewing record per profile as text, under keys built from the
 * account prefix. Each change reads the whole list through list(), edits that copy and writes it
 * back, so nothing is cached between calls, and entries that stored() rejected disappear at the
 * next write. With a null preference store, reads find nothing and writes do nothing.
 */
#include "core/local_profiles.h"

#include <QSet>

#include "core/native_services.h"
#include "core/profile_store.h"

namespace {
QString cleanName(const QString &name) {
    return name.trimmed().left(LocalProfiles::nameMax);
}
} // namespace

LocalProfiles::LocalProfiles(PreferenceStore *prefs, QString accountPrefix)
    : m_prefs(prefs), m_prefix(std::move(accountPrefix)) {}

QString LocalProfiles::listKey() const {
    return QStringLiteral("local_profiles_") + m_prefix;
}

QString LocalProfiles::recordKey(qint64 id) const {
    return QStringLiteral("local_lib_") + m_prefix + QLatin1Char('_') + QString::number(id);
}

// found tells whether the key exists, even when its text cannot be parsed, so list() does not take
// an unreadable list for a new account.
QList<Profile> LocalProfiles::stored(bool *found) const {
    QList<Profile> out;
    const std::optional<QString> text = m_prefs ? m_prefs->getString(listKey()) : std::nullopt;
    *found = text.has_value();
    const std::optional<Json> value = text ? parseJson(*text) : std::nullopt;
    if (!value || !value->is_array()) return out;
    QSet<qint64> ids;
    for (const Json &item : *value) {
        if (out.size() >= max) break;
        if (!item.is_object()) continue;
        Profile p = Profile::fromJson(item);
        p.name = cleanName(p.name);
        // The first entry with a given id wins. Skipped entries do not count towards max, as the
        // check above looks at accepted ones.
        if (p.id <= 0 || ids.contains(p.id) || p.name.isEmpty()) continue;
        ids.insert(p.id);
        out.append(p);
    }
    return out;
}

void LocalProfiles::store(const QList<Profile> &profiles) {
    if (!m_prefs) return;
    Json list = Json::array();
    for (const Profile &p : profiles)
        list.push_back(Json{{"id", p.id},
                            {"name", p.name.toStdString()},
                            {"color", p.color.toStdString()},
                            {"kid", p.kid},
                            {"avatar", p.avatar.toStdString()}});
    m_prefs->setValue(listKey(), jsonText(list));
}

QList<Profile> LocalProfiles::list() {
    bool found = false;
    QList<Profile> profiles = stored(&found);
    // Removing the last profile stores an empty array, which counts as found, so no first profile
    // is made again.
    if (!found) {
        profiles = {Profile{1, firstName, ProfileStore::defaultColor, false, QString()}};
        store(profiles);
    }
    return profiles;
}

Profile LocalProfiles::create(const QString &name, const QString &color, const QString &avatar, bool kid) {
    QList<Profile> profiles = list();
    if (profiles.size() >= max) throw ProfileError(full);
    // The new id is the highest plus one: 1 and 4 give 5, and an empty list gives 1.
    qint64 id = 0;
    for (const Profile &p : std::as_const(profiles))
        id = std::max(id, p.id);
    const Profile made{id + 1, cleanName(name), color, kid, avatar};
    profiles.append(made);
    store(profiles);
    return made;
}

void LocalProfiles::update(qint64 id, const QString &name, const QString &color, const QString &avatar,
                           bool kid) {
    QList<Profile> profiles = list();
    for (Profile &p : profiles)
        if (p.id == id) {
            p = Profile{id, cleanName(name), color, kid, avatar};
            store(profiles);
            return;
        }
    throw ProfileError(unknown);
}

void LocalProfiles::remove(qint64 id) {
    QList<Profile> profiles = list();
    const qsizetype before = profiles.size();
    profiles.removeIf([id](const Profile &p) { return p.id == id; });
    if (profiles.size() == before) throw ProfileError(unknown);
    store(profiles);
    // create() can give out the id again when it was the highest, and a record left here would
    // then pass to the new profile.
    if (m_prefs) m_prefs->remove(recordKey(id));
}

ViewingRecord LocalProfiles::record(qint64 id) const {
    const std::optional<QString> text = m_prefs ? m_prefs->getString(recordKey(id)) : std::nullopt;
    const std::optional<Json> value = text ? parseJson(*text) : std::nullopt;
    // limited() runs on reading as well as on writing; absent or unparsable text gives an empty
    // record.
    return value ? ViewingRecord::fromJson(*value).limited() : ViewingRecord();
}

void LocalProfiles::setRecord(qint64 id, const ViewingRecord &record) {
    if (m_prefs) m_prefs->setValue(recordKey(id), record.limited().toText());
}
