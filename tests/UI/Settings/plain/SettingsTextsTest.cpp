/*
 * Tables of inputs and expected words for the settings texts: byte sizes, the trail that says
 * where a library folder lives, paths shortened with a tilde, and version labels. Each function
 * works from its arguments, with the home folder passed in, so the results don't depend on who
 * runs the tests.
 */
#include "UI/Settings/plain/SettingsTexts.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

using namespace roza;

namespace {

const std::string kHome = "/home/ada";

// The unit is chosen before rounding, so 1048575 bytes is still counted in KB and rounds up to
// "1024 KB". KB has no decimals (1.5 KB shows as 2), MB has one and GB two; 2^40 bytes still reads
// in GB.
TEST(SettingsTextsTest, ByteCountChangesUnitOnlyAtTheExactPowerOfTwo) {
    const struct {
        std::uint64_t bytes;
        const char* text;
    } cases[] = {
        {0, "0 B"},
        {1023, "1023 B"},
        {1024, "1 KB"},
        {1536, "2 KB"},
        {1048575, "1024 KB"},
        {1048576, "1.0 MB"},
        {1073741823, "1024.0 MB"},
        {1073741824, "1.00 GB"},
        {1ULL << 40, "1024.00 GB"},
    };
    for (const auto& c : cases) EXPECT_EQ(SettingsTexts::byteCountText(c.bytes), c.text) << c.bytes;
}

// The library's own folder is left out unless it is the sync root itself. Long trails are cut with
// an ellipsis: Dropbox/A/B/Lib keeps the root and B, while Documents/Design/Boards/Lib keeps its
// last two folders. A volume must match the Google Drive name whole, so "GoogleDrive Backup" stays
// an ordinary volume.
TEST(SettingsTextsTest, PlaceTrailNamesWhereAFolderLives) {
    const struct {
        std::string path;
        const char* trail;
    } cases[] = {
        {kHome + "/Library/Mobile Documents/com~apple~Pages/Documents/Lib", "The sync folder › Pages"},
        {kHome + "/Library/Mobile Documents/iCloud~md~obsidian/Documents/Lib", "The sync folder"},
        {kHome + "/Library/Mobile Documents/com~apple~CloudDocs", "The sync folder"},
        {kHome + "/Library/CloudStorage/Dropbox", "Dropbox"},
        {kHome + "/Library/CloudStorage/Box-Box/Team/Lib", "Box › Team"},
        {kHome + "/Library/CloudStorage/GoogleDrive-ada@example.com/My Drive/Lib", "Google Drive (ada@example.com)"},
        {kHome + "/Library/CloudStorage/Dropbox/A/B/Lib", "Dropbox › … › B"},
        {"/Volumes/GoogleDrive/My Drive/Team/Lib", "Google Drive › Team"},
        {"/Volumes/Archive/Work/Lib", "Archive › Work"},
        {"/Volumes/GoogleDrive Backup/Lib", "GoogleDrive Backup"},
        // A removable volume mounted by the desktop reads as the Mac's /Volumes.
        {"/media/ada/Archive/Work/Lib", "Archive › Work"},
        {"/run/media/ada/Archive/Lib", "Archive"},
        {kHome + "/Pictures/Lib", "Pictures"},
        {kHome + "/Documents/Design/Boards/Lib", "… › Design › Boards"},
        {kHome + "/Lib", "Home folder"},
        {"/Lib", "This computer"},
    };
    for (const auto& c : cases) EXPECT_EQ(SettingsTexts::placeTrail(c.path, kHome), c.trail) << c.path;
}

TEST(SettingsTextsTest, TildePathOnlyInsideTheHomeFolder) {
    EXPECT_EQ(SettingsTexts::tildePath(kHome, kHome), "~");
    EXPECT_EQ(SettingsTexts::tildePath(kHome + "/Pictures/Lib", kHome), "~/Pictures/Lib");
    // This is /home/adalace/Lib: it starts with the same text as the home folder but lies outside
    // it, so comparing bare prefixes would be wrong.
    EXPECT_EQ(SettingsTexts::tildePath(kHome + "lace/Lib", kHome), kHome + "lace/Lib");
    EXPECT_EQ(SettingsTexts::tildePath("/srv/Lib", kHome), "/srv/Lib");
}

// For three whole numbers, a last number of 0 is dropped and means Stable, while another value
// means Beta, as does a pre-release suffix. A readable beta number replaces everything after the
// first number, so 2.0.0-beta.12 becomes v2.12. Text that doesn't parse is returned unchanged and
// called Stable.
TEST(SettingsTextsTest, VersionAndChannelTexts) {
    const struct {
        const char* version;
        const char* text;
        const char* channel;
    } cases[] = {
        {"1.4.0", "v1.4", "Stable v1.4"},
        {"1.4.2", "v1.4.2", "Beta v1.4.2"},
        {"1.4.0-beta.7", "Beta v1.7", "Beta v1.7"},
        {"1.4.0-rc.1", "v1.4", "Beta v1.4"},
        {"1.4.0-beta.x", "v1.4", "Beta v1.4"},
        {"2.0.0-beta.12", "Beta v2.12", "Beta v2.12"},
        {"1.4", "1.4", "Stable 1.4"},
        {"1.x.0", "1.x.0", "Stable 1.x.0"},
        // A number past 64 bits from the feed is no whole number: no throw, read as any other word.
        {"1.4.0-beta.99999999999999999999", "v1.4", "Beta v1.4"},
        {"1.4.99999999999999999999", "1.4.99999999999999999999", "Stable 1.4.99999999999999999999"},
        {"99999999999999999999.4.1", "99999999999999999999.4.1", "Stable 99999999999999999999.4.1"},
        {"1.4.9223372036854775807", "v1.4.9223372036854775807", "Beta v1.4.9223372036854775807"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SettingsTexts::versionText(c.version), c.text) << c.version;
        EXPECT_EQ(SettingsTexts::channelVersionText(c.version), c.channel) << c.version;
    }
}

} // namespace
