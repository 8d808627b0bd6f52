#include "UI/Settings/SettingsPaneFixture.h"

#include "bridge/CaptureCommands.h"
#include "desktop/Permissions.h"
#include "support/HeldPort.h"
#include "UI/Settings/CaptureTab.h"

#include <QAbstractButton>

#include <gtest/gtest.h>

namespace roza {
namespace {

class CaptureTabTest : public SettingsPaneFixture {
protected:
    void readAs(const Permissions::Sources& sources) {
        model->setPermissions(SettingsPermissions::from(Permissions::statesFrom(sources)));
    }
};

// The rows say what this session does of each permission, and none offers a button: no desktop here
// has a permission to give, so a button could only do nothing.
TEST_F(CaptureTabTest, ThePermissionRowsSayWhatThisSessionDoesWithNoButton) {
    CaptureTab tab(*model);
    const auto buttons = [&] {
        QStringList texts;
        for (QAbstractButton* button : tab.findChildren<QAbstractButton*>()) texts << button->text();
        return texts;
    };
    const QStringList before = buttons(); // the recorders' own
    EXPECT_FALSE(before.contains("Allow"));

    readAs({true, false, true}); // X11
    for (MacPermission permission : MacPermissions::all) {
        EXPECT_TRUE(tab.showsAllowed(permission));
        EXPECT_EQ(tab.shown(permission).mark, "Nothing to allow");
    }

    readAs({false, true, false}); // Wayland
    EXPECT_FALSE(tab.showsAllowed(MacPermission::screenRecording));
    EXPECT_EQ(tab.shown(MacPermission::screenRecording).line, "The desktop asks you the first time you capture");
    EXPECT_FALSE(tab.showsAllowed(MacPermission::accessibility));
    EXPECT_TRUE(tab.showsAllowed(MacPermission::notifications));
    EXPECT_EQ(buttons(), before);
}

// When another program holds the bridge's port, the pane says so where the browser extension's saves
// belong, and says nothing while the bridge listens.
TEST_F(CaptureTabTest, ABridgeThatCouldNotListenIsSaidOnce) {
    {
        CaptureTab quiet(*model);
        if (!bridgeTrouble()) {
            EXPECT_FALSE(quiet.bridgeTroubleShown());
        }
    }
    const HeldPort held;
    ASSERT_NE(held.port(), 0);
    startBridge("1.0", held.port());
    ASSERT_TRUE(bridgeTrouble());

    CaptureTab tab(*model);
    const std::optional<QString> said = tab.bridgeTroubleShown();
    ASSERT_TRUE(said);
    EXPECT_EQ(*said, QString::fromStdString(bridgeTroubleText(*bridgeTrouble())));
    EXPECT_TRUE(said->contains("port " + QString::number(held.port())));
}

} // namespace
} // namespace roza
