#pragma once

// "More like this": the items whose looks are nearest to an item's, its look worked out on the spot
// when the looks file has none for it, and what the window shows afterwards.

#include "library/LibraryReading.h"
#include "model/plain/LibraryViewState.h"

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace roza {

struct LookAlikeSearch {
    static constexpr std::size_t kMostNeighbours = 120;
    static constexpr std::string_view kStillLooking = "Roza is still looking at your pictures. More will match soon.";
    static constexpr std::string_view kUnreadable = "Roza couldn't read how this one looks.";

    std::vector<std::string> near; // the neighbours, nearest first
    std::size_t known = 0;         // looks in the table
    std::size_t pictures = 0;      // live pictures and videos of the reading

    // Reads the looks file (appending the item's look when it had to be worked out). Blocks.
    static LookAlikeSearch run(const std::filesystem::path& looksFile, const LibraryReading& reading,
                               const LibraryItem& item);

    // The narrowing to show (none: the view stays) and the notice for the error line.
    struct Outcome {
        std::optional<LookAlike> similar;
        std::optional<std::string> notice;
    };
    Outcome outcome(const LibraryItem& item) const;
};

} // namespace roza
