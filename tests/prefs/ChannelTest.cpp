/*
 * Checks that the bundle id selects one of two channels, each with its own name, id, library
 * folder and port, and that the support folder follows from the id. Channel::current starts from
 * the build's id, which a scoped override can replace.
 */
#include "prefs/Channel.h"
#include "base/Environment.h"

#include <gtest/gtest.h>

using namespace roza;

TEST(Channel, theBundleIdChoosesTheFlavour) {
    Channel stable = Channel::forBundleId("com.gantrelle.roza");
    EXPECT_EQ(stable.name, "Roza");
    EXPECT_EQ(stable.id, "com.gantrelle.roza");
    EXPECT_EQ(stable.libraryFolder, "Roza Library");
    EXPECT_EQ(stable.port, 43110);

    // Only the exact stable id selects stable. A missing id, a longer one or one that differs in
    // case falls back to native.
    for (std::optional<std::string_view> other :
         {std::optional<std::string_view>("com.gantrelle.roza.beta"), std::optional<std::string_view>(),
          std::optional<std::string_view>("com.gantrelle.Roza"), std::optional<std::string_view>("")}) {
        Channel native = Channel::forBundleId(other);
        EXPECT_EQ(native, Channel::native());
        EXPECT_EQ(native.name, "Roza Native");
        EXPECT_EQ(native.id, "com.gantrelle.roza.native");
        EXPECT_EQ(native.libraryFolder, "Roza Native Library");
        EXPECT_EQ(native.port, 43113);
    }
}

TEST(Channel, currentFollowsTheBuildAndAnOverride) {
    // Compared through forBundleId, so the test holds whichever id the build defines.
    EXPECT_EQ(Channel::current(), Channel::forBundleId(ROZA_BUNDLE_ID));
    {
        Channel::BundleIdOverride native(std::nullopt);
        EXPECT_EQ(Channel::current(), Channel::native());
        {
            // Overrides nest and end with their scope, so the inner one must be destroyed first
            // for the outer one to return.
            Channel::BundleIdOverride stable(std::string("com.gantrelle.roza"));
            EXPECT_EQ(Channel::current(), Channel::stable());
        }
        EXPECT_EQ(Channel::current(), Channel::native()) << "an override puts back the one before it";
    }
    EXPECT_EQ(Channel::current(), Channel::forBundleId(ROZA_BUNDLE_ID));
}

TEST(Channel, theSupportFolderIsNamedByTheId) {
    Environment::StandIn data("XDG_DATA_HOME", "/tmp/roza-channel-data");
    EXPECT_EQ(Channel::stable().supportFolder(), "/tmp/roza-channel-data/com.gantrelle.roza");
    EXPECT_EQ(Channel::native().supportFolder(), "/tmp/roza-channel-data/com.gantrelle.roza.native");
}
