/*
 * Checks how a name is cut down to its extension and how that extension leads to a kind.
 * Extensions come out in lower case with their dot, but are accepted with or without it and in
 * capitals.
 */
#include "intake/KnownExtensions.h"

#include <gtest/gtest.h>

namespace roza {
namespace {

TEST(KnownExtensionsTest, FileExtension) {
    // The last dot decides, so "b.tar.Gz" gives ".gz". A dot that starts or ends the name, or
    // belongs to a folder, gives none.
    const std::pair<const char*, const char*> cases[] = {
        {"a.JPG", ".jpg"}, {"/x/y/b.tar.Gz", ".gz"},    {".hidden", ""}, {"noext", ""}, {"dir.d/file", ""},
        {"trailing.", ""}, {"/a/b/Shot 1.PNG", ".png"}, {"", ""}};
    for (const auto& [name, extension] : cases) EXPECT_EQ(KnownExtensions::fileExtension(name), extension) << name;
}

TEST(KnownExtensionsTest, KindsByExtension) {
    // Asking for "icon" does not change a PNG, which stays an image. An empty kind means the
    // extension is not known.
    const std::tuple<const char*, const char*, const char*> cases[] = {
        {"png", "", "image"},      {".PSD", "", "image"}, {".procreate", "", "image"},
        {".otf", "", "font"},      {"woff2", "", "font"}, {".mkv", "", "video"},
        {".MOV", "", "video"},     {".svg", "", "icon"},  {".svg", "icon", "icon"},
        {".png", "icon", "image"}, {".txt", "", ""},      {"", "", ""}};
    for (const auto& [extension, override, kind] : cases)
        EXPECT_EQ(KnownExtensions::kindFor(extension, override), kind) << extension << " " << override;
    EXPECT_TRUE(isKnownMediaExtension("TTF"));
    EXPECT_TRUE(isKnownMediaExtension(".svg"));
    EXPECT_FALSE(isKnownMediaExtension(".txt"));
    EXPECT_FALSE(KnownExtensions::isPictureOrVideo(".ttf"));
    EXPECT_TRUE(KnownExtensions::isDesignFile(".AFDESIGN"));
    EXPECT_FALSE(KnownExtensions::isDesignFile(".png"));
}

} // namespace
} // namespace roza
