#pragma once

// The program's one parsed form of a web address, and of a numeric internet address. Parsing also
// normalises: scheme and host lower-cased, numeric hosts in one canonical form, default ports
// dropped, and an empty path of a web scheme made "/". Pure values; every function is thread-safe.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace roza {

struct IPAddress {
    using V4 = std::array<std::uint8_t, 4>;
    using V6 = std::array<std::uint16_t, 8>;
    std::variant<V4, V6> value;

    static std::optional<IPAddress> parseV4(std::string_view text);
    // The text without brackets; zone suffixes are refused.
    static std::optional<IPAddress> parseV6(std::string_view text);
    bool isV4() const { return std::holds_alternative<V4>(value); }
    const V4& v4() const { return std::get<V4>(value); }
    const V6& v6() const { return std::get<V6>(value); }
    std::string text() const;
    bool operator==(const IPAddress&) const = default;
};

struct WebAddress {
    std::string scheme;
    std::optional<std::string> host;
    std::optional<int> port;
    std::optional<std::string> user;
    std::optional<std::string> password;
    std::string path;
    std::optional<std::string> query;
    std::optional<std::string> fragment;

    static std::optional<WebAddress> parse(std::string_view text);
    // The address split by RFC 3986 alone, each part as written but the host in lower case: no scheme
    // lower-cased, no default port dropped, no path mended. Nothing when it does not split.
    static std::optional<WebAddress> asWritten(std::string_view text);
    std::string text() const;
    std::optional<int> effectivePort() const;
    // The path's pieces between "/", empty ones left out, each with its percent escapes decoded (a
    // piece whose escapes do not decode to UTF-8 stays as written).
    std::vector<std::string> pathPieces() const;
    // The whole path with its percent escapes decoded, so an escaped "/" becomes one; none when the
    // escapes do not decode to UTF-8.
    std::optional<std::string> decodedPath() const;
    // The address that `link` (absolute, or relative to this one) points to.
    std::optional<WebAddress> resolved(std::string_view link) const;

    static bool isSpecialScheme(std::string_view scheme);
    static std::optional<int> defaultPort(std::string_view scheme);
    static bool hasForbiddenHostCharacter(std::string_view host);
    // The host's normal form, or nothing when it is refused.
    static std::optional<std::string> normalizedHost(std::string_view host);
    // For a host that ends in a number: its IPv4 normal form, or nothing when refused. Hosts that do
    // not end in a number are not IPv4 hosts: `endsInNumber` is then false.
    static std::optional<std::string> ipv4Host(std::string_view host, bool& endsInNumber);

    bool operator==(const WebAddress&) const = default;
};

} // namespace roza
