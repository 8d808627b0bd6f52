#include "platform/JpegReader.h"

#include <gtest/gtest.h>

#include <string>

namespace roza {
namespace {

// An EXIF block whose first directory holds one entry: `tag` of `type`, `count` values, `value`.
std::string exif(bool little, std::uint16_t tag, std::uint16_t type, std::uint32_t count, std::uint16_t value,
                 std::uint32_t directory = 8) {
    auto u16 = [&](std::uint16_t v) {
        return little ? std::string{char(v & 0xFF), char(v >> 8)} : std::string{char(v >> 8), char(v & 0xFF)};
    };
    auto u32 = [&](std::uint32_t v) {
        return little ? u16(std::uint16_t(v & 0xFFFF)) + u16(std::uint16_t(v >> 16))
                      : u16(std::uint16_t(v >> 16)) + u16(std::uint16_t(v & 0xFFFF));
    };
    return std::string("Exif\0\0", 6) + (little ? "II" : "MM") + u16(42) + u32(directory) + u16(1) + u16(tag) +
           u16(type) + u32(count) + u16(value) + u16(0) + u32(0);
}

TEST(JpegReader, ExifOrientationReadsOnlyWhatIsThere) {
    struct Case {
        std::string segment;
        int orientation;
    };
    const std::string whole = exif(true, 0x0112, 3, 1, 6);
    for (const Case& c : std::vector<Case>{
             {whole, 6},
             {exif(false, 0x0112, 3, 1, 8), 8},
             {exif(true, 0x0112, 3, 1, 9), 1},        // no such orientation
             {exif(true, 0x0112, 3, 1, 0), 1},        // nor this
             {exif(true, 0x0112, 4, 1, 6), 1},        // not a short
             {exif(true, 0x0112, 3, 0, 6), 1},        // no value
             {exif(true, 0x0110, 3, 1, 6), 1},        // another tag
             {exif(true, 0x0112, 3, 1, 6, 4000), 1},  // a directory past the end
             {exif(true, 0x0112, 3, 1, 6, 2), 1},     // a directory inside the header
             {whole.substr(0, whole.size() - 10), 1}, // cut inside the entry
             {whole.substr(0, 10), 1},
             {"Exif", 1},
             {"", 1},
             {"JFIF" + whole.substr(4), 1},
             {std::string(whole).replace(6, 2, "IM"), 1},
         })
        EXPECT_EQ(JpegReader::exifOrientation(c.segment), c.orientation) << c.segment.size();
    // A directory that claims more entries than the block holds stops at the block's end.
    std::string many = whole;
    many[6 + 8] = char(0xFF);
    many[6 + 9] = char(0xFF);
    EXPECT_EQ(JpegReader::exifOrientation(many), 6);
    std::string none = exif(true, 0x0110, 3, 1, 6);
    none[6 + 8] = char(0xFF);
    EXPECT_EQ(JpegReader::exifOrientation(none), 1);
}

TEST(JpegReader, TheShrinkIsTheLargestHalvingStillCoveringTheFittedSize) {
    struct Case {
        Picture::Size size;
        int width, height, shrink;
    };
    for (const Case& c :
         {Case{{4000, 3000}, 1920, 1440, 2}, Case{{4000, 3000}, 1920, 1920, 2}, Case{{4000, 3000}, 2100, 1600, 1},
          Case{{4000, 3000}, 2100, 1500, 2}, Case{{4000, 3000}, 500, 375, 8}, Case{{4000, 3000}, 100, 100, 8},
          Case{{4000, 3000}, 1000, 750, 4}, Case{{300, 200}, 1920, 1440, 1}, Case{{4000, 3000}, 0, 1440, 1}})
        EXPECT_EQ(JpegReader::shrinkFor(c.size, c.width, c.height), c.shrink)
            << c.size.width << "×" << c.size.height << " in " << c.width << "×" << c.height;
}

} // namespace
} // namespace roza
