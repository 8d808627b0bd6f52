#pragma once

// What the in-app web page lets out. Three judges, from quick to thorough: the request judge, which
// looks at the address alone (no look-up) and runs for every request the engine makes; the
// navigation check, which may resolve the host and runs off the main thread for main-frame loads;
// and the proxy's decision, which resolves each host once and answers the only addresses that
// request may connect to.

#include "base/WebAddress.h"
#include "platform/NetGuard.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace roza {

// A page's guard: the outgoing-address guard and whether this computer's own loopback addresses
// may be opened (the self-tests' allowance; the product's pages never have it).
struct WebPageGuard {
    NetGuard net;
    bool allowLoopback = false;

    // True when a main-frame load of the address must be stopped. May block for a name look-up.
    bool blocksNavigation(std::string_view address) const;
};

namespace WebPageRules {

// True when the engine must not send a request for the address: one that does not parse, a file
// address, a numeric host in a refused range, or a loopback host without the allowance. Names are
// let by here; the proxy resolves them. Schemes that never reach the network are let by.
bool requestRefused(std::string_view address, bool allowLoopback);

// The numeric addresses the proxy may connect to for `host` at `port`: a loopback host only while
// `loopbackAllowed` (itself, "localhost" as 127.0.0.1), every other host as `net` allows it.
std::optional<std::vector<std::string>> proxyDecision(const NetGuard& net, const std::string& host, int port,
                                                      bool loopbackAllowed);

} // namespace WebPageRules

// Counts the live pages whose guard has the loopback allowance: only while one lives does the proxy
// let a loopback request through. Thread-safe.
namespace LoopbackAllowance {
void hold();
void release();
bool held();
} // namespace LoopbackAllowance

} // namespace roza
