/*
 * Checks BoardCanvas::save, the guarded way to write a canvas, against a library whose list holds
 * the board "Posters". A save first has to get past several conditions: the library has not moved,
 * the board has not been renamed away, and a file already there can be read. Depending on which
 * one fails, it throws LibraryWriteError or CanvasUnreadable, or returns no stamp and writes
 * nothing.
 */
#include "boards/BoardCanvas.h"
#include "boards/CanvasJournal.h"
#include "library/Journal.h"
#include "library/LibraryLine.h"
#include "library/LibraryStore.h"

#include "library/StoreFixture.h"

#include <gtest/gtest.h>

using namespace roza;
namespace fs = std::filesystem;
using Kind = BoardCanvas::Read::Kind;

namespace {

struct CanvasSave : StoreFixture {
    void SetUp() override {
        BoardCanvas::installStoreHooks(); // as the program does at start
        Manifest manifest;
        manifest.folders = {"Posters"};
        writeList(manifest);
    }
    // The x position makes one save differ from the next. A result without a value means that
    // nothing was written.
    std::optional<std::string> save(const std::string& board, double x = 0) {
        return BoardCanvas::save(library.root, board, {BoardCanvas::noteThing("gold", "", {x, 0, 200, 200})}, {}, {},
                                 std::nullopt);
    }
    std::vector<std::string> canvasNames() const {
        std::vector<std::string> names;
        // Throws if the canvas folder does not exist, so call it once something has been written.
        for (const auto& entry : fs::directory_iterator(library.root / "canvas"))
            names.push_back(entry.path().filename());
        return names;
    }
};

} // namespace

TEST_F(CanvasSave, AFirstSaveMakesTheFolderAndLeavesOnlyTheBoardsFile) {
    auto counted = CanvasJournal::unjournalledSaves();
    auto stamp = save("Posters");
    ASSERT_TRUE(stamp);
    // The stamp handed back is that of the file now on disk.
    EXPECT_EQ(*stamp, Journal::fileStamp(BoardCanvas::fileURL(library.root, "Posters")));
    EXPECT_EQ(canvasNames(), std::vector<std::string>{BoardCanvas::fileName("Posters")});
    EXPECT_EQ(BoardCanvas::readFile(library.root, "Posters").kind, Kind::canvas);
    EXPECT_EQ(CanvasJournal::unjournalledSaves(), counted + 1);
}

TEST_F(CanvasSave, AFileThatDoesNotReadIsNeverSavedOver) {
    for (std::string bytes : {std::string("{not json"), std::string(R"({"board":"Prints"})")}) {
        library.write("canvas/" + BoardCanvas::fileName("Posters"), bytes);
        try {
            save("Posters");
            // Reached if save returns instead of throwing; without it a silent overwrite would
            // skip the catch and its text check.
            ADD_FAILURE() << "saved over " << bytes;
        } catch (const CanvasUnreadable& error) {
            EXPECT_STREQ(error.what(), "Couldn't read this canvas, so it wasn't changed.");
        }
        EXPECT_EQ(*readFile(BoardCanvas::fileURL(library.root, "Posters")), bytes);
    }
}

TEST_F(CanvasSave, ASaveAfterTheBoardWasRenamedWritesNothing) {
    ASSERT_TRUE(save("Posters"));
    // With the hooks installed, the rename carries the canvas file along, so the late save below
    // must not bring back a file under the old name.
    store.renameBoardUnderLine(true, "Posters", "Prints");
    EXPECT_FALSE(save("Posters", 50));
    EXPECT_EQ(canvasNames(), std::vector<std::string>{BoardCanvas::fileName("Prints")});
    EXPECT_TRUE(BoardCanvas::boardGone(library.root, "Posters"));
    EXPECT_FALSE(BoardCanvas::boardGone(library.root, "Prints"));
}

// "Elsewhere" is in no list, but a list that cannot be read proves nothing about a board being
// gone, so the save goes ahead.
TEST_F(CanvasSave, AListThatDoesNotReadOrIsMissingDoesNotStopASave) {
    library.write("library.json", "{not a list");
    EXPECT_TRUE(save("Elsewhere"));
    fs::remove(library.root / "library.json");
    EXPECT_TRUE(save("Elsewhere", 5));
}

TEST_F(CanvasSave, AMovedLibraryRefuses) {
    LibraryLine::markMoved(library.root);
    EXPECT_THROW(save("Posters"), LibraryWriteError);
    // The mark is cleared before the check that the refused save did not create the folder.
    LibraryLine::clearMoved(library.root);
    EXPECT_FALSE(fs::exists(library.root / "canvas"));
}
