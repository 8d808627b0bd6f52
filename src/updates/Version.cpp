#include "updates/Version.h"

#include <charconv>

namespace roza {

namespace {

std::optional<int> wholeNumber(std::string_view piece) {
    if (piece.empty()) return std::nullopt;
    for (char c : piece)
        if (c < '0' || c > '9') return std::nullopt;
    int value = 0;
    const auto [end, error] = std::from_chars(piece.data(), piece.data() + piece.size(), value);
    if (error != std::errc() || end != piece.data() + piece.size()) return std::nullopt;
    return value;
}

bool preReleaseChar(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '.';
}

} // namespace

std::optional<Version> Version::parse(std::string_view text) {
    if (!text.empty() && text.front() == 'v') text.remove_prefix(1);
    std::string_view core = text;
    std::optional<std::string_view> pre;
    if (const auto dash = text.find('-'); dash != std::string_view::npos) {
        core = text.substr(0, dash);
        pre = text.substr(dash + 1);
    }
    Version version;
    int index = 0;
    while (true) {
        const auto dot = core.find('.');
        const auto number = wholeNumber(core.substr(0, dot));
        if (!number || index == 3) return std::nullopt;
        version.core[index++] = *number;
        if (dot == std::string_view::npos) break;
        core.remove_prefix(dot + 1);
    }
    if (index != 3) return std::nullopt;
    if (pre) {
        if (pre->empty()) return std::nullopt;
        for (char c : *pre)
            if (!preReleaseChar(c)) return std::nullopt;
        std::string_view rest = *pre;
        while (true) {
            const auto dot = rest.find('.');
            const auto part = rest.substr(0, dot);
            if (part.empty()) return std::nullopt;
            version.pre.emplace_back(part);
            if (dot == std::string_view::npos) break;
            rest.remove_prefix(dot + 1);
        }
    }
    return version;
}

} // namespace roza
