// The "canvas" group's main-thread scenarios: the canvas model of a board on a throw-away library
// (places, saving, Undo, Trash and removal, a look-only library, the large-canvas bounds), the
// per-board view memory, and saves that come while a line is still being drawn.

#include "selftest/groups/CanvasGroup.h"

#include "base/Clock.h"
#include "base/Files.h"
#include "base/JSONParser.h"
#include "base/SerialQueue.h"
#include "boards/BoardCanvas.h"
#include "boards/CanvasJournal.h"
#include "boards/CanvasViews.h"
#include "desktop/RunEnd.h"
#include "library/Journal.h"
#include "library/JournalCheck.h"
#include "library/LibraryItem.h"
#include "library/LibraryLine.h"
#include "library/LibraryStore.h"
#include "library/NameIds.h"
#include "library/ReadMemory.h"
#include "library/SyncIdentity.h"
#include "platform/CloudBackup.h"
#include "selftest/Fixtures.h"
#include "selftest/Groups.h"
#include "selftest/SelfTest.h"
#include "UI/Canvas/BoardCanvasModel.h"

#include <QEventLoop>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <map>
#include <thread>

namespace roza::SelfTest {

namespace fs = std::filesystem;
using Thing = BoardCanvas::Thing;
using Mode = BoardCanvas::Mode;
using Rect = BoardCanvas::Rect;

namespace {

// Runs the main loop for a while, so timers and posted work run.
void tick(int milliseconds) {
    // The timer is armed before the loop starts, and its quit is an event of this same loop, so
    // the wait ends by itself. Whatever else is due on this thread runs meanwhile, which a plain
    // sleep would hold back.
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

// Sizes vary with n so that the saved frames are not all alike: n = 8 gives 600 + 1 * 100 = 700 by
// 800 - 3 * 90 = 530.
JSONValue wallPicture(int n) {
    return canvasItem("m" + std::to_string(n), std::string("Wall"), false, 600 + (n % 7) * 100, 800 - (n % 5) * 90, n);
}

Thing numberedNote(int n) {
    static const char* colours[] = {"paper", "gold", "green", "blue", "magenta", "orange"};
    // Notes are laid out in rows of 50. The 224 step leaves a gap of 24 between squares of 200, so
    // none overlap: n = 51 is "Note 52", blue, at (224, 224).
    return BoardCanvas::noteThing(colours[n % 6], "Note " + std::to_string(n + 1),
                                  {(n % 50) * 224.0, (n / 50) * 224.0, 200, 200});
}

// Reads the saved canvas instead of asking the model, so a check made with it proves what reached
// the disk. The result is empty both when the canvas can't be read and when the id is not in it.
std::optional<Thing> canvasThingFromFile(const std::string& id, const fs::path& library) {
    auto canvas = canvasOf(library, "Board");
    if (!canvas) return std::nullopt;
    for (const Thing& thing : canvas->things)
        if (BoardCanvas::thingID(thing) == id) return thing;
    return std::nullopt;
}

std::optional<std::size_t> placedIndex(const BoardCanvasModel& model, const std::string& id) {
    return model.state().placedIndexOf(id);
}

// Zero stands for a canvas that can't be read or a size that can't be had. The size checks
// therefore ask for more than 0 as well as less than the limit, or a missing file would pass as a
// small one.
std::uintmax_t canvasSize(const fs::path& library, std::string_view board) {
    if (!canvasOf(library, board)) return 0;
    std::error_code error;
    auto size = fs::file_size(BoardCanvas::fileURL(library, board), error);
    return error ? 0 : size;
}

// Changes the caller's JSON list alone. The model learns of it when the list is decoded and handed
// to placeArrivals again.
void setItem(std::vector<JSONValue>& items, const std::string& id, bool deleted) {
    for (JSONValue& item : items)
        if (JSONObject* fields = item.objectValue(); fields && fields->find("id") &&
                                                     fields->find("id")->stringValue() &&
                                                     *fields->find("id")->stringValue() == id)
            fields->set("deleted", JSONValue::boolean(deleted));
}

// Takes the record out of the list altogether, as for a picture gone for good; setItem with
// deleted set leaves the record in, as for one in Trash.
void removeItem(std::vector<JSONValue>& items, const std::string& id) {
    std::erase_if(items, [&](const JSONValue& item) {
        const JSONValue* value = item.valueForKey("id");
        return value && value->stringValue() && *value->stringValue() == id;
    });
}

// The cast drops the fraction, so 0.2999 seconds counts as 299 ms and still passes a limit of 300.
long long elapsedMilliseconds(double since) { return static_cast<long long>((wallSeconds() - since) * 1000); }

// --- Large canvases ---------------------------------------------------------------------------------------

void canvasBig() {
    const fs::path big = makeTempLibrary("canvas-big");
    std::vector<JSONValue> wall;
    for (int n = 0; n < 500; ++n) wall.push_back(wallPicture(n));
    writeCanvasLibrary(big, wall, {"Wall"});
    const std::vector<LibraryItem> items = decodeItems(wall);
    {
        // This model lives in a block of its own, so it is closed before the timed one opens and
        // the second must take its places from the saved file.
        BoardCanvasModel first("Wall", big, true);
        first.state().placeArrivals(items);
        first.setMode(Mode::canvas);
        first.saveNow(true);
    }
    const std::uintmax_t pictures = canvasSize(big, "Wall");
    // The clock starts before the model is built, so the time covers both reading the file and
    // matching the 500 pictures to their places.
    double start = wallSeconds();
    std::size_t placed = 0;
    long long opened = 0;
    {
        BoardCanvasModel second("Wall", big, true);
        second.state().placeArrivals(items);
        opened = elapsedMilliseconds(start);
        placed = second.state().placed().size();
    }
    RunEnd::say("  500-picture canvas: " + std::to_string(pictures / 1024) + " KB, opened in " +
                std::to_string(opened) + " ms");
    // The limit is 150 * 1024 = 153600 bytes.
    check("canvas: a 500-picture canvas file stays under 150 KB", pictures > 0 && pictures < 153600);
    check("canvas: a 500-picture canvas opens in under 0.3 seconds", opened < 300 && placed == 500);

    // The pictures all stay on Wall and none is on Notes. Handing them to the Notes model must add
    // nothing, which is why exactly 2000 placed things are expected below.
    writeCanvasLibrary(big, wall, {"Wall", "Notes"});
    std::vector<Thing> notes;
    for (int n = 0; n < 2000; ++n) notes.push_back(numberedNote(n));
    saveCanvas(big, "Notes", notes, {});
    const std::uintmax_t noteBytes = canvasSize(big, "Notes");
    // The clock is started afresh here, so writing the 2,000 notes is not counted as opening time.
    start = wallSeconds();
    {
        BoardCanvasModel model("Notes", big, true);
        model.state().placeArrivals(items);
        opened = elapsedMilliseconds(start);
        placed = model.state().placed().size();
    }
    RunEnd::say("  2,000-note canvas: " + std::to_string(noteBytes / 1024) + " KB, opened in " +
                std::to_string(opened) + " ms");
    check("canvas: a 2,000-note canvas opens in under 0.3 seconds", opened < 300 && placed == 2000);
    // The limit is 600 * 1024 = 614400 bytes.
    check("canvas: a 2,000-note canvas file stays under 600 KB", noteBytes > 0 && noteBytes < 614400);
    removeCanvasFolder(big);
}

// --- The model on a board --------------------------------------------------------------------------------

void canvasModel() {
    const fs::path library = makeTempLibrary("canvas-model");
    std::vector<JSONValue> items;
    // The last argument rises with n, which makes i5 the newest and so the one expected at the
    // front of the placed list.
    for (int n = 0; n < 6; ++n)
        items.push_back(canvasItem("i" + std::to_string(n), std::string("Board"), false, 800, 1000, n));
    // A picture on another board, handed over with the rest: the count of 6 below also shows that
    // it is not placed here.
    items.push_back(canvasItem("elsewhere", std::string("Other")));
    writeCanvasLibrary(library, items, {"Board", "Other"});

    BoardCanvasModel model("Board", library, true);
    check("canvas: a board with no canvas file opens as a grid", model.mode() == Mode::grid);

    model.state().placeArrivals(decodeItems(items));
    const auto& placed = model.state().placed();
    check("canvas: every picture on the board gets a place, newest first",
          placed.size() == 6 && placed.front().item == std::optional<std::string>("i5"));

    model.setMode(Mode::canvas);
    // With true the file can be read back straight after the call, as the next step does;
    // canvasStroke uses false to catch a save still on its way.
    model.saveNow(true);
    auto saved = canvasOf(library, "Board");
    check("canvas: a board's places are saved, and its file holds no view",
          saved && !saved->rest.find("view") && saved->things.size() == 6);

    auto start = frameOfItem(model.state(), "i2");
    // Without a frame there is nothing to move, so the Undo steps are left out, but a failed check
    // is still recorded instead of the scenario passing in silence.
    if (!start) {
        check("canvas: a move goes on the Undo list", false);
    } else {
        Rect moved{start->x + 500, start->y - 20, start->w, start->h};
        // The list has to be taken before setFrame, since it is what Undo goes back to. setFrame
        // is followed here by the step, the clearing of Redo and the dirty mark, each made by
        // hand, as a finished drag needs them.
        ThingList before = model.state().things();
        model.state().setFrame(model.state().placedAt().at("i2"), moved);
        // A move that changes nothing must not leave an empty step on the Undo list.
        if (!sameThings(before, model.state().things())) {
            model.state().pushUndoStep("Move Picture", before);
            model.state().clearRedo();
            model.state().markDirty();
        }
        const auto& undo = model.state().undoSteps();
        check("canvas: a move goes on the Undo list", !undo.empty() && undo.back().name == "Move Picture");
        model.state().undo();
        const auto& redo = model.state().redoSteps();
        // Undo has to restore the exact frame and also hand the step over to the Redo list under
        // the same name, or the Redo below would have nothing to apply.
        check("canvas: Undo puts the picture back",
              frameOfItem(model.state(), "i2") == start && !redo.empty() && redo.back().name == "Move Picture");
        model.state().redo();
        check("canvas: Redo moves it again", frameOfItem(model.state(), "i2") == moved);
    }

    model.saveNow(true);
    // Three changes go into a single placeArrivals call: i1 goes to Trash, i0 disappears and "new"
    // arrives. Each is checked on its own below.
    setItem(items, "i1", true);
    removeItem(items, "i0");
    items.push_back(canvasItem("new", std::string("Board"), false, 800, 1000, 99));
    model.state().placeArrivals(decodeItems(items));
    // Finds the bottom edge of the lowest picture other than the new one. The starting -1 is
    // replaced by the first picture found, and othersPlaced tells whether there was one.
    double lowest = -1;
    bool othersPlaced = false;
    for (const auto& entry : model.state().placed())
        if (entry.item && *entry.item != "new") {
            lowest = othersPlaced ? std::max(lowest, entry.frame.maxY()) : entry.frame.maxY();
            othersPlaced = true;
        }
    // Looks through things(), which still lists a picture that is not drawn, while placedAt() has
    // the drawn ones. A picture in Trash must be in the first and missing from the second.
    auto holds = [&](const std::string& item) {
        for (const auto& thing : model.state().things())
            if (BoardCanvas::itemOfThing(*thing) == std::optional<std::string>(item)) return true;
        return false;
    };
    check("canvas: a picture in Trash is not drawn but keeps its place",
          !model.state().placedAt().count("i1") && holds("i1"));
    check("canvas: a picture gone for good lets go of its place", !holds("i0"));
    auto arrived = frameOfItem(model.state(), "new");
    // The new picture must start at least 96 below the lowest edge, with half a unit allowed for
    // rounding: a lowest edge of 1000 asks for y of 1095.5 or more. With no other picture the 96
    // is counted from 0.
    check("canvas: a new picture lands under the rest",
          arrived && arrived->y >= (othersPlaced ? lowest + 96 - 0.5 : 95.5));

    // These three go on with the same model, so they start from the places and the Undo list that
    // the steps above left behind. Changing those steps changes their starting point.
    canvasNotes(model);
    canvasShapes(model);
    canvasArrange(model, items);

    const fs::path readOnly = makeTempLibrary("canvas-readonly");
    writeCanvasLibrary(readOnly, items, {"Board"});
    bool shown = false;
    {
        // The false makes the library look-only for this model; the other models in these
        // scenarios pass true.
        BoardCanvasModel a("Board", readOnly, false);
        a.setMode(Mode::canvas);
        a.state().placeArrivals(decodeItems(items));
        a.saveNow(true);
        shown = a.mode() == Mode::canvas && !a.state().placed().empty();
    }
    // Opened after the first model is gone and with no canvas file written, so its Canvas mode can
    // come only from what is remembered for the run.
    BoardCanvasModel b("Board", readOnly, false);
    check("canvas: on a look-only library it shows, places, and saves nothing; Canvas is kept for this run",
          shown && !fs::exists(BoardCanvas::fileURL(readOnly, "Board")) && b.mode() == Mode::canvas);

    canvasBig();
    removeCanvasFolder(readOnly);
    removeCanvasFolder(library);
}

// --- The per-board view memory --------------------------------------------------------------------------

void flushViews() {
    // sync returns once the block has run on the views' own queue, so the views file can be read
    // right after this call.
    CanvasViews::queue().sync([] { CanvasViews::flushAll(); });
}

void emptyReadCache() { ReadMemory::shared().clear(); }

// Clears the remembered views and ids as well as the read cache, so that the next model has to
// find its view on disk, as after a fresh start. emptyReadCache alone drops just the cached file
// contents.
void forgetEverything() {
    CanvasViews::forgetAll();
    SyncIdentity::forgetCached();
    NameIds::forgetCached();
    emptyReadCache();
}

void prepared(const fs::path& library) {
    {
        // The library line is held for the preparation alone and let go at the end of the block,
        // before canvases are recovered.
        LibraryLine::Guard line(library);
        Journal::prepareLibrary(library);
    }
    CanvasJournal::recoverCanvases(library);
}

// The views file is named after the library's id, so the path is empty until the library has one.
// Code that writes through it checks the id first.
fs::path viewsFile(const fs::path& library) {
    auto id = SyncIdentity::libraryId(library);
    return id ? CanvasViews::folder() / (*id + ".json") : fs::path();
}

// A missing or unreadable file gives an empty table. Where that difference matters, as for the new
// library at the end of canvasViews, the file is read and parsed directly.
CanvasViews::Table viewsOnDisk(const fs::path& library) {
    auto bytes = readFile(viewsFile(library));
    return bytes ? CanvasViews::parse(*bytes).value_or(CanvasViews::Table{}) : CanvasViews::Table{};
}

void writeViews(const fs::path& library, const CanvasViews::Table& table) {
    writeReplacing(viewsFile(library), CanvasViews::fileText(table));
}

// Builds a canvas file that carries a view and a camera of its own. The view is spliced in before
// the closing quote and brace, so "grid" ends the text with "view":"grid"}.
std::string olderCanvas(const std::string& view) {
    return R"({"board":"Other","camera":{"x":12.34,"y":-5,"zoom":0.7512},"things":[],"version":1,"view":")" + view +
           R"("})";
}

void writeCanvasBytes(const fs::path& library, std::string_view board, const std::string& bytes) {
    std::error_code ignored;
    // The board may not have been saved yet, so the folder has to be there before the file can be
    // written.
    fs::create_directories(BoardCanvas::canvasFolder(library), ignored);
    writeReplacing(BoardCanvas::fileURL(library, board), bytes);
}

bool sameCamera(const std::optional<BoardCanvas::Camera>& a, const std::optional<BoardCanvas::Camera>& b) {
    return a == b;
}

void canvasViews() {
    forgetEverything();
    check("canvas: self-checks keep views in a folder of their own",
          CanvasViews::folder().string().find("roza-selftest") != std::string::npos);

    const fs::path v = makeTempLibrary("canvas-views");
    std::vector<JSONValue> items;
    for (int n = 0; n < 4; ++n)
        items.push_back(canvasItem("v" + std::to_string(n), std::string("Board"), false, 800, 1000, n));
    writeCanvasLibrary(v, items, {"Board", "Other", "Plain", "Sib"});
    // The library needs its id before any model opens, because the views file is found by that id.
    prepared(v);

    std::optional<BoardCanvas::Camera> kept;
    {
        BoardCanvasModel model("Board", v, true);
        model.state().placeArrivals(decodeItems(items));
        model.setMode(Mode::canvas);
        model.saveNow(true);
        const fs::path file = BoardCanvas::fileURL(v, "Board");
        // The bytes, stamp and backup signature are taken after the first save, so that creating
        // the file does not count as a change.
        auto bytes0 = readFile(file);
        std::string stamp0 = Journal::fileStamp(file);
        const std::string signature0 = CloudBackup::librarySignature(v);
        // Each turn moves the camera, with zoom running from 0.5 to 0.9, switches the mode and
        // asks for a save, giving the canvas file a hundred chances to be rewritten for a mere
        // change of view.
        for (int i = 0; i < 100; ++i) {
            model.setCamera(i * 7.3, -i, (i % 5) / 10.0 + 0.5);
            model.setMode(i % 2 == 0 ? Mode::grid : Mode::canvas);
            model.saveNow(true);
        }
        model.setMode(Mode::canvas);
        // These values come back after reopening as -120.5, 40 and 0.75: the view memory keeps a
        // rounded camera. The odd digits are here to show it.
        model.setCamera(-120.54, 40.01, 0.7504);
        flushViews();
        // The stamp is compared as well as the bytes, since a rewrite with the same content would
        // leave the bytes equal.
        check("canvas: 100 pans, zooms and Grid/Canvas switches leave the canvas file as it was, and nothing new to "
              "back up",
              bytes0 && readFile(file) == bytes0 && Journal::fileStamp(file) == stamp0 &&
                  CloudBackup::librarySignature(v) == signature0);
    }

    emptyReadCache();
    {
        BoardCanvasModel k("Board", v, true);
        // Kept beyond this block, because the renamed board is later compared with it.
        kept = k.camera();
        check("canvas: reopened after a relaunch, a board is where this Mac left it",
              k.mode() == Mode::canvas && k.camera() == std::optional(BoardCanvas::Camera{-120.5, 40, 0.75}));
    }

    {
        LibraryLine::Guard line(v);
        try {
            // The new name comes first and the old one second. The rename runs while the library
            // line is held, and an exception is reported as a failure so that the later checks
            // still run.
            LibraryStore(v).renameBoard("Renamed", "Board", true);
        } catch (...) {
            reportThrown("canvas: renaming the board");
        }
    }
    emptyReadCache();
    {
        BoardCanvasModel renamed("Renamed", v, true);
        check("canvas: a renamed board keeps this Mac's view",
              renamed.mode() == Mode::canvas && sameCamera(renamed.camera(), kept));
    }

    writeCanvasBytes(v, "Other", olderCanvas("canvas"));
    // Starts as grid, the opposite of what is expected, so a mode that was not read can't pass.
    Mode o1Mode = Mode::grid;
    std::optional<BoardCanvas::Camera> o1Camera;
    {
        BoardCanvasModel o1("Other", v, true);
        o1Mode = o1.mode();
        o1Camera = o1.camera();
    }
    flushViews();
    // The file now says grid, while the view taken over from it at the first opening was canvas.
    // If o2 opens as canvas, the remembered view has won over the file. The flush before this line
    // puts that view on disk first.
    writeCanvasBytes(v, "Other", olderCanvas("grid"));
    emptyReadCache();
    Mode o2Mode = Mode::grid;
    std::optional<JSONValue> j;
    {
        BoardCanvasModel o2("Other", v, true);
        o2Mode = o2.mode();
        // A real edit is needed so that saveNow rewrites the canvas file; otherwise the fields
        // read back below would just be the bytes written by hand above.
        o2.state().addThing(BoardCanvas::shapeThing("box", "", {0, 0, 80, 60}), "Add Box");
        o2.saveNow(true);
        auto bytes = readFile(BoardCanvas::fileURL(v, "Other"));
        if (bytes) j = JSONValue::decode(*bytes);
        o2.setMode(Mode::grid);
    }
    flushViews();
    emptyReadCache();
    // Held by pointer because it must stay open through the sibling check and then be closed at a
    // chosen point.
    auto o3 = std::make_unique<BoardCanvasModel>("Other", v, true);
    check("canvas: a board an older Roza saved opens in its view once; after that this Mac's own choice stands",
          o1Mode == Mode::canvas && o1Camera == std::optional(BoardCanvas::Camera{12.34, -5, 0.7512}) &&
              o2Mode == Mode::canvas && o3->mode() == Mode::grid);
    // Each lookup allows for a missing field, so a damaged file fails the check instead of being
    // read through a null pointer.
    const JSONValue* view = j ? j->valueForKey("view") : nullptr;
    const JSONValue* camera = j ? j->valueForKey("camera") : nullptr;
    const JSONValue* cameraX = camera ? camera->valueForKey("x") : nullptr;
    const JSONValue* things = j ? j->valueForKey("things") : nullptr;
    check("canvas: an edit here leaves the older Roza's view and camera in its file as found",
          view && view->stringValue() && *view->stringValue() == "grid" && cameraX && cameraX->numberValue() &&
              cameraX->numberValue()->value == 12.34 && things && things->arrayValue() &&
              things->arrayValue()->size() == 1);

    bool siblingKept = false;
    if (SyncIdentity::libraryId(v)) {
        CanvasViews::Table table = viewsOnDisk(v);
        // The entry is added to the table read from disk, so the others stay in the file. Its time
        // is 100,000 ms, or 100 seconds, ahead, which makes it later than the view this Mac writes
        // next.
        table["bSIBLING"] = {Mode::canvas, std::nullopt, static_cast<std::uint64_t>(wallMillis()) + 100000};
        writeViews(v, table);
        // o3 stood on grid, so this is a real change and gives this Mac something to write over
        // the sibling's file.
        o3->setMode(Mode::canvas);
        flushViews();
        CanvasViews::Table back = viewsOnDisk(v);
        // The canvas view written after the sibling's must be this board's own, not the sibling's, which
        // is a canvas view too: otherwise a write that never came would leave the file as the check wants.
        const auto ids = NameIds::read(v);
        // The empty iterator is just a filler for when the ids can't be read; the next line tests
        // ids first and so does not compare it.
        const auto other = ids ? ids->boards.find("Other") : TextMap::const_iterator();
        const auto own = ids && other != ids->boards.end() ? back.find(other->second) : back.end();
        siblingKept = back.count("bSIBLING") && own != back.end() && own->second.mode == Mode::canvas;
    }
    check("canvas: another Roza app's view of another board, written meanwhile, is kept", siblingKept);
    o3.reset();

    {
        BoardCanvasModel plain("Plain", v, true);
        // Canvas mode is chosen and no camera is set, which is what a fitted view is: an entry
        // without a camera. That absence has to win over the camera of -4000 written into the
        // canvas file below.
        plain.setMode(Mode::canvas);
    }
    flushViews();
    writeCanvasBytes(v, "Plain",
                     R"({"board":"Plain","camera":{"x":-4000,"y":0,"zoom":1},"things":[],"version":1,"view":"grid"})");
    emptyReadCache();
    {
        BoardCanvasModel plain("Plain", v, true);
        check("canvas: a board this Mac left fitted opens fitted, whatever camera an older Roza wrote since",
              plain.mode() == Mode::canvas && !plain.camera());
    }

    bool sibRead = false;
    auto ids = NameIds::read(v);
    auto sib = ids ? ids->boards.find("Sib") : TextMap::const_iterator();
    // If the library id, the name ids or Sib itself can't be found, sibRead stays false and the
    // check fails instead of being skipped.
    if (SyncIdentity::libraryId(v) && ids && sib != ids->boards.end()) {
        CanvasViews::Table table = viewsOnDisk(v);
        table[sib->second] = {Mode::canvas, BoardCanvas::Camera{1, 2, 0.5}, static_cast<std::uint64_t>(wallMillis())};
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        writeViews(v, table);
        // Neither the read cache nor the remembered views are cleared before this opening: the
        // model has to notice by itself that the views file was changed from outside during the
        // run.
        BoardCanvasModel q("Sib", v, true);
        // Opening Sib may write nothing; this Mac's own write of another board's view must come after it,
        // or "kept" would hold of a file no one wrote.
        const auto board = ids->boards.find("Other");
        bool ownWritten = false;
        if (board != ids->boards.end()) {
            BoardCanvasModel own("Other", v, true);
            // Taking the opposite of the present mode guarantees a change to write: a board on
            // canvas goes to grid, and the file must then say grid.
            const Mode flipped = own.mode() == Mode::canvas ? Mode::grid : Mode::canvas;
            own.setMode(flipped);
            flushViews();
            const CanvasViews::Table written = viewsOnDisk(v);
            const auto entry = written.find(board->second);
            ownWritten = entry != written.end() && entry->second.mode == flipped;
        }
        flushViews();
        CanvasViews::Table back = viewsOnDisk(v);
        auto found = back.find(sib->second);
        // Three things must hold together: this Mac did write the file, Sib's entry came through
        // that write, and the open model shows the mode and the camera from that entry.
        sibRead = ownWritten && found != back.end() && found->second.mode == Mode::canvas && q.mode() == Mode::canvas &&
                  q.camera() == std::optional(BoardCanvas::Camera{1, 2, 0.5});
    }
    check("canvas: a view another Roza app chose while this one ran is read, and kept", sibRead);

    const fs::path n = makeTempLibrary("canvas-views-new");
    // The library is deliberately not prepared yet, so it has no id and no views file. The second
    // model opened below can learn the Canvas choice only from memory.
    writeCanvasLibrary(n, items, {"Board"});
    emptyReadCache();
    Mode a = Mode::grid;
    {
        BoardCanvasModel first("Board", n, true);
        first.setMode(Mode::canvas);
        BoardCanvasModel again("Board", n, true);
        a = again.mode();
    }
    // From here on the library has an id. The next model is opened and closed without any change
    // of mode, and the view chosen earlier must still reach the new file.
    prepared(n);
    { BoardCanvasModel dropped("Board", n, true); }
    flushViews();
    // An optional table keeps a missing or unreadable file apart from an empty one.
    std::optional<CanvasViews::Table> h;
    if (SyncIdentity::libraryId(n))
        if (auto bytes = readFile(viewsFile(n))) h = CanvasViews::parse(*bytes);
    // Everything held in memory is dropped, so the last model proves that the view comes back from
    // disk.
    forgetEverything();
    BoardCanvasModel c("Board", n, true);
    check("canvas: a library with no id yet keeps a view for the run, then beside the library once it has one",
          a == Mode::canvas && h && h->size() == 1 && h->begin()->second.mode == Mode::canvas &&
              c.mode() == Mode::canvas);

    removeCanvasFolder(n);
    removeCanvasFolder(v);
}

// --- Saves while drawing -------------------------------------------------------------------------------

void canvasStroke() {
    const fs::path library = makeTempLibrary("canvas-stroke");
    writeCanvasLibrary(library, {}, {"Board"});
    BoardCanvasModel model("Board", library, true);
    BoardCanvasState& state = model.state();
    state.placeArrivals(std::vector<LibraryItem>{});

    // Counted beforehand, because the whole line has to add exactly one step: the one made by
    // addThing, with none from the many setPenPoints calls.
    const std::size_t before = state.undoSteps().size();
    auto pen = state.addThing(BoardCanvas::penThing({{0, 0}, {1, 1}}, "marker"), "Draw");
    const std::string penLabel = "canvas: a pen line drawn for longer than the save delay is saved whole";
    if (!pen || !placedIndex(model, *pen)) {
        check(penLabel, false);
        removeCanvasFolder(library);
        return;
    }
    // The index is looked up once; it holds through the loop because nothing is added, removed or
    // reordered there.
    std::size_t k = *placedIndex(model, *pen);
    std::vector<BoardCanvas::Point> line{{0, 0}};
    double started = wallSeconds();
    // For 1.5 seconds the line grows by a point about every 50 ms, roughly 30 in all, and tick
    // lets a delayed save start in the middle of it. With 8 points in the line, the next is (24,
    // 1).
    while (wallSeconds() - started < 1.5) {
        const int count = static_cast<int>(line.size());
        line.push_back({3.0 * count, static_cast<double>(count % 7)});
        state.setPenPoints(k, line);
        tick(50);
    }
    // Marks the finished line as unsaved, so the save that follows writes its last points and not
    // those caught by a save halfway.
    state.markDirty();
    model.saveNow(true);
    auto savedPen = canvasThingFromFile(*pen, library);
    check(penLabel + ", as one step of Undo", savedPen && BoardCanvas::penPoints(*savedPen).size() == line.size() &&
                                                  state.undoSteps().size() == before + 1);
    state.undo();
    model.saveNow(true);
    check("canvas: …and one Undo takes it away", !canvasThingFromFile(*pen, library));

    const std::string boxLabel = "canvas: a box dragged out slowly keeps its last size";
    auto box = state.addThing(BoardCanvas::shapeThing("box", "", {0, 0, 1, 1}), "Add Box");
    if (!box || !placedIndex(model, *box)) {
        check(boxLabel, false);
        removeCanvasFolder(library);
        return;
    }
    std::size_t b = *placedIndex(model, *box);
    double c = 1;
    started = wallSeconds();
    while (wallSeconds() - started < 1.5) {
        // The width goes 1, 6, 11 and so on. These are whole numbers that a double holds exactly,
        // so the saved width can be compared with == below.
        c += 5;
        state.setFrame(b, {0, 0, c, c * 0.5});
        tick(50);
    }
    state.markDirty();
    model.saveNow(true);
    auto savedBox = canvasThingFromFile(*box, library);
    auto boxFrame = savedBox ? BoardCanvas::frameOfThing(*savedBox) : std::nullopt;
    check(boxLabel, boxFrame && boxFrame->w == c);

    // Puts a step on the Undo list, unsaved, so the check below has something that a reload could
    // wrongly throw away.
    ThingList start = state.things();
    state.setFrame(b, {10, 10, c, c * 0.5});
    if (!sameThings(start, state.things())) {
        state.pushUndoStep("Move", start);
        state.clearRedo();
        state.markDirty();
    }
    const std::size_t steps = state.undoSteps().size();
    const fs::path file = library / "canvas" / BoardCanvas::fileName("Board");
    const std::string before0 = Journal::fileStamp(file);
    // Not waited for, so the reload below can meet this model's own save before the model has
    // dealt with its end.
    model.saveNow(false);
    started = wallSeconds();
    // Waits up to 2 seconds for the file's stamp to change. It sleeps instead of calling tick, so
    // nothing posted to this thread runs in between: the new file is on disk while such news of it
    // is still waiting.
    while (wallSeconds() - started < 2 && Journal::fileStamp(file) == before0)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    model.reloadFromDisk();
    model.saveNow(true);
    // The count must also not be 0, or an Undo list that was empty from the start would pass as
    // one that was kept.
    check("canvas: its own save still on its way never empties Undo", steps != 0 && state.undoSteps().size() == steps);
    removeCanvasFolder(library);
}

} // namespace

// Has to run on the thread of the main loop, which tick spins. Each scenario called from this file
// makes and removes its own libraries, and canvasViews first forgets the views remembered by the
// one before it.
void canvasOnMain() {
    canvasModel();
    canvasViews();
    canvasStroke();
    canvasFarShadow();
}

} // namespace roza::SelfTest
