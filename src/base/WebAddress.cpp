/*
 * Takes web addresses apart, brings them to one normal form, writes them back and resolves links
 * against them. Text is first cut into components by splitReference and its authority by
 * splitAuthority; parse then normalizes the scheme, host and port, while asWritten keeps nearly
 * everything as it stood. Hosts go through normalizedHost, which tells IPv6, IPv4 in its number
 * forms and names apart. resolved splits its own text and the link, merges the two and hands the
 * result to parse, so a resolved address obeys the same rules as a parsed one. Failure is an empty
 * optional throughout.
 */
#include "base/WebAddress.h"

#include "base/Text.h"

#include <arpa/inet.h>
#include <vector>

namespace roza {

namespace {

bool isAsciiDigit(char c) { return c >= '0' && c <= '9'; }
bool isAsciiHexDigit(char c) { return isAsciiDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool isAsciiAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Expects a character isAsciiHexDigit has accepted. Setting bit 0x20 turns a capital into its
// small letter, so 'A' and 'a' both give 10.
int hexValue(char c) {
    if (isAsciiDigit(c)) return c - '0';
    return (c | 0x20) - 'a' + 10;
}

// Characters that may not stand unencoded anywhere in an address.
bool isRefusedCharacter(unsigned char c) {
    // The parameter is unsigned so that bytes of 0x80 and up, the parts of UTF-8 characters, do
    // not compare as negative and fall under this test.
    if (c <= 0x20 || c == 0x7F) return true;
    switch (c) {
    case '"':
    case '<':
    case '>':
    case '\\':
    case '^':
    case '`':
    case '{':
    case '|':
    case '}':
        return true;
    default:
        return false;
    }
}

// Keeps empty parts and returns at least one, so callers may use back() without a check: "1..2"
// gives "1", "" and "2", and an empty text gives one empty part. The parts are views into `text`
// and must not outlive it.
std::vector<std::string_view> split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (;;) {
        auto at = text.find(separator, start);
        if (at == std::string_view::npos) {
            parts.push_back(text.substr(start));
            return parts;
        }
        parts.push_back(text.substr(start, at - start));
        start = at + 1;
    }
}

// Decodes each "%" and its two hex digits to a byte: "a%41" becomes "aA". A cut-off or malformed
// escape fails the whole text, as does a result that is not valid UTF-8, such as that of "%FF"
// alone. A "+" stays a plus.
std::optional<std::string> percentDecoded(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out.push_back(text[i]);
            continue;
        }
        if (i + 2 >= text.size()) return std::nullopt;
        if (!isAsciiHexDigit(text[i + 1]) || !isAsciiHexDigit(text[i + 2])) return std::nullopt;
        out.push_back(static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2])));
        i += 2;
    }
    if (!isValidUtf8(out)) return std::nullopt;
    return out;
}

// The generic RFC 3986 split, with components kept as written.
struct Components {
    std::string scheme;
    // Optional, since an empty component is not an absent one: "x:a?" has an empty query and is
    // written back with its "?", "x:a" has none.
    std::optional<std::string> authority;
    std::string path;
    std::optional<std::string> query;
    std::optional<std::string> fragment;
};

// Cuts the text from both ends inward, and the order matters: scheme, fragment, query, authority,
// with the path as what remains. Nothing is decoded or lowercased here. With requireScheme false,
// a relative link is accepted and its scheme left empty.
std::optional<Components> splitReference(std::string_view text, bool requireScheme) {
    for (unsigned char c : text)
        if (isRefusedCharacter(c)) return std::nullopt;
    Components parts;
    std::string_view rest = text;
    auto colon = rest.find(':');
    auto firstDelimiter = rest.find_first_of("/?#");
    // A colon ends a scheme only when it comes before any "/", "?" or "#"; in "a/b:c" it belongs
    // to the path.
    if (colon != std::string_view::npos && (firstDelimiter == std::string_view::npos || colon < firstDelimiter)) {
        std::string_view scheme = rest.substr(0, colon);
        bool valid = !scheme.empty() && isAsciiAlpha(scheme[0]);
        for (char c : scheme)
            if (!(isAsciiAlpha(c) || isAsciiDigit(c) || c == '+' || c == '-' || c == '.')) valid = false;
        if (!valid) return std::nullopt;
        parts.scheme = std::string(scheme);
        rest.remove_prefix(colon + 1);
    } else if (requireScheme) {
        return std::nullopt;
    }
    // The fragment goes first because it may hold a "?" itself: "p#a?b" has the fragment "a?b" and
    // no query.
    if (auto hash = rest.find('#'); hash != std::string_view::npos) {
        parts.fragment = std::string(rest.substr(hash + 1));
        rest = rest.substr(0, hash);
    }
    if (auto question = rest.find('?'); question != std::string_view::npos) {
        parts.query = std::string(rest.substr(question + 1));
        rest = rest.substr(0, question);
    }
    // With query and fragment already gone, only a "/" can end the authority: "//h?q" has left
    // "//h" here, and its path is empty.
    if (rest.starts_with("//")) {
        rest.remove_prefix(2);
        auto slash = rest.find('/');
        parts.authority = std::string(rest.substr(0, slash));
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);
    }
    parts.path = std::string(rest);
    return parts;
}

struct Authority {
    std::optional<std::string> user, password;
    std::string host;
    std::optional<int> port;
};

// Reads "user:password@host:port", everything but the host optional. The first colon ends the
// user, so a password may contain colons. The host is returned as written, brackets included, for
// normalizedHost to judge.
std::optional<Authority> splitAuthority(std::string_view authority) {
    Authority out;
    auto at = authority.find('@');
    if (at != std::string_view::npos) {
        if (authority.find('@', at + 1) != std::string_view::npos) return std::nullopt; // a host with "@" is ambiguous
        std::string_view userInfo = authority.substr(0, at);
        auto colon = userInfo.find(':');
        out.user = std::string(userInfo.substr(0, colon));
        if (colon != std::string_view::npos) out.password = std::string(userInfo.substr(colon + 1));
        authority.remove_prefix(at + 1);
    }
    std::string_view hostPort = authority;
    std::size_t portColon = std::string_view::npos;
    // The colons inside brackets belong to an IPv6 address, so the port is looked for only right
    // after "]": "[::1]:80" gives the host "[::1]" and port 80.
    if (hostPort.starts_with("[")) {
        auto close = hostPort.find(']');
        if (close != std::string_view::npos && close + 1 < hostPort.size()) {
            if (hostPort[close + 1] != ':') return std::nullopt;
            portColon = close + 1;
        }
    } else {
        portColon = hostPort.rfind(':');
    }
    out.host = std::string(hostPort.substr(0, portColon));
    if (portColon != std::string_view::npos) {
        std::string_view port = hostPort.substr(portColon + 1);
        // A colon with nothing after it counts as no port given.
        if (!port.empty()) {
            // Five digits at most keep the value under 100000, so the int cannot overflow before
            // the range test below.
            if (port.size() > 5) return std::nullopt;
            int value = 0;
            for (char c : port) {
                if (!isAsciiDigit(c)) return std::nullopt;
                value = value * 10 + (c - '0');
            }
            if (value > 65535) return std::nullopt;
            out.port = value;
        }
    }
    return out;
}

// RFC 3986, section 5.2.4.
std::string removeDotSegments(std::string_view input) {
    std::string in(input), out;
    while (!in.empty()) {
        if (in.starts_with("../"))
            in.erase(0, 3);
        else if (in.starts_with("./"))
            in.erase(0, 2);
        else if (in.starts_with("/./"))
            in.erase(0, 2);
        else if (in == "/.")
            in = "/";
        else if (in.starts_with("/../") || in == "/..") {
            in = in == "/.." ? "/" : in.substr(3);
            // Drops the last segment already written together with its slash. For "/a/b/../c",
            // `out` goes from "/a/b" to "/a" and ends as "/a/c". A ".." above the root finds
            // nothing to drop and is ignored.
            auto last = out.rfind('/');
            out.erase(last == std::string::npos ? 0 : last);
        } else if (in == "." || in == "..")
            in.clear();
        else {
            // A segment moves with the slash before it, so the search for its end starts past that
            // slash; starting on it would move nothing and the loop would not end.
            std::size_t start = in[0] == '/' ? 1 : 0;
            auto next = in.find('/', start);
            out += in.substr(0, next);
            in.erase(0, next == std::string::npos ? in.size() : next);
        }
    }
    return out;
}

} // namespace

// The copy supplies the terminating NUL inet_pton needs and a string_view does not promise.
std::optional<IPAddress> IPAddress::parseV4(std::string_view text) {
    if (split(text, '.').size() != 4) return std::nullopt;
    std::string copy(text);
    in_addr address{};
    if (inet_pton(AF_INET, copy.c_str(), &address) != 1) return std::nullopt;
    // The address is in network order, so its bytes in memory are the four numbers from left to
    // right on any machine.
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(&address.s_addr);
    return IPAddress{V4{bytes[0], bytes[1], bytes[2], bytes[3]}};
}

std::optional<IPAddress> IPAddress::parseV6(std::string_view text) {
    std::string copy(text);
    in6_addr address{};
    if (inet_pton(AF_INET6, copy.c_str(), &address) != 1) return std::nullopt;
    V6 groups{};
    // Each group is two bytes, the high one first: 0x20 and 0x01 make 0x2001. text() splits them
    // the same way.
    for (int i = 0; i < 8; ++i)
        groups[i] = static_cast<std::uint16_t>(address.s6_addr[2 * i] << 8 | address.s6_addr[2 * i + 1]);
    return IPAddress{groups};
}

std::string IPAddress::text() const {
    if (isV4()) {
        const auto& b = v4();
        return std::to_string(b[0]) + "." + std::to_string(b[1]) + "." + std::to_string(b[2]) + "." +
               std::to_string(b[3]);
    }
    in6_addr address{};
    for (int i = 0; i < 8; ++i) {
        address.s6_addr[2 * i] = static_cast<std::uint8_t>(v6()[i] >> 8);
        address.s6_addr[2 * i + 1] = static_cast<std::uint8_t>(v6()[i] & 0xFF);
    }
    // 46 bytes hold the longest IPv6 text and its NUL (INET6_ADDRSTRLEN).
    char buffer[46] = {};
    inet_ntop(AF_INET6, &address, buffer, sizeof buffer);
    return buffer;
}

bool WebAddress::isSpecialScheme(std::string_view scheme) {
    return scheme == "http" || scheme == "https" || scheme == "ws" || scheme == "wss" || scheme == "ftp" ||
           scheme == "file";
}

// Compares with lower-case names, so the scheme must be lowercased first, as parse does.
std::optional<int> WebAddress::defaultPort(std::string_view scheme) {
    if (scheme == "http" || scheme == "ws") return 80;
    if (scheme == "https" || scheme == "wss") return 443;
    if (scheme == "ftp") return 21;
    return std::nullopt;
}

// Meant for a host already decoded: an escaped "%2F" has become "/" by then and is caught, and a
// "%" still there is one that was itself escaped.
bool WebAddress::hasForbiddenHostCharacter(std::string_view host) {
    return host.find_first_of(std::string_view(" #%/:<>?@[\\]^|", 14)) != std::string_view::npos;
}

// Reads the number forms of an IPv4 host (decimal, octal after "0", hex after "0x", one to four
// parts) and writes them as four decimal numbers. `endsInNumber` tells two empty results apart:
// false means the host is a name, true means it had to be an IPv4 address and is not a valid one.
std::optional<std::string> WebAddress::ipv4Host(std::string_view host, bool& endsInNumber) {
    auto parts = split(host, '.');
    // One dot at the end is allowed, as in "127.0.0.1.". The size test keeps at least one part for
    // back().
    if (parts.size() >= 2 && parts.back().empty()) parts.pop_back();
    std::string_view last = parts.back();
    endsInNumber = false;
    if (!last.empty()) {
        bool digits = true;
        for (char c : last) digits = digits && isAsciiDigit(c);
        // "0x" with no digits after it counts as a number too, and is read as 0 below.
        bool hex = last.size() >= 2 && last[0] == '0' && (last[1] == 'x' || last[1] == 'X');
        for (std::size_t i = 2; hex && i < last.size(); ++i) hex = isAsciiHexDigit(last[i]);
        endsInNumber = digits || hex;
    }
    if (!endsInNumber) return std::nullopt;
    if (parts.size() > 4) return std::nullopt;
    std::vector<std::uint64_t> numbers;
    for (std::string_view part : parts) {
        if (part.empty()) return std::nullopt;
        int radix = 10;
        if (part.size() >= 2 && part[0] == '0' && (part[1] == 'x' || part[1] == 'X')) {
            radix = 16;
            part.remove_prefix(2);
        } else if (part.size() >= 2 && part[0] == '0') {
            radix = 8;
            part.remove_prefix(1);
        }
        std::uint64_t value = 0;
        for (char c : part) {
            int digit;
            if (radix == 16 && isAsciiHexDigit(c))
                digit = hexValue(c);
            else if (isAsciiDigit(c) && c - '0' < radix)
                digit = c - '0';
            else
                return std::nullopt;
            // Tested before multiplying, so a long run of digits is refused instead of wrapping
            // round to a small value that would pass the range tests.
            if (value > (UINT64_MAX - static_cast<std::uint64_t>(digit)) / static_cast<std::uint64_t>(radix))
                return std::nullopt;
            value = value * static_cast<std::uint64_t>(radix) + static_cast<std::uint64_t>(digit);
        }
        numbers.push_back(value);
    }
    const std::size_t n = numbers.size();
    for (std::size_t i = 0; i + 1 < n; ++i)
        if (numbers[i] > 255) return std::nullopt;
    // The last part fills all the bytes the earlier ones leave. With n parts it must be below
    // 2^(8*(5-n)): 256 for four parts, 2^24 for two, 2^32 for one.
    if (numbers.back() >= (std::uint64_t{1} << (8 * (5 - n)))) return std::nullopt;
    std::uint64_t address = numbers.back();
    for (std::size_t i = 0; i + 1 < n; ++i) address += numbers[i] << (8 * (3 - i));
    return std::to_string((address >> 24) & 0xFF) + "." + std::to_string((address >> 16) & 0xFF) + "." +
           std::to_string((address >> 8) & 0xFF) + "." + std::to_string(address & 0xFF);
}

// Gives equal hosts one spelling. A colon can only mean IPv6 here, the port being cut off already;
// brackets are optional on the way in and always written on the way out. Other hosts are decoded
// and lowercased before the IPv4 test, so escaped digits are seen as digits.
std::optional<std::string> WebAddress::normalizedHost(std::string_view host) {
    if (host.starts_with("[") || host.find(':') != std::string_view::npos) {
        std::string_view inner = host;
        if (inner.starts_with("[") && inner.ends_with("]")) inner = inner.substr(1, inner.size() - 2);
        auto address = IPAddress::parseV6(inner);
        if (!address) return std::nullopt;
        return "[" + address->text() + "]";
    }
    auto decoded = percentDecoded(host);
    if (!decoded) return std::nullopt;
    std::string lowered = fullLowercased(*decoded);
    bool endsInNumber = false;
    auto v4 = ipv4Host(lowered, endsInNumber);
    // Returned even when empty: a host that ends in a number but is no IPv4 address is refused and
    // not taken for a name.
    if (endsInNumber) return v4;
    if (hasForbiddenHostCharacter(lowered)) return std::nullopt;
    return lowered;
}

std::optional<WebAddress> WebAddress::parse(std::string_view input) {
    std::string text(input);
    if (auto colon = text.find(':'); colon != std::string::npos) {
        std::string scheme = asciiLowercased(text.substr(0, colon));
        if (isSpecialScheme(scheme) && scheme != "file") {
            std::string_view rest = std::string_view(text).substr(colon + 1);
            while (!rest.empty() && (rest[0] == '/' || rest[0] == '\\')) rest.remove_prefix(1);
            text = scheme + "://" + std::string(rest);
        }
    }
    auto parts = splitReference(text, true);
    if (!parts) return std::nullopt;
    WebAddress address;
    address.scheme = asciiLowercased(parts->scheme);
    if (address.scheme.empty()) return std::nullopt;
    const bool special = isSpecialScheme(address.scheme);
    std::optional<Authority> authority;
    if (parts->authority) {
        authority = splitAuthority(*parts->authority);
        if (!authority) return std::nullopt;
    }
    // An empty host leaves `host` unset, which is an error for every special scheme but "file".
    if (authority && !authority->host.empty()) {
        address.host = normalizedHost(authority->host);
        if (!address.host) return std::nullopt;
    } else if (special && address.scheme != "file") {
        return std::nullopt;
    }
    if (authority) {
        if (authority->port && authority->port != defaultPort(address.scheme)) address.port = authority->port;
        address.user = authority->user;
        address.password = authority->password;
    }
    address.path = parts->path.empty() && special ? "/" : parts->path;
    address.query = parts->query;
    address.fragment = parts->fragment;
    return address;
}

// Splits without normalizing: the scheme keeps its case, a default port stays, an empty path stays
// empty, and the host is lowercased but neither decoded nor checked. An empty authority gives an
// empty host, not an unset one, so text() still writes its "//".
std::optional<WebAddress> WebAddress::asWritten(std::string_view text) {
    auto parts = splitReference(text, true);
    if (!parts) return std::nullopt;
    WebAddress address;
    address.scheme = std::move(parts->scheme);
    if (parts->authority) {
        auto authority = splitAuthority(*parts->authority);
        if (!authority) return std::nullopt;
        address.host = fullLowercased(authority->host);
        address.port = authority->port;
        address.user = std::move(authority->user);
        address.password = std::move(authority->password);
    }
    address.path = std::move(parts->path);
    address.query = std::move(parts->query);
    address.fragment = std::move(parts->fragment);
    return address;
}

std::string WebAddress::text() const {
    std::string out = scheme + ":";
    if (host) {
        out += "//";
        // An empty user without a password writes no "@"; an empty user with one is written as
        // ":password@".
        if (user && (!user->empty() || password)) {
            out += *user;
            if (password) out += ":" + *password;
            out += "@";
        }
        out += *host;
        if (port) out += ":" + std::to_string(*port);
    }
    out += path;
    if (query) out += "?" + *query;
    if (fragment) out += "#" + *fragment;
    return out;
}

std::vector<std::string> WebAddress::pathPieces() const {
    std::vector<std::string> pieces;
    // Split before decoding, so an escaped "%2F" stays inside its piece and does not divide it.
    // Empty pieces are skipped, and a piece that cannot be decoded is kept as written.
    for (std::string_view piece : splitNonEmpty(path, '/')) {
        std::optional<std::string> decoded = percentDecoded(piece);
        pieces.push_back(decoded ? std::move(*decoded) : std::string(piece));
    }
    return pieces;
}

// Decodes the path whole, after which an escaped slash looks like a separator; pathPieces keeps
// the two apart.
std::optional<std::string> WebAddress::decodedPath() const { return percentDecoded(path); }

std::optional<int> WebAddress::effectivePort() const {
    if (port) return port;
    return defaultPort(scheme);
}

std::optional<WebAddress> WebAddress::resolved(std::string_view link) const {
    auto base = splitReference(text(), true);
    auto reference = splitReference(link, false);
    if (!base || !reference) return std::nullopt;
    // RFC 3986, section 5.2.2.
    Components target;
    if (!reference->scheme.empty()) {
        target = *reference;
        target.path = removeDotSegments(reference->path);
    } else {
        if (reference->authority) {
            target.authority = reference->authority;
            target.path = removeDotSegments(reference->path);
            target.query = reference->query;
        } else {
            // A link of only a query or fragment, or an empty one, stays on the base's path, and
            // the base's query is kept only when the link brings none.
            if (reference->path.empty()) {
                target.path = base->path;
                target.query = reference->query ? reference->query : base->query;
            } else {
                if (reference->path[0] == '/') {
                    target.path = removeDotSegments(reference->path);
                } else {
                    std::string merged;
                    if (base->authority && base->path.empty())
                        merged = "/" + reference->path;
                    else {
                        // The link replaces what follows the base path's last slash: "/a/b" and
                        // "../c" merge to "/a/../c", which becomes "/c".
                        auto slash = base->path.rfind('/');
                        merged = (slash == std::string::npos ? "" : base->path.substr(0, slash + 1)) + reference->path;
                    }
                    target.path = removeDotSegments(merged);
                }
                target.query = reference->query;
            }
            target.authority = base->authority;
        }
        target.scheme = base->scheme;
    }
    // The base's fragment is never carried over, even for an empty link.
    target.fragment = reference->fragment;
    std::string written = target.scheme + ":";
    if (target.authority) written += "//" + *target.authority;
    written += target.path;
    if (target.query) written += "?" + *target.query;
    if (target.fragment) written += "#" + *target.fragment;
    return parse(written);
}

} // namespace roza
