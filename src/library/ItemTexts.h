#pragma once

// Small texts the whole program shares: file-name pieces, the size text of an item, date texts and
// the names of things saved from the web. Callers compare and store these, so each is exact.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace roza {

// The last path component, or nothing when it is empty, "." or "..".
std::optional<std::string> safeLastPathComponent(std::string_view path);

struct NameParts {
    std::string stem;
    std::optional<std::string> extension;
    bool operator==(const NameParts&) const = default;
};
NameParts splitNameExtension(std::string_view name);

// "512 B", "3 KB", "1.5 MB" (units of 1024; nothing above MB).
std::string formatFileSize(std::uint64_t bytes);

// "Jan 5, 2025", in `timeZone` (the machine's when empty). Dates are
// seconds since 1970.
std::string itemDateText(double date, const std::string& timeZone = "");

// A title for a picture saved from a web address: the last path piece up to its first ".".
std::string webImageTitle(std::string_view address);
// The site's name: the host without leading "www." pieces, or "Web".
std::string siteName(std::string_view address);

} // namespace roza
