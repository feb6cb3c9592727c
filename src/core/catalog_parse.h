#pragma once
// Reading the six catalogue answers into records, fast and tolerantly.
//
// The big lists (tens of megabytes) are cut at element boundaries into pieces
// of about a megabyte, each piece is parsed by simdjson on its own with a
// parser that stays warm in the cache, and the pieces are spread over the
// worker threads. Every object is read in one pass over its fields. The
// outcome is exactly that of the records' fromNode on the whole document:
// when a piece does not parse (a cut in the wrong place, or a broken
// document) the whole text is read again the slow, exact way:
//   - text that is not UTF-8 is decoded with replacement characters, as the
//     download does, and read again;
//   - a document whose only fault is a number beyond 64 bits (valid JSON that
//     simdjson refuses) is read with nlohmann instead;
//   - an escaped half of a surrogate pair (which no text can hold) is
//     replaced by the escape of U+FFFD before the text is read;
//   - anything else is not JSON and gives an empty list (counted in
//     ParsedCatalog::unreadable by parseAll and parseFiles).
// Elements that are not objects, and records without an id (a stream or
// series id above 0, a category id that is not blank), are skipped; a list
// of more than maxListItems entries reads as empty (list_report.h).

#include <QByteArray>
#include <QList>
#include <QString>
#include <array>
#include <functional>
#include <optional>
#include <string_view>

#include "core/export.h"
#include "core/models.h"

namespace CatalogParse {

// The raw answers of the six kinds, as UTF-8 bytes.
struct RawTexts {
    QByteArray liveCat, live, vodCat, vod, seriesCat, series;
};

MIRAVO_EXPORT QList<Category> categories(const QByteArray &text);
MIRAVO_EXPORT QList<LiveChannel> live(const QByteArray &text);
MIRAVO_EXPORT QList<Movie> movies(const QByteArray &text);
MIRAVO_EXPORT QList<Series> series(const QByteArray &text);

// All six, the big lists in parallel on at most four threads (setWorkers;
// the calling thread takes part). Never throws on a wrong shape.
MIRAVO_EXPORT ParsedCatalog parseAll(const RawTexts &raw);

// Bytes as the panel's answer is kept: a leading byte-order mark dropped and
// malformed UTF-8 replaced by U+FFFD. Valid text comes back untouched (and
// shared, no copy).
MIRAVO_EXPORT QByteArray cleanUtf8(const QByteArray &bytes);

// The same cleaning on a text that arrives in pieces: what it hands on,
// put together, is cleanUtf8 of the whole text. Valid text passes through
// as it came, without a copy.
class MIRAVO_EXPORT Utf8Cleaner {
public:
    // Receives the clean bytes in order; false stops the cleaning.
    using Sink = std::function<bool(QByteArrayView)>;
    explicit Utf8Cleaner(Sink sink) : m_sink(std::move(sink)) {}
    bool feed(QByteArrayView piece);
    // The end of the text (a sequence it cut short is dropped, as
    // cleanUtf8 drops it).
    bool finish();

private:
    bool pass(QByteArrayView bytes);
    Sink m_sink;
    bool m_bomSeen = false;
    QByteArray m_held; // the start while it may be a byte-order mark, or an unfinished sequence
};

// The same from the six files of a cache folder (paths in the order
// live_cat, live, vod_cat, vod, series_cat, series), read piece by piece so
// that no whole file is held in memory. None when a file cannot be read.
MIRAVO_EXPORT std::optional<ParsedCatalog> parseFiles(const std::array<QString, 6> &paths);

// Piece size for the split; tests shrink it to exercise many cuts on small
// texts. 0 restores the default.
MIRAVO_EXPORT void setPieceSize(qsizetype bytes);
// Threads the parse of the big lists runs on, the calling one included (4
// by default); benchmarks compare widths. 0 restores the default.
MIRAVO_EXPORT void setWorkers(int count);

} // namespace CatalogParse
