#pragma once

// Reading a public Pinterest board into board pages: the first page from the state that the board's
// web page embeds as a JSON script, later pages from the board-feed resource asked with the bookmark
// the previous page handed out. Everything needed to go on is in the job's cursor text.

#include "base/JSONValue.h"
#include "library/BoardImportJob.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace roza::BoardSources {

struct PinterestBoard {
    std::string id;
    std::string name;
    std::optional<std::string> url;
    std::optional<std::uint64_t> pinCount;
};

// What one board page holds.
struct PinterestBoardState {
    std::map<std::string, PinterestBoard> boards;               // under the page's own keys
    JSONObject pins;                                            // pin id to the pin's JSON object, kept raw
    std::map<std::string, std::vector<std::string>> feeds;      // feed key to pin ids in order
    std::vector<std::pair<std::string, std::string>> bookmarks; // resource key to the next page's bookmark
};

// A resource cursor split into its fields.
struct PinterestCursor {
    std::string boardId;
    std::uint32_t page = 0;
    std::string bookmark;
};

inline constexpr std::string_view kPinterestDamagedPlace =
    "This import's place in the board is damaged. Start it again.";
inline constexpr std::string_view kPinterestNoBoard = "This board is private, empty, or no longer there.";
inline constexpr std::size_t kPinterestPageLimit = 8 * 1024 * 1024;
inline constexpr std::size_t kPinterestResourceLimit = 4 * 1024 * 1024;

// The standard 64-bit FNV-1a hash of the text's bytes.
std::uint64_t hashId(std::string_view text);
// The image id of a pin: its id as a decimal unsigned 64-bit number, else the hash of the id.
std::uint64_t pinImageId(std::string_view pinId);
// The pin's page on Pinterest.
std::string pinLink(std::string_view pinId);

// The item of one pin, or nothing for a pin without a text id.
std::optional<BoardFeedItem> pinItem(const JSONValue& pin);
// The widest candidate's address: later candidates win ties; a width that is not an integer counts 0.
std::optional<std::string> pinVideoAddress(const JSONValue& pin);
std::optional<std::string> pinImageAddress(const JSONValue& pin);

// The state of a board page's script; throws Strict::Mismatch for a state of another shape or text
// that is not JSON.
PinterestBoardState readPinterestState(std::string_view stateText);
// The picked board's id and the state of a board page, or the error to show.
std::variant<std::pair<std::string, PinterestBoardState>, BoardImportError> readPinterestPage(std::string_view page,
                                                                                              std::string_view slug);
BoardPage pinterestFirstPage(const std::string& boardId, const PinterestBoardState& state);

// The cursor of the next resource page, or nothing when the board ends there (no bookmark, "-end-", or
// past page 400).
std::optional<std::string> pinterestCursor(std::string_view boardId, const std::optional<std::string>& bookmark,
                                           std::uint64_t page);
std::optional<PinterestCursor> splitPinterestCursor(std::string_view cursor);
// The items and the next bookmark of a board-feed resource reply; throws Strict::Mismatch for a reply
// of another shape.
std::pair<std::vector<BoardFeedItem>, std::optional<std::string>> readPinterestResource(const JSONValue& reply);

} // namespace roza::BoardSources
