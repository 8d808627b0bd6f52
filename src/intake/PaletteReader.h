#pragma once

// The colours of a picture: up to four "#rrggbb" texts, the main colours by the share of the picture
// they cover, where the fourth place goes to an accent when the picture holds a small vivid colour
// of a hue that none of the main colours shows.
//
// The main colours come from the picture sampled (nearest pixel) into a 48 × 48 box; the accent is
// looked for on a finer sampling (a 256 box), so a line a few pixels thick is still seen.

#include "platform/Picture.h"

#include <cstddef>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace roza {

class LibraryReading;

class PaletteReader {
public:
    struct Size {
        int width = 0;
        int height = 0;
        bool operator==(const Size&) const = default;
    };

    static constexpr int kMainBox = 48;
    static constexpr int kAccentBox = 256;

    // The size scaled to fit the box (up or down), each side rounded and at least 1.
    static Size fitSize(int width, int height, int box);
    // The source pixel a destination pixel samples: floor((index + 0.5) × source / destination), at
    // most source − 1.
    static int nearestSource(int index, int source, int destination);

    // Pictures are decoded at most this large on their longer side before they are sampled.
    static constexpr int kDecodeSide = 1024;

    // The palette of decoded pixels (RGB, or RGBA where pixels under half opacity do not count);
    // empty when no pixel counts.
    static std::vector<std::string> paletteOf(const Picture::Pixels& pixels);
    // The palette of a picture file, decoded by its content; empty when it cannot be decoded.
    static std::vector<std::string> read(const std::filesystem::path& picture);

    // --- the colours of a library's pictures ---------------------------------------------------------

    // The redo marker and its progress (ids redone, one a line).
    static constexpr std::string_view kRedoneName = ".palettes-redone.v2";
    static constexpr std::string_view kRedoProgressName = ".palettes-redone.v2.partial";
    // The pictures a pass or a redo works on at a time.
    static constexpr std::size_t kBatchSize = 50;

    using Entry = std::pair<std::string, std::filesystem::path>;     // item id and its file
    using Result = std::pair<std::string, std::vector<std::string>>; // item id and its palette

    static PaletteReader& shared();

    // Live picture items with a file that is here and no colours, not among `skip`. Throws
    // LibraryWriteError when the list cannot be read.
    static std::vector<Entry> coloursWaiting(const std::filesystem::path& root, std::size_t limit,
                                             const std::set<std::string>& skip);
    // The palette of a saved picture: its file, a design file's own preview (none for one shown by
    // its application's icon), else its big thumbnail.
    static std::vector<std::string> readColours(const std::filesystem::path& file, const std::filesystem::path& root);
    // Writes the palettes that hold colours into their live items; the ids written.
    static std::vector<std::string> keepColours(const std::filesystem::path& root, const std::vector<Result>& results);
    // The item's palette: the stored one, else worked out and written when it gives colours. Holds
    // the library line. Throws LibraryWriteError when the list cannot be read.
    static std::vector<std::string> paletteOf(const std::filesystem::path& root, const std::string& id);
    // Pictures whose stored palette was made by an earlier rule and is to be worked out again:
    // none once the redo marker exists.
    static std::vector<Entry> palettesToRedo(const std::filesystem::path& root, std::size_t limit);
    // Works them out again, batch by batch, writes them and then the marker; the ids changed.
    static std::vector<std::string> redoPalettes(const std::filesystem::path& root, std::size_t batch = kBatchSize);

    // Whether the reading holds a live picture with a file here, no colours, that the shared reader
    // has not given up on in this run.
    bool hasWork(const LibraryReading& reading);
    bool somethingWaits(const LibraryReading& reading) { return hasWork(reading); }
    // The colours pass over a library on a utility thread, one per folder at a time (a request
    // during a pass runs it once more); `completion` when it ends, on any thread.
    void readLibrary(const std::filesystem::path& root, std::function<void()> completion = {});

private:
    void runPass(const std::string& key, const std::filesystem::path& root);

    std::mutex lock_;
    std::map<std::string, std::set<std::string>> givenUp_; // library to the ids that gave no colours
    std::set<std::string> running_;
    std::set<std::string> again_;
    std::map<std::string, std::vector<std::function<void()>>> completions_;
};

} // namespace roza
