/*
 * Pins the rules that decide what the notch pill says, how wide it is, which outline it takes and
 * where its window hangs. Each test calls the NotchRules functions or NotchMessage methods
 * directly with fixed inputs, so no window, clock or preference store is involved and the tests
 * can run in any order. The larger tables loop over rows of inputs with the exact result expected.
 * Only the picture lookup touches the disk, in a temporary folder of its own, and the hanging and
 * anchor tests share two constant screens.
 */
#include "UI/Notch/plain/NotchRules.h"

#include "base/Digest.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace roza {
namespace {

TEST(NotchRulesTest, PillWidthIsTheContentPaddedRoundedUpAndHeldWithin220And356) {
    struct Case {
        NotchShape shape;
        double content;
        double width;
    };
    // The glass shape adds 24 to the content and the notch and box add 32, then a fraction rounds
    // up: 236.2 + 24 = 260.2 gives 261, and 200.2 + 32 = 232.2 gives 233. Glass at 196 lands
    // exactly on the 220 floor. Glass stops at 354, which is 330 + 24, while a notch with 330
    // would reach 362 and is held at 356.
    const Case cases[] = {
        {NotchShape::glass, 0, 220},     {NotchShape::glass, 100, 220},   {NotchShape::glass, 196, 220},
        {NotchShape::glass, 236, 260},   {NotchShape::glass, 236.2, 261}, {NotchShape::notch, 236, 268},
        {NotchShape::notch, 200.2, 233}, {NotchShape::glass, 298, 322},   {NotchShape::glass, 330, 354},
        {NotchShape::glass, 481, 354},   {NotchShape::notch, 330, 356},   {NotchShape::notch, 481, 356},
        {NotchShape::box, 236, 268},
    };
    for (const Case& c : cases)
        EXPECT_EQ(NotchRules::pillSize(c.shape, c.content), c.width)
            << notchShapeName(c.shape) << " with content " << c.content;
}

TEST(NotchRulesTest, TheSecondLineSaysWhereTheItemWent) {
    struct Case {
        std::string kind;
        std::optional<std::string> board;
        std::string line;
    };
    // The rows run in order of precedence: a board with a name, then the four kinds that have a
    // line of their own, then the general line. An image has no line of its own, so without a
    // board it takes the general one.
    const Case cases[] = {
        {"image", std::string("Posters"), "Added to Posters"},
        {"font", std::string("Type"), "Added to Type"}, // the board wins whatever the kind
        {"image", std::string(""), "Added to Roza"},    // an empty board is none
        {"image", std::nullopt, "Added to Roza"},
        {"link", std::nullopt, "Link added"},
        {"font", std::nullopt, "Font added"},
        {"icon", std::nullopt, "Icon added"},
        {"video", std::nullopt, "Video added"},
        {"Video", std::nullopt, "Added to Roza"}, // kinds compare exactly
        {"design", std::nullopt, "Added to Roza"},
    };
    for (const Case& c : cases) EXPECT_EQ(NotchRules::savedLine(c.kind, c.board), c.line) << c.kind;
}

TEST(NotchRulesTest, EmptyTitlesHaveTheirStandIns) {
    LibraryItem item;
    EXPECT_EQ(NotchRules::savedTitle(item), "Saved to Roza");
    item.title = "Poster";
    EXPECT_EQ(NotchRules::savedTitle(item), "Poster");
    EXPECT_EQ(NotchRules::noticeTitle(""), "Done");
    EXPECT_EQ(NotchRules::noticeTitle("Nothing to paste"), "Nothing to paste");
}

// Alerts default to on: a missing value or one of the wrong type, such as the text "false" or the
// number 0, leaves them on. The first argument is an override that beats the stored value in both
// directions when it is set.
TEST(NotchRulesTest, OnlyAStoredFalseTurnsAlertsOff) {
    EXPECT_TRUE(NotchRules::alertsOn(std::nullopt, JSONValue::null()));
    EXPECT_TRUE(NotchRules::alertsOn(std::nullopt, JSONValue::boolean(true)));
    EXPECT_TRUE(NotchRules::alertsOn(std::nullopt, JSONValue::string("false")));
    EXPECT_TRUE(NotchRules::alertsOn(std::nullopt, JSONValue::number(0)));
    EXPECT_FALSE(NotchRules::alertsOn(std::nullopt, JSONValue::boolean(false)));
    EXPECT_TRUE(NotchRules::alertsOn(true, JSONValue::boolean(false)));
    EXPECT_FALSE(NotchRules::alertsOn(false, JSONValue::null()));
}

TEST(NotchRulesTest, OnlyAChosenGlassStaysGlass) {
    using Kind = NotchMessage::Kind;
    // A stored value that is not text falls back to "auto", so a damaged preference still yields a
    // usable name.
    EXPECT_EQ(NotchRules::shapePreference(JSONValue::null()), "auto");
    EXPECT_EQ(NotchRules::shapePreference(JSONValue::boolean(true)), "auto");
    EXPECT_EQ(NotchRules::shapePreference(JSONValue::string("glass")), "glass");
    EXPECT_EQ(NotchRules::shapeFor(Kind::saved, false, "glass"), NotchShape::glass);
    EXPECT_EQ(NotchRules::shapeFor(Kind::notice, false, "glass"), NotchShape::glass);
    // The match is exact, and "box" is in the list because the preference cannot choose the box;
    // only the flag passed as the second argument does, and then only for the drop offer.
    for (const char* other : {"auto", "notch", "Glass", "box", ""})
        EXPECT_EQ(NotchRules::shapeFor(Kind::saved, false, other), NotchShape::notch) << other;
    // The offer is always the tab, or the box in the box style; what replaces it there is the tab.
    EXPECT_EQ(NotchRules::shapeFor(Kind::catchDrop, false, "glass"), NotchShape::notch);
    EXPECT_EQ(NotchRules::shapeFor(Kind::catchDrop, true, "glass"), NotchShape::box);
    EXPECT_EQ(NotchRules::shapeFor(Kind::notice, true, "glass"), NotchShape::notch);
}

TEST(NotchRulesTest, TheWindowHangsCentredFromTheTopOfItsScreen) {
    using Frame = NotchRules::Frame;
    struct Case {
        Frame screen;
        double inset;
        Frame frame;
    };
    // The left edge is the screen's own x plus half the spare width: (1512 - 380) / 2 = 566, and
    // 1512 + (1920 - 380) / 2 = 2282 on the second screen. The inset is added to the screen's y,
    // which may itself be negative. The tiny screen gives (300 - 380) / 2 = -40, so this frame is
    // not clamped to the screen.
    const Case cases[] = {
        {{0, 0, 1512, 982}, 0, {566, 0, 380, 140}},
        {{0, 0, 1512, 982}, 32, {566, 32, 380, 140}}, // a cutout's inset pushes it down
        {{0, 0, 1512, 982}, -4, {566, 0, 380, 140}},  // a negative inset counts as none
        {{1512, 0, 1920, 1080}, 0, {2282, 0, 380, 140}},
        {{0, -1080, 1920, 1080}, 0, {770, -1080, 380, 140}}, // a screen above the first
        {{0, 0, 300, 200}, 0, {-40, 0, 380, 140}},           // wider than a tiny screen: still centred
    };
    for (const Case& c : cases) EXPECT_EQ(NotchRules::notchFrame(c.screen, c.inset), c.frame);
}

TEST(NotchRulesTest, TheNotchOutlineKeepsItsCornersWithinTheRectangle) {
    auto radii = NotchRules::cutout({0, 0, 300, 44}, 18, 12, 1);
    EXPECT_EQ(radii.radius, 18);
    EXPECT_EQ(radii.fillet, 12);
    // Both radii are limited to half the height: 20 / 2 = 10 replaces the requested 18 and 12,
    // whereas the 44-point rectangle above leaves room for both.
    radii = NotchRules::cutout({0, 0, 300, 20}, 18, 12, 1);
    EXPECT_EQ(radii.radius, 10);
    EXPECT_EQ(radii.fillet, 10);
    // Grown by half: the rectangle shrinks about its top centre.
    radii = NotchRules::cutout({0, 0, 200, 40}, 18, 0, 0.5);
    // At 0.5 the height halves to 20, but the width shrinks less: 200 * (0.45 * 0.5 + 0.55) = 155.
    // The left edge moves in by (200 - 155) / 2 = 22.5 and the top stays at 0. The radius limit
    // then applies to the shrunken height, giving 10.
    EXPECT_EQ(radii.rect, (NotchRules::Frame{22.5, 0, 155, 20}));
    EXPECT_EQ(radii.radius, 10);
}

TEST(NotchRulesTest, TheBloomWaitsForItsFirstThirdAndOnlyFadesUnderReduceMotion) {
    auto start = NotchRules::bloom(0.2, false);
    EXPECT_EQ(start.opacity, 0);
    // The mask opens from 55% of its width but from almost none of its height, so at 0.2 it is
    // 0.64 wide and 0.2 high while the content is still fully transparent. Computed fractions are
    // compared with EXPECT_DOUBLE_EQ, which tolerates the last few bits of rounding.
    EXPECT_DOUBLE_EQ(start.maskX, 0.45 * 0.2 + 0.55);
    EXPECT_DOUBLE_EQ(start.maskY, 0.2);
    auto full = NotchRules::bloom(1, false);
    EXPECT_EQ(full.opacity, 1);
    EXPECT_EQ(full.scale, 1);
    EXPECT_EQ(full.blur, 0);
    EXPECT_EQ(full.maskY, 1);
    EXPECT_DOUBLE_EQ(NotchRules::bloom(1.05, false).stretch, 1.05); // a spring's overshoot stretches it
    // The mask's height has a floor of 0.001, so it never reaches zero at the start.
    EXPECT_EQ(NotchRules::bloom(0, false).maskY, 0.001);
    // With the second argument true there is no mask or scaling, and the opacity follows the
    // progress directly from the start: 0.4 gives 0.4.
    auto reduced = NotchRules::bloom(0.4, true);
    EXPECT_FALSE(reduced.masked);
    EXPECT_DOUBLE_EQ(reduced.opacity, 0.4);
    EXPECT_EQ(reduced.scale, 1);
}

// The steps build on each other: files are added one at a time, so each expectation shows which
// candidate wins among those present so far. The checks are EXPECT rather than ASSERT, so a
// failure still reaches the clean-up at the end.
TEST(NotchRulesTest, ThePictureIsTheFirstCandidateThatExists) {
    const fs::path root = fs::temp_directory_path() / ("roza-notch-thumbs-" + uuidString());
    fs::create_directories(root / "thumbs");
    fs::create_directories(root / "files");
    // The temporary stream closes at the end of the statement, so the file is on disk before the
    // next lookup.
    const auto touch = [](const fs::path& file) { std::ofstream(file) << "x"; };
    LibraryItem picture;
    picture.kind = "image";
    picture.file = "a.png";
    EXPECT_EQ(NotchRules::thumbFor(picture, root), std::nullopt);
    touch(root / "files" / "a.png");
    EXPECT_EQ(NotchRules::thumbFor(picture, root), root / "files" / "a.png");
    // The item's own file still exists here, which is what proves that the thumbnail is preferred
    // over it.
    touch(root / "thumbs" / "a.png.thumb.v2.jpg");
    EXPECT_EQ(NotchRules::thumbFor(picture, root), root / "thumbs" / "a.png.thumb.v2.jpg");

    LibraryItem video = picture;
    video.kind = "video";
    video.file = "b.mp4";
    touch(root / "files" / "b.mp4");
    EXPECT_EQ(NotchRules::thumbFor(video, root), std::nullopt); // a video's own file is no picture

    LibraryItem link;
    link.kind = "link";
    link.makeRare().previewImage = "thumbs/cover.png";
    // The candidate is listed before the file exists: building the list does not consult the disk,
    // only thumbFor does. The preview path is taken relative to the library root.
    EXPECT_EQ(NotchRules::thumbCandidates(link, root), std::vector<fs::path>{root / "thumbs/cover.png"});
    touch(root / "thumbs" / "cover.png");
    EXPECT_EQ(NotchRules::thumbFor(link, root), root / "thumbs/cover.png");
    fs::remove_all(root);
}

TEST(NotchRulesTest, TheContentIsKnownByKindTextsAndUndone) {
    NotchMessage saved = NotchMessage::of(NotchMessage::Kind::saved, "Poster", "Added to Posters");
    // The identity joins kind, title, subtitle and the undone flag without separators. The title
    // counts even though a save does not display it, and the flag makes an undone save differ from
    // the same save before its undo.
    EXPECT_EQ(saved.identity(), "savedPosterAdded to Postersfalse");
    EXPECT_EQ(saved.firstText(), "Added to Posters"); // a save never shows its title in the pill
    EXPECT_EQ(saved.secondText(), std::nullopt);
    saved.undone = true;
    EXPECT_EQ(saved.firstText(), "Undone");
    EXPECT_EQ(saved.identity(), "savedPosterAdded to Posterstrue");

    NotchMessage notice = NotchMessage::of(NotchMessage::Kind::notice, "Couldn't capture", "");
    EXPECT_EQ(notice.firstText(), "Couldn't capture");
    EXPECT_EQ(notice.secondText(), std::nullopt); // an empty subtitle shows one text only
    notice.subtitle = "Allow Screen Recording in Settings › Capture";
    EXPECT_EQ(notice.secondText(), notice.subtitle);
    // The spoken text joins the two shown texts with a comma, and is the first alone when there is
    // no second, as for the undone save below.
    EXPECT_EQ(notice.spokenText(), "Couldn't capture, Allow Screen Recording in Settings › Capture");
    EXPECT_EQ(saved.spokenText(), "Undone");
    EXPECT_EQ(notchShapeFromText("glass"), NotchShape::glass);
    EXPECT_EQ(notchShapeFromText("Glass"), std::nullopt);
}

// Screens and icons in the desktop's coordinates (y grows downwards): a laptop screen under a
// 37-point bar, a wider screen to its right under a 24-point one.
constexpr NotchRules::Frame kLaptop{0, 0, 1512, 982};
// It starts where the laptop screen ends, so its right edge is at 1512 + 1920 = 3432; the expected
// anchors below are measured from there.
constexpr NotchRules::Frame kWide{1512, 0, 1920, 1080};

TEST(NotchRulesTest, TheHoldAreaIsTheOpenAreaAndTheWindowHungUnderTheIcon) {
    const NotchRules::Frame icon{1100, 0, 24, 37};
    const NotchRules::Frame nearEdge{1490, 0, 24, 37};
    const auto area = NotchRules::openArea(icon, kLaptop);
    // The icon's middle is 1100 + 12 = 1112, and half of the 360 width to its left is 932.
    EXPECT_EQ(area, (NotchRules::Frame{932, 0, 360, 240})); // its middle under the icon's, from the top
    EXPECT_TRUE(NotchRules::contains(area, 1112, 239));     // 239 below the top already opens it
    EXPECT_FALSE(NotchRules::contains(area, 1112, 241));
    // Centred, the area would start at 1502 - 180 = 1322 and run past the screen's edge at 1512,
    // so it slides left to 1512 - 360 = 1152 and keeps its full width.
    EXPECT_EQ(NotchRules::openArea(nearEdge, kLaptop), (NotchRules::Frame{1152, 0, 360, 240})); // kept whole
    EXPECT_EQ(NotchRules::openArea({-30, 0, 24, 37}, kLaptop).x, 0);                            // and on the left

    const auto tab = NotchRules::hangFrame(icon, kLaptop, 640, 260);
    EXPECT_EQ(tab, (NotchRules::Frame{792, 37, 640, 260})); // its top on the bar's bottom edge
    const auto hold = NotchRules::holdArea(icon, kLaptop, 640, 260);
    // The hold area is the smallest rectangle around both: the open area starts at the top, y 0,
    // and the tab reaches down to 37 + 260 = 297. It must contain both, as the next two checks
    // insist, including the bar strip above the tab.
    EXPECT_EQ(hold, (NotchRules::Frame{792, 0, 640, 297}));
    EXPECT_TRUE(NotchRules::contains(hold, area));
    EXPECT_TRUE(NotchRules::contains(hold, tab));
    // The smaller window, kept on the screen, spans 1264 to 1512 across and 37 to 179 down. That
    // lies inside the open area, so the union is the open area itself.
    EXPECT_EQ(NotchRules::holdArea(nearEdge, kLaptop, 248, 142), (NotchRules::Frame{1152, 0, 360, 240}));
}

TEST(NotchRulesTest, TheAnchorHangsFromTheIconOrWhereItWouldBe) {
    const NotchRules::Frame icon{1000, 0, 24, 37};
    struct Case {
        const char* what;
        // The icon's frame and the screen it is on; both are empty when the icon cannot be found
        // now.
        std::optional<NotchRules::Frame> item, itemScreen;
        // Measured from the screen's right edge to the icon's middle, and used only when there is
        // no current icon and the flag below is true.
        double distance;
        bool remembered;
        NotchRules::Frame screen;
        double bar;
        NotchRules::Frame anchor;
    };
    const Case cases[] = {
        {"on its own screen: the icon itself", icon, kLaptop, 0, true, kLaptop, 37, icon},
        {"another screen: as far in from the right, under that bar",
         icon,
         kLaptop,
         0,
         true,
         kWide,
         24,
         {2920, 0, 24, 24}},
        {"never seen: the top middle", std::nullopt, std::nullopt, 0, false, kWide, 24, {2460, 0, 24, 24}},
        {"hidden now: where it was last seen", std::nullopt, std::nullopt, 300, true, kWide, 24, {3120, 0, 24, 24}},
        {"a desktop without a top panel: the screen's top edge",
         std::nullopt,
         std::nullopt,
         0,
         false,
         kLaptop,
         0,
         {744, 0, 24, 0}},
        {"a tall bar widens the strip", std::nullopt, std::nullopt, 0, false, kLaptop, 37, {737.5, 0, 37, 37}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(NotchRules::notchAnchorRectFor(c.item, c.itemScreen, c.distance, c.remembered, c.screen, c.bar),
                  c.anchor)
            << c.what;
}

} // namespace
} // namespace roza
