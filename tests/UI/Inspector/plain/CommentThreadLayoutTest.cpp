/*
 * Checks how CommentThreadLayout::plan turns notes into date lines and bubble rows, and how row
 * and bubbleRadius place and shape a single bubble. The plan tests that pass notes compare the
 * kinds of the entries first, so the later checks by position look at the entry they mean. They
 * also pass a fixed "now" and a fixed zone, so that "Today" does not hang on the machine's clock
 * or settings.
 */
#include "UI/Inspector/plain/CommentThreadLayout.h"

#include <gtest/gtest.h>

using namespace roza;
using Kind = CommentThreadLayout::Entry::Kind;

namespace {

const PanelNote::Where kParis{"en_US", "Europe/Paris"};
// 2026-03-03 10:00 in Paris, and the same day at 18:00 as "now".
constexpr std::int64_t kMorning = 1772528400000;
// Notes hold whole milliseconds while plan takes "now" as a double; eight hours are 8 × 3600 ×
// 1000 ms.
constexpr double kEvening = double(kMorning) + 8 * 3600 * 1000;

std::vector<Kind> kinds(const std::vector<CommentThreadLayout::Entry>& entries) {
    std::vector<Kind> out;
    for (const auto& entry : entries) out.push_back(entry.kind);
    return out;
}

TEST(CommentThreadLayoutTest, TwoCommentsAMinuteApartShareOneDateLine) {
    const std::vector<PanelNote> notes{{"a", kMorning}, {"b", kMorning + 60000}};
    const auto entries = CommentThreadLayout::plan(notes, notes.size(), kEvening, kParis);
    ASSERT_EQ(kinds(entries), (std::vector<Kind>{Kind::when, Kind::row, Kind::row}));
    EXPECT_EQ(entries[0].padTop, 0);
    EXPECT_EQ(entries[0].padBottom, 6);
    EXPECT_EQ(entries[0].day, "Today");
    EXPECT_EQ(entries[1].padTop, 0);
    EXPECT_EQ(entries[2].padTop, 4);
    EXPECT_FALSE(entries[1].tail);
    EXPECT_TRUE(entries[2].tail);
    EXPECT_FALSE(entries[1].arrives);
    EXPECT_FALSE(entries[2].arrives);
}

TEST(CommentThreadLayoutTest, ThreeGroupsTakeTheirPaddingsAndEachLastRowATail) {
    // a and b lie a minute apart and make group 0; c comes two hours (7,200,000 ms) later and
    // starts group 1; d and e have no time and make group 2.
    const std::vector<PanelNote> notes{
        {"a", kMorning}, {"b", kMorning + 60000}, {"c", kMorning + 7200000}, {"d", std::nullopt}, {"e", std::nullopt}};
    // With 4 as arrivesFrom only e, at index 4, arrives; passing notes.size(), as in the test
    // before, lets no row arrive.
    const auto entries = CommentThreadLayout::plan(notes, 4, kEvening, kParis);
    ASSERT_EQ(kinds(entries),
              (std::vector<Kind>{Kind::when, Kind::row, Kind::row, Kind::when, Kind::row, Kind::row, Kind::row}));
    EXPECT_EQ(entries[3].padTop, 12); // the second group's date line
    EXPECT_EQ(entries[3].group, 1u);
    EXPECT_EQ(entries[4].padTop, 0); // under its date line
    EXPECT_EQ(entries[5].index, 3u);
    EXPECT_EQ(entries[5].padTop, 12); // the third group has no date line
    EXPECT_EQ(entries[6].padTop, 4);
    // The last row of each group: b, e, and c, which is alone in its group.
    for (std::size_t i : {2u, 4u, 6u}) EXPECT_TRUE(entries[i].tail) << i;
    for (std::size_t i : {1u, 5u}) EXPECT_FALSE(entries[i].tail) << i;
    EXPECT_FALSE(entries[5].arrives);
    EXPECT_TRUE(entries[6].arrives); // index 4 is at arrivesFrom
}

TEST(CommentThreadLayoutTest, NoCommentsNoThread) { EXPECT_TRUE(CommentThreadLayout::plan({}, 0, kEvening).empty()); }

TEST(CommentThreadLayoutTest, BubbleCornerIsSixteenOrHalfTheSmallerSide) {
    struct Case {
        double width, height, radius;
    };
    // Half the smaller side, capped at 16: 120 × 34 gives 17 and is held to 16, while 20 × 34
    // gives 10.
    for (const Case& c : {Case{120, 34, 16}, Case{20, 34, 10}, Case{200, 20, 10}, Case{300, 90, 16}})
        EXPECT_DOUBLE_EQ(CommentThreadLayout::bubbleRadius(c.width, c.height), c.radius) << c.width << "x" << c.height;
}

TEST(CommentThreadLayoutTest, RowPutsTheBubbleRightAndTheDeleteButtonFourPointsLeftOfIt) {
    // The bubble spans 114 to 194, so the button's right edge falls at 110.
    const auto row = CommentThreadLayout::row(200, 80, 34);
    EXPECT_DOUBLE_EQ(row.bubbleX + row.bubbleWidth, 194); // 6 points in from the right
    EXPECT_DOUBLE_EQ(row.deleteX + CommentThreadLayout::kDeleteSide, row.bubbleX - 4);
    EXPECT_DOUBLE_EQ(row.height, 34);
    EXPECT_DOUBLE_EQ(row.deleteY, 5); // centred on the row
    // A bubble wider than its share is held to 88 % of the row.
    const auto wide = CommentThreadLayout::row(200, 400, 18);
    EXPECT_DOUBLE_EQ(wide.bubbleWidth, 176);
    EXPECT_DOUBLE_EQ(wide.height, 24); // never lower than the delete button
    EXPECT_DOUBLE_EQ(wide.deleteY, 0);
}

} // namespace
