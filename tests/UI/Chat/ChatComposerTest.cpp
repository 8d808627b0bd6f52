/*
 * Checks how the composer's buttons are coloured in each state, and the exact outline of the send
 * arrow.
 */
#include "UI/Chat/ChatComposer.h"

#include <gtest/gtest.h>

using namespace roza;

TEST(GlyphButtonStyle, fillsInkAndOpacityByState) {
    struct Case {
        bool primary, enabled, hover, pressed;
        // Tokens are compared by address, and a null fill means that no plate is drawn.
        const ColourToken* fill;
        const ColourToken* ink;
        double opacity;
    } cases[] = {
        {true, false, false, false, &Colours::gray8, &Colours::onFill, 1},
        {true, true, false, true, &Colours::blue11, &Colours::onFill, 1},
        {true, true, true, false, &Colours::blue10, &Colours::onFill, 1},
        {true, true, false, false, &Colours::blue9, &Colours::onFill, 1},
        {false, false, false, true, nullptr, &Colours::gray10, 0.45},
        {false, true, false, true, &Colours::fillPressed, &Colours::gray10, 1},
        {false, true, true, false, &Colours::fillHover, &Colours::gray12, 1},
        {false, true, false, false, nullptr, &Colours::gray10, 1},
    };
    // Being disabled wins over being pressed: a disabled primary button turns gray at full
    // opacity, while a disabled plain one loses its fill and fades to 0.45.
    for (const Case& c : cases) {
        const GlyphButtonStyle style{c.primary, c.enabled, c.hover};
        SCOPED_TRACE(testing::Message() << c.primary << c.enabled << c.hover << c.pressed);
        EXPECT_EQ(style.fill(c.pressed), c.fill);
        EXPECT_EQ(&style.ink(), c.ink);
        EXPECT_EQ(style.opacity(), c.opacity);
    }
}

TEST(ChatComposer, theSendArrowIsALineAndAChevronInItsBox) {
    const QPainterPath& arrow = ChatComposer::sendArrow();
    ASSERT_EQ(arrow.elementCount(), 5);
    // The flag marks a move. The first two points draw the shaft up from (6, 13) to the tip at (6,
    // 1); the other three draw the chevron from (11, 6) through the tip to (1, 6).
    const std::pair<QPointF, bool> points[] = {
        {{6, 13}, true}, {{6, 1}, false}, {{11, 6}, true}, {{6, 1}, false}, {{1, 6}, false}};
    for (int k = 0; k < 5; ++k) {
        const QPainterPath::Element element = arrow.elementAt(k);
        EXPECT_EQ(QPointF(element), points[k].first) << k;
        EXPECT_EQ(element.isMoveTo(), points[k].second) << k;
    }
    EXPECT_EQ(arrow.boundingRect(), QRectF(1, 1, 10, 12));
}
