#include "screens/catchup_timeline.h"

#include <algorithm>

CatchupTimeline::CatchupTimeline(CatchupProgramme programme, QString title)
    : m_programme(programme), m_title(std::move(title)) {}

qint64 CatchupTimeline::streamStart() const {
    const qint64 s = m_programme.start;
    return s - ((s % 60) + 60) % 60;
}

double CatchupTimeline::span() const {
    return std::max(0.0, double(m_programme.stop - streamStart()));
}

std::optional<double> CatchupTimeline::livePoint(double now) const {
    if (!onAir(now)) return std::nullopt;
    return std::clamp(now - double(streamStart()), 0.0, span());
}

bool CatchupTimeline::atLive(double position, double now) const {
    const std::optional<double> live = livePoint(now);
    return live && position >= *live - liveLead;
}

double CatchupTimeline::clamp(double target) const {
    return std::clamp(target, 0.0, span());
}

CatchupTimeline::Seek CatchupTimeline::seek(double target, double now, double held) const {
    if (atLive(target, now)) return Seek::live;
    // Past what the open stream holds, when it holds less than the
    // programme: the panel has aired more since, and the stream has to be
    // asked for again from there.
    if (held > 0 && held < span() - endSlack && target > held - 1.0) return Seek::reopen;
    return Seek::inside;
}

CatchupTimeline::End CatchupTimeline::end(double position, double now) const {
    if (position >= span() - endSlack) return End::over;
    if (atLive(position, now)) return End::live;
    return End::more;
}
