#include "intake/PaletteReader.h"

#include "base/Calendar.h"
#include "base/Files.h"
#include "library/LibraryQuery.h"
#include "library/TempLibrary.h"

#include <gtest/gtest.h>

#include <functional>

using namespace roza;

namespace {

struct RGB {
    int r, g, b;
};

// A picture of w × h pixels whose colour the function gives for each (x, y).
struct Drawn {
    Picture::Pixels pixels;
    Drawn(int w, int h, const std::function<RGB(int, int)>& colour, const std::function<int(int, int)>& alpha = {}) {
        pixels.width = w;
        pixels.height = h;
        pixels.bands = alpha ? 4 : 3;
        pixels.data.resize(static_cast<std::size_t>(w * h * pixels.bands));
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const RGB c = colour(x, y);
                std::uint8_t* p = &pixels.data[static_cast<std::size_t>((y * w + x) * pixels.bands)];
                p[0] = static_cast<std::uint8_t>(c.r);
                p[1] = static_cast<std::uint8_t>(c.g);
                p[2] = static_cast<std::uint8_t>(c.b);
                if (alpha) p[3] = static_cast<std::uint8_t>(alpha(x, y));
            }
    }
    std::vector<std::string> palette() const { return PaletteReader::paletteOf(pixels); }
};

} // namespace

TEST(PaletteReader, sizesFitTheBoxUpOrDown) {
    struct Case {
        int w, h, box;
        PaletteReader::Size fitted;
    } cases[] = {
        {40, 30, 48, {48, 36}}, {300, 2000, 48, {7, 48}}, {48, 48, 48, {48, 48}},
        {5000, 2, 48, {48, 1}}, {1, 1, 256, {256, 256}},  {3, 1000, 256, {1, 256}},
    };
    for (const Case& c : cases) EXPECT_EQ(PaletteReader::fitSize(c.w, c.h, c.box), c.fitted) << c.w << "x" << c.h;
}

TEST(PaletteReader, nearestSourceSamplesPixelCentres) {
    EXPECT_EQ(PaletteReader::nearestSource(0, 300, 7), 21);
    EXPECT_EQ(PaletteReader::nearestSource(6, 300, 7), 278);
    EXPECT_EQ(PaletteReader::nearestSource(47, 48, 48), 47);
    // Scaling up never reaches past the last pixel.
    for (int i = 0; i < 256; ++i) EXPECT_LT(PaletteReader::nearestSource(i, 3, 256), 3);
}

TEST(PaletteReader, aSolidPictureHasOneColour) {
    EXPECT_EQ(Drawn(37, 23, [](int, int) { return RGB{12, 200, 99}; }).palette(), std::vector<std::string>{"#0cc863"});
    EXPECT_EQ(Drawn(1, 1, [](int, int) { return RGB{0, 0, 0}; }).palette(), std::vector<std::string>{"#000000"});
}

TEST(PaletteReader, twoColoursComeLargestFirst) {
    // Three quarters blue on top, a quarter yellow below.
    const Drawn picture(64, 64, [](int, int y) { return y < 48 ? RGB{20, 40, 220} : RGB{240, 220, 10}; });
    EXPECT_EQ(picture.palette(), (std::vector<std::string>{"#1428dc", "#f0dc0a"}));
}

TEST(PaletteReader, nearShadesAreOneColour) {
    // Noise of a few levels on two colours still gives two colours, each the larger shade.
    const Drawn picture(90, 90, [](int x, int y) {
        const int jitter = (x * 7 + y * 13) % 9;
        return x < 60 ? RGB{200 + jitter, 30, 30} : RGB{30, 30, 200 + jitter};
    });
    const auto palette = picture.palette();
    ASSERT_EQ(palette.size(), 2u);
    EXPECT_EQ(palette[0].substr(0, 2), "#c");
    EXPECT_EQ(palette[1].substr(5, 2).front(), 'c');
}

TEST(PaletteReader, aGradientGivesStepsAlongIt) {
    // Red to yellow from left to right: red, orange and yellow, each step well apart from the last.
    const Drawn warm(300, 100, [](int x, int) { return RGB{255, x * 255 / 299, 0}; });
    EXPECT_EQ(warm.palette(), (std::vector<std::string>{"#ff0700", "#ff6700", "#ffc700"}));
    // Black to white: four steps from the dark end.
    const Drawn greys(300, 100, [](int x, int) { return RGB{x * 255 / 299, x * 255 / 299, x * 255 / 299}; });
    EXPECT_EQ(greys.palette(), (std::vector<std::string>{"#070707", "#474747", "#878787", "#c7c7c7"}));
}

TEST(PaletteReader, aThinVividLineIsTheAccent) {
    // Four greys in vertical stripes and a two-pixel green line that the coarse sampling misses.
    const Drawn picture(600, 300, [](int x, int) {
        if (x == 401 || x == 402) return RGB{30, 200, 60};
        if (x < 200) return RGB{250, 250, 250};
        if (x < 350) return RGB{20, 20, 20};
        if (x < 480) return RGB{120, 120, 120};
        return RGB{180, 180, 180};
    });
    EXPECT_EQ(picture.palette(), (std::vector<std::string>{"#fafafa", "#141414", "#787878", "#1ec83c"}));
}

TEST(PaletteReader, noAccentWhenItsHueIsShownOrItIsDullOrTiny) {
    const auto stripes = [](RGB line, int lineWidth) {
        return Drawn(500, 200, [=](int x, int) {
            if (x >= 300 && x < 300 + lineWidth) return line;
            if (x < 150) return RGB{20, 60, 200};
            if (x < 260) return RGB{240, 240, 240};
            return RGB{50, 50, 50};
        });
    };
    // A bright blue beside a shown blue, a dull slate line, and a one-pixel red line are no accents.
    EXPECT_EQ(stripes({40, 140, 255}, 4).palette().size(), 3u);
    EXPECT_EQ(stripes({112, 128, 144}, 4).palette().size(), 3u);
    EXPECT_EQ(stripes({250, 20, 20}, 1).palette().size(), 3u);
    // The same red four pixels wide is one.
    EXPECT_EQ(stripes({250, 20, 20}, 4).palette().back(), "#fa1414");
}

TEST(PaletteReader, transparentPixelsDoNotCount) {
    const Drawn half(
        40, 40,
        [](int, int) {
            return RGB{255, 0, 0};
        },
        [](int x, int) { return x < 20 ? 0 : 255; });
    EXPECT_EQ(half.palette(), std::vector<std::string>{"#ff0000"});
    const Drawn clear(
        40, 40,
        [](int, int) {
            return RGB{255, 0, 0};
        },
        [](int, int) { return 0; });
    EXPECT_TRUE(clear.palette().empty());
    EXPECT_TRUE(PaletteReader::paletteOf({}).empty());
}

TEST(PaletteReader, aPictureFileIsReadByItsContent) {
    TempLibrary folder;
    const Drawn picture(50, 20, [](int x, int) { return x < 25 ? RGB{0, 90, 200} : RGB{250, 250, 250}; });
    writeReplacing(folder.root / "named.jpg", *Picture::encodePNG(picture.pixels));
    EXPECT_EQ(PaletteReader::read(folder.root / "named.jpg"), (std::vector<std::string>{"#005ac8", "#fafafa"}));
    writeReplacing(folder.root / "not.png", "<html>");
    EXPECT_TRUE(PaletteReader::read(folder.root / "not.png").empty());
    EXPECT_TRUE(PaletteReader::read(folder.root / "missing.png").empty());
}

// A red-orange poster: a cream ground, an orange band and, nearly as large, a red-orange one (hue 8,
// red by its colour word) with a line of black type. The red-orange stands less than the main
// colours' distance from the orange, yet names another colour: it is a main colour of its own, and a
// search for "Red" finds the poster. A thin red-orange rule on an orange poster is its accent.
TEST(PaletteReader, aRedOrangeBesideAnOrangeIsARedToSearchBy) {
    const Drawn poster(300, 450, [](int x, int y) {
        if (y >= 370 && y < 390 && x >= 30 && x < 230) return RGB{17, 17, 17};
        if (y < 150) return RGB{242, 140, 40};
        if (y < 280) return RGB{232, 69, 44};
        return RGB{243, 235, 221};
    });
    const std::vector<std::string> palette = poster.palette();
    EXPECT_EQ(palette, (std::vector<std::string>{"#f28c28", "#f3ebdd", "#e8452c", "#111111"}));
    LibraryItem item;
    item.id = "poster";
    item.kind = "image";
    item.title = "Poster";
    item.palette = palette;
    LibraryFilter red;
    red.query = "Red";
    const LibraryQuery query({item}, "en-US");
    EXPECT_EQ(query.run(LibraryScope::all, red, LibrarySort::newest, {}, {}, {}, 0, Calendar::current()).size(), 1u);

    const Drawn ruled(600, 300, [](int x, int y) {
        if (y >= 100 && y < 102 && x >= 100 && x < 500) return RGB{232, 69, 44};
        return RGB{247, 148, 29};
    });
    EXPECT_EQ(ruled.palette(), (std::vector<std::string>{"#f7941d", "#e8452c"}));
}
