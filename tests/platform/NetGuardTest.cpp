/*
 * Checks which web addresses NetGuard refuses, by scheme, by numeric host and by the addresses a
 * name resolves to. TableGuard stands in for name lookup with a fixed table and a log, so the
 * tests can see both the verdict and what was asked. The later tests use the system resolver, the
 * process-wide resolver, which has to be put back after use, and the list of addresses a caller
 * may connect to.
 */
#include "platform/NetGuard.h"

#include <gtest/gtest.h>

using namespace roza;

namespace {

// A guard whose resolver answers from a table and remembers what it was asked.
struct TableGuard {
    // A name missing from the table and one mapped to nullopt both count as a failed lookup; an
    // empty vector is a lookup that succeeded with no addresses.
    std::map<std::string, std::optional<std::vector<std::string>>> table;
    std::vector<std::pair<std::string, int>> asked;

    bool blocks(const std::string& address) {
        // Each call builds a new guard, but the resolver captures this, so the log in asked grows
        // across calls.
        NetGuard guard{[this](const std::string& host, int port) -> std::optional<std::vector<IPAddress>> {
            asked.emplace_back(host, port);
            auto found = table.find(host);
            if (found == table.end() || !found->second) return std::nullopt;
            std::vector<IPAddress> out;
            // Text that is not IPv4 is taken as IPv6 and dereferenced unchecked, so table entries
            // must be valid numeric addresses.
            for (const auto& text : *found->second)
                out.push_back(IPAddress::parseV4(text) ? *IPAddress::parseV4(text) : *IPAddress::parseV6(text));
            return out;
        }};
        // value() throws on an address that does not parse, so a typing error in a test is not
        // mistaken for a refusal.
        return guard.blocks(WebAddress::parse(address).value());
    }
};

} // namespace

TEST(NetGuard, refusesSpecialRangesWithoutALookUp) {
    const char* refused[] = {"127.0.0.1",       "10.1.2.3",   "0.0.0.0",         "100.64.0.1",  "100.127.255.255",
                             "169.254.1.1",     "172.16.0.1", "172.31.255.255",  "192.168.0.1", "224.0.0.1",
                             "255.255.255.255", "[::]",       "[::1]",           "[fc00::1]",   "[fd12::1]",
                             "[fe80::1]",       "[ff02::1]",  "[::ffff:7f00:1]", "[::a00:1]",   "[64:ff9b::c0a8:1]",
                             "[2002:a00:1::]",  "0x7f.1",     "2130706433"};
    const char* allowed[] = {"100.63.255.255", "100.128.0.1",     "169.253.0.1",   "172.15.0.1",  "172.32.0.1",
                             "192.167.0.1",    "223.255.255.255", "[2001:db8::1]", "[::102:304]", "93.184.216.34"};
    TableGuard guard;
    for (auto host : refused) EXPECT_TRUE(guard.blocks(std::string("http://") + host + "/")) << host;
    for (auto host : allowed) EXPECT_FALSE(guard.blocks(std::string("http://") + host + "/")) << host;
    EXPECT_TRUE(guard.asked.empty());
}

TEST(NetGuard, refusesSchemesOtherThanTheWeb) {
    TableGuard guard;
    // The numeric host used here is accepted over http in the test above, so only the scheme can
    // cause the refusal.
    for (auto address : {"ftp://93.184.216.34/", "ws://93.184.216.34/", "wss://93.184.216.34/", "file:///etc/passwd",
                         "mailto:someone", "gopher://93.184.216.34/"})
        EXPECT_TRUE(guard.blocks(address)) << address;
}

TEST(NetGuard, namesAreRefusedWhenAnyAddressIsSpecialOrTheLookUpFails) {
    TableGuard guard;
    guard.table["mixed.example"] = std::vector<std::string>{"93.184.216.34", "192.168.1.5"};
    guard.table["public.example"] = std::vector<std::string>{"93.184.216.34", "2606:2800:220:1::1"};
    // With no addresses there is no special one to find, so the empty list needs its own refusal.
    guard.table["empty.example"] = std::vector<std::string>{};
    guard.table["localhost"] = std::vector<std::string>{"127.0.0.1", "::1"};
    EXPECT_TRUE(guard.blocks("https://mixed.example/"));
    EXPECT_FALSE(guard.blocks("https://public.example/"));
    EXPECT_TRUE(guard.blocks("https://empty.example/"));
    EXPECT_TRUE(guard.blocks("https://unknown.example/"));
    EXPECT_TRUE(guard.blocks("http://localhost:8080/"));
}

TEST(NetGuard, theResolverIsAskedWithTheEffectivePort) {
    TableGuard guard;
    // The table is empty, so these lookups fail; only the logged ports matter: 443 and 80 by
    // scheme, 8080 as written.
    guard.blocks("https://a.example/");
    guard.blocks("http://a.example/");
    guard.blocks("http://a.example:8080/");
    EXPECT_EQ(guard.asked,
              (std::vector<std::pair<std::string, int>>{{"a.example", 443}, {"a.example", 80}, {"a.example", 8080}}));
}

TEST(NetGuard, theSystemResolverReadsNumericHosts) {
    // A numeric host resolves without the network.
    auto addresses = NetGuard::systemResolve("127.0.0.1", 80);
    ASSERT_TRUE(addresses.has_value());
    ASSERT_FALSE(addresses->empty());
    EXPECT_EQ(addresses->front().text(), "127.0.0.1");
}

TEST(NetGuard, theProcessWideResolverIsReplacedAndPutBack) {
    auto previous = NetGuard::setResolver([](const std::string& host, int) -> std::optional<std::vector<IPAddress>> {
        if (host == "inside.test") return std::vector<IPAddress>{*IPAddress::parseV4("10.0.0.7")};
        return std::vector<IPAddress>{*IPAddress::parseV4("93.184.216.34")};
    });
    EXPECT_TRUE(NetGuard::current().blocks(*WebAddress::parse("https://inside.test/")));
    EXPECT_FALSE(NetGuard::current().blocks(*WebAddress::parse("https://outside.test/")));
    // setResolver returns the resolver it replaces, here the lambda installed above. The checks
    // use EXPECT, so a failed one still lets the test go on to restore the previous resolver for
    // later tests.
    auto mine = NetGuard::setResolver(previous);
    EXPECT_TRUE(mine);
    // Nothing installed means the system's resolver.
    NetGuard::setResolver(nullptr);
    EXPECT_TRUE(NetGuard::resolver());
    NetGuard::setResolver(previous);
}

TEST(NetGuard, allowedAddressesAreTheCheckedOnes) {
    const auto v4 = [](const char* text) { return *IPAddress::parseV4(text); };
    int lookUps = 0;
    NetGuard guard{[&](const std::string& host, int) -> std::optional<std::vector<IPAddress>> {
        ++lookUps;
        if (host == "mixed.example") return std::vector<IPAddress>{v4("93.184.216.34"), v4("10.0.0.1")};
        return std::vector<IPAddress>{v4("93.184.216.34"), *IPAddress::parseV6("2001:db8::1")};
    }};
    const auto allowed = guard.allowedAddresses(*WebAddress::parse("https://chat.example/v1"));
    ASSERT_TRUE(allowed);
    EXPECT_EQ(*allowed, (std::vector<IPAddress>{v4("93.184.216.34"), *IPAddress::parseV6("2001:db8::1")}));
    EXPECT_EQ(guard.allowedAddresses(*WebAddress::parse("https://93.184.216.34/")),
              std::vector<IPAddress>{v4("93.184.216.34")});
    // Only chat.example has been looked up so far. The count must be read before mixed.example,
    // which adds another lookup.
    EXPECT_EQ(lookUps, 1) << "a numeric host is not looked up";
    EXPECT_FALSE(guard.allowedAddresses(*WebAddress::parse("https://mixed.example/")));
    // This name resolves to public addresses, so the scheme alone withholds the list.
    EXPECT_FALSE(guard.allowedAddresses(*WebAddress::parse("ftp://chat.example/")));
}
