#pragma once

// The canvas journal's meeting point with the canvas files: every write of a board's canvas file is
// handed over here with the file's state before and after it, so that sync and recovery can learn
// what changed on the canvas.

#include "boards/BoardCanvas.h"

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace roza {

struct CanvasJournal {
    // One state of a board's canvas file: its things (nothing when there was no file), bytes and stamp.
    struct FileState {
        std::optional<std::vector<BoardCanvas::Thing>> things;
        std::optional<std::string> bytes;
        std::string stamp;
    };

    // Guards the canvas journal's process-wide state; never held while a file is written.
    static std::mutex& lock();

    // Takes one write of a board's canvas file. `by` is the source word ("canvas", "rename", "merge",
    // "restore"); `dropped` the picture things let go because their items left the library; `hadKeys`
    // the keys of the things the writer last knew, or nothing. Never throws and never fails the write.
    static void journalWrite(const std::filesystem::path& library, std::string_view board,
                             const std::optional<std::string>& boardID, const FileState& before, const FileState& after,
                             std::string_view by, const std::set<std::string>& dropped,
                             const std::optional<std::set<std::string>>& hadKeys);

    // How many canvas writes were not journalled (no sync identity, no board id, or no thing-level
    // record of this library's canvases yet). Only grows.
    static std::int64_t unjournalledSaves();
};

} // namespace roza
