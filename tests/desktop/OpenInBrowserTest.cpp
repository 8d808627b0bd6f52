#include "desktop/OpenInBrowser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace roza {
namespace {

TEST(OpenInBrowserTest, anAddressIsTrimmedGivenItsSchemeAndMustParse) {
    struct Case {
        const char* text;
        std::optional<std::string> opened;
    };
    for (const Case& c : {
             Case{"  https://example.com/a  ", "https://example.com/a"},
             Case{"example.com", "https://example.com/"},
             Case{"http://Example.COM", "http://example.com/"},
             Case{"HTTPS://example.com/x", "https://example.com/x"},
             Case{"", std::nullopt},
             Case{" \n ", std::nullopt},
             Case{"https://", std::nullopt},
             Case{"not an address at all", std::nullopt},
         })
        EXPECT_EQ(browserAddress(c.text), c.opened) << c.text;
}

TEST(OpenInBrowserTest, onlyAParsedAddressReachesTheDesktop) {
    std::vector<std::string> asked;
    browserInterceptor = [&](const std::string& address) {
        asked.push_back(address);
        return true;
    };
    EXPECT_TRUE(openInBrowser("dribbble.com/shots/1"));
    EXPECT_FALSE(openInBrowser("   "));
    EXPECT_FALSE(openInBrowser("a b c"));
    browserInterceptor = [&](const std::string&) { return false; }; // the desktop said no
    EXPECT_FALSE(openInBrowser("https://example.com"));
    browserInterceptor = nullptr;
    EXPECT_EQ(asked, std::vector<std::string>{"https://dribbble.com/shots/1"});
}

} // namespace
} // namespace roza
