#pragma once
// Catch-up for the pages: which channels and programmes can be played again
// from the line's archive, the address to open for one (asked of the panel
// first, see CatchupResolver), the play list entry the player takes, and the
// resume points of the selected profile.
//
// The pages reach it through the app context; everything that touches the
// network is a coroutine that never throws.

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>
#include <optional>

#include "core/catchup_address.h"
#include "core/catchup_resolver.h"
#include "core/catchup_resumes.h"
#include "core/export.h"
#include "core/models.h"
#include "core/play_item.h"

class Session;
class Catalog;
class ProfileStore;
class PreferenceStore;

class MIRAVO_EXPORT Catchup : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("One per run, made by the app context")
    Q_PROPERTY(CatchupResumes *resumes READ resumes CONSTANT)

public:
    // The content type of archive programmes in fault reports and play
    // list entries.
    static inline const QString kind = QStringLiteral("catchup");

    Catchup(Session *session, Catalog *catalog, ProfileStore *profiles, PreferenceStore *prefs,
            QObject *parent = nullptr);

    // Days of archive of a channel of the line; 0 for none or an unknown channel.
    Q_INVOKABLE int archiveDays(qint64 streamId) const;
    // Whether the programme of that channel starting at `start` can be
    // played from the archive now (the app's clock).
    Q_INVOKABLE bool canPlayBack(qint64 streamId, qint64 start) const;

    // The address to open for a programme: nothing (and no request) when the
    // channel has no archive or the programme is outside it; otherwise as
    // CatchupResolver::resolve.
    QCoro::Task<std::optional<CatchupSource>> resolve(CatchupProgramme programme);

    // The play list entry of a resolved programme: not live, from `start`
    // when given, its progress kept as the programme's resume point.
    PlayItem playItem(const LiveChannel &channel, const QString &programmeTitle,
                      const CatchupProgramme &programme, const CatchupSource &source,
                      std::optional<std::chrono::microseconds> start = std::nullopt);

    CatchupResolver *resolver() const { return m_resolver; }
    CatchupResumes *resumes() const { return m_resumes; }

private:
    void _followProfile();

    QPointer<Session> m_session;
    QPointer<Catalog> m_catalog;
    QPointer<ProfileStore> m_profiles;
    CatchupResolver *m_resolver;
    CatchupResumes *m_resumes;
};
