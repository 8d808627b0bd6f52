/*
 * Exercises the preferences store against real files in a temporary folder that each test gets for
 * itself. A test opens the store, changes or reads values through it, and then compares them with
 * the file, either parsed through the store's own static reader or as raw text. Owners that open
 * the same file share one store, so several tests change it from many threads or rewrite the file
 * behind its back. The later tests switch on writing behind, a setting shared by the whole
 * process, which has to be switched off and drained before the next test starts.
 */
#include "prefs/Prefs.h"
#include "base/Digest.h"
#include "base/Environment.h"
#include "base/Files.h"

#include <gtest/gtest.h>

#include <fstream>
#include <limits>
#include <thread>

namespace fs = std::filesystem;

using namespace roza;

namespace {

class PrefsTest : public ::testing::Test {
protected:
    // Makes only the outer folder. The "support" folder inside it is left out on purpose of the
    // tests: opening the store has to create it, and a test that writes the file before opening
    // must create it first.
    void SetUp() override { fs::create_directories(folder); }
    void TearDown() override { fs::remove_all(folder); }

    // Reads through Prefs::fileContent and not through an open store. While writes are queued this
    // gives the content they will write, so it does not prove that the bytes have landed;
    // fileText() does that. A missing key and a stored null both come back as null.
    JSONValue onDisk(std::string_view key) const {
        JSONObject content = Prefs::fileContent(url);
        const JSONValue* value = content.find(key);
        return value ? *value : JSONValue::null();
    }
    // The raw bytes on disk, with a marker for a file that cannot be read, so that a failed
    // comparison shows which of the two it was.
    std::string fileText() const { return readFile(url).value_or("<missing>"); }

    fs::path folder = fs::temp_directory_path() / ("roza-prefs-" + uuidString());
    // Built from the folder above, so it must stay declared after it: members are initialised in
    // the order of declaration.
    fs::path url = folder / "support" / "prefs.json";
};

JSONValue text(std::string s) { return JSONValue::string(std::move(s)); }
JSONValue strings(std::vector<std::string> list) {
    JSONValue::Array array;
    for (auto& s : list) array.push_back(text(std::move(s)));
    return JSONValue::array(std::move(array));
}
JSONValue object(std::vector<JSONMember> members) {
    return JSONValue::object(JSONObject::fromMembers(std::move(members)));
}

} // namespace

TEST_F(PrefsTest, aMissingFileGivesTheDefaultsAndWritesNothing) {
    auto prefs = Prefs::open(url);
    EXPECT_TRUE(fs::is_directory(url.parent_path())) << "the store makes its file's folder";
    EXPECT_FALSE(fs::exists(url));
    // The complete list of defaults, 16 entries. The size check below makes a default added to the
    // store fail here until it gets its row, and the loop reads raw values, so a default of the
    // wrong kind fails too.
    const std::vector<JSONMember> defaults = {
        {"menuBarIcon", JSONValue::boolean(true)},
        {"openAtLogin", JSONValue::boolean(false)},
        {"shareAnalytics", JSONValue::boolean(true)},
        {"onboardingComplete", JSONValue::boolean(false)},
        {"theme", text("system")},
        {"libraryRoot", JSONValue::null()},
        {"libraries", JSONValue::array({})},
        {"hotkeys", JSONValue::object({})},
        {"shakeShelf", JSONValue::boolean(true)},
        {"shakeSensitivity", text("low")},
        {"shelfModifier", JSONValue::boolean(false)},
        {"menuBarDrop", JSONValue::boolean(true)},
        {"dropStyle", text("tab")},
        {"notchAlerts", JSONValue::boolean(true)},
        {"interfaceSounds", JSONValue::boolean(true)},
        {"autoplayMedia", JSONValue::boolean(true)},
    };
    EXPECT_EQ(Prefs::makeDefaults().size(), defaults.size());
    for (const auto& [key, value] : defaults) EXPECT_EQ(prefs->value(ValueKey(key)), value) << key;
    // These two keys have no default, so even a missing file gives null for them.
    EXPECT_TRUE(prefs->value(ValueKey("notchShape")).isNull());
    EXPECT_TRUE(prefs->value(PrefKeys::hotkeysKept).isNull());
}

TEST_F(PrefsTest, eachTypedReaderTakesItsKindAndFallsBackOnAnyOther) {
    fs::create_directories(url.parent_path());
    // Mixes good values with values of the wrong kind: a text where a boolean belongs, a number
    // where a text belongs, an object where a list belongs and the reverse. Each typed reader must
    // judge its own key without the bad neighbours spoiling it.
    writeReplacing(url, R"({"menuBarIcon":false,"openAtLogin":"yes","theme":"dark","dropStyle":7,)"
                        R"("panelWidth.sidebar":250.5,"panelWidth.inspector":9000,"interfaceSoundLevel":"loud",)"
                        R"("native.recent":["a"],"hotkeysOff":{"a":1},"hotkeys":{"pasteImage":"x"},"native.view":[]})");
    auto prefs = Prefs::open(url);
    EXPECT_FALSE(prefs->flag(PrefKeys::menuBarIcon)) << "a stored boolean";
    EXPECT_FALSE(prefs->flag(PrefKeys::openAtLogin)) << "a text is no boolean";
    // The typed reader supplies the default itself when the key is absent. The raw value() would
    // give null here, since defaults are not merged into a file that reads.
    EXPECT_TRUE(prefs->flag(PrefKeys::autoplayMedia)) << "absent from a file that exists";
    EXPECT_EQ(prefs->text(PrefKeys::theme), "dark");
    EXPECT_EQ(prefs->text(PrefKeys::dropStyle), "tab");
    EXPECT_EQ(prefs->text(PrefKeys::shakeSensitivity), "low");
    EXPECT_EQ(prefs->number(PrefKeys::sidebarWidth), 250.5);
    EXPECT_EQ(prefs->number(PrefKeys::inspectorWidth), 420) << "clamped to its range";
    EXPECT_EQ(prefs->number(PrefKeys::interfaceSoundLevel), 0.78);
    EXPECT_EQ(prefs->list(PrefKeys::recent), JSONValue::Array{text("a")});
    EXPECT_TRUE(prefs->list(PrefKeys::hotkeysOff).empty());
    // The reader checks only that the value is an object; the unusable key text "x" inside it is
    // not filtered at this level.
    EXPECT_EQ(prefs->object(PrefKeys::hotkeys).size(), 1u);
    EXPECT_TRUE(prefs->object(PrefKeys::view).empty());
    EXPECT_EQ(prefs->value(PrefKeys::view), JSONValue::array({})) << "the raw value stays as it is";

    prefs->set(PrefKeys::interfaceSoundLevel, JSONValue::number(std::numeric_limits<double>::infinity()));
    EXPECT_EQ(prefs->number(PrefKeys::interfaceSoundLevel), 0.78) << "a number that is not finite";
    // A whole number is accepted where a fraction is expected, and one out of range is pulled to
    // the nearest end: -3 becomes 0, not the default 0.78.
    prefs->set(PrefKeys::interfaceSoundLevel, JSONValue::integer(-3));
    EXPECT_EQ(prefs->number(PrefKeys::interfaceSoundLevel), 0);
}

TEST_F(PrefsTest, aFileThatHoldsNoObjectFallsBackButAnObjectIsTakenAsItIs) {
    fs::create_directories(url.parent_path());
    // An array, plain words, an empty file, an object cut short, a lone string, and a valid object
    // followed by more text. The last shows that the whole file has to parse, not just its
    // beginning.
    for (std::string content : {"[]", "not json", "", "{\"theme\": ", "\"dark\"", "{\"a\":1} trailing"}) {
        writeReplacing(url, content);
        auto prefs = Prefs::open(url);
        EXPECT_EQ(prefs->value(PrefKeys::shakeSensitivity), text("low")) << content;
        EXPECT_EQ(prefs->value(PrefKeys::menuBarIcon), JSONValue::boolean(true)) << content;
    }
    writeReplacing(url, "{}");
    auto prefs = Prefs::open(url);
    EXPECT_TRUE(prefs->value(PrefKeys::menuBarIcon).isNull()) << "no default is merged into a file that reads";
}

TEST_F(PrefsTest, theFileIsWrittenWholeInPrettyFormWithSortedKeys) {
    fs::create_directories(url.parent_path());
    // The keys are out of order at both levels, so the expected text below proves that nested
    // objects are sorted as well, while the array keeps its order. Keys the store has no default
    // for, such as "a" and "b", survive the rewrite.
    writeReplacing(url, R"({"b":1,"native.view":{"sort":"new","cols":4},"a":[true,null,2.5]})");
    auto prefs = Prefs::open(url);
    prefs->set(PrefKeys::theme, text("dark\t\"é\""));
    // Two spaces per level and no line break at the end. The tab and the quotes are escaped, but é
    // is written as it is.
    EXPECT_EQ(fileText(), "{\n"
                          "  \"a\": [\n"
                          "    true,\n"
                          "    null,\n"
                          "    2.5\n"
                          "  ],\n"
                          "  \"b\": 1,\n"
                          "  \"native.view\": {\n"
                          "    \"cols\": 4,\n"
                          "    \"sort\": \"new\"\n"
                          "  },\n"
                          "  \"theme\": \"dark\\t\\\"é\\\"\"\n"
                          "}");
    prefs->remove(ValueKey("b"));
    EXPECT_TRUE(onDisk("b").isNull());
    EXPECT_EQ(onDisk("a"), prefs->value(ValueKey("a")));
    for (const auto& entry : fs::directory_iterator(url.parent_path()))
        EXPECT_EQ(entry.path().filename(), "prefs.json") << "no temporary file is left behind";
}

TEST_F(PrefsTest, theFirstChangeToAMissingFileWritesTheDefaultsWithIt) {
    auto prefs = Prefs::open(url);
    prefs->set(PrefKeys::theme, text("dark"));
    JSONObject content = Prefs::fileContent(url);
    // Theme is itself one of the 16 defaults, so the change replaces an entry and the count does
    // not grow to 17.
    EXPECT_EQ(content.size(), 16u);
    EXPECT_EQ(*content.find("theme"), text("dark"));
    EXPECT_EQ(*content.find("autoplayMedia"), JSONValue::boolean(true));
}

TEST_F(PrefsTest, theChannelNamesTheFile) {
    // Redirects the data folder for the length of the test, so that the channels resolve inside
    // the temporary folder and the user's own preferences stay untouched.
    Environment::StandIn data("XDG_DATA_HOME", folder.string());
    EXPECT_EQ(Prefs::fileURL(Channel::stable()), folder / "com.gantrelle.roza" / "prefs.json");
    EXPECT_EQ(Prefs::fileURL(Channel::native()), folder / "com.gantrelle.roza.native" / "prefs.json");
    auto prefs = Prefs::load(Channel::native());
    EXPECT_EQ(prefs->url(), folder / "com.gantrelle.roza.native" / "prefs.json");
    EXPECT_TRUE(fs::is_directory(folder / "com.gantrelle.roza.native"));
}

TEST_F(PrefsTest, libraryNamesStopAtFortyScalars) {
    const std::string forty(40, 'x');
    // The limit counts Unicode scalars, not bytes and not visible characters. These 25 pairs are
    // 50 scalars in 75 bytes; the first 40 scalars are 20 pairs of 3 bytes, hence the 60 bytes
    // expected below. A count by visible characters would leave all 25 pairs in place.
    const std::string combining = [] {
        std::string s;
        for (int i = 0; i < 25; ++i) s += "e\xCC\x81"; // e and a combining acute: 50 scalars
        return s;
    }();
    JSONValue list = JSONValue::array({
        object({{"name", text(forty)}, {"path", text("/a")}}),
        object({{"name", text(forty + "yz")}, {"path", text("/b")}}),
        object({{"name", text(combining)}}),
        object({{"name", JSONValue::integer(7)}}),
        text("odd entry"),
        JSONValue::null(),
    });
    JSONValue clipped = Prefs::clipLibraryNames(list);
    const auto& entries = *clipped.arrayValue();
    ASSERT_EQ(entries.size(), 6u);
    EXPECT_EQ(entries[0], list.arrayValue()->at(0));
    EXPECT_EQ(entries[1], object({{"name", text(forty)}, {"path", text("/b")}}));
    EXPECT_EQ(*entries[2].valueForKey("name")->stringValue(), combining.substr(0, 60)) << "cut by scalars";
    // Entries without a text as their name pass through unchanged and keep their places, so
    // clipping never drops or reorders a library.
    for (std::size_t i = 3; i < 6; ++i) EXPECT_EQ(entries[i], list.arrayValue()->at(i));
    // Clipping works only on the entries of an array. A lone object with a name of 41 characters
    // comes back whole.
    for (const JSONValue& other : {object({{"name", text(forty + "!")}}), text(forty + "!"), JSONValue::null()})
        EXPECT_EQ(Prefs::clipLibraryNames(other), other);

    auto prefs = Prefs::open(url);
    // Setting this key clips the list by itself, so callers need not do it first.
    prefs->set(PrefKeys::libraries, list);
    EXPECT_EQ(onDisk("libraries"), clipped);
    prefs->set(ValueKey("other"), list);
    EXPECT_EQ(onDisk("other"), list) << "only the libraries key is clipped";
}

TEST_F(PrefsTest, hotkeyTextsAndSwitches) {
    auto prefs = Prefs::open(url);
    // Only the first is usable. The others are a letter with no modifier, a combination ending in
    // é, and a number instead of a text; the loop below adds "search", which is not stored at all.
    // All four must read as no hot key and as switched off.
    prefs->set(PrefKeys::hotkeys, object({{"captureArea", text("Alt+Command+A")},
                                          {"captureScreen", text("S")},
                                          {"pasteImage", text("Control+Alt+Command+é")},
                                          {"captureWindow", JSONValue::integer(3)}}));
    EXPECT_EQ(prefs->hotkeyText("captureArea"), "Alt+Command+A");
    EXPECT_TRUE(prefs->hotkeyIsOn("captureArea"));
    for (const char* blank : {"captureScreen", "pasteImage", "captureWindow", "search"}) {
        EXPECT_FALSE(prefs->hotkeyText(blank)) << blank;
        EXPECT_FALSE(prefs->hotkeyIsOn(blank)) << blank;
    }
    // The number in the off list is passed over and the name after it still counts. Switching off
    // does not erase the key text, so the combination is there again when the hot key is switched
    // back on.
    prefs->set(PrefKeys::hotkeysOff, JSONValue::array({JSONValue::integer(1), text("captureArea")}));
    EXPECT_FALSE(prefs->hotkeyIsOn("captureArea"));
    EXPECT_EQ(prefs->hotkeyText("captureArea"), "Alt+Command+A");
    prefs->set(PrefKeys::hotkeysOff, text("captureArea"));
    EXPECT_TRUE(prefs->hotkeyIsOn("captureArea")) << "an off list that is no array lists nothing";
    // Here the hot keys themselves are an array, which holds no names, so none is on.
    prefs->set(PrefKeys::hotkeys, strings({"Alt+Command+A"}));
    EXPECT_FALSE(prefs->hotkeyIsOn("captureArea"));
}

TEST_F(PrefsTest, aNewInstallationKeepsNoHotkeysEvenAfterTheWelcome) {
    auto prefs = Prefs::open(url);
    // Nothing shows that the program was used before, so both migrations report false and add no
    // keys. They still store their marks, which is what later keeps them from running.
    EXPECT_FALSE(prefs->keepOldHotkeys());
    EXPECT_FALSE(prefs->keepHotkeysInUse());
    EXPECT_EQ(onDisk("hotkeysKept"), JSONValue::boolean(true));
    EXPECT_EQ(onDisk("hotkeysInUseKept"), JSONValue::boolean(true));
    EXPECT_EQ(onDisk("hotkeys"), JSONValue::object({}));

    // On its own this flag would make the installation count as used. The marks stored above must
    // win, or a new user would be given the old keys right after finishing the welcome.
    prefs->set(PrefKeys::welcomeCompleted, JSONValue::boolean(true));
    std::string before = fileText();
    EXPECT_FALSE(prefs->keepOldHotkeys());
    EXPECT_FALSE(prefs->keepHotkeysInUse());
    EXPECT_EQ(fileText(), before) << "a migration that ran before writes nothing";
}

TEST_F(PrefsTest, anInstallationInUseKeepsTheOldKeysWhereItHadNone) {
    fs::create_directories(url.parent_path());
    // Covers each starting state of a hot key: a usable one of the user's own (captureWindow,
    // search), an unusable one (captureScreen with "S"), and none (captureArea, pasteImage). Only
    // the last two kinds are filled in.
    writeReplacing(url, R"({"onboardingComplete": true, "hotkeys": {"captureWindow": "Control+Alt+K",
        "captureScreen": "S", "search": "Alt+X"}, "hotkeysOff": ["pasteImage"]})");
    auto prefs = Prefs::open(url);
    EXPECT_TRUE(prefs->keepOldHotkeys());
    // The second finds a usable key under every name and changes none, yet reports that it ran.
    EXPECT_TRUE(prefs->keepHotkeysInUse());
    EXPECT_EQ(onDisk("hotkeys"), object({{"captureArea", text("Alt+Command+A")},
                                         {"captureScreen", text("Alt+Command+S")},
                                         {"captureWindow", text("Control+Alt+K")},
                                         {"pasteImage", text("Alt+Command+V")},
                                         {"search", text("Alt+X")}}));
    EXPECT_FALSE(prefs->hotkeyIsOn("pasteImage")) << "a hot key switched off stays off";
    EXPECT_EQ(onDisk("hotkeysOff"), strings({"pasteImage"}));
    // The mark left by the first call makes this one report false, although the installation is
    // still in use.
    EXPECT_FALSE(prefs->keepOldHotkeys());
}

TEST_F(PrefsTest, anInstallationPastTheFirstMigrationGetsTheControlKeys) {
    fs::create_directories(url.parent_path());
    // The first migration is marked as done, so only the second may run. The text "yes" does not
    // count as use, but welcomeCompleted does, so either flag is enough. The hot keys are an array
    // and count as none, so every name receives its default.
    writeReplacing(url, R"({"welcomeCompleted": true, "onboardingComplete": "yes", "hotkeysKept": true,
        "hotkeys": ["not", "an", "object"]})");
    auto prefs = Prefs::open(url);
    EXPECT_FALSE(prefs->keepOldHotkeys());
    EXPECT_TRUE(prefs->keepHotkeysInUse());
    for (const auto& [name, expected] : Prefs::hotkeyDefaults()) EXPECT_EQ(prefs->hotkeyText(name), expected);
    EXPECT_EQ(onDisk("hotkeysInUseKept"), JSONValue::boolean(true));

    // Replacing the file also removes both marks, so the migration really looks at the flags
    // again. The number 1 and the text "true" are refused, and no hot keys are written.
    writeReplacing(url, R"({"onboardingComplete": 1, "welcomeCompleted": "true"})");
    EXPECT_FALSE(prefs->keepOldHotkeys()) << "only the boolean true counts as having used the program";
    EXPECT_EQ(prefs->value(PrefKeys::hotkeys), JSONValue::null());
}

TEST_F(PrefsTest, everyOwnerSharesTheOneStoreOfAFile) {
    auto first = Prefs::open(url);
    fs::create_directories(folder / "elsewhere");
    // The same file by a roundabout path. The store is found by where the path leads and not by
    // its spelling; two stores on one file could overwrite each other's changes.
    auto second = Prefs::open(folder / "elsewhere" / ".." / "support" / "." / "prefs.json");
    EXPECT_EQ(first, second);
    // The link can point at "support" because opening the first store created that folder. A path
    // through a linked folder must lead to the same store too.
    fs::create_directory_symlink(folder / "support", folder / "link");
    EXPECT_EQ(Prefs::open(folder / "link" / "prefs.json"), first);
    EXPECT_NE(Prefs::open(folder / "other.json"), first);
}

TEST_F(PrefsTest, ownersChangingDifferentKeysAtOnceBothKeepTheirChanges) {
    // Every save writes the whole file, so a store saving from an outdated copy would wipe out the
    // keys of the other owners. Many small changes from six threads give such a loss the chance to
    // show.
    constexpr int kOwners = 6, kChanges = 150;
    std::vector<std::thread> owners;
    for (int n = 0; n < kOwners; ++n)
        owners.emplace_back([&, n] {
            auto mine = Prefs::open(url); // each owner opens the file for itself
            const std::string name = "owner" + std::to_string(n);
            // The bound is inclusive: each owner writes 0 to 150, and 150 is the value expected at
            // the end.
            for (int i = 0; i <= kChanges; ++i) {
                mine->set(ValueKey(name), JSONValue::integer(i));
                EXPECT_EQ(mine->value(ValueKey(name)), JSONValue::integer(i));
            }
        });
    for (auto& owner : owners) owner.join();
    auto prefs = Prefs::open(url);
    for (int n = 0; n < kOwners; ++n) {
        std::string key = "owner" + std::to_string(n);
        EXPECT_EQ(onDisk(key), JSONValue::integer(kChanges)) << key << ": the last write holds every change";
        EXPECT_EQ(prefs->value(ValueKey(key)), JSONValue::integer(kChanges)) << key;
    }
}

TEST_F(PrefsTest, writesMadeOutsideTheStoreAreSeen) {
    auto prefs = Prefs::open(url);
    prefs->set(PrefKeys::theme, text("dark"));

    // Another writer replaces the file, as the beta merge and the library settings do.
    writeReplacing(url, R"({"theme": "light", "libraryRoot": "/lib"})");
    EXPECT_EQ(prefs->value(PrefKeys::theme), text("light"));
    // The store must take in the replaced file before it saves. Writing from its earlier content
    // would lose libraryRoot, which it never set itself.
    prefs->set(PrefKeys::dropStyle, text("box"));
    EXPECT_EQ(onDisk("libraryRoot"), text("/lib")) << "a change keeps what the other writer wrote";
    EXPECT_EQ(onDisk("dropStyle"), text("box"));

    // A plain rewrite in place, and a file caught half-written, which keeps what the store has.
    {
        // The inner scope closes the stream, so the full text has reached the file before the
        // store looks at it. Unlike a replacement, this changes the content of the existing file.
        std::ofstream out(url, std::ios::trunc);
        out << R"({"theme": "system", "libraryRoot": "/other/library"})";
    }
    EXPECT_EQ(prefs->value(PrefKeys::libraryRoot), text("/other/library"));
    {
        std::ofstream out(url, std::ios::trunc);
        out << R"({"theme": )";
    }
    // A file that exists but does not parse is not taken as empty: the last good content goes on
    // being served. Compare the removed file below, which does bring back the defaults.
    EXPECT_EQ(prefs->value(PrefKeys::libraryRoot), text("/other/library"));

    fs::remove(url);
    EXPECT_EQ(prefs->value(PrefKeys::shakeSensitivity), text("low")) << "a file removed outside reads as missing";
    EXPECT_TRUE(prefs->value(PrefKeys::libraryRoot).isNull());
}

TEST_F(PrefsTest, aFailedSaveIsLoggedAndTheValueStays) {
    // A plain file stands where the folder should be, so nothing can be created below it, whoever
    // runs the test. Opening the store must still succeed; the trouble shows only on saving.
    writeReplacing(folder / "blocker", "a file where the folder should be");
    fs::path blocked = folder / "blocker" / "prefs.json";
    auto prefs = Prefs::open(blocked);
    testing::internal::CaptureStderr();
    prefs->set(PrefKeys::theme, text("dark"));
    std::string logged = testing::internal::GetCapturedStderr();
    // The whole captured text is compared, so a second log line for the same failure would fail
    // the test as well.
    EXPECT_EQ(logged, "prefs: cannot save " + blocked.string() + ": Not a directory\n");
    // The change lives on in the store even though it never reached the disk.
    EXPECT_EQ(prefs->value(PrefKeys::theme), text("dark"));
}

namespace {

// The application's way of writing, for one test; what was queued has landed when it ends.
struct WritesBehind {
    WritesBehind() { Prefs::setWritesBehind(true); }
    // Switches the mode off before waiting, so that later changes are written at once again.
    // Declared ahead of a test's stores, this object is destroyed after them, and the queue is
    // drained before TearDown removes the folder; a late write could otherwise bring the folder
    // back.
    ~WritesBehind() {
        Prefs::setWritesBehind(false);
        EXPECT_TRUE(Prefs::waitForWrites(std::chrono::seconds(60)));
    }
};

} // namespace

TEST_F(PrefsTest, changesWrittenBehindAllReachTheFileWithTheLatestValueOfEachKey) {
    constexpr int kOwners = 4, kChanges = 200;
    {
        WritesBehind behind;
        std::vector<std::thread> owners;
        for (int n = 0; n < kOwners; ++n)
            owners.emplace_back([&, n] {
                auto mine = Prefs::open(url);
                const std::string name = "behind" + std::to_string(n);
                for (int i = 0; i <= kChanges; ++i) {
                    mine->set(ValueKey(name), JSONValue::integer(i));
                    EXPECT_EQ(mine->value(ValueKey(name)), JSONValue::integer(i)) << "the store reads its own change";
                }
            });
        for (auto& owner : owners) owner.join();
        // The last owner lets go before its writes have run: they still land.
        auto last = Prefs::open(url);
        // Removes a key that has just been set 201 times. The removal must hold against the writes
        // queued before it, so the key may not reappear in the file.
        last->remove(ValueKey("behind0"));
        last->set(PrefKeys::theme, text("dark"));
        last.reset();
        ASSERT_TRUE(Prefs::waitForWrites(std::chrono::seconds(60)));
    }
    // Decodes the raw text itself, because Prefs::fileContent could answer from queued writes and
    // hide one that never landed.
    auto decoded = JSONValue::decode(fileText());
    ASSERT_TRUE(decoded && decoded->objectValue()) << fileText();
    EXPECT_EQ(decoded->valueForKey("behind0"), nullptr);
    // Starts at 1 because the key of owner 0 was removed above.
    for (int n = 1; n < kOwners; ++n) {
        const JSONValue* stored = decoded->valueForKey("behind" + std::to_string(n));
        ASSERT_NE(stored, nullptr) << n;
        EXPECT_EQ(*stored, JSONValue::integer(kChanges)) << n;
    }
    EXPECT_EQ(*decoded->valueForKey("theme"), text("dark"));
    for (const auto& entry : fs::directory_iterator(url.parent_path()))
        EXPECT_EQ(entry.path().filename(), "prefs.json") << "no temporary file is left behind";
}

TEST_F(PrefsTest, aReadOfTheFileWhileWritesAreBehindGivesWhatTheyWrite) {
    {
        WritesBehind behind;
        auto prefs = Prefs::open(url);
        for (int i = 0; i < 50; ++i) {
            prefs->set(PrefKeys::shakeSensitivity, JSONValue::integer(i));
            // Read right after each change, most likely before the write has run, so the answer
            // has to come from what is queued and not from the older file.
            EXPECT_EQ(onDisk("shakeSensitivity"), JSONValue::integer(i)) << "the read saw an older file";
        }
        // Waits for this one store. After that the raw file must hold 49, the last value of the
        // loop from 0 to 49.
        ASSERT_TRUE(prefs->waitUntilWritten(std::chrono::seconds(60)));
        EXPECT_NE(fileText().find("\"shakeSensitivity\": 49"), std::string::npos) << fileText();
    }
    // Once they have landed, the read is of the file again: a change made outside is seen.
    writeReplacing(url, R"({"shakeSensitivity": "high"})");
    EXPECT_EQ(onDisk("shakeSensitivity"), text("high"));
}

TEST_F(PrefsTest, theFileIsRemovedAfterTheWritesQueuedBeforeIt) {
    WritesBehind behind;
    auto prefs = Prefs::open(url);
    for (int i = 0; i < 20; ++i) prefs->set(PrefKeys::shakeSensitivity, JSONValue::integer(i));
    // The removal takes its place behind the queued changes instead of acting at once. If it
    // overtook them, a later write would create the file again. It must also survive the owner
    // letting go in the next line.
    prefs->removeFileAfterWrites();
    prefs.reset();
    ASSERT_TRUE(Prefs::waitForWrites(std::chrono::seconds(60)));
    EXPECT_FALSE(fs::exists(url)) << "a write queued before the removal came after it";
    EXPECT_TRUE(fs::is_empty(url.parent_path())) << "no temporary file is left behind";
}

TEST_F(PrefsTest, behindAFailedWriteIsLoggedOnceAndSetValuesStillReportsItsOwn) {
    writeReplacing(folder / "blocker", "a file where the folder should be");
    fs::path blocked = folder / "blocker" / "prefs.json";
    WritesBehind behind;
    auto prefs = Prefs::open(blocked);
    testing::internal::CaptureStderr();
    prefs->set(PrefKeys::theme, text("dark"));
    // The failure is logged when the queued write runs, not inside set(), so the capture may be
    // read only after this wait.
    ASSERT_TRUE(Prefs::waitForWrites(std::chrono::seconds(60)));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "prefs: cannot save " + blocked.string() + ": Not a directory\n");
    EXPECT_EQ(prefs->value(PrefKeys::theme), text("dark"));
    testing::internal::CaptureStderr();
    // While set() only logs a failed save, setValues() throws to its caller even in this mode.
    // That is possible only because it does the write itself before returning.
    EXPECT_THROW(prefs->setValues({{PrefKeys::theme, text("light")}}), FileError) << "written at once, not behind";
    // Ends the capture and drops its text; whether this failure is logged too is left open here.
    testing::internal::GetCapturedStderr();
}
