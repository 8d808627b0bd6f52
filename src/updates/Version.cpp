/*
 * Reads a version text into three numbers and a list of pre-release parts, and orders two such
 * versions. The number helper serves both sides: parse demands it of each core piece, while
 * precedes uses it to tell numeric pre-release parts from words. Text that does not fit gives no
 * version rather than a partial one.
 */
#include "updates/Version.h"

#include <charconv>

namespace roza {

namespace {

bool versionChar(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '.';
}

bool allVersionChars(std::string_view part) {
    if (part.empty()) return false;
    for (char c : part)
        if (!versionChar(c)) return false;
    return true;
}

} // namespace

std::optional<std::int64_t> Version::number(std::string_view piece) {
    if (piece.empty()) return std::nullopt;
    // Digits are checked first because from_chars would accept a minus sign. A value too large for
    // 64 bits gives none as well.
    for (char c : piece)
        if (c < '0' || c > '9') return std::nullopt;
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(piece.data(), piece.data() + piece.size(), value);
    if (error != std::errc() || end != piece.data() + piece.size()) return std::nullopt;
    return value;
}

std::optional<Version> Version::parse(std::string_view text) {
    if (!text.empty() && text.front() == 'v') text.remove_prefix(1);
    std::string_view core = text;
    std::optional<std::string_view> pre;
    // The first dash splits the text. A second one is no version character, so "1.2.3-beta-1" is
    // refused, as is "1.2.3-" with nothing behind the dash.
    if (const auto dash = text.find('-'); dash != std::string_view::npos) {
        core = text.substr(0, dash);
        pre = text.substr(dash + 1);
    }
    if (!allVersionChars(core) || (pre && !allVersionChars(*pre))) return std::nullopt;
    Version version;
    int index = 0;
    while (true) {
        const auto dot = core.find('.');
        const auto value = number(core.substr(0, dot));
        if (!value || index == 3) return std::nullopt;
        version.core[index++] = *value;
        if (dot == std::string_view::npos) break;
        core.remove_prefix(dot + 1);
    }
    if (index != 3) return std::nullopt;
    if (pre) {
        std::string_view rest = *pre;
        while (!rest.empty()) {
            const auto dot = rest.find('.');
            // Empty parts are dropped, so "beta..2" reads like "beta.2".
            if (const auto part = rest.substr(0, dot); !part.empty()) version.pre.emplace_back(part);
            if (dot == std::string_view::npos) break;
            rest.remove_prefix(dot + 1);
        }
    }
    return version;
}

bool Version::operator==(const Version& other) const {
    return core[0] == other.core[0] && core[1] == other.core[1] && core[2] == other.core[2] && pre == other.pre;
}

bool Version::precedes(const Version& other) const {
    for (int i = 0; i < 3; ++i)
        if (core[i] != other.core[i]) return core[i] < other.core[i];
    if (pre.empty() != other.pre.empty()) return !pre.empty(); // a release comes after its betas
    for (std::size_t i = 0; i < pre.size() && i < other.pre.size(); ++i) {
        const std::string& mine = pre[i];
        const std::string& theirs = other.pre[i];
        if (mine == theirs) continue;
        const auto a = number(mine);
        const auto b = number(theirs);
        // Compared as numbers, so beta.2 comes before beta.10, which byte order would reverse.
        if (a && b) return *a < *b;
        if (a || b) return bool(a); // a number comes before a word
        return mine < theirs;       // ASCII only, so bytes order as Unicode scalars do
    }
    // With all shared parts equal the shorter list comes first: "beta" before "beta.1".
    return pre.size() < other.pre.size();
}

} // namespace roza
