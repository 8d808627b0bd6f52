/*
 * Decides which addresses a request may connect to, from a numeric host or from a name look-up.
 * allowedAddresses checks the scheme, strips IPv6 brackets, and puts each address through
 * isBlocked, which judges IPv6 forms that carry an IPv4 address by that inner address. A single
 * refused address refuses the whole request. The process-wide resolver sits behind one lock, held
 * only while it is copied or exchanged, so a slow look-up holds up nobody else.
 */
#include "platform/NetGuard.h"

#include <mutex>
#include <netdb.h>
#include <sys/socket.h>

namespace roza {

namespace {

bool isBlockedV4(const IPAddress::V4& b) {
    const int a = b[0], second = b[1];
    return a == 0 || a == 10 || a == 127 || (a == 100 && second >= 64 && second <= 127) ||
           (a == 169 && second == 254) || (a == 172 && second >= 16 && second <= 31) || (a == 192 && second == 168) ||
           a >= 224;
}

// Splits two 16-bit groups into four bytes: 0x7F00 and 0x0001 give 127.0.0.1.
IPAddress::V4 embeddedV4(std::uint16_t high, std::uint16_t low) {
    return {static_cast<std::uint8_t>(high >> 8), static_cast<std::uint8_t>(high & 0xFF),
            static_cast<std::uint8_t>(low >> 8), static_cast<std::uint8_t>(low & 0xFF)};
}

bool isBlockedV6(const IPAddress::V6& g) {
    const auto zeroFrom = [&](int first, int last) {
        for (int i = first; i <= last; ++i)
            if (g[i] != 0) return false;
        return true;
    };
    // A 6to4 address carries its IPv4 address in the second and third groups, not in the last two.
    if (g[0] == 0x2002) return isBlockedV4(embeddedV4(g[1], g[2]));
    if (g[0] == 0x0064 && g[1] == 0xFF9B && zeroFrom(2, 5)) return isBlockedV4(embeddedV4(g[6], g[7]));
    if (zeroFrom(0, 4) && g[5] == 0xFFFF) return isBlockedV4(embeddedV4(g[6], g[7]));
    // The IPv4-compatible form. :: and ::1 are left out here, for the tests below to refuse as
    // themselves.
    if (zeroFrom(0, 5) && (g[6] != 0 || g[7] > 1)) return isBlockedV4(embeddedV4(g[6], g[7]));
    const bool unspecified = zeroFrom(0, 7);
    const bool loopback = zeroFrom(0, 6) && g[7] == 1;
    // From 0xFC00 up lie the unique local, link-local and multicast ranges.
    return unspecified || loopback || g[0] >= 0xFC00;
}

std::mutex resolverLock;
NetGuard::Resolver& installedResolver() {
    static NetGuard::Resolver resolver = NetGuard::systemResolve;
    return resolver;
}

} // namespace

NetGuard::Resolver NetGuard::resolver() {
    std::lock_guard guard(resolverLock);
    return installedResolver();
}

NetGuard::Resolver NetGuard::setResolver(Resolver resolver) {
    std::lock_guard guard(resolverLock);
    Resolver previous = std::move(installedResolver());
    // An empty function puts the system's look-up back, so the installed resolver can always be
    // called.
    installedResolver() = resolver ? std::move(resolver) : Resolver(systemResolve);
    return previous;
}

bool isBlocked(const IPAddress& address) {
    return address.isV4() ? isBlockedV4(address.v4()) : isBlockedV6(address.v6());
}

std::optional<std::vector<IPAddress>> NetGuard::allowedAddresses(const WebAddress& address) const {
    if (address.scheme != "http" && address.scheme != "https") return std::nullopt;
    std::string host = address.host.value_or("");
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    if (host.empty()) return std::nullopt;
    auto literal = IPAddress::parseV4(host);
    if (!literal) literal = IPAddress::parseV6(host);
    if (literal) {
        if (isBlocked(*literal)) return std::nullopt;
        return std::vector<IPAddress>{*literal};
    }
    // Calling an empty std::function would throw, so a guard without a resolver refuses names;
    // numeric hosts were settled above.
    if (!resolve) return std::nullopt;
    auto addresses = resolve(host, address.effectivePort().value_or(0));
    if (!addresses || addresses->empty()) return std::nullopt;
    for (const auto& resolved : *addresses)
        if (isBlocked(resolved)) return std::nullopt;
    return addresses;
}

std::optional<std::vector<IPAddress>> NetGuard::systemResolve(const std::string& host, int port) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    // Without a socket type, getaddrinfo would list the same address once for each type.
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* results = nullptr;
    const std::string service = std::to_string(port);
    if (getaddrinfo(host.c_str(), service.c_str(), &hints, &results) != 0) return std::nullopt;
    std::vector<IPAddress> addresses;
    for (addrinfo* at = results; at; at = at->ai_next) {
        char buffer[1025] = {};
        if (getnameinfo(at->ai_addr, at->ai_addrlen, buffer, sizeof buffer, nullptr, 0, NI_NUMERICHOST) != 0) continue;
        std::string text(buffer);
        // A scoped address such as fe80::1%eth0 loses its zone before it is parsed.
        text = text.substr(0, text.find('%'));
        if (auto v4 = IPAddress::parseV4(text))
            addresses.push_back(*v4);
        else if (auto v6 = IPAddress::parseV6(text))
            addresses.push_back(*v6);
    }
    freeaddrinfo(results);
    return addresses;
}

} // namespace roza
