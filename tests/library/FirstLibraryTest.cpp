/*
 * Runs the choice of a first library against throwaway home folders and checks both the outcome
 * and what is left on disk. A run ends in one of three ways: an existing library is opened, a new
 * one is made, or it is stuck and changes nothing. The preferences file carries state from one run
 * to the next, so tests that call run repeatedly either clear it or count on it. The last tests
 * cover discarding a library that was made but not used, and the text form of an outcome.
 */
#include "library/FirstLibrary.h"

#include "base/Digest.h"
#include "base/Environment.h"
#include "base/Files.h"
#include "library/LibraryPrefs.h"

#include <gtest/gtest.h>

using namespace roza;
using FirstLibrary::Outcome;
namespace fs = std::filesystem;

namespace roza::FirstLibrary {
// An outcome in a failure's message: "made(file:///…)".
void PrintTo(const Outcome& outcome, std::ostream* out) { *out << outcome.text(); }
} // namespace roza::FirstLibrary

namespace {

class FirstLibraryTest : public ::testing::Test {
protected:
    fs::path home = fs::temp_directory_path() / ("roza-first-" + uuidString());
    fs::path prefsFile = home / "support" / "prefs.json";
    Environment::StandIn data{"XDG_DATA_HOME", (home / "data").string()};
    Environment::StandIn state{"XDG_STATE_HOME", (home / "state").string()};

    // Makes the home and nothing in it, so unless a test adds them, run finds neither a
    // preferences file nor a Pictures folder.
    void SetUp() override { fs::create_directories(home); }
    void TearDown() override { fs::remove_all(home); }

    Outcome run() { return FirstLibrary::run(home, prefsFile, "Roza Library"); }
    // Writes an empty list and no files folder; the list is enough for the folder to count as a
    // library.
    void makeLibrary(const fs::path& folder) {
        fs::create_directories(folder);
        writeReplacing(folder / "library.json", R"({"version":1,"items":[],"tags":[],"folders":[]})");
    }
    void writePrefs(const std::string& text) {
        fs::create_directories(prefsFile.parent_path());
        writeReplacing(prefsFile, text);
    }
    // Reads the file afresh at each call, so the tests see what run saved and not a copy in
    // memory.
    LibraryPrefs prefs() const { return LibraryPrefs::load(prefsFile); }
    // Gives the listed libraries as "name=path" in file order, or nothing when the list is missing
    // or is not an array. Entries must have both strings, since they are dereferenced unchecked.
    std::vector<std::string> listedPaths() const {
        std::vector<std::string> paths;
        // Held in a local because libraries points into its data; a temporary would be gone before
        // the loop.
        const LibraryPrefs read = prefs();
        const JSONValue* libraries = read.data.valueForKey("libraries");
        for (const auto& entry : libraries && libraries->arrayValue() ? *libraries->arrayValue() : JSONValue::Array{})
            paths.push_back(*entry.valueForKey("name")->stringValue() + "=" +
                            *entry.valueForKey("path")->stringValue());
        return paths;
    }
};

} // namespace

TEST_F(FirstLibraryTest, aCleanHomeGetsANewLibraryInPictures) {
    fs::path made = home / "Pictures" / "Roza Library";
    EXPECT_EQ(run(), (Outcome{Outcome::Case::made, made}));
    EXPECT_TRUE(fs::exists(made / "library.json"));
    EXPECT_TRUE(fs::is_directory(made / "files"));
    EXPECT_EQ(prefs().libraryRoot(), made.string());
    EXPECT_EQ(listedPaths(), std::vector<std::string>{"Roza Library=" + made.string()});
    const LibraryPrefs read = prefs();
    EXPECT_EQ(*read.data.valueForKey("dropStyle")->stringValue(), "tab") << "the defaults are written too";
}

TEST_F(FirstLibraryTest, otherSettingsStayAndAMissingRootKeepsItsEntry) {
    // The root names a folder that does not exist and is absent from the list. It is expected to
    // gain an entry, named after the last part of its path and placed before the new library.
    writePrefs(R"({"theme":"dark","libraryRoot":"/gone/Old Library","libraries":[]})");
    fs::path made = home / "Pictures" / "Roza Library";
    EXPECT_EQ(run().kind, Outcome::Case::made);
    const LibraryPrefs read = prefs();
    EXPECT_EQ(*read.data.valueForKey("theme")->stringValue(), "dark");
    EXPECT_EQ(listedPaths(),
              (std::vector<std::string>{"Old Library=/gone/Old Library", "Roza Library=" + made.string()}));
}

TEST_F(FirstLibraryTest, aRootMissingFromTheListIsKeptAfterTheLibrariesListed) {
    writePrefs(R"({"libraryRoot":"/gone/C","libraries":[{"name":"A","path":"/a/A"},{"name":"B","path":"/b/B"}]})");
    fs::path made = home / "Pictures" / "Roza Library";
    EXPECT_EQ(run().kind, Outcome::Case::made);
    EXPECT_EQ(listedPaths(),
              (std::vector<std::string>{"A=/a/A", "B=/b/B", "C=/gone/C", "Roza Library=" + made.string()}));
}

// The desktop's Pictures folder is where a library is looked for and made, wherever the home's
// user-dirs.dirs puts it; the folders of the user running the test are never read for another home.
TEST_F(FirstLibraryTest, theDesktopsPicturesFolderHoldsTheLibrary) {
    const fs::path elsewhere = home / "elsewhere";
    fs::create_directories(elsewhere);
    writeReplacing(elsewhere / "user-dirs.dirs", "XDG_PICTURES_DIR=\"" + (home / "Wrong").string() + "\"\n");
    Environment::StandIn config{"XDG_CONFIG_HOME", elsewhere.string()};
    fs::create_directories(home / ".config");
    writeReplacing(home / ".config" / "user-dirs.dirs", "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n");

    EXPECT_EQ(run(), (Outcome{Outcome::Case::made, home / "Bilder" / "Roza Library"}));
    EXPECT_FALSE(fs::exists(home / "Pictures"));
    EXPECT_FALSE(fs::exists(home / "Wrong"));

    fs::remove_all(home / "Bilder");
    // Drops the preferences saved by the run before, so that the next one has to search for a
    // library again.
    fs::remove_all(home / "support");
    makeLibrary(home / "Bilder" / "Roza Beta Library");
    EXPECT_EQ(run(), (Outcome{Outcome::Case::opened, home / "Bilder" / "Roza Beta Library"}));

    fs::remove_all(home / "Bilder");
    fs::remove_all(home / "support");
    // The folder has the wanted name but holds a picture and no list, so the new library takes the
    // name with a 2 after it.
    fs::create_directories(home / "Bilder" / "Roza Library");
    writeReplacing(home / "Bilder" / "Roza Library" / "holiday.jpg", "jpg");
    EXPECT_EQ(run(), (Outcome{Outcome::Case::made, home / "Bilder" / "Roza Library 2"}));
}

TEST_F(FirstLibraryTest, anExistingLibraryIsOpenedInThePlacesOfEarlierVersions) {
    struct Case {
        fs::path place, opened;
    } cases[] = {
        {home / "Pictures" / "Roza Library", home / "Pictures" / "Roza Library"},
        {home / "Roza Library", home / "Roza Library"},
        {home / "Pictures" / "Roza Beta Library", home / "Pictures" / "Roza Beta Library"},
        {home / "Roza" / "Inner", home / "Roza" / "Inner"}, // one library one level down
    };
    for (const auto& c : cases) {
        // Clears the library and the preferences of the previous case, both of which are inside
        // home and could otherwise decide the next outcome.
        fs::remove_all(home);
        fs::create_directories(home);
        makeLibrary(c.place);
        EXPECT_EQ(run(), (Outcome{Outcome::Case::opened, c.opened})) << c.place;
        EXPECT_FALSE(fs::exists(home / "Pictures" / "Roza Library 2"));
    }
}

TEST_F(FirstLibraryTest, aListStillInTheCloudIsOpenedAndNotWrittenOver) {
    fs::path folder = home / "Pictures" / "Roza Library";
    fs::create_directories(folder / "thumbs");
    // No library.json is here, just the placeholder for one not yet downloaded. The folder must
    // still count as a library, because a new empty list would stand where the real one belongs.
    writeReplacing(folder / ".library.json.icloud", "placeholder");
    EXPECT_EQ(run(), (Outcome{Outcome::Case::opened, folder}));
    EXPECT_FALSE(fs::exists(folder / "library.json"));
}

TEST_F(FirstLibraryTest, aFolderOfTheUsersOwnThingsIsLeftAlone) {
    fs::create_directories(home / "Pictures" / "Roza Library");
    writeReplacing(home / "Pictures" / "Roza Library" / "holiday.jpg", "jpg");
    EXPECT_EQ(run(), (Outcome{Outcome::Case::made, home / "Pictures" / "Roza Library 2"}));
    EXPECT_FALSE(fs::exists(home / "Pictures" / "Roza Library" / "library.json"));
}

TEST_F(FirstLibraryTest, withoutAPicturesFolderTheLibraryGoesInTheHomeFolder) {
    // A plain file takes the name, so no folder can be made under it and the home folder is used
    // instead.
    writeReplacing(home / "Pictures", "not a folder");
    EXPECT_EQ(run(), (Outcome{Outcome::Case::made, home / "Roza Library"}));
}

TEST_F(FirstLibraryTest, unreadablePreferencesAreStuckAndUntouched) {
    writePrefs("this is not JSON");
    // There is a library to be found, so a stuck outcome can only be due to the preferences.
    makeLibrary(home / "Pictures" / "Roza Library");
    // A default Outcome is the stuck one.
    EXPECT_EQ(run(), Outcome{});
    EXPECT_EQ(readFile(prefsFile), "this is not JSON");
}

TEST_F(FirstLibraryTest, anUntouchedLibraryIsDiscardedAndAUsedOneKept) {
    ASSERT_EQ(run().kind, Outcome::Case::made);
    fs::path made = home / "Pictures" / "Roza Library";
    EXPECT_TRUE(FirstLibrary::discardIfUntouched(made));
    EXPECT_FALSE(fs::exists(made));

    // The preferences still name the folder just discarded. As it is gone, run makes a library
    // again, and the lines below count on it having the same path.
    ASSERT_EQ(run().kind, Outcome::Case::made);
    writeReplacing(made / "files" / "a.jpg", "jpg");
    EXPECT_FALSE(FirstLibrary::discardIfUntouched(made));
    EXPECT_TRUE(fs::exists(made / "files" / "a.jpg"));

    // Taking the picture away leaves the hidden file as the one reason to keep the library.
    fs::remove(made / "files" / "a.jpg");
    writeReplacing(made / ".notes-of-mine", "kept");
    EXPECT_FALSE(FirstLibrary::discardIfUntouched(made)) << "a hidden file that is not the program's own stays";
    // A refusal must leave the library whole, not partly removed.
    EXPECT_TRUE(fs::exists(made / "library.json"));
}

// The folder is given as a file URL, with spaces as %20 and a closing slash; stuck has no folder
// to show.
TEST(FirstLibraryOutcome, textNamesTheCaseAndTheFolder) {
    EXPECT_EQ((Outcome{Outcome::Case::made, "/home/a/Pictures/Roza Library"}).text(),
              "made(file:///home/a/Pictures/Roza%20Library/)");
    EXPECT_EQ(Outcome{}.text(), "stuck");
}
