#pragma once

// The item panel's short texts and the values it writes from typing: the name and tag to store, the
// tags and board several picked items share, the tag patches of "Add to all" and of taking a tag off
// all of them, the boards offered, the picture badge, path and resolution texts, palette swatches and
// their light test, a copied colour and the quick look caption. Free functions of plain values; any
// thread.

#include "library/ItemList.h"
#include "library/LibraryItem.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace roza::PanelText {

inline constexpr std::size_t kNameLength = 120; // characters

// An item id and the item's whole new "tags" ({"tags": [...]}); one write applies a list of them.
using TagPatch = std::pair<std::string, JSONValue>;

// The typed name trimmed and cut to 120 characters; none when empty or the current name.
std::optional<std::string> newName(std::string_view typed, std::string_view current);
// The typed tag trimmed and cut to 40 characters; none when empty or one of the item's tags.
std::optional<std::string> newTag(std::string_view typed, const std::vector<std::string>& tags);
// The first item's tags, in order, that every item has.
std::vector<std::string> sharedTags(const std::vector<LibraryItem>& items);
// A patch adding the tag at the end for each item that lacks it.
std::vector<TagPatch> addingTag(const std::string& tag, const std::vector<LibraryItem>& items);
// A patch taking every copy of the tag off for each item that has it.
std::vector<TagPatch> removingTag(const std::string& tag, const std::vector<LibraryItem>& items);
// The boards of the list and of the items, each once, in the user's language order.
std::vector<std::string> boardChoices(const std::vector<std::string>& boards, const ItemList& items);
// The board every item is on; none when one is on another or on none.
std::optional<std::string> sharedBoard(const std::vector<LibraryItem>& items);
// "LINK" for a link, else the format's letters ("image/webp" gives "WEBP"), else a file, preview or
// title extension of 2 to 5 letters or digits, else the kind, in capitals.
std::string badge(const LibraryItem& item);
// The path with a home folder ("/Users/<name>", "/home/<name>") as "~", and "…/" and its last two
// pieces when it has four pieces or more.
std::string shortPath(std::string_view path);
// The path with the current user's home folder as "~".
std::string homeTilde(std::string_view path);
// "1920 × 1080"; none when a side is unknown.
std::optional<std::string> resolution(const LibraryItem& item);
// The palette's colours, the first of each that are equal without case.
std::vector<std::string> swatches(const std::vector<std::string>& palette);
// The red, green and blue of "#rgb", "rgb", "#rrggbb" or "#rrggbbaa" (alpha ignored); none otherwise.
std::optional<std::array<int, 3>> rgb(std::string_view colour);
// 299 R + 587 G + 114 B of at least 171,000: a light swatch, which wears the dark tick.
bool isLight(std::string_view colour);
// "#RRGGBB", or the text in capitals when it is no colour.
std::string copiedColour(std::string_view colour);
// "Hero · JPG · 2 MB": the title, the format and the size, empty parts (and a "—" size) left out.
std::string quickLookCaption(const LibraryItem& item);

} // namespace roza::PanelText
