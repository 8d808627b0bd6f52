/*
 * Copies the names that FontFile::readNames finds in a font file into the library's own types,
 * giving nothing or false when the file yields no names.
 */
#include "intake/FontNames.h"

#include "library/LibraryItem.h"
#include "platform/FontFile.h"

namespace roza {

std::optional<FontNames> readFontNames(const std::filesystem::path& file) {
    const auto names = FontFile::readNames(file);
    if (!names) return std::nullopt;
    return FontNames{names->family, names->style};
}

bool fillFontFields(LibraryItem& item, const std::filesystem::path& file) {
    const auto names = FontFile::readNames(file);
    if (!names) return false;
    item.makeRare().family = names->family;
    // A font that names no foundry leaves the item's foundry as it was.
    if (!names->foundry.empty()) item.makeRare().foundry = names->foundry;
    item.makeRare().weights = names->faceStyles;
    item.makeRare().styles = std::uint32_t(names->faceStyles.size());
    return true;
}

} // namespace roza
