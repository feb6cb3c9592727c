// The catalogue lists (categories, channels, movies, series) as the panel
// sends them. Read in small pieces and whole, they must give the same lists.

#include <algorithm>

#include "core/catalog_parse.h"
#include "fuzz_common.h"

MIRAVO_FUZZ_INIT

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QByteArray text = fuzz::bytes(data, size);
    CatalogParse::setPieceSize(0);
    const auto categories = CatalogParse::categories(text);
    const auto live = CatalogParse::live(text);
    const auto movies = CatalogParse::movies(text);
    const auto series = CatalogParse::series(text);
    // A few pieces, cut wherever "},{" happens to fall.
    CatalogParse::setPieceSize(std::max<qsizetype>(48, text.size() / 4));
    fuzz::check(CatalogParse::live(text) == live);
    fuzz::check(CatalogParse::movies(text) == movies);
    fuzz::check(CatalogParse::series(text) == series);
    const ParsedCatalog all = CatalogParse::parseAll({text, text, text, text, text, text});
    fuzz::check(all.liveCategories == categories && all.live == live && all.movies == movies &&
                all.series == series);
    CatalogParse::setPieceSize(0);
    return 0;
}
