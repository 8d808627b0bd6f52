#include "desktop/OpenInBrowser.h"

#include "base/Files.h"
#include "support/QtApp.h"
#include "support/ShortFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <utility>

#include <sys/stat.h>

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
    std::optional<bool> taken;
    EXPECT_TRUE(openInBrowser("https://example.com", [&](bool took, const std::string&) { taken = took; }));
    EXPECT_EQ(taken, false);
    browserInterceptor = nullptr;
    EXPECT_EQ(asked, std::vector<std::string>{"https://dribbble.com/shots/1"});
}

// The desktop's opener is judged by how it ends: status 0 took the address; any other status, or an
// opener that cannot start, took nothing, with the last line it wrote on its errors.
TEST(OpenInBrowserTest, theOpenerIsJudgedByHowItEnds) {
    qtApp();
    const ShortFolder folder;
    const auto program = [&](const std::string& name, const std::string& body) {
        const std::filesystem::path path = folder / name;
        writeReplacing(path, "#!/bin/sh\n" + body);
        ::chmod(path.c_str(), 0755);
        return path.string();
    };
    struct Case {
        std::string opener;
        bool taken;
        std::string said;
    };
    const std::vector<Case> cases = {
        {program("took", "exit 0\n"), true, ""},
        {program("none", "echo 'first' >&2\necho \"xdg-open: no method available for opening '$1'\" >&2\nexit 3\n"),
         false, "xdg-open: no method available for opening 'https://example.com/a'"},
        {program("failed", "exit 4\n"), false, ""},
        {(folder / "missing").string(), false, ""},
    };
    const std::string before = desktopOpener;
    for (const Case& one : cases) {
        SCOPED_TRACE(one.opener);
        desktopOpener = one.opener;
        std::optional<std::pair<bool, std::string>> heard;
        ASSERT_TRUE(openInBrowser("example.com/a", [&](bool taken, const std::string& said) {
            heard = {taken, said};
        }));
        ASSERT_TRUE(spinUntil([&] { return heard.has_value(); }));
        EXPECT_EQ(heard->first, one.taken);
        if (!one.said.empty() || one.taken) {
            EXPECT_EQ(heard->second, one.said);
        }
    }
    desktopOpener = before;
}

} // namespace
} // namespace roza
