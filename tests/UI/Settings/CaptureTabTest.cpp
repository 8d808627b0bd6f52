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
#include <QKeyEvent>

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

// The shortcuts' permission row follows the keys recorded and cleared in the rows above it, with no
// switch of tab between.
TEST_F(CaptureTabTest, TheShortcutsRowFollowsTheKeysRecordedAbove) {
    CaptureTab tab(*model);
    readAs({true, false, true}); // X11
    std::vector<ShortcutRecorder*> recorders;
    for (QWidget* widget : tab.findChildren<QWidget*>())
        if (auto* recorder = dynamic_cast<ShortcutRecorder*>(widget)) recorders.push_back(recorder);
    ASSERT_EQ(recorders.size(), 4u);
    for (ShortcutRecorder* recorder : recorders) recorder->clearTapped();
    ASSERT_EQ(model->shortcuts().onCount(), 0);
    const std::string none = "No capture keys are set yet: Settings › Capture sets them";
    EXPECT_EQ(tab.shown(MacPermission::accessibility).line, none);

    ShortcutRecorder* area = recorders.front();
    area->tap();
    const QKeyEvent keys(QEvent::KeyPress, Qt::Key_A, Qt::ControlModifier | Qt::AltModifier, "a");
    EXPECT_TRUE(area->handleKey(keys));
    ASSERT_EQ(model->shortcuts().onCount(), 1);
    EXPECT_EQ(tab.shown(MacPermission::accessibility).line, "The capture keys work in every app on this desktop");

    area->clearTapped();
    ASSERT_EQ(model->shortcuts().onCount(), 0);
    EXPECT_EQ(tab.shown(MacPermission::accessibility).line, none);
}

// A shortcut's note fades out over 0.08 s when it goes, still in its place meanwhile, and gives its
// room back once it has faded (here the note said while Area records on a desktop without hot keys).
TEST_F(CaptureTabTest, AShortcutsNoteFadesOutBeforeItGivesItsRoomBack) {
    CaptureTab tab(*model);
    tab.resize(560, 900);
    tab.show();
    ShortcutRecorder* area = nullptr;
    ShortcutNoteLine* note = nullptr;
    for (QWidget* widget : tab.findChildren<QWidget*>()) {
        if (!area) area = dynamic_cast<ShortcutRecorder*>(widget);
        if (!note) note = dynamic_cast<ShortcutNoteLine*>(widget);
    }
    ASSERT_TRUE(area && note);
    if (Permissions::session().keysReachOtherApps) GTEST_SKIP() << "this session has global hot keys: no note to say";
    area->tap();
    ASSERT_TRUE(note->line().has_value());
    EXPECT_TRUE(note->isVisibleTo(&tab));
    FrameClock::advance(0.2);
    ASSERT_TRUE(spinUntil([&] { return note->opacity() == 1; }));
    area->tap(); // recording ends: the note goes
    EXPECT_FALSE(note->line().has_value());
    FrameClock::advance(0.04);
    EXPECT_TRUE(note->isVisibleTo(&tab)) << "the note vanished at once";
    EXPECT_GT(note->opacity(), 0);
    EXPECT_LT(note->opacity(), 1);
    FrameClock::advance(0.1);
    EXPECT_TRUE(spinUntil([&] { return !note->isVisibleTo(&tab); })) << "the faded note keeps its room";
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
    bool started = false;
    startBridgeBehind("1.0", held.port(), [&] { started = true; });
    ASSERT_TRUE(spinUntil([&] { return started; }));
    ASSERT_TRUE(bridgeTrouble());

    CaptureTab tab(*model);
    const std::optional<QString> said = tab.bridgeTroubleShown();
    ASSERT_TRUE(said);
    EXPECT_EQ(*said, QString::fromStdString(bridgeTroubleText(*bridgeTrouble())));
    EXPECT_TRUE(said->contains("port " + QString::number(held.port())));
}

} // namespace
} // namespace roza
