#pragma once

// How the shelf sends what it holds: files dropped one after another travel in one batch, every web
// or text drag alone; a batch of 8 files or more is cut into at most four chunks of ⌈n ÷ 4⌉, so the
// ring moves in steps and the window reloads between them. Each staged item ends with an outcome of
// its own: saved, already in the library, or failed with its words; the tally gathers them.

#include "library/LibraryItem.h"

#include <cstddef>
#include <string>
#include <vector>

namespace roza {

namespace ShelfSend {

inline constexpr std::string_view failedDrop = "Couldn't save that drop";

// A run of staged items, by their places in the staged list.
struct Range {
    std::size_t first = 0;
    std::size_t count = 0;
    friend bool operator==(const Range&, const Range&) = default;
};

// The batches of items that carry files (`true`) or not, in order.
std::vector<Range> batches(const std::vector<bool>& carriesFiles);
// The chunks of one batch: cut when it holds 8 or more and its first item carries files.
std::vector<Range> chunks(const Range& batch, bool firstCarriesFiles);
// Every chunk of the send, in order.
std::vector<Range> plan(const std::vector<bool>& carriesFiles);

// What became of one staged item.
struct Outcome {
    enum class Kind { saved, already, failed };
    Kind kind = Kind::failed;
    std::vector<LibraryItem> items;  // saved
    std::vector<std::string> tokens; // already: the held-back copies to release
    std::string message;             // failed
    static Outcome failedWith(std::string words) { return {Kind::failed, {}, {}, std::move(words)}; }
};

// The tally of a send: one outcome per staged item, in staged order.
struct Tally {
    std::vector<Outcome> outcomes;

    std::vector<LibraryItem> saved() const;
    int already() const;
    // The last failure's words; empty when nothing failed.
    std::string fail() const;
    std::vector<std::string> held() const;
    // Every item was saved or was already in the library.
    bool whole() const;
    // The places of the items that failed, in order.
    std::vector<std::size_t> failedPlaces() const;
};

} // namespace ShelfSend

} // namespace roza
