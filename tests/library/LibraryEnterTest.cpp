/*
 * Checks, on real folders under the temporary directory, how a folder is judged and opened as a
 * library, how slow file work is answered on the main thread, and how a library is deleted. A
 * fresh folder is made for each test, and TearDown removes it and puts the changed LibraryEnter
 * globals back. The asynchronous tests start offMain and then run a MainLoop until the callback
 * has filled an optional. The delete tests extend the same fixture and keep the data home, and
 * with it the Trash, inside the test's folder.
 */
#include "library/LibraryEnter.h"

#include "base/Digest.h"
#include "base/Environment.h"
#include "base/Files.h"
#include "library/LibraryActionError.h"
#include "library/LibraryLine.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace roza;
using LibraryEnter::Holds;
namespace fs = std::filesystem;

namespace {

class LibraryEnterTest : public ::testing::Test {
protected:
    // The random part of the name keeps tests that run at the same time out of each other's
    // folders.
    fs::path folder = fs::temp_directory_path() / ("roza-enter-" + uuidString());
    void SetUp() override { fs::create_directories(folder); }
    void TearDown() override {
        // Both are globals that outlive the test. A short wait left behind would reach the next
        // test, and so would a hook that captures this test's locals by reference.
        LibraryEnter::answerWait = 30.0;
        LibraryEnter::beforeLook = [](const fs::path&) {};
        fs::remove_all(folder);
    }
    void touch(const fs::path& relative) const {
        // The parent is made first, so touch("One/library.json") gives both the folder and the
        // file.
        fs::create_directories((folder / relative).parent_path());
        writeReplacing(folder / relative, "{}");
    }
};

// Runs the loop on the calling thread until the callback has filled `answer`, for 60 seconds at
// most. After a timeout the result is empty, so callers check it before they use it. Moving out of
// an optional leaves it engaged with a moved-from value, so `answer` must not be read afterwards.
template <class T> std::optional<Answer<T>> waitFor(MainLoop& loop, std::optional<Answer<T>>& answer) {
    loop.runUntil([&] { return answer.has_value(); }, std::chrono::seconds(60));
    return std::move(answer);
}

} // namespace

// The folder grows step by step, so the order of the touches matters: picture.png is still there
// when One is found, and the library in the subfolder outranks it. With Two added the result turns
// from a path into a count.
TEST_F(LibraryEnterTest, whatAFolderHolds) {
    EXPECT_EQ(LibraryEnter::holds(folder / "not-there"), Holds::of(Holds::Case::empty));
    EXPECT_EQ(LibraryEnter::holds(folder), Holds::of(Holds::Case::empty));
    touch(".DS_Store");
    EXPECT_EQ(LibraryEnter::holds(folder), Holds::of(Holds::Case::empty)) << "hidden files only";
    touch("picture.png");
    EXPECT_EQ(LibraryEnter::holds(folder), Holds::of(Holds::Case::notLibrary));
    touch("One/library.json");
    EXPECT_EQ(LibraryEnter::holds(folder), Holds::libraryInsideAt(folder / "One"));
    touch("Two/library.json");
    EXPECT_EQ(LibraryEnter::holds(folder), Holds::librariesCounted(2));
    // A check that follows links would look for the target and not see the entry itself. The entry
    // also wins over the two libraries in the subfolders.
    fs::create_directory_symlink("/nowhere", folder / "library.json");
    EXPECT_EQ(LibraryEnter::holds(folder), Holds::of(Holds::Case::library)) << "an entry of any kind";
}

TEST_F(LibraryEnterTest, aListStillOnItsWayCountsAsALibrary) {
    // iCloud lists a file that is not downloaded yet as a hidden `.name.icloud` placeholder. Taken
    // for an ordinary hidden file it would read as empty, and opening an empty folder makes a new
    // library there.
    touch(".library.json.icloud");
    EXPECT_EQ(LibraryEnter::holds(folder), Holds::of(Holds::Case::library));
}

TEST_F(LibraryEnterTest, openingAFolderThatIsGoneMakesNothing) {
    fs::path gone = folder / "gone";
    try {
        LibraryEnter::openLibraryFolder(gone);
        ADD_FAILURE() << "opened a missing folder";
    } catch (const LibraryActionError& error) {
        EXPECT_STREQ(error.what(), "That folder is not there any more");
    }
    // Since an open makes a library in an empty folder, a missing one has to be refused before
    // anything is created.
    EXPECT_FALSE(fs::exists(gone));
    touch("file");
    EXPECT_THROW(LibraryEnter::openLibraryFolder(folder / "file"), LibraryActionError);
}

TEST_F(LibraryEnterTest, openingAnEmptyFolderMakesALibraryThere) {
    Environment::StandIn data{"XDG_DATA_HOME", (folder / "data").string()};
    fs::create_directories(folder / "lib");
    LibraryEnter::openLibraryFolder(folder / "lib");
    EXPECT_TRUE(fs::exists(folder / "lib" / "library.json"));
    EXPECT_TRUE(fs::is_directory(folder / "lib" / "thumbs"));
}

TEST_F(LibraryEnterTest, onlyTheFirstEntriesAreLookedInto) {
    // Exactly as many subfolders as are looked into, none with a library: not empty, but no
    // library either.
    for (std::size_t i = 0; i < LibraryEnter::kEntriesLookedAt; ++i) fs::create_directory(folder / std::to_string(i));
    EXPECT_EQ(LibraryEnter::holds(folder), Holds::of(Holds::Case::notLibrary));
    // Two more entries than are looked into, each holding a library: only the first ones are counted,
    // whatever order the file system lists them in.
    for (std::size_t i = 0; i < LibraryEnter::kEntriesLookedAt + 2; ++i) touch(std::to_string(i) + "/library.json");
    EXPECT_EQ(LibraryEnter::holds(folder), Holds::librariesCounted(static_cast<int>(LibraryEnter::kEntriesLookedAt)));
}

TEST_F(LibraryEnterTest, theNoAnswerTextNamesTheCloudService) {
    fs::path home = folder / "home";
    // The text is worked out from the path alone, as nothing is created under `home`. HOME is set
    // so that Library/CloudStorage lies directly below it.
    Environment::StandIn homeVar{"HOME", home.string()};
    EXPECT_EQ(
        LibraryEnter::noAnswerText(home / "Library/CloudStorage/GoogleDrive-ann@example.com/My Drive/Lib"),
        "Google Drive didn't answer, so nothing changed. If the desktop is asking about it, answer, then try again.");
    // Twelve characters are just "That folder " with its closing space, so the rest of the general
    // wording is left open.
    EXPECT_EQ(LibraryEnter::noAnswerText(home / "Pictures/Lib").substr(0, 12), "That folder ");
}

TEST_F(LibraryEnterTest, workThatAnswersInTimeGivesItsValueOnTheMainThread) {
    MainLoop loop;
    std::optional<Answer<int>> answer;
    bool onMain = false;
    offMain<int>(
        folder, [](const std::function<bool()>&) { return 7; },
        [&](Answer<int> a) {
            // Recorded inside the callback, because the thread it runs on is what is being
            // checked.
            onMain = MainActor::isMainThread();
            answer = std::move(a);
        });
    auto got = waitFor(loop, answer);
    ASSERT_TRUE(got);
    EXPECT_EQ(got->take(), 7);
    EXPECT_TRUE(onMain);

    std::optional<Answer<int>> failed;
    // An exception from the work travels inside the answer: failed() reports it, and take() throws
    // it again to the caller, still as a LibraryActionError.
    offMain<int>(
        folder, [](const std::function<bool()>&) -> int { throw LibraryActionError("No"); },
        [&](Answer<int> a) { failed = std::move(a); });
    auto thrown = waitFor(loop, failed);
    ASSERT_TRUE(thrown && thrown->failed());
    EXPECT_THROW(thrown->take(), LibraryActionError);
}

TEST_F(LibraryEnterTest, aSlowLookEndsWithTheNoAnswerTextAndMayThenChangeNothing) {
    LibraryEnter::answerWait = 0.2;
    // Starts as true, so the final EXPECT_FALSE also proves that claim() was called and returned
    // false.
    std::atomic<bool> mayWrite{true};
    std::atomic<bool> workEnded{false};
    std::atomic<bool> lookLetGo{false};
    // Not atomic: it is written before workEnded is set and read after the wait for workEnded.
    std::thread::id workThread;
    // The look is held until the caller has its answer (for a minute at most).
    LibraryEnter::beforeLook = [&](const fs::path&) {
        workThread = std::this_thread::get_id();
        for (int i = 0; i < 6000 && !lookLetGo; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    };
    MainLoop loop;
    std::optional<Answer<Holds>> answer;
    auto started = std::chrono::steady_clock::now();
    offMain<Holds>(
        folder,
        [&](const std::function<bool()>& claim) {
            Holds holds = LibraryEnter::holds(folder);
            mayWrite = claim();
            workEnded = true;
            return holds;
        },
        [&](Answer<Holds> a) { answer = std::move(a); });
    auto got = waitFor(loop, answer);
    auto waited = std::chrono::steady_clock::now() - started;
    // Taken before the look is let go; afterwards the work could end at any moment and the value
    // would prove nothing.
    const bool lookStillHeld = !workEnded;
    lookLetGo = true;
    ASSERT_TRUE(got);
    EXPECT_TRUE(lookStillHeld) << "the answer came before the look ended";
    EXPECT_GE(waited, std::chrono::milliseconds(200));
    try {
        got->take();
        ADD_FAILURE() << "the slow look answered";
    } catch (const LibraryActionError& error) {
        EXPECT_EQ(std::string(error.what()), LibraryEnter::noAnswerText(folder));
    }
    // The work goes on after the answer was given and uses this test's locals, so it is waited for
    // before they are read and destroyed.
    for (int i = 0; i < 6000 && !workEnded; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(workEnded);
    EXPECT_FALSE(mayWrite) << "the work may not change anything once the caller was told nothing changed";
    EXPECT_NE(workThread, std::this_thread::get_id());
}

// The work claims at once and then sleeps 300 ms, three times the wait of 0.1 seconds. A claimed
// answer belongs to the work, so the caller gets 1 and not the no-answer error; -1 would mean that
// the claim was refused.
TEST_F(LibraryEnterTest, workThatClaimedTheAnswerKeepsItPastTheWait) {
    LibraryEnter::answerWait = 0.1;
    MainLoop loop;
    std::optional<Answer<int>> answer;
    offMain<int>(
        folder,
        [](const std::function<bool()>& claim) {
            if (!claim()) return -1;
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            return 1;
        },
        [&](Answer<int> a) { answer = std::move(a); });
    auto got = waitFor(loop, answer);
    ASSERT_TRUE(got);
    EXPECT_EQ(got->take(), 1);
}

namespace {

// A delete of a library beside the current one, with the home Trash in the test's folder.
class DeleteLibraryTest : public LibraryEnterTest {
protected:
    // `folder` belongs to the base class, which is constructed first, so these initialisers may
    // use it.
    Environment::StandIn data{"XDG_DATA_HOME", (folder / "data").string()};
    fs::path current = folder / "Current";
    fs::path other = folder / "Other";
    void SetUp() override {
        LibraryEnterTest::SetUp();
        for (const fs::path& library : {current, other}) {
            fs::create_directories(library / "files");
            writeReplacing(library / "library.json", "{}");
        }
    }
    // Gives the message of a failed delete, or "" when deleteLibrary returns. Any std::exception
    // is caught, so an unexpected file system error shows up as a differing text.
    std::string refusal(const std::string& path, const std::string& currentPath) {
        try {
            LibraryEnter::deleteLibrary(path, currentPath);
        } catch (const std::exception& error) {
            return LibraryActionError::messageFor(error);
        }
        return "";
    }
};

} // namespace

TEST_F(DeleteLibraryTest, refusesTheCurrentLibraryAlsoThroughALinkAndAMissingFolder) {
    // The link's path differs from `current` but leads to the same folder, so comparing path texts
    // alone would let the current library be deleted.
    fs::create_directory_symlink(current, folder / "link");
    EXPECT_EQ(refusal(current.string(), current.string()), LibraryEnter::kDeleteCurrentText);
    EXPECT_EQ(refusal((folder / "link").string(), current.string()), LibraryEnter::kDeleteCurrentText);
    EXPECT_EQ(refusal((folder / "gone").string(), current.string()), LibraryEnter::kDeleteMissingText);
    writeReplacing(folder / "a-file", "x");
    EXPECT_EQ(refusal((folder / "a-file").string(), current.string()), LibraryEnter::kDeleteMissingText);
    EXPECT_FALSE(fs::exists(folder / "gone"));
    EXPECT_TRUE(fs::exists(current / "library.json"));
}

TEST_F(DeleteLibraryTest, aLineHeldBySaveRefusesAfterAboutASecondAndTheFolderStays) {
    std::atomic<bool> held{false};
    std::atomic<bool> refused{false};
    std::thread saver([&] {
        LibraryLine::Guard line(other);
        held = true;
        // The limit of 6000 times 10 ms lets the line go even if the delete waits without end, so
        // the test fails instead of hanging.
        for (int i = 0; i < 6000 && !refused; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    });
    while (!held) std::this_thread::yield();
    // Timed only once the saver holds the line, so the start of the thread is not counted.
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(refusal(other.string(), current.string()), LibraryEnter::kDeleteSavingText);
    const double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    refused = true;
    saver.join();
    // A lower bound only: a busy machine may take longer than the second, but an immediate refusal
    // must not pass.
    EXPECT_GT(waited, 0.8);
    EXPECT_TRUE(fs::exists(other / "library.json"));
}

TEST_F(DeleteLibraryTest, aDeleteLeavesTheFolderInTheTrashAndNoHoldOnTheThread) {
    EXPECT_EQ(refusal(other.string(), current.string()), "");
    EXPECT_FALSE(fs::exists(other));
    // The freedesktop Trash keeps the folder itself under `files` and a record of the same name
    // with .trashinfo under `info`.
    EXPECT_TRUE(fs::exists(folder / "data" / "Trash" / "files" / "Other" / "library.json"));
    EXPECT_TRUE(fs::exists(folder / "data" / "Trash" / "info" / "Other.trashinfo"));
    EXPECT_TRUE(LibraryLine::heldByThisThread().empty());
}
