#pragma once

// Preview pictures travel between machines in packs of up to 200, sealed with a digest so that a
// reader tells a whole pack from a changed or cut one. A pack is its head ("name:size" entries joined
// by ","), a line feed, the previews' bytes back to back, a line feed and the lower-case hexadecimal
// SHA-256 of everything before that last line feed.

#include <cstddef>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace roza {

struct SyncPreview {
    std::string name;
    std::string bytes;
};

inline constexpr std::size_t kPreviewsPerPack = 200;

// The packs of the previews, in order; none for no previews.
std::vector<std::string> makePreviewPacks(const std::vector<SyncPreview>& previews);
// A pack's previews by name (a later entry of a name replaces an earlier one); empty when the digest
// does not match; a head that goes wrong part way keeps the previews before the fault.
std::map<std::string, std::string> readPreviewPack(std::string_view bytes);

} // namespace roza
