#pragma once
// "¿Quién está viendo?": the line's viewer profiles, choosing one, and the
// management mode.

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>
#include <optional>

#include "core/app_context.h"
#include "core/export.h"

class ProfileEditor;

class MIRAVO_EXPORT ProfilesController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(AppContext *context READ context WRITE setContext NOTIFY contextChanged)
    Q_PROPERTY(bool overShell MEMBER m_overShell NOTIFY contextChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY stateChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY stateChanged)
    Q_PROPERTY(bool manage READ manage NOTIFY stateChanged)
    Q_PROPERTY(QString error READ error NOTIFY stateChanged)
    Q_PROPERTY(QString title READ title NOTIFY stateChanged)
    Q_PROPERTY(QString footnote READ footnote NOTIFY contextChanged)

public:
    explicit ProfilesController(QObject *parent = nullptr);

    AppContext *context() const { return m_context; }
    void setContext(AppContext *context);
    bool loading() const { return m_loading; }
    bool busy() const { return m_busy; }
    bool manage() const { return m_manage; }
    QString error() const { return m_error; }
    QString title() const;
    QString footnote() const;

    static inline const QString pinToAdd = QStringLiteral("Para agregar un perfil escribe el PIN");
    static inline const QString pinToManage = QStringLiteral("Para administrar los perfiles escribe el PIN");

    Q_INVOKABLE void load();
    // A tile was activated: in management mode it opens the editor, from a
    // kids profile to another one it asks for the PIN first, else it selects.
    Q_INVOKABLE void choose(int index);
    // The add tile: the PIN first when a kids profile is selected.
    Q_INVOKABLE void add();
    // Entering management mode from a kids profile asks for the PIN; leaving
    // it never does.
    Q_INVOKABLE void toggleManage();
    Q_INVOKABLE void skip();
    // The answer of the PIN prompt that pinRequested opened: the waiting
    // action goes on only when it is true.
    Q_INVOKABLE void pinAnswered(bool ok);
    // The tile that takes the keyboard focus at opening: the selected
    // profile's, or the first when none is selected or it is not listed.
    Q_INVOKABLE int focusIndex() const;

    // What the editor is given.
    Q_INVOKABLE QStringList editorColors() const;
    // The colour at (number of profiles) modulo (number of colours).
    Q_INVOKABLE QString defaultColor() const;
    // Deleting is offered for an existing profile of a line with more than one.
    Q_INVOKABLE bool canDelete(int index) const;
    // Starts the editor for the profile at index (-1: a new one) with the
    // colours, the default colour and whether deleting is offered.
    Q_INVOKABLE void setUpEditor(ProfileEditor *editor, int index) const;
    // The editor closed with a result (index -1: a new profile).
    Q_INVOKABLE void applyEdit(int index, const QVariantMap &result);

    QCoro::Task<> _load();
    QCoro::Task<> _choose(int index);
    QCoro::Task<> _applyEdit(int index, QVariantMap result);

signals:
    void contextChanged();
    void stateChanged();
    void toast(const QString &message);
    void closeRequested();
    // Open the editor for the profile at index, or for a new one at -1.
    void editRequested(int index);
    // Open the kids PIN prompt with this message and answer with pinAnswered.
    void pinRequested(const QString &message);

private:
    enum class Pending { Choose, Add, Manage };
    bool selectedIsKid() const;
    void ask(Pending action, int index, const QString &message);
    void toggleNow();

    QPointer<AppContext> m_context;
    bool m_overShell = false;
    bool m_loading = true;
    bool m_busy = false;
    bool m_manage = false;
    QString m_error;
    std::optional<Pending> m_pending;
    int m_pendingIndex = -1;
};

// The profile editor: name, colour, image and kids flag of a new or an
// existing profile. Saving with a blank name does nothing; the result carries
// the trimmed name.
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
