/*
 * Checks that PropertyList::unsignedMember finds an unsigned number under a key in binary and XML
 * property lists, and yields an empty optional for anything else. Binary input is spelled as hex
 * and turned into bytes by fromHex. One test goes through well-formed lists and the limits of the
 * number; the other takes a list that reads correctly and spoils it, one byte or one cut at a
 * time.
 */
#include "base/PropertyList.h"

#include <gtest/gtest.h>

#include <string>

using namespace roza;

namespace {

// Two digits make one byte, so "62" becomes 'b'. An odd last digit is dropped silently, and
// std::stoi throws on a pair that holds no number. Adjacent literals are joined before the call,
// so a line may break in the middle of a pair.
std::string fromHex(std::string_view hex) {
    std::string bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes.push_back(static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
    return bytes;
}

// At 16 characters the key is too long for the length to fit in the marker's low four bits, where
// 15 means that an integer follows. The binary cases therefore hold it as 5f, then 10 10 (a
// one-byte integer, 16), then the text.
constexpr std::string_view kKey = "NSURLFileSizeKey";

} // namespace

// The binary lists were written by another program's encoder (Python's plistlib).
TEST(PropertyList, aNumberIsReadFromEitherForm) {
    // The expected values mark the edges of 64 bits: 2^64 - 1 is still read from a sixteen-byte
    // integer, while 18446744073709551616, one more, is refused in XML. A negative number or a
    // text under the right key gives nullopt, not 0.
    struct Case {
        const char* what;
        std::string list;
        std::optional<std::uint64_t> expected;
    } cases[] = {
        {"binary, beside a name",
         fromHex("62706c6973743030d2010203045c4e5355524c4e616d654b65795f10104e5355524c46696c6553697a654b657955622e706e"
                 "671005080d1a2d33000000000000010100000000000000050000000000000000000000000000003"
                 "5"),
         5},
        {"binary, 2^60 in eight bytes",
         fromHex("62706c6973743030d101025f10104e5355524c46696c6553697a654b6579131000000000000000080b1e000000000000010"
                 "1000000000000000300000000000000000000000000000027"),
         std::uint64_t{1} << 60},
        {"binary, the largest in sixteen bytes",
         fromHex("62706c6973743030d101025f10104e5355524c46696c6553697a654b6579140000000000000000ffffffffffffffff080b"
                 "1e000000000000010100000000000000030000000000000000000000000000002f"),
         ~std::uint64_t{0}},
        {"binary, after a long key and a UTF-16 key",
         fromHex("62706c6973743030d2010203046600c4004e005300550052004c5f10104e5355524c46696c6553697a654b657910011205"
                 "f5e100080d1a2d2f0000000000000101000000000000000500000000000000000000000000000034"),
         100000000},
        {"binary, a negative number",
         fromHex("62706c6973743030d101025f10104e5355524c46696c6553697a654b657913fffffffffffffffd080b1e000000000000010"
                 "1000000000000000300000000000000000000000000000027"),
         std::nullopt},
        {"binary, a text under the key",
         fromHex("62706c6973743030d101025f10104e5355524c46696c6553697a654b65795135080b1e00000000000001010000000000000"
                 "00300000000000000000000000000000020"),
         std::nullopt},
        {"binary, a list instead of a dictionary",
         fromHex("62706c6973743030a201025f10104e5355524c46696c6553697a654b65791005080b1e00000000000001010000000000000"
                 "00300000000000000000000000000000020"),
         std::nullopt},
        {"XML", "<plist version=\"1.0\"><dict>\n\t<key>NSURLFileSizeKey</key>\n\t<integer>4</integer>\n</dict></plist>",
         4},
        {"XML, too large", "<dict><key>NSURLFileSizeKey</key><integer>18446744073709551616</integer></dict>",
         std::nullopt},
        {"XML, no such key", "<dict><key>NSURLNameKey</key><integer>4</integer></dict>", std::nullopt},
        {"nothing", "", std::nullopt},
        {"the magic alone", "bplist00", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(PropertyList::unsignedMember(c.list, kKey), c.expected) << c.what;
}

TEST(PropertyList, aDamagedBinaryListReadsAsNothingAndNeverOutsideItsBytes) {
    const std::string whole =
        fromHex("62706c6973743030d2010203045c4e5355524c4e616d654b65795f10104e5355524c46696c6553697a654b657955622e706e"
                "671005080d1a2d33000000000000010100000000000000050000000000000000000000000000003"
                "5");
    // The untouched list must give 5 first; otherwise the empty results below could come from a
    // bad sample instead of the damage.
    ASSERT_EQ(PropertyList::unsignedMember(whole, kKey), 5u);
    // A binary list ends in a 32-byte trailer. The list has 90 bytes, so it starts at 58, right
    // after the five one-byte offsets at 53 to 57.
    const std::size_t trailer = whole.size() - 32;
    // One byte to overwrite. Trailer numbers are big-endian, so changing the last byte of a field
    // is enough: at trailer + 23 the top object becomes 5, though the five objects are numbered 0
    // to 4. At byte 8, d2 becomes df, which promises an integer holding the count, but the next
    // byte, 01, is no integer marker.
    struct Damage {
        const char* what;
        std::size_t at;
        char value;
    } damages[] = {
        {"more objects than the table holds", trailer + 15, '\x7f'},
        {"a top object past the last", trailer + 23, '\x05'},
        {"an offset table past the end", trailer + 31, '\x7f'},
        {"an offset table inside the magic", trailer + 31, '\x02'},
        {"references wider than eight bytes", trailer + 7, '\x09'},
        {"an object offset past the table", trailer - 5, '\x7f'},
        {"a dictionary whose count is no number", 8, '\xdf'},
    };
    for (const auto& damage : damages) {
        // A fresh copy for each case, so damages never add up and a failure points to one byte.
        std::string damaged = whole;
        damaged[damage.at] = damage.value;
        EXPECT_FALSE(PropertyList::unsignedMember(damaged, kKey)) << damage.what;
    }
    // Tries each shorter length, from empty to one byte short. The trailer is found from the end,
    // so even the smallest cut shifts its fields.
    for (std::size_t at = 0; at < whole.size(); ++at)
        EXPECT_FALSE(PropertyList::unsignedMember(std::string_view(whole).substr(0, at), kKey)) << "cut at " << at;
}
