/*
 * Joins the archive rules, the panel lookup and the resume points. Construction and later profile
 * changes point the resume store at its owner. A resolved source goes into playItem, whose entry
 * writes progress back to that same store.
 */
#include "core/catchup.h"

#include "core/archive_rules.h"
#include "core/catalog.h"
#include "core/clock.h"
#include "core/profile_store.h"
#include "core/session.h"

Catchup::Catchup(Session *session, Catalog *catalog, ProfileStore *profiles, PreferenceStore *prefs,
                 QObject *parent)
    : QObject(parent), m_session(session), m_catalog(catalog), m_profiles(profiles),
      m_resolver(new CatchupResolver(session, prefs, this)), m_resumes(new CatchupResumes(prefs, this)) {
    if (m_profiles) connect(m_profiles, &ProfileStore::changed, this, &Catchup::_followProfile);
    // The signal covers later changes only, so the profile already selected is taken up here.
    _followProfile();
}

void Catchup::_followProfile() {
    if (!m_profiles) return;
    const std::optional<QString> &account = m_profiles->account();
    m_resumes->setOwner(account ? account->left(16) : QString(), m_profiles->id());
}

int Catchup::archiveDays(qint64 streamId) const {
    if (!m_catalog) return 0;
    const std::optional<LiveChannel> channel = m_catalog->liveById(streamId);
    return channel ? ArchiveRules::days(*channel) : 0;
}

bool Catchup::canPlayBack(qint64 streamId, qint64 start) const {
    // A channel the catalogue does not know, or no catalogue, enters the rule as 0 days.
    return ArchiveRules::canPlayBack(archiveDays(streamId), start, Clock::now().toSecsSinceEpoch());
}

QCoro::Task<std::optional<CatchupSource>> Catchup::resolve(CatchupProgramme programme) {
    if (!canPlayBack(programme.streamId, programme.start) || programme.stop <= programme.start)
        co_return std::nullopt;
    // A returned value may still be unplayable: without a line its url is empty, and an empty
    // programme comes back as gone.
    co_return co_await m_resolver->resolve(programme);
}

PlayItem Catchup::playItem(const LiveChannel &channel, const QString &programmeTitle,
                           const CatchupProgramme &programme, const CatchupSource &source,
                           std::optional<std::chrono::microseconds> start) {
    PlayItem item;
    item.title = channel.name;
    item.subtitle = programmeTitle;
    item.url = source.url;
    item.start = start;
    item.live = false;
    item.logo = channel.streamIcon;
    item.number = channel.num;
    item.streamId = channel.id;
    item.kind = kind;
    // The play list entry can outlive this object, which owns the resumes, so the callback holds a
    // guarded pointer and its own copy of the programme.
    QPointer<CatchupResumes> resumes(m_resumes);
    item.onProgress = [resumes, programme](std::chrono::microseconds position, std::chrono::microseconds) {
        // The programme's planned length counts, not the stream's: a
        // programme still on air has aired only part of it.
        if (resumes) resumes->save(programme, position);
    };
    return item;
}
