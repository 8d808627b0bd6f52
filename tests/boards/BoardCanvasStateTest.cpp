/*
 * Drives the editing model of one board's canvas through a fake host and a fake view, and checks
 * its placed list, saving, undo, arrivals, arranging, copying and hit tests. An edit makes the
 * model restart the host's save timer; once the virtual clock has passed one second, the host
 * calls saveNow, the model hands over a snapshot through queueWrite, and the host writes it and
 * answers with writeFinished. Time moves when a test moves it, so delays are exact. open() must
 * run before a test uses the model, because it also connects the host and the view.
 */
#include "boards/BoardCanvasState.h"

#include "base/Files.h"
#include "library/Journal.h"
#include "library/LibraryWriteError.h"

#include "library/StoreFixture.h"
#include "support/VirtualClock.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace roza;
using Kind = BoardCanvasState::Kind;
using Rect = BoardCanvas::Rect;
using Point = BoardCanvas::Point;
using End = BoardCanvas::Thing::End;

namespace {

// The window side's part, with time moved by hand and writes run at once.
struct FakeHost : BoardCanvasState::Host {
    VirtualClock clock;
    // Set by open() and not owned here; the timer and queueWrite both call back through it.
    BoardCanvasState* state = nullptr;
    // Raised by every restart and cancel, so it tells a pending callback whether it is still the
    // latest. Zero means the model never touched the timer.
    int timerGeneration = 0;
    int writes = 0;
    std::vector<std::set<std::string>> droppedPerWrite;
    std::vector<std::pair<std::string, bool>> toasts;
    // Tests swap this to refuse a write or note its time; by default the real writer runs against
    // the temporary library.
    std::function<BoardCanvasState::WriteOutcome(const BoardCanvasState::Snapshot&)> writer =
        [](const BoardCanvasState::Snapshot& snapshot) { return BoardCanvasState::writeCanvas(snapshot); };

    // A callback already handed to the clock stays there, so it checks its number when it fires.
    // After two restarts the first callback holds 1, sees 2 and does nothing, and the second one
    // saves.
    void restartSaveTimer() override {
        int generation = ++timerGeneration;
        clock.afterFunction()(1.0, [this, generation] {
            if (generation == timerGeneration) state->saveNow(false);
        });
    }
    // Raising the number is enough to make a pending callback do nothing.
    void cancelSaveTimer() override { ++timerGeneration; }
    // The answer arrives inside this call, before the model gets control back, so tests can look
    // at the result of a save straight after it.
    void queueWrite(BoardCanvasState::Snapshot snapshot, bool) override {
        ++writes;
        droppedPerWrite.push_back(snapshot.dropped);
        state->writeFinished(writer(snapshot), snapshot.dropped);
    }
    // Nothing can be waiting, as queueWrite has finished its write by the time it returns.
    void drainWrites() override {}
    void noticeOutsideEdits() override {}
    void showToast(const std::string& text, bool error) override { toasts.emplace_back(text, error); }
    // The same clock serves the timers and the model, so the save delay and the life of a drop run
    // on one time.
    double now() override { return clock.now; }
};

struct FakeView : CanvasViewHooks {
    int changes = 0;
    int cancels = 0;
    std::set<std::string> selected;
    void modelChanged() override { ++changes; }
    void endEditing() override {}
    void cancelDrag() override { ++cancels; }
    void selectThings(const std::set<std::string>& ids) override { selected = ids; }
    void zoomStep(bool) override {}
    BoardCanvas::Camera fitCamera() override { return {}; }
    void applyCamera(const BoardCanvas::Camera&) override {}
    void toggleFit(std::optional<Point>) override {}
    void zoomToFit() override {}
};

// Fixed arithmetic in place of real font metrics, so the frames expected in the tests do not
// depend on installed fonts.
BoardCanvasState::Measures testMeasures() {
    BoardCanvasState::Measures measures;
    // Ten characters a line at 100 points, one more line per newline.
    measures.textHeight = [](std::string_view words, bool large, double width) {
        double line = large ? 44 : 24;
        // At least one character a line, or a width under 10 would divide by zero below.
        double perLine = std::max(1.0, std::floor(width / 10));
        // Forty characters at width 320 fit 32 to a line, so they take ceil(40 / 32) = 2 lines, 48
        // high for small text.
        return line * std::ceil(static_cast<double>(words.size()) / perLine);
    };
    measures.labelWidth = [](std::string_view text) { return 7.5 * static_cast<double>(text.size()); };
    measures.cardSize = [](const LibraryItem& item) {
        // An item without a known size gets a fixed card, which also keeps the division below away
        // from zero.
        if (item.width == 0 || item.height == 0) return ArrivalLayout::Size{240, 180};
        return ArrivalLayout::Size{240, std::max(1.0, std::round(240.0 * item.height / item.width))};
    };
    return measures;
}

LibraryItem picture(const std::string& id, std::uint64_t addedAt, const std::string& board = "Board",
                    bool deleted = false) {
    LibraryItem item;
    item.id = id;
    item.kind = "image";
    item.file = id + ".png";
    item.addedAt = addedAt;
    item.folder = board;
    item.deleted = deleted;
    // 800 by 1000 becomes a card of 240 by 300 in testMeasures, the size behind the frames
    // expected for placed pictures.
    item.width = 800;
    item.height = 1000;
    return item;
}

// Replaces the id that the factory gave, so that tests can name things and arrows can refer to
// them.
BoardCanvas::Thing withID(BoardCanvas::Thing thing, const std::string& id) {
    thing.fields.set("id", JSONValue::string(id));
    return thing;
}

struct CanvasState : StoreFixture {
    FakeHost host;
    FakeView view;
    // Declared last, so it is destroyed first, while the host and view it was given still exist.
    std::unique_ptr<BoardCanvasState> state;

    void SetUp() override {
        BoardCanvas::installStoreHooks();
        Manifest manifest;
        // The board has to be in the list, because a save for a board that has left it writes
        // nothing.
        manifest.folders = {"Board"};
        writeList(manifest);
    }

    // A second call builds the new model and then destroys the earlier one, so references returned
    // before it are dead. The fake host and view live on, and their counts run across both models.
    BoardCanvasState& open(bool canWrite = true) {
        state = std::make_unique<BoardCanvasState>("Board", library.root, canWrite, host, testMeasures());
        host.state = state.get();
        state->setView(&view);
        return *state;
    }
    // The file is named for "Board" whatever the argument says; another name goes inside, which
    // makes a file that opens as unreadable.
    void writeCanvas(const std::vector<BoardCanvas::Thing>& things, const std::string& board = "Board") {
        library.write("canvas/" + BoardCanvas::fileName("Board"), BoardCanvas::jsonObject(board, things, {}));
    }
    BoardCanvasState& openWith(const std::vector<BoardCanvas::Thing>& things) {
        writeCanvas(things);
        open();
        // A whole reading with no items, so picture things in the given list are taken off the
        // canvas before the test begins.
        state->placeArrivals(std::vector<LibraryItem>{});
        return *state;
    }
    // A missing or unreadable file also gives an empty list, so a test that must tell these apart
    // has to check the kind itself.
    std::vector<BoardCanvas::Thing> onDisk() const {
        auto read = BoardCanvas::readFile(library.root, "Board");
        return read.document ? read.document->things : std::vector<BoardCanvas::Thing>{};
    }
    // The stored order, which differs from the order of placed() once there are sections and
    // arrows.
    std::vector<std::string> ids() const {
        std::vector<std::string> out;
        for (const auto& thing : state->things()) out.push_back(BoardCanvas::thingID(*thing));
        return out;
    }
    // The thing must be placed: the index is dereferenced unchecked, so asking for one that was
    // left out is undefined behaviour.
    Rect frameOf(const std::string& id) const { return state->placed()[*state->placedIndexOf(id)].frame; }
    std::string lastStep() const { return state->undoSteps().empty() ? "" : state->undoSteps().back().name; }
};

BoardCanvas::Thing note(const std::string& id, Rect frame) {
    return withID(BoardCanvas::noteThing("gold", "", frame), id);
}
BoardCanvas::Thing section(const std::string& id, Rect frame, const std::string& title = "") {
    return withID(BoardCanvas::sectionThing(title, frame), id);
}
BoardCanvas::Thing arrow(const std::string& id, End from, End to) {
    return withID(BoardCanvas::arrowThing(from, to), id);
}

} // namespace

// --- The placed list -------------------------------------------------------------------------------------

TEST_F(CanvasState, ThePlacedListPutsSectionsFirstAndArrowsLastAndLeavesOutArrowsWithoutBothEnds) {
    // Four of the seven are placed. a2 hangs on a thing that does not exist, p1 shows an item that
    // is not on the board, and "flat" has no width.
    auto& s = openWith({
        note("n1", {0, 0, 100, 100}),
        arrow("a1", End::thing("n1"), End::point({500, 50})),
        section("s1", {-50, -50, 800, 800}),
        arrow("a2", End::thing("gone"), End::point({0, 0})),
        withID(BoardCanvas::shapeThing("box", "", {300, 0, 100, 100}), "b1"),
        withID(BoardCanvas::itemThing("not-on-board", {0, 0, 10, 10}), "p1"),
        withID(BoardCanvas::noteThing("gold", "", {0, 0, 0, 10}), "flat"),
    });
    std::vector<std::pair<std::string, Kind>> order;
    for (const auto& entry : s.placed()) order.emplace_back(entry.thing, entry.kind);
    EXPECT_EQ(order, (std::vector<std::pair<std::string, Kind>>{
                         {"s1", Kind::section}, {"n1", Kind::note}, {"b1", Kind::shape}, {"a1", Kind::arrow}}));
    const auto& a1 = s.placed()[3];
    EXPECT_EQ(a1.a, (Point{106, 50})); // 6 clear of the note's right edge, toward the free end
    EXPECT_EQ(a1.b, (Point{500, 50}));
    // The line from 106 to 500 at y 50, with 14 added on each side: x 92, width 394 + 28 = 422,
    // height 28.
    EXPECT_EQ(a1.frame, (Rect{92, 36, 422, 28}));
    EXPECT_EQ(s.placedBy().at("a1"), 3u);
    EXPECT_FALSE(s.isEmpty());
}

TEST_F(CanvasState, AnArrowFromACircleStartsOnTheEllipseSixOutside) {
    auto& s = openWith({
        withID(BoardCanvas::shapeThing("circle", "", {0, 0, 200, 100}), "c"),
        arrow("a", End::thing("c"), End::point({400, 350})),
    });
    Point a = s.placed().back().a;
    // Six outside a circle 200 by 100 means an ellipse with half axes 106 and 56 around the centre
    // (100, 50); a point on it makes the squares add up to 1.
    double ex = (a.x - 100) / 106, ey = (a.y - 50) / 56;
    EXPECT_NEAR(ex * ex + ey * ey, 1, 1e-9);
    // The free end lies 300 right of and 300 below the centre, so the start must lie on that
    // diagonal.
    EXPECT_NEAR((a.y - 50) / (a.x - 100), 300.0 / 300.0, 1e-9);
}

TEST_F(CanvasState, ABoardWithoutAFileOpensEmptyAndOneOfAnotherBoardOpensUnreadableAndStaysUntouched) {
    auto& empty = open();
    empty.placeArrivals(std::vector<LibraryItem>{});
    EXPECT_FALSE(empty.unreadable());
    EXPECT_TRUE(empty.isEmpty());
    // Without a file there is no stamp to compare with later.
    EXPECT_FALSE(empty.stamp());

    writeCanvas({note("n1", {0, 0, 10, 10})}, "Other");
    auto before = readFile(BoardCanvas::fileURL(library.root, "Board"));
    auto& other = open();
    EXPECT_TRUE(other.unreadable());
    EXPECT_TRUE(other.things().empty());
    EXPECT_FALSE(other.addNote({0, 0}));
    // Even a direct save leaves the file as it was, since the model never took in what it holds.
    other.saveNow(true);
    EXPECT_EQ(readFile(BoardCanvas::fileURL(library.root, "Board")), before);
    // Both the refused edit and the save had reason to complain, yet the message is expected just
    // once.
    EXPECT_EQ(host.toasts, (std::vector<std::pair<std::string, bool>>{{std::string(CanvasUnreadable::kText), true}}));
}

// --- Re-reading ------------------------------------------------------------------------------------------

TEST_F(CanvasState, ReReadsTakeOutsideChangesOnlyWhenNothingOfTheModelsOwnIsPending) {
    auto& s = openWith({note("n1", {0, 0, 100, 100})});
    s.addNote({500, 500});
    // A second and a half is past the one-second delay, so the timer fires and the write is
    // finished on return.
    host.clock.runUntil(host.clock.now + 1.5);
    ASSERT_EQ(host.writes, 1);
    // The model now holds the stamp of the file it wrote, and that is why the reload below finds
    // nothing new.
    EXPECT_EQ(s.stamp(), Journal::fileStamp(BoardCanvas::fileURL(library.root, "Board")));

    // Its own write is not read again.
    int changes = view.changes;
    s.reloadFromDisk();
    EXPECT_EQ(view.changes, changes);
    EXPECT_EQ(s.undoSteps().size(), 1u);

    // While a change waits for its save, an outside change is left for that save to reconcile.
    s.addNote({900, 900});
    writeCanvas({note("outside", {0, 0, 10, 10})});
    s.reloadFromDisk();
    // n1 and the two added notes: the outside file was not taken in while the second note still
    // waited for its save.
    EXPECT_EQ(s.things().size(), 3u);

    // Once saved and changed outside again, the re-read replaces the canvas and empties undo.
    host.clock.runUntil(host.clock.now + 1.5);
    // The save just made rewrote the file, so the outside change is written again to give the
    // reload something new.
    writeCanvas({note("outside", {0, 0, 10, 10})});
    s.reloadFromDisk();
    EXPECT_EQ(ids(), (std::vector<std::string>{"outside"}));
    // The steps describe a canvas that has been replaced, so undoing them would put back things
    // the file no longer has.
    EXPECT_TRUE(s.undoSteps().empty());
    // Counts readings that replaced the canvas; opening the file and the two reloads that changed
    // nothing are not among them.
    EXPECT_EQ(s.reads(), 1);
    // A drag holds things of the old canvas, so the view is told to drop it when the canvas is
    // replaced.
    EXPECT_EQ(view.cancels, 1);
}

// --- Saving ---------------------------------------------------------------------------------------------

TEST_F(CanvasState, TenChangesInHalfASecondAreWrittenOnceOneSecondAfterTheLast) {
    auto& s = openWith({});
    double start = host.clock.now;
    std::vector<double> writtenAt;
    host.writer = [&](const BoardCanvasState::Snapshot& snapshot) {
        writtenAt.push_back(host.clock.now);
        return BoardCanvasState::writeCanvas(snapshot);
    };
    for (int k = 0; k < 10; ++k) {
        // Each addition comes 0.05 s after the one before, well inside the delay, so it pushes the
        // save back and no timer is due in this loop.
        host.clock.runUntil(start + 0.05 * k);
        s.addNote({k * 10.0, 0});
    }
    host.clock.runUntil(start + 5);
    ASSERT_EQ(writtenAt.size(), 1u);
    // The last note is added at 0.45 s, and one full second counts from there: 1.45 s.
    EXPECT_DOUBLE_EQ(writtenAt[0], start + 0.45 + 1.0);
    EXPECT_EQ(onDisk().size(), 10u);
    EXPECT_FALSE(s.dirty());
    EXPECT_EQ(s.writesInFlight(), 0);
}

TEST_F(CanvasState, ARefusedWriteShowsItsTextStaysDirtyAndHandsItsDroppedIdsToTheNext) {
    writeCanvas({withID(BoardCanvas::itemThing("gone", {0, 0, 10, 10}), "p-gone")});
    auto& s = open();
    // Stands in for a library held by another program: the write fails with a message and no
    // stamp.
    host.writer = [](const BoardCanvasState::Snapshot&) {
        return BoardCanvasState::WriteOutcome{false, std::nullopt, "Roza Native has this library open."};
    };
    // The item "gone" is missing from a whole reading, so its picture comes off the canvas and its
    // id is kept as dropped.
    s.placeArrivals(std::vector<LibraryItem>{});
    EXPECT_EQ(s.autoDropped(), (std::set<std::string>{"p-gone"}));
    s.saveNow(false);
    EXPECT_TRUE(s.dirty());
    // The snapshot took the ids with it, and writeFinished has to put them back when the write
    // fails, or the next save would not know of the removal.
    EXPECT_EQ(s.autoDropped(), (std::set<std::string>{"p-gone"}));
    EXPECT_EQ(host.toasts.back(), (std::pair<std::string, bool>{"Roza Native has this library open.", true}));

    host.writer = [](const BoardCanvasState::Snapshot& snapshot) { return BoardCanvasState::writeCanvas(snapshot); };
    s.addNote({0, 0});
    host.clock.runUntil(host.clock.now + 1.5);
    // The second write carries the id from the refused one, and after success the set is empty.
    EXPECT_EQ(host.droppedPerWrite.back(), (std::set<std::string>{"p-gone"}));
    EXPECT_FALSE(s.dirty());
    EXPECT_TRUE(s.autoDropped().empty());
}

TEST_F(CanvasState, TheWriteTellsALibraryOpenElsewhereAndAnUnreadableFileApart) {
    // The static writer needs no model, just a snapshot; this one holds no things and no dropped
    // ids.
    BoardCanvasState::Snapshot snapshot{library.root, "Board", {}, {}, {}, std::make_shared<BoardCanvasState::Had>()};
    writeCanvas({}, "Other");
    auto outcome = BoardCanvasState::writeCanvas(snapshot);
    EXPECT_FALSE(outcome.ok);
    // The trouble comes back as text in the outcome instead of as an exception, ready for a toast.
    EXPECT_EQ(outcome.message, CanvasUnreadable::kText);
    writeCanvas({});
    outcome = BoardCanvasState::writeCanvas(snapshot);
    EXPECT_TRUE(outcome.ok);
    EXPECT_TRUE(outcome.stamp);
}

TEST_F(CanvasState, AReadOnlyModelNeverStartsTheTimerAndToastsOnce) {
    auto& s = open(false);
    // Placing is allowed in a read-only model because the pictures have to be shown; it must
    // neither mark the model dirty nor start the timer.
    s.placeArrivals(std::vector<LibraryItem>{picture("i1", 1)});
    EXPECT_FALSE(s.addNote({0, 0}));
    EXPECT_FALSE(s.addText(BoardCanvasState::TextSize::small, {0, 0}));
    EXPECT_FALSE(s.dirty());
    EXPECT_EQ(host.timerGeneration, 0);
    // Two edits were refused, but one toast is enough.
    EXPECT_EQ(host.toasts,
              (std::vector<std::pair<std::string, bool>>{{"Read-only in Roza. Your library is safe.", false}}));
    EXPECT_EQ(s.placed().size(), 1u); // it still shows the board's pictures
    EXPECT_FALSE(std::filesystem::exists(BoardCanvas::fileURL(library.root, "Board")));
}

// --- Undo and redo --------------------------------------------------------------------------------------

TEST_F(CanvasState, OneHundredAndOneStepsKeepTheLastHundred) {
    auto& s = openWith({});
    for (int k = 0; k < 101; ++k) s.addNote({k * 1.0, 0});
    ASSERT_EQ(s.undoSteps().size(), 100u);
    // A step holds the canvas from before its change. The first step held an empty canvas, so the
    // oldest one left holds one note.
    EXPECT_EQ(s.undoSteps().front().things.size(), 1u); // the step that added the first note is gone
    for (int k = 0; k < 100; ++k) s.undo();
    EXPECT_TRUE(s.undoSteps().empty());
    // A hundred undos go back to one note; the empty canvas can no longer be reached.
    EXPECT_EQ(s.things().size(), 1u);
    EXPECT_EQ(s.redoSteps().size(), 100u);
}

TEST_F(CanvasState, UndoAndRedoNeverAddOrDropAPicture) {
    auto& s = openWith({note("n1", {0, 0, 100, 100})});
    s.addNote({400, 400});
    s.placeArrivals(std::vector<LibraryItem>{picture("i1", 1)}); // placed after the step was taken
    ASSERT_EQ(s.placedAt().count("i1"), 1u);
    s.undo();
    // The step was taken before i1 was placed, so putting its list back as it stood would lose the
    // picture. The result is n1 and i1.
    EXPECT_EQ(s.placedAt().count("i1"), 1u);
    EXPECT_EQ(s.things().size(), 2u);

    // A step taken with a picture that later went is not allowed to bring it back.
    ThingList withPicture = s.things();
    std::size_t picturePlace = s.placed()[s.placedAt().at("i1")].index;
    std::vector<LibraryItem> none;
    s.placeArrivals(none); // i1 left the library: its picture goes
    EXPECT_EQ(s.things().size(), 1u);
    // Pictures in the old list are held against those on the canvas now, so the one that went is
    // left out and the note remains.
    ThingList restored = s.restoreSnapshot(withPicture);
    EXPECT_EQ(restored.size(), 1u);
    EXPECT_NE(BoardCanvas::thingID(*restored[0]), BoardCanvas::thingID(*withPicture[picturePlace]));
}

TEST_F(CanvasState, AMovedPictureGoesBackWithUndoAndMovesAgainWithRedoAndTheNextEditEmptiesRedo) {
    auto& s = openWith({});
    s.placeArrivals(std::vector<LibraryItem>{picture("i1", 1)});
    std::size_t i = s.placedAt().at("i1");
    Rect start = s.placed()[i].frame;
    // The list holds pointers to things, so this copy keeps the old frame only as long as setFrame
    // puts in a new thing instead of changing the shared one.
    ThingList before = s.things();
    // setFrame moves without recording. The caller keeps the list from before and passes it to
    // recordStep once the move is done.
    s.setFrame(i, {start.x + 500, start.y - 20, start.w, start.h});
    s.recordStep(before, "Move Picture");
    EXPECT_EQ(lastStep(), "Move Picture");
    s.undo();
    EXPECT_EQ(s.placed()[s.placedAt().at("i1")].frame, start);
    EXPECT_EQ(s.redoSteps().back().name, "Move Picture");
    s.redo();
    EXPECT_EQ(s.placed()[s.placedAt().at("i1")].frame.x, start.x + 500);
    s.undo();
    // An edit after an undo starts a new line of steps, and those that could have been redone no
    // longer fit it.
    s.addNote({0, 0});
    EXPECT_TRUE(s.redoSteps().empty());
}

// --- Placing the board's items ----------------------------------------------------------------------------

TEST_F(CanvasState, PlacingPutsTheNewestFirstKeepsOnePicturePerItemAndKeepsATrashedPictureUnplaced) {
    // Covers the ways a picture can stand on file: a good one, a second for the same item, one for
    // a trashed item, and one whose item is no longer on the board.
    writeCanvas({
        note("n1", {0, 0, 200, 200}),
        withID(BoardCanvas::itemThing("i1", {0, 300, 100, 100}), "p1"),
        withID(BoardCanvas::itemThing("i1", {500, 300, 100, 100}), "p1-again"),
        withID(BoardCanvas::itemThing("trashed", {900, 0, 100, 100}), "p-trash"),
        withID(BoardCanvas::itemThing("removed", {900, 0, 100, 100}), "p-removed"),
    });
    auto& s = open();
    std::vector<LibraryItem> items{picture("i1", 5),
                                   picture("old", 1),
                                   picture("new", 9),
                                   picture("tie-b", 1),
                                   picture("trashed", 3, "Board", true),
                                   picture("elsewhere", 7, "Other")};
    s.placeArrivals(items);
    // The last three ids are made at run time and are compared with themselves; this line pins the
    // first three and the total of six.
    EXPECT_EQ(ids(), (std::vector<std::string>{"n1", "p1", "p-trash", ids()[3], ids()[4], ids()[5]}));
    std::vector<std::string> placedItems;
    for (const auto& entry : s.placed())
        if (entry.item) placedItems.push_back(*entry.item);
    // i1 was on the canvas already. The new ones go from newest to oldest, and tie-b and old share
    // a time, where tie-b is expected first.
    EXPECT_EQ(placedItems, (std::vector<std::string>{"i1", "new", "tie-b", "old"}));
    // The trashed picture is not among them: it stays in the file, out of sight, and can return
    // with its item.
    EXPECT_EQ(s.autoDropped(), (std::set<std::string>{"p1-again", "p-removed"}));
    EXPECT_TRUE(s.dirty());
    // The new ones start at the content's left edge, 96 below its bottom (the trashed picture not counted).
    EXPECT_EQ(frameOf(ids()[3]), (Rect{0, 496, 240, 300}));
    EXPECT_EQ(frameOf(ids()[4]).y, 496);
    // One card of 240 and a gap of 24 further right.
    EXPECT_EQ(frameOf(ids()[4]).x, 264);

    // Nothing new and nothing gone: the canvas and the dirty flag stay, the view is refreshed.
    host.clock.runUntil(host.clock.now + 2);
    ThingList same = s.things();
    int changes = view.changes;
    s.placeArrivals(items);
    EXPECT_TRUE(sameThings(same, s.things()));
    EXPECT_FALSE(s.dirty());
    EXPECT_EQ(view.changes, changes + 1);
}

TEST_F(CanvasState, AReadingThatIsNotWholeTakesNothingOffTheCanvasAndUnreadRecordsCountAsKnown) {
    writeCanvas({withID(BoardCanvas::itemThing("unread", {0, 0, 10, 10}), "p-unread"),
                 withID(BoardCanvas::itemThing("cut", {0, 0, 10, 10}), "p-cut")});
    auto& s = open();
    std::vector<LibraryItem> some{picture("i1", 1)};
    // The flag false says the reading is incomplete, so a picture whose item is missing may not be
    // taken off: two old pictures and i1 make three.
    s.placeArrivals(BoardCanvasState::Reading{&some, false, {}});
    EXPECT_EQ(s.things().size(), 3u);
    // Now the reading is whole. "cut" is gone and its picture goes, while "unread" is named as a
    // record that could not be read and so counts as present.
    s.placeArrivals(BoardCanvasState::Reading{&some, true, {"unread"}});
    EXPECT_EQ(s.things().size(), 2u);
    EXPECT_EQ(s.autoDropped(), (std::set<std::string>{"p-cut"}));
}

TEST_F(CanvasState, ItemsDroppedWithinSixtySecondsAreCentredOnTheDropAndSelected) {
    auto& s = openWith({note("n1", {0, 0, 200, 200})});
    // The drop names its items, the point, and the time until which it counts.
    s.setArrivals(BoardCanvasState::Arrivals{{"d1", "d2"}, {1000, 1000}, host.clock.now + 60});
    s.placeArrivals(std::vector<LibraryItem>{picture("d1", 2), picture("d2", 1), picture("other", 0)});
    Rect d1 = frameOf(ids()[1]), d2 = frameOf(ids()[2]);
    Rect both = d1.united(d2);
    // Two cards with their gap are 504 wide, so the group runs from 748 to 1252 around 1000.
    EXPECT_EQ(both.x + both.w / 2, 1000);
    EXPECT_EQ(both.y + both.h / 2, 1000);
    EXPECT_EQ(view.selected, (std::set<std::string>{ids()[1], ids()[2]}));
    // The existing note ends at 200, plus 96. The dropped group reaches down to 1150 and must not
    // push the other item below itself.
    EXPECT_EQ(frameOf(ids()[3]).y, 296); // the others below the content, not below the drop
    // A drop is used up once its items are placed, or a later reading would apply it again.
    EXPECT_FALSE(s.arrivals());

    // Past its 60 s the drop is forgotten and the item goes into the columns.
    s.setArrivals(BoardCanvasState::Arrivals{{"late"}, {5000, 5000}, host.clock.now + 60});
    // Sets the time directly instead of through runUntil, so the drop expires without any timer
    // being run.
    host.clock.now += 61;
    view.selected.clear();
    // The earlier items are listed again because this is a whole reading; leaving one out would
    // take its picture away.
    s.placeArrivals(
        std::vector<LibraryItem>{picture("d1", 2), picture("d2", 1), picture("other", 0), picture("late", 3)});
    EXPECT_TRUE(view.selected.empty());
    // A card centred on the drop would start at 5000 - 120 = 4880, so anything left of 4760 shows
    // that the point was not used.
    EXPECT_LT(frameOf(ids()[4]).x, 5000 - 240);
}

TEST(ArrivalLayout, ColumnsGrowWithTheSquareRootAndStopAtEight) {
    struct Case {
        int n;
        int columns;
    };
    for (auto [n, columns] :
         std::vector<Case>{{0, 0}, {1, 1}, {2, 2}, {3, 3}, {7, 4}, {8, 4}, {20, 6}, {50, 8}, {1000, 8}}) {
        EXPECT_EQ(ArrivalLayout::columnCount(n), columns) << n;
        // Equal heights spread the cards over every column, so the number of distinct x positions
        // is the number of columns in use.
        std::vector<ArrivalLayout::Size> sizes(static_cast<std::size_t>(n), {240, 100});
        std::set<double> xs;
        for (const auto& frame : ArrivalLayout::columns(sizes, std::nullopt)) xs.insert(frame.x);
        EXPECT_EQ(static_cast<int>(xs.size()), columns) << n;
    }
}

TEST(ArrivalLayout, EachCardGoesToTheShortestColumn) {
    auto frames =
        ArrivalLayout::columns({{240, 300}, {240, 100}, {240, 100}, {240, 50}}, BoardCanvas::Rect{10, 0, 100, 100});
    // The first row starts at 100 + 96 = 196. For the fourth card the second and third columns tie
    // at 100 high; the left one wins, and the card goes to 196 + 100 + 24 = 320.
    EXPECT_EQ(frames, (std::vector<Rect>{
                          {10, 196, 240, 300}, {274, 196, 240, 100}, {538, 196, 240, 100}, {274, 320, 240, 50}}));
}

// --- Edits ----------------------------------------------------------------------------------------------

TEST_F(CanvasState, EachEditRecordsItsNamedStep) {
    auto& s = openWith({});
    using S = BoardCanvasState;
    auto noteID = *s.addNote({500, 300});
    // The point is the centre of the note: 200 by 200 around (500, 300) starts at (400, 200).
    EXPECT_EQ(frameOf(noteID), (Rect{400, 200, 200, 200}));
    EXPECT_EQ(lastStep(), "Add Note");
    auto box = *s.addShape(S::ShapeKind::box, {0, 0, 50, 50});
    EXPECT_EQ(lastStep(), "Add Box");
    s.addShape(S::ShapeKind::circle, {0, 0, 50, 50});
    EXPECT_EQ(lastStep(), "Add Circle");
    auto small = *s.addText(S::TextSize::small, {50, 80});
    // A text starts at the point's x and has its first line centred on the point's y, 80 - 12 =
    // 68; the large one below gives 80 - 22 = 58.
    EXPECT_EQ(frameOf(small), (Rect{50, 68, 320, 24}));
    EXPECT_EQ(lastStep(), "Add Text");
    auto large = *s.addText(S::TextSize::large, {50, 80});
    EXPECT_EQ(frameOf(large), (Rect{50, 58, 320, 44}));
    s.addPenLine({{0, 0}, {10, 10}}, S::PenKind::marker);
    EXPECT_EQ(lastStep(), "Draw");
    s.addPenLine({{0, 0}, {10, 10}}, S::PenKind::highlighter);
    EXPECT_EQ(lastStep(), "Highlight");
    s.addThing(BoardCanvas::sectionThing("Section", {0, 0, 10, 10}), "Add Section");
    EXPECT_EQ(lastStep(), "Add Section");
    s.setNoteColor({noteID}, S::NoteColor::blue);
    EXPECT_EQ(lastStep(), "Note Colour");
    EXPECT_EQ(BoardCanvas::colorOfThing(s.thingOfPlaced(*s.placedIndexOf(noteID))), "blue");
    s.setShapeKind({box}, S::ShapeKind::circle);
    EXPECT_EQ(lastStep(), "Make Circle");
    s.reorder({noteID}, true);
    EXPECT_EQ(lastStep(), "Bring to Front");
    s.reorder({noteID}, false);
    EXPECT_EQ(lastStep(), "Send to Back");
    s.deleteThings({box});
    EXPECT_EQ(lastStep(), "Delete");
    // The last argument is the list from before the typing began, which becomes the undo step.
    s.setText(noteID, "Hello", s.things());
    EXPECT_EQ(lastStep(), "Typing");
    // One step for each edit above, both texts included, so no edit records twice or goes
    // unrecorded.
    EXPECT_EQ(s.undoSteps().size(), 14u);
    EXPECT_TRUE(host.toasts.empty());
}

TEST_F(CanvasState, PickingAColourWithOnlyPicturesChangesTheNextNoteAndRecordsNothing) {
    auto& s = openWith({});
    s.placeArrivals(std::vector<LibraryItem>{picture("i1", 1)});
    std::size_t steps = s.undoSteps().size();
    // The picked thing is a picture, which has no note colour, so the choice is kept for the next
    // note and there is nothing to undo.
    s.setNoteColor({s.placed()[0].thing}, BoardCanvasState::NoteColor::magenta);
    EXPECT_EQ(s.undoSteps().size(), steps);
    auto id = *s.addNote({0, 0});
    EXPECT_EQ(BoardCanvas::colorOfThing(s.thingOfPlaced(*s.placedIndexOf(id))), "magenta");
    EXPECT_EQ(BoardCanvasState::title(BoardCanvasState::NoteColor::magenta), "Magenta");
}

TEST_F(CanvasState, TypingGrowsATextByLinesAndEmptyWordsRemoveIt) {
    auto& s = openWith({});
    auto id = *s.addText(BoardCanvasState::TextSize::small, {0, 100});
    Rect start = frameOf(id);
    s.setText(id, std::string(40, 'w'), s.things()); // two lines of 32 at 320 points
    // The text grows downwards from a fixed top, from 24 to 48.
    EXPECT_EQ(frameOf(id), (Rect{start.x, start.y, 320, 48}));
    EXPECT_EQ(lastStep(), "Typing");
    std::size_t steps = s.undoSteps().size();
    int changes = view.changes;
    s.setText(id, std::string(40, 'w'), s.things());
    EXPECT_EQ(s.undoSteps().size(), steps);
    // Unchanged words record no step, but the view is still told once.
    EXPECT_EQ(view.changes, changes + 1);
    // A text without visible words could not be seen or picked, so it is removed, and the removal
    // can be undone.
    s.setText(id, " \n ", s.things());
    EXPECT_FALSE(s.placedIndexOf(id));
    s.undo();
    EXPECT_TRUE(s.placedIndexOf(id));
    // A test for ASCII spaces alone would keep this text as an invisible thing.
    s.setText(id, "\u00a0\u2003\u2028", s.things()); // spaces of other widths, and a line separator
    EXPECT_FALSE(s.placedIndexOf(id));
    s.undo();
    EXPECT_TRUE(s.placedIndexOf(id));
    auto noteID = *s.addNote({0, 0});
    // A note shows its own paper, so it may hold blank words and keeps them as typed.
    s.setText(noteID, " \n ", s.things());
    EXPECT_EQ(BoardCanvas::textOfThing(s.thingOfPlaced(*s.placedIndexOf(noteID))), " \n ");
}

TEST_F(CanvasState, TypingBegunBeforeAReReadUndoesOnlyTheWords) {
    auto& s = openWith({note("n1", {0, 0, 100, 100})});
    ThingList atStart = s.things();
    int reads = s.reads();
    writeCanvas({note("n1", {0, 0, 100, 100}), note("theirs", {300, 0, 100, 100})});
    s.reloadFromDisk();
    // The list from the start of typing predates the re-read, and the older count of reads reveals
    // that. Used as the undo step as it is, it would take "theirs" away along with the words.
    s.setText("n1", "mine", atStart, reads);
    s.undo();
    EXPECT_EQ(ids(), (std::vector<std::string>{"n1", "theirs"}));
    EXPECT_EQ(BoardCanvas::textOfThing(s.thing(0)), "");
}

TEST_F(CanvasState, ReorderMovesThePickedThingsToEitherEnd) {
    struct Case {
        std::set<std::string> picked;
        bool toFront;
        std::vector<std::string> order;
    };
    for (const auto& c : std::vector<Case>{
             {{"b"}, true, {"a", "c", "b"}}, {{"b"}, false, {"b", "a", "c"}}, {{"a", "c"}, true, {"b", "a", "c"}}}) {
        // A fresh model for each row, so that one reorder does not affect the next.
        openWith({note("a", {0, 0, 10, 10}), note("b", {0, 0, 10, 10}), note("c", {0, 0, 10, 10})});
        // Picked things keep their order among themselves: a and c sent to the front of a, b, c
        // give b, a, c.
        state->reorder(c.picked, c.toFront);
        EXPECT_EQ(ids(), c.order);
    }
}

TEST_F(CanvasState, DeletingWhatAnArrowHoldsFreesTheEndWhereItWasDrawn) {
    auto& s = openWith({note("n1", {0, 0, 100, 100}), arrow("a1", End::thing("n1"), End::point({500, 50}))});
    s.placeArrivals(std::vector<LibraryItem>{picture("i1", 1)});
    std::string pictureThing = s.placed()[s.placedAt().at("i1")].thing;
    s.deleteThings({pictureThing});
    EXPECT_TRUE(s.placedIndexOf(pictureThing)); // pictures are never deleted here
    std::size_t steps = s.undoSteps().size();
    // A mixed pick deletes what may be deleted and passes over the picture, in a single step.
    s.deleteThings({"n1", pictureThing});
    EXPECT_EQ(s.undoSteps().size(), steps + 1);
    auto from = BoardCanvas::fromEnd(s.thingOfPlaced(*s.placedIndexOf("a1")));
    ASSERT_TRUE(from && from->freePoint());
    // The arrow left the note 6 clear of its right edge at 100, and that drawn point becomes the
    // free end, so the arrow does not jump.
    EXPECT_EQ(*from->freePoint(), (Point{106, 50}));
    s.undo();
    from = BoardCanvas::fromEnd(s.thingOfPlaced(*s.placedIndexOf("a1")));
    ASSERT_TRUE(from && from->thingID());
    // The step holds the old arrow as well as the note, so undo ties the end to the note again.
    EXPECT_EQ(*from->thingID(), "n1");
}

TEST_F(CanvasState, TakingBackAnAdditionLeavesNeitherTheThingNorItsStep) {
    auto& s = openWith({});
    auto kept = *s.addNote({0, 0});
    auto added = *s.addNote({300, 0});
    // Only the thing added by the latest step can be taken back; for an older one the call changes
    // nothing.
    s.takeBackAddition(kept); // the last step did not add it
    EXPECT_TRUE(s.placedIndexOf(kept));
    EXPECT_EQ(s.undoSteps().size(), 2u);
    s.takeBackAddition(added);
    EXPECT_FALSE(s.placedIndexOf(added));
    EXPECT_EQ(s.undoSteps().size(), 1u);
    // Unlike an undo, taking back leaves nothing to redo.
    EXPECT_TRUE(s.redoSteps().empty());
    // Still dirty: the canvas has changed since the last save, even if this addition is gone.
    EXPECT_TRUE(s.dirty());
    s.takeBackAddition(added); // gone already
    EXPECT_EQ(s.undoSteps().size(), 1u);
}

// --- Arrangement ----------------------------------------------------------------------------------------

TEST_F(CanvasState, AlignLeftPutsThingsAtTheLeftmostEdgeInOneStep) {
    auto& s = openWith({note("a", {40, 0, 10, 10}), note("b", {10, 50, 10, 10}), note("c", {25, 90, 10, 10})});
    s.align({"a", "b", "c"}, BoardCanvasState::Align::left);
    EXPECT_EQ(lastStep(), "Align Left");
    EXPECT_EQ(s.undoSteps().size(), 1u);
    for (const char* id : {"a", "b", "c"}) EXPECT_EQ(frameOf(id).x, 10) << id;
    s.undo();
    EXPECT_EQ(frameOf("a").x, 40);
    s.align({"a", "b", "c"}, BoardCanvasState::Align::middle);
    // The three reach from 0 to 100, so the shared middle is 50, and each is 10 high, hence the 5.
    for (const char* id : {"a", "b", "c"}) EXPECT_EQ(frameOf(id).y + 5, 50) << id;
}

TEST_F(CanvasState, SpaceEvenlyAcrossMakesTheGapsEqualAndKeepsTheOuterThings) {
    auto& s = openWith({note("a", {0, 0, 10, 10}), note("b", {50, 0, 20, 10}), note("c", {100, 0, 10, 10}),
                        arrow("x", End::point({0, 0}), End::point({9, 9}))});
    // The ids come in no order of position, and the arrow among them is left out of the spacing.
    s.spaceEvenly({"c", "a", "b", "x"}, false);
    EXPECT_EQ(lastStep(), "Space Evenly Across");
    EXPECT_EQ(frameOf("a").x, 0);
    // From 0 to 110 the three take up 40, which leaves 70 for two gaps of 35; b starts at 10 + 35
    // = 45.
    EXPECT_EQ(frameOf("b").x, 45);
    EXPECT_EQ(frameOf("c").x, 100);
    std::size_t steps = s.undoSteps().size();
    // Two things have no inner gap to even out, and one has nothing to align with, so neither call
    // records a step.
    s.spaceEvenly({"a", "b"}, false);
    s.align({"a"}, BoardCanvasState::Align::left);
    EXPECT_EQ(s.undoSteps().size(), steps);
}

TEST_F(CanvasState, AligningASectionCarriesWhatLiesInsideIt) {
    auto& s = openWith({section("s", {100, 0, 200, 200}), note("inside", {150, 50, 50, 50}),
                        note("picked-inside", {120, 20, 20, 20}), note("other", {0, 300, 10, 10})});
    s.align({"s", "other", "picked-inside"}, BoardCanvasState::Align::left);
    EXPECT_EQ(frameOf("s").x, 0);
    // The section moves by -100 to reach the left edge at 0, and what lies inside it goes along,
    // 150 - 100 = 50.
    EXPECT_EQ(frameOf("inside").x, 50);
    // Carried by the section it would end at 20; being picked itself, it is aligned by its own
    // -120 and must not be moved twice.
    EXPECT_EQ(frameOf("picked-inside").x, 0); // its own vector
}

TEST_F(CanvasState, DragsMoveFromWhereTheyBeganAndArrowsFollow) {
    auto& s = openWith({withID(BoardCanvas::shapeThing("box", "", {0, 0, 100, 100}), "box"),
                        arrow("a", End::thing("box"), End::point({400, 50}))});
    ThingList start = s.things();
    std::size_t box = *s.placedIndexOf("box"), a = *s.placedIndexOf("a");
    s.moveFromStart({box}, start, 5, 5);
    // Offsets count from the start list, not from the last position, so 5 and then 10 end at 10
    // and not at 15.
    auto changed = s.moveFromStart({box}, start, 10, 10);
    // The arrow is reported too, because its end hangs on the box and the view has to redraw both.
    EXPECT_EQ(changed, (std::vector<std::size_t>{box, a}));
    EXPECT_EQ(frameOf("box"), (Rect{10, 10, 100, 100}));
    EXPECT_EQ(BoardCanvas::frameOfThing(s.thing(0)), (Rect{10, 10, 100, 100}));
    // The box's right edge is now at 110, and the arrow starts 6 clear of it.
    EXPECT_EQ(s.placed()[a].a.x, 116);
    // A drag makes many moves but should be one undo, so nothing is recorded until recordStep.
    EXPECT_TRUE(s.undoSteps().empty());
    // An arrow's frame follows from its ends and cannot be set.
    EXPECT_TRUE(s.setFrame(a, {0, 0, 1, 1}).empty());
    s.recordStep(start, "Move");
    EXPECT_EQ(lastStep(), "Move");
}

TEST_F(CanvasState, CopiesGetNewIdsAndFreeArrowEndsAndPicturesAreNotCopied) {
    auto& s = openWith(
        {note("n1", {0, 0, 100, 100}), note("n2", {300, 0, 100, 100}), arrow("a", End::thing("n1"), End::thing("n2"))});
    s.placeArrivals(std::vector<LibraryItem>{picture("i1", 1)});
    std::string pictureThing = s.placed()[s.placedAt().at("i1")].thing;
    auto copies = s.thingsForCopy({"n1", "n2", "a", pictureThing});
    // The two notes and the arrow; an item has one picture on the canvas, so pictures are left
    // out.
    ASSERT_EQ(copies.size(), 3u);
    auto newIDs = s.insertCopies(copies, "Duplicate", 24, 24);
    EXPECT_EQ(newIDs.size(), 3u);
    EXPECT_EQ(lastStep(), "Duplicate");
    for (const auto& id : newIDs) {
        EXPECT_FALSE(id == "n1" || id == "n2" || id == "a");
        const auto& thing = s.thingOfPlaced(*s.placedIndexOf(id));
        if (BoardCanvas::thingID(thing) != id) ADD_FAILURE();
        if (s.placed()[*s.placedIndexOf(id)].kind == Kind::arrow) {
            // The original arrow held both notes. Its copy has free ends, so it does not stay tied
            // to the originals.
            EXPECT_TRUE(BoardCanvas::fromEnd(thing)->freePoint());
            EXPECT_TRUE(BoardCanvas::toEnd(thing)->freePoint());
        } else if (BoardCanvas::frameOfThing(thing)->x < 200) {
            EXPECT_EQ(BoardCanvas::frameOfThing(thing), (Rect{24, 24, 100, 100}));
        }
    }
}

// --- Hit tests ------------------------------------------------------------------------------------------

TEST_F(CanvasState, ThingAtFindsNotesBeforeSectionsAndSectionsOnlyByTheirLabel) {
    auto& s = openWith({section("s", {0, 0, 300, 200}), note("n", {50, 50, 50, 50}),
                        arrow("a", End::point({0, 150}), End::point({300, 150}))});
    EXPECT_EQ(s.thingAt(std::nullopt, {60, 60}), "n");
    // Inside the section but off its label: a section's body does not catch the pointer, so what
    // lies on it stays within reach.
    EXPECT_EQ(s.thingAt(std::nullopt, {200, 100}), std::nullopt);
    EXPECT_EQ(s.thingAt(std::nullopt, {10, -10}), "s");
    EXPECT_EQ(s.thingAt(std::nullopt, {150, 150}), std::nullopt); // arrows are not found here
    // The first argument names a thing to ignore. With the note passed over, the section beneath
    // is still not found by its body.
    EXPECT_EQ(s.thingAt(std::string("n"), {60, 60}), std::nullopt);
    // A section without a title shows this word in its place.
    EXPECT_EQ(s.sectionTitle(0), "Section");
    EXPECT_EQ(s.sectionCount(), 1u);
}

TEST_F(CanvasState, SectionLabelsKeepTheirSizeOnScreen) {
    auto& s = openWith({section("s", {0, 0, 300, 200}, "Ideas")});
    Rect atTwo = s.sectionLabelFrame(0, 2.0);
    // At zoom 2 a height of 9 is 18 on screen, and the gap of 3 below it is 6; both stay the same
    // on screen as the zoom changes.
    EXPECT_DOUBLE_EQ(atTwo.h, 9);
    EXPECT_DOUBLE_EQ(atTwo.y + atTwo.h, -3);
    EXPECT_DOUBLE_EQ(atTwo.w, 40);
    // Zooms below 0.1 are treated as 0.1, or dividing by them would blow the label up without
    // limit.
    EXPECT_EQ(s.sectionLabelFrame(0, 0.05), s.sectionLabelFrame(0, 0.1));
    EXPECT_DOUBLE_EQ(s.sectionLabelFrame(0, 0.1).w, 300); // never wider than the section
}

TEST_F(CanvasState, DistanceToALineIsToItsNearestSegmentAndEmptyCanvasesHaveNoBounds) {
    auto& empty = openWith({});
    EXPECT_FALSE(empty.contentBounds());
    // Opening again destroys the model behind "empty", which must not be used from here on.
    auto& s = openWith({withID(BoardCanvas::penThing({{0, 0}, {100, 0}}, "marker"), "p"), note("n", {0, 0, 10, 10})});
    std::size_t pen = *s.placedIndexOf("p");
    EXPECT_DOUBLE_EQ(s.distanceToLine(pen, {50, 7}), 7);
    // Past the end of the segment the distance is to its end point: 3 across and 4 down give 5.
    EXPECT_DOUBLE_EQ(s.distanceToLine(pen, {103, 4}), 5);
    // A note has no line, and infinity lets a search for the nearest line pass it over without a
    // special case.
    EXPECT_EQ(s.distanceToLine(*s.placedIndexOf("n"), {0, 0}), std::numeric_limits<double>::infinity());
    auto& arrowOnly = openWith({arrow("a", End::point({0, 0}), End::point({100, 50}))});
    // An arrow counts with its margin of 14 on every side, so 100 by 50 becomes 128 by 78.
    EXPECT_EQ(arrowOnly.contentBounds(), (Rect{-14, -14, 128, 78}));
}

TEST(CanvasCamera, TheKeptCameraIsRounded) {
    // Positions keep one decimal and the zoom three, so 12.34 becomes 12.3 and 0.75125 becomes
    // 0.751.
    EXPECT_EQ(roundedCamera(12.34, -5, 0.75125), (BoardCanvas::Camera{12.3, -5.0, 0.751}));
    EXPECT_EQ(roundedCamera(12.31, -5.04, 0.7514), (BoardCanvas::Camera{12.3, -5.0, 0.751}));
    // An exact half rounds away from zero, to -0.3; rounding to even would give -0.2.
    EXPECT_EQ(roundedCamera(-0.25, 0, 2), (BoardCanvas::Camera{-0.3, 0, 2}));
}
