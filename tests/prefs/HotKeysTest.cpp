/*
 * Checks how stored combinations become global hot keys and how a press becomes a command.
 * registerHotKeys reads the preferences and grabs each usable combination from the installed
 * HotKeyGrabber; a press then performs the command, which an observer records. FakeGrabber
 * replaces the desktop, so the tests can press keys and refuse grabs. Changed preferences take
 * effect at the next registration.
 */
#include "prefs/HotKeys.h"

#include "base/Digest.h"
#include "base/Files.h"
#include "base/MainActor.h"
#include "prefs/Prefs.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>

using namespace roza;
namespace fs = std::filesystem;

namespace {

// A desktop whose grabs are a table: a combination in `takenByOthers` is refused.
class FakeGrabber : public HotKeyGrabber {
public:
    std::map<Handle, std::pair<Accelerator, std::function<void()>>> grabs;
    std::vector<Accelerator> takenByOthers;
    Handle next = 1;

    std::optional<Handle> grab(const Accelerator& keys, std::function<void()> pressed) override {
        if (takenElsewhere(keys)) return std::nullopt;
        grabs[next] = {keys, std::move(pressed)};
        return next++;
    }
    void release(Handle handle) override { grabs.erase(handle); }
    // Looks at the grabs of others alone; combinations held in this table do not count as taken.
    bool takenElsewhere(const Accelerator& keys) override {
        for (const auto& taken : takenByOthers)
            if (taken == keys) return true;
        return false;
    }
    // Presses the combination; false when nothing holds it.
    bool press(const std::string& text) {
        const auto keys = Accelerator::parse(text);
        // Compares parsed values, so a test may spell a combination differently from the stored
        // text.
        for (auto& [handle, grab] : grabs)
            if (keys && grab.first == *keys) {
                grab.second();
                return true;
            }
        return false;
    }
};

class HotKeysTest : public ::testing::Test {
protected:
    fs::path folder = fs::temp_directory_path() / ("roza-hotkeys-" + uuidString());
    std::shared_ptr<Prefs> prefs;
    FakeGrabber grabber;
    MainLoop loop;
    std::vector<std::string> performed;
    // Declared after the list it writes to, so it is destroyed, and stops listening, before that
    // list is gone.
    CommandObserver observer = Command::observe([this](Command c) { performed.emplace_back(c.rawValue()); });

    void SetUp() override {
        fs::create_directories(folder);
        writeReplacing(folder / "prefs.json", "{}");
        prefs = Prefs::open(folder / "prefs.json");
        HotKeys::setGrabber(&grabber);
    }
    void TearDown() override {
        // The grabber is a member of this fixture, so HotKeys must let go of its pointer before
        // the fixture is destroyed.
        HotKeys::setGrabber(nullptr);
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }
    // Adds to the stored object instead of replacing it, so a test can set several combinations
    // one after another. It registers nothing itself.
    void store(const std::string& name, const std::string& text) {
        JSONValue keys = prefs->value(PrefKeys::hotkeys);
        JSONObject object = keys.objectValue() ? *keys.objectValue() : JSONObject();
        object.set(name, JSONValue::string(text));
        prefs->set(PrefKeys::hotkeys, JSONValue::object(std::move(object)));
    }
    std::vector<std::string> pressed(const std::string& text) {
        performed.clear();
        grabber.press(text);
        // Runs the work a press has queued on the main loop before the result is read.
        loop.drain();
        return performed;
    }
};

} // namespace

TEST_F(HotKeysTest, aNewInstallationGrabsOnlySearch) {
    HotKeys::registerHotKeys(*prefs);
    // Search is id 4 and has a combination without anything being stored.
    EXPECT_EQ(HotKeys::registeredIds(), std::vector<std::size_t>{4});
    EXPECT_EQ(pressed("Shift+Command+Space"), std::vector<std::string>{"search"});
}

TEST_F(HotKeysTest, aStoredCombinationPerformsItsCaptureAndFollowsChanges) {
    store("captureArea", "Control+Alt+Shift+Command+1");
    HotKeys::registerHotKeys(*prefs);
    EXPECT_EQ(pressed("Control+Alt+Shift+Command+1"), std::vector<std::string>{"capture-area"});

    store("captureArea", "Alt+Command+2");
    // Registering again replaces the earlier grabs, so no call to unregister is needed in between.
    HotKeys::registerHotKeys(*prefs);
    EXPECT_TRUE(pressed("Control+Alt+Shift+Command+1").empty()); // the old one no longer reaches us
    EXPECT_EQ(pressed("Alt+Command+2"), std::vector<std::string>{"capture-area"});
    EXPECT_EQ(pressed("Shift+Command+Space"), std::vector<std::string>{"search"});
}

TEST_F(HotKeysTest, offUnparsableAndRefusedCombinationsAreSkippedWithoutStoppingTheOthers) {
    store("captureArea", "Alt+Command+A");
    store("captureScreen", "Alt+Command+S");
    store("captureWindow", "Alt+Command+Banana");
    store("pasteImage", "Alt+Command+V");
    grabber.takenByOthers.push_back(*Accelerator::parse("Alt+Command+V"));
    // Switching off is stored apart from the combination, which stays in the preferences.
    prefs->set(PrefKeys::hotkeysOff, JSONValue::array({JSONValue::string("captureArea")}));
    HotKeys::registerHotKeys(*prefs);
    // Area is switched off, window has an unknown key and paste is refused by the desktop, which
    // leaves screen (1) and search (4).
    EXPECT_EQ(HotKeys::registeredIds(), (std::vector<std::size_t>{1, 4}));
    EXPECT_TRUE(pressed("Alt+Command+A").empty());
    EXPECT_EQ(pressed("Alt+Command+S"), std::vector<std::string>{"capture-screen"});
    EXPECT_TRUE(HotKeys::isSystemHotKeyTaken(*Accelerator::parse("Alt+Command+V")));
    // Our own grab of this combination does not make it count as taken.
    EXPECT_FALSE(HotKeys::isSystemHotKeyTaken(*Accelerator::parse("Alt+Command+S")));
}

TEST_F(HotKeysTest, unregisteringReleasesEveryGrabUntilTheNextRegistration) {
    store("captureScreen", "Alt+Command+S");
    HotKeys::registerHotKeys(*prefs);
    EXPECT_EQ(grabber.grabs.size(), 2u);
    HotKeys::unregisterHotKeys();
    EXPECT_TRUE(grabber.grabs.empty());
    EXPECT_TRUE(pressed("Shift+Command+Space").empty());
    HotKeys::registerHotKeys(*prefs);
    EXPECT_EQ(grabber.grabs.size(), 2u);

    performed.clear();
    // An id without a hot key is ignored; the following call with 1 is the one that performs a
    // command.
    HotKeys::performHotKey(7);
    HotKeys::performHotKey(1);
    loop.drain();
    EXPECT_EQ(performed, std::vector<std::string>{"capture-screen"});
}
