/*
 * Runs the colour pass on a library on disk, from finding the pictures that wait to the palettes
 * written in library.json. The batch calls go in a fixed order: coloursWaiting gives pairs of id
 * and file, readColours turns a file into colours, and keepColours stores the results and returns
 * the ids it changed. The shared reader does the same work in the background and reports through a
 * callback. Stored palettes are checked through a new LibraryReading, so a call that returned the
 * right colours without saving them would still fail.
 */
#include "intake/PaletteReader.h"

#include "base/Files.h"
#include "library/LibraryQuery.h"
#include "library/LibraryReading.h"
#include "library/TempLibrary.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <thread>

using namespace roza;
namespace fs = std::filesystem;

namespace {

// The texts are pasted into the JSON without escaping, so an id or file name must hold no quote or
// backslash. The palette is raw JSON and has to be a whole array, such as ["#1414c8"].
std::string itemText(const std::string& id, const std::string& file, const std::string& palette = "[]",
                     bool deleted = false, const std::string& kind = "image") {
    return R"({"id":")" + id + R"(","kind":")" + kind + R"(","title":")" + id + R"(","file":")" + file +
           R"(","size":"1 KB","bytes":1,"format":"PNG","source":"","date":"","addedAt":1,"tags":[],"notes":[],"starred":false,"deleted":)" +
           (deleted ? "true" : "false") + R"(,"palette":)" + palette + "}";
}

std::string solidPNG(int r, int g, int b) {
    Picture::Pixels pixels;
    pixels.width = 30;
    pixels.height = 20;
    // The count must stay width × height, here 30 × 20 = 600, with three bytes added for each
    // pixel.
    for (int k = 0; k < 600; ++k)
        pixels.data.insert(pixels.data.end(), {std::uint8_t(r), std::uint8_t(g), std::uint8_t(b)});
    return *Picture::encodePNG(pixels);
}

struct ColourLibrary : TempLibrary {
    ColourLibrary() {
        fs::create_directories(root / "files");
        fs::create_directories(root / "thumbs");
        write("files/red.png", solidPNG(200, 20, 20));
        write("files/blue.png", solidPNG(20, 20, 200));
        // Named as a picture but holding HTML: it passes as a picture that waits, yet reading it
        // gives no colours.
        write("files/page.png", "<html>not a picture</html>");
    }
    // Replaces the whole library.json. The comma goes before each text but the first, so an empty
    // list still gives valid JSON.
    void items(const std::vector<std::string>& texts) const {
        std::string list = R"({"items":[)";
        for (std::size_t k = 0; k < texts.size(); ++k) list += (k ? "," : "") + texts[k];
        write("library.json", list + "]}");
    }
    // Opens the library again on each call and so sees the last write. An unknown id gives
    // "missing", which keeps it apart from an item whose palette is empty.
    std::vector<std::string> paletteOfItem(const std::string& id) const {
        const LibraryReading reading(root);
        for (const LibraryItem& item : reading.manifest().items)
            if (item.id == id) return item.palette;
        return {"missing"};
    }
};

std::vector<std::string> idsOf(const std::vector<PaletteReader::Entry>& entries) {
    std::vector<std::string> ids;
    for (const auto& entry : entries) ids.push_back(entry.first);
    return ids;
}

} // namespace

TEST(PalettePass, picturesWithoutColoursWaitAndAreKept) {
    ColourLibrary library;
    // Two of the six wait: b has colours, t is deleted, the file of gone does not exist and v is a
    // video. That leaves r and x, in the order of the manifest.
    library.items({itemText("r", "red.png"), itemText("b", "blue.png", R"(["#1414c8"])"),
                   itemText("t", "red.png", "[]", true), itemText("gone", "gone.png"),
                   itemText("v", "clip.mp4", "[]", false, "video"), itemText("x", "page.png")});
    EXPECT_EQ(idsOf(PaletteReader::coloursWaiting(library.root, 50, {})), (std::vector<std::string>{"r", "x"}));
    // The set names ids to pass over, and the number caps how many are returned: with a cap of 1
    // the first in the list, r, comes alone.
    EXPECT_EQ(idsOf(PaletteReader::coloursWaiting(library.root, 50, {"r"})), (std::vector<std::string>{"x"}));
    EXPECT_EQ(idsOf(PaletteReader::coloursWaiting(library.root, 1, {})), (std::vector<std::string>{"r"}));

    std::vector<PaletteReader::Result> results;
    // Both r and x go through, so the results hold an empty palette for x. keepColours leaves that
    // one out of the ids it returns.
    for (const auto& [id, file] : PaletteReader::coloursWaiting(library.root, 50, {}))
        results.emplace_back(id, PaletteReader::readColours(file, library.root));
    EXPECT_EQ(PaletteReader::keepColours(library.root, results), std::vector<std::string>{"r"});
    EXPECT_EQ(library.paletteOfItem("r"), std::vector<std::string>{"#c81414"});
    // What gave no colours still waits, until the shared reader gives up on it.
    EXPECT_EQ(idsOf(PaletteReader::coloursWaiting(library.root, 50, {})), std::vector<std::string>{"x"});
}

TEST(PalettePass, paletteOfWorksOutAndWritesOnlyWhatIsMissing) {
    ColourLibrary library;
    // The stored #000001 is not the colour of blue.png, which would be #1414c8, so reading the
    // file again for b would show in the result.
    library.items({itemText("r", "red.png"), itemText("b", "blue.png", R"(["#000001"])"), itemText("x", "page.png")});
    EXPECT_EQ(PaletteReader::paletteOf(library.root, "r"), std::vector<std::string>{"#c81414"});
    EXPECT_EQ(library.paletteOfItem("r"), std::vector<std::string>{"#c81414"});
    EXPECT_EQ(PaletteReader::paletteOf(library.root, "b"), std::vector<std::string>{"#000001"}); // kept as stored
    EXPECT_TRUE(PaletteReader::paletteOf(library.root, "x").empty());
    // An unknown id gives the same empty palette as a picture that cannot be read.
    EXPECT_TRUE(PaletteReader::paletteOf(library.root, "nobody").empty());
}

TEST(PalettePass, oldPalettesAreRedoneOnceAndTheLibraryMarked) {
    ColourLibrary library;
    // The palette of r does not match its file, that of b does, and n has none. Only a stored
    // palette can be redone, so n is not listed; b is worked through but not reported, as its
    // colours come out the same.
    library.items({itemText("r", "red.png", R"(["#903015"])"), itemText("b", "blue.png", R"(["#1414c8"])"),
                   itemText("n", "red.png")});
    EXPECT_EQ(idsOf(PaletteReader::palettesToRedo(library.root, 50)), (std::vector<std::string>{"r", "b"}));
    // A batch of one still reaches every picture; only the palette that changed is reported.
    EXPECT_EQ(PaletteReader::redoPalettes(library.root, 1), std::vector<std::string>{"r"});
    EXPECT_EQ(library.paletteOfItem("r"), std::vector<std::string>{"#c81414"});
    // Once all is redone the marker stands and the progress file is gone. With the marker there,
    // later calls find nothing to redo.
    EXPECT_TRUE(fs::exists(library.root / PaletteReader::kRedoneName));
    EXPECT_FALSE(fs::exists(library.root / PaletteReader::kRedoProgressName));
    EXPECT_TRUE(PaletteReader::palettesToRedo(library.root, 50).empty());
    EXPECT_TRUE(PaletteReader::redoPalettes(library.root).empty());
}

TEST(PalettePass, thePassGivesUpOnPicturesWithoutColours) {
    ColourLibrary library;
    library.items({itemText("r", "red.png"), itemText("x", "page.png")});
    EXPECT_TRUE(PaletteReader::shared().hasWork(LibraryReading(library.root)));
    // The callback holds its own share of the flag, so the flag is still alive if the pass ends
    // after the wait below has run out. It is atomic because it may be set on another thread.
    auto done = std::make_shared<std::atomic<bool>>(false);
    PaletteReader::shared().readLibrary(library.root, [done] { *done = true; });
    // Waits at most 2400 × 25 ms, which is 60 seconds, and stops as soon as the flag is set.
    for (int wait = 0; wait < 2400 && !*done; ++wait) std::this_thread::sleep_for(std::chrono::milliseconds(25));
    ASSERT_TRUE(*done);
    EXPECT_EQ(library.paletteOfItem("r"), std::vector<std::string>{"#c81414"});
    // x still has no palette, but the shared reader has given up on it and no longer counts it as
    // waiting.
    EXPECT_FALSE(PaletteReader::shared().somethingWaits(LibraryReading(library.root)));
}

// A full red band is red to the search in a PNG, a JPG and a GIF once the colours pass has read them:
// "red" finds the three. A video has no palette (the pass reads pictures), so only its words find it.
TEST(PalettePass, aRedBandIsFoundAsRedInEachKindOfPicture) {
    TempLibrary library;
    const fs::path fixture = fs::path(ROZA_TEST_DATA) / "colour-library";
    // Without overwrite_existing the copy would fail on a file that the temporary library already
    // holds.
    fs::copy(fixture, library.root, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    std::vector<PaletteReader::Result> results;
    for (const auto& [id, file] : PaletteReader::coloursWaiting(library.root, 50, {}))
        results.emplace_back(id, PaletteReader::readColours(file, library.root));
    std::vector<std::string> kept = PaletteReader::keepColours(library.root, results);
    // Both id lists are sorted before they are compared, so the test does not depend on the order
    // of the pass or of the search.
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(kept, (std::vector<std::string>{"g", "j", "p"}));
    const LibraryReading reading(library.root);
    std::vector<std::string> found;
    for (const LibraryItem& item : LibraryQuery(reading.manifest().items, "en-US").find({"red"}))
        found.push_back(item.id);
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, (std::vector<std::string>{"g", "j", "p"}));
}
