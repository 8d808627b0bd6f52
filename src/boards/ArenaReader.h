#pragma once

// Reading an Are.na channel's contents replies into board pages: one numbered page of 100 blocks at a
// time in the channel's order, the paging checked, each block a picture, a clip or a skip.

#include "boards/StrictJSON.h"
#include "library/BoardImportJob.h"

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

namespace roza {

class JSONValue;

namespace BoardSources {

// One block of a channel as the API gives it.
struct ArenaBlock {
    std::uint64_t id = 0;
    std::string kind; // the block's "type": "Image", "Link", "Embed", "Attachment", "Text", "Channel", ...
    std::optional<std::string> title;
    std::optional<std::string> imageSrc;
    std::optional<std::string> sourceURL;
    std::optional<std::string> attachmentURL;
    std::optional<std::string> attachmentType;
    std::optional<std::string> attachmentExt;
};

inline constexpr std::string_view kArenaDamagedPlace = "This import's place in the channel is damaged. Start it again.";
inline constexpr std::string_view kArenaDoesNotAddUp =
    "Are.na sent back a channel that doesn't add up. Try again to continue.";
inline constexpr std::string_view kArenaStopped = "Are.na stopped part way through the channel. Try again to continue.";

// The block's page on Are.na's web site.
std::string arenaBlockLink(std::uint64_t id);
// Throws Strict::Mismatch for a block of another shape.
ArenaBlock readArenaBlock(const JSONValue& value);
BoardFeedItem arenaItem(const ArenaBlock& block);
// The page of a contents reply for the page asked for, or the paging error; throws Strict::Mismatch
// for a reply of another shape.
std::variant<BoardPage, BoardImportError> readArenaContents(const JSONValue& reply, std::uint32_t page);
// The page number of an Are.na cursor, or nothing when it is not one.
std::optional<std::uint32_t> arenaPageNumber(std::string_view cursor);
// The API path of one page of a channel's contents, and of the channel itself.
std::string arenaContentsPath(std::string_view slug, std::uint32_t page);
std::string arenaChannelPath(std::string_view slug);
// The title of a channel reply, or the site-changed error.
std::variant<std::string, BoardImportError> readArenaChannelTitle(const JSONValue& reply);

} // namespace BoardSources

} // namespace roza
