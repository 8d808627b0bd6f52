#include "kit/ViewAppearance.h"

#include "kit/FocusStop.h"
#include "support/QtApp.h"

#include <QImage>
#include <QWidget>

#include <gtest/gtest.h>

namespace roza {
namespace {

// A view kept in the dark look and the views inside it draw in it whatever the program's look; the
// views beside it keep the look colours resolve in where they are drawn.
TEST(ViewAppearanceTest, AViewKeptDarkAndWhatIsInsideItDrawInTheDarkLook) {
    qtApp();
    const std::optional<Appearance> own = Appearances::applicationOwn();
    Appearances::setApplicationOwn(Appearance::light);
    QWidget bar;
    QWidget button(&bar);
    QWidget beside;
    EXPECT_EQ(ViewAppearance::of(button), Appearance::light);
    ViewAppearance::force(bar, Appearance::dark);
    EXPECT_EQ(ViewAppearance::of(bar), Appearance::dark);
    EXPECT_EQ(ViewAppearance::of(button), Appearance::dark);
    EXPECT_EQ(ViewAppearance::of(beside), Appearance::light);
    {
        const DrawingAppearance drawing(Appearance::dark);
        EXPECT_EQ(ViewAppearance::of(beside), Appearance::dark);
    }
    Appearances::setApplicationOwn(Appearance::dark);
    ViewAppearance::force(bar, Appearance::light);
    EXPECT_EQ(ViewAppearance::of(button), Appearance::light);
    Appearances::setApplicationOwn(own);
}

// A focus ring standing in a view kept dark strokes the dark look's ring (light), in the light look;
// one beside it the light look's (dark).
TEST(ViewAppearanceTest, AFocusRingTakesTheLookOfTheViewItStandsIn) {
    qtApp();
    const std::optional<Appearance> own = Appearances::applicationOwn();
    Appearances::setApplicationOwn(Appearance::light);
    QWidget bar;
    ViewAppearance::force(bar, Appearance::dark);
    QWidget beside;
    // The stroke is the ring's outer two points: its first row is on it.
    const auto stroke = [](QWidget& parent) {
        FocusRing ring(FocusRingShape::rounded(6), 2, &parent);
        ring.setGeometry(0, 0, 40, 32);
        return ring.grab().toImage().pixelColor(20, 1);
    };
    const QColor onBar = stroke(bar);
    const QColor alone = stroke(beside);
    EXPECT_GT(onBar.alpha(), 40);
    EXPECT_GT(onBar.lightness(), 200) << onBar.name(QColor::HexArgb).toStdString();
    EXPECT_GT(alone.alpha(), 40);
    EXPECT_LT(alone.lightness(), 60) << alone.name(QColor::HexArgb).toStdString();
    Appearances::setApplicationOwn(own);
}

} // namespace
} // namespace roza
