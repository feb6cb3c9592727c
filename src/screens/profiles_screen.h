#pragma once
// "¿Quién está viendo?": the line's viewer profiles, choosing one, and the
// management mode.

#include <QObject>
#include <QPointer>
#include <QCoroTask>
#include <QtQml/qqmlregistration.h>

#include "core/app_context.h"
#include "core/export.h"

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

    Q_INVOKABLE void load();
    Q_INVOKABLE void choose(int index);
    Q_INVOKABLE void toggleManage();
    Q_INVOKABLE void skip();

    QCoro::Task<> _load();
    QCoro::Task<> _choose(int index);

signals:
    void contextChanged();
    void stateChanged();
    void toast(const QString &message);
    void closeRequested();
    void editRequested(int index);

private:
    QPointer<AppContext> m_context;
    bool m_overShell = false;
    bool m_loading = true;
    bool m_busy = false;
    bool m_manage = false;
    QString m_error;
};
