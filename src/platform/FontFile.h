#pragma once

// The names a font file gives itself, read from its name table with FreeType. Font files come from
// anywhere: they are only parsed, never installed or handed to the system.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace roza::FontFile {

struct Names {
    std::string family;  // "Arial" (the typographic family when the font names one)
    std::string style;   // "Regular"
    std::string foundry; // the maker the font names, empty when none
    // Every face of the file (several in a collection), by style name, in file order.
    std::vector<std::string> faceStyles;
};

// Nothing when the file does not open as a font or names no family.
std::optional<Names> readNames(const std::filesystem::path& file);

} // namespace roza::FontFile
