#pragma once

// The words of one found save's tile under an Ask AI answer, preferring the library's live item over
// the copy stored with the answer: its id, title and kind, and the glyph the tile shows while it has
// no picture ("Aa" for a font, else the title's first character, "?" without a title).

#include "base/JSONValue.h"
#include "library/LibraryItem.h"

#include <optional>
#include <string>

namespace roza::FoundTileText {

// The stored "id" when it is a string, else the empty text.
std::string idOf(const JSONValue& stored);
// The folder of the library the save was found in (the stored "library"), when it is a string; the
// answers stored before it was kept name none.
std::optional<std::string> libraryOf(const JSONValue& stored);
// The item's title when there is an item, else the stored "title" when it is a string, else "".
std::string titleOf(const JSONValue& stored, const LibraryItem* item);
// The item's kind, else the stored "kind" when it is a string, else "".
std::string kindOf(const JSONValue& stored, const LibraryItem* item);
// "Aa" for the kind "font"; else the first character of the title; "?" for an empty title.
std::string glyphOf(const std::string& title, const std::string& kind);

} // namespace roza::FoundTileText
