#include "base/PagePrefault.h"
#include "base/ThreadPool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <fstream>
#include <future>
#include <mutex>
#include <sstream>
#include <string>
#include <sys/mman.h>
#include <vector>

using namespace roza;
using namespace std::chrono_literals;

// A prefault queued behind long work on the pool is dropped at its end, not waited for: the window's
// layout used to stand still until the pool reached its slices.
TEST(PagePrefault, endDoesNotWaitForSlicesStillQueued) {
    ThreadPool& pool = ThreadPool::userInitiated();
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::mutex mutex;
    std::condition_variable changed;
    std::size_t holding = 0;
    for (std::size_t thread = 0; thread < pool.threadCount(); ++thread)
        pool.async([&, released] {
            {
                std::lock_guard lock(mutex);
                ++holding;
            }
            changed.notify_all();
            released.wait();
        });
    {
        std::unique_lock lock(mutex);
        ASSERT_TRUE(changed.wait_for(lock, 60s, [&] { return holding == pool.threadCount(); }));
    }

    std::vector<unsigned char> buffer(std::size_t(16) << 20);
    auto ended = std::async(std::launch::async, [&buffer] {
        const PagePrefault prefault({{buffer.data(), buffer.size()}});
    });
    const bool endedWhileHeld = ended.wait_for(60s) == std::future_status::ready;
    release.set_value();
    ended.wait();
    EXPECT_TRUE(endedWhileHeld);
    EXPECT_TRUE(pool.waitUntilIdle(60s));
}

TEST(PagePrefault, freeBlocksCountTheLargerBlocksTheySplitInto) {
    constexpr const char* kInfo =
        "Node 0, zone      DMA      0      0      0      0      0      0      0      0      1      1      3 \n"
        "Node 0, zone    DMA32    133    134    148    242    196    171    147    135    113    107    633 \n"
        "Node 0, zone   Normal  80704 104123  56953  26027  12346   7118   4056   1898    893   1191    796 \n";
    struct Case {
        const char* info;
        unsigned order;
        std::size_t blocks;
    };
    const Case cases[] = {
        {kInfo, 9, (1 + 2 * 3) + (107 + 2 * 633) + (1191 + 2 * 796)},
        {kInfo, 10, 3 + 633 + 796},
        {kInfo, 11, 0},
        {"", 9, 0},
        {"Node 0, zone   Normal\n", 9, 0},
        {"Node 0, zone   Normal   1 2 3 4 5 6 7 8 9 10 11", 10, 11},                  // no line end after the last zone
        {"nothing of the kind\nNode 1, zone Normal 0 0 0 0 0 0 0 0 0 4 x 9\n", 9, 4}, // stops at what is no count
    };
    for (const Case& c : cases)
        EXPECT_EQ(freeBlocksOfOrder(c.info, c.order), c.blocks) << c.info << " order " << c.order;
    // Order 0: every free page of every zone.
    std::size_t pages = 0;
    std::istringstream lines(kInfo);
    for (std::string word; lines >> word;)
        if (word == "DMA" || word == "DMA32" || word == "Normal")
            for (unsigned order = 0; order <= 10; ++order) {
                std::size_t count = 0;
                lines >> count;
                pages += count << order;
            }
    EXPECT_EQ(freeBlocksOfOrder(kInfo, 0), pages);
}

namespace {

// The flags of the mapping that holds `at`, as /proc/self/smaps writes them ("rd wr mr ...").
std::string mappingFlags(const void* at) {
    std::ifstream smaps("/proc/self/smaps");
    const auto address = reinterpret_cast<std::uintptr_t>(at);
    bool inside = false;
    for (std::string line; std::getline(smaps, line);) {
        std::uintptr_t from = 0, to = 0;
        char dash = 0;
        std::istringstream head(line);
        if (head >> std::hex >> from >> dash >> to && dash == '-' && line.find(':') > line.find(' '))
            inside = from <= address && address < to;
        else if (inside && line.rfind("VmFlags:", 0) == 0)
            return line.substr(8) + " ";
    }
    return {};
}

} // namespace

// The range's pages come in written as zeros, whatever its edges; and once they are given back the
// range does not go on asking for large pages, which would have the kernel compact memory for it
// when none is free.
TEST(PagePrefault, largePagesAreAskedForOnlyWhileFaultingIn) {
    constexpr std::size_t kLarge = std::size_t(2) << 20;
    constexpr std::size_t kBytes = std::size_t(24) << 20;
    void* mapped = mmap(nullptr, kBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(mapped, MAP_FAILED);
    auto* bytes = static_cast<unsigned char*>(mapped);
    const std::pair<std::size_t, std::size_t> ranges[] = {{0, kBytes}, {4096 + 17, kLarge * 3 + 5}, {100, 200}};
    for (auto [from, length] : ranges) {
        populateInLargePages(bytes + from, length);
        for (std::size_t at = from; at < from + length; at += 4096) ASSERT_EQ(bytes[at], 0) << at;
        ASSERT_EQ(bytes[from + length - 1], 0);
        EXPECT_EQ(mappingFlags(bytes + kLarge * 5).find(" hg "), std::string::npos) << mappingFlags(bytes + kLarge * 5);
        std::fill(bytes + from, bytes + from + length, 0x5a);
        EXPECT_EQ(madvise(mapped, kBytes, MADV_DONTNEED), 0);
    }
    munmap(mapped, kBytes);
}

// The same of a prefault asked for large pages: once it has ended, what it faulted in and what was
// written meanwhile reads as zeros, and the range asks for large pages no more.
TEST(PagePrefault, aLargePrefaultAsksForLargePagesOnlyWhileItStands) {
    constexpr std::size_t kLarge = std::size_t(2) << 20;
    constexpr std::size_t kBytes = std::size_t(24) << 20;
    void* mapped = mmap(nullptr, kBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(mapped, MAP_FAILED);
    auto* bytes = static_cast<unsigned char*>(mapped);
    {
        const PagePrefault prefault({{bytes + 4096 + 17, kBytes - 8192}}, true);
        bytes[kBytes - 4096 - 1] = 7; // written by the owner while the prefault stands
    }
    for (std::size_t at = 4096 + 17; at < kBytes - 4096 - 1; at += 4096) ASSERT_EQ(bytes[at], 0) << at;
    EXPECT_EQ(bytes[kBytes - 4096 - 1], 7);
    EXPECT_EQ(mappingFlags(bytes + kLarge * 5).find(" hg "), std::string::npos) << mappingFlags(bytes + kLarge * 5);
    munmap(mapped, kBytes);
}
