/*
 * Checks the plain rules behind a quick look with tables of cases: the size of its card, what it
 * shows for an item and what a key does. The rules are called as functions on values, with no
 * window or files. Where several conditions hold at once, the tables also fix which one wins.
 */
#include "UI/FullView/plain/QuickLookRules.h"

#include <gtest/gtest.h>

namespace roza {
namespace {

using namespace QuickLookRules;

TEST(QuickLookRulesTest, FitsTheCardInTheWindowWithoutEnlarging) {
    struct Case {
        Size window, natural, expected;
    };
    // For the first case the box is 0.96 × 1440 = 1382.4 wide and 0.8 × 900 = 720 high. Of the
    // scales 0.3456 and 0.24 the smaller holds, which gives 960 × 720. Results are rounded to
    // whole points, so a height of 0.33 becomes 0 in the case of the very flat picture.
    const Case cases[] = {
        {{1440, 900}, {4000, 3000}, {960, 720}},   {{2000, 1000}, {300, 200}, {300, 200}}, // stays
        {{348, 250}, {300, 200}, {300, 200}},      // the smallest window it stays in
        {{3000, 2000}, {8000, 1000}, {1400, 175}}, // the 1400 cap beyond 1458.3
        {{1458, 900}, {8000, 1000}, {1400, 175}},  // 0.96 × 1458 is 1399.68: the window's share holds
        {{1459, 900}, {8000, 1000}, {1400, 175}},  {{1440, 900}, {10, 10}, {10, 10}}, // never enlarged
        {{1440, 900}, {1382.4 * 3, 1}, {1382, 0}}, {{20, 20}, {100, 100}, {1, 1}},    // the box is at least 1 point
    };
    for (const Case& c : cases) {
        const Size got = fitted(c.window, c.natural);
        EXPECT_EQ(got, c.expected) << c.window.width << "×" << c.window.height << " with " << c.natural.width << "×"
                                   << c.natural.height << " gave " << got.width << "×" << got.height;
    }
    // Compared with a small tolerance because 0.96 has no exact binary form. The last check can be
    // exact, as it repeats the same product.
    EXPECT_DOUBLE_EQ(box({1440, 900}).width, 1382.4);
    EXPECT_EQ(box({1440, 900}).height, 720);
    // 0.96 × 2000 is 1920, so the cap of 1400 holds for the width, while the height is still 0.8
    // of the window.
    EXPECT_EQ(box({2000, 1000}), (Size{1400, 800}));
    EXPECT_EQ(box({1458, 900}).width, 0.96 * 1458);
}

TEST(QuickLookRulesTest, ChoosesTheContentByKind) {
    using S = FileHere::State;
    auto item = [](std::string kind) {
        LibraryItem each;
        each.kind = std::move(kind);
        return each;
    };
    // Carries an error as well, to show that a running conversion hides the error of an earlier
    // one.
    LibraryItem converting = item("video");
    converting.converting = true;
    converting.makeRare().convertError = "broken";
    LibraryItem failed = item("video");
    failed.makeRare().convertError = "broken";
    // Known as moving by its format alone, as animated is not set. The next item is the reverse:
    // the flag without a format.
    LibraryItem gif = item("image");
    gif.format = "gif";
    LibraryItem animated = item("image");
    animated.animated = true;
    LibraryItem cover = item("link");
    cover.makeRare().previewImage = "cover.jpg";
    // coverListed is passed in beside the item, so a link can name a cover and still show its
    // title when that cover is not listed.
    struct Case {
        const char* name;
        LibraryItem item;
        S state;
        bool coverListed;
        Shown expected;
    };
    // For a video, converting comes before failed and both before the file's state. Only a video
    // needs its file here to avoid a message: a picture in the cloud is still shown as a picture,
    // and an icon is shown even when its file is absent.
    const Case cases[] = {
        {"converting video in the cloud", converting, S::inCloud, false, {Content::message, "Converting video…"}},
        {"failed video", failed, S::here, false, {Content::message, "This video can't play here"}},
        {"video in the cloud", item("video"), S::inCloud, false, {Content::message, "Not here yet"}},
        {"absent video", item("video"), S::absent, false, {Content::message, "Not here yet"}},
        {"video here", item("video"), S::here, false, {Content::video, {}}},
        {"picture", item("image"), S::here, false, {Content::picture, {}}},
        {"GIF in small letters", gif, S::here, false, {Content::movingPicture, {}}},
        {"GIF in the cloud shows still", gif, S::inCloud, false, {Content::picture, {}}},
        {"animated picture", animated, S::here, false, {Content::movingPicture, {}}},
        {"link with a listed cover", cover, S::here, true, {Content::linkCover, {}}},
        {"link whose cover is not listed", cover, S::here, false, {Content::linkTitle, {}}},
        {"link without a cover", item("link"), S::here, true, {Content::linkTitle, {}}},
        {"icon", item("icon"), S::absent, false, {Content::icon, {}}},
        {"font", item("font"), S::here, false, {}},
        {"unknown kind", item("sketch"), S::here, false, {}},
    };
    for (const Case& c : cases) EXPECT_EQ(shown(c.item, true, c.state, c.coverListed), c.expected) << c.name;
    // The default Shown is also what a font or an unknown kind gives, so it stands for no content
    // at all.
    EXPECT_EQ(shown(item("image"), false, S::here, false), Shown{}) << "no reading, no content";
}

TEST(QuickLookRulesTest, KeysInBothModes) {
    using A = KeyAction;
    // shows tells whether a look is open, pinned whether it stays open until closed, and command
    // whether the Command key is held.
    struct Case {
        bool shows, pinned, command;
        Key key;
        A expected;
    };
    // The conditions are read in order. With no look open every key passes, even if pinned is set;
    // then Command passes in both modes. A pinned look uses its own keys and swallows the rest. A
    // hover look closes on any key, and only space and escape are kept from the grid.
    const Case cases[] = {
        {false, true, false, Key::space, A::pass},
        {true, true, true, Key::other, A::pass}, // Command-C reaches the menu, the look stays
        {true, false, true, Key::escape, A::pass},
        {true, true, false, Key::other, A::swallow}, // A in a pinned look does nothing
        {true, true, false, Key::space, A::playOrClose},
        {true, true, false, Key::escape, A::closeToGrid},
        {true, true, false, Key::right, A::stepForward},
        {true, true, false, Key::left, A::stepBackward},
        {true, false, false, Key::other, A::closeAndPass}, // A in a hover look closes it and reaches the grid
        {true, false, false, Key::right, A::closeAndPass},
        {true, false, false, Key::space, A::closeAndSwallow},
        {true, false, false, Key::escape, A::closeAndSwallow},
    };
    // The flags and the key are printed on failure because the cases carry no names.
    for (const Case& c : cases)
        EXPECT_EQ(keyAction(c.shows, c.pinned, c.command, c.key), c.expected)
            << c.shows << c.pinned << c.command << int(c.key);
}

} // namespace
} // namespace roza
