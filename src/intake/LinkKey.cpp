#include "intake/LinkKey.h"

#include "base/Text.h"

namespace roza {

std::string normalisedLinkKey(std::string_view address) {
    std::string key = trimmed(address);
    if (const auto hash = key.find('#'); hash != std::string::npos) key.resize(hash);
    while (!key.empty() && key.back() == '/') key.pop_back();
    // Without a scheme the host runs from the start.
    const auto scheme = key.find("://");
    const auto end = key.find_first_of("/?", scheme == std::string::npos ? 0 : scheme + 3);
    const std::size_t hostEnd = end == std::string::npos ? key.size() : end;
    // Lower-cased as every name is, the whole Unicode mapping: "BÜCHER.de" and "bücher.de" are one host.
    return fullLowercased(std::string_view(key).substr(0, hostEnd)) + key.substr(hostEnd);
}

std::optional<std::size_t> findSavedLink(std::string_view address, const Manifest& manifest) {
    const std::string key = normalisedLinkKey(address);
    if (key.empty()) return std::nullopt;
    for (std::size_t i = 0; i < manifest.items.size(); ++i) {
        const LibraryItem& item = manifest.items[i];
        if (!item.deleted && item.url && !item.url->empty() && normalisedLinkKey(*item.url) == key) return i;
    }
    return std::nullopt;
}

} // namespace roza
