#include "base/Allocator.h"
#include "base/Sanitizer.h"

// A build under a sanitizer runs on the sanitizer's allocator, without jemalloc.
#if !ROZA_UNDER_SANITIZER

#include <gtest/gtest.h>

#include <jemalloc/jemalloc.h>

#include <cstdint>
#include <memory>
#include <string>
#include <sys/resource.h>
#include <sys/types.h>
#include <vector>

using namespace roza;

namespace {

// The bytes jemalloc has handed this thread ("thread.allocated") or taken back from it
// ("thread.deallocated") since it began: the program's other threads leave these be.
std::uint64_t thisThreads(const char* count) {
    std::uint64_t bytes = 0;
    std::size_t size = sizeof(bytes);
    return mallctl(count, &bytes, &size, nullptr, 0) == 0 ? bytes : 0;
}

} // namespace

TEST(Allocator, theProgramsAllocationsComeFromJemalloc) {
    // A block from operator new, and its release, are jemalloc's: the C library's allocator would
    // leave its counts of this thread where they were.
    const std::uint64_t allocated = thisThreads("thread.allocated");
    const std::uint64_t deallocated = thisThreads("thread.deallocated");
    auto held = std::make_unique<char[]>(64 << 20);
    held[0] = 1;
    EXPECT_GE(thisThreads("thread.allocated"), allocated + (64 << 20));
    // The count of what the program holds takes it in, whatever other threads do meanwhile.
    EXPECT_GE(Allocator::allocatedBytes(), std::size_t(64) << 20);
    held.reset();
    EXPECT_GE(thisThreads("thread.deallocated"), deallocated + (64 << 20));
}

TEST(Allocator, freePagesGoBackInBackgroundThreadsOfItsOwn) {
    // The options of base/Allocator.cpp reached jemalloc.
    bool background = false;
    std::size_t size = sizeof(background);
    ASSERT_EQ(mallctl("background_thread", &background, &size, nullptr, 0), 0);
    EXPECT_TRUE(background);
}

namespace {

long minorFaults() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

// Some 64 MB of small blocks, as a list's items are, written to; the page faults taken.
long faultsMaking(std::vector<std::unique_ptr<char[]>>& blocks) {
    const long before = minorFaults();
    for (auto& block : blocks) {
        block = std::make_unique<char[]>(200);
        block[0] = 1;
        block[199] = 1;
    }
    return minorFaults() - before;
}

} // namespace

// Holds the purging of this thread's arena off, so that what is measured does not hang on when its
// background thread wakes.
class PurgingHeld {
public:
    PurgingHeld() {
        unsigned arena = 0;
        std::size_t size = sizeof(arena);
        if (mallctl("thread.arena", &arena, &size, nullptr, 0) != 0) return;
        prefix_ = "arena." + std::to_string(arena) + ".";
        exchange("dirty_decay_ms", dirty_);
        exchange("muzzy_decay_ms", muzzy_);
    }
    ~PurgingHeld() {
        if (prefix_.empty()) return;
        exchange("dirty_decay_ms", dirty_);
        exchange("muzzy_decay_ms", muzzy_);
    }

private:
    // Sets the arena's delay to `delay`, leaving the one it had there.
    void exchange(const char* name, ssize_t& delay) {
        ssize_t had = 0;
        std::size_t size = sizeof(had);
        if (mallctl((prefix_ + name).c_str(), &had, &size, &delay, sizeof(delay)) == 0) delay = had;
    }

    std::string prefix_;
    ssize_t dirty_ = -1, muzzy_ = -1;
};

TEST(Allocator, thePagesOfFreedSmallBlocksServeTheNextOnes) {
    const PurgingHeld held;
    std::vector<std::unique_ptr<char[]>> blocks(320000);
    const long first = faultsMaking(blocks);
    for (auto& block : blocks) block.reset();
    // Freed together, the blocks' pages make one long free stretch, which the next blocks are carved
    // from rather than from fresh pages.
    const long again = faultsMaking(blocks);
    EXPECT_GT(first, 10000);
    EXPECT_LT(again, first / 4) << "first " << first << ", again " << again;
}

#endif
