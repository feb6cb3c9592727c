#include "core/json.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <utility>
#include <vector>

JsonNode JsonNode::operator[](const char *key) const {
    if (!m_value || !m_value->is_object()) return JsonNode();
    auto it = m_value->find(key);
    return it == m_value->end() ? JsonNode() : JsonNode(&*it);
}

QString realText(double value) {
    if (std::isnan(value)) return QStringLiteral("NaN");
    if (std::isinf(value)) return value > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity");
    if (value == std::trunc(value) && std::fabs(value) < 1e21) {
        // Whole reals keep one decimal: 12.0 is "12.0", never "12".
        char buf[40];
        auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, 0);
        return QString::fromLatin1(buf, res.ptr - buf) + QStringLiteral(".0");
    }
    char buf[40];
    auto res = std::to_chars(buf, buf + sizeof buf, value);
    return QString::fromLatin1(buf, res.ptr - buf);
}

namespace {

qint64 truncateReal(double d, qint64 fallback) {
    if (!std::isfinite(d)) return fallback;
    const double t = std::trunc(d);
    if (t >= 9.2233720368547758e18) return std::numeric_limits<qint64>::max();
    if (t <= -9.2233720368547758e18) return std::numeric_limits<qint64>::min();
    return static_cast<qint64>(t);
}

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

} // namespace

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
        if (t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X')) {
            base = 16;
            t.remove_prefix(2);
        }
        if (!t.empty() && t.front() != '+' && t.front() != '-') {
            unsigned long long magnitude = 0;
            auto res = std::from_chars(t.data(), t.data() + t.size(), magnitude, base);
            if (res.ec == std::errc() && res.ptr == t.data() + t.size()) {
                if (!negative &&
                    magnitude <= static_cast<unsigned long long>(std::numeric_limits<qint64>::max()))
                    return static_cast<qint64>(magnitude);
                if (negative &&
                    magnitude <= static_cast<unsigned long long>(std::numeric_limits<qint64>::max()) + 1ULL)
                    return static_cast<qint64>(0 - magnitude);
            }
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
        return u > quint64(std::numeric_limits<qint64>::max()) ? std::numeric_limits<qint64>::max()
                                                               : qint64(u);
    }
    case Json::value_t::number_float:
        return truncateReal(v->get<double>(), fallback);
    case Json::value_t::string:
        return asIntText(v->get_ref<const std::string &>(), fallback);
    default:
        return fallback;
    }
}

QString firstImage(const JsonNode &node) {
    const Json *v = node.get();
    if (!v) return QString();
    if (v->is_array()) return v->empty() ? QString() : asStr(JsonNode(&(*v)[0]));
    if (v->is_string()) return asStr(node);
    return QString();
}

// ---- simdjson ----

namespace {
QString simdText(simdjson::dom::element e) {
    using T = simdjson::dom::element_type;
    switch (e.type()) {
    case T::NULL_VALUE:
        return QString();
    case T::STRING: {
        std::string_view s = e.get_string().value_unsafe();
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
        if (a.size() == 0) return QString();
        return asStr(SimdNode(simdjson::dom::element(*a.begin())));
    }
    if (e.is_string()) return simdText(e);
    return QString();
}

SimdNode orElse(const SimdNode &a, const SimdNode &b) {
    if (a.error() || a.value_unsafe().is_null()) return b;
    return a;
}

// ---- folding ----

QString fold(const QString &text) {
    static const QString from = QStringLiteral("áàäâãéèëêíìïîóòöôõúùüûñç");
    static const QString to = QStringLiteral("aaaaaeeeeiiiiooooouuuunc");
    QString out = text.toLower();
    QChar *data = out.data();
    for (qsizetype i = 0, n = out.size(); i < n; ++i) {
        const char16_t c = data[i].unicode();
        if (c < 0xE0 || c > 0xFF) continue; // all 24 letters live in Latin-1's lower range
        const qsizetype at = from.indexOf(QChar(c));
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
            if (p >= end) break;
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
            if (++depth > limit) return false;
            break;
        case ']':
        case '}':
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

std::optional<Json> parseJson(const QByteArray &bytes) {
    if (!jsonDepthWithin(std::string_view(bytes.constData(), size_t(bytes.size())))) return std::nullopt;
    Json value = Json::parse(bytes.constBegin(), bytes.constEnd(), nullptr, false);
    if (value.is_discarded()) return std::nullopt;
    return value;
}

std::optional<Json> parseJson(const QString &text) {
    return parseJson(text.toUtf8());
}

QString jsonText(const Json &value) {
    if (!jsonDepthWithin(value)) return QString();
    const std::string s = value.dump(-1, ' ', false, Json::error_handler_t::replace);
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}
