/*
 * Builds the panel's source line by trying an item's stored fields in a fixed order, where the
 * first that yields an answer ends the search. Web checks come before the origin path, and the
 * origin path before the plain source word. Each field is trimmed of spaces and tabs first, so a
 * blank one counts as missing and the next is tried.
 */
#include "library/PanelSource.h"

#include "base/Text.h"
#include "library/SiteHost.h"
#include "platform/Places.h"

#include <filesystem>
#include <system_error>

namespace roza {

namespace {

std::string trimmedBlanks(std::string_view text) { return trimmedWhere(text, isSpaceOrTab); }

bool isWebAddress(std::string_view text) {
    return startsWithIgnoringAsciiCase(text, "http://") || startsWithIgnoringAsciiCase(text, "https://");
}

// Dropped data the intake wrote into a temporary folder: the Mac's ".../T/roza-drop-<id>", or here
// "<temporary folder>/roza-drop-<id>"; or a file swept in from "Downloads/Roza Inbox".
bool isDropped(std::string_view origin) {
    if (origin.find("/T/roza-drop") != std::string_view::npos) return true;
    if (fullLowercased(origin).find("roza inbox") != std::string::npos) return true;
    const std::filesystem::path temporary = Places::temporary();
    if (std::error_code error; !std::filesystem::is_directory(temporary, error)) return false;
    // Normalised and without its trailing slash, so exactly one slash stands before the marker:
    // "/tmp/" gives "/tmp/roza-drop-".
    std::string prefix = temporary.lexically_normal().string();
    while (prefix.size() > 1 && prefix.back() == '/') prefix.pop_back();
    prefix += "/roza-drop-";
    return origin.starts_with(prefix);
}

// The name of the folder that holds the file at `path`.
std::string folderName(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    // "/Users/ann/Pics/a.png" gives "Pics"; a path without any slash is taken as the folder
    // itself.
    const std::string_view folder = slash == std::string_view::npos ? path : path.substr(0, slash);
    const std::vector<std::string_view> pieces = splitNonEmpty(folder, '/');
    return std::string(pieces.empty() ? folder : pieces.back());
}

} // namespace

std::string PanelSource::siteLabel(std::string_view address) { return siteHost(address); }

PanelSource PanelSource::of(const LibraryItem& item) {
    const std::string url = trimmedBlanks(item.url.value_or(""));
    if (isWebAddress(url)) return link(siteLabel(url), url);

    const std::string source = trimmedBlanks(item.source);
    if (isWebAddress(source)) return link(siteLabel(source), source);
    if (startsWithIgnoringAsciiCase(source, "www.")) {
        std::string href = "https://" + source;
        // The label must be worked out before the return, which moves `href` away.
        std::string label = siteLabel(href);
        return link(std::move(label), std::move(href));
    }

    const std::string origin = trimmedBlanks(item.rare().originPath.value_or(""));
    if (!origin.empty()) {
        if (isDropped(origin)) return text("Dropped in");
        return file(folderName(origin), origin);
    }

    const std::string word = fullLowercased(source);
    // The title is tested before the other words, so "Screenshot 12" wins even when the source is
    // "pasted" or some word of its own.
    if (word == "screenshot" || fullLowercased(item.title).starts_with("screenshot")) return text("Screenshot");
    if (source.empty() || word == "pasted") return text("Pasted");
    if (word == "imported") return text("Imported");
    return text(source);
}

} // namespace roza
