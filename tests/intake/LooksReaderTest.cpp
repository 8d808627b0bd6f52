#include "intake/LooksReader.h"

#include "base/Files.h"
#include "library/LibraryReading.h"
#include "library/TempLibrary.h"

#include <gtest/gtest.h>

#include <fstream>

using namespace roza;
namespace fs = std::filesystem;

namespace {

void appendBytes(const fs::path& file, const std::string& bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::app);
    out << bytes;
}

} // namespace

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
