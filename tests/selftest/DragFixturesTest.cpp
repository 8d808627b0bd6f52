/*
 * Checks the helpers for drag tests: libraries on disk, thumbnail readiness, picking items by
 * title, drag payloads and colour rounding. The library test makes each folder, queries it and
 * removes it again. The thumbnail test drives a real ShelfModel through a drawing service whose
 * callbacks the test holds and answers itself.
 */
#include "selftest/DragFixtures.h"

#include "selftest/ColourIn.h"
#include "selftest/Fixtures.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

namespace roza::SelfTest {
namespace {

namespace fs = std::filesystem;

TEST(DragFixturesTest, AnItemIsLackingFromAnEmptyLibraryAndFromTheFixtureOnlyWhenItIsNotThere) {
    const fs::path empty = makeTempLibrary("lacks");
    EXPECT_TRUE(libraryLacksItem(empty, "a1d1"));
    removeQuietly(empty);

    // The copy may come back empty, so it is checked before it is dereferenced. The id a1d1,
    // lacking from the empty library above, is present in this one.
    const auto edge = copyEdgeLibrary("lacks");
    ASSERT_TRUE(edge);
    EXPECT_FALSE(libraryLacksItem(*edge, "a1d1"));
    EXPECT_TRUE(libraryLacksItem(*edge, "no-such-item"));
    removeEdgeLibrary(*edge);
}

TEST(DragFixturesTest, ThumbsAreAllDrawnWhenNothingIsStagedAndOnlyOnceEveryPictureHasOne) {
    // Callbacks are kept here instead of being called at once, so the test decides when a picture
    // is finished and can look at the model in between.
    std::vector<std::function<void(std::shared_ptr<const Picture::Pixels>)>> drawing;
    ShelfModel::Services services;
    services.holding = [](bool) {};
    services.drawThumb = [&](const std::string&, std::function<void(std::shared_ptr<const Picture::Pixels>)> done) {
        drawing.push_back(std::move(done));
    };
    ShelfModel model(std::move(services));
    EXPECT_TRUE(allThumbsDrawn(model));

    ShelfDrop drop;
    drop.paths = {"/desk/a.png", "/desk/b.png"};
    model.takeDrop(drop);
    ASSERT_EQ(model.staged().size(), 2u);
    EXPECT_FALSE(allThumbsDrawn(model));
    const auto pixels = std::make_shared<const Picture::Pixels>();
    // The model draws one picture at a time, asking for the next when one is answered.
    for (std::size_t answered = 0; answered < 2; ++answered) {
        ASSERT_EQ(drawing.size(), answered + 1);
        // With two pictures staged this is checked before either answer and again after the first,
        // so one finished thumbnail out of two must still count as not all drawn.
        EXPECT_FALSE(allThumbsDrawn(model)) << answered;
        drawing.back()(pixels);
    }
    EXPECT_TRUE(allThumbsDrawn(model));
}

TEST(DragFixturesTest, SavedABKeepsTheItemsTitledAOrBInTheirOrder) {
    std::vector<LibraryItem> items(5);
    // The title "ab" shows that a title must match whole. Indexes 0, 2 and 4 remain, with both
    // items titled "b" kept, which is why the ends are i0 and i4.
    const char* titles[] = {"b", "c", "a", "ab", "b"};
    for (std::size_t k = 0; k < items.size(); ++k) {
        items[k].id = "i" + std::to_string(k);
        items[k].title = titles[k];
    }
    const std::vector<LibraryItem> ab = savedAB(items);
    EXPECT_EQ(titlesOf(ab), (std::vector<std::string>{"b", "a", "b"}));
    EXPECT_EQ(ab.front().id, "i0");
    EXPECT_EQ(ab.back().id, "i4");
    EXPECT_TRUE(savedAB({}).empty());
}

TEST(DragFixturesTest, DragReadsCarryOnlyWhatTheyAreGiven) {
    const DropRead files = fileDragRead({"/desk/a.png", "/desk/b.png"});
    EXPECT_EQ(files.paths, (std::vector<std::string>{"/desk/a.png", "/desk/b.png"}));
    EXPECT_TRUE(files.uris.empty());
    EXPECT_FALSE(files.url || files.html || files.text || files.rozaIds);

    const DropRead address = uriDragRead("https://example.com/a");
    EXPECT_EQ(address.uris, std::vector<std::string>{"https://example.com/a"});
    EXPECT_TRUE(address.paths.empty() && address.types.empty());
    EXPECT_FALSE(address.url || address.html || address.text || address.rozaIds);
}

TEST(DragFixturesTest, ComponentsAreRoundedToThreeDecimalsHalvesAwayFromZero) {
    // 0.0625 is exact in binary, so it is a true half at the third decimal and becomes 0.063,
    // while 0.9996 rounds up to 1. In the dark colour below, 0.80049 falls short of 0.8005 and
    // drops to 0.8.
    EXPECT_EQ(rgba(SRGB{0.1234, 0.0625, 0.9996, 0.12}), (std::array<double, 4>{0.123, 0.063, 1, 0.12}));
    const ColourToken token(SRGB{0.2, 0.4, 0.6, 1}, SRGB{0.80049, 0.6, 0.4, 0.5});
    EXPECT_EQ(colourIn(token, Appearance::dark), (std::array<double, 4>{0.8, 0.6, 0.4, 0.5}));
    EXPECT_EQ(colourIn(token, Appearance::light), rgba(token.light()));
}

} // namespace
} // namespace roza::SelfTest
