#pragma once

// Recognising the address of a board that a board import can read: an Are.na channel, a Pinterest
// board or a Cosmos cluster. Strict and offline: the text is parsed, never fetched. Each recognised
// address gives its provider word and its slug, the short path by which the site readers address the
// collection and under which its import job keeps it. Pure functions, safe on any thread.

#include "library/BoardImportJob.h"

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace roza {

// A recognised board address.
struct BoardSource {
    std::string provider; // "arena", "pinterest" or "cosmos"
    std::string slug;     // "channel", "user/board" or "user/cluster", in the address's letter case
    std::string url;      // the address as pasted, trimmed; cleaned by fromText
    // The board name offered for it (fromText only): the second path piece, runs of "-" and "_" as one space.
    std::string suggestedName;

    // A pasted or typed board address, cleaned (no query or fragment, host in lower case) and with
    // its suggested name; nothing when the text is not a board address whose path has two pieces.
    static std::optional<BoardSource> fromText(std::string_view text);
    // Whether text that is not blank is no board address.
    static bool refuses(std::string_view text);

    bool operator==(const BoardSource&) const = default;
};

namespace BoardSources {

inline constexpr std::string_view kNotABoard = "Paste an Are.na channel, Pinterest board or Cosmos cluster address";

// The board source of a pasted text, or the refusal "Paste an Are.na channel, Pinterest board or
// Cosmos cluster address". Never throws.
std::variant<BoardSource, BoardImportError> recognize(std::string_view text);

// The provider checks: an Are.na channel as (owner, channel); a Pinterest board as (user, board)
// with the first piece not among `reserved`, or as its slug "user/board"; a Cosmos cluster's slug
// "user/cluster".
std::optional<std::pair<std::string, std::string>> arenaChannel(std::string_view text);
std::optional<std::pair<std::string, std::string>> pinterestBoardParts(std::string_view text,
                                                                       const std::vector<std::string_view>& reserved);
std::optional<std::string> pinterestBoard(std::string_view text);
std::optional<std::string> cosmosCluster(std::string_view text);

// The path without its leading and trailing "/" characters.
std::string_view trimSlashes(std::string_view path);
// Whether the text holds a character outside A-Z, a-z, 0-9, "-" and "_" (and, for a handle, ".").
bool hasNonSlugCharacter(std::string_view text);
bool hasNonHandleCharacter(std::string_view text);
// Whether the whole lower-cased host is one of Pinterest's.
bool isPinterestHost(std::string_view host);

} // namespace BoardSources

} // namespace roza
