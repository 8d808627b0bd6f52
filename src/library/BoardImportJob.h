#pragma once

// One import of a whole board from a web service, kept in the library's `library.json` under
// "board_imports" so that it survives a quit and shows on every machine that opens the library. Counts and
// picture ids are exact unsigned 64-bit values (some sites' ids pass 2^53), never carried as doubles.
// The records and their JSON form are here; the operations that move a job on (a new job, a refresh,
// pages read, failures and the report) are in BoardImportProgress.cpp.

#include "base/Text.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace roza {

class JSONElement;
class JSONObject;
class JSONWriter;

// The board import's one error: its text is complete and shown to the user as it stands.
struct BoardImportError {
    std::string description;
    // The text the user sees.
    const std::string& message() const { return description; }
    bool operator==(const BoardImportError&) const = default;
};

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

// One entry of a board as a site reader saw it: a picture or clip to download, or an entry skipped for
// a short reason. The readers set exactly one of `image` and `skip`; an item with neither is counted
// as an "unreadable entry".
struct BoardFeedItem {
    std::string key; // a kind word, ":" and the entry's id on its site, e.g. "Pin:123"
    std::optional<BoardImportImage> image;
    std::optional<std::string> skip;

    // The count in decimal, a space and the reason in its singular form (count 1) or its plural.
    static std::string skipPhrase(std::string_view reason, std::uint64_t count);
    bool operator==(const BoardFeedItem&) const = default;
};

// What one reader call answers: the page's entries in board order, where the next page starts (none
// after the last) and how many entries the site says the board holds, when it says so.
struct BoardPage {
    std::vector<BoardFeedItem> items;
    std::optional<std::string> cursor;
    std::optional<std::uint64_t> expected;
};

using BoardFetchResult = std::variant<BoardPage, BoardImportError>;

// Skip notes as (note, count) pairs.
using SkipNoteCounts = std::vector<std::pair<std::string, std::uint64_t>>;
// Higher counts first; equal counts by the notes' UTF-8 bytes, lower first.
void sortSkipNotes(SkipNoteCounts& notes);

// Whether any scalar of the text is a control character (general category Cc). Board names with one
// are refused.
bool hasControlCharacter(std::string_view text);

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

    // A new job: a fresh id (milliseconds since 1970, "-" and a process-wide count starting at 0),
    // status "running", its first cursor, nothing read, counted or failed yet.
    static BoardImportJob init(std::string provider, std::string url, std::string slug, std::string board);
    // The cursor of a provider's first page: "start" for Pinterest and Cosmos, "1" for Are.na.
    static std::string firstCursor(std::string_view provider);

    // Clears the job's progress so its board is read again from the first page; `imported` and
    // `usedExisting` keep counting across refreshes. The status is the caller's.
    void resetForRefresh();
    // Adds one page: new keys join `seen`, their pictures `pending`, their skips the counts; the cursor
    // moves on and, after the last page, the entries the site counted but never showed are noted.
    void applyPage(const BoardPage& page);
    // A page goes to applyPage; an error pauses the job and sets `failed` (never cleared here).
    void applyFetch(const BoardFetchResult& result, bool& failed);
    // Status "paused" with the error's text.
    void pause(const BoardImportError& error);
    // The picture leaves `pending` (every copy) and joins `failed` once; the status stays.
    void recordFailure(const BoardImportImage& image, const BoardImportError& error);
    // The job as the cards, the extension's answer and the self-tests read it. A "running" job that no
    // run works on (`running` false) reports "paused".
    JSONObject report(std::string_view libraryPath, bool running) const;
    // The skip notes as one text ("3 pins without a picture, 1 text block"), or nothing without notes.
    std::optional<std::string> skipNoteText() const;

    // Reads one element of "board_imports", or nothing when it is not a readable job (then the
    // library keeps the element raw). A single unreadable picture or match makes the job unreadable.
    static std::optional<BoardImportJob> decode(const JSONElement& object);
    // Writes the job as one object, its members in their fixed order.
    void write(JSONWriter& writer) const;
    bool operator==(const BoardImportJob&) const = default;
};

} // namespace roza
