#include "UI/Shelf/DropLive.h"

#include "base/Files.h"
#include "prefs/Channel.h"
#include "prefs/Prefs.h"
#include "UI/Notch/plain/NotchCenter.h"

#include "support/QtApp.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace roza {
namespace {

namespace fs = std::filesystem;

// The running store holds a change its file never got: the drop check reports what the store holds,
// as the drop target acts on it, not what a read of the file would give.
TEST(DropLiveTest, TheCheckReadsTheRunningStoreWithAChangeNotYetWritten) {
    qtApp();
    const auto running = Prefs::load(Channel::current());
    const fs::path file = running->url();
    const fs::path folder = file.parent_path();
    // The test takes the settings folder away: only ever the run's own home's.
    const char* home = std::getenv("ROZA_TEST_PRIVATE_HOME");
    ASSERT_TRUE(home && *home && folder.string().starts_with(std::string(home) + "/"))
        << folder << " is not in the run's own home";
    std::error_code ignored;
    fs::remove(file, ignored);
    (void)running->value(PrefKeys::dropStyle); // the store takes in that the file is gone
    // A file where the support folder was: no change of the store can reach the disk.
    fs::remove_all(folder, ignored);
    writeReplacing(folder, "not a folder");
    EXPECT_THROW(running->setValues({{PrefKeys::dropStyle, JSONValue::string("box")},
                                     {PrefKeys::menuBarIcon, JSONValue::boolean(false)}}),
                 FileError);
    EXPECT_FALSE(somethingAt(file)) << "the change reached no file";

    NotchCenter center;
    const DropLiveReport::Facts facts = DropStyleShots::liveFacts(center);
    EXPECT_EQ(facts.style, "box");
    EXPECT_TRUE(facts.chosenBox);
    EXPECT_FALSE(facts.on);

    fs::remove(folder, ignored);
    fs::create_directories(folder, ignored);
    running->remove(PrefKeys::dropStyle);
    running->remove(PrefKeys::menuBarIcon);
    fs::remove(file, ignored);
}

} // namespace
} // namespace roza
