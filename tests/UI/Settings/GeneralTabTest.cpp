#include "support/KitClock.h"

#include "base/Digest.h"
#include "platform/Places.h"
#include "prefs/Prefs.h"
#include "support/QtApp.h"
#include "UI/Drag/DropStyleClip.h"
#include "UI/Drag/LoopingVideo.h"
#include "UI/Settings/ChoiceControls.h"
#include "UI/Settings/GeneralTab.h"
#include "UI/Settings/SettingsModel.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

namespace roza {
namespace {

class GeneralTabTest : public KitClockTest {
protected:
    void SetUp() override {
        KitClockTest::SetUp();
        qtApp();
        folder = Places::temporary() / ("roza-general-tab-" + uuidString());
        prefs = Prefs::open(folder / "prefs.json");
        model = std::make_unique<SettingsModel>(prefs, Channel::current(), nullptr);
        model->effects = {};
        model->readPermissions = [](std::function<void(MacPermissions::States)>) {};
    }
    void TearDown() override {
        model.reset();
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
        KitClockTest::TearDown();
    }
    std::unique_ptr<GeneralTab> pane() { return std::make_unique<GeneralTab>(*model); }

    std::filesystem::path folder;
    std::shared_ptr<Prefs> prefs;
    std::unique_ptr<SettingsModel> model;
};

TEST_F(GeneralTabTest, ValuesOfTheWrongKindShowTheirFallbacksAndWriteNothing) {
    prefs->set(PrefKeys::theme, JSONValue::string("Dark"));
    prefs->set(PrefKeys::shakeSensitivity, JSONValue::string("HIGH"));
    prefs->set(PrefKeys::dropStyle, JSONValue::integer(2));
    prefs->set(PrefKeys::notchShape, JSONValue::string("box"));
    prefs->set(PrefKeys::menuBarIcon, JSONValue::string("yes"));
    prefs->set(PrefKeys::openAtLogin, JSONValue::integer(1));
    prefs->set(PrefKeys::interfaceSoundLevel, JSONValue::string("loud"));
    const JSONObject before = Prefs::fileContent(prefs->url());
    auto tab = pane();
    EXPECT_EQ(tab->chosenTheme(), "system");
    EXPECT_EQ(tab->chosenSensitivity(), "low");
    EXPECT_EQ(tab->chosenDropStyle(), "tab");
    EXPECT_EQ(tab->chosenNoticeShape(), "notch");
    EXPECT_TRUE(model->flag(PrefKeys::menuBarIcon)); // the default, not the text
    EXPECT_FALSE(model->flag(PrefKeys::openAtLogin));
    EXPECT_DOUBLE_EQ(tab->soundsCard()->saver().level(), 0.78);
    EXPECT_TRUE(Prefs::fileContent(prefs->url()) == before);
    EXPECT_EQ(model->revision(), 0);
}

TEST_F(GeneralTabTest, TheDropTilesFollowTheMenuBarIconAndTheDropSwitch) {
    prefs->set(PrefKeys::dropStyle, JSONValue::string("box"));
    auto tab = pane();
    EXPECT_TRUE(tab->dropStyleLive());
    EXPECT_EQ(tab->dropSub(), "Drag anything to Roza's icon to save it");
    model->set(PrefKeys::menuBarIcon, JSONValue::boolean(false));
    EXPECT_FALSE(tab->dropStyleLive());
    EXPECT_EQ(tab->chosenDropStyle(), "box"); // still shown while dimmed
    EXPECT_EQ(tab->dropSub(), "Needs the tray icon, under Tray and startup");
    model->set(PrefKeys::menuBarIcon, JSONValue::boolean(true));
    model->set(PrefKeys::menuBarDrop, JSONValue::boolean(false));
    EXPECT_FALSE(tab->dropStyleLive());
    EXPECT_EQ(tab->dropSub(), "Drag anything to Roza's icon to save it");
}

TEST_F(GeneralTabTest, PickingATileStoresItsWordOnce) {
    auto tab = pane();
    std::optional<std::optional<Appearance>> applied;
    model->effects.setAppearance = [&applied](std::optional<Appearance> own) { applied = own; };
    tab->themeChoice()->clickAt(tab->themeChoice()->pictureRect(0).center());
    EXPECT_EQ(prefs->text(PrefKeys::theme), "light");
    ASSERT_TRUE(applied);
    EXPECT_EQ(*applied, Appearance::light);
    const auto revision = model->revision();
    tab->themeChoice()->clickAt(tab->themeChoice()->pictureRect(0).center()); // the chosen tile
    EXPECT_EQ(model->revision(), revision);
}

// The drop style picker plays each style's movie while the pane shows.
TEST_F(GeneralTabTest, TheDropStylePickerPlaysBothClips) {
    auto tab = pane();
    ASSERT_TRUE(tab->dropSamples());
    ASSERT_TRUE(tab->dropSamples()->video("tab"));
    ASSERT_TRUE(tab->dropSamples()->video("box"));
    tab->show();
    EXPECT_TRUE(spinUntil([&] { return tab->dropSamples()->video("box")->playing(); }));
    EXPECT_TRUE(tab->dropSamples()->video("tab")->playing());
    tab->hide();
    EXPECT_TRUE(spinUntil([&] { return !tab->dropSamples()->video("box")->playing(); }));
}

} // namespace
} // namespace roza
