#include "model/plain/ReadingPublication.h"
#include "model/plain/PreparedReading.h"

#include "base/Digest.h"
#include "base/Environment.h"
#include "base/Files.h"
#include "library/LibraryStore.h"
#include "library/ReadMemory.h"
#include "support/ShortFolder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>
#include <utility>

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
    Environment::StandIn data{"XDG_DATA_HOME", (home / "data").string()};
    fs::create_directories(home / "lib");
    writeReplacing(
        home / "lib" / "library.json",
        R"({"version":1,"items":[{"id":"a","kind":"image","title":"A","file":"a.png","size":"1 KB","bytes":1,)"
        R"("format":"PNG","source":"","date":"","addedAt":1,"tags":[],"notes":[],"starred":false,"deleted":false}],)"
        R"("tags":[],"folders":[]})");
    FirstReading first;
    first.start(std::nullopt);
    EXPECT_FALSE(first.takeWhenRead(home / "lib", [](FirstReading::Task) {}));
    first.start(home / "lib");
    EXPECT_FALSE(first.takeWhenRead(home / "other", [](FirstReading::Task) {}));
    EXPECT_FALSE(first.peek(home / "other"));
    // A look leaves the read to be taken.
    auto seen = first.peek(home / "lib");
    ASSERT_TRUE(seen);
    std::promise<FirstReading::Task> handed;
    ASSERT_TRUE(first.takeWhenRead(home / "lib", [&](FirstReading::Task task) { handed.set_value(task); }));
    auto got = handed.get_future();
    ASSERT_EQ(got.wait_for(std::chrono::seconds(60)), std::future_status::ready);
    const FirstReading::Task task = got.get();
    EXPECT_EQ(&seen->get(), &task.get());
    EXPECT_FALSE(first.peek(home / "lib")) << "nothing to look at once taken";
    EXPECT_EQ(task.get().reading.manifest().items.size(), 1u);
    EXPECT_EQ(task.get().query.items().size(), 1u);
    EXPECT_FALSE(first.takeWhenRead(home / "lib", [](FirstReading::Task) {})) << "taken once";
    fs::remove_all(home);
}

// The launch's read is handed to its taker once it has ended, whether it is taken while it is under way
// or after it ended: while under way, then on the thread that read it, so that no thread of the pool
// waited for it. Only the read of the folder it reads is taken, and only once.
TEST(FirstReading, handsTheLaunchsReadOverOnceItHasEnded) {
    for (const bool endedFirst : {false, true}) {
        SCOPED_TRACE(endedFirst ? "taken once it had ended" : "taken while under way");
        const ShortFolder home;
        const fs::path folder = home / "lib";
        fs::create_directories(folder);
        LibraryStore store(folder);
        store.ensureLibrary();
        Manifest manifest;
        for (const char* id : {"a", "b"}) {
            LibraryItem item;
            item.id = id;
            item.kind = "image";
            item.file = std::string(id) + ".png";
            manifest.items.push_back(item);
        }
        store.save(manifest);
        // Read from the file, as at launch: nothing read or written before answers for it.
        ReadMemory::shared().clear();
        std::promise<void> letGo;
        const std::shared_future<void> held = letGo.get_future().share();
        std::promise<std::thread::id> reader;
        std::atomic<bool> told{false};
        const LibraryReading::ListOpened was = LibraryReading::setListOpened([&](const fs::path&) {
            if (told.exchange(true)) return;
            reader.set_value(std::this_thread::get_id());
            if (!endedFirst) held.wait();
        });
        FirstReading first;
        first.start(folder);
        const std::thread::id readerThread = reader.get_future().get();
        if (endedFirst) {
            ASSERT_EQ(first.peek(folder)->wait_for(std::chrono::seconds(60)), std::future_status::ready);
        }
        EXPECT_FALSE(first.takeWhenRead(home / "other", [](FirstReading::Task) {}));
        std::promise<std::pair<std::thread::id, std::size_t>> handed;
        std::atomic<int> besides{0};
        std::atomic<std::size_t> besideItems{0};
        ASSERT_TRUE(first.takeWhenRead(
            folder,
            [&](FirstReading::Task task) {
                handed.set_value({std::this_thread::get_id(), task.get().reading.manifest().items.size()});
            },
            [&](const LibraryReading& reading) {
                ++besides;
                besideItems = reading.manifest().items.size();
            }));
        EXPECT_FALSE(first.takeWhenRead(folder, [](FirstReading::Task) {}));
        auto got = handed.get_future();
        // Held in its reading, it cannot have been handed over yet.
        if (!endedFirst) {
            EXPECT_EQ(got.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
        }
        letGo.set_value();
        ASSERT_EQ(got.wait_for(std::chrono::seconds(60)), std::future_status::ready);
        const auto [thread, items] = got.get();
        EXPECT_EQ(items, 2u);
        EXPECT_NE(thread, std::this_thread::get_id());
        if (!endedFirst) {
            EXPECT_EQ(thread, readerThread);
        }
        // What the taker asked for beside the orders comes with the reading taken before it was read, and
        // never with one read already.
        EXPECT_EQ(besides, endedFirst ? 0 : 1);
        if (!endedFirst) {
            EXPECT_EQ(besideItems, 2u);
        }
        LibraryReading::setListOpened(was);
    }
}
