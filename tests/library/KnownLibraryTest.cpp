/*
 * Checks how the current library is chosen and listed from the environment, the preferences file
 * and the Pictures folder, and how those preferences are loaded and written. ROZA_LIBRARY comes
 * first, then the stored root, then a library in Pictures, then the first one listed. The app
 * flavour, set by overriding the bundle id, decides whether the stable libraries are listed as
 * another flavour's, whether probes may write and whether the stable preferences file may be
 * changed. The tests run in a temporary home so that the preferences and libraries of the person
 * running them play no part.
 */
#include "library/KnownLibrary.h"
#include "library/LibraryActionError.h"
#include "library/LibraryPrefs.h"

#include "base/Digest.h"
#include "base/Environment.h"
#include "base/Files.h"
#include "base/Text.h"
#include "library/LibraryWriteError.h"
#include "prefs/Channel.h"
#include "prefs/Prefs.h"

#include <gtest/gtest.h>

using namespace roza;
namespace fs = std::filesystem;

namespace {

// A throw-away home with its own support and config folders, and no ROZA_LIBRARY.
class KnownLibraryTest : public ::testing::Test {
protected:
    fs::path home = fs::temp_directory_path() / ("roza-home-" + uuidString());
    Environment::StandIn homeVar{"HOME", home.string()};
    Environment::StandIn data{"XDG_DATA_HOME", (home / "data").string()};
    Environment::StandIn config{"XDG_CONFIG_HOME", (home / "config").string()};
    // A value set in the shell running the tests would win over the preferences they write.
    Environment::StandIn library{"ROZA_LIBRARY", std::nullopt};

    void TearDown() override { fs::remove_all(home); }

    fs::path stablePrefs() const { return Prefs::fileURL(Channel::stable()); }
    // The folder is made first, since nothing has created it in the new home.
    void writePrefs(const std::string& text) const {
        fs::create_directories(stablePrefs().parent_path());
        writeReplacing(stablePrefs(), text);
    }
    // Joins name and path so that a failed comparison shows both.
    std::vector<std::string> names(const std::vector<KnownLibrary>& libraries) {
        std::vector<std::string> out;
        for (const auto& known : libraries) out.push_back(known.name + "=" + known.path.string());
        return out;
    }
};

} // namespace

TEST_F(KnownLibraryTest, theOverrideWinsEvenForAFolderThatIsNotThere) {
    writePrefs(R"({"libraryRoot":"/elsewhere/Main"})");
    {
        Environment::StandIn set{"ROZA_LIBRARY", "/nowhere/Test Library/"};
        auto current = KnownLibrary::current();
        ASSERT_TRUE(current);
        // The name is the last part of the path, and the trailing slash is dropped before it is
        // taken. The third field tells that the variable chose this library; the ones from
        // preferences say "Roza".
        EXPECT_EQ(*current, (KnownLibrary{"Test Library", "/nowhere/Test Library", "ROZA_LIBRARY"}));
    }
    // An empty variable counts as unset, so the stored root applies again.
    Environment::StandIn empty{"ROZA_LIBRARY", ""};
    EXPECT_EQ(KnownLibrary::current()->path, "/elsewhere/Main");
}

TEST_F(KnownLibraryTest, theRootIsTheListedEntryWithItsName) {
    // The root is written as /libs/./a/ and must still find the entry for /libs/a, so paths are
    // normalised before they are compared.
    writePrefs(R"({"libraries":[{"name":"Work","path":"/libs/a"},{"name":"","path":"/libs/b"}],
                  "libraryRoot":"/libs/./a/"})");
    EXPECT_EQ(*KnownLibrary::current(), (KnownLibrary{"Work", "/libs/a", "Roza"}));
    // A root that is not in the list is still used and takes its folder's name.
    writePrefs(R"({"libraries":[{"name":"Work","path":"/libs/a"}],"libraryRoot":"/libs/c"})");
    EXPECT_EQ(*KnownLibrary::current(), (KnownLibrary{"c", "/libs/c", "Roza"}));
}

TEST_F(KnownLibraryTest, allListsEntriesOnceInOrderAndSkipsBadOnes) {
    // In the first row /x/a/. is the same folder as /x/a, so the first name stays and "Again" is
    // dropped. The entry without a name takes its folder's name, b, and those with a missing or
    // empty path are skipped. Preferences that are an array or not JSON give an empty list, not an
    // error.
    struct Case {
        const char* prefs;
        std::vector<std::string> expected;
    } cases[] = {
        {R"({"libraries":[{"name":"A","path":"/x/a"},{"name":"Again","path":"/x/a/."},{"path":"/x/b"},
                          {"name":"No path"},{"name":"Empty","path":""}]})",
         {"A=/x/a", "b=/x/b"}},
        // One element that is not an object hides the whole list, not the root.
        {R"({"libraries":[{"name":"A","path":"/x/a"},"stray"],"libraryRoot":"/x/r"})", {"r=/x/r"}},
        {R"({"libraries":[{"name":"A","path":"/x/a"}],"libraryRoot":"/x/a"})", {"A=/x/a"}},
        {R"([1,2])", {}},
        {R"({not json)", {}},
    };
    for (const auto& c : cases) {
        writePrefs(c.prefs);
        EXPECT_EQ(names(KnownLibrary::all(false)), c.expected) << c.prefs;
    }
}

TEST_F(KnownLibraryTest, withoutARootAPicturesLibraryWinsOverTheFirstListed) {
    // No preferences file exists yet, which is the same as having no library.
    EXPECT_FALSE(KnownLibrary::current());
    // A null root counts as no root, so the choice falls to the first library listed.
    writePrefs(R"({"libraryRoot":null,"libraries":[{"name":"One","path":"/x/1"},{"name":"Two","path":"/x/2"}]})");
    EXPECT_EQ(KnownLibrary::current()->name, "One");
    fs::path pictured = home / "Pictures" / "Roza Library";
    fs::create_directories(pictured);
    EXPECT_EQ(KnownLibrary::current()->name, "One") << "a folder without a list is no library";
    // The list file is what makes the folder a library. From here on it wins over the listed ones,
    // though no preference names it.
    writeReplacing(pictured / "library.json", "{}");
    EXPECT_EQ(*KnownLibrary::current(), (KnownLibrary{"Roza Library", pictured, "Roza"}));
}

TEST_F(KnownLibraryTest, otherFlavourOnlyListsTheStableLibrariesOnlyFromTheNativeFlavour) {
    writePrefs(R"({"libraries":[{"name":"A","path":"/x/a"}]})");
    // Without the native flavour there is no other flavour to list, so the same preferences give
    // nothing.
    EXPECT_TRUE(KnownLibrary::all(true).empty());
    Channel::BundleIdOverride native{std::string("com.gantrelle.roza.native")};
    EXPECT_EQ(names(KnownLibrary::all(true)), std::vector<std::string>{"A=/x/a"});
}

TEST_F(KnownLibraryTest, theProbesRunOnlyOnATestLibraryInTheNativeFlavour) {
    // Cleared first, as a self-test setting from outside would change the answers below.
    Environment::StandIn notSelfTest{"ROZA_SELFTEST", std::nullopt};
    EXPECT_EQ(KnownLibrary::writableLibraryRoot(), std::nullopt); // no library at all
    writePrefs(R"({"libraryRoot":"/libs/own"})");
    {
        // The stable flavour may write to its own library, but not during a self-test.
        Channel::BundleIdOverride stable{std::string("com.gantrelle.roza")};
        EXPECT_EQ(KnownLibrary::writableLibraryRoot(), fs::path("/libs/own"));
        Environment::StandIn selfTest{"ROZA_SELFTEST", "capture"};
        EXPECT_EQ(KnownLibrary::writableLibraryRoot(), std::nullopt); // a self-test never drives the own library
    }
    Channel::BundleIdOverride native{std::string("com.gantrelle.roza.native")};
    // The native flavour finds the same root but gets no writable one, because the library is not
    // its own test library.
    EXPECT_EQ(KnownLibrary::writableLibraryRoot(), std::nullopt); // the user's own library
    // A library named by the variable was given for the purpose, so it is allowed even in a
    // self-test. The trailing slash is dropped here as well.
    Environment::StandIn set{"ROZA_LIBRARY", "/tmp/probe library/"};
    EXPECT_EQ(KnownLibrary::writableLibraryRoot(), fs::path("/tmp/probe library"));
    Environment::StandIn selfTest{"ROZA_SELFTEST", "capture"};
    EXPECT_EQ(KnownLibrary::writableLibraryRoot(), fs::path("/tmp/probe library")); // the one it is given
}

TEST_F(KnownLibraryTest, loadingAMissingFileGivesTheDefaultsAndASetWritesThroughTheStore) {
    // Pins the default text to the byte, so a change to any default has to be made here too.
    EXPECT_EQ(LibraryPrefs::defaultText().size(), 297u);
    // The file does not exist; loading gives the fifteen default members instead of failing.
    LibraryPrefs prefs = LibraryPrefs::load(stablePrefs());
    ASSERT_TRUE(prefs.data.objectValue());
    EXPECT_EQ(prefs.data.objectValue()->size(), 15u);
    EXPECT_EQ(prefs.libraryRoot(), std::nullopt);

    // The name is five characters over the limit and is cut to 40 when stored. The unknown member
    // "extra" must survive, so that settings this code does not know are not lost.
    prefs.setValues({{PrefKeys::libraryRoot, JSONValue::string("/x/a")},
                     {PrefKeys::libraries, JSONValue::array({JSONValue::object(JSONObject::fromMembers(
                                               {{"name", JSONValue::string(std::string(45, 'n'))},
                                                {"path", JSONValue::string("/x/a")},
                                                {"extra", JSONValue::integer(7)}}))})}});
    LibraryPrefs again = LibraryPrefs::load(stablePrefs());
    EXPECT_EQ(again.libraryRoot(), "/x/a");
    const JSONValue& entry = again.data.valueForKey("libraries")->arrayValue()->front();
    EXPECT_EQ(*entry.valueForKey("name")->stringValue(), std::string(40, 'n'));
    EXPECT_EQ(entry.valueForKey("extra")->integerValue(), 7);
    // A default nobody set is written to the file along with the two changed values.
    EXPECT_EQ(*again.data.valueForKey("dropStyle")->stringValue(), "tab");
    // The file holds the fifteen default members, two of them changed, and nothing else.
    EXPECT_EQ(again.data.objectValue()->size(), 15u);
}

TEST_F(KnownLibraryTest, aFileThatHoldsNoObjectIsLeftAlone) {
    writePrefs("[1]");
    LibraryPrefs prefs = LibraryPrefs::load(stablePrefs());
    // The file is valid JSON but not an object, so there is nowhere to put a member. The set does
    // nothing and does not throw, and the text stays as it was.
    prefs.setValue(PrefKeys::libraryRoot, JSONValue::string("/x"));
    EXPECT_EQ(readFile(stablePrefs()), "[1]");
}

TEST_F(KnownLibraryTest, theNativeFlavourMayNotWriteTheStableFileEvenThroughALink) {
    writePrefs(R"({"theme":"dark"})");
    fs::path link = home / "link.json";
    // A link has a different path but leads to the same file, so comparing the path as given would
    // let this write through.
    fs::create_symlink(stablePrefs(), link);
    Channel::BundleIdOverride native{std::string("com.gantrelle.roza.native")};
    for (const fs::path& url : {stablePrefs(), link}) {
        LibraryPrefs prefs = LibraryPrefs::load(url);
        try {
            prefs.setValue(PrefKeys::libraryRoot, JSONValue::string("/x"));
            // Reached only when the set did not throw, which is the failure being looked for.
            ADD_FAILURE() << "wrote " << url;
        } catch (const LibraryActionError& error) {
            EXPECT_STREQ(error.what(), "These settings can't be changed here yet");
        }
    }
    // The refusal has to come before anything is written, not after.
    EXPECT_EQ(readFile(stablePrefs()), R"({"theme":"dark"})");
    // The ban covers the stable file alone: the native flavour can write one of its own, even in a
    // folder that does not exist yet.
    LibraryPrefs own = LibraryPrefs::load(home / "native" / "prefs.json");
    EXPECT_NO_THROW(own.setValue(PrefKeys::libraryRoot, JSONValue::string("/x")));
}

TEST(LibraryActionErrorTest, messagesOfEveryKindOfError) {
    EXPECT_EQ(LibraryActionError::messageFor(LibraryActionError("Nope")), "Nope");
    // A known error keeps its own wording, and a plain standard exception, passed as an exception
    // pointer, gives its what() text.
    EXPECT_EQ(LibraryActionError::messageFor(LibraryWriteError::moved()),
              "The library moved, so that change wasn't saved. Try again.");
    EXPECT_EQ(LibraryActionError::messageFor(std::make_exception_ptr(std::runtime_error("plain"))), "plain");
    // Errors compare by message, so two made separately from the same text are equal.
    EXPECT_EQ(LibraryActionError("a"), LibraryActionError("a"));
}
