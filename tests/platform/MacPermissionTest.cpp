#include "platform/MacPermission.h"

#include <gtest/gtest.h>

#include <string>

using namespace roza;

namespace {

TEST(MacPermissionTest, NamesAndTheRequiredRule) {
    using S = MacPermissions::State;
    EXPECT_EQ(MacPermissions::stateNamed("granted"), S::granted);
    EXPECT_FALSE(MacPermissions::stateNamed("Granted"));
    EXPECT_EQ(MacPermissions::permissionNamed("notifications"), MacPermission::notifications);
    // The lists the screens group does not try: none, and one without Accessibility.
    EXPECT_FALSE(MacPermissions::allRequiredGranted({}));
    EXPECT_FALSE(MacPermissions::allRequiredGranted({{MacPermission::screenRecording, S::granted}}));
}

// Every permission in every state says what is true on this desktop, and none of them asks the
// person to allow or grant anything: no desktop here has a permission to give.
TEST(MacPermissionWordsTest, EveryRowSaysWhatIsTrueAndAsksForNothing) {
    using S = MacPermissions::State;
    for (MacPermission permission : MacPermissions::all)
        for (S state : {S::granted, S::notDetermined, S::denied})
            for (bool tray : {true, false}) {
                const MacPermissions::OnThisDesktop words =
                    MacPermissions::onThisDesktop(permission, state, tray, true);
                const std::string all =
                    std::string(words.title) + " " + std::string(words.line) + " " + std::string(words.mark);
                EXPECT_FALSE(words.title.empty() || words.line.empty() || words.mark.empty()) << all;
                for (const char* asked : {"Allow ", "Grant", "grant", "Recording", "Accessibility", "System Settings"})
                    EXPECT_EQ(all.find(asked), std::string::npos) << all;
            }
}

TEST(MacPermissionWordsTest, TheMarkFollowsTheState) {
    using S = MacPermissions::State;
    const auto words = [](MacPermission permission, S state) {
        return MacPermissions::onThisDesktop(permission, state, true, true);
    };
    EXPECT_TRUE(words(MacPermission::screenRecording, S::granted).nothingToAllow);
    EXPECT_EQ(words(MacPermission::screenRecording, S::granted).mark, "Nothing to allow");
    EXPECT_FALSE(words(MacPermission::screenRecording, S::notDetermined).nothingToAllow);
    EXPECT_EQ(words(MacPermission::screenRecording, S::notDetermined).line,
              "The desktop takes each capture for Roza and may ask you first");
    EXPECT_FALSE(words(MacPermission::accessibility, S::denied).nothingToAllow);
    EXPECT_TRUE(words(MacPermission::notifications, S::notDetermined).nothingToAllow);
    // A state not read yet is the one that promises nothing.
    EXPECT_EQ(MacPermissions::onThisDesktop(MacPermission::screenRecording, MacPermissions::States{}, true, true),
              words(MacPermission::screenRecording, S::notDetermined));
}

// Without the capture keys in other apps, the line says where to capture from, which has a tray only
// on a desktop that shows one (GNOME's has none).
TEST(MacPermissionWordsTest, WithoutTheKeysTheLineSaysWhereToCaptureFrom) {
    using S = MacPermissions::State;
    EXPECT_EQ(MacPermissions::onThisDesktop(MacPermission::accessibility, S::denied, true, true).line,
              "Other apps keep their keys here: capture from the tray or the File menu");
    EXPECT_EQ(MacPermissions::onThisDesktop(MacPermission::accessibility, S::denied, false, true).line,
              "Other apps keep their keys here: capture from the File menu");
    EXPECT_EQ(MacPermissions::onThisDesktop(MacPermission::accessibility, S::granted, false, true).line,
              "The capture keys work in every app on this desktop");
    // Where none of them is set, none works anywhere: the line says so.
    EXPECT_EQ(MacPermissions::onThisDesktop(MacPermission::accessibility, S::granted, false, false).line,
              "No capture keys are set yet: Settings › Capture sets them");
}

} // namespace
