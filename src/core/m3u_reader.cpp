/*
 * Bytes passed to feed are cut into lines, each line goes to _line, and an address line goes on to
 * _entry, which fills an M3uEntry and calls the sink at once. Lines that start with # only store
 * state: the #EXTINF text, the user agent and the referrer serve one entry, the #EXTGRP group
 * lasts until replaced. The entry's views point into that state and the line buffer, so these must
 * stay unchanged until the sink returns. finish must follow the last feed, or a last line without
 * a line end is lost. A failure is final.
 */
#include "core/m3u_reader.h"

#include <QLocale>
#include <cstring>

namespace {

using sv = std::string_view;

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\v' || c == '\f';
}

sv trimmed(sv s) {
    size_t b = 0, e = s.size();
    while (b < e && isSpace(s[b]))
        ++b;
    while (e > b && isSpace(s[e - 1]))
        --e;
    return s.substr(b, e - b);
}

char lower(char c) {
    // Only A to Z change, whatever the locale, so the bytes of a UTF-8 sequence are never altered.
    return c >= 'A' && c <= 'Z' ? char(c + 32) : c;
}

bool startsNoCase(sv s, sv prefix) {
    return s.size() >= prefix.size() && M3u::equalsNoCase(s.substr(0, prefix.size()), prefix);
}

// The first CR or LF in [p, end), or nullptr. memchr twice runs far faster
// than a loop over every byte; the CR search stops at the LF found.
const char *lineEnd(const char *p, const char *end) {
    const char *lf = static_cast<const char *>(std::memchr(p, '\n', size_t(end - p)));
    const char *limit = lf ? lf : end;
    const char *cr = static_cast<const char *>(std::memchr(p, '\r', size_t(limit - p)));
    return cr ? cr : lf;
}

bool hasHighOrZero(uint64_t w) {
    constexpr uint64_t ones = 0x0101010101010101ULL, highs = 0x8080808080808080ULL;
    // Tests eight bytes at once. The first half finds bytes of 0x80 and above. In the second, a
    // zero byte minus 1 becomes 0xFF while ~w has its top bit set, so it shows up; 0x41 becomes
    // 0x40 and does not. A borrow can spill into the byte above a zero, but only when there is a
    // zero, so the yes or no stays right.
    return (w & highs) || ((w - ones) & ~w & highs);
}

bool continuation(unsigned char c) {
    return (c & 0xC0) == 0x80;
}

// Bytes taken by the sequence at p: its length when `valid`, else the length
// of its longest valid beginning (at least 1), which one U+FFFD replaces.
size_t sequence(const unsigned char *p, size_t left, bool &valid) {
    const unsigned char b = p[0];
    valid = false;
    if (b < 0x80) {
        valid = b != 0;
        return 1;
    }
    size_t need = 0;
    // The range of the second byte narrows after some first bytes: below it, E0 and F0 would begin
    // an overlong form; above it, ED would begin a surrogate and F4 a value past U+10FFFF. C0, C1
    // and everything from F5 up begin nothing valid.
    unsigned char lo = 0x80, hi = 0xBF;
    if (b >= 0xC2 && b <= 0xDF) {
        need = 1;
    } else if (b >= 0xE0 && b <= 0xEF) {
        need = 2;
        if (b == 0xE0) lo = 0xA0;
        if (b == 0xED) hi = 0x9F;
    } else if (b >= 0xF0 && b <= 0xF4) {
        need = 3;
        if (b == 0xF0) lo = 0x90;
        if (b == 0xF4) hi = 0x8F;
    } else {
        return 1;
    }
    size_t i = 1;
    for (; i <= need; ++i) {
        if (i >= left) return i;
        const unsigned char c = p[i];
        // i counts the good bytes so far: E2 82 41 returns 2, so one U+FFFD stands for E2 82 and
        // 41 is read afresh.
        if (i == 1 ? (c < lo || c > hi) : !continuation(c)) return i;
    }
    valid = true;
    return i;
}

// Percent-decoding of an address piece, for a name made from it.
void percentDecode(sv in, std::string &out) {
    auto hex = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        c = lower(c);
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        return -1;
    };
    out.clear();
    for (size_t i = 0; i < in.size(); ++i) {
        // A % without two hex digits after it is kept: "5%" stays "5%", while "%41" gives "A". The
        // result may be invalid UTF-8 or hold a NUL, so callers clean it afterwards.
        if (in[i] == '%' && i + 2 < in.size() && hex(in[i + 1]) >= 0 && hex(in[i + 2]) >= 0) {
            out.push_back(char(hex(in[i + 1]) * 16 + hex(in[i + 2])));
            i += 2;
        } else {
            out.push_back(in[i]);
        }
    }
}

// The last piece of an address's path ("…/Canal%20Uno.ts?x" -> "Canal%20Uno.ts").
sv lastPathPiece(sv url) {
    // The query goes first, since it may contain slashes of its own.
    const size_t q = url.find_first_of("?#");
    if (q != sv::npos) url = url.substr(0, q);
    while (!url.empty() && (url.back() == '/' || url.back() == '\\'))
        url.remove_suffix(1);
    const size_t scheme = url.find("://");
    const size_t from = scheme == sv::npos ? 0 : scheme + 3;
    const size_t slash = url.find_last_of("/\\");
    // Without a path, the last slash found is the one inside "://", and the host is the answer.
    if (slash == sv::npos || slash < from) return url.substr(from);
    return url.substr(slash + 1);
}

// "scheme://" with a scheme of letters, digits, "+", "-" and "." that starts
// with a letter: an address, as opposed to stray text.
bool looksLikeAddress(sv s) {
    const size_t colon = s.find("://");
    if (colon == sv::npos || colon == 0 || colon > 16) return false;
    for (size_t i = 0; i < colon; ++i) {
        const char c = lower(s[i]);
        const bool letter = c >= 'a' && c <= 'z';
        if (!(letter || (i > 0 && ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.'))))
            return false;
    }
    return colon + 3 < s.size();
}

// The attributes of an #EXTINF or #EXTM3U line: key="value", key='value' or
// key=value pairs, up to the first comma outside quotes. `visit` gets each
// pair; the result is what follows that comma (empty when there is none).
template <class Visit> sv attributes(sv s, bool duration, Visit visit, bool *hasComma = nullptr) {
    size_t i = 0;
    const size_t n = s.size();
    while (i < n && isSpace(s[i]))
        ++i;
    // The duration is skipped unread. It ends at white space or a comma, so "-1,Uno" and "-1
    // tvg-id=x,Uno" both give "Uno".
    if (duration && i < n && (s[i] == '-' || s[i] == '+' || s[i] == '.' || (s[i] >= '0' && s[i] <= '9')))
        while (i < n && !isSpace(s[i]) && s[i] != ',')
            ++i;
    for (;;) {
        while (i < n && isSpace(s[i]))
            ++i;
        if (i >= n) break;
        if (s[i] == ',') {
            if (hasComma) *hasComma = true;
            return s.substr(i + 1);
        }
        const size_t keyStart = i;
        while (i < n && s[i] != '=' && s[i] != ',' && !isSpace(s[i]))
            ++i;
        const sv key = s.substr(keyStart, i - keyStart);
        if (i >= n || s[i] != '=') continue; // a word without a value
        ++i;
        sv value;
        if (i < n && (s[i] == '"' || s[i] == '\'')) {
            const char quote = s[i++];
            const size_t close = s.find(quote, i);
            // An unclosed quote takes the rest of the line as its value, commas included, so the
            // text returned for the name is empty.
            if (close == sv::npos) {
                value = s.substr(i);
                i = n;
            } else {
                value = s.substr(i, close - i);
                i = close + 1;
            }
        } else {
            const size_t valueStart = i;
            while (i < n && s[i] != ',' && !isSpace(s[i]))
                ++i;
            value = s.substr(valueStart, i - valueStart);
        }
        visit(key, trimmed(value));
    }
    return {};
}

} // namespace

bool M3u::equalsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (lower(a[i]) != lower(b[i])) return false;
    return true;
}

bool M3u::cleanUtf8(std::string_view text, std::string &out) {
    const auto *p = reinterpret_cast<const unsigned char *>(text.data());
    const size_t n = text.size();
    size_t i = 0;
    // Plain ASCII is skipped eight bytes at a time; the first word holding anything else ends this
    // loop for good. memcpy allows a read at any alignment.
    while (i + 8 <= n) {
        uint64_t w;
        std::memcpy(&w, p + i, 8);
        if (hasHighOrZero(w)) break;
        i += 8;
    }
    bool valid = true;
    size_t firstBad = n;
    while (i < n) {
        if (p[i] >= 0x01 && p[i] < 0x80) {
            ++i;
            continue;
        }
        bool ok = false;
        const size_t len = sequence(p + i, n - i, ok);
        if (!ok) {
            valid = false;
            firstBad = i;
            break;
        }
        i += len;
    }
    // out stays untouched for valid text, so the caller must then go on using text itself.
    if (valid) return true;
    out.assign(text.data(), firstBad);
    i = firstBad;
    while (i < n) {
        bool ok = false;
        const size_t len = sequence(p + i, n - i, ok);
        if (ok)
            out.append(text.data() + i, len);
        else
            out.append("\xEF\xBF\xBD");
        i += len;
    }
    return false;
}

M3uReader::M3uReader(Sink sink) : m_sink(std::move(sink)) {}

void M3uReader::setCaps(qint64 entries, qsizetype lineBytes) {
    m_maxEntries = entries;
    m_maxLine = lineBytes;
}

bool M3uReader::_fail(const QString &why) {
    m_failed = true;
    m_error = why;
    m_carry.clear();
    return false;
}

bool M3uReader::feed(QByteArrayView bytes) {
    if (m_failed) return false;
    m_total += bytes.size();
    if (m_total > maxBytes) return _fail(QStringLiteral("La lista pasa de %1 GiB").arg(maxBytes >> 30));
    const char *p = bytes.data();
    const char *const end = p + bytes.size();
    // A CR that ended the previous piece has already ended its line. With "a\r" followed by "\nb",
    // the LF belongs to that CR; taken as a line end, it would add an empty line and shift the
    // line numbers given in errors. An empty piece leaves the flag set.
    if (m_skipLf && p < end) {
        if (*p == '\n') ++p;
        m_skipLf = false;
    }
    while (p < end) {
        const char *eol = lineEnd(p, end);
        if (!eol) {
            // The cap is checked before appending, so m_carry stays within m_maxLine even when no
            // line end ever comes.
            if (qsizetype(m_carry.size()) + (end - p) > m_maxLine)
                return _fail(QStringLiteral("La línea %1 de la lista pasa de %2 KiB")
                                 .arg(m_lineNumber + 1)
                                 .arg(m_maxLine / 1024));
            m_carry.append(p, size_t(end - p));
            break;
        }
        sv line;
        if (!m_carry.empty()) {
            if (qsizetype(m_carry.size()) + (eol - p) > m_maxLine)
                return _fail(QStringLiteral("La línea %1 de la lista pasa de %2 KiB")
                                 .arg(m_lineNumber + 1)
                                 .arg(m_maxLine / 1024));
            m_carry.append(p, size_t(eol - p));
            line = m_carry;
        } else {
            if (eol - p > m_maxLine)
                return _fail(QStringLiteral("La línea %1 de la lista pasa de %2 KiB")
                                 .arg(m_lineNumber + 1)
                                 .arg(m_maxLine / 1024));
            line = sv(p, size_t(eol - p));
        }
        if (!_line(line)) return false;
        m_carry.clear();
        if (*eol == '\r') {
            if (eol + 1 < end) {
                p = eol + (eol[1] == '\n' ? 2 : 1);
            } else {
                m_skipLf = true;
                p = eol + 1;
            }
        } else {
            p = eol + 1;
        }
    }
    return !m_failed;
}

bool M3uReader::finish() {
    if (m_failed) return false;
    if (!m_carry.empty()) {
        const std::string last = std::move(m_carry);
        m_carry.clear();
        if (!_line(last)) return false;
    }
    return true;
}

bool M3uReader::_line(std::string_view raw) {
    ++m_lineNumber;
    // The mark must go before trimming: it is not white space to isSpace and would hide the # of
    // the first line.
    if (m_lineNumber == 1 && raw.size() >= 3 && raw.substr(0, 3) == "\xEF\xBB\xBF") raw.remove_prefix(3);
    sv line = trimmed(raw);
    if (line.empty()) return true;
    if (!M3u::cleanUtf8(line, m_fixed)) line = m_fixed;
    if (line[0] == '#') {
        if (startsNoCase(line, "#EXTINF:")) {
            // Copied, because the line's buffer may be gone before the address arrives. A second
            // #EXTINF before an address replaces the first.
            m_info.assign(line.substr(8));
            m_haveInfo = true;
        } else if (startsNoCase(line, "#EXTM3U")) {
            m_sawHeader = true;
            _header(line.substr(7));
        } else if (startsNoCase(line, "#EXTGRP:")) {
            m_group.assign(trimmed(line.substr(8)));
        } else if (startsNoCase(line, "#EXTVLCOPT:")) {
            _vlcOption(trimmed(line.substr(11)));
        } else if (startsNoCase(line, "#KODIPROP:")) {
            _kodiProperty(trimmed(line.substr(10)));
        }
        return true;
    }
    // After an #EXTINF any text counts as the address, relative paths included; without one, stray
    // text is dropped.
    if (!m_haveInfo && !looksLikeAddress(line)) return true;
    return _entry(line, !m_haveInfo);
}

void M3uReader::_header(std::string_view rest) {
    attributes(rest, false, [this](sv key, sv value) {
        if (!M3u::equalsNoCase(key, "url-tvg") && !M3u::equalsNoCase(key, "x-tvg-url") &&
            !M3u::equalsNoCase(key, "tvg-url"))
            return;
        // One attribute may list several guides: "a,b,a" adds a and b. Commas get this far only
        // inside a quoted value, since a bare one ends at the first comma.
        while (!value.empty()) {
            const size_t comma = value.find(',');
            const sv one = trimmed(value.substr(0, comma));
            value = comma == sv::npos ? sv() : value.substr(comma + 1);
            if (one.empty() || m_guides.size() >= maxGuideUrls) continue;
            const QString url = QString::fromUtf8(one.data(), qsizetype(one.size()));
            if (!m_guides.contains(url)) m_guides.append(url);
        }
    });
}

void M3uReader::_vlcOption(std::string_view rest) {
    const size_t eq = rest.find('=');
    if (eq == sv::npos) return;
    const sv key = trimmed(rest.substr(0, eq));
    sv value = trimmed(rest.substr(eq + 1));
    // Both ends must carry the same quote, and the size check keeps a lone quote from pairing with
    // itself.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
        value = trimmed(value.substr(1, value.size() - 2));
    if (M3u::equalsNoCase(key, "http-user-agent"))
        m_agent.assign(value);
    else if (M3u::equalsNoCase(key, "http-referrer") || M3u::equalsNoCase(key, "http-referer"))
        m_referer.assign(value);
}

void M3uReader::_kodiProperty(std::string_view rest) {
    // inputstream.adaptive.stream_headers=User-Agent=X&Referer=Y, values
    // percent-encoded.
    const size_t eq = rest.find('=');
    if (eq == sv::npos) return;
    const sv key = trimmed(rest.substr(0, eq));
    const bool headers =
        (key.size() >= 15 && M3u::equalsNoCase(key.substr(key.size() - 15), ".stream_headers")) ||
        (key.size() >= 17 && M3u::equalsNoCase(key.substr(key.size() - 17), ".manifest_headers"));
    if (!headers) return;
    sv list = trimmed(rest.substr(eq + 1));
    std::string decoded;
    while (!list.empty()) {
        // Splitting comes before decoding, so an encoded %26 stays part of its value instead of
        // starting a new pair.
        const size_t amp = list.find('&');
        const sv pair = list.substr(0, amp);
        list = amp == sv::npos ? sv() : list.substr(amp + 1);
        const size_t e = pair.find('=');
        if (e == sv::npos) continue;
        const sv name = trimmed(pair.substr(0, e));
        percentDecode(trimmed(pair.substr(e + 1)), decoded);
        std::string clean;
        const sv value = M3u::cleanUtf8(decoded, clean) ? sv(decoded) : sv(clean);
        if (M3u::equalsNoCase(name, "user-agent"))
            m_agent.assign(trimmed(value));
        else if (M3u::equalsNoCase(name, "referer") || M3u::equalsNoCase(name, "referrer"))
            m_referer.assign(trimmed(value));
    }
}

bool M3uReader::_entry(std::string_view url, bool bare) {
    // Exactly m_maxEntries entries pass; the next one fails the reading before the sink sees it.
    if (m_entries >= m_maxEntries)
        return _fail(QStringLiteral("La lista pasa de %1 entradas")
                         .arg(QLocale(QLocale::Spanish).toString(m_maxEntries)));
    ++m_entries;
    M3uEntry e;
    e.url = url;
    e.bare = bare;
    sv groupTitle;
    if (m_haveInfo) {
        const sv name = attributes(m_info, true, [&](sv key, sv value) {
            auto take = [&](sv wanted, sv &slot) {
                // The first non-empty value of a repeated key wins.
                if (slot.empty() && M3u::equalsNoCase(key, wanted)) slot = value;
            };
            take("tvg-id", e.tvgId);
            take("tvg-name", e.tvgName);
            take("tvg-logo", e.tvgLogo);
            take("group-title", groupTitle);
            take("tvg-chno", e.chno);
            take("catchup", e.catchup);
            take("catchup-days", e.catchupDays);
            take("catchup-source", e.catchupSource);
            take("radio", e.radio);
        });
        e.name = trimmed(name);
    }
    // "Cine;Acción" gives "Cine"; ";Cine" gives an empty group, which falls back to the #EXTGRP
    // one.
    if (!groupTitle.empty()) e.group = trimmed(groupTitle.substr(0, groupTitle.find(';')));
    if (e.group.empty()) e.group = m_group;
    if (e.name.empty()) e.name = e.tvgName;
    if (e.name.empty()) {
        percentDecode(lastPathPiece(url), m_name);
        std::string clean;
        // A separate string is needed, since cleanUtf8 writes its output while still reading its
        // input.
        if (!M3u::cleanUtf8(m_name, clean)) m_name = std::move(clean);
        e.name = trimmed(m_name);
        // A piece such as "%20" decodes to white space alone; the address then serves as the name,
        // so the sink never gets an empty one.
        if (e.name.empty()) e.name = url;
    }
    e.userAgent = m_agent;
    e.referrer = m_referer;
    const bool go = m_sink(e);
    // The flag alone retires the #EXTINF text, which stays in m_info until overwritten. m_group is
    // kept for the entries that follow.
    m_haveInfo = false;
    m_agent.clear();
    m_referer.clear();
    if (!go) {
        // Set directly instead of through _fail, so error() stays empty when the sink stops the
        // reading.
        m_failed = true;
        return false;
    }
    return true;
}
