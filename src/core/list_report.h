#pragma once
// How the six catalogue answers read as lists, beyond their records: which
// were JSON of another shape, and which were longer than any line is.

#include <QString>
#include <array>
#include <optional>

#include "core/catalog_parse.h"
#include "core/export.h"

namespace CatalogParse {

// The most entries one list may have. The biggest real lines send a few
// hundred thousand titles; a longer list is refused as a whole, like an
// answer past its size cap.
inline constexpr qsizetype maxListItems = 2'000'000;

// By kind, in download order (live_cat, live, vod_cat, vod, series_cat,
// series); the lists of those kinds are empty.
struct ListReport {
    std::array<bool, 6> notList{}; // JSON, but not a list (a panel's error object, null)
    std::array<bool, 6> tooMany{}; // more than maxListItems entries
};

MIRAVO_EXPORT ParsedCatalog parseAll(const RawTexts &raw, ListReport *report);
MIRAVO_EXPORT std::optional<ParsedCatalog> parseFiles(const std::array<QString, 6> &paths,
                                                      ListReport *report);
// The cache files of a playlist line, sealed with `key`: the same, and the
// channels and movies keep the address and headers the files give them
// (playlist_cache.h). None when a file does not open with the key.
MIRAVO_EXPORT std::optional<ParsedCatalog> parsePlaylistFiles(const std::array<QString, 6> &paths,
                                                              const QByteArray &key, ListReport *report);
MIRAVO_EXPORT QList<LiveChannel> playlistLive(const QByteArray &text);
MIRAVO_EXPORT QList<Movie> playlistMovies(const QByteArray &text);

} // namespace CatalogParse
