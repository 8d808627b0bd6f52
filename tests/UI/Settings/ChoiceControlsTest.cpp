#include "UI/Settings/ChoiceControls.h"

#include "support/QtApp.h"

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
