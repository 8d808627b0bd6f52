/*
 * Sorts address texts by their shape alone, with no look-up. Typed text is tested byte by byte or
 * scalar by scalar before it becomes an address or a search, while finished addresses go through
 * WebAddress::parse and are judged by their scheme, host, path and query. The small helpers at the
 * top do the scanning, and the public functions combine them in an order that decides which
 * reading wins. No state is kept between calls.
 */
#include "UI/WebPage/plain/WebAddressRules.h"

#include "base/Text.h"
#include "prefs/Command.h"

#include <cmath>
#include <vector>

namespace roza::WebPageRules {

namespace {

bool isAsciiLetterOrDigit(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

bool holdsWhiteSpace(std::string_view text) {
    // The loop has no step of its own: decodeUtf8At moves `at` past the scalar it reads.
    for (std::size_t at = 0; at < text.size();)
        if (isWhiteSpace(decodeUtf8At(text, at))) return true;
    return false;
}

// "localhost", an optional ":" and digits, then "/" or the end.
bool isLocalhostStart(std::string_view text) {
    // The match is on lower case only, and 9 below is the length of the name. In
    // "localhost:3000/x" the digits end at 14, where the "/" is, so it passes; "localhosts" fails
    // at its "s".
    if (!text.starts_with("localhost")) return false;
    std::size_t at = 9;
    if (at < text.size() && text[at] == ':') {
        std::size_t digits = at + 1;
        while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') ++digits;
        if (digits > at + 1) at = digits; // a colon without digits leaves the name alone, as a bare ":" would
    }
    return at == text.size() || text[at] == '/';
}

// One or more scalars that are not ".", "/" or white space; a dot; at least two more such scalars.
bool isDottedNameStart(std::string_view text) {
    std::size_t at = 0;
    auto runOfNameScalars = [&] {
        std::size_t count = 0;
        while (at < text.size()) {
            // Decoding moves a copy, so `at` stays on the scalar that ends the run and the caller
            // can see whether it was a dot.
            std::size_t next = at;
            const Scalar c = decodeUtf8At(text, next);
            if (c == '.' || c == '/' || isWhiteSpace(c)) break;
            at = next;
            ++count;
        }
        return count;
    };
    // Only the beginning of the text is judged: "a.bc/x" passes, "a.b" fails for having one scalar
    // after the dot, and ".bc" fails for having none before it.
    if (runOfNameScalars() == 0 || at >= text.size() || text[at] != '.') return false;
    ++at;
    return runOfNameScalars() >= 2;
}

// The value of the first query item called `name`, its escapes decoded; none when there is none.
std::optional<std::string> queryItem(const std::optional<std::string>& query, std::string_view name) {
    if (!query) return std::nullopt;
    std::string_view rest = *query;
    while (true) {
        const std::size_t amp = rest.find('&');
        // Without a further "&" the position is npos, and substr then takes all that remains as
        // the last item.
        const std::string_view item = rest.substr(0, amp);
        const std::size_t equals = item.find('=');
        if (item.substr(0, equals) == name) {
            // A name without "=" counts as present with an empty value, which differs from none.
            if (equals == std::string_view::npos) return std::string();
            std::string value;
            const std::string_view raw = item.substr(equals + 1);
            for (std::size_t i = 0; i < raw.size(); ++i) {
                auto hex = [](char c) {
                    return c >= '0' && c <= '9'   ? c - '0'
                           : c >= 'a' && c <= 'f' ? c - 'a' + 10
                           : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                  : -1;
                };
                // "%41" gives 4 * 16 + 1 = 65, the letter A. A "%" without two hex digits after it
                // is copied as it stands, and so is a "+".
                if (raw[i] == '%' && i + 2 < raw.size() && hex(raw[i + 1]) >= 0 && hex(raw[i + 2]) >= 0) {
                    value += char(hex(raw[i + 1]) * 16 + hex(raw[i + 2]));
                    i += 2;
                } else {
                    value += raw[i];
                }
            }
            return validUtf8(value);
        }
        if (amp == std::string_view::npos) return std::nullopt;
        rest.remove_prefix(amp + 1);
    }
}

std::string withoutWww(std::string host) {
    if (host.starts_with("www.")) host.erase(0, 4);
    return host;
}

} // namespace

// Gives an empty string when the maker's address does not parse or has no host.
std::string WebHosts::player() {
    const std::optional<WebAddress> maker = WebAddress::parse(Command::makerAddress);
    return maker && maker->host ? *maker->host : std::string();
}

std::string percentEncoded(std::string_view text) {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (const char byte : text) {
        // The byte is made unsigned before it is used as an index: where char is signed, a byte
        // above 127 would be negative and c >> 4 would fall outside the digits. "é" is the bytes
        // C3 A9 and becomes "%C3%A9".
        const auto c = static_cast<unsigned char>(byte);
        if (isAsciiLetterOrDigit(c) || std::string_view("-_.!~*'()").find(char(c)) != std::string_view::npos) {
            out += char(c);
        } else {
            out += '%';
            out += digits[c >> 4];
            out += digits[c & 15];
        }
    }
    return out;
}

bool startsWithWebScheme(std::string_view text) {
    return startsWithIgnoringAsciiCase(text, "http://") || startsWithIgnoringAsciiCase(text, "https://");
}

std::optional<std::string> typedAddress(std::string_view typed) {
    const std::string text = trimmed(typed);
    if (text.empty()) return std::nullopt;
    if (startsWithWebScheme(text)) return text;
    if (!holdsWhiteSpace(text) && (isLocalhostStart(text) || isDottedNameStart(text))) return "https://" + text;
    // Whatever is left is searched for, so "two words" ends in "/?q=two%20words".
    return "https://" + std::string(WebHosts::search) + "/?q=" + percentEncoded(text);
}

std::string shortAddress(std::string_view address) {
    const std::optional<WebAddress> parsed = WebAddress::parse(address);
    if (!parsed || (parsed->scheme != "http" && parsed->scheme != "https") || !parsed->host || parsed->host->empty())
        return std::string(address);
    std::string path = parsed->path.empty() ? "/" : parsed->path;
    if (path.ends_with('/')) path.pop_back();
    // The port goes with the scheme and the user: the host names the site, and the whole address is in
    // the bar's tooltip and while it is edited.
    std::string result = withoutWww(*parsed->host) + path;
    if (parsed->query && !parsed->query->empty()) result += "?" + *parsed->query;
    const std::u16string units = utf16Units(result);
    if (units.size() <= 72) return result;
    // 71 units and the one-unit ellipsis make 72, so a cut text is no longer than the longest
    // uncut one.
    return fromUtf16Units(std::u16string_view(units).substr(0, 71)) + "…";
}

std::optional<std::string> youTubeId(std::string_view link) {
    const std::optional<WebAddress> parsed = WebAddress::parse(link);
    if (!parsed || parsed->scheme.empty() || !parsed->host || parsed->host->empty()) return std::nullopt;
    const std::string host = withoutWww(*parsed->host);
    const std::string& path = parsed->path;
    if (host == WebHosts::youTubeShort) {
        // The first character of the path, its "/", is skipped; an empty path has none to skip.
        // "/abc/x" gives "abc".
        const std::string_view rest = std::string_view(path).substr(path.empty() ? 0 : 1);
        const std::string_view piece = rest.substr(0, rest.find('/'));
        if (piece.empty()) return std::nullopt;
        return std::string(piece);
    }
    if (!host.ends_with(WebHosts::youTube)) return std::nullopt;
    // A non-empty "v" wins over anything in the path; an empty one falls through to the path
    // forms.
    if (std::optional<std::string> v = queryItem(parsed->query, "v"); v && !v->empty()) return v;
    for (const std::string_view prefix : {"/embed/", "/shorts/", "/live/"}) {
        if (!path.starts_with(prefix)) continue;
        const std::string_view rest = std::string_view(path).substr(prefix.size());
        const std::string_view run = rest.substr(0, rest.find_first_of("/?#"));
        if (!run.empty()) return std::string(run);
    }
    return std::nullopt;
}

std::string playerAddress(std::string_view videoId, std::optional<double> startSeconds) {
    std::string address = "https://" + WebHosts::player() + "/play?v=" + percentEncoded(videoId);
    // The finite test must come before the cast, since converting infinity or NaN to an integer is
    // undefined. A start of 83.9 gives "&t=83".
    if (startSeconds && std::isfinite(*startSeconds))
        address += "&t=" + std::to_string(static_cast<long long>(std::floor(*startSeconds)));
    return address;
}

bool isLoopback(const WebAddress& address) {
    // Socket schemes give false here, so a caller that judges them has to pass the http form, as
    // requestRefused does.
    if ((address.scheme != "http" && address.scheme != "https") || !address.host) return false;
    std::string_view host = *address.host;
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    if (host == "localhost") return true;
    if (const std::optional<IPAddress> v4 = IPAddress::parseV4(host)) return v4->v4()[0] == 127;
    if (const std::optional<IPAddress> v6 = IPAddress::parseV6(host))
        return *v6 == IPAddress{IPAddress::V6{0, 0, 0, 0, 0, 0, 0, 1}};
    return false;
}

} // namespace roza::WebPageRules
