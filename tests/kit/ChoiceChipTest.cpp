#include "kit/ChoiceChip.h"

#include "kit/design/Illustration.h"
#include "kit/design/Spring.h"
#include "kit/design/TextStyle.h"

#include <QAccessible>
#include <QAccessibleInterface>
#include <QFontMetricsF>

#include "support/QtApp.h"

#include <gtest/gtest.h>

#include <cmath>

namespace roza {
namespace {

TEST(ChoiceChipTest, FillAndInkByState) {
    struct Case {
        bool on, pressed, hovered;
        const ColourToken* fill;
    };
    const Case cases[] = {
        {true, true, false, &Colours::blue10},      {true, false, true, &Colours::blue10},
        {true, false, false, &Colours::blue9},      {false, true, false, &Colours::fillPressed},
        {false, true, true, &Colours::fillPressed}, {false, false, true, &Colours::fillHover},
        {false, false, false, &Colours::fillRest},
    };
    for (const auto& c : cases)
        EXPECT_EQ(&ChoiceChip::fill(c.on, c.pressed, c.hovered), c.fill) << c.on << c.pressed << c.hovered;
    EXPECT_EQ(&ChoiceChip::ink(true), &Colours::onFill);
    EXPECT_EQ(&ChoiceChip::ink(false), &Colours::gray12);
}

TEST(ChoiceChipTest, AClickRunsTheOwnersToggleAndNeverFlipsTheChipByItself) {
    qtApp();
    int toggles = 0;
    ChoiceChip chip(QStringLiteral("This month"), 12, [&] { ++toggles; });
    const double title = QFontMetricsF(TextStyle::bodyEmphasis.font()).horizontalAdvance(QStringLiteral("This month"));
    EXPECT_EQ(chip.sizeHint(), QSize(int(std::ceil(title + 24)), 24));
    EXPECT_EQ(chip.focusPolicy(), Qt::NoFocus);
    chip.resize(chip.sizeHint());
    const QPointF middle(chip.width() / 2.0, 12);
    clickAt(chip, middle);
    EXPECT_EQ(toggles, 1);
    EXPECT_FALSE(chip.on());
}

// A screen reader hears a chip that is on as selected, and one that is off as a plain button: no
// check box, checked or not.
TEST(ChoiceChipTest, AChipThatIsOnIsSelected) {
    qtApp();
    ChoiceChip chip(QStringLiteral("Videos"), 12, [] {});
    chip.show();
    QAccessibleInterface* element = QAccessible::queryAccessibleInterface(&chip);
    ASSERT_TRUE(element);
    EXPECT_EQ(element->role(), QAccessible::Button);
    EXPECT_EQ(element->text(QAccessible::Name), "Videos");
    EXPECT_FALSE(element->state().checkable);
    EXPECT_FALSE(element->state().checked);
    EXPECT_FALSE(element->state().selected);
    chip.setOn(true);
    EXPECT_TRUE(element->state().selected);
    EXPECT_FALSE(element->state().checked);
    EXPECT_FALSE(chip.isCheckable());
    chip.setOn(false);
    EXPECT_FALSE(element->state().selected);
}

// Turning a chip on eases its colours from off to on over 0.08 s; turning it off again half way
// goes back from where it had got to, not from fully on.
TEST(ChoiceChipTest, TurningOnAndOffEasesFromWhereTheLookIs) {
    qtApp();
    FrameClock::useVirtual(100);
    ChoiceChip chip(QStringLiteral("Pictures"), 12, [] {});
    chip.setOn(true);
    EXPECT_EQ(chip.onLook(), 0);
    FrameClock::advance(0.04);
    const double halfway = chip.onLook();
    EXPECT_GT(halfway, 0);
    EXPECT_LT(halfway, 1);
    chip.setOn(false);
    EXPECT_DOUBLE_EQ(chip.onLook(), halfway) << "no jump to fully on before going back";
    FrameClock::advance(0.09);
    EXPECT_EQ(chip.onLook(), 0);
    chip.setOn(true);
    FrameClock::advance(0.09);
    EXPECT_EQ(chip.onLook(), 1);
    // Under Reduce Motion too: the colours change, nothing moves.
    IllustrationView::setReduceMotion(true);
    chip.setOn(false);
    FrameClock::advance(0.04);
    EXPECT_GT(chip.onLook(), 0);
    EXPECT_LT(chip.onLook(), 1);
    IllustrationView::setReduceMotion(false);
    FrameClock::useReal();
}

} // namespace
} // namespace roza
