/*
 * Checks the text of the autostart entry for awkward program paths, then writes and removes a real
 * entry under a temporary configuration folder.
 */
#include "prefs/LoginItem.h"

#include "base/Digest.h"
#include "base/Environment.h"
#include "base/Files.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace roza;
namespace fs = std::filesystem;

TEST(LoginItem, theEntryQuotesTheProgramsPathAsDesktopEntriesRead) {
    struct Case {
        std::string path;
        std::string exec;
    };
    // Two escapings stack: a quote, dollar sign, backtick or backslash first gets a backslash,
    // then each backslash is doubled. One backslash in the path thus ends as four in the entry,
    // while a percent sign is simply doubled.
    const Case cases[] = {
        {"/usr/bin/roza", "Exec=\"/usr/bin/roza\"\n"},
        {"/opt/my apps/roza", "Exec=\"/opt/my apps/roza\"\n"},
        {"/a\"b$c`d/roza", "Exec=\"/a\\\\\"b\\\\$c\\\\`d/roza\"\n"},
        {"/a\\b/roza", "Exec=\"/a\\\\\\\\b/roza\"\n"},
        {"/100%/roza", "Exec=\"/100%%/roza\"\n"},
    };
    for (const auto& c : cases) {
        const auto text = LoginItem::entryText(c.path, "Roza", "com.gantrelle.roza");
        ASSERT_TRUE(text) << c.path;
        EXPECT_NE(text->find(c.exec), std::string::npos) << *text;
        EXPECT_NE(text->find("Icon=com.gantrelle.roza\n"), std::string::npos);
    }
    // A line break in the path gives no entry at all rather than an escaped one.
    EXPECT_FALSE(LoginItem::entryText("/bad\npath/roza", "Roza", "com.gantrelle.roza"));
}

TEST(LoginItem, switchingOnWritesTheAutostartEntryAndOffRemovesIt) {
    const fs::path home = fs::temp_directory_path() / ("roza-login-" + uuidString());
    // Points the configuration folder at a private one, so the user's own autostart entry is
    // neither read nor changed.
    Environment::StandIn config{"XDG_CONFIG_HOME", (home / "config").string()};
    EXPECT_FALSE(LoginItem::isOpenAtLogin());
    LoginItem::setOpenAtLogin(true);
    ASSERT_TRUE(LoginItem::isOpenAtLogin());
    EXPECT_EQ(LoginItem::entryPath().parent_path(), home / "config" / "autostart");
    const std::string text = readFileOrThrow(LoginItem::entryPath());
    EXPECT_NE(text.find("Exec=\"" + fs::read_symlink("/proc/self/exe").string() + "\""), std::string::npos);
    LoginItem::setOpenAtLogin(true); // again: still one entry
    LoginItem::setOpenAtLogin(false);
    EXPECT_FALSE(LoginItem::isOpenAtLogin());
    LoginItem::setOpenAtLogin(false); // nothing there to remove: no harm
    EXPECT_FALSE(LoginItem::isOpenAtLogin());
    fs::remove_all(home);
}
