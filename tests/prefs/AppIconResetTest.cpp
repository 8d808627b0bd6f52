/*
 * Checks when resetCustomAppIcon acts, using real files in a temporary folder. It acts if the
 * appIcon preference holds a value other than null or if the stable channel has a record file; it
 * then clears the preference, removes the stable record and calls the restore callback once.
 * Otherwise it leaves both files as they were.
 */
#include "prefs/AppIconReset.h"

#include "base/Digest.h"
#include "base/Files.h"
#include "prefs/Channel.h"
#include "prefs/Prefs.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace roza;
namespace fs = std::filesystem;

TEST(AppIconReset, actsOnlyWhenAnIconMayBeSetAndForgetsBothRecords) {
    struct Case {
        const char* prefs;
        bool record;
        bool stable;
        bool acts;
        bool recordLeft;
    };
    // A stored false counts as a set icon, because only null or a missing key means none. The
    // record counts by its existence: an empty JSON object is enough to act on.
    const Case cases[] = {
        {"{}", false, true, false, false},
        {R"({"appIcon":null})", false, true, false, false},
        {R"({"appIcon":false})", false, true, true, false},
        {R"({"appIcon":"rose"})", false, false, true, false},
        {"{}", true, true, true, false},
        // The record belongs to the stable flavour: another flavour neither counts nor deletes it.
        {"{}", true, false, false, true},
    };
    for (const auto& c : cases) {
        const fs::path folder = fs::temp_directory_path() / ("roza-icon-" + uuidString());
        fs::create_directories(folder);
        writeReplacing(folder / "prefs.json", c.prefs);
        const fs::path record = folder / "app-icon.json";
        if (c.record) writeReplacing(record, "{}");
        auto prefs = Prefs::open(folder / "prefs.json");
        // Read after Prefs::open, so the comparison below covers the reset alone and not what
        // opening may do to the file.
        const std::string before = readFileOrThrow(folder / "prefs.json");
        int restored = 0;
        const bool acted =
            resetCustomAppIcon(*prefs, c.stable ? Channel::stable() : Channel::native(), record, [&] { ++restored; });
        EXPECT_EQ(acted, c.acts) << c.prefs;
        EXPECT_EQ(restored, c.acts ? 1 : 0);
        EXPECT_TRUE(prefs->value(PrefKeys::appIcon).isNull());
        EXPECT_EQ(fs::exists(record), c.recordLeft);
        if (!c.acts) {
            EXPECT_EQ(readFileOrThrow(folder / "prefs.json"), before) << "nothing is written";
        }
        fs::remove_all(folder);
    }
}
