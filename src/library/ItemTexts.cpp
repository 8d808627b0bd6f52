/*
 * Cuts paths, file names and web addresses down to short texts, and words sizes and dates. The
 * functions share no state here. Input that yields no usable piece gives nothing from the path
 * function and a fixed fallback from the two web ones.
 */
#include "library/ItemTexts.h"

#include "base/Calendar.h"
#include "base/Text.h"
#include "base/WebAddress.h"

#include <memory>

namespace roza {

std::optional<std::string> safeLastPathComponent(std::string_view path) {
    while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    // "a/b//" has become "a/b" here and gives "b"; "/" keeps its one slash, so its last piece is
    // empty and gives nothing.
    auto slash = path.rfind('/');
    std::string_view last = slash == std::string_view::npos ? path : path.substr(slash + 1);
    if (last.empty() || last == "." || last == "..") return std::nullopt;
    return std::string(last);
}

NameParts splitNameExtension(std::string_view name) {
    if (name == "..") return {std::string(name), std::nullopt};
    auto dot = name.rfind('.');
    // A leading dot starts no extension: ".profile" is all stem. "a.tar.gz" splits into "a.tar"
    // and "gz", and "a." has an empty extension, not none.
    if (dot != std::string_view::npos && dot != 0)
        return {std::string(name.substr(0, dot)), std::string(name.substr(dot + 1))};
    return {std::string(name), std::nullopt};
}

std::string formatFileSize(std::uint64_t bytes) {
    if (bytes < 1024) return std::to_string(bytes) + " B";
    // Division drops the remainder: 2047 bytes read "1 KB".
    if (bytes < 1048576) return std::to_string(bytes / 1024) + " KB";
    // The stored size text has a point under every desktop locale (library.json is read elsewhere).
    return decimalText(static_cast<double>(bytes) / 1048576.0, 1) + " MB";
}

std::string itemDateText(double date, const std::string& timeZone) {
    return formattedDate(date, "MMM d, yyyy", timeZone);
}

std::string webImageTitle(std::string_view address) {
    const std::string fallback = "Web image";
    auto parsed = WebAddress::parse(address);
    if (!parsed || !parsed->path.starts_with("/")) return fallback;
    std::string_view path = std::string_view(parsed->path).substr(1);
    auto slash = path.rfind('/');
    std::string_view last = slash == std::string_view::npos ? path : path.substr(slash + 1);
    // Without a dot, find gives npos and the whole piece stays.
    last = last.substr(0, last.find('.'));
    std::string title = trimmed(last);
    return title.empty() ? fallback : title;
}

std::string siteName(std::string_view address) {
    auto parsed = WebAddress::parse(address);
    if (parsed && parsed->host && !parsed->host->empty()) {
        std::string_view host = *parsed->host;
        while (host.starts_with("www.")) host.remove_prefix(4);
        if (!host.empty()) return std::string(host);
    }
    return "Web";
}

} // namespace roza
