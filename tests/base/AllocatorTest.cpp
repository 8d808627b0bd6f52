#include "base/Allocator.h"
#include "base/Sanitizer.h"

// A build under a sanitizer runs on the sanitizer's allocator, without jemalloc.
#if !ROZA_UNDER_SANITIZER

#include <gtest/gtest.h>

#include <jemalloc/jemalloc.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <sys/resource.h>
#include <sys/types.h>
#include <utility>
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

// A block of some tens of MB (a long list's text) let go of and asked for again takes the same pages
// again rather than fresh ones faulted in one by one.
TEST(Allocator, theFreedPagesOfABlockOfTensOfMegabytesServeTheNextOne) {
    const PurgingHeld held;
    constexpr std::size_t kBytes = 24 << 20;
    const auto written = [] {
        const long before = minorFaults();
        std::unique_ptr<char[]> block(new char[kBytes]);
        volatile char* bytes = block.get();
        for (std::size_t at = 0; at < kBytes; at += 4096) bytes[at] = 1;
        return minorFaults() - before;
    };
    const long first = written();
    const long again = written();
    // As many faults as pages the first time (fewer where the kernel hands out large pages).
    EXPECT_GT(first, 0);
    EXPECT_LE(4 * again, first) << "first " << first << ", again " << again;
}

// A block past the size jemalloc purges as it is freed, taken to keep its pages, serves the next one
// with them: a replica's view of a million items, built again and again, is one block of some 230 MB.
TEST(Allocator, aBlockThatKeepsItsPagesServesTheNextOneWithThem) {
    constexpr std::size_t kBytes = std::size_t(64) << 20;
    const auto written = [] {
        const long before = minorFaults();
        void* block = Allocator::takeKeepingPages(kBytes);
        volatile char* bytes = static_cast<char*>(block);
        for (std::size_t at = 0; at < kBytes; at += 4096) bytes[at] = 1;
        const long faults = minorFaults() - before;
        Allocator::giveKeepingPages(block, kBytes);
        return faults;
    };
    const long first = written();
    const long again = written();
    EXPECT_GT(first, 0);
    EXPECT_LE(4 * again, first) << "first " << first << ", again " << again;
}

namespace {

// `count` blocks of `bytes`, each filled with `byte` and let go of, then as many asked for zeroed: the
// page faults these took, and whether every byte of them was zero.
std::pair<long, bool> zeroedAfterFilled(std::size_t count, std::size_t bytes, unsigned char byte) {
    std::vector<void*> blocks(count);
    for (void*& block : blocks) {
        block = std::malloc(bytes);
        std::memset(block, byte, bytes);
    }
    for (void* block : blocks) std::free(block);
    const long before = minorFaults();
    bool zero = true;
    for (void*& block : blocks) {
        block = std::calloc(1, bytes);
        const auto* at = static_cast<const unsigned char*>(block);
        for (std::size_t i = 0; i < bytes && zero; ++i) zero = at[i] == 0;
    }
    const long faults = minorFaults() - before;
    for (void* block : blocks) std::free(block);
    return {faults, zero};
}

} // namespace

TEST(Allocator, aZeroedBlockMadeOfFreedPagesIsClearedWhereItLies) {
    const PurgingHeld held;
    // 256 blocks of 64 KB: jemalloc's own calloc handed their pages back and faulted zero pages in,
    // sixteen a block.
    const auto [faults, zero] = zeroedAfterFilled(256, 64 << 10, 0xAB);
    EXPECT_TRUE(zero);
    EXPECT_LT(faults, 256 * 16 / 8) << faults << " page faults";
    // Small and long blocks come zeroed too.
    EXPECT_TRUE(zeroedAfterFilled(1000, 24, 0x5A).second);
    EXPECT_TRUE(zeroedAfterFilled(2, 12 << 20, 0x5A).second);
}

TEST(Allocator, aZeroedBlockTooLongToCountIsRefused) {
    volatile std::size_t many = SIZE_MAX / 2; // read at run time, past what the compiler checks
    errno = 0;
    EXPECT_EQ(std::calloc(many, 4), nullptr);
    EXPECT_EQ(errno, ENOMEM);
    void* none = std::calloc(0, 8);
    EXPECT_NE(none, nullptr);
    std::free(none);
}

#endif
