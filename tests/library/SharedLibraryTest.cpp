#include "library/SharedLibrary.h"

#include "boards/BoardCanvas.h"
#include "library/LibraryActionError.h"
#include "library/LibraryLine.h"
#include "library/LibraryStore.h"
#include "library/StoreFixture.h"
#include "library/SyncIdentity.h"
#include "records/SyncBridgeProblem.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

using namespace roza;
namespace fs = std::filesystem;

namespace {

// Stands in for the copy's sync bridge: notes its calls, and a turn brings the shared list in.
class FakeBridge : public SharedCopyBridge {
public:
    std::vector<std::string> calls;
    std::function<void()> failStart;

    void startSharedCopy(const fs::path& copy, const fs::path& shared) override {
        calls.push_back("start " + copy.string() + " " + shared.string());
        if (failStart) failStart();
    }
    void turnSharedCopy(const fs::path& copy, const fs::path& shared) override {
        calls.push_back("turn " + copy.string() + " " + shared.string());
        auto bytes = readFile(shared / "library.json");
        LibraryLine::Guard line(copy);
        LibraryStore(copy).save(Manifest::parse(bytes.value_or("")), true);
    }
};

struct SharedLibrary : StoreFixture {
    // The shared folder: a library with one picture, its identity made.
    void makeShared() {
        Manifest manifest;
        manifest.items = {item("1")};
        manifest.folders = {"Posters"};
        writeList(manifest);
        library.write("files/1.jpg", "picture bytes");
        library.write("thumbs/1.jpg.thumb.v2.jpg", "thumb bytes");
        BoardCanvas::writeFile(library.root, "Posters", {BoardCanvas::noteThing("gold", "", {0, 0, 10, 10})}, {});
        ASSERT_TRUE(SyncIdentity::ofLibrary(library.root, true));
        store.addBoard(true, "Posters", std::nullopt); // writes "ids.json"
    }
    fs::path sharedSync() const { return SyncIdentity::syncFolder(library.root); }
};

} // namespace

TEST_F(SharedLibrary, FirstJoinMakesALocalCopyWhoseFilesStayInTheSharedFolder) {
    makeShared();
    auto id = SyncIdentity::libraryId(library.root);
    ASSERT_TRUE(id);
    FakeBridge bridge;
    fs::path copy = joinSharedLibrary(library.root, bridge);

    EXPECT_EQ(copy, sharedCopiesFolder() / *id / library.root.filename());
    EXPECT_EQ(bridge.calls, std::vector<std::string>{"start " + copy.string() + " " + library.root.string()});
    EXPECT_EQ(*readFile(copy / "library.json"), listText());
    EXPECT_TRUE(fs::exists(SyncIdentity::syncFolder(copy) / "ids.json"));
    EXPECT_EQ(BoardCanvas::readFile(copy, "Posters").kind, BoardCanvas::Read::Kind::canvas);
    EXPECT_EQ(SyncIdentity::libraryId(copy), id);

    // No picture was copied: "files" and "thumbs" are links into the shared folder.
    EXPECT_TRUE(fs::is_symlink(copy / "files"));
    EXPECT_TRUE(fs::is_symlink(copy / "thumbs"));
    EXPECT_EQ(filesLinkHome(copy), library.root);
    EXPECT_EQ(*readFile(copy / "files/1.jpg"), "picture bytes");
    library.write("files/2.jpg", "new picture");
    EXPECT_EQ(*readFile(copy / "files/2.jpg"), "new picture");

    // The shared folder is marked, and both count as shared.
    auto record = readFile(sharedSync() / "shared.json");
    ASSERT_TRUE(record);
    EXPECT_NE(record->find("\"library\":\"" + *id + "\",\"v\":1}\n"), std::string::npos);
    EXPECT_TRUE(sharedBaseAt(library.root));
    EXPECT_TRUE(libraryIsShared(library.root));
    EXPECT_TRUE(libraryIsShared(copy));

    // Joining again gives the same copy and changes nothing.
    std::string copyList = *readFile(copy / "library.json");
    EXPECT_EQ(joinSharedLibrary(library.root, bridge), copy);
    EXPECT_EQ(bridge.calls.size(), 1u);
    EXPECT_EQ(*readFile(copy / "library.json"), copyList);

    // Removing an item from the copy removes its picture in the shared folder, which the copy's
    // "files" link makes part of the library.
    EXPECT_EQ(LibraryStore(copy).removeItemList({"1"}), 1);
    EXPECT_FALSE(fs::exists(library.root / "files/1.jpg"));
    EXPECT_FALSE(fs::exists(library.root / "thumbs/1.jpg.thumb.v2.jpg"));
}

TEST_F(SharedLibrary, ALaterJoinStartsEmptyAndTakesTheLibraryInThroughItsBridge) {
    makeShared();
    auto id = SyncIdentity::libraryId(library.root);
    library.write(".roza-sync/shared.json", "{\"baseAt\":5,\"library\":\"" + *id + "\",\"v\":1}\n");
    FakeBridge bridge;
    fs::path copy = joinSharedLibrary(library.root, bridge);
    EXPECT_EQ(bridge.calls, std::vector<std::string>{"turn " + copy.string() + " " + library.root.string()});
    EXPECT_FALSE(fs::exists(copy / "canvas"));
    EXPECT_EQ(Manifest::parse(*readFile(copy / "library.json")).items.size(), 1u);
    EXPECT_EQ(sharedBaseAt(library.root), 5u);
}

TEST_F(SharedLibrary, AFailedBridgeLeavesTheFolderUnmarked) {
    makeShared();
    FakeBridge bridge;
    bridge.failStart = [] { throw SyncBridgeProblem(SyncBridgeProblem::Case::noIdentity); };
    EXPECT_THROW(joinSharedLibrary(library.root, bridge), SyncBridgeProblem);
    EXPECT_FALSE(hasSharedRecord(library.root));
    // Until sync installs its bridge, the product's join refuses the same way.
    fs::remove_all(sharedCopiesFolder());
    EXPECT_THROW(joinSharedLibrary(library.root), SharedCopyUnavailable);
    EXPECT_FALSE(hasSharedRecord(library.root));
}

// A join that did not finish (sync was not running) leaves no copy that looks joined: the join tried
// again does all of it, starting the bridge and marking the shared folder.
TEST_F(SharedLibrary, AJoinTriedAgainAfterOneThatFailedIsMadeWhole) {
    makeShared();
    FakeBridge failing;
    failing.failStart = [] { throw SharedCopyUnavailable(); };
    EXPECT_THROW(joinSharedLibrary(library.root, failing), SharedCopyUnavailable);
    EXPECT_FALSE(hasSharedRecord(library.root));

    FakeBridge bridge;
    const fs::path copy = joinSharedLibrary(library.root, bridge);
    EXPECT_EQ(bridge.calls, std::vector<std::string>{"start " + copy.string() + " " + library.root.string()});
    EXPECT_TRUE(hasSharedRecord(library.root));
    EXPECT_EQ(*readFile(copy / "library.json"), listText());
    // Now it is joined: a third join changes nothing.
    EXPECT_EQ(joinSharedLibrary(library.root, bridge), copy);
    EXPECT_EQ(bridge.calls.size(), 1u);
}

// The mark beside this machine's copy of the shared folder while a join of it is under way.
fs::path joinMarkOf(const fs::path& shared) {
    return sharedCopiesFolder() / *SyncIdentity::libraryId(shared) / ("." + shared.filename().string() + ".joining");
}

// A join that a process ending cut short, as the mark and the copy stood then, is made again from
// nothing; one that finished and handed its copy out before the process ended with its mark still
// there (the mark saying the join finished) gives that copy, with the changes made in it since.
TEST_F(SharedLibrary, AJoinCutShortIsMadeAgainAndAFinishedOneNeverIs) {
    makeShared();
    library.write(".roza-sync/shared.json",
                  "{\"baseAt\":5,\"library\":\"" + *SyncIdentity::libraryId(library.root) + "\",\"v\":1}\n");
    const fs::path copies = sharedCopiesFolder() / *SyncIdentity::libraryId(library.root);
    const fs::path held = support.root / "as-the-process-ended";
    // The copies' folder as the bridge's turn finds it, kept, then put back once the join is over.
    struct CutShort : FakeBridge {
        fs::path copies, held;
        void turnSharedCopy(const fs::path& copy, const fs::path& shared) override {
            fs::copy(copies, held, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
            FakeBridge::turnSharedCopy(copy, shared);
        }
    } cut;
    cut.copies = copies;
    cut.held = held;
    const fs::path copy = joinSharedLibrary(library.root, cut);
    fs::remove_all(copies);
    fs::rename(held, copies);
    ASSERT_TRUE(fs::exists(joinMarkOf(library.root)));
    ASSERT_TRUE(Manifest::parse(*readFile(copy / "library.json")).items.empty()) << "cut before the turn";

    FakeBridge bridge;
    EXPECT_EQ(joinSharedLibrary(library.root, bridge), copy);
    EXPECT_EQ(bridge.calls.size(), 1u) << "made again";
    EXPECT_EQ(Manifest::parse(*readFile(copy / "library.json")).items.size(), 1u);
    EXPECT_FALSE(fs::exists(joinMarkOf(library.root)));

    // The copy is worked on, and a mark is found beside it saying its join finished.
    {
        LibraryLine::Guard line(copy);
        Manifest edited = LibraryStore(copy).readManifest();
        edited.items.push_back(item("2"));
        LibraryStore(copy).save(edited, true);
    }
    const std::string worked = *readFile(copy / "library.json");
    writeFresh(joinMarkOf(library.root), "joined\n");
    EXPECT_EQ(joinSharedLibrary(library.root, bridge), copy);
    EXPECT_EQ(bridge.calls.size(), 1u) << "nothing made again";
    EXPECT_EQ(*readFile(copy / "library.json"), worked);
    EXPECT_FALSE(fs::exists(joinMarkOf(library.root)));
    EXPECT_EQ(joinSharedLibrary(library.root, bridge), copy);
    EXPECT_EQ(*readFile(copy / "library.json"), worked);
}

// Something other than a file at the mark's name (a folder, a link, a pipe) is none of Roza's: the join
// is refused, saying what is in the way, and leaves it, the copy beside it and its changes as they are.
TEST_F(SharedLibrary, AJoinMarkThatIsNoFileIsRefused) {
    makeShared();
    FakeBridge bridge;
    const fs::path copy = joinSharedLibrary(library.root, bridge);
    LibraryStore(copy).save(Manifest::empty(), true);
    const std::string worked = *readFile(copy / "library.json");
    const fs::path mark = joinMarkOf(library.root);
    const std::vector<std::pair<std::string, std::function<void()>>> inTheWay = {
        {"a folder", [&] { fs::create_directories(mark / "inside"); }},
        {"a link to a file", [&] { fs::create_symlink(copy / "library.json", mark); }},
        {"a link to nothing", [&] { fs::create_symlink(copy / "gone", mark); }},
        {"a pipe", [&] { ASSERT_EQ(::mkfifo(mark.c_str(), 0600), 0); }},
    };
    for (const auto& [what, plant] : inTheWay) {
        SCOPED_TRACE(what);
        for (const bool copyThere : {true, false}) {
            if (!copyThere) fs::rename(copy, support.root / "copy-aside");
            plant();
            try {
                joinSharedLibrary(library.root, bridge);
                ADD_FAILURE() << "joined";
            } catch (const LibraryActionError& refused) {
                EXPECT_EQ(std::string(refused.what()),
                          "Couldn't join this shared library: " + mark.string() +
                              " is in the way (Roza keeps a file of its own there while it joins). Move it aside and "
                              "try again.");
            }
            EXPECT_EQ(bridge.calls.size(), 1u);
            EXPECT_TRUE(fs::exists(fs::symlink_status(mark)));
            EXPECT_EQ(fs::exists(copy), copyThere);
            fs::remove_all(mark);
            if (!copyThere) fs::rename(support.root / "copy-aside", copy);
            EXPECT_EQ(readFile(copy / "library.json"), std::optional<std::string>(worked));
        }
    }
    EXPECT_EQ(joinSharedLibrary(library.root, bridge), copy);
    EXPECT_EQ(bridge.calls.size(), 1u);
}

// A shared folder whose "files" is a link to a folder outside it is not joined; and a copy whose
// shared folder's "files" became such a link after the join reads none of the files it leads to.
TEST_F(SharedLibrary, AFilesFolderThatIsALinkOutOfTheSharedFolderIsNoneOfTheLibrarys) {
    makeShared();
    TempLibrary outside;
    outside.write("secret.jpg", "private picture");
    const fs::path files = library.root / "files";
    const fs::path kept = library.root.string() + "-files";
    fs::rename(files, kept);
    fs::create_directory_symlink(outside.root, files);
    FakeBridge bridge;
    EXPECT_ANY_THROW(joinSharedLibrary(library.root, bridge));
    EXPECT_TRUE(bridge.calls.empty());
    EXPECT_FALSE(hasSharedRecord(library.root));
    EXPECT_FALSE(fs::exists(sharedCopiesFolder() / *SyncIdentity::libraryId(library.root) / library.root.filename()));

    fs::remove(files);
    fs::rename(kept, files);
    const fs::path copy = joinSharedLibrary(library.root, bridge);
    LibraryItem picture = item("1");
    EXPECT_FALSE(picture.fileLeavesLibrary(copy));
    // Later, someone who shares the folder puts a link in the place of its "files".
    fs::rename(files, kept);
    fs::create_directory_symlink(outside.root, files);
    picture.file = "secret.jpg";
    EXPECT_TRUE(picture.fileLeavesLibrary(copy));
    fs::remove(files);
    fs::rename(kept, files);
}

// A sparse list in the shared folder is copied only as far as the disk holds it.
TEST_F(SharedLibrary, AJoinCopiesASparseListOnlyAsFarAsTheDiskHoldsIt) {
    makeShared();
    const fs::path list = library.root / "library.json";
    {
        const int fd = ::open(list.c_str(), O_WRONLY);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::ftruncate(fd, off_t(64) << 20), 0);
        const bool sparse = ::lseek(fd, 0, SEEK_HOLE) < (off_t(64) << 20);
        ::close(fd);
        if (!sparse) GTEST_SKIP() << "this file system keeps no holes";
    }
    FakeBridge bridge;
    const fs::path copy = joinSharedLibrary(library.root, bridge);
    // The disk holds the list in whole blocks: a few KB, not the 64 MB the file claims.
    EXPECT_LT(fs::file_size(copy / "library.json"), std::uintmax_t(1) << 20);
}

// The shared folder's id catalogue is copied as its list is: not through a link planted at its name,
// and only as far as the disk holds it.
TEST_F(SharedLibrary, AJoinCopiesTheIdCatalogueOnlyAsItIsInTheSharedFolder) {
    for (const bool sparse : {true, false}) {
        SCOPED_TRACE(sparse ? "sparse" : "a link out");
        makeShared();
        const fs::path ids = sharedSync() / "ids.json";
        TempLibrary outside;
        if (sparse) {
            const int fd = ::open(ids.c_str(), O_WRONLY);
            ASSERT_GE(fd, 0);
            ASSERT_EQ(::ftruncate(fd, off_t(64) << 20), 0);
            const bool holds = ::lseek(fd, 0, SEEK_HOLE) < (off_t(64) << 20);
            ::close(fd);
            if (!holds) continue; // this file system keeps no holes
        } else {
            outside.write("private.json", R"({"private":true})");
            fs::remove(ids);
            fs::create_symlink(outside.root / "private.json", ids);
        }
        FakeBridge bridge;
        const fs::path copy = joinSharedLibrary(library.root, bridge);
        const fs::path copied = SyncIdentity::syncFolder(copy) / "ids.json";
        if (sparse) {
            EXPECT_LT(fs::file_size(copied), std::uintmax_t(1) << 20);
        } else {
            EXPECT_FALSE(fs::is_symlink(copied));
            EXPECT_NE(readFile(copied), std::optional<std::string>(R"({"private":true})"));
        }
        // As if never joined, for the next case.
        fs::remove_all(copy.parent_path());
        fs::remove(sharedSync() / "shared.json");
    }
}

TEST_F(SharedLibrary, AFolderWithoutAnIdentityCannotBeJoined) {
    writeList(Manifest());
    FakeBridge bridge;
    try {
        joinSharedLibrary(library.root, bridge);
        ADD_FAILURE() << "joined";
    } catch (const SyncBridgeProblem& problem) {
        EXPECT_EQ(problem.which(), SyncBridgeProblem::Case::noIdentity);
    }
    EXPECT_FALSE(fs::exists(sharedCopiesFolder()));
    EXPECT_TRUE(bridge.calls.empty());
}

TEST_F(SharedLibrary, PlainFoldersAndBaseTimes) {
    library.write("files/1.jpg", "x");
    EXPECT_FALSE(filesLinkHome(library.root));
    EXPECT_FALSE(libraryIsShared(library.root));
    for (const char* text :
         {"{\"library\":\"x\",\"v\":1}", "{\"baseAt\":\"5\"}", "[5]", "not json", "{\"baseAt\":-1}"}) {
        library.write(".roza-sync/shared.json", text);
        EXPECT_FALSE(sharedBaseAt(library.root)) << text;
        EXPECT_TRUE(hasSharedRecord(library.root));
    }
    library.write(".roza-sync/shared.json", "{\"baseAt\":1700000000123.9}");
    EXPECT_EQ(sharedBaseAt(library.root), 1700000000123u);
}
