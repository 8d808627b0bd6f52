/*
 * Tests BoardLibrary directly, without any network: how a board's pictures become files and items
 * in a library on disk. Saving takes two steps: saveImage writes the file, then place either
 * records it as an item of the job's board or counts it as a repeat and removes the file. The
 * helpers take a LibraryLine guard around each change to the manifest, and the tests compare the
 * manifest with the number of files on disk, so that neither is left without the other. The last
 * tests cover page links and the conversion of clips.
 */
#include "boards/BoardLibrary.h"

#include "base/Files.h"
#include "boards/MediaChoice.h"
#include "intake/SaveThumbnails.h"
#include "library/LibraryLine.h"
#include "library/LibraryReading.h"
#include "library/LibraryStore.h"
#include "library/ReadMemory.h"
#include "platform/Picture.h"
#include "platform/Places.h"
#include "support/VideoClip.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

namespace roza {
namespace {

namespace fs = std::filesystem;

// The same width and level give the same bytes and so the same fingerprint. Tests repeat the
// arguments to make a repeated file and change them to make a new one.
std::string png(int width, std::uint8_t level) {
    Picture::Pixels pixels;
    pixels.width = width;
    pixels.height = 4;
    pixels.data.assign(std::size_t(width) * 4 * 3, level);
    return Picture::encodePNG(pixels).value_or("");
}

// Each picture has the same download address, so tests tell pictures apart by id or source. With
// an empty source the page link is made from the id.
BoardImportImage image(std::uint64_t id, std::string source = "") {
    BoardImportImage picture;
    picture.id = id;
    picture.title = "Picture " + std::to_string(id);
    picture.url = "https://images.are.na/p.png";
    picture.source = std::move(source);
    return picture;
}

// Gives each test a library folder of its own, with the folders for files and thumbnails already
// in place.
class BoardLibraryTest : public ::testing::Test {
protected:
    BoardLibraryTest() {
        root_ = fs::temp_directory_path() /
                ("roza-board-library-test-" + std::to_string(::getpid()) + "-" + std::to_string(++serial_));
        fs::remove_all(root_);
        fs::create_directories(root_ / "files");
        fs::create_directories(root_ / "thumbs");
        library_.root = root_;
    }
    ~BoardLibraryTest() override {
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }

    // Empties the shared read memory first, so that the answer reflects what the last write left
    // on disk.
    Manifest manifest() const {
        ReadMemory::shared().clear();
        return LibraryReading(root_).manifest();
    }
    // The returned job carries the name the board really got, which differs from the one asked for
    // when that is taken.
    BoardImportJob addJob(const std::string& provider, const std::string& board) {
        LibraryLine::Guard line(root_);
        BoardImportJob job = BoardImportJob::init(provider, "https://www.are.na/a/b", "b", board);
        return library_.addJob(job);
    }
    // Reads, changes and writes under one guard, so that no other writer's change can fall in
    // between and be lost.
    void change(const std::function<void(Manifest&)>& body) {
        LibraryLine::Guard line(root_);
        Manifest changed = LibraryStore(root_).readManifest();
        body(changed);
        library_.write(std::move(changed));
    }
    // Runs both steps as an import does: the file is written before the guard is taken, and only
    // the placing happens under it. Gives nothing when the picture is a repeat.
    std::optional<std::string> save(const BoardImportJob& job, const BoardImportImage& picture,
                                    const std::string& bytes) {
        const std::string name = library_.saveImage(job.provider, picture, bytes, ".png");
        LibraryLine::Guard line(root_);
        return library_.place(job.id, picture, name, ".png");
    }
    std::size_t fileCount() const {
        std::size_t count = 0;
        for ([[maybe_unused]] const auto& entry : fs::directory_iterator(root_ / "files")) ++count;
        return count;
    }

    static inline int serial_ = 0;
    fs::path root_;
    BoardLibrary library_;
};

TEST_F(BoardLibraryTest, ATakenBoardNameGetsTheNextFreeNumber) {
    // Both "Moods" and "Moods (2)" are taken, so the search for a free name has to go on to 3. A
    // free name is kept as it is.
    change([](Manifest& m) { m.folders = {"Moods", "Moods (2)"}; });
    EXPECT_EQ(addJob("arena", "Moods").board, "Moods (3)");
    EXPECT_EQ(addJob("arena", "Fresh").board, "Fresh");
    const Manifest after = manifest();
    EXPECT_EQ(after.folders, (std::vector<std::string>{"Moods", "Moods (2)", "Moods (3)", "Fresh"}));
    EXPECT_EQ(after.boardImports.size(), 2u);
}

TEST_F(BoardLibraryTest, SavedFilesAreNamedByProviderAndId) {
    struct Case {
        std::string provider;
        std::string name;
    };
    // The order matters: an unknown provider falls back to the arena name, and as the case before
    // it has already written arena-42.png, the file becomes arena-42-2.png.
    for (const Case& c : std::vector<Case>{{"pinterest", "pin-42.png"},
                                           {"cosmos", "cosmos-42.png"},
                                           {"arena", "arena-42.png"},
                                           {"other", "arena-42-2.png"}})
        EXPECT_EQ(library_.saveImage(c.provider, image(42), png(5, 9), ".png"), c.name) << c.provider;
    EXPECT_TRUE(fs::exists(SaveThumbnails::bigThumbPath(root_, "pin-42.png")));
}

TEST_F(BoardLibraryTest, ADamagedPictureLeavesNothingAndAClipWithoutThumbnailStays) {
    try {
        // Begins with a correct PNG signature, so the data looks like a picture at first and is
        // found broken only when it is decoded.
        library_.saveImage("arena", image(1), "\x89PNG\r\n\x1a\n broken", ".png");
        ADD_FAILURE() << "a damaged picture is refused";
    } catch (const BoardImportError& error) {
        EXPECT_EQ(error.message(), "The image is damaged or too large");
    }
    EXPECT_EQ(fileCount(), 0u);
    // Unlike a picture, a clip is kept when it cannot be read, so these plain bytes are saved
    // without a thumbnail.
    EXPECT_EQ(library_.saveImage("arena", image(2), "not really a film", ".mp4"), "arena-2.mp4");
    EXPECT_EQ(fileCount(), 1u);
    library_.removeSaved("arena-2.mp4");
    EXPECT_EQ(fileCount(), 0u);
}

TEST_F(BoardLibraryTest, PlacingCountsRepeatsByBoardLinkAndByFingerprint) {
    const BoardImportJob job = addJob("pinterest", "Moods");
    const auto first = save(job, image(7), png(6, 1));
    ASSERT_TRUE(first);
    Manifest now = manifest();
    ASSERT_EQ(now.items.size(), 1u);
    EXPECT_EQ(now.items[0].url, std::optional<std::string>("https://www.pinterest.com/pin/7/"));
    EXPECT_EQ(now.items[0].source, "pinterest.com");
    EXPECT_EQ(now.items[0].folder, std::optional<std::string>("Moods"));
    EXPECT_EQ(now.items[0].kind, "image");
    EXPECT_EQ(now.items[0].width, 6u);

    // The same page link in the board (even in the Trash): already in this board.
    change([](Manifest& m) { m.items.changing(0).deleted = true; });
    // The bytes differ from the first picture, so only the page link, built from id 7, can mark
    // this as a repeat.
    EXPECT_FALSE(save(job, image(7), png(7, 2)));
    // The same file under another link in this board: already in Roza, no match to use.
    change([](Manifest& m) { m.items.changing(0).deleted = false; });
    EXPECT_FALSE(save(job, image(8), png(6, 1)));
    // The same file in another board: already in Roza, with a match.
    const BoardImportJob other = addJob("pinterest", "Other");
    // The item belongs to the board "Moods", so "Other" notes a match that can later be used to
    // move it over.
    EXPECT_FALSE(save(other, image(9), png(6, 1)));

    now = manifest();
    EXPECT_EQ(now.items.size(), 1u);
    EXPECT_EQ(fileCount(), 1u) << "repeats leave no file";
    EXPECT_EQ(now.boardImports[0].skipNotes.at("already in this board"), 1u);
    EXPECT_EQ(now.boardImports[0].skipNotes.at("already in Roza"), 1u);
    EXPECT_TRUE(now.boardImports[0].existingMatches.empty());
    ASSERT_EQ(now.boardImports[1].existingMatches.size(), 1u);
    EXPECT_EQ(now.boardImports[1].existingMatches[0].existingId, now.items[0].id);

    // Used twice: moved once, counted once.
    {
        LibraryLine::Guard line(root_);
        EXPECT_EQ(library_.useExisting(other.id).size(), 1u);
        EXPECT_TRUE(library_.useExisting(other.id).empty());
    }
    now = manifest();
    EXPECT_EQ(now.items[0].folder, std::optional<std::string>("Other"));
    // The move also gives the item the link under which the second board knows it: pin 9 in place
    // of pin 7.
    EXPECT_EQ(now.items[0].url, std::optional<std::string>("https://www.pinterest.com/pin/9/"));
    EXPECT_EQ(now.boardImports[1].usedExisting, 1u);
}

TEST_F(BoardLibraryTest, UsingTheMatchesMovesEachLiveItemOnceAndDropsTheOthers) {
    const BoardImportJob job = addJob("cosmos", "Moods");
    change([&](Manifest& m) {
        // One live item and one in the Trash, both outside the job's board, so that a move is
        // visible in the folder.
        for (const char* id : {"kept", "binned"}) {
            LibraryItem item;
            item.id = id;
            item.kind = "image";
            item.file = std::string(id) + ".png";
            item.folder = "Elsewhere";
            item.deleted = std::string(id) == "binned";
            m.items.push_back(std::move(item));
        }
        // Four matches for one move: "kept" appears twice, "binned" is in the Trash, and "gone"
        // names no item at all.
        m.boardImports.back().existingMatches = {{"kept", "https://www.cosmos.so/e/1"},
                                                 {"binned", "https://www.cosmos.so/e/2"},
                                                 {"kept", "https://www.cosmos.so/e/3"},
                                                 {"gone", "https://www.cosmos.so/e/4"}};
    });
    {
        LibraryLine::Guard line(root_);
        EXPECT_EQ(library_.useExisting(job.id), std::vector<std::string>{"kept"});
    }
    const Manifest now = manifest();
    EXPECT_EQ(now.items[0].folder, std::optional<std::string>("Moods"));
    EXPECT_EQ(now.items[0].source, "cosmos.so");
    EXPECT_EQ(now.items[0].url, std::optional<std::string>("https://www.cosmos.so/e/1"))
        << "the first match of an item gives its link";
    EXPECT_EQ(now.items[1].folder, std::optional<std::string>("Elsewhere")) << "an item in the Trash stays there";
    // Items are counted, not matches, so the two matches of "kept" add 1. The whole list is
    // emptied afterwards, including the matches that could not be used.
    EXPECT_EQ(now.boardImports[0].usedExisting, 1u);
    EXPECT_EQ(now.boardImports[0].imported, 1u);
    EXPECT_TRUE(now.boardImports[0].existingMatches.empty());
    try {
        LibraryLine::Guard line(root_);
        library_.useExisting("no-such-job");
        ADD_FAILURE() << "a job that is not there has no matches to use";
    } catch (const BoardImportError& error) {
        EXPECT_EQ(error.message(), "Import no longer exists");
    }
}

TEST_F(BoardLibraryTest, AnItemWithoutItsPrintIsGivenItAndFoundByIt) {
    const BoardImportJob job = addJob("pinterest", "Moods");
    ASSERT_TRUE(save(job, image(7), png(6, 1)));
    // Takes the stored fingerprint away, as in a library whose item was saved without one.
    change([](Manifest& m) { m.items.changing(0).hash.reset(); });

    // The same file under another link: the item's print is filled in first, then matched.
    EXPECT_FALSE(save(job, image(8), png(6, 1)));
    const Manifest now = manifest();
    ASSERT_EQ(now.items.size(), 1u);
    // The print has been written back to the item, so the next comparison finds it there.
    EXPECT_TRUE(now.items[0].hash && !now.items[0].hash->empty());
    EXPECT_EQ(now.boardImports[0].skipNotes.at("already in Roza"), 1u);
    EXPECT_EQ(fileCount(), 1u);
}

TEST_F(BoardLibraryTest, APictureOfAStoppedImportIsRemoved) {
    const BoardImportJob job = addJob("arena", "Moods");
    // The job stops before its picture arrives. The file is written first, and place then refuses,
    // so the empty folder below shows that the file was removed again.
    change([&](Manifest& m) { m.boardImports[0].status = "paused"; });
    try {
        save(job, image(3), png(5, 3));
        ADD_FAILURE() << "a paused import places nothing";
    } catch (const BoardImportError& error) {
        EXPECT_EQ(error.message(), "Import stopped");
    }
    EXPECT_EQ(fileCount(), 0u);
    EXPECT_TRUE(manifest().items.empty());
}

TEST_F(BoardLibraryTest, PageLinksComeFromTheSourceOrTheId) {
    // Without a source, each provider has its own form of page address built from the id. A source
    // that is set wins over it, as the last case shows.
    EXPECT_EQ(boardSourceLink(image(7), "pinterest"), "https://www.pinterest.com/pin/7/");
    EXPECT_EQ(boardSourceLink(image(7), "cosmos"), "https://www.cosmos.so/e/7");
    EXPECT_EQ(boardSourceLink(image(7), "arena"), "https://www.are.na/block/7");
    EXPECT_EQ(boardSourceLink(image(7, "https://example.com/page"), "pinterest"), "https://example.com/page");
}

// The conversion's own work folders in the temporary folder.
std::size_t workFolders() {
    std::size_t count = 0;
    // The process id in the prefix leaves out the work folders of other test programs that use the
    // same temporary folder.
    const std::string prefix = "roza-convert-" + std::to_string(::getpid()) + "-";
    for (const auto& entry : fs::directory_iterator(Places::temporary()))
        if (entry.path().filename().string().starts_with(prefix)) ++count;
    return count;
}

TEST_F(BoardLibraryTest, AConversionLeavesNoWorkFolder) {
    const fs::path clip = test::makeClip(root_, 64, 48);
    // makeClip gives an empty path when no clip can be made, and the test is then skipped, not
    // failed.
    if (clip.empty()) GTEST_SKIP() << "no video converter here";
    // Compared with a count taken beforehand instead of with zero, so folders that were already
    // there do not matter.
    const std::size_t before = workFolders();
    const std::string converted = convertClip(readFileOrThrow(clip), ".mp4");
    EXPECT_EQ(BoardSources::videoExtension(converted), std::optional<std::string>(".mp4"));
    EXPECT_EQ(workFolders(), before);
    try {
        // The failing path has to tidy up as well, which the last count checks after the error.
        convertClip("not a film at all", ".mkv");
        ADD_FAILURE() << "a broken clip does not convert";
    } catch (const BoardImportError& error) {
        EXPECT_FALSE(error.message().empty());
    }
    EXPECT_EQ(workFolders(), before);
}

} // namespace
} // namespace roza
