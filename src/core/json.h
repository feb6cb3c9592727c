#pragma once
// Tolerant JSON reading for both JSON libraries we use: nlohmann (small
// documents and everything we write) and simdjson (the bulk catalogue lists).
// Panels send numbers as text, nulls, and the odd garbage element; these
// readers never trust a type and never throw.

#include <QString>
#include <QtGlobal>
#include <nlohmann/json.hpp>
#include <simdjson.h>
#include <string_view>

#include "core/export.h"

using Json = nlohmann::ordered_json;

// A read-only view of a node in an nlohmann document. Missing keys and keys
// of non-objects give a missing node, so chains like o["info"]["plot"] never
// throw; this mirrors simdjson's error-carrying results.
class MIRAVO_EXPORT JsonNode {
public:
    JsonNode() = default;
    JsonNode(const Json &value) : m_value(&value) {} // NOLINT: implicit on purpose
    explicit JsonNode(const Json *value) : m_value(value) {}

    JsonNode operator[](const char *key) const;
    bool missing() const { return m_value == nullptr; }
    bool isNull() const { return !m_value || m_value->is_null(); }
    const Json *get() const { return m_value; }

private:
    const Json *m_value = nullptr;
};

using SimdNode = simdjson::simdjson_result<simdjson::dom::element>;

// asStr: null or missing gives "", a string as it is, a whole number without a
// decimal point, a real number in its shortest form ("12.0" for 12.0), true and
// false as words, arrays and objects as JSON text.
MIRAVO_EXPORT QString asStr(const JsonNode &v);
MIRAVO_EXPORT QString asStr(const SimdNode &v);

// asInt: integers as they are, reals truncated toward zero, text trimmed and
// read as an integer (sign, decimal or 0x hexadecimal) or else as a real and
// truncated; anything else gives the fallback.
MIRAVO_EXPORT qint64 asInt(const JsonNode &v, qint64 fallback = 0);
MIRAVO_EXPORT qint64 asInt(const SimdNode &v, qint64 fallback = 0);
MIRAVO_EXPORT qint64 asIntText(std::string_view text, qint64 fallback = 0);

// firstImage: the text of the first element of a non-empty array, the string
// itself, otherwise "".
MIRAVO_EXPORT QString firstImage(const JsonNode &v);
MIRAVO_EXPORT QString firstImage(const SimdNode &v);

// "A else B": key A, or key B when A is missing or null (not when A is empty).
inline JsonNode orElse(const JsonNode &a, const JsonNode &b) {
    return a.isNull() ? b : a;
}
MIRAVO_EXPORT SimdNode orElse(const SimdNode &a, const SimdNode &b);

// Text form of a real number as the panels' own clients print it.
MIRAVO_EXPORT QString realText(double value);

// Case- and accent-insensitive form of a text: lower case, and the 24 accented
// letters of Spanish and its neighbours replaced by their plain letter.
MIRAVO_EXPORT QString fold(const QString &text);

// The deepest nesting of arrays and objects read from outside. Real answers
// nest a handful of levels; copying or printing a value recurses once per
// level, so a hostile answer nested tens of thousands deep would exhaust the
// stack. Deeper documents are refused as not JSON.
inline constexpr int maxJsonDepth = 256;

// Whether the arrays and objects in a JSON text nest at most `limit` deep.
// Looks only at brackets outside strings, so it also answers for text that
// is not JSON (which the parser refuses anyway).
MIRAVO_EXPORT bool jsonDepthWithin(std::string_view text, int limit = maxJsonDepth);
// The same for a decoded value, without recursion.
MIRAVO_EXPORT bool jsonDepthWithin(const Json &value, int limit = maxJsonDepth);
// Gives a simdjson parser the same nesting limit.
MIRAVO_EXPORT void limitDepth(simdjson::dom::parser &parser);

// Decodes JSON text in time linear in its size; std::nullopt when it is not
// JSON, nests deeper than maxJsonDepth or holds an object of more than
// maxJsonKeys keys. json_read.h has the bounds, the reason of a refusal and
// the repair of broken escapes.
MIRAVO_EXPORT std::optional<Json> parseJson(const QByteArray &bytes);
MIRAVO_EXPORT std::optional<Json> parseJson(const QString &text);

// JSON text of a value, UTF-8, keys in the value's own order; "" for a value
// nested deeper than maxJsonDepth.
MIRAVO_EXPORT QString jsonText(const Json &value);
