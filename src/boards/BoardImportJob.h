#pragma once

// One import of a whole board from a web service, kept in the library's `library.json` under
// "board_imports" so that it survives a quit and shows on every machine that opens the library. Counts and
// picture ids are exact unsigned 64-bit values (some sites' ids pass 2^53), never carried as doubles.

#include "base/Text.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace roza {

class JSONElement;
class JSONWriter;

// One picture or clip of a board.
struct BoardImportImage {
    std::uint64_t id = 0; // the picture's id on its site
    std::string title;
    std::string url;            // where it is downloaded from
    std::string source;         // its page on the site; may be empty
    std::string kind = "image"; // "image" or "video"

    static std::optional<BoardImportImage> decode(const JSONElement& object);
    void write(JSONWriter& writer) const;
    bool operator==(const BoardImportImage&) const = default;
};

struct BoardImportJob {
    // A picture that an item of the library already holds, waiting for the user to use it.
    struct ExistingMatch {
        std::string existingId;
        std::string sourceUrl;

        static std::optional<ExistingMatch> decode(const JSONElement& object);
        void write(JSONWriter& writer) const;
        bool operator==(const ExistingMatch&) const = default;
    };

    std::string id;
    std::string provider = "arena"; // "arena", "pinterest" or "cosmos"
    std::string url;
    std::string slug;
    std::string board;                 // the library board that receives the pictures
    std::string status;                // "running", "queued", "paused", "completed", "partial", "cancelled", "removed"
    std::optional<std::string> cursor; // where reading goes on; none after the last page
    std::vector<BoardImportImage> pending;
    std::vector<BoardImportImage> failed;
    std::vector<std::string> seen; // keys of the board entries taken so far
    std::uint64_t imported = 0;
    std::uint64_t added = 0;
    std::uint64_t usedExisting = 0;
    std::uint64_t skipped = 0;
    CanonicalMap<std::uint64_t> skipNotes;
    std::vector<ExistingMatch> existingMatches;
    std::optional<std::string> error;
    bool dismissed = false;
    std::optional<std::uint64_t> expected;

    // Reads one element of "board_imports", or nothing when it is not a readable job (then the
    // library keeps the element raw). A single unreadable picture or match makes the job unreadable.
    static std::optional<BoardImportJob> decode(const JSONElement& object);
    // Writes the job as one object, its members in their fixed order.
    void write(JSONWriter& writer) const;
    bool operator==(const BoardImportJob&) const = default;
};

} // namespace roza
