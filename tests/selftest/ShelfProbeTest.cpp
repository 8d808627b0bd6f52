/*
 * Checks what ShelfProbe prepares for a drop and the report it writes. The input side is the list
 * of a folder's entries and the pasteboards that carry files or a link, which are read back item
 * by item. The report side fills a Report by hand, turns it into text and decodes that text again,
 * so the test holds the keys, the rounding and the sums rather than the exact spelling of the
 * JSON.
 */
#include "selftest/probes/ShelfProbe.h"

#include "base/Digest.h"
#include "base/JSONValue.h"
#include "selftest/SelfTest.h"

#include "support/QtApp.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace roza {
namespace {

namespace fs = std::filesystem;

TEST(ShelfProbeTest, TheFilesToDropAreTheFoldersEntriesByNameWithoutHiddenOnes) {
    const fs::path folder = fs::temp_directory_path() / ("roza-shelf-probe-" + uuidString());
    fs::create_directories(folder / "sub");
    // Each temporary stream closes at the end of its own statement, so the files are complete on
    // disk before the folder is listed.
    for (const char* name : {"b.png", "a.jpg", ".DS_Store", "C.gif"}) std::ofstream(folder / name) << "x";
    std::vector<std::string> names;
    for (const fs::path& file : ShelfProbe::filesIn(folder)) names.push_back(file.filename().string());
    // A subfolder goes like a file; the order is the names' own (capitals first).
    EXPECT_EQ(names, (std::vector<std::string>{"C.gif", "a.jpg", "b.png", "sub"}));
    EXPECT_TRUE(ShelfProbe::filesIn(folder / "missing").empty());
    fs::remove_all(folder);
}

TEST(ShelfProbeTest, TheDropBoardsHoldWhatADragWouldDeliverAndOnlyTheLastFilling) {
    qtApp();
    // This filling is here to be replaced: if the board kept its old items, the read below would
    // find four.
    ShelfProbe::filesPasteboard({"/tmp/one.png", "/tmp/two.png"});
    const Pasteboard files = ShelfProbe::filesPasteboard({"/tmp/b c.jpg", "/tmp/a.gif"}).read();
    ASSERT_EQ(files.itemCount(), 2u); // the second list alone, in its order
    EXPECT_EQ(files.itemString(0, Pasteboard::fileURLType), "file:///tmp/b%20c.jpg");
    EXPECT_EQ(files.itemString(1, Pasteboard::fileURLType), "file:///tmp/a.gif");
    // An empty list still clears the board, so the two files before it are gone.
    EXPECT_EQ(ShelfProbe::filesPasteboard({}).read().itemCount(), 0u);

    const Pasteboard link = ShelfProbe::linkPasteboard("https://www.example.com/shots/9").read();
    ASSERT_EQ(link.itemCount(), 1u);
    EXPECT_EQ(link.itemString(0, Pasteboard::urlType), "https://www.example.com/shots/9");
    EXPECT_EQ(link.itemString(0, Pasteboard::urlNameType), "example.com");
    EXPECT_EQ(link.string(Pasteboard::stringType), "https://www.example.com/shots/9");
    // An address with no host is named "Web".
    EXPECT_EQ(ShelfProbe::linkPasteboard("notes:today").read().itemString(0, Pasteboard::urlNameType), "Web");
}

TEST(ShelfProbeTest, TheReportHasItsTenKeysSortedWithTimesToOneDecimalAndStallsByPhase) {
    // 12.25 is exact in binary, so both calls are true ties: 122.5 tenths goes to 123 and -122.5
    // to -123, away from zero.
    EXPECT_EQ(ShelfProbe::roundTenth(12.25), 12.3);
    EXPECT_EQ(ShelfProbe::roundTenth(-12.25), -12.3);
    ShelfProbe::Report report;
    report.library = "/lib";
    report.savesBefore = 3;
    report.inputs = {{"a.png", 0.0125}};
    report.link = "https://example.com/";
    LibraryItem saved;
    saved.title = "a";
    saved.kind = "image";
    saved.file = "a.png";
    report.saved = {saved};
    report.newIdsSeen = 2;
    report.steps = {{"sent", 812.349}, {"shelf shown", 0.04}};
    report.stalls = {{10, 60.04, "send"}, {200, 70.08, "saving"}, {400, 55.06, "send"}};
    const auto parsed = JSONValue::decode(ShelfProbe::reportText(report));
    ASSERT_TRUE(parsed);
    const JSONObject& top = *parsed->objectValue();
    // It returns a reference, so a missing key needs a value that outlives the call; the static
    // empty one serves for that.
    const auto at = [](const JSONObject& object, std::string_view key) -> const JSONValue& {
        static const JSONValue none;
        const JSONValue* found = object.find(key);
        return found ? *found : none;
    };
    // A missing or non-numeric value gives -1, which cannot pass for any figure expected below.
    const auto number = [&](const JSONObject& object, std::string_view key) {
        const auto* value = at(object, key).numberValue();
        return value ? value->value : -1.0;
    };
    std::vector<std::string> keys;
    for (const auto& member : top) keys.push_back(member.key);
    EXPECT_EQ(keys, (std::vector<std::string>{"build", "inputs", "library", "longest stall ms", "new ids seen", "saved",
                                              "saves before", "stall ms by phase", "stalls", "steps ms"}));
    EXPECT_EQ(*at(top, "build").stringValue(), SelfTest::buildKind());
    // One file was put into the inputs; the link makes the second entry.
    EXPECT_EQ(at(top, "inputs").arrayValue()->size(), 2u);
    EXPECT_EQ(number(*at(top, "steps ms").objectValue(), "sent"), 812.3);
    // This is the longest single stall, 70.08 rounded, and not the largest phase total, which is
    // 115.1 for "send".
    EXPECT_EQ(number(top, "longest stall ms"), 70.1);
    // The phase's stalls are summed, then rounded: 60.04 + 55.06 = 115.1.
    EXPECT_EQ(number(*at(top, "stall ms by phase").objectValue(), "send"), 115.1);
    EXPECT_EQ(*at(*at(top, "stalls").arrayValue()->at(1).objectValue(), "phase").stringValue(), "saving");

    const auto error = JSONValue::decode(ShelfProbe::errorText("needs a test library (ROZA_LIBRARY)"));
    ASSERT_TRUE(error);
    EXPECT_EQ(*error->objectValue()->find("error")->stringValue(), "needs a test library (ROZA_LIBRARY)");
}

} // namespace
} // namespace roza
