/*
 * Moves small libraries between real folders in a throw-away home and checks what is left in both
 * places, in the preferences and in memory. Some cases call the steps plan, bringDown, copyAll and
 * verify directly, with the Plan handed from one to the next; others call run, which goes all the
 * way to the one preferences write that makes the new folder the library. Cloud files are played
 * by replacing the hooks isDataless, startDownload and downloadProgress. The last case runs the
 * move in a child process, so that it can be killed midway.
 */
#include "library/LibraryMove.h"

#include "base/Digest.h"
#include "base/Environment.h"
#include "base/Files.h"
#include "base/ThreadPool.h"
#include "library/ChildProcess.h"
#include "library/JournalBases.h"
#include "library/KnownLibrary.h"
#include "library/LibraryActionError.h"
#include "library/LibraryLine.h"
#include "library/SyncIdentity.h"
#include "prefs/PrefKeys.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <iostream>
#include <random>
#include <signal.h>
#include <thread>

using namespace roza;
using namespace roza::LibraryMove;
namespace fs = std::filesystem;

namespace {

// Gives the words a user would see for a failure, or an empty string when the body threw nothing,
// so comparing with "" is the check for success.
std::string failureOf(const std::function<void()>& body) {
    try {
        body();
    } catch (const std::exception& error) {
        return LibraryActionError::messageFor(error);
    }
    return "";
}

// Every file below a folder (links too, as their target text) with its bytes.
std::map<std::string, std::string> contentsOf(const fs::path& folder) {
    std::map<std::string, std::string> found;
    std::error_code error;
    // With an error code the walk doesn't throw: a folder that is missing gives an empty map, the
    // same as an empty folder, and an error on the way ends the walk with what was found so far.
    for (fs::recursive_directory_iterator walk(folder, error), end; !error && walk != end; walk.increment(error)) {
        const auto relative = fs::relative(walk->path(), folder).string();
        // Links are asked about first, because is_regular_file and is_directory answer for a
        // link's target. Folders are kept with a closing slash and no bytes, so an empty folder
        // left behind still shows in a comparison.
        if (walk->is_symlink())
            found[relative] = "link:" + fs::read_symlink(walk->path()).string();
        else if (walk->is_regular_file())
            found[relative] = readFile(walk->path()).value_or("?");
        else if (walk->is_directory())
            found[relative + "/"] = "";
    }
    return found;
}

void put(const fs::path& file, const std::string& bytes) {
    fs::create_directories(file.parent_path());
    writeReplacing(file, bytes);
}

// A throw-away home with its own support folders, a small library and a prefs file naming it.
class LibraryMoveTest : public ::testing::Test {
protected:
    // Members are built in the order they are written, so home has to stay first: the values and
    // paths below are made from it. The uuid keeps two runs at the same time apart.
    fs::path home = fs::temp_directory_path() / ("roza-move-" + uuidString());
    Environment::StandIn homeVar{"HOME", home.string()};
    Environment::StandIn data{"XDG_DATA_HOME", (home / "data").string()};
    Environment::StandIn state{"XDG_STATE_HOME", (home / "state").string()};
    Environment::StandIn config{"XDG_CONFIG_HOME", (home / "config").string()};
    Environment::StandIn library{"ROZA_LIBRARY", std::nullopt};
    Environment::StandIn roza{"ROZA_HOME", std::nullopt};
    fs::path source = home / "Pictures" / "Work";
    fs::path prefsFile = home / "prefs" / "prefs.json";
    // Read before the test body runs, so TearDown can put back whatever settings a move installed.
    Settings saved = Settings::current();

    void SetUp() override {
        // Six files in all. Tests rely on that count, on the 4 bytes of a.png and the 3000 of
        // b.png, and on library.json being there, without which the folder isn't taken for a
        // library.
        put(source / "library.json", R"({"version":1,"items":[],"tags":[],"folders":[]})");
        put(source / "files" / "a.png", "png!");
        put(source / "files" / "b.png", std::string(3000, 'b'));
        put(source / "thumbs" / "a.jpg", "jpg!");
        put(source / "canvas" / "board.json", "{}");
        put(source / ".roza-sync" / "ids.json", R"({"ids":{}})");
        // The path goes into the JSON as it is, without escaping, which holds as long as the
        // temporary folder's path has no quote or backslash.
        put(prefsFile, R"({"libraryRoot":")" + source.string() + R"(","libraries":[{"name":"Work","path":")" +
                           source.string() + R"("}]})");
    }
    void TearDown() override {
        saved.install();
        // A finished run leaves the old folder marked as moved, under its resolved path, so the
        // mark is taken off by that same path.
        LibraryLine::clearMoved(resolvedURL(source.string()));
        std::error_code ignored;
        fs::remove_all(home, ignored);
    }

    // Reads the file again at each call, so a check sees what was really written and not the copy
    // that run was given to change.
    LibraryPrefs prefs() const { return LibraryPrefs::load(prefsFile); }
    std::string libraryRoot() const { return prefs().libraryRoot().value_or(""); }
};

} // namespace

// --- folder paths and walks ----------------------------------------------------------------------

TEST_F(LibraryMoveTest, aFolderResolvesToOneRealPathHoweverItIsWritten) {
    const fs::path real = home / "real" / "Lib";
    fs::create_directories(real);
    fs::create_symlink(real, home / "link");
    const std::string expected = fs::canonical(real).string();
    // The last spelling goes through a folder "x" that doesn't exist. The system would refuse that
    // path, so the ".." has to be taken away from the text before the disk is asked.
    for (const std::string& spelling :
         {(home / "link").string(), (home / "link").string() + "/", (home / "real" / "x" / ".." / "Lib").string()})
        EXPECT_EQ(resolvedURL(spelling).string(), expected) << spelling;
    // A missing tail lies under the real path of its nearest existing ancestor.
    EXPECT_EQ(resolvedURL((home / "link" / "New" / "Inner").string()).string(), expected + "/New/Inner");
    // Where the path does not exist, its ".." goes up from the link itself, not from its target.
    EXPECT_EQ(resolvedURL((home / "link" / ".." / "New").string()).string(), fs::canonical(home).string() + "/New");
    // A relative path starts at the current directory.
    const fs::path before = fs::current_path();
    // The current directory belongs to the whole process, so it is put back right after the one
    // check that needs it.
    fs::current_path(real);
    EXPECT_EQ(resolvedURL("Sub/../Other").string(), expected + "/Other");
    fs::current_path(before);
    EXPECT_TRUE(isSameFolder(home / "link", real.string() + "/"));
}

TEST(LibraryMovePaths, insideAndOrderGoPieceByPiece) {
    // Whole pieces are compared, not letters: "/a/bc" begins with the text "/a/b", but its second
    // piece is bc and not b. A folder counts as inside itself, and doubled or closing slashes make
    // no difference.
    struct Inside {
        const char *folder, *container;
        bool inside;
    } insides[] = {{"/a/b", "/a/b", true},
                   {"/a/bc", "/a/b", false},
                   {"/a/b/c", "/a/b", true},
                   {"/a", "/a/b", false},
                   {"/a/b/", "/a//b", true}};
    for (const auto& row : insides) EXPECT_EQ(isInside(row.folder, row.container), row.inside) << row.folder;

    // A strict order, so equal paths are not before each other. Pieces compare as unsigned bytes:
    // B (66) comes before a (97), and the byte 0xc3 is 195, after z (122), where a signed char
    // would make it -61 and put it first. In the last row the first pieces are ab and a, so "ab"
    // comes after "a/b".
    struct Order {
        const char *first, *second;
        bool before;
    } orders[] = {{"a/b", "a/b/c", true}, {"a/b/c", "a/c", true},   {"B", "a", true},    {"a", "B", false},
                  {"a/b", "a/b", false},  {"\xc3\xa9", "z", false}, {"ab", "a/b", false}};
    for (const auto& row : orders) EXPECT_EQ(pathOrder(row.first, row.second), row.before) << row.first;
}

TEST_F(LibraryMoveTest, aWalkSkipsTheDisksOwnFoldersAtTheTopAndNeverFollowsALink) {
    put(source / ".Trashes" / "501" / "old.png", "old");
    put(source / "lost+found" / "x", "x");
    put(source / (".Trash-" + std::to_string(::getuid())) / "files" / "y", "y");
    // The same name as a skipped folder, but one level down, where it is the user's own and has to
    // be listed.
    put(source / "files" / ".Trashes" / "kept.png", "kept");
    // Leads to a folder that contains the library itself, so a walk that followed it would come
    // round to the same files again.
    fs::create_symlink(home, source / "files" / "home-link");
    FileMap files;
    walk(source, source, files);
    EXPECT_EQ(files.count(".Trashes/501/old.png") + files.count("lost+found/x"), 0u);
    EXPECT_EQ(files.at("files/.Trashes/kept.png"), 4u);
    EXPECT_EQ(files.at("files/b.png"), 3000u);
    EXPECT_EQ(files.count("files/home-link"), 0u);
    for (const auto& entry : files) EXPECT_FALSE(entry.first.starts_with(".Trash-")) << entry.first;

    FileMap visible;
    // The visible walk leaves out dot names at any depth, so the file that walk kept under
    // files/.Trashes is missing here.
    walkVisible(source, source, visible);
    EXPECT_EQ(visible.count(".roza-sync/identity.json") + visible.count("files/.Trashes/kept.png"), 0u);
    EXPECT_EQ(visible.count("files/a.png"), 1u);

    // A folder that can't be read has to fail. An empty list would look like a library with
    // nothing in it to copy.
    EXPECT_EQ(failureOf([&] { walk(home / "gone", home / "gone", files); }), kReadFailedText);
}

TEST_F(LibraryMoveTest, onlyHiddenEntriesLeaveAFolderEmptyAndOnlyLeftoversAreRemovedWithIt) {
    const fs::path leftovers = home / "leftovers", used = home / "used";
    put(leftovers / ".DS_Store", "");
    put(leftovers / "._a.png", "");
    put(used / ".DS_Store", "");
    put(used / "a.png", "a");
    EXPECT_TRUE(isEmptyFolder(leftovers));
    EXPECT_FALSE(isEmptyFolder(used));
    removeMadeFolder(leftovers);
    // With a real file inside, nothing is taken away at all: the .DS_Store stays beside a.png,
    // hence the two entries below.
    removeMadeFolder(used);
    EXPECT_FALSE(fs::exists(leftovers));
    EXPECT_EQ(contentsOf(used).size(), 2u);
    // A folder that does not exist yet is measured on its nearest existing ancestor's disk.
    ASSERT_TRUE(freeSpace(home / "not" / "yet"));
    // The amount changes with the disk, so the check is on its form: a whole multiple of 1024.
    EXPECT_EQ(*freeSpace(home / "not" / "yet") % 1024, 0u);
}

TEST_F(LibraryMoveTest, aKnownLibraryTakesTheNameItsRowHasNow) {
    // The first two rows, a bare number and a path that isn't text, must be passed over without a
    // failure. The third has a closing slash and still has to match the folder.
    const auto value =
        JSONValue::decode(R"({"libraries":[7,{"path":3},{"name":"Renamed","path":")" + source.string() + R"(/"}]})");
    const KnownLibrary from{"Old", "/x", "Roza"};
    EXPECT_EQ(KnownLibrary::forPath(from, source.string(), *value).name, "Renamed");
    // No row has this path, so the name handed in stays.
    EXPECT_EQ(KnownLibrary::forPath(from, (home / "other").string(), *value).name, "Old");
}

// --- checks and plan -----------------------------------------------------------------------------

TEST_F(LibraryMoveTest, aPlanRefusesInOrderAndLeavesNoCheckFileBehind) {
    put(home / "file.txt", "x");
    put(home / "haslib" / "library.json", "{}");
    // The chosen folder isn't empty, so the target becomes the folder Work inside it, named after
    // the library. That one holds a file as well, and only then is the plan refused.
    put(home / "full" / "Work" / "keep.png", "k");
    put(home / "notlib" / "a.png", "a");
    // Resolves to the library itself, which also counts as inside the library and as a folder with
    // a library in it. The answer "already there" therefore depends on that check coming before
    // the other two.
    fs::create_symlink(source, home / "same");
    struct Row {
        fs::path library, chosen;
        std::string refusal;
    } rows[] = {
        {home / "missing", home / "dest", "That library's folder is missing"},
        {home / "notlib", home / "dest", "That folder isn't a Roza library"},
        {source, home / "same", "The library is already there"},
        {source, source / "files" / "in", "Choose a folder outside the library"},
        {source, home / "haslib", "That folder already has a library"},
        {source, home / "file.txt", "That's a file. Choose a folder."},
        {source, home / "full", "That folder isn't empty. Choose an empty one."},
    };
    for (const auto& row : rows) EXPECT_EQ(failureOf([&] { plan(row.library, row.chosen); }), row.refusal);
    const auto before = contentsOf(home);
    for (const auto& entry : before) EXPECT_EQ(entry.first.find(".roza-move-check"), std::string::npos);
    // The first two rows chose this folder and failed on the library, so the library is checked
    // before a target is made.
    EXPECT_FALSE(fs::exists(home / "dest"));
}

TEST_F(LibraryMoveTest, aPlanPicksTheTargetFolderAndListsTheLibrary) {
    // A visible file makes the chosen folder busy, and the library gets a folder of its own name
    // inside. The folder "hidden" holds nothing but a dot folder, counts as empty and is used
    // directly, so madeDest is false there.
    put(home / "busy" / "other.png", "o");
    put(home / "hidden" / ".roza-sync" / "identity.json", "{}");
    const Plan intoBusy = plan(source, home / "busy");
    EXPECT_EQ(intoBusy.dest, resolvedURL((home / "busy" / "Work").string()));
    EXPECT_TRUE(intoBusy.madeDest);
    std::uint64_t total = 0;
    // Folders add nothing to the sum, since contentsOf gives them no bytes.
    for (const auto& [relative, bytes] : contentsOf(source)) total += bytes.size();
    EXPECT_EQ(intoBusy.total, total);
    EXPECT_EQ(intoBusy.files.size(), 6u);
    // The plan has already made the target by now, though nothing is copied into it. Whoever drops
    // a plan with madeDest set still has that empty folder on the disk.
    EXPECT_TRUE(fs::is_directory(intoBusy.dest));
    EXPECT_TRUE(fs::is_empty(intoBusy.dest));
    const Plan intoHidden = plan(source, home / "hidden");
    EXPECT_EQ(intoHidden.dest, resolvedURL((home / "hidden").string()));
    EXPECT_FALSE(intoHidden.madeDest);
    // Room for a library and a tenth more.
    EXPECT_EQ(roomFor(10'240), 11'264u);
    // The largest number stays as it is. Adding a tenth would wrap round to a small number, and a
    // disk far too small would seem to have room.
    EXPECT_EQ(roomFor(~std::uint64_t(0)), ~std::uint64_t(0));
}

TEST(LibraryMovePaths, aPlaceholderNamesTheFileItStandsFor) {
    // The leading dot and the ending come off the last piece, and the folders before it stay. The
    // bare ".icloud" has no name left between the two and so stands for no file.
    EXPECT_EQ(placeholderFile("files/.b.png.icloud"), "files/b.png");
    EXPECT_EQ(placeholderFile(".x.icloud"), "x");
    EXPECT_FALSE(placeholderFile(".icloud"));
    EXPECT_FALSE(placeholderFile("files/b.png"));
}

// --- bringing files down -------------------------------------------------------------------------

TEST_F(LibraryMoveTest, atMost32FilesAreAskedOfTheCloudAtOnce) {
    std::mutex lock;
    // inCloud has the files not yet here, asked those requested and not yet landed. The largest
    // size asked ever reaches is what the test measures; the lock lets the hooks be called from
    // any thread.
    std::set<std::string> inCloud, asked;
    std::size_t most = 0;
    for (int i = 0; i < 100; ++i) {
        put(source / "files" / ("c" + std::to_string(i) + ".png"), "c");
        inCloud.insert((source / "files" / ("c" + std::to_string(i) + ".png")).string());
    }
    isDataless = [&](const fs::path& file) {
        std::lock_guard guard(lock);
        return inCloud.count(file.string()) > 0;
    };
    startDownload = [&](const fs::path& file) {
        std::lock_guard guard(lock);
        asked.insert(file.string());
        most = std::max(most, asked.size());
    };
    pollInterval = 0.001;
    // Each poll, the cloud lands what was asked.
    downloadProgress = [&](const fs::path& file) {
        std::lock_guard guard(lock);
        inCloud.erase(file.string());
        asked.erase(file.string());
        return DiskUsage{};
    };
    Plan made = plan(source, home / "dest");
    CancelFlag cancel;
    std::vector<int> reports;
    // The six files of the fixture are here already and aren't counted, so the total is the 100
    // made above.
    EXPECT_TRUE(bringDown(made, cancel, [&](int done, int total) {
        EXPECT_EQ(total, 100);
        reports.push_back(done);
    }));
    // Equal, and not just no larger: with 100 files waiting, a fetch that asked for fewer at a
    // time would fail here too.
    EXPECT_EQ(most, kMostAskedAtOnce);
    EXPECT_TRUE(inCloud.empty());
    EXPECT_EQ(reports.back(), 100);
}

TEST_F(LibraryMoveTest, aStopEndsAFetchWithinOnePoll) {
    CancelFlag cancel;
    std::atomic<int> looksAfterStop{0};
    isDataless = [&](const fs::path& file) {
        if (cancel.isSet()) ++looksAfterStop;
        return file.filename() == "a.png";
    };
    // The request does nothing and a.png stays in the cloud for good, so the stop is what ends the
    // wait.
    startDownload = [](const fs::path&) {};
    pollInterval = 1;
    Plan made = plan(source, home / "dest");
    std::string failure;
    std::atomic<bool> ended{false};
    std::thread moving([&] {
        failure = failureOf([&] { bringDown(made, cancel, {}); });
        // Atomic because it is read while the thread still runs. The failure text is a plain
        // string and may be read only after the join.
        ended = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    EXPECT_FALSE(ended);
    cancel.set();
    moving.join();
    EXPECT_EQ(failure, kStoppedText);
    // At most the poll under way when the stop came looks at the file.
    EXPECT_LE(looksAfterStop.load(), 1);
}

TEST_F(LibraryMoveTest, aCloudThatNeverAnswersGivesTheOfflineWords) {
    isDataless = [&](const fs::path& file) { return file.filename() == "a.png"; };
    // The cloud's own word, "refused", must not reach the user; the text about being online takes
    // its place.
    startDownload = [](const fs::path&) { throw LibraryActionError("refused"); };
    Plan made = plan(source, home / "dest");
    CancelFlag cancel;
    EXPECT_EQ(failureOf([&] { bringDown(made, cancel, {}); }),
              "Some pictures are still only in the cloud. Check you're online. Nothing moved.");
}

TEST_F(LibraryMoveTest, aPictureDeletedWhileTheRestComeDownIsNotWaitedFor) {
    std::mutex lock;
    std::set<std::string> inCloud{(source / "files" / "a.png").string(), (source / "files" / "b.png").string()};
    isDataless = [&](const fs::path& file) {
        std::lock_guard guard(lock);
        return inCloud.count(file.string()) > 0;
    };
    // Both files land the moment they are asked for, but a.png is gone from the disk as well. A
    // file that no longer exists has to end its wait without failing the whole fetch.
    startDownload = [&](const fs::path& file) {
        std::lock_guard guard(lock);
        inCloud.erase(file.string());
        if (file.filename() == "a.png") fs::remove(file); // deleted for good as the cloud is asked
    };
    pollInterval = 0.001;
    Plan made = plan(source, home / "dest");
    CancelFlag cancel;
    EXPECT_TRUE(bringDown(made, cancel, {}));
    EXPECT_FALSE(fs::exists(source / "files" / "a.png"));
    EXPECT_EQ(readFile(source / "files" / "b.png"), std::string(3000, 'b'));
}

TEST_F(LibraryMoveTest, aPictureThatGoesBackToTheCloudAfterEveryPassStopsTheMoveAfterThree) {
    int asked = 0;
    bool here = false;
    // Here when the fetch looks, back in the cloud when the library is walked again.
    isDataless = [&](const fs::path& file) {
        if (file.filename() != "a.png") return false;
        if (!here) return true;
        // One round goes so: the first look says in the cloud, the request sets here, the next
        // look says landed and clears it again, and the new walk finds the file back in the cloud.
        // Three such rounds give three requests, and then the fetch gives up.
        here = false;
        return false;
    };
    startDownload = [&](const fs::path&) {
        ++asked;
        here = true;
    };
    pollInterval = 0.001;
    Plan made = plan(source, home / "dest");
    CancelFlag cancel;
    EXPECT_EQ(failureOf([&] { bringDown(made, cancel, {}); }), kChangedText);
    EXPECT_EQ(asked, 3);
}

TEST_F(LibraryMoveTest, aCopyMissingAPictureOrHoldingAnExtraOneIsRefusedAndHiddenExtrasAreNot) {
    Plan made = plan(source, home / "dest");
    CancelFlag cancel;
    EXPECT_TRUE(copyAll(made, cancel, {}));
    EXPECT_EQ(failureOf([&] { verify(made); }), "");
    // Hidden files can be put there by the system while the copy runs, so verify lets them pass,
    // in a subfolder too.
    put(made.dest / ".DS_Store", "x");
    put(made.dest / "files" / "._b.png", "x");
    EXPECT_EQ(failureOf([&] { verify(made); }), "");
    put(made.dest / "files" / "extra.png", "x");
    EXPECT_EQ(failureOf([&] { verify(made); }), "The copy has an extra file. Nothing moved.");
    // Taken away again so that the next failure can come from b.png alone.
    fs::remove(made.dest / "files" / "extra.png");
    // Five bytes where the plan lists 3000. A file cut short and a file that is missing, as in the
    // next step, give the same words.
    writeReplacing(made.dest / "files" / "b.png", "short");
    EXPECT_EQ(failureOf([&] { verify(made); }), "b.png didn't copy. Nothing moved.");
    fs::remove(made.dest / "files" / "b.png");
    EXPECT_EQ(failureOf([&] { verify(made); }), "b.png didn't copy. Nothing moved.");
}

// --- the copy and the move -----------------------------------------------------------------------

TEST(LibraryMovePaths, theListIsCopiedLastAndTheSyncRecordsJustBeforeIt) {
    // The order matters when a copy is cut off: without library.json the folder isn't taken for a
    // library, so that file has to come last. The rest follows the path order, which puts Z.png
    // before canvas, and .roza-sync/a/b before .roza-sync/ids.json.
    const FileMap files{{"library.json", 1},  {".roza-sync/ids.json", 1}, {"files/a.png", 1}, {"sync/x", 1},
                        {"canvas/b.json", 1}, {".roza-sync/a/b", 1},      {"Z.png", 1}};
    EXPECT_EQ(copyOrder(files), (std::vector<std::string>{"Z.png", "canvas/b.json", "files/a.png", "sync/x",
                                                          ".roza-sync/a/b", ".roza-sync/ids.json", "library.json"}));
    EXPECT_TRUE(isLiveFile("canvas/b.json"));
    // A board counts when it lies directly in canvas; one folder deeper it doesn't.
    EXPECT_FALSE(isLiveFile("canvas/a/b.json"));
    EXPECT_TRUE(isLiveFile("sync/x"));
    EXPECT_FALSE(isLiveFile("files/a.png"));
}

TEST_F(LibraryMoveTest, aMoveCopiesEverythingAndSwitchesThePreferencesInOneWrite) {
    const auto before = contentsOf(source);
    std::optional<fs::path> open = source;
    LibraryPrefs current = prefs();
    std::vector<std::string> order;
    const std::string moved =
        run(source, home / "dest", open, current, {}, [&](std::uint64_t, std::uint64_t, const std::string& relative) {
            // Progress can also come without a file name, and such reports say nothing about the
            // order.
            if (!relative.empty()) order.push_back(relative);
        });
    const fs::path dest = resolvedURL((home / "dest").string());
    EXPECT_EQ(moved, dest.string());
    // A move is a copy and a switch: the old folder keeps every file and nothing is added to it.
    EXPECT_EQ(contentsOf(source), before);
    // Goes through the old files and not the new ones, so files the move itself adds to the new
    // place don't fail the check.
    for (const auto& [relative, bytes] : before) {
        if (relative.ends_with("/")) continue;
        EXPECT_EQ(readFile(dest / relative), bytes) << relative;
    }
    EXPECT_EQ(order.back(), "library.json");
    EXPECT_EQ(order[order.size() - 2], ".roza-sync/ids.json");
    EXPECT_EQ(libraryRoot(), dest.string());
    // The name handed in is "x", so "Work" can come only from a row with the new path: the old row
    // was pointed there with its name kept.
    EXPECT_EQ(KnownLibrary::forPath({"x", "/", "Roza"}, dest.string(), prefs().data).name, "Work");
    EXPECT_EQ(open, dest);
    EXPECT_TRUE(LibraryLine::isMoved(resolvedURL(source.string())));
}

TEST_F(LibraryMoveTest, aSameLengthChangeOfTheListDuringTheMoveReachesTheCopy) {
    std::optional<fs::path> open = source;
    LibraryPrefs current = prefs();
    const std::string changed = R"({"version":1,"items":[],"tags":[],"folders":[]})";
    std::string later = changed;
    // Turns the v of "version" into a capital: one byte differs and the length is the same.
    later[2] = 'V';
    bool done = false;
    run(source, home / "dest", open, current, {}, [&](std::uint64_t, std::uint64_t, const std::string& relative) {
        // Saved again right after its copy, with the same length and the same times: no size shows it.
        if (done || relative != "library.json") return;
        const auto stamp = fs::last_write_time(source / "library.json");
        writeReplacing(source / "library.json", later);
        fs::last_write_time(source / "library.json", stamp);
        done = true;
    });
    EXPECT_EQ(readFile(resolvedURL((home / "dest").string()) / "library.json"), later);
}

TEST_F(LibraryMoveTest, aFailedPreferencesWriteLeavesTheOldLibraryOpenListedAndUnmarked) {
    std::optional<fs::path> open = source;
    // The preferences live where no folder can be made: the one write fails.
    put(home / "blocked", "a file");
    LibraryPrefs current = LibraryPrefs::load(home / "blocked" / "prefs.json");
    const std::string listed = R"({"libraryRoot":")" + source.string() + R"(","libraries":[{"name":"Work","path":")" +
                               source.string() + R"("}]})";
    current.data = *JSONValue::decode(listed);
    const std::string failure = failureOf([&] { run(source, home / "dest", open, current); });
    EXPECT_FALSE(failure.empty());
    EXPECT_EQ(open, source);
    // The preferences in memory must be as before too, or a later save would write the new path
    // after all.
    EXPECT_EQ(current.data, *JSONValue::decode(listed));
    EXPECT_FALSE(LibraryLine::isMoved(resolvedURL(source.string())));
    // Holds whether the target was removed or left empty, since contentsOf gives an empty map for
    // both.
    EXPECT_EQ(contentsOf(home / "dest"), (std::map<std::string, std::string>{}));
}

TEST_F(LibraryMoveTest, theNewPlaceCarriesTheOldPlacesIdHereAndAFailedMoveLeavesNoCarry) {
    const std::optional<SyncIdentity> identity = SyncIdentity::ofLibrary(source, true);
    ASSERT_TRUE(identity);
    const fs::path dest = resolvedURL((home / "dest").string());
    // The folder doesn't exist yet, but a missing tail resolves under its real parent, so this is
    // the same path the move will use and the record is looked for in the right place.
    const fs::path record = Journal::carryRecordPath(dest);
    // Anything found there later was written by the moves below.
    fs::remove(record);

    // The preferences can't be written: the record the move wrote for the new place goes with it.
    put(home / "blocked", "a file");
    LibraryPrefs blocked = LibraryPrefs::load(home / "blocked" / "prefs.json");
    blocked.data = prefs().data;
    std::optional<fs::path> open = source;
    EXPECT_FALSE(failureOf([&] { run(source, home / "dest", open, blocked); }).empty());
    EXPECT_FALSE(fs::exists(record));

    // The first reading of the new place, on a pool thread, takes its record up: an open library's
    // copy is read so as the move opens it, even by a move that fails at the last step. This one is
    // moved while not open, after the failed move's reading has run, so nothing reads the copy
    // before the test looks.
    ASSERT_TRUE(ThreadPool::userInitiated().waitUntilIdle(std::chrono::seconds(60)));
    LibraryPrefs current = prefs();
    // With no library open, the move has none to open at the new place, which keeps the record
    // unread.
    std::optional<fs::path> notOpen;
    run(source, home / "dest", notOpen, current);
    EXPECT_EQ(readFile(record), identity->mac);
    EXPECT_FALSE(fs::exists(Journal::carryRecordPath(resolvedURL(source.string()))));
}

TEST_F(LibraryMoveTest, aStopDuringTheCopyTakesBackWhatWasCopiedAndKeepsWhatWasThere) {
    // A hidden file leaves the folder empty for the plan, so the copy goes straight into it. The
    // move didn't make this folder, and so has to take out its own files one by one instead of
    // removing it whole.
    put(home / "dest" / ".kept", "k");
    std::optional<fs::path> open = source;
    LibraryPrefs current = prefs();
    const std::string failure = failureOf([&] {
        run(source, home / "dest", open, current, {}, [&](std::uint64_t, std::uint64_t, const std::string& relative) {
            // Asked from inside the progress call, so the stop has to work on the move's own
            // thread. By then canvas/board.json has been copied, which gives the move something to
            // take back.
            if (relative == "files/a.png") LibraryMove::cancel();
        });
    });
    EXPECT_EQ(failure, kStoppedText);
    EXPECT_EQ(contentsOf(home / "dest"), (std::map<std::string, std::string>{{".kept", "k"}}));
    // No move is running any more, so there is nothing to stop.
    EXPECT_FALSE(LibraryMove::cancel());
}

TEST(LibraryMovePaths, theMovedLibrarysRowIsRepointedAndAMissingLibrarysRowForTheNewFolderDropped) {
    const auto rows = JSONValue::decode(
        R"([{"name":"Work","path":"/m/old"},{"name":"Lost","path":"/m/new/"},{"name":"Else","path":"/m/else"},5])");
    // The row Lost names the new folder with a closing slash and goes, or two rows would lead to
    // the one folder. The number 5 isn't a row at all and stays in its place.
    const auto repointed = repointLibraries(*rows, "/m/old", "/m/new");
    ASSERT_TRUE(repointed);
    EXPECT_EQ(repointed->encoded(), R"([{"name":"Work","path":"/m/new"},{"name":"Else","path":"/m/else"},5])");
    // Nothing to change gives no list, and neither does a value that isn't a list.
    EXPECT_FALSE(repointLibraries(*rows, "/m/none", "/m/nowhere"));
    EXPECT_FALSE(repointLibraries(JSONValue::string("x"), "/m/old", "/m/new"));
}

// A move in a child process killed at random points: the old folder stays byte for byte as it was,
// and the preferences name it, or the complete copy.
TEST_F(LibraryMoveTest, aMoveKilledAtAnyPointLosesNothing) {
    // Many small files stretch the copy, so a kill at a random moment has a good chance of falling
    // inside it.
    for (int i = 0; i < 400; ++i)
        put(source / "files" / ("p" + std::to_string(i) + ".png"), std::string(2000 + i, 'p'));
    // The library's sync records are made before, as an earlier run would have left them.
    SyncIdentity::ofLibrary(source, true);
    SyncIdentity::forgetCached();
    // Taken once the sync records exist. Records first written by a move would otherwise look like
    // a change to the old folder.
    const auto before = contentsOf(source);
    const std::string listed = R"({"libraryRoot":")" + source.string() + R"(","libraries":[{"name":"Work","path":")" +
                               source.string() + R"("}]})";
    // Two endings are allowed. While the preferences still name the old folder, a half-made copy
    // doesn't matter and the answer is false. Once they name the new one, each file must be there
    // with its bytes; the preferences are then set back, so the next run starts from the same
    // library, and the answer is true.
    auto lookAfter = [&](const fs::path& chosen, int run) {
        EXPECT_EQ(contentsOf(source), before) << "run " << run;
        const std::string root = libraryRoot();
        if (root == source.string()) return false;
        EXPECT_EQ(root, resolvedURL(chosen.string()).string()) << "run " << run;
        for (const auto& [relative, bytes] : before) {
            if (relative.ends_with("/")) continue;
            EXPECT_EQ(readFile(fs::path(root) / relative), bytes) << relative;
        }
        put(prefsFile, listed);
        return true;
    };
    // One whole move first, to learn how long a move takes here.
    const auto started = std::chrono::steady_clock::now();
    // The three paths go in one line with spaces between them.
    const pid_t whole =
        startChildRole("move " + source.string() + " " + (home / "whole").string() + " " + prefsFile.string());
    ASSERT_GT(whole, 0);
    EXPECT_EQ(waitForChild(whole), 0);
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
    EXPECT_TRUE(lookAfter(home / "whole", 0));

    std::mt19937 random(83);
    // Reaches 20 ms past the measured time, so some kills can come after the move has finished.
    // The seed is fixed, but the delays still change with the measured time.
    std::uniform_int_distribution<long> delay(0, took.count() + 20);
    int movedRuns = 0;
    for (int run = 1; run <= 12; ++run) {
        // A new folder for each run: a killed one can leave files in its target, and the next plan
        // would then go to a folder inside it, not to the one lookAfter expects.
        const fs::path chosen = home / ("dest" + std::to_string(run));
        const pid_t child =
            startChildRole("move " + source.string() + " " + chosen.string() + " " + prefsFile.string());
        ASSERT_GT(child, 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(delay(random)));
        ::kill(child, SIGKILL);
        // The child has to be gone before the folders are read, or it could still be writing
        // during the comparison.
        waitForChild(child);
        if (lookAfter(chosen, run)) ++movedRuns;
    }
    // Printed and not checked, since the speed of the machine decides how many runs finish.
    std::cout << "a move takes " << took.count() << " ms; " << movedRuns << " of 12 finished before the kill\n";
}
