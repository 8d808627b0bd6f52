// The "canvas" group: the board canvas end to end, each scenario on throw-away libraries of its own.

#include "base/Clock.h"
#include "base/Digest.h"
#include "base/Files.h"
#include "base/JSONParser.h"
#include "base/JSONWriter.h"
#include "boards/BoardCanvasState.h"
#include "cloud/BackupRestore.h"
#include "cloud/BackupRun.h"
#include "library/CancelFlag.h"
#include "library/LibraryLine.h"
#include "library/LibraryReading.h"
#include "library/LibraryStore.h"
#include "library/Manifest.h"
#include "platform/Places.h"
#include "selftest/Fixtures.h"
#include "selftest/Groups.h"
#include "selftest/groups/CanvasGroup.h"
#include "selftest/LiveLibrary.h"
#include "selftest/SelfTest.h"

#include <algorithm>
#include <map>

namespace roza::SelfTest {

namespace fs = std::filesystem;
using Thing = BoardCanvas::Thing;

namespace {

JSONValue text(std::string s) { return JSONValue::string(std::move(s)); }

// Returns a pointer into the given list, good until that list changes, or null when nothing
// matches. Things whose kind is missing or not a string are passed over.
const Thing* firstOfKind(const std::vector<Thing>& things, std::string_view kind) {
    for (const Thing& thing : things) {
        const JSONValue* value = thing.fields.find("kind");
        if (value && value->stringValue() && *value->stringValue() == kind) return &thing;
    }
    return nullptr;
}

// Keeps the order of the paths, so a comparison with a fixed list also checks the order when there
// is more than one file.
std::vector<std::string> lastComponents(const std::vector<fs::path>& files) {
    std::vector<std::string> names;
    for (const fs::path& file : files) names.push_back(file.filename().string());
    return names;
}

// Lists whatever the folder holds, subfolders and leftovers included, which is what the check for
// half-written files relies on. A folder that cannot be read gives an empty list, and an error
// part way ends the listing. The names are sorted because a directory is walked in no fixed order.
std::vector<std::string> namesIn(const fs::path& folder) {
    std::vector<std::string> names;
    std::error_code error;
    for (fs::directory_iterator entry(folder, error), end; !error && entry != end; entry.increment(error))
        names.push_back(entry->path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

// Builds an image item as it stands in library.json. The id also serves as the title and, with
// ".png", as the file name. The backup scenario needs this: after a restore it finds a picture by
// its title, whatever id it has then. No picture file is written here.
JSONValue canvasItem(const std::string& id, const std::optional<std::string>& folder, bool deleted, std::int64_t width,
                     std::int64_t height, std::int64_t addedAt) {
    JSONObject item;
    item.set("id", text(id));
    item.set("kind", text("image"));
    item.set("title", text(id));
    item.set("file", text(id + ".png"));
    item.set("size", text("1 KB"));
    item.set("bytes", JSONValue::integer(0));
    item.set("format", text("PNG"));
    item.set("source", text("Paste"));
    item.set("date", text("Oct 8, 2026"));
    item.set("addedAt", JSONValue::integer(addedAt));
    item.set("tags", JSONValue::array({}));
    // An item on no board has a null folder, so the field is present either way.
    item.set("folder", folder ? text(*folder) : JSONValue::null());
    item.set("notes", JSONValue::array({}));
    item.set("starred", JSONValue::boolean(false));
    item.set("deleted", JSONValue::boolean(deleted));
    item.set("width", JSONValue::integer(width));
    item.set("height", JSONValue::integer(height));
    return JSONValue::object(std::move(item));
}

// Writes library.json directly instead of going through the store, so a scenario can start from
// exactly the items and boards it names. The pictures themselves are left to the caller.
void writeCanvasLibrary(const fs::path& folder, const std::vector<JSONValue>& items,
                        const std::vector<std::string>& boards) {
    JSONValue::Array names;
    for (const std::string& board : boards) names.push_back(text(board));
    JSONObject list;
    list.set("version", JSONValue::integer(1));
    list.set("items", JSONValue::array(items));
    list.set("tags", JSONValue::array({}));
    list.set("folders", JSONValue::array(std::move(names)));
    JSONWriter writer(true);
    writer.writeValue(JSONValue::object(std::move(list)));
    try {
        writeReplacing(folder / "library.json", writer.takeBytes());
    } catch (const FileError&) {
        // the checks on this library fail instead
    }
}

// Gives none in three cases: the file cannot be read, it does not parse, or it names another board
// than the one asked for. A check that expects none therefore has to tell these apart itself where
// it matters.
std::optional<BoardCanvas> canvasOf(const fs::path& library, std::string_view board) {
    auto bytes = readFile(BoardCanvas::fileURL(library, board));
    if (!bytes) return std::nullopt;
    auto canvas = BoardCanvas::parse(*bytes);
    if (!canvas || canvas->board != board) return std::nullopt;
    return canvas;
}

// Saves nothing when the library is open elsewhere, and drops exceptions as well. A caller learns
// of a failed save by reading the file back.
void saveCanvas(const fs::path& library, std::string_view board, const std::vector<Thing>& things,
                const JSONObject& rest) {
    try {
        if (LibraryStore(library).openElsewhere()) return;
        // saveHeld expects the line to be held already. The guard keeps it until the end of the
        // try block, whether the save returns or throws.
        LibraryLine::Guard line(library, LibraryLine::Scope::canvas);
        BoardCanvas::saveHeld(library, board, things, rest, {}, std::nullopt);
    } catch (const std::exception&) {
        // a check on the file tells
    }
}

void removeCanvasFolder(const fs::path& url) { removeFolder(url); }

// placedAt maps an item's id to an index in placed(), so both are read from the same state with no
// change in between. An item without a place gives none.
std::optional<BoardCanvas::Rect> frameOfItem(const BoardCanvasState& state, const std::string& item) {
    const auto found = state.placedAt().find(item);
    if (found == state.placedAt().end()) return std::nullopt;
    return state.placed()[found->second].frame;
}

// Turns each value into text and parses it again, because LibraryItem::decode takes what the
// parser gives. Values that do not parse or decode are left out without a word, so the result can
// be shorter than the input.
std::vector<LibraryItem> decodeItems(const std::vector<JSONValue>& values) {
    std::vector<LibraryItem> items;
    JSONParser parser;
    for (const JSONValue& value : values) {
        auto element = parser.parse(value.encoded());
        if (!element) continue;
        if (auto item = LibraryItem::decode(*element)) items.push_back(std::move(*item));
    }
    return items;
}

// Checks the format in memory first, then the same canvas as files in two temporary libraries, and
// last how one canvas is merged into another. The things and the rest built at the top serve for
// the writing and reading checks throughout.
void canvasFile() {
    Thing note;
    note.fields.set("id", text("n1"));
    note.fields.set("kind", text("note"));
    note.fields.set("text", text("Warmer"));
    note.fields.set("color", text("gold"));
    const std::vector<Thing> things = {BoardCanvas::itemThing("s1", {0, 0, 240, 300.25}), note};
    // Holds the fields of the file besides the board and its things. One that no code here knows
    // by name must come through writing and reading unchanged.
    JSONObject rest;
    rest.set("future", JSONValue::boolean(true));

    // A writer that throws fails the checks that read what it wrote.
    std::optional<std::string> written;
    quietly([&] { written = BoardCanvas::jsonObject("Posters", things, rest); });
    std::optional<BoardCanvas> parsed = written ? BoardCanvas::parse(*written) : std::nullopt;
    check("canvas: the file reads back as it was written, later kinds and fields kept",
          parsed && parsed->board == "Posters" && parsed->things == things && parsed->rest == rest);
    // The height of 300.25 must come back as 300.3, while the whole numbers stay as they are.
    check("canvas: places are kept to a tenth of a point",
          parsed && !parsed->things.empty() &&
              BoardCanvas::frameOfThing(parsed->things[0]) == BoardCanvas::Rect{0, 0, 240, 300.3});
    check("canvas: a file with no board, or things that are not a list, does not read",
          !BoardCanvas::parse(R"({"view":"canvas"})") && !BoardCanvas::parse(R"({"board":"A","things":4})"));
    check("canvas: a new canvas file holds no view; this Mac keeps that (D219)",
          written && written->find("\"view\"") == std::string::npos &&
              written->find("\"camera\"") == std::string::npos);
    {
        // Both outcomes are accepted: the text may fail to parse, or it may parse and then give no
        // view.
        auto plain = BoardCanvas::parse(R"({"board":"A"})");
        check("canvas: a file with no view of its own has none to give", !plain || !BoardCanvas::fileMode(plain->rest));
    }
    {
        bool ok = false;
        auto older = BoardCanvas::parse(
            R"({"board":"A","camera":{"x":12.34,"y":-5,"zoom":0.7512},"later":1,"things":[],"version":1,"view":"canvas"})");
        if (older) {
            // A thing is added before writing, so the view and camera have to survive a real
            // change to the canvas and not just a plain copy.
            older->things.push_back(BoardCanvas::noteThing("gold", "", {0, 0, 10, 10}));
            try {
                auto object = JSONValue::decode(BoardCanvas::jsonObject(older->board, older->things, older->rest));
                const JSONValue* view = object ? object->valueForKey("view") : nullptr;
                const JSONValue* camera = object ? object->valueForKey("camera") : nullptr;
                const JSONValue* x = camera ? camera->valueForKey("x") : nullptr;
                const JSONValue* zoom = camera ? camera->valueForKey("zoom") : nullptr;
                // The camera must keep its full precision. Rounding to a tenth, as places are,
                // would turn 12.34 into 12.3 and 0.7512 into 0.8, and both comparisons would fail.
                ok = BoardCanvas::fileMode(older->rest) == BoardCanvas::Mode::canvas &&
                     BoardCanvas::fileCamera(older->rest) == BoardCanvas::Camera{12.34, -5, 0.7512} && view &&
                     view->stringValue() && *view->stringValue() == "canvas" && x && x->numberValue() &&
                     x->numberValue()->value == 12.34 && zoom && zoom->numberValue() &&
                     zoom->numberValue()->value == 0.7512;
            } catch (const std::exception&) {
                // not written back: the check fails
            }
        }
        check("canvas: an older Roza's view and camera are read, and written back exactly as found", ok);
    }
    {
        // The name holds a slash, spaces and a symbol. The file name must be 64 lower-case hex
        // digits and ".json", 69 characters in all, so the first character that is not a hex digit
        // is the dot at index 64. A shorter board name must give a different file.
        const std::string name = BoardCanvas::fileName("Mood / board \u2600\uFE0E");
        check("canvas: any board name makes a plain file name", name.size() == 69 && name.ends_with(".json") &&
                                                                    name.find_first_not_of("0123456789abcdef") == 64 &&
                                                                    name != BoardCanvas::fileName("Mood / board"));
    }

    const fs::path library = makeTempLibrary("canvas-file");
    const fs::path posters = BoardCanvas::fileURL(library, "Posters");
    // Has to run before the first save, while the new library still has no canvas.
    check("canvas: no file is no canvas", !somethingAt(posters));
    quietly([&] { BoardCanvas::save(library, "Posters", things, rest, {}, std::nullopt); });
    {
        auto back = canvasOf(library, "Posters");
        check("canvas: a written canvas reads back", back && back->things == things && back->rest == rest);
    }
    // Compares the whole folder listing, so a temporary file left beside the canvas would fail it.
    check("canvas: saving leaves no half-written file",
          namesIn(BoardCanvas::canvasFolder(library)) == std::vector<std::string>{BoardCanvas::fileName("Posters")});
    {
        bool threw = false;
        try {
            writeReplacing(posters, "{not json");
            // The save has to refuse by throwing. If the write before it failed instead, threw
            // would be true as well, but the check on the file's bytes would then fail, so the two
            // cannot be confused.
            BoardCanvas::save(library, "Posters", things, rest, {}, std::nullopt);
        } catch (const std::exception&) {
            threw = true;
        }
        auto bytes = readFile(posters);
        check("canvas: a file that will not read is never saved over",
              !canvasOf(library, "Posters") && threw && bytes && *bytes == "{not json");
    }
    quietly([&] {
        // Puts a canvas that names "Posters" where the file for "Other" belongs. It parses well,
        // so the name inside is the one thing that can rule it out.
        writeReplacing(BoardCanvas::fileURL(library, "Other"), BoardCanvas::jsonObject("Posters", things, rest));
    });
    check("canvas: a file naming another board does not count as this one", !canvasOf(library, "Other"));

    const fs::path renamed = makeTempLibrary("canvas-renamed");
    // The manifest lists the board first, so that the store has a "Posters" to rename.
    underLine(renamed, [](const LibraryStore& store) {
        Manifest manifest;
        manifest.version = 1;
        manifest.folders = {"Posters"};
        store.writeManifest(manifest, true);
    });
    quietly([&] { BoardCanvas::save(renamed, "Posters", things, rest, {}, std::nullopt); });
    // The new name comes first and the old one second: "Posters" becomes "Prints".
    underLine(renamed, [](const LibraryStore& store) { store.renameBoard("Prints", "Posters", true); });
    // Saves under the old name once more, as a canvas still open during the rename would.
    // Afterwards the one canvas file left must be that of "Prints".
    quietly([&] { BoardCanvas::save(renamed, "Posters", things, rest, {}, std::nullopt); });
    check("canvas: a save after its board's rename leaves nothing under the old name",
          !canvasOf(renamed, "Posters") && lastComponents(BoardCanvas::canvasFiles(renamed)) ==
                                               std::vector<std::string>{BoardCanvas::fileName("Prints")});

    {
        // Merges three things into a canvas that already holds a note 100 wide. The note "b" gets
        // the id of the note already there, so it must be given a new one, and the arrow made
        // after that holds the clashing id and has to follow the change.
        BoardCanvas canvas;
        canvas.board = "Merge";
        Thing g = BoardCanvas::noteThing("gold", "", {0, 0, 100, 100});
        canvas.things = {g};
        Thing b = BoardCanvas::noteThing("blue", "", {0, 0, 100, 100});
        b.fields.set("id", text(BoardCanvas::thingID(g)));
        Thing a = BoardCanvas::arrowThing(Thing::End::thing(BoardCanvas::thingID(b)), Thing::End::point({300, 50}));
        Thing p = BoardCanvas::penThing({{0, 0}, {50, 20}}, "marker");
        // The note comes first in the appended list, so it ends up at index 1, which the check
        // below relies on.
        canvas.appendThings({b, a, p});
        const Thing* arrow = firstOfKind(canvas.things, "arrow");
        bool ok = false;
        if (arrow && canvas.things.size() >= 2) {
            auto from = BoardCanvas::fromEnd(*arrow);
            auto to = BoardCanvas::toEnd(*arrow);
            const std::string second = BoardCanvas::thingID(canvas.things[1]);
            // The held end must name the second note's new id, which must differ from the first
            // note's. The loose end began at x 300 and must now lie farther right, moved along
            // with the note.
            ok = from && from->thingID() && *from->thingID() == second &&
                 second != BoardCanvas::thingID(canvas.things[0]) && to && to->freePoint() && to->freePoint()->x > 300;
        }
        check("canvas: merged arrows hold their thing under its new id, loose ends move along", ok);
        const Thing* pen = firstOfKind(canvas.things, "pen");
        bool penOk = false;
        if (pen) {
            auto points = BoardCanvas::penPoints(*pen);
            auto frame = BoardCanvas::frameOfThing(*pen);
            // The line's first point is also its leftmost, so the frame must start at the same x.
            // That shows points and frame moved together, past the 100 taken up by the first note.
            penOk = !points.empty() && points[0].x > 100 && frame && frame->x == points[0].x;
        }
        check("canvas: merged pen lines move with the rest", penOk);
    }

    removeCanvasFolder(library);
    removeCanvasFolder(renamed);
}

// Takes one library through a chain of steps, each starting from what the last one left: A becomes
// C, C is merged into B, B is deleted, restored, and deleted again for good. Changing or moving
// one step changes what the later checks find.
void canvasBoards() {
    const fs::path library = makeTempLibrary("canvas-board");
    writeCanvasLibrary(library, {canvasItem("a1", "A"), canvasItem("a2", "B")}, {"A", "B"});
    const Thing first = BoardCanvas::itemThing("a1", {0, 0, 240, 300});
    Thing second = BoardCanvas::itemThing("a2", {100, 50, 240, 200});
    second.fields.set("id", text(BoardCanvas::thingID(first))); // both canvases hold a thing of this id
    // The two canvases are given different views, so that after the merge the view tells whose
    // settings were kept.
    JSONObject canvasView;
    canvasView.set("view", text("canvas"));
    JSONObject gridView;
    gridView.set("view", text("grid"));
    saveCanvas(library, "A", {first}, canvasView);
    saveCanvas(library, "B", {second}, gridView);

    underLine(library, [](const LibraryStore& store) { store.renameBoard("C", "A", true); });
    {
        auto c = canvasOf(library, "C");
        check("canvas: a renamed board takes its canvas",
              c && BoardCanvas::fileMode(c->rest) == BoardCanvas::Mode::canvas &&
                  c->things == std::vector<Thing>{first});
    }
    check("canvas: the old name's file is gone", !somethingAt(BoardCanvas::fileURL(library, "A")));

    // The new name is one that already exists, so this rename joins the two boards. B's grid view
    // must win over the canvas view that came with C.
    underLine(library, [](const LibraryStore& store) { store.renameBoard("B", "C", true); });
    {
        auto b = canvasOf(library, "B");
        bool ok = false;
        if (b && b->things.size() == 2 && BoardCanvas::fileMode(b->rest) == BoardCanvas::Mode::grid) {
            std::vector<BoardCanvas::Rect> frames;
            for (const Thing& thing : b->things)
                if (auto frame = BoardCanvas::frameOfThing(thing)) frames.push_back(*frame);
            // With B's own picture first, at x 100 and 240 wide, the other must start at 340 + 240
            // = 580 or beyond, less half a point for rounding, and at the same height of 50. Both
            // pictures came with the same id, so one must have been given a new one.
            ok = frames.size() >= 2 && frames[1].x >= frames[0].maxX() + 240 - 0.5 && frames[1].y == frames[0].y &&
                 BoardCanvas::thingID(b->things[0]) != BoardCanvas::thingID(b->things[1]);
        }
        check("canvas: two boards made one put their canvases side by side", ok);
    }

    // Deleted boards' canvases are kept in this subfolder under their usual file names, which is
    // how a restore can find them.
    const fs::path removed = BoardCanvas::canvasFolder(library) / "removed";
    underLine(library, [](const LibraryStore& store) { store.deleteBoard(true, "B", false); });
    check("canvas: a deleted board's canvas is set aside",
          !somethingAt(BoardCanvas::fileURL(library, "B")) && somethingAt(removed / BoardCanvas::fileName("B")));

    underLine(library,
              [](const LibraryStore& store) { store.restoreBoard("B", std::nullopt, std::nullopt, std::nullopt, {}); });
    {
        auto b = canvasOf(library, "B");
        // Both things have to be there, so what comes back is the merged canvas and not one of the
        // two it was made from.
        check("canvas: Undo of a board delete brings its canvas back", b && b->things.size() == 2);
    }

    // The restore took the canvas back into use, so the board is deleted again to have something
    // set aside for the next step to drop.
    underLine(library, [](const LibraryStore& store) { store.deleteBoard(true, "B", false); });
    {
        // The line is held while the set-aside files are dropped, and released at the end of the
        // block before the check looks.
        LibraryLine::Guard line(library, LibraryLine::Scope::canvas);
        BoardCanvas::dropSetAside(library);
    }
    // The whole subfolder must be gone, not just the one file in it.
    check("canvas: opening the library again lets set-aside canvases go", !somethingAt(removed));

    removeCanvasFolder(library);
}

// Backs up one library, restores it into another, then changes the source and backs up again. The
// first backup's folder is used to the end: both restores read from it, and the last check expects
// the second run to have updated it.
void canvasBackup() {
    const fs::path source = makeTempLibrary("canvas-backup");
    const fs::path target = makeTempLibrary("canvas-restored");
    // The random part keeps runs from meeting in the same temporary folder. The backup place lies
    // inside this folder, so removing it at the end clears both.
    const fs::path out = Places::temporary() / ("roza-selftest-canvas-out-" + uuidString());
    const fs::path place = out / "iCloud";
    std::error_code ignored;
    fs::create_directories(place, ignored);
    writeCanvasLibrary(source, {canvasItem("p1", "Moodboard"), canvasItem("p2", "Moodboard")}, {"Moodboard"});
    // Gives each item a file of its own size and shade, from the values 3, 2, 0.2 and 4, 2, 0.5,
    // so the two pictures do not have the same content.
    for (int i = 0; i < 2; ++i) {
        const std::string name = i == 0 ? "p1" : "p2";
        try {
            writeReplacing(source / "files" / (name + ".png"), makeGreyPNG(i + 3, 2, 0.2 + 0.3 * i));
        } catch (const FileError&) {
            // the backup copies what is there
        }
    }
    JSONObject canvasView;
    canvasView.set("view", text("canvas"));
    std::vector<Thing> things{BoardCanvas::itemThing("p1", {10, 20, 240, 300}),
                              BoardCanvas::itemThing("p2", {400, 20, 120, 150})};
    saveCanvas(source, "Moodboard", things, canvasView);
    const std::string canvasName = BoardCanvas::fileName("Moodboard");

    // Turns an exception into none, so a failed run shows as a failed check and the scenario goes
    // on.
    auto backUp = [&]() -> std::optional<CloudBackup::Outcome> {
        const CancelFlag stop;
        try {
            return CloudBackup::backUp(source, place, CloudBackup::Keep::latest, "Test Mac", wallSeconds(),
                                       std::nullopt, stop);
        } catch (const std::exception&) {
            return std::nullopt;
        }
    };
    const std::optional<CloudBackup::Outcome> first = backUp();
    {
        const auto copied = first ? readFile(first->folder / "canvas" / canvasName) : std::nullopt;
        const auto own = readFile(BoardCanvas::fileURL(source, "Moodboard"));
        // Compares bytes, so the copy must be identical and not merely hold the same things.
        check("canvas: the cloud backup copies the canvases", copied && own && *copied == *own);
    }

    // Without a first backup there is nothing to restore and the target stays as it is, which the
    // checks after it report.
    auto restore = [&] {
        if (!first) return;
        try {
            CloudBackup::restore(first->folder, std::nullopt, target, {});
        } catch (const std::exception&) {
            // the checks read what came back
        }
    };
    restore();
    {
        const std::string label = "canvas: a restore puts the canvas back, pointed at the new pictures";
        const auto restored = canvasOf(target, "Moodboard");
        if (!restored) {
            check(label, false);
        } else {
            // Items are looked up by title because the title equals the old id and is the same on
            // both sides. The ids in the restored library may be new, and the canvas must point at
            // those.
            std::map<std::string, std::string> idOfTitle;
            const LibraryReading reading(target);
            for (const LibraryItem& item : reading.manifest().items) idOfTitle[item.title] = item.id;
            std::map<std::string, BoardCanvas::Rect> frameOfItem;
            // Gathers frames by the item each thing holds. Things that hold no item, or have no
            // frame, are skipped.
            for (const Thing& thing : restored->things)
                if (auto item = BoardCanvas::itemOfThing(thing))
                    if (auto frame = BoardCanvas::frameOfThing(thing)) frameOfItem[*item] = *frame;
            // False when the title is unknown, when its item has no place on the canvas, or when
            // the frame differs at all from the one saved in the source.
            auto placedAt = [&](const std::string& title, const BoardCanvas::Rect& expected) {
                const auto id = idOfTitle.find(title);
                if (id == idOfTitle.end()) return false;
                const auto frame = frameOfItem.find(id->second);
                return frame != frameOfItem.end() && frame->second == expected;
            };
            check(label, BoardCanvas::fileMode(restored->rest) == BoardCanvas::Mode::canvas &&
                             placedAt("p1", {10, 20, 240, 300}) && placedAt("p2", {400, 20, 120, 150}));
        }
    }

    // Restores into the library that already holds the first result, so both pictures are there
    // and have places. The canvas must still hold two things, not four.
    restore();
    {
        const std::string label = "canvas: restoring the same backup twice adds no second place for a picture";
        const auto again = canvasOf(target, "Moodboard");
        check(label, again && again->things.size() == 2);
    }

    // Taken before the move, as the signature is worked out from what the library holds at the
    // time of the call.
    const std::string before = CloudBackup::librarySignature(source);
    // Only x really changes, from 10 to 99. The other three are set to the values they had, so the
    // new signature has to come from this single move.
    things.front().fields.set("x", BoardCanvas::roundedValue(99));
    things.front().fields.set("y", BoardCanvas::roundedValue(20));
    things.front().fields.set("w", BoardCanvas::roundedValue(240));
    things.front().fields.set("h", BoardCanvas::roundedValue(300));
    saveCanvas(source, "Moodboard", things, canvasView);
    check("canvas: moving a picture counts as a change to back up", CloudBackup::librarySignature(source) != before);

    // An error here is not looked at. If the file stayed, the next backup would copy it again and
    // the check below would fail.
    fs::remove(BoardCanvas::fileURL(source, "Moodboard"), ignored);
    const std::optional<CloudBackup::Outcome> second = backUp();
    // The canvas is gone from a backup that is still there: a run that took the whole folder away
    // would leave no canvas either.
    check("canvas: a canvas gone from the library goes from the backup",
          first && second && second->folder == first->folder && somethingAt(first->folder / "library.json") &&
              !somethingAt(first->folder / "canvas" / canvasName));

    removeCanvasFolder(source);
    removeCanvasFolder(target);
    removeCanvasFolder(out);
}

// Runs the scenarios one after another. The first three make and remove their own temporary
// libraries, so none of them depends on what another left.
void canvas() {
    canvasFile();
    canvasBoards();
    canvasBackup();
    canvasCamera();
}

} // namespace roza::SelfTest
