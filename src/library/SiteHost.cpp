/*
 * Picks the host out of a loosely typed address by cutting the text down with string searches.
 * siteHost gives the text a scheme if it has none and asks hostOf; when that finds no host, it
 * falls back to the first piece of the bare text, so a text with blanks still gives something to
 * show.
 */
#include "library/SiteHost.h"

#include "base/Text.h"

#include <algorithm>
#include <cctype>
#include <optional>

namespace roza {

namespace {

std::string_view withoutPrefix(std::string_view text, std::string_view prefix) {
    return startsWithIgnoringAsciiCase(text, prefix) ? text.substr(prefix.size()) : text;
}

// A character no address may hold unescaped: blanks, controls and the few that URL parsers refuse.
bool refused(unsigned char c) {
    return c <= 0x20 || c == 0x7F ||
           std::string_view("<>\"{}|\\^`").find(static_cast<char>(c)) != std::string_view::npos;
}

// The host of an address with a scheme, or nothing when none can be read.
std::optional<std::string_view> hostOf(std::string_view address) {
    if (std::any_of(address.begin(), address.end(), [](char c) { return refused(static_cast<unsigned char>(c)); }))
        return std::nullopt;
    const std::size_t scheme = address.find("://");
    if (scheme == std::string_view::npos) return std::nullopt;
    std::string_view authority = address.substr(scheme + 3);
    // The path, query or fragment is cut off first, so an "@" or ":" inside it is not taken for
    // part of the authority.
    authority = authority.substr(0, authority.find_first_of("/?#"));
    // The last "@" ends the user part: "me@Host:80" leaves "Host:80", and the port step below
    // leaves "Host".
    if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos) authority = authority.substr(at + 1);
    std::string_view host = authority;
    // Inside brackets colons belong to the host, so they are handled before the port: "[a:b]:80"
    // gives "a:b".
    if (host.starts_with('[')) {
        const std::size_t close = host.find(']');
        if (close == std::string_view::npos) return std::nullopt;
        host = host.substr(1, close - 1);
    } else if (const std::size_t colon = host.find(':'); colon != std::string_view::npos) {
        const std::string_view port = host.substr(colon + 1);
        // An empty port passes, since all_of is true of no characters.
        if (!std::all_of(port.begin(), port.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); }))
            return std::nullopt;
        host = host.substr(0, colon);
    }
    if (host.empty()) return std::nullopt;
    return host;
}

} // namespace

std::string siteHost(std::string_view text) {
    std::string address(text);
    if (!startsWithIgnoringAsciiCase(text, "http://") && !startsWithIgnoringAsciiCase(text, "https://"))
        address = "https://" + address;
    if (auto host = hostOf(address)) return std::string(withoutPrefix(*host, "www."));
    // "my page/two" comes here because of its blank, and gives "my page".
    std::string_view bare = withoutPrefix(withoutPrefix(text, "https://"), "http://");
    bare = withoutPrefix(bare, "www.");
    const std::vector<std::string_view> pieces = splitNonEmpty(bare, '/');
    return pieces.empty() ? std::string() : std::string(pieces.front());
}

} // namespace roza
