#pragma once
// Reading JSON documents from outside (panels, stored copies) in time linear
// in their size, with bounds on what one document may hold.

#include <QByteArray>
#include <QString>
#include <optional>
#include <string_view>

#include "core/export.h"
#include "core/json.h"

// The most keys one object read from outside may hold. Real documents hold
// a few dozen; the cap bounds what a lookup in an object can cost, since an
// object keeps its keys in document order and is searched key by key.
inline constexpr int maxJsonKeys = 10000;

// Why parseJson gave nothing.
enum class JsonRefusal {
    none,
    notJson,
    tooDeep,     // nested deeper than maxJsonDepth
    tooManyKeys, // an object with more than maxJsonKeys keys: like an answer past its size cap
};

// parseJson of json.h, telling why it gave nothing. Keys keep the
// document's order; of a key given twice, the last value counts (at the
// first one's place). A "\u" escape of half a surrogate pair (which no text
// can hold) reads as U+FFFD instead of failing the document.
MIRAVO_EXPORT std::optional<Json> parseJson(const QByteArray &bytes, JsonRefusal *why);
MIRAVO_EXPORT std::optional<Json> parseJson(const QString &text, JsonRefusal *why);
// The same with another key cap (benchmarks and tests).
MIRAVO_EXPORT std::optional<Json> parseJsonWithin(std::string_view text, int maxKeys,
                                                  JsonRefusal *why = nullptr);

// Replaces, in place, every "\u" escape of a lone surrogate half (a high
// half not followed by an escaped low half, or a low half on its own) by
// "\ufffd", which has the same length, so offsets into the text stay valid.
// One pass; gives the number of escapes replaced.
MIRAVO_EXPORT size_t repairLoneSurrogates(char *text, size_t size);
// How many such escapes a text holds.
MIRAVO_EXPORT size_t countLoneSurrogates(std::string_view text);
