/*
 * Turns the two address forms into one Ask and answers it with bytes rendered on demand from the
 * channel's TsLoop. servePath and servePhp fill the Ask, serve() waits until the media has
 * settled, and check() validates it and works out a Span, the number of loop segments that have
 * aired. From there the reply is a single segment, a playlist or a byte-range file. Nothing is
 * stored per programme; the only state that grows is the bounded list of recorded requests.
 */
#include "archive.h"

#include "catalogue.h"
#include "media.h"
#include "util.h"

#include <QDateTime>
#include <QRegularExpression>

#include <algorithm>
#include <memory>

namespace demo {

using json = nlohmann::ordered_json;

namespace {

constexpr size_t kAskedKept = 1000;
// A programme is at most a day long; anything longer is a client's mistake.
constexpr qint64 kMostMinutes = 24 * 60;

// ASCII digits only: QChar::isDigit also accepts digits of other scripts, hence the test against
// 127. Twelve digits at most keep toLongLong from overflowing.
bool isNumber(const QString &s) {
    if (s.isEmpty() || s.size() > 12) return false;
    for (QChar c : s)
        if (!c.isDigit() || c.unicode() > 127) return false;
    return true;
}

// "123.ts" -> (123, "ts"); "123" -> (123, "").
std::optional<std::pair<qint64, QString>> idAndExt(const QString &name) {
    // The last dot splits the name, and the extension is lowered, so "123.TS" gives (123, "ts").
    // "a.1.ts" fails because "a.1" is no number.
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    const QString id = dot < 0 ? name : name.left(dot);
    const QString ext = dot < 0 ? QString() : name.mid(dot + 1).toLower();
    if (!isNumber(id) || ext.size() > 8) return std::nullopt;
    return std::pair{id.toLongLong(), ext};
}

// -1 stands for a missing or malformed length; check() refuses anything below 1.
qint64 minutesOf(const QString &text) {
    return isNumber(text) ? text.toLongLong() : -1;
}

} // namespace

Archive::Archive(const Catalogue &catalogue, Media &media, ArchiveOptions options)
    : m_cat(catalogue), m_media(media), m_opt(std::move(options)), m_zone(m_opt.timezone.toLatin1()) {
    // An unknown zone name falls back to UTC, so m_zone is valid in every later conversion.
    if (!m_zone.isValid()) m_zone = QTimeZone::utc();
}

QString Archive::wallClock(qint64 unixSeconds) const {
    return QDateTime::fromSecsSinceEpoch(unixSeconds, m_zone).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

std::optional<qint64> Archive::parseStart(const QString &text) const {
    static const QRegularExpression shape(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}:\\d{2}-\\d{2}$"));
    // The pattern fixes the offsets used below: in "2024-05-01:20-30" the date is characters 0 to
    // 9 and the time starts at 11.
    if (!shape.match(text).hasMatch()) return std::nullopt;
    const QDate date = QDate::fromString(text.left(10), QStringLiteral("yyyy-MM-dd"));
    const QTime time = QTime::fromString(text.mid(11), QStringLiteral("HH-mm"));
    // The pattern alone lets "2024-02-30:10-00" through; the date check stops it.
    if (!date.isValid() || !time.isValid()) return std::nullopt;
    const QDateTime at(date, time, m_zone);
    if (!at.isValid()) return std::nullopt;
    return at.toSecsSinceEpoch();
}

QString Archive::streamIdOf(const Request &r) {
    const QStringList &s = r.segments;
    if (s.value(0) == QLatin1String("timeshift")) {
        // Segment 5 holds the id in both path layouts, as "ID.ext" or as a bare "ID" followed by
        // "N.ts".
        const auto ie = idAndExt(s.value(5));
        return ie ? QString::number(ie->first) : QString();
    }
    if (s.value(0) == QLatin1String("streaming") && s.value(1) == QLatin1String("timeshift.php")) {
        const auto ie = idAndExt(r.params().value(QStringLiteral("stream")));
        return ie ? QString::number(ie->first) : QString();
    }
    return {};
}

void Archive::servePath(Exchange *ex) {
    // timeshift/U/P/MINUTES/START/ID.ext, or timeshift/U/P/MINUTES/START/ID/N.ts for
    // the segments of a playlist.
    const QStringList &s = ex->request().segments;
    // An address of any other length leaves streamId at -1, which check() answers with 404.
    Ask ask;
    ask.form = QStringLiteral("path");
    ask.minutes = minutesOf(s.value(3));
    ask.start = s.value(4);
    if (s.size() == 6) {
        const auto ie = idAndExt(s[5]);
        if (ie) {
            ask.streamId = ie->first;
            ask.ext = ie->second;
        }
    } else if (s.size() == 7 && isNumber(s[5])) {
        const auto ie = idAndExt(s[6]);
        if (ie && ie->second == QLatin1String("ts")) {
            ask.streamId = s[5].toLongLong();
            ask.ext = QStringLiteral("ts");
            ask.segment = ie->first;
        }
    }
    // A switched-off form is still recorded before its 404, so the list shows that the client
    // tried it.
    if (!m_opt.pathForm) {
        record(ask, 404, {}, ex->request());
        ex->replyError(404);
        return;
    }
    serve(ex, ask);
}

void Archive::servePhp(Exchange *ex) {
    const QHash<QString, QString> p = ex->request().params();
    Ask ask;
    ask.form = QStringLiteral("php");
    ask.minutes = minutesOf(p.value(QStringLiteral("duration")).trimmed());
    ask.start = p.value(QStringLiteral("start")).trimmed();
    ask.ext = QStringLiteral("ts"); // timeshift.php sends MPEG-TS whatever is asked
    if (const auto ie = idAndExt(p.value(QStringLiteral("stream")).trimmed())) ask.streamId = ie->first;
    if (!m_opt.phpForm) {
        record(ask, 404, {}, ex->request());
        ex->replyError(404);
        return;
    }
    serve(ex, ask);
}

// Order decides the status: an unknown stream or one without archive is 404 even when the start is
// malformed, a bad start or length is 400, and a missing loop is 503. `span` is written only on
// success.
int Archive::check(const Ask &ask, Span *span) const {
    if (ask.streamId < 0 || (ask.ext != QLatin1String("ts") && ask.ext != QLatin1String("m3u8"))) return 404;
    const int index = m_cat.liveIndex(ask.streamId);
    if (index < 0) return 404;
    const int days = m_cat.archiveDays(index);
    if (days <= 0) return 404;
    const std::optional<qint64> start = parseStart(ask.start);
    if (!start || ask.minutes < 1 || ask.minutes > kMostMinutes) return 400;
    const qint64 now = nowSecs();
    // The address has no seconds: a programme that started inside the oldest
    // minute is still there.
    if (*start > now || *start < now - qint64(days) * 86400 - 59) return 404;
    const TsLoop *loop = m_media.archiveLoop(ask.streamId);
    if (!loop) return 503;
    const qint64 segMs = loop->segmentMs();
    // Rounded up, so the last segment may run past the asked length: 1 minute of 7,000 ms segments
    // is (60000 + 6999) / 7000 = 9.
    const qint64 planned = (ask.minutes * 60000 + segMs - 1) / segMs;
    // Rounded down: 20 s after the start only 2 such segments have fully aired.
    const qint64 aired = (now - *start) * 1000 / segMs;
    span->index = index;
    span->start = *start;
    span->complete = aired >= planned;
    // At least one segment, so that a programme that has just begun is not an empty file.
    span->segments = std::clamp<qint64>(aired, 1, planned);
    return 200;
}

void Archive::serve(Exchange *ex, const Ask &ask) {
    // While the media is neither ready nor failed the request is parked, and serve() runs again
    // with a copy of the Ask. The clock is read on that second pass, not now.
    if (m_media.state() != Media::State::Ready && m_media.state() != Media::State::Failed) {
        m_media.whenSettled(ex, [this, ex, ask] { serve(ex, ask); });
        return;
    }
    Span span;
    const int status = check(ask, &span);
    if (ask.segment < 0) record(ask, status, span, ex->request());
    if (status != 200) {
        ex->replyError(status);
        return;
    }
    // Not null here: check() would have returned 503.
    const TsLoop *loop = m_media.archiveLoop(ask.streamId);
    if (ask.segment >= 0) {
        // The span is worked out afresh for each request, so a segment refused now can be served
        // once it has aired.
        if (ask.segment >= span.segments) {
            ex->replyError(404);
            return;
        }
        ex->reply(200, "video/mp2t", loop->render(ask.segment), {{"Cache-Control", "max-age=3600"}});
        return;
    }
    if (ask.ext == QLatin1String("m3u8"))
        sendPlaylist(ex, ask, span);
    else
        sendTs(ex, span);
}

void Archive::sendPlaylist(Exchange *ex, const Ask &ask, const Span &span) {
    const TsLoop *loop = m_media.archiveLoop(ask.streamId);
    const int segMs = loop->segmentMs();
    // HLS wants the target duration in whole seconds and not below the real one: 5,005 ms becomes
    // 6.
    QByteArray m3u =
        "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:" + QByteArray::number((segMs + 999) / 1000) +
        "\n#EXT-X-MEDIA-SEQUENCE:0\n" +
        (span.complete ? "#EXT-X-PLAYLIST-TYPE:VOD\n" : "#EXT-X-PLAYLIST-TYPE:EVENT\n");
    const QByteArray dur = "#EXTINF:" + QByteArray::number(segMs / 1000.0, 'f', 6) + ",\n";
    // Relative to ".../START/ID.m3u8", the entry "ID/N.ts" resolves to ".../START/ID/N.ts", the
    // seven-part address that servePath reads as a segment.
    const QByteArray prefix = QByteArray::number(ask.streamId) + '/';
    m3u.reserve(m3u.size() + span.segments * (dur.size() + prefix.size() + 10));
    for (qint64 n = 0; n < span.segments; ++n)
        m3u += dur + prefix + QByteArray::number(n) + ".ts\n";
    if (span.complete) m3u += "#EXT-X-ENDLIST\n";
    ex->reply(200, "application/vnd.apple.mpegurl", m3u, {{"Cache-Control", "no-cache"}});
}

void Archive::sendTs(Exchange *ex, const Span &span) {
    const TsLoop *loop = m_media.archiveLoop(m_cat.liveId(span.index));
    // The offset of the first segment not included equals the size of all those before it. For a
    // programme still on air this total grows between requests.
    const qint64 size = loop->offsetOf(span.segments);
    const Range range = parseRange(ex->request().header("range"), size);
    if (range.unsatisfiable) {
        ex->reply(416, "text/plain", "", {{"Content-Range", "bytes */" + QByteArray::number(size)}});
        return;
    }
    Headers headers = {{"Content-Type", "video/mp2t"}, {"Accept-Ranges", "bytes"}};
    if (range.partial)
        headers.append({"Content-Range", "bytes " + QByteArray::number(range.from) + '-' +
                                             QByteArray::number(range.to) + '/' + QByteArray::number(size)});
    struct Cursor {
        qint64 at;
        qint64 end; // exclusive
    };
    // `range.to` is inclusive and `end` is not: bytes 100-199 give at 100, end 200 and a length of
    // 100. The cursor is shared so that progress survives from one pull to the next.
    auto cursor = std::make_shared<Cursor>(Cursor{range.from, range.to + 1});
    ex->stream(range.partial ? 206 : 200, headers, Exchange::Framing::Length, range.to - range.from + 1,
               [loop, cursor](QByteArray &out, qint64 budget) {
                   // A segment at a time, cut to the range: nothing is kept between pulls.
                   while (cursor->at < cursor->end && out.size() < budget) {
                       // The budget is tested before a segment is added, so one pull may overshoot
                       // it by part of a segment. If segments were 1,000 bytes, position 2,500
                       // would give n = 2, first = 2,000 and from = 500.
                       const qint64 n = loop->segmentAt(cursor->at);
                       const qint64 first = loop->offsetOf(n);
                       const QByteArray segment = loop->render(n);
                       const qint64 from = cursor->at - first;
                       const qint64 take = std::min<qint64>(segment.size() - from, cursor->end - cursor->at);
                       if (take <= 0) {
                           cursor->at = cursor->end; // a segment shorter than its offsets say: end short
                           break;
                       }
                       out.append(segment.constData() + from, take);
                       cursor->at += take;
                   }
                   return cursor->at < cursor->end ? Pull::more() : Pull::done();
               });
}

// Called for refused requests too, so each lookup is guarded: start_unix is null when the start
// cannot be read, and the programme is added only for a known channel with a guide.
void Archive::record(const Ask &ask, int status, const Span &span, const Request &r) {
    json entry = {{"form", ask.form.toStdString()},
                  {"stream_id", ask.streamId},
                  {"start", ask.start.toStdString()},
                  {"minutes", ask.minutes},
                  {"ext", ask.ext.toStdString()},
                  {"method", r.method.toStdString()},
                  {"range", r.header("range").toStdString()},
                  {"status", status}};
    const std::optional<qint64> start = parseStart(ask.start);
    entry["start_unix"] = start ? json(*start) : json(nullptr);
    const int index = ask.streamId >= 0 ? m_cat.liveIndex(ask.streamId) : -1;
    if (start && index >= 0 && m_cat.hasGuide(index)) {
        // The programme on air at the asked start: the one the client meant,
        // if it wrote the start in the panel's zone.
        const Catalogue::Programme p = m_cat.programmeAt(index, *start);
        entry["programme"] = {
            {"start", p.start}, {"stop", p.stop}, {"title", m_cat.programmeTitle(index, p).toStdString()}};
    }
    if (status == 200) entry["complete"] = span.complete;
    m_asked.push_back(std::move(entry));
    while (m_asked.size() > kAskedKept)
        m_asked.pop_front();
}

QByteArray Archive::requestsJson() const {
    json list = json::array();
    for (const json &e : m_asked)
        list.push_back(e);
    // Header text comes from the client and may not be valid UTF-8; the default error handler
    // would throw on it, `replace` substitutes the bad bytes.
    return QByteArray::fromStdString(
        json{{"requests", list}}.dump(-1, ' ', false, json::error_handler_t::replace));
}

} // namespace demo
