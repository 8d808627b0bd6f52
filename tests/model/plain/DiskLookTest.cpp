#include "model/plain/DiskLook.h"

#include <gtest/gtest.h>

using namespace roza;

TEST(DiskLook, aLookReloadsOnAChangeAndRetriesADamagedListOnlyOnceItsFileChangedUnlessAReadingIsOwed) {
    const std::filesystem::path a = "/libs/a", b = "/libs/b";
    struct Case {
        const char* what;
        DiskLook look;
        DiskLook::Shown shown;
        bool reloads;
    } cases[] = {
        {"unchanged", {a, "s1"}, {a, true, "s1", false, false, std::nullopt, std::nullopt, false}, false},
        {"changed", {a, "s2"}, {a, true, "s1", false, false, std::nullopt, std::nullopt, false}, true},
        {"another library by now", {a, "s2"}, {b, true, "s1", false, false, std::nullopt, std::nullopt, false}, false},
        {"no library", {a, "s2"}, {std::nullopt, false, "s1", false, false, std::nullopt, std::nullopt, false}, false},
        {"first reading on its way", {a, "s2"}, {a, false, "", false, false, std::nullopt, std::nullopt, false}, false},
        {"launch-time reading shown", {a, "s1"}, {a, true, "", false, false, std::nullopt, std::nullopt, false}, true},
        {"the file that read damaged", {a, "s1"}, {a, true, "s1", true, true, "s1", std::nullopt, false}, false},
        {"a cut list kept out, same file", {a, "s1"}, {a, true, "s1", false, true, "s1", std::nullopt, false}, false},
        {"damaged, no stamp of it", {a, "s1"}, {a, true, "s1", true, false, std::nullopt, std::nullopt, false}, true},
        {"damaged, file replaced", {a, "s2"}, {a, true, "s1", true, true, "s1", std::nullopt, false}, true},
        {"the words pass's own save", {a, "s2"}, {a, true, "s1", false, false, std::nullopt, "s2", false}, false},
        {"changed after the own save", {a, "s3"}, {a, true, "s1", false, false, std::nullopt, "s2", false}, true},
        {"a change while a reading is owed",
         {a, "s2"},
         {a, true, "s1", false, false, std::nullopt, std::nullopt, true},
         false},
        {"damaged while a reading is owed", {a, "s2"}, {a, true, "s1", true, true, "s1", std::nullopt, true}, false},
    };
    for (const auto& c : cases) EXPECT_EQ(c.look.callsForReload(c.shown), c.reloads) << c.what;
}
