// The line's archive (catch-up): channels with "tv_archive" keep their last
// days, asked for by a start in the panel's own wall-clock time and a length in
// minutes, in either of the two address forms panels use:
//   /timeshift/USER/PASS/MINUTES/YYYY-MM-DD:HH-MM/ID.(ts|m3u8)
//   /streaming/timeshift.php?username=&password=&stream=ID&start=YYYY-MM-DD:HH-MM&duration=MINUTES
// A programme is cut from the channel's live loop: one MPEG-TS file of the
// asked length with byte ranges, or an HLS playlist of its segments, so a
// player can seek anywhere in it. A programme still on air has what aired so
// far (the playlist grows, without an end mark). Every programme asked for is
// written down, so a test can see which one the client meant.
#pragma once

#include <QString>
#include <QStringList>
#include <QTimeZone>

#include <nlohmann/json.hpp>

#include <deque>
#include <optional>

#include "http_server.h"

namespace demo {

class Catalogue;
class Media;

struct ArchiveOptions {
    bool pathForm = true; // /timeshift/...
    bool phpForm = true;  // /streaming/timeshift.php
    QString timezone = QStringLiteral("America/Mexico_City");
    // What server_info says of the panel's time: the zone and the clock, the
    // clock alone (time_now and timestamp_now), or neither.
    enum class ZoneInfo { full, clock, none } zoneInfo = ZoneInfo::full;
};

class Archive {
public:
    Archive(const Catalogue &catalogue, Media &media, ArchiveOptions options);

    const ArchiveOptions &options() const { return m_opt; }
    // The panel's wall-clock time of a moment, as server_info's time_now.
    QString wallClock(qint64 unixSeconds) const;
    // A start as the addresses write it, read in the panel's zone.
    std::optional<qint64> parseStart(const QString &text) const;

    // The stream id of an archive request (for faults), or "" when it is none.
    static QString streamIdOf(const Request &r);
    // Requests whose credentials were already checked.
    void servePath(Exchange *ex);
    void servePhp(Exchange *ex);

    // The programmes asked for, oldest first (segments of a playlist are not
    // listed; every other request is, probes and range reads included).
    QByteArray requestsJson() const;
    void clear() { m_asked.clear(); }

private:
    struct Ask {
        QString form; // path or php
        qint64 streamId = -1;
        QString start;
        qint64 minutes = 0;
        QString ext;
        qint64 segment = -1; // an HLS segment
    };
    struct Span {
        int index = -1;   // the channel in the catalogue
        qint64 start = 0; // Unix seconds
        qint64 segments = 0;
        bool complete = false; // the whole length has aired
    };
    // The answer's status, and the programme when it is 200.
    int check(const Ask &ask, Span *span) const;
    void serve(Exchange *ex, const Ask &ask);
    void record(const Ask &ask, int status, const Span &span, const Request &r);
    void sendTs(Exchange *ex, const Span &span);
    void sendPlaylist(Exchange *ex, const Ask &ask, const Span &span);

    const Catalogue &m_cat;
    Media &m_media;
    ArchiveOptions m_opt;
    QTimeZone m_zone;
    std::deque<nlohmann::ordered_json> m_asked;
};

} // namespace demo
