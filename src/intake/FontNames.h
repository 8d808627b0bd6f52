#pragma once

// What the library records of a saved font, from the font's own name table.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace roza {

struct LibraryItem;

struct FontNames {
    std::string family;
    std::string style;
};

// The family and style names ("Arial", "Regular"); nothing when the file is no readable font.
std::optional<FontNames> readFontNames(const std::filesystem::path& file);

// Fills a font item's `family`, `foundry` (when the font names its maker), `weights` (the style of
// each face) and `styles` (the number of faces) from its file; false when the file is no font.
bool fillFontFields(LibraryItem& item, const std::filesystem::path& file);

} // namespace roza
