#include "model/plain/ReadingPublication.h"
#include "model/plain/PreparedReading.h"

#include "base/Digest.h"
#include "base/Environment.h"
#include "base/Files.h"

#include <gtest/gtest.h>

using namespace roza;
namespace fs = std::filesystem;

TEST(ReadingPublication, whatBecomesOfAFinishedRead) {
    const fs::path a = "/libs/a", b = "/libs/b";
    const ShownReading tenInA{a, 10};
    struct Case {
        std::optional<fs::path> library;
        FinishedRead read;
        bool reached;
        std::optional<ShownReading> shown;
        Publication expected;
    } cases[] = {
        {b, {a, false, 10}, true, tenInA, Publication::dropped}, // switched while reading
        {std::nullopt, {a, false, 10}, true, std::nullopt, Publication::dropped},
        {a, {a, false, 3}, false, tenInA, Publication::dropped},  // a newer read reached the window
        {a, {a, true, 4}, true, tenInA, Publication::keptShown},  // cut list with fewer items
        {a, {a, true, 10}, true, tenInA, Publication::published}, // cut but as many items
        {a, {a, true, 4}, true, std::nullopt, Publication::published},
        {a, {a, false, 4}, true, tenInA, Publication::published},
    };
    for (const auto& c : cases)
        EXPECT_EQ(decidePublication(c.library, c.read, c.reached, c.shown), c.expected) << c.read.itemCount;
}

TEST(ReadingPublication, anOlderReadThatEndsLastIsNotShown) {
    ReloadGenerations generations;
    auto first = generations.begin();
    auto second = generations.begin();
    EXPECT_TRUE(generations.reach(second));
    EXPECT_FALSE(generations.reach(first));
    EXPECT_TRUE(generations.reach(second)) << "the same read may be asked again";
    EXPECT_TRUE(generations.reach(generations.begin()));
}

TEST(FirstReading, theLaunchReadIsTakenOnceAndOnlyForItsFolder) {
    fs::path home = fs::temp_directory_path() / ("roza-firstread-" + uuidString());
    Environment::Override data{"XDG_DATA_HOME", (home / "data").string()};
    fs::create_directories(home / "lib");
    writeReplacing(
        home / "lib" / "library.json",
        R"({"version":1,"items":[{"id":"a","kind":"image","title":"A","file":"a.png","size":"1 KB","bytes":1,)"
        R"("format":"PNG","source":"","date":"","addedAt":1,"tags":[],"notes":[],"starred":false,"deleted":false}],)"
        R"("tags":[],"folders":[]})");
    FirstReading first;
    first.start(std::nullopt);
    EXPECT_FALSE(first.take(home / "lib"));
    first.start(home / "lib");
    EXPECT_FALSE(first.take(home / "other"));
    EXPECT_FALSE(first.peek(home / "other"));
    // A look leaves the read to be taken.
    auto seen = first.peek(home / "lib");
    ASSERT_TRUE(seen);
    auto task = first.take(home / "lib");
    ASSERT_TRUE(task);
    EXPECT_EQ(&seen->get(), &task->get());
    EXPECT_FALSE(first.peek(home / "lib")) << "nothing to look at once taken";
    EXPECT_EQ(task->get().reading.manifest().items.size(), 1u);
    EXPECT_EQ(task->get().query.items().size(), 1u);
    EXPECT_FALSE(first.take(home / "lib")) << "taken once";
    fs::remove_all(home);
}
