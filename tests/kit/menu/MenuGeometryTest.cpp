#include "kit/menu/MenuGeometry.h"

#include <gtest/gtest.h>

namespace roza::MenuGeometry {

void PrintTo(const Placed& placed, std::ostream* out) {
    *out << "(" << placed.frame.x() << ", " << placed.frame.y() << ", " << placed.frame.width() << ", "
         << placed.frame.height() << ") from (" << placed.origin.x() << ", " << placed.origin.y() << ")";
}

namespace {

using K = Kind;

// The card of the worked example: two rows, a disabled row, a divider, a heading and a row.
std::vector<Kind> sampleKinds() {
    return {K::item(), K::item(), K::item(false), K::separator(), K::heading(), K::item()};
}

TEST(MenuGeometryLayout, SampleCardFramesAndHeight) {
    Layout laid = layout(sampleKinds(), 216);
    std::vector<QRectF> expected = {{8, 8, 200, 32},  {8, 44, 200, 32},  {8, 80, 200, 32},
                                    {0, 116, 216, 1}, {8, 121, 200, 20}, {8, 145, 200, 32}};
    EXPECT_EQ(laid.frames, expected);
    EXPECT_EQ(laid.height, 185);
}

TEST(MenuGeometryLayout, HeightsOfEachKind) {
    struct Case {
        Kind kind;
        double width;
        QRectF frame;
        double height;
    };
    const Case cases[] = {
        {K::header(false), 216, {8, 8, 200, 24}, 40},    {K::header(true), 300, {8, 8, 284, 42}, 58},
        {K::custom(57.5), 240, {8, 8, 224, 57.5}, 73.5}, {K::search(), 216, {8, 8, 200, 32}, 48},
        {K::note(), 216, {8, 8, 200, 28}, 44},           {K::separator(), 300, {0, 8, 300, 1}, 17},
    };
    for (const Case& c : cases) {
        Layout laid = layout({c.kind}, c.width);
        ASSERT_EQ(laid.frames.size(), 1u);
        EXPECT_EQ(laid.frames[0], c.frame);
        EXPECT_EQ(laid.height, c.height);
    }
}

TEST(MenuGeometryLayout, EmptyCardIsSixteenHigh) {
    Layout laid = layout({}, 216);
    EXPECT_TRUE(laid.frames.empty());
    EXPECT_EQ(laid.height, 16);
}

TEST(MenuGeometrySlots, RowsAndTheirGroups) {
    auto kinds = sampleKinds();
    Layout laid = layout(kinds, 216);
    std::vector<Slot> expected = {{0, {8, 8, 200, 32}, true, 0},
                                  {1, {8, 44, 200, 32}, true, 0},
                                  {2, {8, 80, 200, 32}, false, 0},
                                  {5, {8, 145, 200, 32}, true, 1}};
    EXPECT_EQ(rowSlots(kinds, laid.frames), expected);
}

TEST(MenuGeometryRowAt, PillLandsOnAnEnabledRow) {
    auto kinds = sampleKinds();
    auto rows = rowSlots(kinds, layout(kinds, 216).frames);
    struct Case {
        QPointF point;
        int row;
    };
    const Case cases[] = {
        {{100, 50}, 1}, {{100, 41}, 0},  {{100, 42.5}, 1},  {{100, 1}, 0},   {{3, 38}, 0},
        {{100, 90}, 1}, {{100, 125}, 5}, {{100, 116.5}, 5}, {{100, 114}, 5}, {{100, 184}, 5},
    };
    for (const Case& c : cases) {
        auto row = rowAt(rows, c.point);
        ASSERT_TRUE(row.has_value()) << c.point.x() << "," << c.point.y();
        EXPECT_EQ(*row, c.row) << c.point.x() << "," << c.point.y();
    }
}

TEST(MenuGeometryRowAt, NoEnabledRowGivesNone) {
    std::vector<Kind> kinds = {K::item(false), K::separator(), K::item(false)};
    auto rows = rowSlots(kinds, layout(kinds, 216).frames);
    EXPECT_FALSE(rowAt(rows, {100, 20}).has_value());
    EXPECT_FALSE(rowAt(rows, {100, 200}).has_value());
    EXPECT_FALSE(rowAt({}, {10, 10}).has_value());
}

TEST(MenuGeometryRowAt, GroupUnderThePointWinsEvenWithoutEnabledRows) {
    // The pointer over a group whose rows are all disabled lights nothing, even though the other
    // group has a row close by.
    std::vector<Kind> kinds = {K::item(), K::separator(), K::item(false)};
    auto rows = rowSlots(kinds, layout(kinds, 216).frames);
    EXPECT_FALSE(rowAt(rows, {100, 60}).has_value());
    EXPECT_EQ(rowAt(rows, {100, 20}), 0);
}

TEST(MenuGeometryPlace, CardAtAPoint) {
    const QRectF room(0, 0, 1200, 800);
    struct Case {
        QPointF point;
        QSizeF size;
        Placed placed;
    };
    const Case cases[] = {
        // Flips up and left: the bottom-right corner at the pointer.
        {{1100, 700}, {216, 300}, {{884, 400, 216, 300}, {1, 1}}},
        {{300, 200}, {216, 300}, {{300, 200, 216, 300}, {0, 0}}},
        // Too tall either way: cut to the larger room, above here.
        {{300, 500}, {216, 900}, {{300, 12, 216, 488}, {0, 1}}},
        // Too tall, more room below: stays at the point and scrolls.
        {{300, 100}, {216, 900}, {{300, 100, 216, 688}, {0, 0}}},
        // Wider than the room: pinned to its left edge.
        {{300, 100}, {1400, 100}, {{12, 100, 1400, 100}, {1, 0}}},
    };
    for (const Case& c : cases) EXPECT_EQ(placeCard(c.point, c.size, room), c.placed) << c.point.x();
}

TEST(MenuGeometryPlace, CardUnderAButton) {
    const QRectF room(0, 0, 1200, 800);
    struct Case {
        QRectF anchor;
        QSizeF size;
        bool preferAbove;
        Alignment alignment;
        Placed placed;
    };
    const Case cases[] = {
        {{100, 40, 80, 32}, {216, 200}, false, Alignment::leading, {{100, 78, 216, 200}, {40.0 / 216, 0}}},
        // Flips above, its bottom 6 over the button.
        {{100, 700, 80, 32}, {216, 300}, false, Alignment::leading, {{100, 394, 216, 300}, {40.0 / 216, 1}}},
        // Slides left to end 12 inside the room.
        {{1150, 40, 40, 32}, {216, 200}, false, Alignment::leading, {{972, 78, 216, 200}, {198.0 / 216, 0}}},
        // Too tall: cut to end at 788.
        {{100, 40, 80, 32}, {216, 2000}, false, Alignment::leading, {{100, 78, 216, 710}, {40.0 / 216, 0}}},
        {{500, 40, 80, 32}, {200, 100}, false, Alignment::center, {{440, 78, 200, 100}, {0.5, 0}}},
        {{500, 40, 80, 32}, {200, 100}, false, Alignment::trailing, {{380, 78, 200, 100}, {0.8, 0}}},
        // Asked to go above: it does when there is room.
        {{500, 400, 80, 32}, {200, 100}, true, Alignment::leading, {{500, 294, 200, 100}, {0.2, 1}}},
        // Asked to go above without room there, with more room below: it stays below.
        {{500, 40, 80, 32}, {200, 100}, true, Alignment::leading, {{500, 78, 200, 100}, {0.2, 0}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(placeUnder(c.anchor, c.size, room, c.preferAbove, c.alignment), c.placed)
            << c.anchor.x() << "," << c.anchor.y();
}

TEST(MenuGeometryPlace, FlyoutBesideItsOpener) {
    const QSizeF size(216, 184);
    EXPECT_EQ(placeFlyout({448, 325, 200, 32}, size, {0, 0, 1200, 800}), (Placed{{650, 317, 216, 184}, {0, 0}}));
    Placed left = placeFlyout({448, 325, 200, 32}, size, {0, 0, 800, 800});
    EXPECT_EQ(left.frame.right(), 446);
    EXPECT_EQ(left.origin, QPointF(1, 0));
    Placed low = placeFlyout({448, 700, 200, 32}, size, {0, 0, 1200, 800});
    EXPECT_EQ(low.frame.bottom(), 788);
    // Taller than the room: cut to it.
    Placed tall = placeFlyout({448, 325, 200, 32}, {216, 2000}, {0, 0, 1200, 800});
    EXPECT_EQ(tall.frame, QRectF(650, 12, 216, 776));
}

TEST(MenuGeometryPlace, TooltipAboveAControl) {
    const QRectF room(0, 0, 1200, 800);
    EXPECT_EQ(placeAbove({100, 100, 36, 36}, {60, 20}, room), QRectF(88, 72, 60, 20));
    EXPECT_EQ(placeAbove({100, 10, 36, 36}, {60, 20}, room).top(), 54);
    EXPECT_EQ(placeAbove({0, 100, 20, 20}, {60, 20}, room).x(), 8);
    EXPECT_EQ(placeAbove({1190, 100, 10, 20}, {60, 20}, room).right(), 1192);
    // A room narrower than the tooltip: the left side wins.
    EXPECT_EQ(placeAbove({10, 100, 10, 20}, {60, 20}, {0, 0, 50, 800}).x(), 8);
}

TEST(MenuGeometryAim, TriangleTowardTheFlyout) {
    const QRectF flyout(650, 317, 216, 184);
    EXPECT_TRUE(aimsAt({640, 360}, {600, 340}, flyout));
    EXPECT_FALSE(aimsAt({560, 380}, {600, 340}, flyout));
    EXPECT_TRUE(aimsAt({600, 340}, {600, 340}, flyout)); // the start itself is a corner
    EXPECT_TRUE(aimsAt({650, 400}, {600, 340}, flyout)); // on the near side
    EXPECT_FALSE(aimsAt({645, 318}, {600, 340}, flyout));
    // A flyout flipped to the left: the near side is its right edge.
    const QRectF leftFlyout(230, 317, 216, 184);
    EXPECT_TRUE(aimsAt({460, 360}, {500, 340}, leftFlyout));
    EXPECT_FALSE(aimsAt({520, 360}, {500, 340}, leftFlyout));
}

TEST(MenuGeometryShortcut, DisplayForms) {
    const std::pair<QString, QString> cases[] = {
        {"Shift+Command+N", "Ctrl+Shift+N"},
        {"Command+Shift+Alt+Control+K", "Ctrl+Alt+Shift+Super+K"},
        {"Backspace", "Backspace"},
        {"Alt+Command+I", "Ctrl+Alt+I"},
        {"Command+Space", "Ctrl+Space"},
        {"", ""},
        {"ctrl + option + forwardDelete", "Alt+Super+Delete"},
        {"CmdOrCtrl+comma", "Ctrl+,"},
        // A text that names no key is shown as it stands; a modifier's word is the desktop's name.
        {"+", "+"},
        {" + ", " + "},
        {"Shift+ ", "Shift+ "},
        {"Shift+", "Shift"},
    };
    for (const auto& [text, shown] : cases) EXPECT_EQ(shortcutText(text), shown) << text.toStdString();
    EXPECT_EQ(deleteShortcut(), "Delete");
}

TEST(MenuGeometryTypeAhead, JumpsAndSteps) {
    const std::vector<TypeAheadRow> rows = {{0, "Copy"}, {1, "Cut"}, {2, "Export"}};
    struct Case {
        QString typed;
        std::optional<int> current;
        std::optional<int> answer;
    };
    const Case cases[] = {
        {"c", std::nullopt, 0}, {"c", 0, 1},  {"cc", 1, 0}, {"ex", std::nullopt, 2}, {"zz", std::nullopt, std::nullopt},
        {"CU", 0, 1},           {"co", 1, 0}, {"c", 7, 0},  {"", 0, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(typeAhead(c.typed, rows, c.current), c.answer) << c.typed.toStdString();
    EXPECT_FALSE(typeAhead("c", {}, std::nullopt).has_value());
}

} // namespace
} // namespace roza::MenuGeometry
