#pragma once
// ProfilesScreen, "¿Quién está viendo?": the line's viewer profiles, choosing
// one, and the management mode.

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>
#include <optional>

#include "core/app_context.h"
#include "core/export.h"

class KidPinPrompt;
class ProfileEditor;

class MIRAVO_EXPORT ProfilesController : public QObject {
    Q_OBJECT
    Q_MOC_INCLUDE("screens/profile_editor.h")
    Q_MOC_INCLUDE("widgets/kid_pin_prompt.h")
    QML_ELEMENT
    Q_PROPERTY(AppContext *context READ context WRITE setContext NOTIFY contextChanged)
    Q_PROPERTY(bool overShell MEMBER m_overShell NOTIFY contextChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY stateChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY stateChanged)
    Q_PROPERTY(bool manage READ manage NOTIFY stateChanged)
    Q_PROPERTY(QString error READ error NOTIFY stateChanged)
    Q_PROPERTY(QString title READ title NOTIFY stateChanged)
    Q_PROPERTY(QString footnote READ footnote NOTIFY contextChanged)
    // The kids PIN check that pinRequested's dialog draws.
    Q_PROPERTY(KidPinPrompt *pinPrompt READ pinPrompt CONSTANT)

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
    KidPinPrompt *pinPrompt() const { return m_pinPrompt; }

    static inline const QString pinToAdd = QStringLiteral("Para agregar un perfil escribe el PIN");
    static inline const QString pinToManage = QStringLiteral("Para administrar los perfiles escribe el PIN");
    static inline const QString localNote =
        QStringLiteral("Con una lista M3U, los perfiles se guardan solo en esta computadora.");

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
    KidPinPrompt *m_pinPrompt;
    bool m_overShell = false;
    bool m_loading = true;
    bool m_busy = false;
    bool m_manage = false;
    QString m_error;
    std::optional<Pending> m_pending;
    int m_pendingIndex = -1;
};
