/*
 * Tests picture prints and the library passes that store them, on pictures drawn at run time.
 * Drawn images go through pixelsOf and an encoder into temporary folders, and LooksReader then
 * reads them back from disk. The first tests check the print's length, its nearest neighbours and
 * what analyse returns; the later ones write a library.json and run the passes over it. The passes
 * keep their results between runs, so the second run inside a test checks that nothing is done
 * twice.
 */
#include "intake/LooksReader.h"
#include "intake/PictureLook.h"

#include "base/Environment.h"
#include "base/Files.h"
#include "base/ThreadPool.h"
#include "enrichment/DrawnPictures.h"
#include "library/LibraryReading.h"
#include "library/TempLibrary.h"
#include "support/QtApp.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>

using namespace roza;
namespace fs = std::filesystem;

namespace {

// A made-up photo: a sky, a sun, a hill and a house, with the colours moved by `shift`.
QImage scene(int width, int height, int shift = 0) {
    QImage image(width, height, QImage::Format_RGB32);
    QPainter painter(&image);
    // Everything below is drawn in units of 400 by 300 and scaled to the asked size, so 1600 by
    // 1200 is the same scene four times as large. Another ratio stretches it: 100 by 80 scales by
    // 0.25 across and about 0.27 down.
    painter.scale(width / 400.0, height / 300.0);
    // The shift moves red and green of the sky and red of the hill; sun and house stay as they
    // are. A shift of 20 turns the sky from (90, 160, 230) into (110, 180, 230).
    painter.fillRect(0, 0, 400, 300, QColor(90 + shift, 160 + shift, 230));
    painter.setBrush(QColor(250, 210, 40));
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(290, 30, 70, 70);
    painter.setBrush(QColor(40 + shift, 140, 50));
    painter.drawEllipse(-100, 180, 600, 300);
    painter.setBrush(QColor(180, 60, 40));
    painter.drawRect(110, 150, 90, 80);
    return image;
}

void savePNG(const QImage& image, const fs::path& file) { writeReplacing(file, *Picture::encodePNG(pixelsOf(image))); }

void saveJPEG(const QImage& image, const fs::path& file, int quality) {
    writeReplacing(file, *Picture::encodeJPEG(pixelsOf(image), quality));
}

// A library with the picture "files/a.png", whose looks file lies in a support folder of its own.
struct PassLibrary {
    // Members are built in the order they are declared, so `home` has to stand before `data`,
    // whose value is made from home.root.
    TempLibrary home;
    Environment::StandIn data{"XDG_DATA_HOME", (home.root / "data").string()};
    TempLibrary library;
    PassLibrary() {
        // Comes before the drawing below, since painting with Qt needs the application to exist.
        qtApp();
        fs::create_directories(library.root / "files");
        fs::create_directories(library.root / "thumbs");
        savePNG(scene(200, 150), library.root / "files" / "a.png");
    }
};

// Builds one entry of library.json. The arguments are pasted in without JSON escaping, so they
// must hold no quotes or backslashes.
std::string itemText(const char* id, const char* kind, const char* file, bool deleted = false) {
    return std::string(R"({"id":")") + id + R"(","kind":")" + kind + R"(","title":"t","file":")" + file +
           R"(","size":"1 KB","bytes":1,"format":"PNG","source":"","date":"","addedAt":1,"tags":[],"notes":[],"starred":false,"deleted":)" +
           (deleted ? "true" : "false") + "}";
}

LooksReader::Print printOfFile(const fs::path& file) {
    auto analysis = LooksReader::analyse(file, true, false);
    // A missing print fails the test but does not stop it: an empty print is returned instead, so
    // the unset optional is never dereferenced.
    EXPECT_TRUE(analysis.print) << file;
    return analysis.print ? *analysis.print : LooksReader::Print{};
}

} // namespace

TEST(PictureLook, aPrintHasItsFixedLength) {
    qtApp();
    // The length is compared with the constant and the constant with 768, so changing the print's
    // layout has to be done knowingly here too.
    EXPECT_EQ(PictureLook::printOf(pixelsOf(scene(400, 300))).size(), PictureLook::kLength);
    EXPECT_EQ(PictureLook::kLength, 768u);
    // A picture smaller than the grid still fills every cell.
    const auto tiny = PictureLook::printOf(pixelsOf(scene(3, 2)));
    ASSERT_EQ(tiny.size(), PictureLook::kLength);
    // No pixels give an empty print, not one of full length filled with zeros.
    EXPECT_TRUE(PictureLook::printOf({}).empty());
}

TEST(LooksReader, aPictureIsNearestToItsOwnVariants) {
    qtApp();
    TempLibrary folder;
    const fs::path dir = folder.root;
    savePNG(scene(400, 300), dir / "original.png");
    saveJPEG(scene(400, 300), dir / "recompressed.jpg", 40);
    savePNG(scene(1600, 1200), dir / "larger.png");
    savePNG(scene(400, 300, 20), dir / "brighter.png");
    // Drawn at 1.1 times the size and then cut back to 400 by 300, which loses 20 pixels at the
    // left and right and 15 at the top and bottom.
    savePNG(scene(440, 330).copy(20, 15, 400, 300), dir / "cropped.png");
    savePNG(textPicture({"Invoice 2048", "Pricing page"}), dir / "text.png");
    savePNG(checkerPicture(256), dir / "checks.png");
    QImage night = scene(400, 300);
    // The inverted and upside-down scenes share shapes or colours with the original, yet must rank
    // behind its four true variants.
    night.invertPixels();
    savePNG(night, dir / "inverted.png");
    QImage flipped = scene(400, 300).mirrored(false, true);
    savePNG(flipped, dir / "upsidedown.png");

    LooksReader::PrintTable table;
    for (const char* name : {"original.png", "recompressed.jpg", "larger.png", "brighter.png", "cropped.png",
                             "text.png", "checks.png", "inverted.png", "upsidedown.png"})
        table[name] = printOfFile(dir / name);
    // The table holds nine pictures and eight are asked for, so the result is every other picture,
    // without the key itself. The size is asserted first because the next step takes begin() + 4.
    const auto nearest = LooksReader::idsForKey("original.png", table, 8);
    ASSERT_EQ(nearest.size(), 8u);
    // Put in a set because the order among the four variants is left open; what counts is that
    // they come before the other four.
    std::set<std::string> firstFour(nearest.begin(), nearest.begin() + 4);
    EXPECT_EQ(firstFour, (std::set<std::string>{"recompressed.jpg", "larger.png", "brighter.png", "cropped.png"}))
        << ::testing::PrintToString(nearest);

    // Two pages of nearly the same text are nearer each other than to a checkerboard.
    savePNG(textPicture({"Invoice 2049", "Pricing pages"}), dir / "text2.png");
    // Added after the ranking above, which counts on nine entries.
    table["text2.png"] = printOfFile(dir / "text2.png");
    EXPECT_EQ(LooksReader::idsForKey("text.png", table, 1), std::vector<std::string>{"text2.png"});
}

TEST(LooksReader, analyseWorksOutOnlyWhatIsAsked) {
    qtApp();
    TempLibrary folder;
    // Decoded by content: a PNG under a JPEG name reads.
    savePNG(scene(200, 150), folder.root / "named.jpg");
    const auto both = LooksReader::analyse(folder.root / "named.jpg", true, true);
    EXPECT_TRUE(both.print);
    ASSERT_TRUE(both.labels);
    // An empty list of labels differs from an unset one: the first means labelling was done and
    // found nothing, the second that it was not asked for.
    EXPECT_TRUE(both.labels->empty()); // no classifier: labelled with nothing
    const auto labelsOnly = LooksReader::analyse(folder.root / "named.jpg", false, true);
    EXPECT_FALSE(labelsOnly.print);
    EXPECT_TRUE(labelsOnly.labels);
    const auto neither = LooksReader::analyse(folder.root / "named.jpg", false, false);
    EXPECT_FALSE(neither.print || neither.labels);
    // Content that is no picture and a file that does not exist both end in an unset print.
    writeReplacing(folder.root / "page.png", "<html></html>");
    EXPECT_FALSE(LooksReader::analyse(folder.root / "page.png", true, false).print);
    EXPECT_FALSE(LooksReader::analyse(folder.root / "missing.png", true, false).print);
}

TEST(LooksReader, theLibraryPassKeepsThePrintsOfPicturesThatLackThem) {
    PassLibrary pass;
    const TempLibrary& home = pass.home;
    const TempLibrary& library = pass.library;
    savePNG(checkerPicture(64), library.root / "files" / "b.png");
    // There is no files/clip.mp4, so the print of the video "v" can come only from this thumbnail,
    // named after the video's file.
    savePNG(scene(100, 80), library.root / "thumbs" / "clip.mp4.thumb.v2.jpg");
    // Five items, three of which count: "a", "b" and "v". The item "t" points at the existing
    // a.png, so only its deleted flag keeps it out, and the link "l" has no file.
    library.write("library.json", "{\"items\":[" + itemText("a", "image", "a.png") + "," +
                                      itemText("b", "image", "b.png") + "," + itemText("v", "video", "clip.mp4") + "," +
                                      itemText("t", "image", "a.png", true) + "," + itemText("l", "link", "") + "]}");
    const LibraryReading reading(library.root);
    EXPECT_EQ(LooksReader::readLooksNow(reading), 3u);
    // Reads the stored file back, so the count returned above is checked against what was really
    // written.
    const auto table = LooksReader::readPrintFile(LooksReader::cacheURL(library.root));
    EXPECT_EQ(table.size(), 3u);
    EXPECT_TRUE(table.count("a") && table.count("b") && table.count("v"));
    EXPECT_EQ(LooksReader::readLooksNow(reading), 0u); // nothing is read twice
    // The looks file lies in the support folder, outside the library.
    EXPECT_TRUE(LooksReader::cacheURL(library.root).string().starts_with((home.root / "data").string()));
    // Without a classifier no labels are written, and the pass says so.
    EXPECT_EQ(LooksReader::writeLabelsNow(reading), 0u);
    EXPECT_FALSE(fs::exists(LooksReader::labelsURL(library.root)));
}

TEST(LooksReader, theBackgroundPassCallsBackOnlyWhenItAddedPrints) {
    PassLibrary pass;
    pass.library.write("library.json", "{\"items\":[" + itemText("a", "image", "a.png") + "," +
                                           itemText("gone", "image", "gone.png") + "]}");
    const LibraryReading reading(pass.library.root);
    // Atomic because the callback may run on a pool thread while the test's own thread holds the
    // counter.
    std::atomic<int> calls{0};
    LooksReader::shared().readLibrary(reading, [&calls] { ++calls; });
    // The pass runs in the background; once the pool is idle, the count can no longer change and
    // may be compared.
    ASSERT_TRUE(ThreadPool::utility().waitUntilIdle(std::chrono::seconds(60)));
    // One call for the print of "a"; the item "gone" has no picture on disk and adds nothing.
    EXPECT_EQ(calls, 1);
    // Every print known and the missing picture still missing: the window, which reloads on the
    // call and then starts this pass again, would otherwise reload on and on with nothing new.
    LooksReader::shared().readLibrary(reading, [&calls] { ++calls; });
    ASSERT_TRUE(ThreadPool::utility().waitUntilIdle(std::chrono::seconds(60)));
    EXPECT_EQ(calls, 1);
}
