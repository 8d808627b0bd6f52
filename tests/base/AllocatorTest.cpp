#include "base/Allocator.h"

#include <gtest/gtest.h>

#include <jemalloc/jemalloc.h>

#include <memory>

using namespace roza;

TEST(Allocator, theProgramsAllocationsComeFromJemalloc) {
    // The C library's allocator would leave jemalloc's count where it was.
    const std::size_t before = Allocator::allocatedBytes();
    auto held = std::make_unique<char[]>(64 << 20);
    held[0] = 1;
    EXPECT_GE(Allocator::allocatedBytes(), before + (64 << 20));
    held.reset();
    EXPECT_LT(Allocator::allocatedBytes(), before + (64 << 20));
}

TEST(Allocator, freePagesGoBackInBackgroundThreadsOfItsOwn) {
    // The options of base/Allocator.cpp reached jemalloc.
    bool background = false;
    std::size_t size = sizeof(background);
    ASSERT_EQ(mallctl("background_thread", &background, &size, nullptr, 0), 0);
    EXPECT_TRUE(background);
}
