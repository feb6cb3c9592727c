/*
 * Turns the catalogue into an XMLTV document through a resumable state machine. Each pull() lets
 * generate() continue from the saved part, channel and day, and sends the text either straight to
 * the caller or through a Deflater that keeps its zlib state between calls. A single writer
 * therefore serves one answer, from head to tail, and cannot be rewound.
 */
#include "xmltv.h"

#include "catalogue.h"

#include <zlib.h>

namespace demo {

namespace {

constexpr qint64 kPiece = 64 * 1024;

// Working on single bytes is sound because UTF-8 uses no ASCII byte inside a multi-byte character.
QByteArray escaped(const QString &text) {
    QByteArray out;
    for (char c : text.toUtf8()) {
        if (c == '&')
            out.append("&amp;");
        else if (c == '<')
            out.append("&lt;");
        else if (c == '>')
            out.append("&gt;");
        else if (c == '"')
            out.append("&quot;");
        else
            out.append(c);
    }
    return out;
}

// Year, month and day of a count of days since 1970-01-01.
void civilFromDays(qint64 z, int &y, int &m, int &d) {
    // Years are counted from 1 March, so a leap day falls at the end. Day 19675 becomes 739143:
    // era 5, doe 8658, yoe 23, doy 258, mp 8, which gives 2023-11-14. January and February (mp 10
    // and 11) belong to the next civil year, hence the final + (m <= 2).
    z += 719468;
    const qint64 era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = unsigned(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = int(doy - (153 * mp + 2) / 5 + 1);
    m = int(mp < 10 ? mp + 3 : mp - 9);
    y = int(qint64(yoe) + era * 400 + (m <= 2));
}

// Needs v in 0 to 99; writes exactly two characters and no terminator.
void two(char *at, int v) {
    at[0] = char('0' + v / 10);
    at[1] = char('0' + v % 10);
}

} // namespace

struct XmltvWriter::Deflater {
    z_stream z{};
    bool finished = false;
    // Adding 16 to the window bits selects a gzip wrapper instead of a zlib one. Level 1 favours
    // speed over size.
    Deflater() { deflateInit2(&z, 1, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY); }
    ~Deflater() { deflateEnd(&z); }
    // Compresses `plain` onto `out`; `last` ends the stream.
    void run(const QByteArray &plain, QByteArray &out, bool last) {
        z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(plain.constData()));
        z.avail_in = uInt(plain.size());
        char buffer[64 * 1024];
        int rc = Z_OK;
        // A full buffer may mean more output is pending, so go round again. The last call must
        // also reach Z_STREAM_END, or the gzip trailer would be missing.
        do {
            z.next_out = reinterpret_cast<Bytef *>(buffer);
            z.avail_out = sizeof buffer;
            rc = deflate(&z, last ? Z_FINISH : Z_NO_FLUSH);
            out.append(buffer, qsizetype(sizeof buffer - z.avail_out));
        } while (z.avail_out == 0 || (last && rc != Z_STREAM_END));
        if (last) finished = true;
    }
};

XmltvWriter::XmltvWriter(const Catalogue &catalogue, qint64 now, int daysBack, int daysAhead, bool gzip)
    : m_cat(catalogue) {
    for (int i = 0; i < m_cat.count(Section::Live); ++i)
        if (m_cat.inXmltv(i)) m_channels.push_back(i);
    const qint64 today = now / 86400;
    // Days are whole UTC days and m_endDay is exclusive: 1 back and 2 ahead covers yesterday,
    // today and tomorrow.
    m_firstDay = today - daysBack;
    m_endDay = today + daysAhead;
    m_day = m_firstDay;
    if (gzip) m_gzip = std::make_unique<Deflater>();
}

// Defined here because unique_ptr needs the complete Deflater to delete it.
XmltvWriter::~XmltvWriter() = default;

void XmltvWriter::appendTime(QByteArray &out, qint64 t) {
    const qint64 day = t / 86400;
    // Neighbouring programmes mostly share a day, so the eight date digits are recomputed only
    // when it changes. 1700000000 gives "20231114221320 +0000".
    if (day != m_cachedDay) {
        int y = 0, m = 0, d = 0;
        civilFromDays(day, y, m, d);
        two(m_dayText, y / 100);
        two(m_dayText + 2, y % 100);
        two(m_dayText + 4, m);
        two(m_dayText + 6, d);
        m_cachedDay = day;
    }
    const int s = int(t - day * 86400);
    char text[21];
    std::memcpy(text, m_dayText, 8);
    two(text + 8, s / 3600);
    two(text + 10, s / 60 % 60);
    two(text + 12, s % 60);
    std::memcpy(text + 14, " +0000", 6);
    out.append(text, 20);
}

bool XmltvWriter::generate(QByteArray &out, qint64 want) {
    while (out.size() < want && !m_cut) {
        switch (m_part) {
        case Part::head:
            out.append("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE tv SYSTEM \"xmltv.dtd\">\n"
                       "<tv generator-info-name=\"miravo-demo-panel\">\n");
            m_part = Part::channels;
            break;
        case Part::channels:
            if (m_channel >= m_channels.size()) {
                m_part = Part::programmes;
                // The same index now walks the channels again for their programmes.
                m_channel = 0;
                break;
            } else {
                const int i = m_channels[m_channel++];
                out.append("<channel id=\"")
                    .append(m_cat.epgChannelId(i).toUtf8())
                    .append("\"><display-name>")
                    .append(escaped(m_cat.channelName(i)))
                    .append("</display-name><icon src=\"")
                    .append(m_cat.artUrl("channel", m_cat.liveId(i)).toUtf8())
                    .append("\"/></channel>\n");
            }
            break;
        case Part::programmes: {
            // Tested before the normal end, so a cut never reaches the closing tag. With 5
            // channels m_cutAt is 2, and the programmes of the first two are written.
            if (m_channel >= m_cutAt) {
                m_cut = true;
                return true;
            }
            if (m_channel >= m_channels.size()) {
                m_part = Part::tail;
                break;
            }
            const int i = m_channels[m_channel];
            const QByteArray id = m_cat.epgChannelId(i).toUtf8();
            // A channel-day is appended whole, so `out` can end up larger than `want`.
            m_cat.forEachProgramme(i, m_day, [&](const Catalogue::Programme &p) {
                out.append("<programme start=\"");
                appendTime(out, p.start);
                out.append("\" stop=\"");
                appendTime(out, p.stop);
                out.append("\" channel=\"").append(id).append("\">\n  <title lang=\"es\">");
                out.append(m_cat.programmeTitleXml(i, p));
                out.append("</title>\n  <desc lang=\"es\">");
                out.append(m_cat.programmeDescriptionXml(i, p));
                out.append("</desc>\n</programme>\n");
            });
            if (++m_day >= m_endDay) {
                m_day = m_firstDay;
                ++m_channel;
            }
            break;
        }
        case Part::tail:
            out.append("</tv>\n");
            m_part = Part::done;
            return false;
        case Part::done:
            return false;
        }
    }
    return m_part != Part::done;
}

Pull XmltvWriter::pull(QByteArray &out, qint64 budget) {
    // After a cut the answer is never reported as done; the receiver is left waiting.
    if (m_cut) return Pull::wait(3600 * 1000);
    const qint64 want = std::clamp<qint64>(budget, 4096, kPiece);
    if (!m_gzip) return generate(out, want) ? Pull::more() : Pull::done();
    if (m_gzip->finished) return Pull::done();
    QByteArray plain;
    plain.reserve(want + 8192);
    // Compressed text is small: a few pieces of plain text make one of gzip.
    while (out.size() < want / 4 && !m_plainDone && !m_cut) {
        plain.clear();
        m_plainDone = !generate(plain, want);
        m_gzip->run(plain, out, m_plainDone);
    }
    if (m_cut) m_gzip->run({}, out, false);
    return m_gzip->finished ? Pull::done() : Pull::more();
}

} // namespace demo
