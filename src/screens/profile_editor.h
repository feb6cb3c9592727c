#pragma once
// The profile editor: name, colour, image and kids flag of a new or an
// existing profile. Saving with a blank name does nothing; the result carries
// the trimmed name. ProfileEditDialog.qml draws it.

#include <QObject>
#include <QStringList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include "core/export.h"

class MIRAVO_EXPORT ProfileEditor : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool editing READ editing NOTIFY setupChanged)
    Q_PROPERTY(bool canDelete READ canDelete NOTIFY setupChanged)
    Q_PROPERTY(QStringList colors READ colors NOTIFY setupChanged)
    Q_PROPERTY(QString title READ title NOTIFY setupChanged)
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY valuesChanged)
    Q_PROPERTY(QString color READ color WRITE setColor NOTIFY valuesChanged)
    Q_PROPERTY(QString avatar READ avatar WRITE setAvatar NOTIFY valuesChanged)
    Q_PROPERTY(bool kid READ kid WRITE setKid NOTIFY valuesChanged)
    Q_PROPERTY(bool canSave READ canSave NOTIFY valuesChanged)
    Q_PROPERTY(int nameLimit READ nameLimit CONSTANT)

public:
    struct Result {
        QString name;
        QString color;
        bool kid = false;
        QString avatar;
        bool remove = false;
        QVariantMap toMap() const;
        static Result fromMap(const QVariantMap &map);
    };

    explicit ProfileEditor(QObject *parent = nullptr);

    // Starts editing: a profile (a map with name, color, avatar, kid) or an
    // empty map for a new one.
    Q_INVOKABLE void begin(const QVariantMap &profile, const QStringList &colors, const QString &defaultColor,
                           bool canDelete);
    // Closes with the values when the trimmed name is not empty.
    Q_INVOKABLE bool save();
    // Closes asking for the profile's deletion (only when deleting is offered).
    Q_INVOKABLE bool remove();

    bool editing() const { return m_editing; }
    bool canDelete() const { return m_canDelete; }
    const QStringList &colors() const { return m_colors; }
    QString title() const;
    QString name() const { return m_name; }
    void setName(const QString &name);
    QString color() const { return m_color; }
    void setColor(const QString &color);
    QString avatar() const { return m_avatar; }
    void setAvatar(const QString &avatar);
    bool kid() const { return m_kid; }
    void setKid(bool kid);
    bool canSave() const { return !m_name.trimmed().isEmpty(); }
    static int nameLimit() { return 20; }

signals:
    void setupChanged();
    void valuesChanged();
    // The editor closes with this result (a map of Result's fields; "delete"
    // for the deletion flag).
    void finished(const QVariantMap &result);

private:
    bool m_editing = false;
    bool m_canDelete = false;
    QStringList m_colors;
    QString m_name;
    QString m_color;
    QString m_avatar;
    bool m_kid = false;
};
