#pragma once

// A settings pane's test: one offscreen application, the kit's delayed work held still, and a settings
// model over a throw-away preferences file, with no side effects and no permission reads of its own.

#include "support/KitClock.h"

#include "base/Digest.h"
#include "platform/Places.h"
#include "prefs/Prefs.h"
#include "support/QtApp.h"
#include "UI/Settings/SettingsModel.h"

#include <filesystem>
#include <memory>

namespace roza {

class SettingsPaneFixture : public KitClockTest {
protected:
    void SetUp() override {
        KitClockTest::SetUp();
        qtApp();
        folder = Places::temporary() / ("roza-settings-pane-" + uuidString());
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

    std::filesystem::path folder;
    std::shared_ptr<Prefs> prefs;
    std::unique_ptr<SettingsModel> model;
};

} // namespace roza
