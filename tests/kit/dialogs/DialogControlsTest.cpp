/*
 * Checks the dialog controls: the filled button, the tick box and the switch. Each toggle reads
 * and writes a local bool through a pair of functions, so the tests see a change in that variable
 * as well as in the drawing. Drawing is checked by rendering at two pixels to the point and
 * sampling single pixels, and the switch's slide by stepping the frame clock by hand. The fixture
 * fixes the light appearance, records sounds and turns reduced motion off, all of which is global
 * state.
 */
#include "kit/design/Colours.h"
#include "kit/design/Illustration.h"
#include "kit/dialogs/FillButton.h"
#include "kit/dialogs/RozaSwitch.h"
#include "kit/dialogs/RozaTickBox.h"
#include "kit/Sounds.h"
#include "support/KitClock.h"

#include <QAccessible>
#include <QImage>
#include <QMouseEvent>

#include <gtest/gtest.h>

namespace roza {
namespace {

using Style = DialogButton::Style;

QImage renderAt2(QWidget& widget) {
    QImage image(widget.size() * 2, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    image.fill(Qt::transparent);
    // DrawChildren alone leaves out the window background, so unpainted places stay fully
    // transparent and alpha can be tested.
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

// Close enough to a token's colour to be it (antialiasing and the knob's shadow aside).
void expectColour(const QColor& seen, const ColourToken& token, const char* where) {
    // Compares with the light value, the appearance the fixture sets. Alpha is not looked at, so
    // tests of fading read it themselves.
    const QColor want = token.color(Appearance::light);
    EXPECT_NEAR(seen.red(), want.red(), 6) << where;
    EXPECT_NEAR(seen.green(), want.green(), 6) << where;
    EXPECT_NEAR(seen.blue(), want.blue(), 6) << where;
}

// Sets up the global state the controls depend on before each test and gives back the sound output
// and the appearance afterwards.
class DialogControls : public KitClockTest {
protected:
    void SetUp() override {
        KitClockTest::SetUp();
        qtApp();
        Appearances::setApplicationOwn(Appearance::light);
        Sounds::shared().output = [this](Sounds::Sound sound, float) { played.push_back(sound); };
        // A test here turns reduced motion on, so each one starts from a known setting.
        IllustrationView::setReduceMotion(false);
    }
    void TearDown() override {
        // The output captures this fixture and must not outlive it.
        Sounds::shared().output = nullptr;
        Appearances::setApplicationOwn(std::nullopt);
        KitClockTest::TearDown();
    }
    // Delivers a press and its release straight to the widget, synchronously, so results can be
    // checked on the next line without an event loop.
    static void click(QWidget& widget, QPointF at) {
        QMouseEvent press(QEvent::MouseButtonPress, at, widget.mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QCoreApplication::sendEvent(&widget, &press);
        QMouseEvent release(QEvent::MouseButtonRelease, at, widget.mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                            Qt::NoModifier);
        QCoreApplication::sendEvent(&widget, &release);
    }
    std::vector<Sounds::Sound> played;
};

// Pressed wins over hovered, and counts without hover too: a primary button that is pressed but
// not hovered takes blue11. The checks compare addresses, so a different token of equal colour
// would fail.
TEST_F(DialogControls, ButtonFillsByStylePressedBeforeHovered) {
    struct Case {
        Style style;
        bool hovered, pressed;
        const ColourToken* fill;
    } cases[] = {
        {Style::secondary, false, false, &Colours::fillRest},  {Style::secondary, true, false, &Colours::fillHover},
        {Style::secondary, true, true, &Colours::fillPressed}, {Style::primary, false, false, &Colours::blue9},
        {Style::primary, true, false, &Colours::blue10},       {Style::primary, false, true, &Colours::blue11},
        {Style::destructive, false, false, &Colours::red9},    {Style::destructive, true, false, &Colours::red10},
        {Style::destructive, true, true, &Colours::red11},
    };
    for (const auto& c : cases) EXPECT_EQ(&FillButtonStyle::fill(c.style, c.hovered, c.pressed), c.fill);
    EXPECT_EQ(&FillButtonStyle::foreground(Style::secondary), &Colours::gray12);
    EXPECT_EQ(&FillButtonStyle::foreground(Style::destructive), &Colours::onFill);
}

TEST_F(DialogControls, ButtonGrowsWithItsLabelAndKeepsRoomForItsRing) {
    FillButton shortButton("OK", Style::primary);
    FillButton longButton("Move every picture to the Trash", Style::primary);
    FillButton withIcon("OK", Style::primary, IconDrawing::check());
    // The capsule is 36 tall, with 4 kept free on each side for the ring; the room is there
    // whether or not the ring shows, so focus never shifts the layout.
    EXPECT_EQ(shortButton.sizeHint().height(), 36 + 8);
    EXPECT_GT(longButton.sizeHint().width(), shortButton.sizeHint().width() + 100);
    // An icon adds 18 to the width in all, whatever the label.
    EXPECT_EQ(withIcon.sizeHint().width() - shortButton.sizeHint().width(), 16 - 4 + 6);
    shortButton.resize(shortButton.sizeHint());
    EXPECT_EQ(shortButton.capsule(), QRectF(4, 4, shortButton.width() - 8, 36));

    // Drawn: the capsule in its fill, the ring 2 to 4 points outside it, faded when disabled.
    shortButton.setRing(true);
    QImage image = renderAt2(shortButton);
    // Pixel positions are points times 2. Point (20, 8) lies 4 below the capsule's top edge, clear
    // of the label.
    expectColour(image.pixelColor(2 * 20, 2 * 8), Colours::blue9, "fill");
    expectColour(image.pixelColor(2 * (shortButton.width() / 2), 1), Colours::focusRing, "ring");
    // The capsule starts at 4 and the ring covers 0 to 2, so pixel row 7, at 3.5 points, falls in
    // the gap and must be empty.
    EXPECT_EQ(image.pixelColor(2 * (shortButton.width() / 2), 2 * 3 + 1).alpha(), 0); // the gap
    shortButton.setEnabled(false);
    image = renderAt2(shortButton);
    // The fill is opaque, so when disabled its alpha is the fade itself, 0.45. The ring's own
    // alpha is multiplied by the same factor.
    EXPECT_NEAR(image.pixelColor(2 * 20, 2 * 8).alphaF(), 0.45, 0.02);
    EXPECT_NEAR(image.pixelColor(2 * (shortButton.width() / 2), 1).alphaF(), 0.45 * Colours::focusRing.light().alpha,
                0.03);
}

TEST_F(DialogControls, TickBoxTicksFromItsLabelAfterTheSound) {
    bool on = false;
    std::vector<std::string> order;
    RozaTickBox box({[&] { return on; },
                     [&](bool value) {
                         // The setter notes whether a sound had already been recorded when the
                         // value arrived, which is how the order is proved.
                         order.push_back(played.empty() ? "value first" : "sound first");
                         on = value;
                     }},
                    "Also delete its 3 pictures");
    box.resize(300, box.heightForWidth(300));
    // One line of label makes a row 18 tall; the narrow width at the end of the test must exceed
    // this.
    EXPECT_EQ(box.height(), 18);
    click(box, {200, 9}); // on the label, far from the box
    EXPECT_TRUE(on);
    EXPECT_EQ(order, std::vector<std::string>{"sound first"});
    EXPECT_EQ(played, std::vector<Sounds::Sound>{Sounds::Sound::toggle});
    QImage image = renderAt2(box);
    // Sampled near the left edge of the box, away from the tick mark in its middle.
    expectColour(image.pixelColor(2 * 2, 2 * 9), Colours::blue9, "ticked box");
    click(box, {8, 9});
    EXPECT_FALSE(on);
    image = renderAt2(box);
    EXPECT_EQ(image.pixelColor(2 * 8, 2 * 9).alpha(), 0); // an empty box is only an outline
    // A narrow row wraps its label and grows.
    EXPECT_GT(box.heightForWidth(90), 18);
}

TEST_F(DialogControls, SwitchSizesAndKnobTravel) {
    bool on = true;
    RozaSwitch normal({[&] { return on; }, [&](bool v) { on = v; }}, "Sounds");
    RozaSwitch small(BoolBinding::constant(false), "Sounds", true);
    EXPECT_EQ(normal.size(), QSize(36, 20));
    EXPECT_EQ(small.size(), QSize(28, 16));
    // The knob keeps 2 from the edges: on, its left is 36 - 2 - 16 = 18; off, as in the small
    // switch, it is 2.
    EXPECT_EQ(normal.knob(), QRectF(18, 2, 16, 16));
    EXPECT_EQ(small.knob(), QRectF(2, 2, 12, 12));

    // On: the blue track on the leading side, the white knob at the trailing end; the label is not drawn.
    QImage image = renderAt2(normal);
    // The knob covers 18 to 34, so x 8 shows bare track and x 26 is the knob's centre. In the
    // small switch the knob covers 2 to 14, so 22 is track and 8 the centre.
    expectColour(image.pixelColor(2 * 8, 2 * 10), Colours::blue9, "track on");
    expectColour(image.pixelColor(2 * 26, 2 * 10), Colours::onFill, "knob");
    image = renderAt2(small);
    expectColour(image.pixelColor(2 * 22, 2 * 8), Colours::gray6, "track off");
    expectColour(image.pixelColor(2 * 8, 2 * 8), Colours::onFill, "small knob");
}

TEST_F(DialogControls, SwitchSlidesWithOvershootUnlessMotionIsReduced) {
    bool on = false;
    RozaSwitch toggle({[&] { return on; }, [&](bool v) { on = v; }}, "Sounds");
    toggle.toggle();
    EXPECT_TRUE(on);
    EXPECT_EQ(played, std::vector<Sounds::Sound>{Sounds::Sound::toggle});
    // The value has changed already while the knob hasn't moved; only the clock moves it.
    EXPECT_DOUBLE_EQ(toggle.knobPosition(), 0);
    double most = 0;
    // Fourteen steps of 0.01 reach 0.14 seconds, just short of the end. The highest position on
    // the way is kept because the overshoot is over by the time the knob rests; the step after the
    // loop lands on exactly 1.
    for (int step = 0; step < 14; ++step) {
        FrameClock::advance(0.01);
        most = std::max(most, toggle.knobPosition());
    }
    EXPECT_GT(most, 1.0); // past the end before it settles
    FrameClock::advance(0.01);
    EXPECT_DOUBLE_EQ(toggle.knobPosition(), 1);

    IllustrationView::setReduceMotion(true);
    toggle.toggle();
    EXPECT_FALSE(on);
    // With reduced motion the knob is at its end without any step of the clock.
    EXPECT_DOUBLE_EQ(toggle.knobPosition(), 0); // at once
    IllustrationView::setReduceMotion(false);
    // Reduced motion is off again here, so the jump comes from press() itself.
    toggle.press(); // the assistive action never slides
    EXPECT_TRUE(on);
    EXPECT_DOUBLE_EQ(toggle.knobPosition(), 1);
    // One sound for each of the three changes, whether or not the knob slid.
    EXPECT_EQ(played.size(), 3u);
}

TEST_F(DialogControls, AssistiveToolsReadOneCheckBoxWithItsStateAndToggleIt) {
    bool ticked = false;
    RozaTickBox box({[&] { return ticked; }, [&](bool v) { ticked = v; }}, "Also delete its 2 pictures");
    QAccessibleInterface* tick = QAccessible::queryAccessibleInterface(&box);
    ASSERT_NE(tick, nullptr);
    EXPECT_EQ(tick->role(), QAccessible::CheckBox);
    EXPECT_EQ(tick->text(QAccessible::Name), "Also delete its 2 pictures");
    EXPECT_EQ(tick->text(QAccessible::Value), "Not ticked");
    EXPECT_TRUE(tick->state().checkable);
    EXPECT_FALSE(tick->state().checked);
    // The label is the element's name and not a child, so a screen reader meets a single control.
    EXPECT_EQ(tick->childCount(), 0);
    tick->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    EXPECT_TRUE(ticked);
    // The same interface gives the new state, so it is read from the binding and not fixed when
    // the interface was made.
    EXPECT_TRUE(tick->state().checked);
    EXPECT_EQ(tick->text(QAccessible::Value), "Ticked");
    EXPECT_EQ(played, std::vector<Sounds::Sound>{Sounds::Sound::toggle}); // as a click does

    bool on = false;
    RozaSwitch control({[&] { return on; }, [&](bool v) { on = v; }}, "Play sounds");
    QAccessibleInterface* flip = QAccessible::queryAccessibleInterface(&control);
    ASSERT_NE(flip, nullptr);
    // The switch takes the check box role as well, but says "On" and "Off" where the tick box says
    // "Ticked" and "Not ticked".
    EXPECT_EQ(flip->role(), QAccessible::CheckBox);
    EXPECT_EQ(flip->text(QAccessible::Name), "Play sounds");
    EXPECT_EQ(flip->text(QAccessible::Value), "Off");
    EXPECT_FALSE(flip->state().checked);
    flip->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(flip->text(QAccessible::Value), "On");
    EXPECT_TRUE(flip->state().checked);
    EXPECT_DOUBLE_EQ(control.knobPosition(), 1); // no slide
    // The tick box's sound and the switch's, one for each action.
    EXPECT_EQ(played.size(), 2u);
}

} // namespace
} // namespace roza
