#include "UI/Chat/plain/FoundTileText.h"

#include <algorithm>

namespace roza::FoundTileText {

namespace {

std::string member(const JSONValue& stored, std::string_view key) {
    const JSONValue* value = stored.valueForKey(key);
    const std::string* text = value ? value->stringValue() : nullptr;
    return text ? *text : std::string();
}

// The length of the UTF-8 sequence that starts with this byte (1 for a stray byte).
std::size_t sequenceLength(unsigned char lead) {
    if (lead >= 0xF0 && lead < 0xF8) return 4;
    if (lead >= 0xE0) return lead < 0xF0 ? 3 : 1;
    if (lead >= 0xC0) return 2;
    return 1;
}

} // namespace

std::string idOf(const JSONValue& stored) { return member(stored, "id"); }

std::string titleOf(const JSONValue& stored, const LibraryItem* item) {
    return item ? item->title : member(stored, "title");
}

std::string kindOf(const JSONValue& stored, const LibraryItem* item) {
    return item ? item->kind.str() : member(stored, "kind");
}

std::string glyphOf(const std::string& title, const std::string& kind) {
    if (kind == "font") return "Aa";
    if (title.empty()) return "?";
    const std::size_t length = std::min(sequenceLength(static_cast<unsigned char>(title[0])), title.size());
    for (std::size_t k = 1; k < length; ++k)
        if ((static_cast<unsigned char>(title[k]) & 0xC0) != 0x80) return title.substr(0, 1);
    return title.substr(0, length);
}

} // namespace roza::FoundTileText
