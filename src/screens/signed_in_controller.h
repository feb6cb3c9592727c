#pragma once
// _LoggedIn, the signed-in area: binds the profile store to the account,
// starts the catalogue load and the account refresh without waiting for them,
// then shows the profiles screen until a profile is chosen, and the shell
// after.

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include "core/app_context.h"
#include "core/export.h"

class MIRAVO_EXPORT SignedInController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(AppContext *context READ context WRITE setContext NOTIFY contextChanged)
    Q_PROPERTY(bool ready READ ready NOTIFY readyChanged)
    Q_PROPERTY(bool chosen READ chosen NOTIFY chosenChanged)

public:
    explicit SignedInController(QObject *parent = nullptr);

    AppContext *context() const { return m_context; }
    void setContext(AppContext *context);
    bool ready() const { return m_ready; }
    bool chosen() const { return m_chosen; }

    // Called once the area's first frame is drawn.
    Q_INVOKABLE void start();

signals:
    void contextChanged();
    void readyChanged();
    void chosenChanged();

private:
    void followChosen();

    QPointer<AppContext> m_context;
    bool m_ready = false;
    bool m_chosen = false;
    bool m_started = false;
};
