#pragma once

// Refuses requests to addresses that came from outside when they are not web addresses, or when their
// host is, or resolves to, a loopback, private, link-local, shared, multicast or otherwise special
// address: outside text must never make the program talk to this machine or the local network.

#include "base/WebAddress.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace roza {

// True when the address lies in a refused range.
bool isBlocked(const IPAddress& address);

struct NetGuard {
    using Resolver = std::function<std::optional<std::vector<IPAddress>>(const std::string& host, int port)>;
    Resolver resolve;

    // The addresses a request to the address may connect to: the numeric host itself, or every
    // address its name resolves to, when none of them is refused; nothing when the request must be
    // refused. A request then connects only to these, so the name is not looked up a second time
    // between the check and the connection. Blocks for a name look-up; one that fails refuses.
    std::optional<std::vector<IPAddress>> allowedAddresses(const WebAddress& address) const;
    // True when a request to the address must be refused (no allowed addresses).
    bool blocks(const WebAddress& address) const { return !allowedAddresses(address); }

    // The system's look-up (getaddrinfo), callable from any thread.
    static std::optional<std::vector<IPAddress>> systemResolve(const std::string& host, int port);
    static NetGuard system() { return NetGuard{systemResolve}; }

    // The process-wide resolver that every fetch of outside addresses checks through (the system's
    // by default). Checks put a fixed table in its place and hand the previous one back; readable and
    // replaceable from any thread.
    static Resolver resolver();
    // Installs `resolver` (nothing: the system's) and gives the one it replaces.
    static Resolver setResolver(Resolver resolver);
    // A guard over the process-wide resolver.
    static NetGuard current() { return NetGuard{resolver()}; }
};

} // namespace roza
