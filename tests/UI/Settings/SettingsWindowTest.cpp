#include "UI/Sidebar/SidebarFixture.h"

#include "support/AccessibleWalk.h"
#include "UI/Settings/plain/SettingsTab.h"
#include "UI/Settings/SettingsModel.h"
#include "UI/Settings/SettingsWindow.h"

#include <QApplication>

#include <gtest/gtest.h>

namespace roza {
namespace {

class SettingsWindowTest : public SidebarFixture {};

// Every place of every pane, and of the rail, that takes a click is an element a screen reader
// reaches and can name: its rows' controls, the libraries' action buttons, the choice tiles, the
// segments and the slider.
TEST_F(SettingsWindowTest, EveryClickablePlaceOfEveryPaneIsNamedForScreenReaders) {
    showLibrary({"Inspiration"});
    SettingsWindow window(model.get());
    window.settings().effects = {};
    window.settings().readPermissions = [](std::function<void(MacPermissions::States)>) {};
    window.show();
    for (SettingsTab tab :
         {SettingsTab::general, SettingsTab::capture, SettingsTab::ai, SettingsTab::library, SettingsTab::account}) {
        window.settings().setTab(tab);
        QCoreApplication::processEvents();
        // Tall enough for the whole pane to lie in view, so every row is tried.
        window.resize(760, std::max(620, window.pane()->sizeHint().height() + 120));
        QCoreApplication::processEvents();
        std::string faults;
        for (const AccessibleWalk::Unreachable& fault : AccessibleWalk::unreachable(&window))
            faults += fault.describe() + "\n";
        EXPECT_TRUE(faults.empty()) << SettingsTabs::title(tab) << ":\n" << faults;
    }
}

} // namespace
} // namespace roza
