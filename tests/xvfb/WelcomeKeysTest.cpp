// The welcome's last step on an X11 desktop, where the capture keys can reach every app: it says they
// do only when the shortcuts step left one of them set, and that none is set when it left none, as a
// first run that records nothing leaves them.

#include "base/Digest.h"
#include "base/Environment.h"
#include "desktop/GlobalKeyGrab.h"
#include "desktop/Permissions.h"
#include "kit/ScreenKit.h"
#include "kit/ShortcutsState.h"
#include "UI/Screens/WelcomeView.h"

#include "support/QtApp.h"

#include <gtest/gtest.h>

#include <QAbstractButton>

#include <filesystem>

using namespace roza;
namespace fs = std::filesystem;

namespace {

// The texts the welcome shows on its last step, walked to by its buttons, the shortcuts step left by
// Continue with `recorded` as the one key set there (none: nothing recorded).
QStringList lastStepTexts(const std::optional<std::string>& recorded) {
    const fs::path folder = fs::temp_directory_path() / ("roza-welcome-keys-" + uuidString());
    fs::create_directories(folder);
    auto prefs = Prefs::open(folder / "prefs.json");
    ShortcutsState keys(prefs, std::nullopt, false);
    WelcomeState::Shortcuts shortcuts;
    shortcuts.countOn = [&keys] { return keys.onCount(); };
    WelcomeState state(prefs, std::string(), shortcuts, [](const std::string&, const JSONObject&) {});
    state.still = true;
    WelcomeView view(state, keys);
    state.changed = [&](bool animated) { view.stateChanged(animated); };
    view.resize(1280, 800);
    view.show();
    state.start();
    state.skipQuestions();
    if (recorded) keys.set("captureArea", *recorded);
    const auto press = [&](const QString& title) {
        for (auto* button : view.findChildren<QAbstractButton*>())
            if (button->text() == title && button->isVisible()) return button->click(), true;
        return false;
    };
    EXPECT_EQ(state.step(), WelcomeState::Step::shortcuts);
    EXPECT_TRUE(press("Continue"));
    if (state.step() == WelcomeState::Step::dropStyle) {
        EXPECT_TRUE(press("Continue"));
    }
    EXPECT_EQ(state.step(), WelcomeState::Step::permissions);
    QStringList texts;
    for (auto* text : view.findChildren<ScreenText*>())
        if (text->isVisible()) texts << text->text();
    std::error_code ignored;
    fs::remove_all(folder, ignored);
    return texts;
}

} // namespace

TEST(WelcomeKeysOnTheDesktop, theLastStepSaysTheCaptureKeysWorkOnlyWhenOneIsSet) {
    qtApp();
    const QStringList none = lastStepTexts(std::nullopt);
    EXPECT_TRUE(none.contains("No capture keys are set yet: Settings › Capture sets them"))
        << none.join(" | ").toStdString();
    EXPECT_FALSE(none.contains("The capture keys work in every app on this desktop"));
    const QStringList one = lastStepTexts("Control+Alt+Command+K");
    EXPECT_TRUE(one.contains("The capture keys work in every app on this desktop")) << one.join(" | ").toStdString();
}

// Under XWayland (Qt on the X server of a Wayland session) the key grabs are made, yet the keys typed
// into the desktop's own apps never come to them: the one answer the tray's menu, Settings, the tour
// and the welcome ask says no capture key reaches other apps, and the permission for it reads denied.
TEST(WelcomeKeysOnTheDesktop, underXWaylandTheCaptureKeysReachNoOtherApp) {
    qtApp();
    ASSERT_TRUE(GlobalKeyGrab::desktop().available()) << "no key grabs on this X server";
    const Environment::Override display{"WAYLAND_DISPLAY", std::nullopt};
    {
        const Environment::Override x11{"XDG_SESSION_TYPE", "x11"};
        EXPECT_TRUE(Permissions::session().keysReachOtherApps);
        EXPECT_EQ(Permissions::desktopStates().at(MacPermission::accessibility), MacPermissions::State::granted);
    }
    const Environment::Override wayland{"XDG_SESSION_TYPE", "wayland"};
    EXPECT_FALSE(Permissions::session().keysReachOtherApps);
    EXPECT_EQ(Permissions::desktopStates().at(MacPermission::accessibility), MacPermissions::State::denied);
}
