#pragma once
// The panel of one programme of the guide: what it is (title, channel, day
// and hours, length, description) and what can be done with it, which
// depends on when it airs and on the channel's archive. GuideController
// fills it and runs its actions; the page only draws it.

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <optional>

#include "core/export.h"

class MIRAVO_EXPORT GuideDetail : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by the guide page")
    Q_PROPERTY(bool open READ isOpen NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString channelName READ channelName NOTIFY changed)
    Q_PROPERTY(QString when READ when NOTIFY changed)
    Q_PROPERTY(QString length READ length NOTIFY changed)
    Q_PROPERTY(QString description READ description NOTIFY changed)
    Q_PROPERTY(bool descriptionLoading READ descriptionLoading NOTIFY changed)
    Q_PROPERTY(bool onAir READ onAir NOTIFY changed)
    Q_PROPERTY(bool archive READ archive NOTIFY changed)
    Q_PROPERTY(QString note READ note NOTIFY changed)
    Q_PROPERTY(QVariantList actions READ actions NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)

public:
    // What a button does.
    static inline const QString live = QStringLiteral("live");           // the channel, live
    static inline const QString fromStart = QStringLiteral("fromStart"); // on air, from its start
    static inline const QString watch = QStringLiteral("watch");         // from the archive, from its start
    static inline const QString resume = QStringLiteral("resume"); // from the archive, where it was left

    static inline const QString goneText =
        QStringLiteral("Este programa ya no está disponible en el archivo.");
    static inline const QString noArchiveText = QStringLiteral("Este canal no tiene archivo.");
    static inline const QString outsideText =
        QStringLiteral("Este programa no está en el archivo del canal.");
    static inline const QString noGuideText = QStringLiteral("Sin información de programación.");

    struct Action {
        QString id;
        QString text;
        bool operator==(const Action &) const = default;
    };
    enum class Airing { past, onAir, future };

    // The buttons of a programme, the first one the main one: on air, "Ver
    // ahora" and, with the archive, "Desde el inicio"; past and still in the
    // archive, "Continuar (N min)" when it was left part way, and "Ver";
    // otherwise the channel live.
    static QList<Action> actionsFor(Airing airing, bool inArchive, std::optional<qint64> resumeMs);
    // Why a past programme cannot be played: the channel has no archive, or
    // the programme has left it.
    static QString pastNote(bool inArchive, int archiveDays);
    // "Continuar (12 min)": whole minutes, at least one.
    static QString resumeText(qint64 resumeMs);

    using QObject::QObject;

    bool isOpen() const { return m_open; }
    const QString &title() const { return m_title; }
    const QString &channelName() const { return m_channelName; }
    const QString &when() const { return m_when; }
    const QString &length() const { return m_length; }
    const QString &description() const { return m_description; }
    bool descriptionLoading() const { return m_descriptionLoading; }
    bool onAir() const { return m_onAir; }
    bool archive() const { return m_archive; }
    const QString &note() const { return m_note; }
    QVariantList actions() const;
    const QList<Action> &actionList() const { return m_actions; }
    bool busy() const { return m_busy; }

    // Filled by the guide's controller.
    struct Content {
        QString title, channelName, when, length, note;
        bool onAir = false;
        bool archive = false;
        bool descriptionLoading = false;
        QList<Action> actions;
    };
    void show(const Content &content);
    void setDescription(const QString &text);
    void setBusy(bool busy);
    // The programme left the archive: the note says so and the channel live is offered.
    void setGone();
    void close();

signals:
    void changed();

private:
    bool m_open = false;
    QString m_title, m_channelName, m_when, m_length, m_description, m_note;
    bool m_descriptionLoading = false;
    bool m_onAir = false;
    bool m_archive = false;
    bool m_busy = false;
    QList<Action> m_actions;
};
