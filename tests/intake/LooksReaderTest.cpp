#include "intake/LooksReader.h"

#include "base/Environment.h"
#include "base/Files.h"
#include "library/LibraryReading.h"
#include "library/TempLibrary.h"
#include "platform/Picture.h"
#include "support/RerunThisTest.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>

using namespace roza;
namespace fs = std::filesystem;

namespace {

void appendBytes(const fs::path& file, const std::string& bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::app);
    out << bytes;
}

// A library of pictures each of a colour of its own, with its looks file in a support folder of its
// own (a folder the caller may mount something on first).
struct ColourLibrary {
    Environment::StandIn data;
    TempLibrary library;
    std::vector<std::string> ids;

    ColourLibrary(const fs::path& supportFolder, int count) : data("XDG_DATA_HOME", supportFolder.string()) {
        std::string items;
        for (int i = 0; i < count; ++i) {
            Picture::Pixels pixels;
            pixels.width = pixels.height = 16;
            for (int p = 0; p < 16 * 16; ++p)
                pixels.data.insert(pixels.data.end(), {std::uint8_t(i * 7 % 256), std::uint8_t(20 + i / 256 * 128),
                                                       std::uint8_t(p < 128 ? i * 3 % 256 : 255 - i % 256)});
            const std::string id = "picture-" + std::to_string(1000 + i);
            library.write("files/" + id + ".png", *Picture::encodePNG(pixels));
            items +=
                std::string(items.empty() ? "" : ",") + R"({"id":")" + id + R"(","kind":"image","title":"t","file":")" +
                id +
                R"(.png","size":"","bytes":1,"format":"PNG","source":"","date":"","addedAt":1,"tags":[],"notes":[],"starred":false,"deleted":false})";
            ids.push_back(id);
        }
        library.write("library.json", R"({"items":[)" + items + "]}");
    }

    fs::path looks() const { return LooksReader::cacheURL(library.root); }
};

// Whether a looks file holds whole records and nothing else.
::testing::AssertionResult holdsWholeRecords(const fs::path& file) {
    const std::optional<std::string> bytes = readFile(file);
    if (!bytes) return ::testing::AssertionFailure() << "no looks file";
    const LooksReader::PrintTable table = LooksReader::readPrintFile(file);
    std::size_t recordBytes = 0;
    for (const auto& [name, print] : table) recordBytes += 2 + name.size() + 2 + 4 * print.size();
    if (recordBytes != bytes->size())
        return ::testing::AssertionFailure() << "the file holds " << bytes->size() << " bytes, its " << table.size()
                                             << " records read " << recordBytes;
    return ::testing::AssertionSuccess();
}

// Whether the looks file holds whole records only, and each item the print of its own picture.
::testing::AssertionResult holdsOwnPrints(const ColourLibrary& colours) {
    if (auto whole = holdsWholeRecords(colours.looks()); !whole) return whole;
    const LooksReader::PrintTable table = LooksReader::readPrintFile(colours.looks());
    std::size_t foreign = 0;
    for (const std::string& id : colours.ids) {
        const auto found = table.find(id);
        if (found == table.end()) return ::testing::AssertionFailure() << id << " has no print";
        const auto own = LooksReader::analyse(colours.library.root / "files" / (id + ".png"), true, false).print;
        if (!own || found->second != *own) ++foreign;
    }
    if (foreign) return ::testing::AssertionFailure() << foreign << " items have a print not their own";
    return ::testing::AssertionSuccess();
}

// Three more passes over the library after a fault: the prints each worked out, and the file's size after each.
struct LaterPasses {
    std::vector<std::size_t> added;
    std::vector<std::uintmax_t> sizes;
};

LaterPasses threeMorePasses(const ColourLibrary& colours) {
    const LibraryReading reading(colours.library.root);
    LaterPasses passes;
    for (int pass = 0; pass < 3; ++pass) {
        passes.added.push_back(LooksReader::readLooksNow(reading));
        passes.sizes.push_back(fs::file_size(colours.looks()));
    }
    return passes;
}

// After a pass that the disk cut short: the looks file holds whole records only, and once there is
// room again (`makeRoom`), of three more passes the first works out what was lost and the others
// nothing, and each item has the print of its own picture.
void expectTheCutMended(const ColourLibrary& colours, const std::function<void()>& makeRoom) {
    const std::size_t kept = LooksReader::readPrintFile(colours.looks()).size();
    EXPECT_GT(kept, 0u);
    EXPECT_LT(kept, colours.ids.size());
    EXPECT_TRUE(holdsWholeRecords(colours.looks()));
    makeRoom();
    const LaterPasses passes = threeMorePasses(colours);
    EXPECT_EQ(passes.added, (std::vector<std::size_t>{colours.ids.size() - kept, 0, 0}))
        << "file sizes " << ::testing::PrintToString(passes.sizes);
    EXPECT_EQ(passes.sizes[0], passes.sizes[2]);
    EXPECT_TRUE(holdsOwnPrints(colours));
}

// The bytes of a looks record of `name` whose count says `count` floats and that holds `held` of
// them, each zero.
std::string looksRecord(const std::string& name, std::size_t count, std::size_t held) {
    std::string bytes{char(name.size()), '\0'};
    bytes += name;
    bytes += {char(count), '\0'};
    return bytes + std::string(4 * held, '\0');
}

// Writes past `bytes` into any file fail, as on a disk that is full (EFBIG rather than ENOSPC).
class FileSizeCap {
public:
    explicit FileSizeCap(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &before_);
        previous_ = std::signal(SIGXFSZ, SIG_IGN);
        const rlimit capped{bytes, before_.rlim_max};
        ::setrlimit(RLIMIT_FSIZE, &capped);
    }
    ~FileSizeCap() {
        ::setrlimit(RLIMIT_FSIZE, &before_);
        std::signal(SIGXFSZ, previous_);
    }
    FileSizeCap(const FileSizeCap&) = delete;
    FileSizeCap& operator=(const FileSizeCap&) = delete;

private:
    rlimit before_{};
    void (*previous_)(int) = SIG_DFL;
};

constexpr const char* kInsideMountNamespace = "ROZA_LOOKS_MOUNT_NAMESPACE";
// The inner run's status when this machine refuses it the tmpfs.
constexpr int kMountRefused = 77;

} // namespace

TEST(LooksReader, anAppendTheDiskCannotTakeWholeIsCutBack) {
    TempLibrary home;
    ColourLibrary colours(home.root / "data", 300);
    {
        // Room for the first batch of prints and part of the second.
        FileSizeCap full(200'000);
        LooksReader::readLooksNow(LibraryReading(colours.library.root));
    }
    expectTheCutMended(colours, [] {});
}

TEST(LooksReader, aLooksFileCutShortIsMendedAtTheNextAppend) {
    TempLibrary home;
    ColourLibrary colours(home.root / "data", 300);
    ASSERT_EQ(LooksReader::readLooksNow(LibraryReading(colours.library.root)), colours.ids.size());
    // A run ended mid-append: the last record lacks its last 1,500 bytes.
    const std::uintmax_t whole = fs::file_size(colours.looks());
    fs::resize_file(colours.looks(), whole - 1500);

    const LaterPasses passes = threeMorePasses(colours);
    EXPECT_EQ(passes.added, (std::vector<std::size_t>{1, 0, 0}));
    EXPECT_EQ(passes.sizes, (std::vector<std::uintmax_t>{whole, whole, whole}));
    EXPECT_TRUE(holdsOwnPrints(colours));
}

TEST(LooksReader, aCutLeftByAnotherWriterOrAFileMadeAnewIsFoundToo) {
    TempLibrary folder;
    const fs::path file = folder.root / "looks.v1";
    LooksReader::writePrintFile({{"a", {1}}}, file);
    // Another writer added a whole record and half of one after this process's last append.
    appendBytes(file, looksRecord("b", 1, 1) + looksRecord("c", 2, 1));
    LooksReader::writePrintFile({{"d", {4}}}, file);
    EXPECT_EQ(LooksReader::readPrintFile(file), (LooksReader::PrintTable{{"a", {1}}, {"b", {0}}, {"d", {4}}}));

    // The file made anew in its place (perhaps under the same inode), its records of other lengths,
    // the end this process remembered inside one of them, and the last record cut short.
    fs::remove(file);
    writeReplacing(file, looksRecord("xyz", 1, 1) + looksRecord("longname", 3, 3) + looksRecord("e", 3, 1));
    LooksReader::writePrintFile({{"f", {6}}}, file);
    EXPECT_EQ(LooksReader::readPrintFile(file),
              (LooksReader::PrintTable{{"xyz", {0}}, {"longname", {0, 0, 0}}, {"f", {6}}}));
}

// As on a real disk: a 4 MB tmpfs holds the looks cache and fills during an append.
TEST(LooksReader, aLooksCacheOnADiskThatFillsKeepsWholeRecords) {
    if (!test::rerunInside(kInsideMountNamespace)) {
        // In a mount namespace of its own, so that no mount outlives the run (inside a user namespace
        // when this process may not make one alone).
        const int status = test::rerunThisTest(
            {{"unshare", "--mount"}, {"unshare", "--user", "--map-root-user", "--mount"}}, kInsideMountNamespace);
        if (status == -1) GTEST_SKIP() << "this machine gives no mount namespace (unshare refused)";
        if (status == kMountRefused) GTEST_SKIP() << "this machine refuses to mount a tmpfs";
        EXPECT_EQ(status, 0) << "the run on a full tmpfs failed";
        return;
    }
    TempLibrary home;
    const fs::path disk = home.root / "disk";
    fs::create_directories(disk);
    if (::mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=4m") != 0) std::_Exit(kMountRefused);
    {
        ColourLibrary colours(disk / "data", 300);
        fs::create_directories(colours.looks().parent_path());
        // The disk filled but for room for about 60 prints (of some 3 KB each).
        struct statvfs room {};
        ASSERT_EQ(::statvfs(disk.c_str(), &room), 0);
        const std::uintmax_t free = std::uintmax_t(room.f_bavail) * room.f_frsize;
        ASSERT_GT(free, 300'000u);
        writeReplacing(disk / "filler", std::string(free - 190'000, 'f'));
        LooksReader::readLooksNow(LibraryReading(colours.library.root));
        expectTheCutMended(colours, [&] { fs::remove(disk / "filler"); });
    }
    ::umount2(disk.c_str(), MNT_DETACH);
}

TEST(LooksReader, printsAreWrittenInTwoGoesAndReadBackWhole) {
    TempLibrary folder;
    const fs::path file = folder.root / "deeper" / "looks.v1";
    const LooksReader::Print words = {0.5f, -1.25f, 3.0f};
    LooksReader::writePrintFile({{"words", words}, {"checks", {1.0f, 2.0f, 3.0f}}}, file);
    LooksReader::writePrintFile({{"wörds2", {0.25f, 0.0f, 1e-7f}}}, file);
    LooksReader::writePrintFile({}, file);

    const auto table = LooksReader::readPrintFile(file);
    ASSERT_EQ(table.size(), 3u);
    EXPECT_EQ(table.at("words"), words);
    EXPECT_EQ(table.at("wörds2"), (LooksReader::Print{0.25f, 0.0f, 1e-7f}));

    // The bytes are little-endian: the length, the name, the count, the floats.
    const std::string bytes = *readFile(file);
    EXPECT_EQ(bytes.substr(0, 9), std::string("\x05\x00words\x03\x00", 9));
    EXPECT_EQ(bytes.substr(9, 4), std::string("\x00\x00\x00\x3f", 4)); // 0.5f
}

TEST(LooksReader, aRecordCutShortEndsTheReading) {
    TempLibrary folder;
    const fs::path file = folder.root / "looks.v1";
    LooksReader::writePrintFile({{"a", {1}}, {"b", {2, 3}}}, file);
    const std::string whole = *readFile(file);

    appendBytes(file, std::string("\x05\x00\x61", 3)); // says five name bytes, holds one
    EXPECT_EQ(LooksReader::readPrintFile(file).size(), 2u);

    // Cut inside the floats of the last record: only the first survives.
    writeReplacing(file, whole.substr(0, whole.size() - 2));
    const auto cut = LooksReader::readPrintFile(file);
    ASSERT_EQ(cut.size(), 1u);
    EXPECT_TRUE(cut.count("a"));

    EXPECT_TRUE(LooksReader::readPrintFile(folder.root / "missing.v1").empty());
}

TEST(LooksReader, aLaterRecordOfTheSameNameWins) {
    TempLibrary folder;
    const fs::path file = folder.root / "looks.v1";
    LooksReader::writePrintFile({{"a", {1}}}, file);
    LooksReader::writePrintFile({{"a", {2}}}, file);
    EXPECT_EQ(LooksReader::readPrintFile(file).at("a"), LooksReader::Print{2});
}

TEST(LooksReader, nearestLooksComeFirstAndTiesGoByName) {
    const LooksReader::PrintTable table = {
        {"key", {0, 0, 0}},      {"far", {3, 0, 0}},  {"near", {1, 0, 0}},
        {"alsoNear", {0, 1, 0}}, {"shorter", {0, 0}}, {"same", {0, 0, 0}},
    };
    EXPECT_EQ(LooksReader::nearestIds("key", table, 10), (std::vector<std::string>{"same", "alsoNear", "near", "far"}));
    EXPECT_EQ(LooksReader::nearestIds("key", table, 2), (std::vector<std::string>{"same", "alsoNear"}));
    EXPECT_TRUE(LooksReader::nearestIds("key", table, 0).empty());
    EXPECT_TRUE(LooksReader::nearestIds("absent", table, 5).empty());
    EXPECT_EQ(LooksReader::idsForKey("shorter", table, 5), std::vector<std::string>{});
}

TEST(LooksReader, labelsAreKeptAndAWriteDropsALineCutShort) {
    TempLibrary folder;
    const fs::path file = folder.root / "sub" / "library.labels.v1";
    LooksReader::writeLabelFile({{"a", {"dog", "green beans"}}, {"b", {}}}, file);
    EXPECT_EQ(*readFile(file), "a\tdog green beans\nb\t\n");
    const LooksReader::LabelTable first = {{"a", "dog green beans"}, {"b", ""}};
    EXPECT_EQ(LooksReader::readLabelFile(file), first);

    appendBytes(file, "c\tbea");
    EXPECT_EQ(LooksReader::readLabelFile(file), first);

    LooksReader::writeLabelFile({{"d", {"beach"}}}, file);
    EXPECT_EQ(*readFile(file), "a\tdog green beans\nb\t\nd\tbeach\n");

    // Ids and labels that would break the lines are left out; an empty list writes nothing.
    LooksReader::writeLabelFile({{"e\tf", {"x"}}, {"g\nh", {"x"}}, {"i", {"ok", "no\ttab", "no\nbreak"}}}, file);
    LooksReader::writeLabelFile({}, file);
    EXPECT_EQ(LooksReader::readLabelFile(file).at("i"), "ok");
    EXPECT_EQ(LooksReader::readLabelFile(file).size(), 4u);
}

TEST(LooksReader, aCutLineWithNoLineEndNearTheEnd) {
    TempLibrary folder;
    const fs::path small = folder.root / "small.labels.v1";
    writeReplacing(small, "half a line");
    LooksReader::writeLabelFile({{"a", {"x"}}}, small);
    EXPECT_EQ(*readFile(small), "a\tx\n");

    // A long tail with no line end in its last 4096 bytes is kept, and the new line starts afresh.
    const fs::path big = folder.root / "big.labels.v1";
    const std::string tail(5000, 'y');
    writeReplacing(big, "k\tv\n" + tail);
    LooksReader::writeLabelFile({{"a", {"x"}}}, big);
    EXPECT_EQ(*readFile(big), "k\tv\n" + tail + "\na\tx\n");
    const auto table = LooksReader::readLabelFile(big);
    EXPECT_EQ(table.size(), 2u);
}

TEST(LooksReader, linesThatAreNotTwoFieldsAreSkipped) {
    TempLibrary folder;
    const fs::path file = folder.root / "x.labels.v1";
    writeReplacing(file, "a\tone\n\tnoid\nb\tc\td\nnotab\nok\t\nlast\tcut");
    const LooksReader::LabelTable expected = {{"a", "one"}, {"ok", ""}};
    EXPECT_EQ(LooksReader::readLabelFile(file), expected);
    EXPECT_TRUE(LooksReader::readLabelFile(folder.root / "none").empty());
}

// What the looks cache holds of the library's pictures is this user's alone: its folder open to no one
// else (nobody else can read it, nor hold a writer's lock on a file in it), its files the user's to
// read, whether the pass makes the cache or meets one an earlier run left open to others.
TEST(LooksReader, theLooksCacheIsThisUsersAlone) {
    // The mode in octal, as ls and chmod write it.
    const auto modeOf = [](const fs::path& path) {
        struct stat facts {};
        char text[8] = "none";
        if (::lstat(path.c_str(), &facts) == 0) std::snprintf(text, sizeof text, "%o", facts.st_mode & 07777);
        return std::string(text);
    };
    for (const bool leftOpen : {false, true}) {
        SCOPED_TRACE(leftOpen ? "a cache left open by an earlier run" : "a new cache");
        TempLibrary home;
        ColourLibrary colours(home.root / "data", 3);
        const fs::path looks = colours.looks();
        const fs::path labels = LooksReader::labelsURL(colours.library.root);
        if (leftOpen) {
            fs::create_directories(looks.parent_path());
            ::chmod(looks.parent_path().c_str(), 0755);
            LooksReader::writePrintFile({{colours.ids[0], {0.5f, 0.25f}}}, looks);
            LooksReader::writeLabelFile({{colours.ids[0], {"old"}}}, labels);
            ::chmod(looks.parent_path().c_str(), 0755);
            ::chmod(looks.c_str(), 0644);
            ::chmod(labels.c_str(), 0644);
        }
        EXPECT_GT(LooksReader::readLooksNow(LibraryReading(colours.library.root)), 0u);
        LooksReader::writeLabelFile({{colours.ids[1], {"sky"}}}, labels);
        EXPECT_EQ(modeOf(looks.parent_path()), "700");
        EXPECT_EQ(modeOf(looks), "600");
        EXPECT_EQ(modeOf(labels), "600");
        EXPECT_EQ(LooksReader::readLabelFile(labels).count(colours.ids[1]), 1u);
    }
}

TEST(LooksReader, aLibrarysLabelsSitBesideItsLooks) {
    const fs::path looks = LooksReader::cacheURL("/Users/someone/Pictures/Library");
    const fs::path labels = LooksReader::labelsURL("/Users/someone/Pictures/Library/");
    EXPECT_EQ(looks.parent_path(), labels.parent_path());
    EXPECT_EQ(looks.parent_path().filename(), "looks");
    EXPECT_EQ(looks.filename().string().size(), 64u + 3u);
    EXPECT_TRUE(labels.filename().string().ends_with(".labels.v1"));
    EXPECT_EQ(looks.stem(), labels.stem().stem());
    // The standardised path names the file: "." and ".." parts do not change it.
    EXPECT_EQ(looks, LooksReader::cacheURL("/Users/someone/./Pictures/x/../Library"));
    EXPECT_NE(looks, LooksReader::cacheURL("/Users/someone/Pictures/Other"));
}

TEST(LooksReader, looksAreReadOnlyFromPicturesThatAreHere) {
    TempLibrary library;
    library.write("files/here.png", "x");
    library.write("files/here.PDF", "x");
    library.write("thumbs/clip.mp4.thumb.v2.jpg", "x");
    library.write(
        "library.json",
        R"({"items":[)"
        R"({"id":"p","kind":"image","title":"p","file":"here.png","size":"","bytes":1,"format":"PNG","source":"","date":"","addedAt":1,"tags":[],"notes":[],"starred":false,"deleted":false},)"
        R"({"id":"gone","kind":"image","title":"g","file":"gone.png","size":"","bytes":1,"format":"PNG","source":"","date":"","addedAt":1,"tags":[],"notes":[],"starred":false,"deleted":false},)"
        R"({"id":"pdf","kind":"image","title":"d","file":"here.PDF","size":"","bytes":1,"format":"PDF","source":"","date":"","addedAt":1,"tags":[],"notes":[],"starred":false,"deleted":false},)"
        R"({"id":"trash","kind":"image","title":"t","file":"here.png","size":"","bytes":1,"format":"PNG","source":"","date":"","addedAt":1,"tags":[],"notes":[],"starred":false,"deleted":true},)"
        R"({"id":"v","kind":"video","title":"v","file":"clip.mp4","size":"","bytes":1,"format":"MP4","source":"","date":"","addedAt":1,"tags":[],"notes":[],"starred":false,"deleted":false},)"
        R"({"id":"v2","kind":"video","title":"v","file":"other.mp4","size":"","bytes":1,"format":"MP4","source":"","date":"","addedAt":1,"tags":[],"notes":[],"starred":false,"deleted":false},)"
        R"({"id":"f","kind":"font","title":"f","file":"here.png","size":"","bytes":1,"format":"OTF","source":"","date":"","addedAt":1,"tags":[],"notes":[],"starred":false,"deleted":false})"
        R"(]})");
    const LibraryReading reading(library.root);
    std::vector<std::string> found;
    for (const LibraryItem& item : reading.manifest().items)
        if (LooksReader::source(item, reading)) found.push_back(item.id);
    EXPECT_EQ(found, (std::vector<std::string>{"p", "v"}));
    const LibraryItem& video = reading.manifest().items[4];
    EXPECT_EQ(LooksReader::source(video, reading)->filename(), "clip.mp4.thumb.v2.jpg");

    // A thumbnail that is a link to a picture outside the library is not looked at.
    TempLibrary elsewhere;
    elsewhere.write("private.jpg", "x");
    fs::create_symlink(elsewhere.root / "private.jpg", library.root / "thumbs" / "other.mp4.thumb.v2.jpg");
    const LibraryReading again(library.root);
    EXPECT_FALSE(LooksReader::source(again.manifest().items[5], again));
}
