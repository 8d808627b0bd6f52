#include "base/TextRoom.h"

#include "base/Allocator.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

using namespace roza;

// Every text placed stays where it was placed, whole, while the room takes more blocks for the rest,
// a text longer than any block it has taken among them; and the room holds little more than the
// texts: its blocks are sized from what the records so far needed (the long text's block is as long as
// the allocator makes one for it).
TEST(TextRoom, textsStayWhereTheyArePlacedAndTheRoomHoldsLittleMore) {
    constexpr std::size_t kRecords = 2000;
    TextRoom room(kRecords);
    std::vector<std::string> texts;
    std::vector<std::string_view> placed;
    std::size_t bytes = 0, longRounded = 0;
    for (std::size_t record = 0; record < kRecords; ++record) {
        room.beginRecord();
        const std::size_t length = record == 1500 ? (std::size_t(1) << 20) : 20 + record % 41;
        texts.push_back(std::string(length, char('a' + record % 26)) + std::to_string(record));
        const char* at = room.placeWithNul(texts.back());
        EXPECT_EQ(at[texts.back().size()], '\0');
        placed.emplace_back(at, texts.back().size());
        bytes += texts.back().size() + 1;
        if (record == 1500)
            longRounded = Allocator::blockSizeFor(texts.back().size() + 1 + 8) - texts.back().size() - 1;
        if (record % 3 == 0) {
            // The room skips a byte to an even place only after a text of an odd end.
            const char* end = at + texts.back().size() + 1;
            char* even = room.take(5, true);
            EXPECT_EQ(reinterpret_cast<std::uintptr_t>(even) % 2, 0u);
            bytes += even == end + 1 ? 6 : 5;
        }
    }
    for (std::size_t record = 0; record < kRecords; ++record) ASSERT_EQ(placed[record], texts[record]) << record;
    EXPECT_GE(room.heldBytes(), bytes);
    EXPECT_LE(room.heldBytes(), bytes + longRounded + (bytes - (std::size_t(1) << 20)) / 32 + 4096);
}
