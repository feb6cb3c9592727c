/*
 * Keeps the draft of one profile form and hands it over as a map. begin() fills the draft, the
 * setters change it and signal real changes, and save() or remove() emit finished() with
 * Result::toMap(); ProfilesController reads that map back with Result::fromMap(). Finishing leaves
 * the draft as it is, so begin() must run before the next profile is edited.
 */
#include "screens/profile_editor.h"

QVariantMap ProfileEditor::Result::toMap() const {
    return {{QStringLiteral("name"), name},
            {QStringLiteral("color"), color},
            {QStringLiteral("kid"), kid},
            {QStringLiteral("avatar"), avatar},
            {QStringLiteral("delete"), remove}};
}

// A missing key gives an empty string or false, so a map without "delete" is read as a plain save.
ProfileEditor::Result ProfileEditor::Result::fromMap(const QVariantMap &map) {
    Result r;
    r.name = map.value(QStringLiteral("name")).toString().trimmed();
    r.color = map.value(QStringLiteral("color")).toString();
    r.kid = map.value(QStringLiteral("kid")).toBool();
    r.avatar = map.value(QStringLiteral("avatar")).toString();
    r.remove = map.value(QStringLiteral("delete")).toBool();
    return r;
}

ProfileEditor::ProfileEditor(QObject *parent) : QObject(parent) {}

void ProfileEditor::begin(const QVariantMap &profile, const QStringList &colors, const QString &defaultColor,
                          bool canDelete) {
    m_editing = !profile.isEmpty();
    m_canDelete = m_editing && canDelete;
    m_colors = colors;
    m_name = m_editing ? profile.value(QStringLiteral("name")).toString().left(nameLimit()) : QString();
    m_color = m_editing ? profile.value(QStringLiteral("color")).toString() : defaultColor;
    m_avatar = m_editing ? profile.value(QStringLiteral("avatar")).toString() : QString();
    m_kid = m_editing && profile.value(QStringLiteral("kid")).toBool();
    // Both signals wait until the whole draft is set, so a slot does not see the new name with the
    // old colour.
    emit setupChanged();
    emit valuesChanged();
}

QString ProfileEditor::title() const {
    return m_editing ? QStringLiteral("Editar perfil") : QStringLiteral("Nuevo perfil");
}

void ProfileEditor::setName(const QString &name) {
    // The cut comes before the comparison: at 20 characters, a 21st gives the same text and no
    // signal.
    const QString limited = name.left(nameLimit());
    if (m_name == limited) return;
    m_name = limited;
    emit valuesChanged();
}

void ProfileEditor::setColor(const QString &color) {
    if (m_color == color) return;
    m_color = color;
    emit valuesChanged();
}

void ProfileEditor::setAvatar(const QString &avatar) {
    if (m_avatar == avatar) return;
    m_avatar = avatar;
    emit valuesChanged();
}

void ProfileEditor::setKid(bool kid) {
    if (m_kid == kid) return;
    m_kid = kid;
    emit valuesChanged();
}

bool ProfileEditor::save() {
    const QString name = m_name.trimmed();
    if (name.isEmpty()) return false;
    emit finished(Result{name, m_color, m_kid, m_avatar, false}.toMap());
    return true;
}

bool ProfileEditor::remove() {
    if (!m_canDelete) return false;
    emit finished(Result{m_name.trimmed(), m_color, m_kid, m_avatar, true}.toMap());
    return true;
}
