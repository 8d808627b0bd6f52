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
    item.family = names->family;
    if (!names->foundry.empty()) item.foundry = names->foundry;
    item.weights = names->faceStyles;
    item.styles = std::uint32_t(names->faceStyles.size());
    return true;
}

} // namespace roza
