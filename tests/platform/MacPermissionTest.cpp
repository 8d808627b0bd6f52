#include "platform/MacPermission.h"

#include <gtest/gtest.h>

using namespace roza;

namespace {

TEST(MacPermissionTest, NamesAndTheRequiredRule) {
    using S = MacPermissions::State;
    EXPECT_EQ(MacPermissions::stateNamed("granted"), S::granted);
    EXPECT_FALSE(MacPermissions::stateNamed("Granted"));
    EXPECT_EQ(MacPermissions::permissionNamed("notifications"), MacPermission::notifications);
    EXPECT_FALSE(MacPermissions::allRequiredGranted({}));
    EXPECT_TRUE(MacPermissions::allRequiredGranted({{MacPermission::screenRecording, S::granted},
                                                    {MacPermission::accessibility, S::granted},
                                                    {MacPermission::notifications, S::denied}}));
    EXPECT_FALSE(MacPermissions::allRequiredGranted({{MacPermission::screenRecording, S::granted}}));
}

} // namespace
