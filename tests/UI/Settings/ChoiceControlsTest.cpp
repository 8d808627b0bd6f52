#include "UI/Settings/ChoiceControls.h"

#include "kit/design/Colours.h"
#include "kit/design/Illustration.h"
#include "support/KitClock.h"
#include "support/QtApp.h"

#include <QAccessible>
#include <QImage>
#include <QWidget>

#include <cmath>

#include <gtest/gtest.h>

using namespace roza;

namespace {

TEST(PictureChoiceTest, APickOfTheChosenTileIsIgnored) {
    qtApp();
    std::vector<std::string> picks;
    PictureChoice choice(
        {{"tab", "Tab"}, {"box", "Box"}}, "tab", [&](const std::string& id) { picks.push_back(id); }, QSizeF(272, 175),
        nullptr);
    choice.clickAt(choice.pictureRect(0).center());
    EXPECT_TRUE(picks.empty());
    choice.clickAt(choice.pictureRect(1).center());
    EXPECT_EQ(picks, std::vector<std::string>{"box"});
    EXPECT_FALSE(choiceIsPick("a", "a"));
    EXPECT_TRUE(choiceIsPick("b", "a"));
}

// The frame is the tiles alone: the ring about the chosen picture is drawn past it, over what lies
// around the row, and a click outside the frame picks nothing.
TEST(PictureChoiceTest, TheRingIsDrawnPastTheFrameOfTheTiles) {
    qtApp();
    std::vector<std::string> picks;
    QWidget holder;
    holder.resize(400, 200);
    auto* choice = new PictureChoice(
        {{"light", "Light"}, {"dark", "Dark"}}, "light", [&](const std::string& id) { picks.push_back(id); },
        QSizeF(96, 64), nullptr, &holder);
    choice->move(20, 20);
    EXPECT_EQ(choice->pictureRect(0).topLeft(), QPointF(0, 0));
    EXPECT_EQ(choice->width(), 96 * 2 + 16);
    EXPECT_EQ(choice->partRect(1).right(), choice->width());
    EXPECT_EQ(choice->partRect(0).bottom(), choice->height());
    QImage image(holder.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    holder.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    // The ring runs 2 to 4 outside the picture: left of the frame and above it.
    const QColor ring = Colours::primary.color();
    const auto isRing = [&](QPoint at) {
        const QColor seen = image.pixelColor(at);
        return std::abs(seen.red() - ring.red()) < 40 && std::abs(seen.green() - ring.green()) < 40 &&
               std::abs(seen.blue() - ring.blue()) < 40;
    };
    EXPECT_TRUE(isRing(QPoint(20 - 3, 20 + 32)));
    EXPECT_TRUE(isRing(QPoint(20 + 48, 20 - 3)));
    // The tile that is not chosen has no ring.
    EXPECT_FALSE(isRing(QPoint(20 + 96 + 16 - 3, 20 + 32)));
    choice->clickAt(QPointF(-2, 32));
    choice->clickAt(QPointF(96 + 8, 32));
    EXPECT_TRUE(picks.empty());
    choice->clickAt(QPointF(96 + 16 + 1, 1));
    EXPECT_EQ(picks, std::vector<std::string>{"dark"});
}

TEST(ChoiceControlsTest, TheSegmentedChoiceIgnoresItsChosenSegmentAndSizesEveryPartAlike) {
    qtApp();
    std::vector<std::string> picks;
    SettingsSegmented segmented({{"system", "System"}, {"light", "Light"}, {"dark", "Dark"}}, "light", "Appearance",
                                [&](const std::string& id) { picks.push_back(id); });
    const double part = segmented.partWidth();
    EXPECT_EQ(segmented.sizeHint().width(), int(part * 3 + 4));
    EXPECT_EQ(segmented.sizeHint().height(), 28);
    segmented.clickAt(QPointF(2 + part * 1.5, 14));
    EXPECT_TRUE(picks.empty());
    segmented.clickAt(QPointF(2 + part * 2.5, 14));
    EXPECT_EQ(picks, std::vector<std::string>{"dark"});
    SettingsSegmented none({}, "", "None", [](const std::string&) {});
    EXPECT_EQ(none.sizeHint(), QSize(4, 4));
}

TEST(ChoiceControlsTest, ASegmentTakesClicksOnItsCapsuleOnly) {
    qtApp();
    std::vector<std::string> picks;
    SettingsSegmented segmented({{"system", "System"}, {"light", "Light"}, {"dark", "Dark"}}, "light", "Appearance",
                                [&](const std::string& id) { picks.push_back(id); });
    const QRectF first = segmented.partRect(0);
    const QRectF last = segmented.partRect(2);
    // The corners of a segment's part, inside the track but outside its capsule, pick nothing.
    segmented.clickAt(first.topLeft() + QPointF(0.5, 0.5));
    segmented.clickAt(last.bottomRight() - QPointF(0.5, 0.5));
    EXPECT_TRUE(picks.empty());
    // Its capsule's round end, and its straight middle, pick it.
    segmented.clickAt(QPointF(first.left() + 1, first.center().y()));
    segmented.clickAt(QPointF(last.center().x(), last.top() + 0.5));
    EXPECT_EQ(picks, (std::vector<std::string>{"system", "dark"}));
}

// Each segment, and each picture tile, is a button to a screen reader, selected while chosen.
TEST(ChoiceControlsTest, AReaderMeetsEachOptionAsAButtonSelectedWhileChosen) {
    qtApp();
    SettingsSegmented segmented({{"low", "Low"}, {"high", "High"}}, "high", "Shake sensitivity",
                                [](const std::string&) {});
    PictureChoice tiles(
        {{"tab", "Tab"}, {"box", "Box"}}, "tab", [](const std::string&) {}, QSizeF(272, 175), nullptr);
    for (QWidget* choice : {static_cast<QWidget*>(&segmented), static_cast<QWidget*>(&tiles)}) {
        QAccessibleInterface* element = QAccessible::queryAccessibleInterface(choice);
        ASSERT_NE(element, nullptr);
        ASSERT_EQ(element->childCount(), 2);
        for (int i = 0; i < 2; ++i) {
            QAccessibleInterface* option = element->child(i);
            EXPECT_EQ(option->role(), QAccessible::Button) << option->text(QAccessible::Name).toStdString();
            EXPECT_FALSE(option->state().checkable);
            EXPECT_TRUE(option->state().selectable);
        }
        const bool tileRow = choice == &tiles;
        EXPECT_EQ(element->child(0)->state().selected, tileRow);
        EXPECT_EQ(element->child(1)->state().selected, !tileRow);
    }
}

// A disabled slider is dimmed as one group: every pixel is the enabled slider's at 0.45, so at the
// knob's middle nothing of the track beneath shows through.
TEST(ChoiceControlsTest, ADisabledSliderDimsAsOneGroup) {
    qtApp();
    VolumeSlider slider(0.5, [](double) {});
    const auto picture = [&](bool enabled) {
        slider.setEnabled(enabled);
        QImage image(slider.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        slider.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        return image;
    };
    const QImage lit = picture(true), dim = picture(false);
    const QPoint knob(8 + int((148 - 16) * 0.5), 14);
    EXPECT_EQ(qAlpha(lit.pixel(knob)), 255);
    for (const QPoint at : {knob, QPoint(4, 14), QPoint(140, 14)})
        EXPECT_NEAR(qAlpha(dim.pixel(at)), 0.45 * qAlpha(lit.pixel(at)), 2) << at.x();
}

TEST(ChoiceControlsTest, TheVolumeSliderCommitsOnlyWholeSteps) {
    qtApp();
    std::vector<double> levels;
    VolumeSlider slider(0.78, [&](double level) { levels.push_back(level); });
    slider.commitAt(8 + 0.8 * 132); // the knob's middle on 0.8
    ASSERT_EQ(levels.size(), 1u);
    EXPECT_DOUBLE_EQ(levels[0], 0.8);
    slider.commitAt(8 + 0.81 * 132);
    EXPECT_EQ(levels.size(), 1u) << "a move within a step writes nothing";
    slider.commitAt(-10);
    EXPECT_DOUBLE_EQ(slider.level(), 0);
}

} // namespace

namespace roza {
namespace {

using ChoiceMotionTest = KitMotionTest;

// A click's pick slides the pill to its segment over 0.08 s; a choice changed from elsewhere, or picked
// under Reduce Motion, moves it at once.
TEST_F(ChoiceMotionTest, ThePillSlidesToTheSegmentAClickPicks) {
    SettingsSegmented* shown = nullptr;
    SettingsSegmented segmented({{"system", "System"}, {"light", "Light"}, {"dark", "Dark"}}, "system", "Appearance",
                                [&](const std::string& id) { shown->setSelected(id); });
    shown = &segmented;
    const double part = segmented.partWidth();
    EXPECT_EQ(segmented.pillPlace(), 0);
    segmented.clickAt(QPointF(2 + part * 2.5, 14));
    EXPECT_EQ(segmented.selected(), "dark");
    EXPECT_EQ(segmented.pillPlace(), 0);
    FrameClock::advance(0.04);
    EXPECT_GT(segmented.pillPlace(), 1);
    EXPECT_LT(segmented.pillPlace(), 2);
    FrameClock::advance(0.04);
    EXPECT_EQ(segmented.pillPlace(), 2);
    segmented.setSelected("light");
    EXPECT_EQ(segmented.pillPlace(), 1) << "from elsewhere: at once";
    IllustrationView::setReduceMotion(true);
    segmented.clickAt(QPointF(2 + part * 0.5, 14));
    EXPECT_EQ(segmented.pillPlace(), 0);
}

// A screen reader reads the level as a percent and steps it by 0.05 from where it is, unsnapped.
TEST_F(ChoiceMotionTest, AReaderStepsTheVolumeByATwentiethFromWhereItIs) {
    struct Case {
        double from;
        QString action;
        double to;
    };
    const Case cases[] = {{0.78, QAccessibleActionInterface::increaseAction(), 0.83},
                          {0.98, QAccessibleActionInterface::increaseAction(), 1.0},
                          {0.03, QAccessibleActionInterface::decreaseAction(), 0.0}};
    for (const Case& each : cases) {
        VolumeSlider slider(each.from, [](double) {});
        QAccessibleInterface* element = QAccessible::queryAccessibleInterface(&slider);
        ASSERT_NE(element, nullptr);
        EXPECT_EQ(element->text(QAccessible::Value), QString::number(std::lround(each.from * 100)) + "%");
        element->actionInterface()->doAction(each.action);
        EXPECT_NEAR(slider.level(), each.to, 1e-9) << each.from;
    }
}

} // namespace
} // namespace roza
