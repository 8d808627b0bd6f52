#include "platform/Places.h"
#include "base/Environment.h"
#include "base/Files.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;

using namespace roza;

namespace {

class PlacesTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test programs running at the same time apart. Tests within one
        // process get the same path, so TearDown has to empty it for the next one.
        home = fs::temp_directory_path() / ("roza-places-" + std::to_string(::getpid()));
        fs::create_directories(home / ".config");
    }
    void TearDown() override { fs::remove_all(home); }
    fs::path home;
    // As members these are built before SetUp and destroyed after TearDown, so they span the whole
    // test body. HOME starts without a value, which is why every test sets it first.
    Environment::StandIn homeVar{"HOME", std::nullopt};
    Environment::StandIn data{"XDG_DATA_HOME", std::nullopt};
    Environment::StandIn state{"XDG_STATE_HOME", std::nullopt};
    Environment::StandIn cache{"XDG_CACHE_HOME", std::nullopt};
    Environment::StandIn config{"XDG_CONFIG_HOME", std::nullopt};
    Environment::StandIn override{"ROZA_HOME", std::nullopt};
};

} // namespace

TEST_F(PlacesTest, defaultsLieInTheHomeFolder) {
    Environment::standIn("HOME", home.string());
    EXPECT_EQ(Places::home(), home);
    EXPECT_EQ(Places::supportFolder("com.gantrelle.roza"), home / ".local/share/com.gantrelle.roza");
    EXPECT_EQ(Places::sharedSupport(), home / ".local/share/com.gantrelle.roza.shared");
    EXPECT_EQ(Places::logsFolder("com.gantrelle.roza"), home / ".local/state/com.gantrelle.roza");
    EXPECT_EQ(Places::caches(), home / ".cache");
    EXPECT_EQ(Places::pictures(), home / "Pictures");
}

TEST_F(PlacesTest, xdgFoldersCountOnlyWhenAbsolute) {
    Environment::standIn("HOME", home.string());
    Environment::standIn("XDG_DATA_HOME", "/srv/data");
    // A relative value counts as unset: logs() falls back to .local/state under HOME, while the
    // absolute /srv/data is taken as it stands.
    Environment::standIn("XDG_STATE_HOME", "relative/state");
    EXPECT_EQ(Places::applicationSupport(), fs::path("/srv/data"));
    EXPECT_EQ(Places::logs(), home / ".local/state");
}

TEST_F(PlacesTest, picturesFollowUserDirs) {
    Environment::standIn("HOME", home.string());
    writeReplacing(home / ".config/user-dirs.dirs", "# comment\nXDG_PICTURES_DIR=\"$HOME/Bilder\"\n");
    EXPECT_EQ(Places::pictures(), home / "Bilder");
    // The second write must show at once, so pictures() may not keep the answer from the first
    // file.
    writeReplacing(home / ".config/user-dirs.dirs", "XDG_PICTURES_DIR=\"/media/pics\"\n");
    EXPECT_EQ(Places::pictures(), fs::path("/media/pics"));
}

// Another home's Pictures folder comes from that home's own user-dirs.dirs, never from the desktop's
// settings folder of the user's home.
TEST_F(PlacesTest, anotherHomesPicturesComeFromThatHome) {
    Environment::standIn("HOME", home.string());
    Environment::standIn("XDG_CONFIG_HOME", (home / "settings").string());
    const fs::path other = home / "other";
    fs::create_directories(home / "settings");
    fs::create_directories(other / ".config");
    writeReplacing(home / "settings/user-dirs.dirs", "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n");
    EXPECT_EQ(Places::pictures(), home / "Bilder");
    EXPECT_EQ(Places::pictures(home.string() + "/"), home / "Bilder") << "the user's home, written with a slash";
    // The other home has a .config folder but no user-dirs.dirs yet, so the default name applies.
    EXPECT_EQ(Places::pictures(other), other / "Pictures");
    // $HOME in this file means the home being asked about, so the result is other/Fotos although
    // the HOME variable still names the user's home.
    writeReplacing(other / ".config/user-dirs.dirs", "XDG_PICTURES_DIR=\"$HOME/Fotos\"\n");
    EXPECT_EQ(Places::pictures(other), other / "Fotos");
}

TEST_F(PlacesTest, theOverrideMovesOnlyTheHomeThatFollowsIt) {
    Environment::standIn("HOME", home.string());
    Environment::standIn("ROZA_HOME", "/tmp/test-home");
    EXPECT_EQ(Places::homeFollowingOverride(), fs::path("/tmp/test-home"));
    EXPECT_EQ(Places::home(), home);
}
