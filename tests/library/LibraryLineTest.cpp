/*
 * Checks who holds a folder's line at each step, from the thread that took it and from others. A
 * thread that has the line can take it again, so asking on the same thread proves nothing about
 * others; freeForOthers therefore asks from a second one. Holds pile up per thread and end in
 * reverse order, whether by release, by a Guard's scope or by holdWithin returning, and a hold
 * left over would still count in a later case on the same thread.
 */
#include "library/LibraryLine.h"

#include "library/TempLibrary.h"

#include <gtest/gtest.h>

#include <future>
#include <stdexcept>
#include <thread>

using namespace roza;
namespace fs = std::filesystem;

namespace {

// Whether another thread could take the whole line of the folder right now.
bool freeForOthers(const fs::path& folder) {
    // launch::async forces a new thread; a deferred call would run on the caller, which may hold
    // the line itself. The line is free again once get returns.
    return std::async(std::launch::async, [&] { return LibraryLine::holdWithin(folder, 0, [] {}); }).get();
}

} // namespace

TEST(LibraryLine, NestedHoldsKeepTheLineUntilTheLastRelease) {
    TempLibrary a;
    LibraryLine::hold(a.root);
    LibraryLine::hold(a.root);
    LibraryLine::release();
    EXPECT_TRUE(LibraryLine::isHeld(a.root));
    EXPECT_FALSE(freeForOthers(a.root));
    LibraryLine::release();
    EXPECT_FALSE(LibraryLine::isHeld(a.root));
    EXPECT_TRUE(freeForOthers(a.root));
}

TEST(LibraryLine, ReleaseEndsTheMostRecentHold) {
    TempLibrary a, b;
    LibraryLine::hold(a.root);
    LibraryLine::hold(b.root);
    // No folder is named, so the order of the holds decides: b came last and goes first.
    LibraryLine::release();
    EXPECT_TRUE(LibraryLine::isHeld(a.root));
    EXPECT_FALSE(LibraryLine::isHeld(b.root));
    EXPECT_TRUE(freeForOthers(b.root));
    LibraryLine::release();
    LibraryLine::release(); // nothing held: nothing happens
    EXPECT_TRUE(LibraryLine::heldByThisThread().empty());
}

TEST(LibraryLine, ScopedLinesAreIndependent) {
    TempLibrary a;
    LibraryLine::Guard canvas(a.root, LibraryLine::Scope::canvas);
    EXPECT_FALSE(LibraryLine::isHeld(a.root));
    EXPECT_TRUE(freeForOthers(a.root));
    // The plain key with a newline and the scope's name added, so the three keys differ.
    EXPECT_EQ(LibraryLine::keyFor(a.root, LibraryLine::Scope::canvas), LibraryLine::keyFor(a.root) + "\ncanvas");
    EXPECT_EQ(LibraryLine::keyFor(a.root, LibraryLine::Scope::library), LibraryLine::keyFor(a.root) + "\nlibrary");
}

TEST(LibraryLine, EverySpellingOfAFolderSharesOneLine) {
    TempLibrary a;
    fs::path link = a.root.string() + "-link";
    fs::create_directory_symlink(a.root, link);
    {
        LibraryLine::Guard held(link);
        EXPECT_TRUE(LibraryLine::isHeld(a.root));
        EXPECT_TRUE(LibraryLine::isHeld(a.root / "files" / ".."));
        EXPECT_FALSE(freeForOthers(a.root));
    }
    fs::remove(link);
}

TEST(LibraryLine, HoldWithinIsBusyOnlyForOtherThreads) {
    TempLibrary a;
    LibraryLine::Guard held(a.root);
    auto mine = LibraryLine::holdWithin(a.root, 0, [] { return 7; });
    ASSERT_TRUE(mine);
    EXPECT_EQ(*mine, 7);
    // The inner hold ended with its body; the Guard's remains.
    EXPECT_EQ(LibraryLine::heldByThisThread().size(), 1u);
    // The line is held until the test ends: a wait for it would never come back.
    auto other = std::async(std::launch::async, [&] { return LibraryLine::holdWithin(a.root, 0, [] { return 1; }); });
    ASSERT_EQ(other.wait_for(std::chrono::seconds(60)), std::future_status::ready);
    EXPECT_FALSE(other.get());
}

TEST(LibraryLine, HoldWithinWaitsForALineLetGoInTime) {
    TempLibrary a;
    std::promise<void> taken, letGo;
    std::thread holder([&] {
        LibraryLine::Guard held(a.root);
        taken.set_value();
        letGo.get_future().wait();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    });
    taken.get_future().wait();
    letGo.set_value();
    EXPECT_TRUE(LibraryLine::holdWithin(a.root, 5, [] {}));
    holder.join();
}

TEST(LibraryLine, HoldWithinReleasesWhenTheBodyThrows) {
    TempLibrary a;
    EXPECT_THROW(LibraryLine::holdWithin(a.root, 0, []() -> int { throw std::runtime_error("no"); }),
                 std::runtime_error);
    EXPECT_FALSE(LibraryLine::isHeld(a.root));
    EXPECT_TRUE(freeForOthers(a.root));
}

TEST(LibraryLine, MovedFoldersAreKnownByTheirResolvedPath) {
    TempLibrary a;
    // Marked as root/., asked as root, cleared as root/: all must come down to one path.
    LibraryLine::markMoved(a.root / ".");
    EXPECT_TRUE(LibraryLine::isMoved(a.root));
    LibraryLine::clearMoved(a.root.string() + "/");
    EXPECT_FALSE(LibraryLine::isMoved(a.root));
}

TEST(LibraryLine, WaitingThreadsGetTheLineInTurn) {
    TempLibrary a;
    int counter = 0;
    std::vector<std::thread> threads;
    // Half the threads wait without end, half with a wait that ends (far off).
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 1000; ++i) {
                const auto count = [&] {
                    LibraryLine::Guard again(a.root);
                    // Read and write are separate steps on a plain int, so two threads inside at
                    // once would lose an addition and the sum would fall short of 8 x 1000 = 8000.
                    int seen = counter;
                    counter = seen + 1;
                };
                if (t % 2) {
                    LibraryLine::Guard held(a.root);
                    count();
                } else {
                    ASSERT_TRUE(LibraryLine::holdWithin(a.root, 600, count));
                }
            }
        });
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(counter, 8000);
}
