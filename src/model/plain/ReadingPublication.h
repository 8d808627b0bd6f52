#pragma once

// Whether a finished read of the library may replace the reading the window shows. Reads are not
// serialised, so each reload takes a generation when it starts: a read that ends after a newer one
// reached the window is dropped and touches nothing, so an older read never hides a newer edit.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>

namespace roza {

class ReloadGenerations {
public:
    // The generation of a reload that starts now.
    std::uint64_t begin() { return ++started_; }
    // Whether the reload's read may still reach the window (no newer read has), and if so records it.
    bool reach(std::uint64_t generation) {
        if (generation < reached_) return false;
        reached_ = generation;
        return true;
    }

private:
    std::uint64_t started_ = 0;
    std::uint64_t reached_ = 0;
};

enum class Publication {
    dropped,   // the read is of a library no longer shown, or older than the one shown: nothing changes
    keptShown, // the list was cut and holds fewer items than the shown reading of the same folder
    published,
};

struct ShownReading {
    std::filesystem::path root;
    std::size_t itemCount = 0;
};

struct FinishedRead {
    std::filesystem::path folder;
    bool listWasCut = false; // its library.json did not read as a whole, or read blank
    std::size_t itemCount = 0;
};

// What becomes of a finished read, given the library shown now and the reading it shows. `reached`
// is ReloadGenerations::reach of the read's generation, asked only once the library matches.
Publication decidePublication(const std::optional<std::filesystem::path>& library, const FinishedRead& read,
                              bool reached, const std::optional<ShownReading>& shown);

} // namespace roza
