#pragma once
// A programme of a channel's archive as the player walks through it. Its
// stream starts at the programme's whole minute (an archive address cannot
// say seconds) and runs the planned length. While the programme is on air,
// the part after "now" has not aired yet: the live point moves with the
// clock, and close to it the channel's live stream is the better picture.
//
// Positions are the stream's seconds; `now` is the app's clock in Unix
// seconds (with fractions). Holds no state beyond the programme.

#include <QString>
#include <optional>

#include "core/catchup_address.h"
#include "core/export.h"

class MIRAVO_EXPORT CatchupTimeline {
public:
    // Within this many seconds of the live point, the player moves to the
    // live stream. An archive trails the live stream by a segment or two;
    // leaving it this early means it has not run dry when the switch comes.
    static constexpr double liveLead = 10.0;
    // A stream that ends this close to the planned length has played the
    // programme whole (panels cut their files to the second, not the minute).
    static constexpr double endSlack = 30.0;

    CatchupTimeline(CatchupProgramme programme, QString title);

    const CatchupProgramme &programme() const { return m_programme; }
    const QString &title() const { return m_title; }
    // The stream's zero: the programme's start to the minute.
    qint64 streamStart() const;
    // The planned length from the stream's zero.
    double span() const;
    bool onAir(double now) const { return now < double(m_programme.stop); }
    // Where the live point is in the stream; nothing once the programme is over.
    std::optional<double> livePoint(double now) const;
    // Whether a position is close enough to the live point to be live.
    bool atLive(double position, double now) const;
    // A seek target kept inside the programme and short of the live point.
    double clamp(double target) const;

    // Where a seek to `target` leads, given what the open stream holds
    // (`held` seconds; a programme opened while on air holds what had aired
    // then).
    enum class Seek { inside, reopen, live };
    Seek seek(double target, double now, double held) const;

    // The open stream ran out at `position`: the programme has been played
    // to its end, the live point is near, or the archive has more by now.
    enum class End { over, live, more };
    End end(double position, double now) const;

private:
    CatchupProgramme m_programme;
    QString m_title;
};
