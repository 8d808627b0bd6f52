/*
 * Exercises the files behind board canvases in a temporary library: writing, reading, listing,
 * renaming, folding one board into another, and setting a canvas aside. A board's canvas lives in
 * the canvas folder under a name made from the board's name, and a set-aside one keeps that file
 * name under canvas/removed. Reading tells a missing file (none) from a good one (canvas) and from
 * one that is broken or names another board (unreadable). The tests lean on that difference, since
 * an unreadable file has to survive these operations byte for byte.
 */
#include "boards/BoardCanvas.h"
#include "boards/CanvasJournal.h"
#include "library/Journal.h"

#include "library/TempLibrary.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace roza;
namespace fs = std::filesystem;
using Kind = BoardCanvas::Read::Kind;

namespace {

// A missing folder gives an empty list, because the error goes into the error_code instead of
// being thrown. Directory order is unspecified, hence the sort. Hidden files are listed too, so
// comparing with one expected name also proves that no temporary file was left behind.
std::vector<std::string> namesIn(const fs::path& folder) {
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// The fixed id replaces the one noteThing gave, so two calls with the same arguments compare
// equal. The id doubles as the note's text.
BoardCanvas::Thing note(double x, const std::string& id) {
    BoardCanvas::Thing thing = BoardCanvas::noteThing("gold", id, {x, 0, 100, 100});
    thing.fields.set("id", JSONValue::string(id));
    return thing;
}

// Goes straight to writeFile with an empty top level and drops the stamp and bytes it returns.
void save(const TempLibrary& library, const std::string& board, std::vector<BoardCanvas::Thing> things) {
    BoardCanvas::writeFile(library.root, board, things, {});
}

} // namespace

TEST(BoardCanvasFiles, WritesAndReadsABoardsFile) {
    TempLibrary library;
    EXPECT_EQ(BoardCanvas::readFile(library.root, "Posters").kind, Kind::none);
    auto written = BoardCanvas::writeFile(library.root, "Posters", {note(0, "t1")}, {});
    // The returned stamp must equal the one taken from the file afterwards, so that a caller can
    // later recognise its own write.
    EXPECT_EQ(written.stamp, Journal::fileStamp(BoardCanvas::fileURL(library.root, "Posters")));
    EXPECT_EQ(namesIn(library.root / "canvas"), std::vector<std::string>{BoardCanvas::fileName("Posters")});

    auto read = BoardCanvas::readFile(library.root, "Posters");
    ASSERT_EQ(read.kind, Kind::canvas);
    EXPECT_EQ(read.document->things, std::vector<BoardCanvas::Thing>{note(0, "t1")});
    EXPECT_EQ(*readFile(BoardCanvas::fileURL(library.root, "Posters")), written.bytes);

    // readCurrent gives the parsed canvas, its bytes and its stamp together, and they must agree
    // with what writeFile returned.
    auto current = BoardCanvas::readCurrent(library.root, "Posters");
    EXPECT_EQ(current.read, read);
    EXPECT_EQ(current.bytes, written.bytes);
    EXPECT_EQ(current.stamp, written.stamp);
    auto missing = BoardCanvas::readCurrent(library.root, "Prints");
    EXPECT_EQ(missing.read.kind, Kind::none);
    // A board without a file still gets a stamp, one that begins with '?'.
    EXPECT_EQ(missing.stamp.front(), '?');
}

// A link planted at a board's temporary name: the save writes the board's own file, not the file
// the link leads to.
TEST(BoardCanvasFiles, ALinkAtTheTemporaryNameIsNotWrittenThrough) {
    TempLibrary library;
    const fs::path outside = library.root.string() + "-outside.txt";
    writeReplacing(outside, "private");
    const fs::path file = BoardCanvas::fileURL(library.root, "Posters");
    fs::create_directories(file.parent_path());
    // The name must be the one the writer uses for its temporary file. If the two drifted apart,
    // the planted link would stay in the folder and the listing below would fail.
    fs::create_symlink(outside, file.parent_path() / ("." + file.filename().string() + ".tmp"));
    auto written = BoardCanvas::writeFile(library.root, "Posters", {note(0, "t1")}, {});
    EXPECT_EQ(readFile(outside), "private");
    // symlink_status looks at the entry itself; status would follow a link and hide that it is
    // one.
    EXPECT_FALSE(fs::is_symlink(fs::symlink_status(file)));
    EXPECT_EQ(readFile(file), written.bytes);
    EXPECT_EQ(namesIn(file.parent_path()), std::vector<std::string>{file.filename().string()});
    // This file lies beside the library's folder, not in it, so the test removes it itself.
    fs::remove(outside);
}

TEST(BoardCanvasFiles, FilesThatDoNotReadAsTheBoardsCanvasAreUnreadable) {
    TempLibrary library;
    std::string file = "canvas/" + BoardCanvas::fileName("Posters");
    // The first text is not JSON; the second is a good canvas that names another board, and under
    // this board's file name that is just as unreadable.
    for (std::string bytes : {std::string("{not json"), std::string(R"({"board":"Prints","things":[]})")}) {
        library.write(file, bytes);
        EXPECT_EQ(BoardCanvas::readFile(library.root, "Posters").kind, Kind::unreadable) << bytes;
        EXPECT_EQ(BoardCanvas::readCurrent(library.root, "Posters").read.kind, Kind::unreadable) << bytes;
    }
    // The board's name is matched as text, not as bytes.
    library.write("canvas/" + BoardCanvas::fileName("Caf\u00E9"), R"({"board":"Cafe\u0301"})");
    // The file spells the last letter as e with the combining accent U+0301, while the caller asks
    // with the single character U+00E9. Unicode treats the two as equivalent.
    EXPECT_EQ(BoardCanvas::readFile(library.root, "Caf\u00E9").kind, Kind::canvas);
}

TEST(BoardCanvasFiles, ListsOnlyCanvasFiles) {
    TempLibrary library;
    EXPECT_TRUE(BoardCanvas::canvasFiles(library.root).empty());
    save(library, "B", {});
    save(library, "A", {});
    // Three things that must stay out of the list: a hidden file, one with another extension, and
    // a canvas in the removed folder below.
    library.write("canvas/.hidden.json", "{}");
    library.write("canvas/notes.txt", "x");
    library.write("canvas/removed/" + BoardCanvas::fileName("C"), "{}");
    auto files = BoardCanvas::canvasFiles(library.root);
    std::vector<fs::path> expected{BoardCanvas::fileURL(library.root, "A"), BoardCanvas::fileURL(library.root, "B")};
    // The result is expected in path order. File names come from fileName(), so the order of the
    // board names is not relied on.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(files, expected);
}

TEST(BoardCanvasFiles, RenameCarriesTheCanvasToTheNewName) {
    TempLibrary library;
    save(library, "Posters", {note(0, "t1")});
    // The counter outlives a single test, so the check further down compares with its value from
    // before and not with a fixed number.
    auto counted = CanvasJournal::unjournalledSaves();
    BoardCanvas::renameCanvas("Posters", "Prints", false, library.root);
    EXPECT_EQ(BoardCanvas::readFile(library.root, "Posters").kind, Kind::none);
    auto moved = BoardCanvas::readFile(library.root, "Prints");
    ASSERT_EQ(moved.kind, Kind::canvas);
    // Moving the file is not enough: the board's name inside has to change as well, or the canvas
    // would read as another board's and be unreadable.
    EXPECT_EQ(moved.document->board, "Prints");
    EXPECT_EQ(moved.document->things, std::vector<BoardCanvas::Thing>{note(0, "t1")});
    EXPECT_EQ(CanvasJournal::unjournalledSaves(), counted + 1);
    EXPECT_EQ(namesIn(library.root / "canvas"), std::vector<std::string>{BoardCanvas::fileName("Prints")});
}

TEST(BoardCanvasFiles, RenameWithoutACanvasOrToTheSameNameChangesNothing) {
    TempLibrary library;
    BoardCanvas::renameCanvas("Posters", "Prints", false, library.root);
    // Renaming a board that has no canvas must not even create the folder.
    EXPECT_FALSE(fs::exists(library.root / "canvas"));
    save(library, "Posters", {note(0, "t1")});
    BoardCanvas::renameCanvas("Posters", "Posters", false, library.root);
    EXPECT_EQ(BoardCanvas::readFile(library.root, "Posters").kind, Kind::canvas);
    // An unreadable canvas stays under its old name.
    library.write("canvas/" + BoardCanvas::fileName("Broken"), "{not json");
    BoardCanvas::renameCanvas("Broken", "Fixed", false, library.root);
    EXPECT_EQ(*readFile(BoardCanvas::fileURL(library.root, "Broken")), "{not json");
    EXPECT_EQ(BoardCanvas::readFile(library.root, "Fixed").kind, Kind::none);
}

TEST(BoardCanvasFiles, FoldingPutsTheThingsBesideTheOtherBoards) {
    TempLibrary library;
    save(library, "A", {note(0, "t1")});
    // Both notes have the id t1 on purpose, so that folding has a clash to resolve.
    save(library, "B", {note(50, "t1")});
    BoardCanvas::renameCanvas("A", "B", true, library.root);
    EXPECT_EQ(namesIn(library.root / "canvas"), std::vector<std::string>{BoardCanvas::fileName("B")});
    auto folded = BoardCanvas::readFile(library.root, "B");
    ASSERT_EQ(folded.kind, Kind::canvas);
    ASSERT_EQ(folded.document->things.size(), 2u);
    // The receiving board's own things come first and keep their ids and frames.
    EXPECT_EQ(folded.document->things[0], note(50, "t1"));
    auto frame = BoardCanvas::frameOfThing(folded.document->things[1]);
    ASSERT_TRUE(frame);
    // B's note runs from 50 to 150, and what comes from A starts 240 to the right of that edge, at
    // 390.
    EXPECT_EQ(frame->x, 150 + 240);
    EXPECT_NE(BoardCanvas::thingID(folded.document->things[1]), "t1");

    // Onto a name whose file is unreadable: nothing changes.
    save(library, "C", {note(0, "t1")});
    library.write("canvas/" + BoardCanvas::fileName("D"), "{not json");
    // The source must stay as well; removing it while the target could not take its things would
    // lose them.
    BoardCanvas::renameCanvas("C", "D", true, library.root);
    EXPECT_EQ(BoardCanvas::readFile(library.root, "C").kind, Kind::canvas);
    EXPECT_EQ(*readFile(BoardCanvas::fileURL(library.root, "D")), "{not json");
}

TEST(BoardCanvasFiles, SetAsideAndBringBack) {
    TempLibrary library;
    BoardCanvas::setCanvasAside("None", library.root);
    EXPECT_FALSE(fs::exists(library.root / "canvas"));

    save(library, "Posters", {note(0, "t1")});
    std::string bytes = *readFile(BoardCanvas::fileURL(library.root, "Posters"));
    BoardCanvas::setCanvasAside("Posters", library.root);
    EXPECT_EQ(BoardCanvas::readFile(library.root, "Posters").kind, Kind::none);
    EXPECT_EQ(*readFile(library.root / "canvas/removed" / BoardCanvas::fileName("Posters")), bytes);
    BoardCanvas::bringCanvasBack("Posters", library.root);
    EXPECT_EQ(*readFile(BoardCanvas::fileURL(library.root, "Posters")), bytes);
    // namesIn gives an empty list for a missing folder too, so this holds whether or not the
    // emptied folder is kept.
    EXPECT_TRUE(namesIn(library.root / "canvas/removed").empty());

    // A canvas saved at the name meanwhile is not replaced: the set-aside one stays.
    BoardCanvas::setCanvasAside("Posters", library.root);
    // A different note at the same name lets the checks below tell the new canvas from the one set
    // aside.
    save(library, "Posters", {note(500, "t9")});
    BoardCanvas::bringCanvasBack("Posters", library.root);
    EXPECT_EQ(BoardCanvas::readFile(library.root, "Posters").document->things,
              std::vector<BoardCanvas::Thing>{note(500, "t9")});
    EXPECT_EQ(*readFile(library.root / "canvas/removed" / BoardCanvas::fileName("Posters")), bytes);

    // Clears everything set aside in one go, while the board's present canvas in the folder above
    // stays.
    BoardCanvas::dropSetAside(library.root);
    EXPECT_FALSE(fs::exists(library.root / "canvas/removed"));
    EXPECT_EQ(BoardCanvas::readFile(library.root, "Posters").kind, Kind::canvas);
}
