#include "model/plain/DiskLook.h"

#include <gtest/gtest.h>

using namespace roza;

TEST(DiskLook, aLookReloadsOnAChangeAndADamagedListOnceMoreUntilItChanges) {
    const std::filesystem::path a = "/libs/a", b = "/libs/b";
    struct Case {
        const char* what;
        DiskLook look;
        DiskLook::Shown shown;
        bool reloads;
    } cases[] = {
        {"unchanged", {a, "s1"}, {a, true, "s1", false, false, false}, false},
        {"changed", {a, "s2"}, {a, true, "s1", false, false, false}, true},
        {"another library by now", {a, "s2"}, {b, true, "s1", false, false, false}, false},
        {"no library", {a, "s2"}, {std::nullopt, false, "s1", false, false, false}, false},
        {"first reading on its way", {a, "s2"}, {a, false, "", false, false, false}, false},
        {"launch-time reading shown", {a, "s1"}, {a, true, "", false, false, false}, true},
        // The very file that read damaged is read once more (a change within a tick of the file
        // clock leaves its stamp), and then not again while it stays as it was.
        {"the file that read damaged", {a, "s1"}, {a, true, "s1", true, true, false}, true},
        {"the file that read damaged, read again", {a, "s1"}, {a, true, "s1", true, true, true}, false},
        {"a cut list kept out, same file", {a, "s1"}, {a, true, "s1", false, true, false}, true},
        {"a cut list kept out, read again", {a, "s1"}, {a, true, "s1", false, true, true}, false},
        {"damaged, file replaced", {a, "s2"}, {a, true, "s1", true, true, true}, true},
    };
    for (const auto& c : cases) EXPECT_EQ(c.look.callsForReload(c.shown), c.reloads) << c.what;
}
