/*
 * Reads family and style names from installed DejaVu fonts, and checks that a file with a font's
 * ending but no font inside, or no file at all, gives an empty result.
 */
#include "platform/FontFile.h"

#include "base/Digest.h"
#include "base/Files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace roza {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

// fonts-dejavu-core is one of the program's own packages.
const fs::path kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

TEST(FontFileTest, NamesFromTheNameTable) {
    const auto names = FontFile::readNames(kDejaVu);
    // Stops the test here when nothing was read, since the lines below dereference the result.
    ASSERT_TRUE(names);
    EXPECT_EQ(names->family, "DejaVu Sans");
    EXPECT_EQ(names->style, "Book");
    EXPECT_EQ(names->faceStyles, std::vector<std::string>{"Book"});
    const auto bold = FontFile::readNames(kDejaVu.parent_path() / "DejaVuSans-Bold.ttf");
    ASSERT_TRUE(bold);
    EXPECT_EQ(bold->style, "Bold");
}

TEST(FontFileTest, NotAFontGivesNothing) {
    const fs::path fake = fs::temp_directory_path() / ("roza-font-" + uuidString() + ".ttf");
    // The s suffix keeps the zero bytes: a string made from a plain literal would end at the first
    // one, leaving an empty file.
    writeReplacing(fake, std::string("\0\1\0\0garbage that claims to be a font"s));
    EXPECT_FALSE(FontFile::readNames(fake));
    fs::remove(fake);
    EXPECT_FALSE(FontFile::readNames("/no/such/font.otf"));
}

} // namespace
} // namespace roza
