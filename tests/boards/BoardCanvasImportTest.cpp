#include "CanvasJournalFixture.h"

#include "library/LibraryLine.h"

using namespace roza;
namespace fs = std::filesystem;
using Thing = BoardCanvas::Thing;
using Kind = BoardCanvas::Read::Kind;

namespace {

Thing withID(Thing thing, std::string id) {
    thing.fields.set("id", JSONValue::string(std::move(id)));
    return thing;
}

struct CanvasImport : CanvasJournalFixture {
    void SetUp() override {
        CanvasJournalFixture::SetUp();
        // The import has added the source's boards: "Posters" clashed and came as "Posters (merged)".
        edit([](Manifest& manifest) { manifest.folders = {"Posters", "Prints", "Posters (merged)"}; });
        CanvasJournal::recoverCanvases(library.root); // the journal has begun
    }

    // The source's canvas of a board: a picture of s1 and s2, a note, and an arrow from the note.
    static std::string sourceCanvas(const std::string& board) {
        JSONObject rest;
        rest.set("view", JSONValue::string("canvas"));
        rest.set("camera", *JSONValue::decode(R"({"x":12.5,"y":-5,"zoom":0.75})"));
        return BoardCanvas::jsonObject(
            board,
            {withID(BoardCanvas::itemThing("s1", {0, 0, 240, 300}), "p1"),
             withID(BoardCanvas::itemThing("s2", {300, 0, 240, 300}), "p2"),
             withID(BoardCanvas::noteThing("gold", "Hi", {0, 400, 200, 200}), "n1"),
             withID(BoardCanvas::arrowThing(Thing::End::thing("n1"), Thing::End::point({900, 50})), "a1")},
            rest);
    }

    BoardCanvas canvasOf(const std::string& board) const {
        auto read = BoardCanvas::readFile(library.root, board);
        EXPECT_EQ(read.kind, Kind::canvas) << board;
        return read.document.value_or(BoardCanvas{});
    }

    static std::vector<std::string> items(const BoardCanvas& canvas) {
        std::vector<std::string> out;
        for (const Thing& thing : canvas.things)
            if (auto item = BoardCanvas::itemOfThing(thing)) out.push_back(*item);
        return out;
    }

    std::string lastBy() const { return lines().back().text("by"); }
};

} // namespace

TEST_F(CanvasImport, aMergedBoardsCanvasLandsOnItsSuffixedTwinAsItWas) {
    BoardCanvas::importCanvases({sourceCanvas("Posters")}, {{"s1", "t1"}, {"s2", "t2"}}, library.root, true,
                                {"Posters", "Prints"});
    EXPECT_EQ(BoardCanvas::readFile(library.root, "Posters").kind, Kind::none);
    BoardCanvas merged = canvasOf("Posters (merged)");
    EXPECT_EQ(items(merged), (std::vector<std::string>{"t1", "t2"}));
    EXPECT_EQ(*BoardCanvas::frameOfThing(merged.things[1]), (BoardCanvas::Rect{300, 0, 240, 300}));
    EXPECT_EQ(BoardCanvas::fileMode(merged.rest), BoardCanvas::Mode::canvas);
    EXPECT_EQ(BoardCanvas::fileCamera(merged.rest), (BoardCanvas::Camera{12.5, -5, 0.75}));
    EXPECT_EQ(lastBy(), "restore");
    EXPECT_EQ(lines().back().text("canvas"), boardID("Posters (merged)"));

    // Merging again: the pictures already there are not placed twice; the rest lands to the right.
    BoardCanvas::importCanvases({sourceCanvas("Posters")}, {{"s1", "t1"}, {"s2", "t2"}, {"s9", "t9"}}, library.root,
                                true, {"Posters", "Prints", "Posters (merged)"});
    BoardCanvas again = canvasOf("Posters (merged)");
    EXPECT_EQ(items(again), (std::vector<std::string>{"t1", "t2"}));
    ASSERT_EQ(again.things.size(), 6u);
    auto bounds = *BoardCanvas::boundsOfThings(merged.things);
    auto note = *BoardCanvas::frameOfThing(again.things[4]);
    EXPECT_EQ(note.x, bounds.maxX() + 240);
    EXPECT_EQ(note.y, bounds.y);
    // The note's id clashed: it is renewed, and the appended arrow holds it under its new id.
    const std::string renewed = BoardCanvas::thingID(again.things[4]);
    EXPECT_NE(renewed, "n1");
    EXPECT_EQ(*BoardCanvas::fromEnd(again.things[5])->thingID(), renewed);
    EXPECT_EQ(lastBy(), "merge");
}

TEST_F(CanvasImport, aRestoreMergesIntoTheBoardsOwnCanvasUnderItsOwnName) {
    ASSERT_TRUE(save({withID(BoardCanvas::noteThing("blue", "Mine", {0, 0, 100, 100}), "m1")}));
    BoardCanvas::importCanvases({sourceCanvas("Posters")}, {}, library.root, false, {"Posters", "Prints"});
    BoardCanvas restored = canvasOf("Posters");
    // An empty item map leaves every picture out; the note and the arrow come.
    ASSERT_EQ(restored.things.size(), 3u);
    EXPECT_EQ(BoardCanvas::thingID(restored.things[0]), "m1");
    EXPECT_EQ(BoardCanvas::textOfThing(restored.things[1]), "Hi");
    EXPECT_TRUE(restored.rest.empty()); // the board's own file keeps its own top level
    EXPECT_EQ(BoardCanvas::readFile(library.root, "Posters (merged)").kind, Kind::none);
    EXPECT_EQ(lastBy(), "merge");
}

TEST_F(CanvasImport, aCanvasWithNowhereToGoIsSkipped) {
    // The target's file of Prints names another board; "Elsewhere" is no board of the target; one
    // source file is not a canvas at all.
    const std::string foreign = BoardCanvas::jsonObject("Other", {}, {});
    library.write("canvas/" + BoardCanvas::fileName("Prints"), foreign);
    const auto linesBefore = lines().size();
    BoardCanvas::importCanvases({sourceCanvas("Prints"), sourceCanvas("Elsewhere"), "{not json"}, {{"s1", "t1"}},
                                library.root, true, {});
    EXPECT_EQ(*readFile(BoardCanvas::fileURL(library.root, "Prints")), foreign);
    EXPECT_EQ(BoardCanvas::readFile(library.root, "Elsewhere").kind, Kind::none);
    EXPECT_EQ(lines().size(), linesBefore);

    // No canvases at all: the line is still taken and let go.
    BoardCanvas::importCanvases({}, {}, library.root, true, {});
    LibraryLine::Guard line(library.root, LibraryLine::Scope::canvas);
    EXPECT_EQ(BoardCanvas::canvasFiles(library.root).size(), 1u);
}
