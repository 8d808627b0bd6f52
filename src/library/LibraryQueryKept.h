#pragma once

// What the files of the search index share of a kept run (`LibraryQuery.h` is the way in): a
// search worked out in full, kept with the index it was worked out over, and worked out again for
// an edit's index from the few items the edit changed.

#include "library/LibraryQuery.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace roza {

class Calendar;

// The tests of a filter, worked out once per search and asked of each item.
struct ItemFilter {
    ItemFilter(const LibraryFilter& filter, double nowSeconds, const Calendar& calendar);
    // Whether anything is tested.
    bool any() const { return byTag || byFolder || byKind || untagged || range || byColour; }
    bool passes(const LibraryItem& item, const LibraryQuery::Entries& entries, std::size_t at) const;

    const LibraryFilter& filter;
    std::optional<std::pair<double, double>> range;
    bool byTag = false, byFolder = false, byKind = false, untagged = false, byColour = false;
    int colour = -1;
};

struct LibraryQuery::RunTold {
    // Whether a kept run holds for the search: a scope that asks no ids but the saved marks, no
    // look-alikes and no colour, words not widened by fixes or meanings, and every word matched
    // by some result where there are several.
    bool keepable = false;
    std::vector<Asked> asked;
    std::vector<int> hits;    // per asked word, the candidates it matched
    std::size_t allWords = 0; // the candidates that matched every word
    bool byScore = false;     // ordered by score, then in the newest order; else in `order`
    std::shared_ptr<const Order> order;
    std::vector<std::int64_t> totals; // by score: each result's score, in the results' order
};

struct LibraryQuery::KeptRun {
    // What an item shows as, for a search: whether it is a result, its score, which words it
    // matched, and whether it matched them all (a candidate that is no result counts its words).
    struct Shown {
        bool result = false;
        bool allWords = false;
        std::int64_t total = 0;
        std::uint64_t words = 0;
        bool operator==(const Shown&) const = default;
    };
    struct Changed {
        std::uint32_t index = 0;
        Shown now;
    };

    // The search.
    LibraryScope scope = LibraryScope::all;
    LibraryFilter filter;
    LibrarySort sort = LibrarySort::newest;
    bool savedByMark = false;
    std::optional<std::pair<double, double>> range;
    std::vector<Asked> asked;
    bool byScore = false;
    std::shared_ptr<const Order> order;
    std::shared_ptr<const ItemLabels> labels;

    // The index it was worked out over in full, and what it found there.
    ItemList baseItems;
    std::shared_ptr<const std::vector<std::uint8_t>> baseTraits;
    SharedBlocks<const EntryRun> baseRuns;
    std::shared_ptr<const std::vector<std::uint32_t>> basePlaces;
    std::shared_ptr<const std::vector<std::int64_t>> baseTotals;
    std::shared_ptr<PlaceTable> baseTable;

    // As it stands for `items`: the words' matches, the items the edits since changed to show
    // otherwise than they did there (by index), and the places.
    ItemList items;
    std::vector<int> hits;
    std::size_t allWords = 0;
    std::vector<Changed> changed;
    std::shared_ptr<const std::vector<std::uint32_t>> places;
    std::shared_ptr<PlaceTable> table;

    // Whether it is kept for this very search.
    bool isFor(LibraryScope scope, const LibraryFilter& filter, LibrarySort sort, bool savedByMark,
               const std::optional<std::pair<double, double>>& range) const {
        return this->scope == scope && this->sort == sort && this->savedByMark == savedByMark && this->range == range &&
               this->filter == filter;
    }
};

} // namespace roza
