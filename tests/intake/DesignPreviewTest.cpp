/*
 * Checks which picture stands for a design file: one found inside it, or an application icon drawn
 * on a canvas when it holds none. The fixtures go through designPreview() and then through the
 * narrower functions for a kept PNG, an embedded picture and the icon. Small broken files written
 * to a temporary folder show that damaged input gives no picture.
 */
#include "intake/DesignPreview.h"

#include "base/Files.h"
#include "intake/KnownExtensions.h"
#include "intake/SaveThumbnails.h"

#include <gtest/gtest.h>

#include <chrono>

namespace fs = std::filesystem;

namespace roza {
namespace {

const fs::path kDesign = fs::path(ROZA_TEST_DATA) / "design";

TEST(DesignPreviewTest, EachFixtureShowsWhatItHolds) {
    const std::pair<const char*, DesignPreview::Kind> cases[] = {{"poster.ai", DesignPreview::Kind::picture},
                                                                 {"logo.eps", DesignPreview::Kind::picture},
                                                                 {"screens.sketch", DesignPreview::Kind::picture},
                                                                 {"landing.fig", DesignPreview::Kind::picture},
                                                                 {"sketchbook.procreate", DesignPreview::Kind::picture},
                                                                 {"brochure.indd", DesignPreview::Kind::picture},
                                                                 {"old.fig", DesignPreview::Kind::icon},
                                                                 {"icons.afdesign", DesignPreview::Kind::icon},
                                                                 {"stored.afdesign", DesignPreview::Kind::picture}};
    for (const auto& [name, kind] : cases) {
        const fs::path file = kDesign / name;
        const DesignPreview preview = designPreview(file, KnownExtensions::fileExtension(name));
        EXPECT_EQ(preview.kind, kind) << name;
        EXPECT_TRUE(isPictureData(preview.data)) << name;
        // showsApplicationIcon() has to agree with the kind designPreview() chose for the same
        // file, or the two would tell different stories about one preview.
        EXPECT_EQ(showsApplicationIcon(file, KnownExtensions::fileExtension(name)), kind == DesignPreview::Kind::icon)
            << name;
    }
}

TEST(DesignPreviewTest, KeptPNGIsWholeAndTheIconIsPlacedOnItsCanvas) {
    const auto kept = affinityKeptPNG(kDesign / "stored.afdesign");
    ASSERT_TRUE(kept);
    EXPECT_EQ(Picture::pixelSizeOfData(*kept), (Picture::Size{320, 240}));
    EXPECT_FALSE(affinityKeptPNG(kDesign / "icons.afdesign"));
    EXPECT_FALSE(affinityKeptPNG(kDesign / "screens.sketch")); // not an Affinity file
    const auto icon = appIconPicture(kDesign / "old.fig");
    ASSERT_TRUE(icon);
    // Alpha has to be kept, because the checks below read a fourth band.
    const auto pixels = Picture::decodeData(*icon, {.keepAlpha = true});
    ASSERT_TRUE(pixels);
    EXPECT_EQ(pixels->width, 960);
    EXPECT_EQ(pixels->height, 720);
    EXPECT_EQ(pixels->pixel(100, 100)[3], 0);                          // outside the icon's square: clear
    EXPECT_EQ(pixels->pixel(480, 400)[3], 255);                        // the sheet
    EXPECT_EQ(pixels->pixel(480, 400)[0], pixels->pixel(480, 400)[2]); // grey, no colour of its own
}

TEST(DesignPreviewTest, ForgedPreviewsAreRefused) {
    const fs::path folder = fs::temp_directory_path() / "roza-design-forged";
    fs::create_directories(folder);
    // An EPS header that points past its end, and an Affinity file whose "PNG" is cut short.
    std::string eps("\xC5\xD0\xD3\xC6", 4);
    // Four opening bytes, six 32-bit fields and two closing bytes make 4 + 24 + 2 = 30 bytes, so a
    // start of 1000000 lies far outside the file.
    for (std::uint32_t value : {30u, 0u, 0u, 0u, 1000000u, 5000u})
        eps += std::string(reinterpret_cast<char*>(&value), 4);
    eps += "\xFF\xFF";
    writeReplacing(folder / "bad.eps", eps);
    EXPECT_FALSE(embeddedDesignPicture(folder / "bad.eps", ".eps"));
    // The length is given because the bytes begin with a zero, at which a plain string would end.
    // 4 + 8 + 4 + 4 = 20 bytes stop right after the name of the PNG's first chunk.
    writeReplacing(folder / "cut.afdesign", std::string("\x00\xFFKA\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 20));
    EXPECT_FALSE(affinityKeptPNG(folder / "cut.afdesign"));
    writeReplacing(folder / "html.sketch", "<html>");
    EXPECT_FALSE(embeddedDesignPicture(folder / "html.sketch", ".sketch"));
    fs::remove_all(folder);
}

TEST(DesignPreviewTest, NoSystemThumbnailAndNoWait) {
    const auto start = std::chrono::steady_clock::now();
    // This fixture holds no picture of its own, so nothing may come back, and the time limit
    // catches a call that waits for one.
    EXPECT_FALSE(finderThumbnail(kDesign / "icons.afdesign"));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
}

} // namespace
} // namespace roza
