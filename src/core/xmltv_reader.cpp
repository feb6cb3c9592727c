/*
 * Streams an XMLTV guide through expat and hands each programme with readable times to a sink when
 * its element closes, so the document is never held whole. Callers pass bytes to feed() as they
 * arrive and then call finish(), which checks that the document is complete. Expat's handlers
 * share one Parser, which carries the half-read programme from one piece to the next. An error or
 * a sink that returns false is remembered in the reader, and from then on feed() and finish()
 * return false.
 */
#include "core/xmltv_reader.h"

#include <cstring>
#include <expat.h>
#include <string>

namespace {

// Large input is cut to this size so that the token limit in feed() is checked regularly, and so
// that the length fits the int expat takes.
constexpr qsizetype kPiece = 64 * 1024;

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// The result is a view into the given string, valid until that string changes. Text made of spaces
// alone gives an empty view.
QByteArrayView trimmed(const std::string &s) {
    size_t a = 0, b = s.size();
    while (a < b && isSpace(s[a]))
        ++a;
    while (b > a && isSpace(s[b - 1]))
        --b;
    return QByteArrayView(s.data() + a, qsizetype(b - a));
}

// Spanish in any of its regional forms: "es", "es-MX", "es_AR", "ES".
bool isSpanish(const char *lang) {
    if (!lang) return false;
    // The order of the tests keeps short strings from being read past their end: "" stops at the
    // first letter and "e" at the second. The check after it turns down longer codes such as
    // "est".
    if ((lang[0] != 'e' && lang[0] != 'E') || (lang[1] != 's' && lang[1] != 'S')) return false;
    return lang[2] == '\0' || lang[2] == '-' || lang[2] == '_';
}

// Expat passes names and values in turn, ended by a null. The pointer returned belongs to expat
// and lasts for the handler call, so onStart() copies what it keeps.
const char *attribute(const XML_Char **atts, const char *name) {
    for (int i = 0; atts[i]; i += 2)
        if (std::strcmp(atts[i], name) == 0) return atts[i + 1];
    return nullptr;
}

// Days from 1970-01-01 to a civil date (proleptic Gregorian).
qint64 daysFromCivil(qint64 y, unsigned m, unsigned d) {
    // January and February count as months of the year before, so that a leap day falls at the end
    // of the counted year. For 1970-01-01 y becomes 1969, era 4, yoe 369, doy 306 and doe 135080;
    // 4 * 146097 + 135080 - 719468 is 0.
    y -= m <= 2;
    // Division rounds toward zero, so negative years are shifted first to round down: y = -1 gives
    // era -1 and yoe 399.
    const qint64 era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = unsigned(y - era * 400);
    // March becomes month 0 and February month 11. The -3 wraps in unsigned arithmetic, and the
    // sum still comes out right.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + qint64(doe) - 719468;
}

bool leap(qint64 y) {
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

// The caller makes sure that the count fits inside the text; a character that is not a digit gives
// -1.
int digitsAt(QByteArrayView t, qsizetype at, int count) {
    int v = 0;
    for (int i = 0; i < count; ++i) {
        const char c = t[at + i];
        if (c < '0' || c > '9') return -1;
        v = v * 10 + (c - '0');
    }
    return v;
}

// The single-byte code pages that guides declare besides those expat knows.
const int *codePage(const XML_Char *name) {
    // Entry i is for byte 0x80 + i. A -1 marks a byte without a character, which expat then
    // reports as malformed input.
    static const int cp1252High[32] = {0x20AC, -1,     0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                       0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, -1,     0x017D, -1,
                                       -1,     0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                       0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, -1,     0x017E, 0x0178};
    static int cp1252[256];
    static int latin9[256];
    // Initialising a static runs this once, on the first call. Both tables start as the identity,
    // so the exceptions must be written after that loop.
    static const bool filled = [] {
        for (int i = 0; i < 256; ++i)
            cp1252[i] = latin9[i] = i;
        for (int i = 0; i < 32; ++i)
            cp1252[0x80 + i] = cp1252High[i];
        const std::pair<int, int> euro[] = {{0xA4, 0x20AC}, {0xA6, 0x0160}, {0xA8, 0x0161}, {0xB4, 0x017D},
                                            {0xB8, 0x017E}, {0xBC, 0x0152}, {0xBD, 0x0153}, {0xBE, 0x0178}};
        for (const auto &[byte, code] : euro)
            latin9[byte] = code;
        return true;
    }();
    Q_UNUSED(filled);
    const QByteArray n = QByteArray(name).toLower();
    if (n == "windows-1252" || n == "cp1252" || n == "x-cp1252") return cp1252;
    if (n == "iso-8859-15" || n == "latin-9" || n == "latin9") return latin9;
    return nullptr;
}

} // namespace

// State outlives a single expat call because an element can be split between two pieces. Expat
// holds a pointer to this object as its user data, so the object must not move.
struct XmltvReader::Parser {
    XmltvReader &owner;
    Sink sink;
    XML_Parser xml = nullptr;

    enum class Text { none, title, desc };
    // Open elements, counting the one being handled.
    int depth = 0;
    bool rootSeen = false;
    bool event = false; // a handler ran during the current piece
    qint64 quietBytes = 0;
    // The reason a handler gave for stopping. It takes precedence over expat's own error, which
    // would just say that parsing was aborted.
    QString failure;

    // The programme being read.
    bool inProgramme = false;
    int programmeDepth = 0;
    std::string channel, start, stop;
    Text text = Text::none;
    int textDepth = 0;
    bool textSpanish = false;
    std::string buffer;
    std::string title, desc;
    bool titleSpanish = false, haveTitle = false;
    bool descSpanish = false, haveDesc = false;

    Parser(XmltvReader &o, Sink s) : owner(o), sink(std::move(s)) {
        xml = XML_ParserCreate(nullptr);
        XML_SetUserData(xml, this);
        XML_SetElementHandler(xml, &Parser::onStart, &Parser::onEnd);
        XML_SetCharacterDataHandler(xml, &Parser::onText);
        XML_SetCommentHandler(xml, &Parser::onComment);
        XML_SetProcessingInstructionHandler(xml, &Parser::onInstruction);
        XML_SetStartDoctypeDeclHandler(xml, &Parser::onDoctype);
        XML_SetStartCdataSectionHandler(xml, &Parser::onCdata);
        XML_SetEntityDeclHandler(xml, &Parser::onEntityDecl);
        XML_SetExternalEntityRefHandler(xml, &Parser::onExternalEntity);
        XML_SetUnknownEncodingHandler(xml, &Parser::onUnknownEncoding, nullptr);
        XML_SetParamEntityParsing(xml, XML_PARAM_ENTITY_PARSING_NEVER);
        buffer.reserve(1024);
    }
    ~Parser() {
        if (xml) XML_ParserFree(xml);
    }

    static Parser &of(void *data) { return *static_cast<Parser *>(data); }

    // The first reason is kept, since expat may still run a few handlers after being stopped.
    // XML_FALSE makes the stop final, so the running XML_Parse() returns an error.
    void fail(const QString &why) {
        if (failure.isEmpty()) failure = why;
        XML_StopParser(xml, XML_FALSE);
    }

    static void XMLCALL onStart(void *data, const XML_Char *name, const XML_Char **atts) {
        Parser &p = of(data);
        p.event = true;
        // Counted before any early return, so that the decrement in onEnd() balances it on every
        // path.
        ++p.depth;
        if (p.depth > maxDepth) return p.fail(QStringLiteral("La guía anida demasiados elementos"));
        if (p.depth == 1) {
            if (std::strcmp(name, "tv") != 0)
                return p.fail(QStringLiteral("El documento no es una guía XMLTV"));
            p.rootSeen = true;
            return;
        }
        // Depth 2 means a direct child of the root; an element of this name deeper down does not
        // start a programme.
        if (p.depth == 2 && std::strcmp(name, "programme") == 0) {
            p.inProgramme = true;
            p.programmeDepth = p.depth;
            const char *channel = attribute(atts, "channel");
            const char *start = attribute(atts, "start");
            const char *stop = attribute(atts, "stop");
            // A missing attribute becomes empty text. deliver() then rejects the programme for an
            // empty start, but takes an empty stop as no stop time.
            p.channel.assign(channel ? channel : "");
            p.start.assign(start ? start : "");
            p.stop.assign(stop ? stop : "");
            p.title.clear();
            p.desc.clear();
            p.haveTitle = p.haveDesc = p.titleSpanish = p.descSpanish = false;
            return;
        }
        if (p.inProgramme && p.depth == p.programmeDepth + 1 && p.text == Text::none) {
            const bool isTitle = std::strcmp(name, "title") == 0;
            const bool isDesc = !isTitle && std::strcmp(name, "desc") == 0;
            if (!isTitle && !isDesc) return;
            // The first Spanish text wins, else the first in any language. With titles in "en",
            // "es-MX" and "es", the first is collected, the second replaces it and the third is
            // skipped.
            const bool spanish = isSpanish(attribute(atts, "lang"));
            // Only a text that could still win is collected.
            if (isTitle && (p.titleSpanish || (p.haveTitle && !spanish))) return;
            if (isDesc && (p.descSpanish || (p.haveDesc && !spanish))) return;
            p.text = isTitle ? Text::title : Text::desc;
            p.textDepth = p.depth;
            p.textSpanish = spanish;
            p.buffer.clear();
        }
    }

    static void XMLCALL onEnd(void *data, const XML_Char *) {
        Parser &p = of(data);
        p.event = true;
        // Comparing depths keeps the text open while elements nested in it close, and onText()
        // goes on appending: a title "A<b>B</b>" is read as "AB".
        if (p.text != Text::none && p.depth == p.textDepth) {
            std::string &into = p.text == Text::title ? p.title : p.desc;
            // The swap hands the text over without copying it. Whatever it replaced lands in the
            // buffer, which onStart() clears before the next text.
            into.swap(p.buffer);
            if (p.text == Text::title) {
                p.haveTitle = true;
                p.titleSpanish = p.textSpanish;
            } else {
                p.haveDesc = true;
                p.descSpanish = p.textSpanish;
            }
            p.text = Text::none;
        } else if (p.inProgramme && p.depth == p.programmeDepth) {
            p.inProgramme = false;
            p.deliver();
        }
        --p.depth;
    }

    void deliver() {
        Programme out;
        const auto startTime = parseTime(trimmed(start));
        // An empty stop is a missing one, not an unreadable one.
        const QByteArrayView stopText = trimmed(stop);
        std::optional<qint64> stopTime;
        if (!stopText.isEmpty()) stopTime = parseTime(stopText);
        // An unreadable time costs that programme alone: it is counted and reading goes on. A stop
        // of "" passes, while "2024" has too few digits and rejects the programme.
        if (!startTime || (!stopText.isEmpty() && !stopTime)) {
            ++owner.m_unreadable;
            return;
        }
        out.channel = trimmed(channel);
        out.start = *startTime;
        out.stop = stopTime;
        out.title = trimmed(title);
        out.description = trimmed(desc);
        // Counted before the sink is asked, so the programme on which the sink stops is included.
        ++owner.m_read;
        if (!sink(out)) {
            owner.m_sinkStopped = true;
            XML_StopParser(xml, XML_FALSE);
        }
    }

    static void XMLCALL onText(void *data, const XML_Char *s, int len) {
        Parser &p = of(data);
        p.event = true;
        if (p.text == Text::none) return;
        // Checked before appending, because expat may deliver one text in many calls and the limit
        // is on their sum. Exactly maxTextBytes still fits.
        if (p.buffer.size() + size_t(len) > size_t(maxTextBytes))
            return p.fail(QStringLiteral("Un texto de la guía pasa de 64 KiB"));
        p.buffer.append(s, size_t(len));
    }

    // This handler and the next three do nothing but mark progress. Without them a long run of
    // comments, say, would look to feed() like one token that never ends.
    static void XMLCALL onComment(void *data, const XML_Char *) { of(data).event = true; }
    static void XMLCALL onInstruction(void *data, const XML_Char *, const XML_Char *) {
        of(data).event = true;
    }
    static void XMLCALL onCdata(void *data) { of(data).event = true; }
    static void XMLCALL onDoctype(void *data, const XML_Char *, const XML_Char *, const XML_Char *, int) {
        of(data).event = true;
    }

    // The first entity declaration ends the reading, before anything could
    // refer to it: nothing declared in a guide's document type is expanded.
    static void XMLCALL onEntityDecl(void *data, const XML_Char *, int, const XML_Char *, int,
                                     const XML_Char *, const XML_Char *, const XML_Char *, const XML_Char *) {
        of(data).fail(
            QStringLiteral("La guía declara entidades en su tipo de documento; por seguridad no se lee"));
    }

    static int XMLCALL onExternalEntity(XML_Parser xml, const XML_Char *, const XML_Char *, const XML_Char *,
                                        const XML_Char *) {
        // Expat gives this handler the parser itself rather than the user data, so the user data
        // has to be fetched from it. Returning an error is enough to end the parse.
        Parser &p = of(XML_GetUserData(xml));
        if (p.failure.isEmpty())
            p.failure = QStringLiteral("La guía pide leer una entidad externa; por seguridad no se lee");
        return XML_STATUS_ERROR;
    }

    static int XMLCALL onUnknownEncoding(void *, const XML_Char *name, XML_Encoding *info) {
        const int *map = codePage(name);
        // The error makes XML_Parse() fail with XML_ERROR_UNKNOWN_ENCODING, for which xmlError()
        // has its own message.
        if (!map) return XML_STATUS_ERROR;
        for (int i = 0; i < 256; ++i)
            info->map[i] = map[i];
        info->data = nullptr;
        // No converter is needed, as no entry of either table announces a sequence of several
        // bytes.
        info->convert = nullptr;
        info->release = nullptr;
        return XML_STATUS_OK;
    }

    QString xmlError() const {
        const XML_Error code = XML_GetErrorCode(xml);
        if (code == XML_ERROR_UNKNOWN_ENCODING)
            return QStringLiteral("La guía usa una codificación de texto desconocida");
        return QStringLiteral("La guía no es un XML válido (línea %1: %2)")
            .arg(qulonglong(XML_GetCurrentLineNumber(xml)))
            .arg(QString::fromUtf8(XML_ErrorString(code)));
    }
};

// Parser keeps a reference to this reader, to update its counters and its stop flag, so the reader
// must stay at its address.
XmltvReader::XmltvReader(Sink sink) : m_p(std::make_unique<Parser>(*this, std::move(sink))) {}

// Defaulted here because deleting m_p needs the full definition of Parser.
XmltvReader::~XmltvReader() = default;

bool XmltvReader::feed(QByteArrayView bytes) {
    if (!m_error.isEmpty() || m_sinkStopped) return false;
    Parser &p = *m_p;
    for (qsizetype at = 0; at < bytes.size(); at += kPiece) {
        const qsizetype n = std::min(kPiece, bytes.size() - at);
        p.event = false;
        const XML_Status status = XML_Parse(p.xml, bytes.data() + at, int(n), XML_FALSE);
        // Looked at before the status: a stop by the sink also makes XML_Parse() fail, but it is
        // no error and must leave m_error empty.
        if (m_sinkStopped) return false;
        if (status != XML_STATUS_OK) {
            m_error = p.failure.isEmpty() ? p.xmlError() : p.failure;
            return false;
        }
        // Expat keeps an unfinished token whole; one that never ends would
        // fill the memory.
        p.quietBytes = p.event ? 0 : p.quietBytes + n;
        if (p.quietBytes > maxTokenBytes) {
            m_error = QStringLiteral("La guía trae un elemento demasiado largo");
            return false;
        }
    }
    return true;
}

bool XmltvReader::finish() {
    if (!m_error.isEmpty() || m_sinkStopped) return false;
    Parser &p = *m_p;
    // The empty final call makes expat report elements still open. Handlers may run during it,
    // hence the second look at m_sinkStopped.
    if (XML_Parse(p.xml, nullptr, 0, XML_TRUE) != XML_STATUS_OK) {
        if (m_sinkStopped) return false;
        // Once the root has been seen, an error at this point is reported as a guide cut short;
        // without a root, expat's own message says more.
        m_error = !p.failure.isEmpty() ? p.failure
                  : p.rootSeen         ? QStringLiteral("La guía llegó incompleta")
                                       : p.xmlError();
        return false;
    }
    if (!p.rootSeen) {
        m_error = QStringLiteral("El documento no es una guía XMLTV");
        return false;
    }
    return true;
}

// Returns seconds since 1970 in UTC. "20240301123000 +0100" is day 19783, so 1709251200, plus
// 45000 for 12:30, minus 3600 for the zone: 1709292600.
std::optional<qint64> XmltvReader::parseTime(QByteArrayView t) {
    qsizetype n = 0;
    while (n < t.size() && t[n] >= '0' && t[n] <= '9')
        ++n;
    // Hour, minute and second may be left off from the right and then count as 0. The check also
    // guarantees that the digitsAt() calls below stay inside the run of digits.
    if (n != 8 && n != 10 && n != 12 && n != 14) return std::nullopt;
    const int year = digitsAt(t, 0, 4), month = digitsAt(t, 4, 2), day = digitsAt(t, 6, 2);
    const int hour = n >= 10 ? digitsAt(t, 8, 2) : 0;
    const int minute = n >= 12 ? digitsAt(t, 10, 2) : 0;
    const int second = n >= 14 ? digitsAt(t, 12, 2) : 0;
    static const int monthDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12 || day < 1) return std::nullopt;
    // 2024-02-29 passes and 2023-02-29 does not.
    if (day > monthDays[month - 1] + (month == 2 && leap(year) ? 1 : 0)) return std::nullopt;
    // Second 60 is let through for leap seconds and runs into the next minute: 23:59:60 gives the
    // following midnight.
    if (hour > 23 || minute > 59 || second > 60) return std::nullopt;

    // The zone: "+hhmm", "-hh:mm", "+hh", "Z", "UTC", "GMT"; none is UTC.
    qsizetype at = n;
    while (at < t.size() && isSpace(t[at]))
        ++at;
    int offset = 0;
    QByteArrayView zone = t.sliced(at);
    while (!zone.isEmpty() && isSpace(zone.back()))
        zone.chop(1);
    if (!zone.isEmpty()) {
        const QByteArray upper = zone.toByteArray().toUpper();
        if (upper == "Z" || upper == "UTC" || upper == "GMT") {
            offset = 0;
        } else {
            if (zone[0] != '+' && zone[0] != '-') return std::nullopt;
            QByteArray digits = zone.sliced(1).toByteArray();
            // "-03:30" becomes "0330" and then an offset of -12600. The length test that follows
            // must come before digitsAt(), which does not check bounds.
            if (digits.size() == 5 && digits[2] == ':') digits.remove(2, 1);
            if (digits.size() != 2 && digits.size() != 4) return std::nullopt;
            const int oh = digitsAt(digits, 0, 2);
            const int om = digits.size() == 4 ? digitsAt(digits, 2, 2) : 0;
            if (oh < 0 || om < 0 || oh > 23 || om > 59) return std::nullopt;
            offset = (oh * 3600 + om * 60) * (zone[0] == '-' ? -1 : 1);
        }
    }
    // The offset is subtracted because a zone ahead of UTC reaches the same clock time earlier.
    return daysFromCivil(year, unsigned(month), unsigned(day)) * 86400 + hour * 3600 + minute * 60 + second -
           offset;
}
