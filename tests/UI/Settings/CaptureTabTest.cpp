#include "UI/Settings/SettingsPaneFixture.h"

#include "bridge/CaptureCommands.h"
#include "desktop/Permissions.h"
#include "kit/ShortcutRecorder.h"
#include "kit/ShortcutsState.h"
#include "support/HeldPort.h"
#include "UI/Settings/CaptureTab.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QGuiApplication>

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
    EXPECT_EQ(tab.shown(MacPermission::screenRecording).line,
              "The desktop takes each capture for Roza and may ask you first");
    EXPECT_FALSE(tab.showsAllowed(MacPermission::accessibility));
    EXPECT_TRUE(tab.showsAllowed(MacPermission::notifications));
    EXPECT_EQ(buttons(), before);
}

// A screen reader calls each recorder by its capture, as the welcome's step does, and a return from
// another program has every recorder and note read the stored shortcuts again, once.
TEST_F(CaptureTabTest, TheRecordersAreNamedForTheirCaptureAndAReturnFromAnotherAppRereadsThem) {
    CaptureTab tab(*model);
    std::vector<ShortcutRecorder*> recorders;
    for (QWidget* widget : tab.findChildren<QWidget*>())
        if (auto* recorder = dynamic_cast<ShortcutRecorder*>(widget)) recorders.push_back(recorder);
    QStringList names;
    for (ShortcutRecorder* recorder : recorders)
        names << QAccessible::queryAccessibleInterface(recorder)->text(QAccessible::Name);
    EXPECT_EQ(names, (QStringList{"Capture Area shortcut", "Capture Screen shortcut", "Capture Window shortcut",
                                  "Capture Paste image shortcut"}));
    ASSERT_FALSE(recorders.empty());
    ShortcutRecorder* area = recorders.front();
    area->tap();
    EXPECT_EQ(area->accessibleLabel(), "Capture Area: press the new keys, Delete to clear it, or Escape");
    area->tap();

    const int before = model->shortcuts().revision();
    emit qGuiApp->applicationStateChanged(Qt::ApplicationInactive);
    EXPECT_EQ(model->shortcuts().revision(), before);
    emit qGuiApp->applicationStateChanged(Qt::ApplicationActive);
    EXPECT_EQ(model->shortcuts().revision(), before + 1);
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
