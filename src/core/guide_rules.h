#pragma once
// How a channel's programmes are put in order, the same for the XMLTV guide
// and for the panel's per-channel tables: sorted by start; of two with the
// same start the first one read wins; a programme without a stop ends where
// the next one starts (the last such one is left out, nothing says how long
// it runs); one that overlaps the next is cut at the next one's start.
// Programmes whose stop is not after their start were already left out when
// they were read.

#include <algorithm>
#include <vector>

namespace GuideRules {

// R has `start` and `stop` (0 when the document gave none), both Unix
// seconds; `items` are in the order they were read.
template <class R> void resolve(std::vector<R> &items) {
    std::stable_sort(items.begin(), items.end(), [](const R &a, const R &b) { return a.start < b.start; });
    items.erase(
        std::unique(items.begin(), items.end(), [](const R &a, const R &b) { return a.start == b.start; }),
        items.end());
    for (size_t i = 0; i < items.size(); ++i) {
        if (i + 1 == items.size()) break;
        const auto nextStart = items[i + 1].start;
        if (items[i].stop == 0 || items[i].stop > nextStart) items[i].stop = nextStart;
    }
    items.erase(std::remove_if(items.begin(), items.end(), [](const R &r) { return r.stop == 0; }),
                items.end());
}

} // namespace GuideRules
