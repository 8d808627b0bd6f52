/*
 * Decides what a web page may reach, at three points: a navigation, a single request, and a
 * connection made by the proxy. The request check uses only the address text, while the other two
 * also ask the NetGuard. Loopback is settled first in each, by whether the caller allows it. The
 * only shared state is the count behind LoopbackAllowance, which these decisions do not read
 * themselves.
 */
#include "UI/WebPage/plain/WebPageGuard.h"

#include "base/Text.h"
#include "UI/WebPage/plain/WebAddressRules.h"

#include <atomic>

namespace roza {

namespace {

// A count lets several holders overlap, and being atomic it can be used from different threads.
// Each release must match one hold: an extra one leaves -1, and the next hold then only reaches 0.
std::atomic<int> loopbackHolders{0};

std::string_view withoutBrackets(std::string_view host) {
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') return host.substr(1, host.size() - 2);
    return host;
}

std::optional<IPAddress> numericHost(std::string_view host) {
    host = withoutBrackets(host);
    if (auto v4 = IPAddress::parseV4(host)) return v4;
    return IPAddress::parseV6(host);
}

} // namespace

bool WebPageGuard::blocksNavigation(std::string_view address) const {
    const std::optional<WebAddress> parsed = WebAddress::parse(address);
    if (!parsed) return true;
    if (allowLoopback && WebPageRules::isLoopback(*parsed)) return false;
    return net.blocks(*parsed);
}

namespace WebPageRules {

bool requestRefused(std::string_view address, bool allowLoopback) {
    const std::size_t colon = address.find(':');
    if (colon == std::string_view::npos) return true;
    const std::string scheme = asciiLowercased(address.substr(0, colon));
    if (scheme == "file") return true;
    // Sockets are judged by the address of their http twin.
    std::string judged;
    if (scheme == "ws" || scheme == "wss")
        judged = (scheme == "ws" ? "http" : "https") + std::string(address.substr(colon));
    else if (scheme == "http" || scheme == "https")
        judged = std::string(address);
    else
        return false; // data:, blob:, about: and the engine's own schemes never reach the network
    const std::optional<WebAddress> parsed = WebAddress::parse(judged);
    if (!parsed || !parsed->host) return true;
    if (isLoopback(*parsed)) return !allowLoopback;
    if (const std::optional<IPAddress> numeric = numericHost(*parsed->host)) return isBlocked(*numeric);
    // A host name passes without a look-up; its addresses are judged in proxyDecision.
    return false;
}

std::optional<std::vector<std::string>> proxyDecision(const NetGuard& net, const std::string& host, int port,
                                                      bool loopbackAllowed) {
    // The host is expected without brackets: "::1" holds a colon and is written "[::1]", so that
    // its colons are not taken for the port's.
    const bool v6 = host.find(':') != std::string::npos;
    const std::optional<WebAddress> address =
        WebAddress::parse("http://" + (v6 ? "[" + host + "]" : host) + ":" + std::to_string(port) + "/");
    if (!address || !address->host) return std::nullopt;
    if (isLoopback(*address)) {
        if (!loopbackAllowed) return std::nullopt;
        if (const std::optional<IPAddress> numeric = numericHost(*address->host))
            return std::vector<std::string>{numeric->text()};
        return std::vector<std::string>{"127.0.0.1"}; // localhost, never looked up
    }
    const std::optional<std::vector<IPAddress>> allowed = net.allowedAddresses(*address);
    if (!allowed) return std::nullopt;
    // The caller gets the very addresses that were checked, since a second look-up of the name
    // could give others.
    std::vector<std::string> texts;
    for (const IPAddress& ip : *allowed) texts.push_back(ip.text());
    return texts;
}

} // namespace WebPageRules

namespace LoopbackAllowance {
void hold() { ++loopbackHolders; }
void release() { --loopbackHolders; }
bool held() { return loopbackHolders > 0; }
} // namespace LoopbackAllowance

} // namespace roza
