/*
 * Turns loosely typed JSON values into text or whole numbers, and JSON text into documents with
 * bounds on nesting and on keys per object. The readers exist once for each JSON library, and both
 * sets end in the same helpers for reals and numeric text, so a number sent as a string follows
 * the same rules in either. Parsing runs in stages: a bracket count over the raw text, an
 * event-driven build of the document, and, only if that build fails for a reason other than the
 * key cap, a second build from a copy with broken escapes replaced. Nodes are views into a
 * document, so the document must outlive them.
 */
#include "core/json.h"
#include "core/json_read.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

// The lookup scans the object's keys in order, so its cost grows with their number. The result
// points into the document and dangles if that object later grows or is destroyed.
JsonNode JsonNode::operator[](const char *key) const {
    if (!m_value || !m_value->is_object()) return JsonNode();
    auto it = m_value->find(key);
    return it == m_value->end() ? JsonNode() : JsonNode(&*it);
}

QString realText(double value) {
    if (std::isnan(value)) return QStringLiteral("NaN");
    if (std::isinf(value)) return value > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity");
    // Below 1e21 the fixed form has at most 21 digits and a sign, which fits the buffer. From 1e21
    // on, whole values take the shortest form below, so 1e21 gives "1e+21".
    if (value == std::trunc(value) && std::fabs(value) < 1e21) {
        // Whole reals keep one decimal: 12.0 is "12.0", never "12".
        char buf[40];
        auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, 0);
        return QString::fromLatin1(buf, res.ptr - buf) + QStringLiteral(".0");
    }
    char buf[40];
    // Without a format or precision, to_chars writes the fewest digits that read back as the same
    // double, whatever the locale: 0.1 gives "0.1".
    auto res = std::to_chars(buf, buf + sizeof buf, value);
    return QString::fromLatin1(buf, res.ptr - buf);
}

namespace {

// Casting a double outside the qint64 range is undefined, so such values are clamped before the
// cast; NaN and infinities give the fallback. -2.9 becomes -2.
qint64 truncateReal(double d, qint64 fallback) {
    if (!std::isfinite(d)) return fallback;
    const double t = std::trunc(d);
    // The bound is 2^63, because the largest qint64, 2^63 - 1, has no exact double. The comparison
    // must therefore include equality: 2^63 itself no longer fits.
    if (t >= 9.2233720368547758e18) return std::numeric_limits<qint64>::max();
    if (t <= -9.2233720368547758e18) return std::numeric_limits<qint64>::min();
    return static_cast<qint64>(t);
}

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

} // namespace

// Tries an exact integer first and a real second, since a double would lose digits above 2^53.
// "12.7" stops the integer reading at the point and then reads as the real 12.7, giving 12;
// "12abc" fails both and gives the fallback.
qint64 asIntText(std::string_view s, qint64 fallback) {
    while (!s.empty() && isSpace(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && isSpace(s.back()))
        s.remove_suffix(1);
    if (s.empty()) return fallback;

    // Integer: optional sign, then decimal digits or 0x and hex digits.
    {
        std::string_view t = s;
        bool negative = false;
        if (t.front() == '+' || t.front() == '-') {
            negative = t.front() == '-';
            t.remove_prefix(1);
        }
        int base = 10;
        // At least one character must follow the prefix. A bare "0x" stays decimal, stops at the
        // x, and is then refused by the character check of the real reading.
        if (t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X')) {
            base = 16;
            t.remove_prefix(2);
        }
        // The sign was already taken off, so a second one, as in "--5" or "0x-5", is no integer
        // here.
        if (!t.empty() && t.front() != '+' && t.front() != '-') {
            unsigned long long magnitude = 0;
            auto res = std::from_chars(t.data(), t.data() + t.size(), magnitude, base);
            // The number must use up the whole text; a partial match such as the 12 of "12.7" does
            // not count.
            if (res.ec == std::errc() && res.ptr == t.data() + t.size()) {
                if (!negative &&
                    magnitude <= static_cast<unsigned long long>(std::numeric_limits<qint64>::max()))
                    return static_cast<qint64>(magnitude);
                // The negative side reaches one further, to 2^63. Negating in unsigned arithmetic
                // avoids signed overflow, so "-9223372036854775808" gives the smallest qint64.
                if (negative &&
                    magnitude <= static_cast<unsigned long long>(std::numeric_limits<qint64>::max()) + 1ULL)
                    return static_cast<qint64>(0 - magnitude);
            }
            // A decimal between 2^63 and 2^64 - 1 parses without an error but fits neither branch
            // above; it also goes on to the real reading and is clamped. Hexadecimal text has no
            // real reading, so "0xFFFFFFFFFFFFFFFF" ends in the fallback.
            if (res.ec == std::errc::result_out_of_range && base == 10) {
                // Too large for an integer: falls through to the real reading.
            } else if (base == 16) {
                return fallback;
            }
        }
    }

    // Real: decimal point and exponent allowed (".5", "5.", "1e3").
    {
        std::string_view t = s;
        // from_chars accepts a leading minus but no plus, so the plus is removed here. A lone "+"
        // leaves nothing and gives the fallback.
        if (t.front() == '+') t.remove_prefix(1);
        if (t.empty() || t.front() == '+') return fallback;
        // from_chars does not take "inf"/"nan" words as panels never send
        // them as numbers; those texts read as the fallback.
        for (char c : t)
            if (!(std::isdigit(static_cast<unsigned char>(c)) || c == '.' || c == 'e' || c == 'E' ||
                  c == '-' || c == '+'))
                return fallback;
        double d = 0;
        auto res = std::from_chars(t.data(), t.data() + t.size(), d, std::chars_format::general);
        if (res.ec != std::errc() || res.ptr != t.data() + t.size()) {
            // from_chars leaves d unchanged when the value is out of range, so it cannot tell too
            // large from too small. strtod can: "1e999" becomes infinity and gives the fallback,
            // "1e-999" ends as 0. It needs a terminated string, hence the copy.
            if (res.ec == std::errc::result_out_of_range && res.ptr == t.data() + t.size())
                return truncateReal(std::strtod(std::string(t).c_str(), nullptr), fallback);
            return fallback;
        }
        return truncateReal(d, fallback);
    }
}

// ---- nlohmann ----

QString asStr(const JsonNode &node) {
    const Json *v = node.get();
    if (!v) return QString();
    switch (v->type()) {
    case Json::value_t::null:
    case Json::value_t::discarded:
        return QString();
    case Json::value_t::string: {
        const auto &s = v->get_ref<const std::string &>();
        // The explicit size keeps text after an embedded NUL character.
        return QString::fromUtf8(s.data(), qsizetype(s.size()));
    }
    case Json::value_t::boolean:
        return v->get<bool>() ? QStringLiteral("true") : QStringLiteral("false");
    case Json::value_t::number_integer:
        return QString::number(v->get<qint64>());
    case Json::value_t::number_unsigned:
        return QString::number(v->get<quint64>());
    case Json::value_t::number_float:
        return realText(v->get<double>());
    default:
        // Arrays and objects go through jsonText, so one nested too deeply reads as an empty
        // string.
        return jsonText(*v);
    }
}

qint64 asInt(const JsonNode &node, qint64 fallback) {
    const Json *v = node.get();
    if (!v) return fallback;
    switch (v->type()) {
    case Json::value_t::number_integer:
        return v->get<qint64>();
    case Json::value_t::number_unsigned: {
        const quint64 u = v->get<quint64>();
        // Values above the signed range are clamped to the largest qint64 instead of wrapping to a
        // negative number.
        return u > quint64(std::numeric_limits<qint64>::max()) ? std::numeric_limits<qint64>::max()
                                                               : qint64(u);
    }
    case Json::value_t::number_float:
        return truncateReal(v->get<double>(), fallback);
    case Json::value_t::string:
        return asIntText(v->get_ref<const std::string &>(), fallback);
    // Booleans land here too: true gives the fallback, not 1.
    default:
        return fallback;
    }
}

QString firstImage(const JsonNode &node) {
    const Json *v = node.get();
    if (!v) return QString();
    // Only the first element counts. If it is null the result is empty, even when later elements
    // hold text.
    if (v->is_array()) return v->empty() ? QString() : asStr(JsonNode(&(*v)[0]));
    if (v->is_string()) return asStr(node);
    return QString();
}

// ---- simdjson ----

namespace {
// The unchecked accessors are valid only because the switch has already established the element's
// type; a new case must keep that pairing.
QString simdText(simdjson::dom::element e) {
    using T = simdjson::dom::element_type;
    switch (e.type()) {
    case T::NULL_VALUE:
        return QString();
    case T::STRING: {
        std::string_view s = e.get_string().value_unsafe();
        // The view points into memory owned by the parser, while fromUtf8 makes a copy, so the
        // returned text outlives the next parse.
        return QString::fromUtf8(s.data(), qsizetype(s.size()));
    }
    case T::BOOL:
        return e.get_bool().value_unsafe() ? QStringLiteral("true") : QStringLiteral("false");
    case T::INT64:
        return QString::number(e.get_int64().value_unsafe());
    case T::UINT64:
        return QString::number(e.get_uint64().value_unsafe());
    case T::DOUBLE:
        return realText(e.get_double().value_unsafe());
    default: {
        // Arrays and objects print as compact JSON.
        std::string text = simdjson::minify(e);
        return QString::fromUtf8(text.data(), qsizetype(text.size()));
    }
    }
}
} // namespace

QString asStr(const SimdNode &node) {
    if (node.error()) return QString();
    return simdText(node.value_unsafe());
}

qint64 asInt(const SimdNode &node, qint64 fallback) {
    // The error must be tested before value_unsafe, which does not check it. A missing key or a
    // lookup in a non-object arrives here as an error.
    if (node.error()) return fallback;
    simdjson::dom::element e = node.value_unsafe();
    using T = simdjson::dom::element_type;
    switch (e.type()) {
    case T::INT64:
        return e.get_int64().value_unsafe();
    case T::UINT64: {
        const quint64 u = e.get_uint64().value_unsafe();
        return u > quint64(std::numeric_limits<qint64>::max()) ? std::numeric_limits<qint64>::max()
                                                               : qint64(u);
    }
    case T::DOUBLE:
        return truncateReal(e.get_double().value_unsafe(), fallback);
    case T::STRING:
        return asIntText(e.get_string().value_unsafe(), fallback);
    default:
        return fallback;
    }
}

QString firstImage(const SimdNode &node) {
    if (node.error()) return QString();
    simdjson::dom::element e = node.value_unsafe();
    if (e.is_array()) {
        simdjson::dom::array a = e.get_array().value_unsafe();
        // An empty array has no element for begin() to point at, so it must return before the
        // dereference.
        if (a.size() == 0) return QString();
        return asStr(SimdNode(simdjson::dom::element(*a.begin())));
    }
    if (e.is_string()) return simdText(e);
    return QString();
}

SimdNode orElse(const SimdNode &a, const SimdNode &b) {
    // The order of the tests matters: the value may be looked at only when there is no error. b is
    // returned as it is, even if it is missing itself.
    if (a.error() || a.value_unsafe().is_null()) return b;
    return a;
}

// ---- folding ----

QString fold(const QString &text) {
    static const QString from = QStringLiteral("áàäâãéèëêíìïîóòöôõúùüûñç");
    // The two strings run in parallel: the letter at an index in the first is replaced by the one
    // at the same index here, so both must keep the same length and order. "É" is lowered to "é",
    // found at index 5, and becomes "e".
    static const QString to = QStringLiteral("aaaaaeeeeiiiiooooouuuunc");
    QString out = text.toLower();
    QChar *data = out.data();
    for (qsizetype i = 0, n = out.size(); i < n; ++i) {
        const char16_t c = data[i].unicode();
        if (c < 0xE0 || c > 0xFF) continue; // all 24 letters live in Latin-1's lower range
        const qsizetype at = from.indexOf(QChar(c));
        // Characters in the range but not in the table, such as "ø" or "÷", stay unchanged.
        if (at >= 0) data[i] = to.at(at);
    }
    return out;
}

// ---- text <-> JSON ----

bool jsonDepthWithin(std::string_view text, int limit) {
    int depth = 0;
    bool inString = false;
    const char *p = text.data();
    const char *const end = p + text.size();
    while (p < end) {
        if (inString) {
            // Jump to the next quote or backslash; everything between is text.
            while (p < end && *p != '"' && *p != '\\')
                ++p;
            // An unterminated string runs to the end of the text, so no further bracket can count.
            if (p >= end) break;
            // The escaped character is skipped with its backslash; otherwise the quote in \" would
            // seem to end the string, and brackets after it would be counted.
            if (*p == '\\')
                p += 2;
            else
                inString = false, ++p;
            continue;
        }
        switch (*p++) {
        case '"':
            inString = true;
            break;
        case '[':
        case '{':
            // With a limit of 2, "[[1]]" passes and "[[[" is refused at its third bracket, before
            // the rest is read.
            if (++depth > limit) return false;
            break;
        case ']':
        case '}':
            // Stray closing brackets do not take the depth below zero, so they cannot make room
            // for deeper nesting later in the text.
            if (depth > 0) --depth;
            break;
        default:
            break;
        }
    }
    return true;
}

bool jsonDepthWithin(const Json &value, int limit) {
    // Depth-first over the containers with an explicit stack of (value, depth).
    std::vector<std::pair<const Json *, int>> pending{{&value, 1}};
    while (!pending.empty()) {
        // The pair is copied, not referenced, because pop_back destroys the entry. The root starts
        // at depth 1, which matches the count in the text version.
        const auto [v, depth] = pending.back();
        pending.pop_back();
        if (!v->is_structured()) continue;
        if (depth > limit) return false;
        for (const Json &child : *v)
            if (child.is_structured()) pending.push_back({&child, depth + 1});
    }
    return true;
}

void limitDepth(simdjson::dom::parser &parser) {
    // The capacity grows with the documents later; the depth stays. Should
    // this fail (no memory), the first parse fails the same way.
    if (parser.allocate(simdjson::SIMDJSON_PADDING, size_t(maxJsonDepth)) != simdjson::SUCCESS) return;
}

namespace {

// Builds a document from the parser's events. nlohmann's own builder inserts
// every key through the object's operator[], which for our ordered objects
// searches all keys so far: an object of n keys then costs n² / 2 key
// comparisons. Here a key is appended; only a repeated key needs a search,
// which small objects do by scanning and larger ones through a hash index of
// their keys, so the whole document costs time linear in its size.
class LinearBuilder {
public:
    using Object = Json::object_t;
    using Entries = std::vector<Object::value_type, Object::allocator_type>;

    // A negative cap becomes 0, which admits only empty objects.
    LinearBuilder(Json &root, int maxKeys) : m_root(root), m_maxKeys(size_t(std::max(maxKeys, 0))) {}

    // The parser reports a plain false for both a syntax error and a stop by the key cap; this
    // flag tells them apart.
    bool tooManyKeys() const { return m_tooManyKeys; }

    bool null() { return put(Json(nullptr)); }
    bool boolean(bool v) { return put(Json(v)); }
    bool number_integer(Json::number_integer_t v) { return put(Json(v)); }
    bool number_unsigned(Json::number_unsigned_t v) { return put(Json(v)); }
    bool number_float(Json::number_float_t v, const Json::string_t &) { return put(Json(v)); }
    // The parser hands over its string by non-const reference, so the text can be moved instead of
    // copied.
    bool string(Json::string_t &v) { return put(Json(std::move(v))); }
    bool binary(Json::binary_t &) { return false; } // never in JSON text

    bool start_object(std::size_t) { return open(Json::object()); }
    bool start_array(std::size_t) { return open(Json::array()); }
    bool end_object() { return close(); }
    bool end_array() { return close(); }

    // Runs before the value of each key and leaves m_slot pointing at the place for it. With a cap
    // of 2, {"a":1,"b":2,"a":3} is accepted: the second "a" finds entry 0, adds nothing, and the
    // result is {"a":3,"b":2}.
    bool key(Json::string_t &k) {
        Level &level = m_levels.back();
        // The ordered object derives from a vector of pairs. Seen as that vector, it can be
        // appended to without the key search of its own insert methods.
        Entries &entries = level.value->get_ref<Object &>();
        if (auto at = find(level, entries, k)) {
            m_slot = &entries[*at].second;
            *m_slot = Json(); // the last value of a repeated key counts
            return true;
        }
        // This test comes after the search, so a repeated key in a full object still passes.
        if (entries.size() >= m_maxKeys) {
            m_tooManyKeys = true;
            return false;
        }
        entries.emplace_back(std::move(k), Json());
        // k has been moved from, so the index takes its key from the new entry. The 17th key
        // creates the index, which then already includes that key.
        if (level.index)
            level.index->emplace(entries.back().first, entries.size() - 1);
        else if (entries.size() > kScanKeys)
            indexAll(level, entries);
        // The address is taken after the append, since growing the vector may move its entries.
        m_slot = &entries.back().second;
        return true;
    }

    // Returning false ends the parse without an exception.
    template <class Exception> bool parse_error(std::size_t, const std::string &, const Exception &) {
        return false;
    }

private:
    // Objects up to this many keys look for a repeated key by scanning.
    static constexpr size_t kScanKeys = 16;

    struct Level {
        Json *value;
        // Null until the object outgrows the scan. It maps keys to positions rather than
        // addresses, because positions survive when the entries move.
        std::unique_ptr<std::unordered_map<std::string, size_t>> index;
    };

    static std::optional<size_t> find(const Level &level, const Entries &entries, const std::string &k) {
        if (level.index) {
            const auto it = level.index->find(k);
            if (it == level.index->end()) return std::nullopt;
            return it->second;
        }
        for (size_t i = 0; i < entries.size(); ++i)
            if (entries[i].first == k) return i;
        return std::nullopt;
    }

    static void indexAll(Level &level, const Entries &entries) {
        level.index = std::make_unique<std::unordered_map<std::string, size_t>>();
        level.index->reserve(entries.size() * 2);
        for (size_t i = 0; i < entries.size(); ++i)
            level.index->emplace(entries[i].first, i);
    }

    // Where the next value goes: the root, the end of the open array, or the
    // slot of the key just read. The open containers never move while their
    // children are built, as only the innermost one grows.
    Json *place(Json &&v) {
        if (m_levels.empty()) {
            m_root = std::move(v);
            return &m_root;
        }
        Json *parent = m_levels.back().value;
        if (parent->is_array()) {
            auto &items = parent->get_ref<Json::array_t &>();
            items.push_back(std::move(v));
            return &items.back();
        }
        *m_slot = std::move(v);
        return m_slot;
    }
    bool put(Json &&v) {
        place(std::move(v));
        return true;
    }
    bool open(Json &&container) {
        // The container is put in its final place first, and the level then points at it there, so
        // children are built in position and nothing is copied on closing.
        m_levels.push_back({place(std::move(container)), nullptr});
        return true;
    }
    bool close() {
        m_levels.pop_back();
        return true;
    }

    Json &m_root;
    size_t m_maxKeys;
    std::vector<Level> m_levels;
    // Valid only between a key and its value. Keys of a nested object overwrite it, which does no
    // harm because the outer value was placed before they arrive.
    Json *m_slot = nullptr;
    bool m_tooManyKeys = false;
};

// Reads four hex digits, in either case, as a number: "00e9" gives 233. Too few characters or a
// non-hex one give -1.
int hexQuad(const char *p, size_t avail) {
    if (avail < 4) return -1;
    int v = 0;
    for (int i = 0; i < 4; ++i) {
        const char c = p[i];
        int d;
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (c >= 'a' && c <= 'f')
            d = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            d = c - 'A' + 10;
        else
            return -1;
        v = v * 16 + d;
    }
    return v;
}

} // namespace

namespace {

// Finds the escapes of lone surrogate halves; replaces them when `out` (the
// same text, writable) is given.
size_t loneSurrogates(const char *text, size_t size, char *out) {
    size_t found = 0;
    size_t i = 0;
    while (i < size) {
        const void *slash = std::memchr(text + i, '\\', size - i);
        if (!slash) break;
        i = size_t(static_cast<const char *>(slash) - text);
        if (i + 1 >= size) break;
        // Any other escape is two characters; skipping both keeps "\\" from
        // passing for the start of the next escape.
        if (text[i + 1] != 'u') {
            i += 2;
            continue;
        }
        const int unit = hexQuad(text + i + 2, size - i - 2);
        // A malformed escape gives -1 and also takes this branch; it is left for the parser to
        // refuse. Only two characters are skipped, since a backslash may stand among the next
        // four.
        if (unit < 0xD800 || unit > 0xDFFF) {
            i += 2;
            continue;
        }
        // The size test covers the backslash and the u of the second escape; hexQuad checks that
        // its four digits are present.
        if (unit <= 0xDBFF && i + 8 <= size && text[i + 6] == '\\' && text[i + 7] == 'u') {
            const int low = hexQuad(text + i + 8, size - i - 8);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                i += 12; // a whole pair
                continue;
            }
        }
        // Only the four digits change, so the text keeps its length.
        if (out) std::memcpy(out + i + 2, "fffd", 4);
        ++found;
        i += 6;
    }
    return found;
}

} // namespace

size_t repairLoneSurrogates(char *text, size_t size) {
    // The same buffer is read and written, which works because a write touches only digits that
    // have already been read.
    return loneSurrogates(text, size, text);
}

size_t countLoneSurrogates(std::string_view text) {
    return loneSurrogates(text.data(), text.size(), nullptr);
}

std::optional<Json> parseJsonWithin(std::string_view text, int maxKeys, JsonRefusal *why) {
    auto refuse = [why](JsonRefusal reason) -> std::optional<Json> {
        if (why) *why = reason;
        return std::nullopt;
    };
    // Cleared first, so that a reason left from an earlier call does not remain after a success.
    if (why) *why = JsonRefusal::none;
    if (!jsonDepthWithin(text)) return refuse(JsonRefusal::tooDeep);
    auto parse = [maxKeys](std::string_view t, bool *tooMany) -> std::optional<Json> {
        // Each attempt starts with a new value, so a document left half built by a failed attempt
        // is dropped.
        Json value;
        LinearBuilder builder(value, maxKeys);
        const bool ok = Json::sax_parse(t.begin(), t.end(), &builder);
        *tooMany = builder.tooManyKeys();
        if (!ok) return std::nullopt;
        return value;
    };
    bool tooMany = false;
    if (auto value = parse(text, &tooMany)) return value;
    // Replacing escapes cannot cure an object with too many keys, so this refusal comes before the
    // copy is made.
    if (tooMany) return refuse(JsonRefusal::tooManyKeys);
    // Half a surrogate pair in an escape fails the whole text; it stands for
    // one broken character, so that character is replaced and the text read
    // once more.
    std::string copy(text);
    // With nothing replaced, a second parse would fail in the same way and is skipped. The depth
    // need not be checked again, since the repair changes no bracket or quote.
    if (repairLoneSurrogates(copy.data(), copy.size()) > 0) {
        if (auto value = parse(copy, &tooMany)) return value;
        if (tooMany) return refuse(JsonRefusal::tooManyKeys);
    }
    return refuse(JsonRefusal::notJson);
}

std::optional<Json> parseJson(const QByteArray &bytes, JsonRefusal *why) {
    return parseJsonWithin(std::string_view(bytes.constData(), size_t(bytes.size())), maxJsonKeys, why);
}

std::optional<Json> parseJson(const QByteArray &bytes) {
    return parseJson(bytes, nullptr);
}

std::optional<Json> parseJson(const QString &text) {
    // The temporary UTF-8 bytes last until the call returns, and the document owns its strings, so
    // nothing refers to them afterwards.
    return parseJson(text.toUtf8(), nullptr);
}

std::optional<Json> parseJson(const QString &text, JsonRefusal *why) {
    return parseJson(text.toUtf8(), why);
}

QString jsonText(const Json &value) {
    // Must come before dump, which recurses once per level.
    if (!jsonDepthWithin(value)) return QString();
    // The replace handler prints invalid UTF-8 as U+FFFD, where the default handler would throw.
    // An indent of -1 gives compact text on one line.
    const std::string s = value.dump(-1, ' ', false, Json::error_handler_t::replace);
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}
