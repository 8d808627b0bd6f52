/*
 * Runs siteHost over a table of addresses and plain texts and compares each result exactly, letter
 * case included.
 */
#include "library/SiteHost.h"

#include <gtest/gtest.h>

using namespace roza;

TEST(SiteHost, TheHostWithoutWwwInTheTextsCase) {
    const std::pair<const char*, const char*> cases[] = {
        {"https://www.dribbble.com/shots/9", "dribbble.com"},
        {"HTTP://WWW.Example.COM:8080/a?b#c", "Example.COM"},
        {"dribbble.com", "dribbble.com"},
        {"www.are.na/block/1", "are.na"},
        {"https://user:pw@site.org/x", "site.org"},
        {"https://[::1]:80/", "::1"},
        {"Screenshot", "Screenshot"},
        {"not an address/at all", "not an address"}, // no host: the text, cut at its first "/"
        {"https://www.a b.com/x", "a b.com"},
        {"", ""},
    };
    for (const auto& [text, host] : cases) EXPECT_EQ(siteHost(text), host) << text;
}
