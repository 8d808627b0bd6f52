/*
 * Bundles previews into digest-sealed packs and takes such packs apart again. A pack is a head
 * line of names and sizes, the preview bytes end to end, a line feed and the SHA-256 of all before
 * that feed. Two previews of 3 and 5 bytes give the head "a:3,b:5", then 8 bytes.
 */
#include "sync/PreviewPacks.h"

#include "base/Digest.h"
#include "base/Text.h"

#include <algorithm>
#include <charconv>

namespace roza {

std::vector<std::string> makePreviewPacks(const std::vector<SyncPreview>& previews) {
    std::vector<std::string> packs;
    for (std::size_t start = 0; start < previews.size(); start += kPreviewsPerPack) {
        const std::size_t end = std::min(start + kPreviewsPerPack, previews.size());
        std::string pack;
        for (std::size_t i = start; i < end; ++i) {
            if (i > start) pack += ',';
            pack += previews[i].name;
            pack += ':';
            pack += std::to_string(previews[i].bytes.size());
        }
        pack += '\n';
        for (std::size_t i = start; i < end; ++i) pack += previews[i].bytes;
        std::string digest = sha256Hex(pack);
        pack += '\n';
        pack += digest;
        packs.push_back(std::move(pack));
    }
    return packs;
}

std::map<std::string, std::string> readPreviewPack(std::string_view bytes) {
    std::map<std::string, std::string> previews;
    // Preview bytes may hold line feeds themselves, but the hexadecimal digest has none, so the
    // last feed marks the seal and the first one ends the head.
    const auto lastFeed = bytes.rfind('\n');
    if (lastFeed == std::string_view::npos) return previews;
    const std::string_view content = bytes.substr(0, lastFeed);
    if (bytes.substr(lastFeed + 1) != sha256Hex(content)) return previews;
    const auto firstFeed = content.find('\n');
    if (firstFeed == std::string_view::npos) return previews;
    const std::string_view head = content.substr(0, firstFeed);
    std::size_t offset = firstFeed + 1;
    for (std::string_view entry : splitNonEmpty(head, ',')) {
        auto parts = splitNonEmpty(entry, ':');
        // A bad entry ends the reading, since the offsets after it are unknown; previews read
        // before it are kept.
        if (parts.size() != 2) break;
        std::string_view digits = parts[1];
        if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
        long long size = 0;
        auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), size);
        if (digits.empty() || error != std::errc() || end != digits.data() + digits.size() || size < 0) break;
        // Comparing with what remains, rather than adding size to offset, cannot overflow on a
        // huge size.
        if (std::uint64_t(size) > content.size() - offset) break;
        previews[std::string(parts[0])] = std::string(content.substr(offset, std::size_t(size)));
        offset += std::size_t(size);
    }
    return previews;
}

} // namespace roza
