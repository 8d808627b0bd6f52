/*
 * Reads a tile's words from stored JSON or the live item, and derives a glyph from them.
 */
#include "UI/Chat/plain/FoundTileText.h"

#include "base/Text.h"

namespace roza::FoundTileText {

namespace {

// A missing key and a value that is not a string both give the empty text.
std::string member(const JSONValue& stored, std::string_view key) {
    const JSONValue* value = stored.valueForKey(key);
    const std::string* text = value ? value->stringValue() : nullptr;
    return text ? *text : std::string();
}

} // namespace

std::string idOf(const JSONValue& stored) { return member(stored, "id"); }

// Does not use member(), which would make a missing library look like an empty name.
std::optional<std::string> libraryOf(const JSONValue& stored) {
    const JSONValue* value = stored.valueForKey("library");
    const std::string* text = value ? value->stringValue() : nullptr;
    return text ? std::optional(*text) : std::nullopt;
}

// An item with an empty title still wins over the stored one.
std::string titleOf(const JSONValue& stored, const LibraryItem* item) {
    return item ? item->title.str() : member(stored, "title");
}

std::string kindOf(const JSONValue& stored, const LibraryItem* item) {
    return item ? item->kind.str() : member(stored, "kind");
}

std::string glyphOf(const std::string& title, const std::string& kind) {
    // Tested before the title, so a font without a title shows "Aa" and not "?".
    if (kind == "font") return "Aa";
    if (title.empty()) return "?";
    // The whole first character: a flag, or a letter and its accent, is one.
    return clippedCharacters(title, 1);
}

} // namespace roza::FoundTileText
