// The line's XMLTV guide (xmltv.php), written while it is sent: one channel-day
// of programmes at a time, gzipped on the way when asked, so that the two
// million programmes of a big line never sit in memory.
#pragma once

#include <QByteArray>
#include <memory>
#include <vector>

#include "http_server.h"

namespace demo {

class Catalogue;

class XmltvWriter {
public:
    // Days back and ahead of the day of `now` (UTC).
    XmltvWriter(const Catalogue &catalogue, qint64 now, int daysBack, int daysAhead, bool gzip);
    ~XmltvWriter();
    XmltvWriter(const XmltvWriter &) = delete;
    XmltvWriter &operator=(const XmltvWriter &) = delete;

    // The next piece of the answer, as a body source wants it.
    Pull pull(QByteArray &out, qint64 budget);
    // A broken panel: the document stops half way, after the programmes of
    // half its channels. cut() tells when it has.
    void cutHalfWay() { m_cutAt = m_channels.size() / 2; }
    bool cut() const { return m_cut; }

private:
    // Appends about `want` bytes of the document; false once it is all there.
    bool generate(QByteArray &plain, qint64 want);
    void appendTime(QByteArray &out, qint64 t);

    struct Deflater;
    const Catalogue &m_cat;
    std::vector<int> m_channels;
    qint64 m_firstDay, m_endDay;
    enum class Part { head, channels, programmes, tail, done } m_part = Part::head;
    size_t m_channel = 0;
    qint64 m_day = 0;
    std::unique_ptr<Deflater> m_gzip;
    bool m_plainDone = false;
    size_t m_cutAt = size_t(-1);
    bool m_cut = false;
    qint64 m_cachedDay = -1;
    char m_dayText[8] = {};
};

} // namespace demo
