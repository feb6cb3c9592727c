#pragma once
// A playlist (M3U, with or without the extended #EXTINF lines) read while it
// arrives: bytes go in as they come, in pieces of any size, and each entry
// comes out as soon as its address line is complete. Only the line being
// read and the lines that belong to the next entry are held, never the
// whole text.
//
// Tolerant the way real playlists need: a byte-order mark, LF, CRLF or CR
// line ends, blank lines and white space anywhere, no #EXTM3U header,
// addresses of any length, malformed UTF-8 (and NUL bytes) replaced by
// U+FFFD. An #EXTINF line is "#EXTINF:<duration> <key="value" ...>,<name>":
// values may be quoted (commas and spaces inside) or bare, the name is
// everything after the first comma outside quotes. #EXTGRP names the group
// of the entries after it (until the next one); #EXTVLCOPT's
// http-user-agent and http-referrer, and the headers of #KODIPROP's
// stream_headers or manifest_headers, belong to the next entry only. A line
// that is not a comment and follows no #EXTINF is an entry of its own when
// it looks like an address ("scheme://..."), so a page of HTML in place of
// a playlist does not turn into channels.
//
// Bounded: at most maxEntries entries, lines of at most maxLineBytes, and
// maxBytes in all; past any of them the reader fails with a Spanish error
// and takes nothing more.

#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <functional>
#include <string>
#include <string_view>

#include "core/export.h"

// One entry. The views point into the reader's buffers and are valid only
// while the sink runs. Every text is valid UTF-8, trimmed.
struct M3uEntry {
    std::string_view url;
    // The text after the comma, else tvg-name, else the address's last path
    // piece (percent-decoded).
    std::string_view name;
    std::string_view tvgId, tvgName, tvgLogo;
    std::string_view group; // group-title's first group (';' separates them), else #EXTGRP
    std::string_view chno, catchup, catchupDays, catchupSource, radio;
    std::string_view userAgent, referrer;
    bool bare = false; // an address line with no #EXTINF before it
};

class MIRAVO_EXPORT M3uReader {
public:
    static constexpr qint64 maxEntries = 4'000'000;
    static constexpr qsizetype maxLineBytes = 64 * 1024;
    static constexpr qint64 maxBytes = 2LL << 30;
    static constexpr int maxGuideUrls = 32;

    // Gets each entry; false stops the reading (the reader then fails
    // without an error text of its own).
    using Sink = std::function<bool(const M3uEntry &)>;

    explicit M3uReader(Sink sink);

    // Takes the next bytes. False once the reader has failed or was stopped.
    bool feed(QByteArrayView bytes);
    // The end of the text: reads a last line without a line end.
    bool finish();

    bool failed() const { return m_failed; }
    // Why it failed, in Spanish; empty when it did not or the sink stopped it.
    const QString &error() const { return m_error; }
    bool sawHeader() const { return m_sawHeader; }
    qint64 entries() const { return m_entries; }
    qint64 lines() const { return m_lineNumber; }
    // The guide addresses of the header (url-tvg, x-tvg-url, tvg-url), in
    // order, without repeats.
    const QStringList &guideUrls() const { return m_guides; }

    // Tests make the caps small.
    void setCaps(qint64 entries, qsizetype lineBytes);

private:
    bool _line(std::string_view line);
    bool _entry(std::string_view url, bool bare);
    void _header(std::string_view rest);
    void _vlcOption(std::string_view rest);
    void _kodiProperty(std::string_view rest);
    bool _fail(const QString &why);

    Sink m_sink;
    qint64 m_maxEntries = maxEntries;
    qsizetype m_maxLine = maxLineBytes;

    std::string m_carry;   // a line cut by the end of a piece
    std::string m_fixed;   // a line with its bad bytes replaced
    std::string m_info;    // the pending #EXTINF line, after the colon
    std::string m_group;   // the last #EXTGRP
    std::string m_agent;   // for the next entry only
    std::string m_referer; // for the next entry only
    std::string m_name;    // a name made from an address
    bool m_haveInfo = false;
    bool m_skipLf = false; // the last piece ended in CR: a LF first is its pair
    bool m_sawHeader = false;
    bool m_failed = false;
    qint64 m_total = 0;
    qint64 m_lineNumber = 0;
    qint64 m_entries = 0;
    QString m_error;
    QStringList m_guides;
};

namespace M3u {
// Whether `text` is valid UTF-8 without NUL bytes; if not, `out` gets it
// with every maximal bad sequence (and each NUL) replaced by U+FFFD.
MIRAVO_EXPORT bool cleanUtf8(std::string_view text, std::string &out);
// ASCII-only case-insensitive comparison.
MIRAVO_EXPORT bool equalsNoCase(std::string_view a, std::string_view b);
} // namespace M3u
