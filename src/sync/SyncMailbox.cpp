#include "sync/SyncMailbox.h"

#include "base/Text.h"

#include <charconv>
#include <optional>
#include <string_view>

namespace roza::SyncMailbox {

namespace {

std::optional<std::uint64_t> decimal(std::string_view text) {
    std::uint64_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

} // namespace

std::map<std::uint64_t, std::vector<std::pair<std::uint64_t, std::uint64_t>>>
noteRanges(const std::vector<std::string>& names) {
    std::map<std::uint64_t, std::vector<std::pair<std::uint64_t, std::uint64_t>>> ranges;
    constexpr std::string_view kEnding = ".note";
    for (const auto& name : names) {
        if (name.size() < kEnding.size() || name.compare(name.size() - kEnding.size(), kEnding.size(), kEnding) != 0)
            continue;
        auto pieces = splitNonEmpty(std::string_view(name).substr(0, name.size() - kEnding.size()), '-');
        if (pieces.size() != 4) continue;
        auto incarnation = decimal(pieces[0]), first = decimal(pieces[1]), last = decimal(pieces[2]);
        if (!incarnation || !first || !last || *last < *first) continue;
        ranges[*incarnation].emplace_back(*first, *last);
    }
    return ranges;
}

} // namespace roza::SyncMailbox
