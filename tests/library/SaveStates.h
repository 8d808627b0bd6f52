#pragma once

// Numbered library states that differ in size and content, so that any cut or mixed file is seen.

#include "library/Manifest.h"

#include <optional>
#include <string>

namespace SaveStates {

inline roza::Manifest state(int k) {
    roza::Manifest manifest;
    int count = 1 + (k * 7) % 40;
    for (int i = 0; i < count; ++i) {
        roza::LibraryItem item;
        item.id = "i" + std::to_string(i);
        item.kind = "image";
        item.title = "state " + std::to_string(k) + " item " + std::to_string(i);
        item.file = "i" + std::to_string(i) + ".jpg";
        item.size = "1 KB";
        item.format = "JPG";
        item.tags = {"t" + std::to_string(k % 5)};
        item.ocr = std::string(4000, static_cast<char>('a' + k % 26)); // big enough to be written in pieces
        manifest.items.push_back(std::move(item));
    }
    manifest.tags = {"t" + std::to_string(k % 5)};
    return manifest;
}

// The state the manifest is, when it is one of them.
inline std::optional<int> whichState(const roza::Manifest& manifest) {
    if (manifest.fileUnreadable || manifest.items.empty()) return std::nullopt;
    const std::string& title = manifest.items[0].title;
    if (!title.starts_with("state ")) return std::nullopt;
    int k = std::stoi(title.substr(6));
    return k;
}

} // namespace SaveStates
