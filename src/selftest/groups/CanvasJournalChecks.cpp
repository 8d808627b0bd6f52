// The "canvas-journal" group: every save of a board's canvas recorded as changes in the library
// journal, and canvases that were there before the journal knew them, that are still in the cloud or
// whose files are gone taken as found or held instead of recorded as deletes or made twice. Each
// first-launch scenario runs on a throw-away library of its own; the journal is read back through
// the replay's readers.

#include "base/Files.h"
#include "base/JSONParser.h"
#include "base/SerialQueue.h"
#include "base/Text.h"
#include "boards/BoardCanvas.h"
#include "boards/CanvasJournal.h"
#include "boards/CanvasViews.h"
#include "desktop/RunEnd.h"
#include "library/JournalBases.h"
#include "library/JournalBook.h"
#include "library/JournalReading.h"
#include "library/JournalTurn.h"
#include "library/LibraryItem.h"
#include "library/LibraryLine.h"
#include "library/LibraryStore.h"
#include "library/NameIds.h"
#include "library/ReadMemory.h"
#include "library/SyncIdentity.h"
#include "selftest/Fixtures.h"
#include "selftest/Groups.h"
#include "selftest/SelfTest.h"
#include "sync/JournalReplay.h"
#include "sync/SyncReplica.h"
#include "UI/Canvas/BoardCanvasModel.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace roza::SelfTest {

namespace {

namespace fs = std::filesystem;
using Thing = BoardCanvas::Thing;
using Rect = BoardCanvas::Rect;

// Gives the lower-case words of JSON as well as of the printed lines: picture() splices the result
// in as the value of "deleted", so another spelling would make the items unparseable.
std::string flag(bool value) { return value ? "true" : "false"; }

// "library.json" with these items (compact JSON objects) and boards, and no tags.
void writeLibraryJSON(const fs::path& library, const std::vector<std::string>& items,
                      const std::vector<std::string>& boards) {
    // The text is spliced together with no escaping, so board names must hold no quote or
    // backslash and the items must already be valid JSON. Boards "Board" and "Other" give
    // "folders":["Board","Other"], and an empty list gives [].
    std::string list = R"({"version":1,"items":[)";
    for (std::size_t at = 0; at < items.size(); ++at) list += (at ? "," : "") + items[at];
    list += R"(],"tags":[],"folders":[)";
    for (std::size_t at = 0; at < boards.size(); ++at) list += std::string(at ? "," : "") + "\"" + boards[at] + "\"";
    writeInPlace(library / "library.json", list + "]}");
}

Thing note(std::string_view text, const Rect& frame = {}) { return BoardCanvas::noteThing("gold", text, frame); }

// A board's canvas file written as found on disk, not journalled.
void writeCanvas(const fs::path& library, std::string_view board, const std::vector<Thing>& things) {
    std::error_code ignored;
    // A fresh library may have no canvas folder yet. With the error code, a folder that is already
    // there is no failure, and one that can't be made shows up in the checks that follow.
    fs::create_directories(BoardCanvas::canvasFolder(library), ignored);
    writeInPlace(BoardCanvas::fileURL(library, board), BoardCanvas::jsonObject(board, things, {}));
}

// The empty file that stands for a canvas still in the cloud.
fs::path placeholderOf(const fs::path& library, std::string_view board) {
    // iCloud Drive stands in for a file it has not downloaded with a leading dot and a trailing
    // ".icloud", so the canvas file X is represented by ".X.icloud" in the same folder.
    return BoardCanvas::canvasFolder(library) / ("." + BoardCanvas::fileName(board) + ".icloud");
}

std::unique_ptr<BoardCanvasModel> openModel(const std::string& board, const fs::path& library) {
    return std::make_unique<BoardCanvasModel>(board, library, true);
}

// Asks for the cached identity, so an open check or SyncIdentity::ofLibrary has to come first
// after the caches were forgotten. Without an identity the answer is "-", which lets callers build
// a path or compare without testing for none.
std::string identityMac(const fs::path& library) {
    auto identity = SyncIdentity::cached(library);
    return identity ? identity->mac : "-";
}

// Reads the journal again at each call, so a result is a snapshot: callers ask again after a save
// or an open check. Changes whose target is a board or anything other than a single thing are left
// out.
std::vector<SyncChange> thingChanges(const fs::path& library) {
    std::vector<SyncChange> out;
    for (SyncChange& change : JournalReplay::readJournal(library))
        if (change.target.kind == SyncTarget::Kind::thing) out.push_back(std::move(change));
    return out;
}

// A missing catalogue and a board without an id both give "-", so a key such as "-/t1" can be
// built without a test at each call site.
std::string idOr(const std::optional<NameIds::Catalogue>& ids, const std::string& board) {
    if (!ids) return "-";
    auto found = ids->boards.find(board);
    return found == ids->boards.end() ? "-" : found->second;
}

// The thing creates recorded on one board.
std::size_t boardCreates(const std::string& board, const fs::path& library,
                         const std::optional<NameIds::Catalogue>& ids) {
    // A thing's target id is the board's id, a slash and the thing's key. The slash belongs to the
    // prefix: without it the id "b1" would also count the creates of a board "b12".
    const std::string prefix = idOr(ids, board) + "/";
    std::size_t count = 0;
    for (const SyncChange& change : thingChanges(library))
        if (change.target.id.starts_with(prefix) && std::holds_alternative<SyncOp::Create>(change.op.value)) ++count;
    return count;
}

bool isFile(const fs::path& path) {
    // An error while looking reads as "not there", because exists returns false when it sets the
    // error code.
    std::error_code ignored;
    return fs::exists(path, ignored);
}

// A: canvases already in the folder before the first launch, one of them opened and saved before
// the journal of the library was prepared.
fs::path firstLaunch() {
    const fs::path library = makeTempLibrary("canvas-journal-first");
    writeLibraryJSON(library, {}, {"Board", "Other"});
    // Both canvases are on disk before the library gets an identity, so the journal cannot have a
    // record of their notes. Anything it says about them later would be a create made by mistake.
    for (const char* board : {"Board", "Other"}) writeCanvas(library, board, {note("Was there")});
    (void)SyncIdentity::ofLibrary(library, true);
    // The identity was just made; now the boards get their ids, with the library line held around
    // the refresh. This is done by hand because openCheck, which prepares the journal too, must
    // not have run yet.
    LibraryLine::hold(library);
    NameIds::refresh(library);
    LibraryLine::release();
    // "Board" is opened and saved before the open check and "Other" is first met by it, so both
    // orders are covered. The model changed nothing, and its save must not turn the note it found
    // into a create.
    auto model = openModel("Board", library);
    model->saveNow(true);
    openCheck(library);
    check("canvas journal: on the first launch, canvases already there are taken as found, whichever opens first",
          thingChanges(library).empty());
    return library;
}

// B: the first check while the library's list is cut short or blank.
fs::path unreadList() {
    // The scenario before ran in the same process, so what it left in memory is dropped to make
    // this a true first launch.
    forgetCaches();
    const fs::path library = makeTempLibrary("canvas-journal-unread");
    writeLibraryJSON(library, {}, {"Board"});
    writeCanvas(library, "Board", {note("Was there")});
    // Kept for two uses: its first half is the cut-short variant, and the whole text is put back
    // once the waiting has been tested.
    const std::string whole = readFile(library / "library.json").value_or("");
    bool passed = true;
    for (const std::string& variant : {whole.substr(0, whole.size() / 2), std::string()}) {
        const fs::path sync = SyncIdentity::syncFolder(library);
        // Without the journal and the ids file, the second variant starts from a first check too,
        // instead of finding what the first variant's successful check left behind.
        removeQuietly(sync / "journal");
        removeQuietly(sync / "ids.json");
        forgetCaches();
        writeInPlace(library / "library.json", variant);
        openCheck(library);
        // The key can be read only after the open check, since the caches were forgotten just
        // above. Removing that machine's bases and checking again then tests the wait a second
        // time, with the identity already known.
        const std::string key = identityMac(library);
        removeQuietly(CanvasJournal::basesFolder(key));
        openCheck(library);
        // Waiting means three things at once: the library has its identity, the canvas bases have
        // not begun, and no ids file was written from a list that could not be read.
        const bool waited =
            SyncIdentity::cached(library).has_value() && !CanvasJournal::hasBegun(key) && !isFile(sync / "ids.json");
        writeInPlace(library / "library.json", whole);
        // Forgetting the caches makes the next check read the mended list from disk. That check
        // must begin the bases and still record no create for the note that was there all along.
        forgetCaches();
        openCheck(library);
        const std::size_t made = thingChanges(library).size();
        // A failing variant is printed and the loop goes on, so one run shows whether the cut
        // list, the blank one or both went wrong.
        if (made != 0 || !waited || !CanvasJournal::hasBegun(key)) {
            RunEnd::say("  canvas journal: list " + std::to_string(variant.size()) + " bytes: waited " + flag(waited) +
                        ", create " + std::to_string(made));
            passed = false;
        }
    }
    check("canvas journal: a first check while the library's list won't read (cut short or blank) waits, and "
          "canvases are still taken as found after",
          passed);
    return library;
}

// C: a canvas that is only in the cloud at the first check, through a move and until it lands.
std::pair<fs::path, fs::path> cloudyCanvas() {
    forgetCaches();
    const fs::path library = makeTempLibrary("canvas-journal-cloudy");
    writeLibraryJSON(library, {}, {"Board", "Local", "New"});
    std::error_code ignored;
    fs::create_directories(BoardCanvas::canvasFolder(library), ignored);
    // The three boards start in three states: "Board" has a placeholder and no canvas file,
    // "Local" has a real file, and "New" has neither.
    writeInPlace(placeholderOf(library, "Board"), "");
    writeCanvas(library, "Local", {note("Here")});
    openCheck(library);
    const std::string key = identityMac(library);
    const auto ids = NameIds::read(library);
    const std::string cloudId = idOr(ids, "Board");
    const std::set<std::string> onlyCloud{cloudId};
    // The pending set must equal exactly the one id. "Local" was taken as found, and "New" has no
    // placeholder, so neither may be waiting, while the bases as a whole have begun.
    const bool firstCheck = CanvasJournal::hasBegun(key) && CanvasJournal::pendingBoards(key) == onlyCloud;

    const fs::path moved = makeTempLibrary("canvas-journal-cloudy-moved");
    // The unique path is wanted but not the folder: copying without an overwrite option reports an
    // error on meeting a file that is already there, so the copy gets an empty place.
    removeQuietly(moved);
    fs::copy(library, moved, fs::copy_options::recursive, ignored);
    // The identity is carried before the first open check at the new place. The pending board is
    // then looked up under the moved library's own machine id, which step 15 of the main sequence
    // expects to differ from the old one.
    Journal::carryIdentity(library, moved);
    openCheck(moved);
    const bool carried = CanvasJournal::pendingBoards(identityMac(moved)) == onlyCloud;

    // Back to the first library, as after a restart. "Board" is still in the cloud while "New"
    // gains a file and "Local" loses its own, to show that one waiting canvas does not stop the
    // others from being recorded.
    forgetCaches();
    openCheck(library);
    writeCanvas(library, "New", {note("One"), note("Two", {300, 0, 100, 100})});
    removeQuietly(BoardCanvas::fileURL(library, "Local"));
    forgetCaches();
    openCheck(library);
    // Maps a reason, such as "absent", to the set of thing keys held for it. A reason with nothing
    // held may have no entry, hence the test against end below.
    const auto held = JournalReplay::heldThings(library);
    const auto absent = held.find("absent");
    bool localHeld = false;
    if (absent != held.end())
        for (const std::string& thing : absent->second)
            localHeld = localHeld || thing.starts_with(idOr(ids, "Local") + "/");
    // The two notes on "New" were made after the first check, so they are true creates. The note
    // on "Local" must be held as absent because its file went while the board stayed in the list.
    const bool theirs = boardCreates("New", library, ids) == 2 && localHeld;

    // The download is played by swapping the placeholder for the real file. From then on the board
    // must leave the pending set and get a base of one thing, with no create recorded for the
    // note.
    removeQuietly(placeholderOf(library, "Board"));
    writeCanvas(library, "Board", {note("In the cloud")});
    forgetCaches();
    openCheck(library);
    const auto base = CanvasJournal::readBase(key, cloudId);
    const bool arrived = boardCreates("Board", library, ids) == 0 && CanvasJournal::pendingBoards(key).empty() &&
                         base && base->things.size() == 1;

    const bool passed = firstCheck && carried && theirs && arrived;
    check("canvas journal: a canvas still in the cloud at the first check never holds the rest back, and is taken as "
          "found when it comes",
          passed);
    if (!passed)
        RunEnd::say("  canvas journal: first check " + flag(firstCheck) + ", carried " + flag(carried) + ", theirs " +
                    flag(theirs) + ", arrived " + flag(arrived));
    return {library, moved};
}

// --- The main sequence: one library whose board "Board" is edited, written by others and reopened ---

// A picture item of the main sequence as it stands in "library.json".
std::string picture(const std::string& id, const std::string& board, bool deleted, int addedAt) {
    // The id serves as title and file name too, so "c0" gives "c0.png". Keep the spelling free of
    // spaces: step 18 picks items out by searching this text for "id":"leaving" and the like.
    return R"({"id":")" + id + R"(","kind":"image","title":")" + id + R"(","file":")" + id +
           R"(.png","size":"1 KB","bytes":0,"format":"PNG","source":"Paste","date":"Oct 8, 2026","addedAt":)" +
           std::to_string(addedAt) + R"(,"tags":[],"folder":")" + board + R"(","notes":[],"starred":false,"deleted":)" +
           flag(deleted) + R"(,"width":800,"height":1000})";
}

// State shared by the numbered steps, which run in order on one library. Steps lean on what
// earlier ones left: files, boards, journal records and notes. A new step therefore belongs at a
// point where its changes don't disturb the counts of the next ones.
struct Sequence {
    fs::path library;
    fs::path moved; // the library copied elsewhere, once it is
    // The items as handed to the models by arrivals(). "library.json" is written from this list
    // once, at the set-up; items added or dropped later change what the models are told and not
    // the file.
    std::vector<std::string> items;
    // The id of "Board" until step 29, which sets it to the id of "Typed". thingKey() and
    // boardChanges() follow it, so a step that works on another board builds its keys by hand.
    std::string boardId = "-";
    // Carries the journal's count of unrecorded changes across relaunch(), which resets it. The
    // last step compares this total plus the current count with the value noted at the set-up.
    std::int64_t unrecordedTotal = 0;
    std::int64_t unrecordedAtStart = 0;
    // Kept for the step near the end that expects 17 characters, a "t" and 16 more.
    std::string firstNoteId;                               // the note the edits began with
    std::vector<std::unique_ptr<BoardCanvasModel>> models; // open until the group ends

    LibraryStore store() const { return LibraryStore(library); }

    // Quitting the program and starting it again.
    void relaunch() {
        // This has to come before resetState, or failures counted so far would be lost to the last
        // step. Only memory is dropped: the files stay, open models keep their contents, and no
        // open check runs unless the step asks for one.
        unrecordedTotal += Journal::unrecordedCount();
        Journal::resetState();
        SyncIdentity::forgetCached();
        NameIds::forgetCached();
        CanvasViews::forgetAll();
        ReadMemory::shared().clear();
    }

    BoardCanvasModel& open(const std::string& board) {
        // Opening a board again adds a second model next to the first, as two open canvases would
        // be. The vector owns the models through pointers, so references given out earlier stay
        // valid when it grows.
        models.push_back(openModel(board, library));
        return *models.back();
    }

    void arrivals(BoardCanvasModel& model) const {
        // The whole list goes in each time, not just what is new: a picture whose item is missing
        // from it is let go by the canvas, which step 4 relies on. Items that don't parse or
        // decode are skipped.
        std::vector<LibraryItem> decoded;
        for (const std::string& text : items) {
            JSONParser parser;
            auto element = parser.parse(text);
            if (auto item = element ? LibraryItem::decode(*element) : std::nullopt) decoded.push_back(std::move(*item));
        }
        model.state().placeArrivals(decoded);
    }

    std::optional<BoardCanvas> readCanvas(const std::string& board) const {
        auto read = BoardCanvas::readFile(library, board);
        // Any outcome other than a readable canvas becomes none, and the steps that need the file
        // then either stop as a failed set-up or skip the change.
        if (read.kind != BoardCanvas::Read::Kind::canvas) return std::nullopt;
        return read.document;
    }

    // Another writer changing the canvas file, a little after the last time the models saw.
    void writeAsOther(const std::string& board, const std::vector<Thing>& things, const JSONObject& rest) const {
        // The pause keeps this write's time apart from the last one the models saw. The file is
        // written directly and not through BoardCanvas::save, so nothing is journalled for it
        // here, just as when another program writes it.
        sleepFor(10);
        writeInPlace(BoardCanvas::fileURL(library, board), BoardCanvas::jsonObject(board, things, rest));
    }

    std::vector<std::string> canvasLines() const {
        // Collects the ".jsonl" files that lie directly in a folder named "canvas", at any depth
        // below the journal. A directory walk has no fixed order, so the lines may be counted or
        // searched but say nothing of which came first.
        std::vector<fs::path> files;
        std::error_code error;
        for (fs::recursive_directory_iterator at(SyncIdentity::syncFolder(library) / "journal", error), end;
             !error && at != end; at.increment(error))
            if (at->path().extension() == ".jsonl" && at->path().parent_path().filename() == "canvas")
                files.push_back(at->path());
        std::vector<std::string> lines;
        for (const fs::path& file : files) {
            const std::string text = readFile(file).value_or("");
            for (std::string_view line : splitNonEmpty(text, '\n')) lines.emplace_back(line);
        }
        return lines;
    }
    std::size_t linesWith(std::string_view text) const {
        std::size_t count = 0;
        for (const std::string& line : canvasLines())
            if (line.find(text) != std::string::npos) ++count;
        return count;
    }
    // A save writes one line with this key, so the difference between two counts tells how many
    // saves were recorded, even when a save holds several changes. The search takes the compact
    // form, with no space at the colon.
    std::size_t savedLines() const { return linesWith("\"canvasSaved\":"); }

    std::vector<SyncChange> boardChanges() const {
        // Takes the thing changes of all boards, and beyond those the changes to the one board
        // named by boardId. Counts taken before and after a step must therefore not span edits to
        // other boards.
        std::vector<SyncChange> out;
        for (SyncChange& change : JournalReplay::readJournal(library))
            if (change.target.kind == SyncTarget::Kind::thing || change.target.id == boardId)
                out.push_back(std::move(change));
        return out;
    }
    std::vector<SyncChange> newSince(std::size_t count) const {
        // Relies on readJournal listing new records after old ones. With 12 changes noted before
        // and 14 now, the last two come back; if there is nothing beyond the count, the result is
        // empty.
        std::vector<SyncChange> all = boardChanges();
        return count < all.size() ? std::vector<SyncChange>(all.begin() + static_cast<std::ptrdiff_t>(count), all.end())
                                  : std::vector<SyncChange>();
    }

    bool replayMatches(const std::string& board) const {
        // Compares the board's canvas file with what the journal's records give when replayed. No
        // mismatch means they agree; otherwise the difference is printed, so a failed check says
        // where it went wrong.
        auto difference = JournalReplay::canvasMismatch(library, board, {});
        if (difference) RunEnd::say("  canvas journal: " + *difference);
        return !difference;
    }

    // The same form as the target id in the journal: board id, slash, thing id. It is right only
    // for things on the board that boardId names at the moment.
    std::string thingKey(const std::string& thing) const { return boardId + "/" + thing; }

    std::set<std::string> heldUnder(const std::string& reason) const {
        // The steps ask for three reasons: "auto" for a picture the canvas let go by itself,
        // "absent" for things gone from the file, and "overwritten" for another writer's things
        // that a save here wrote over.
        auto held = JournalReplay::heldThings(library);
        auto found = held.find(reason);
        return found == held.end() ? std::set<std::string>() : found->second;
    }

    // A set-up that failed: its line; the sequence stops there and the group removes its folders.
    bool setUpFailed(std::string_view label) const {
        // Reports the step as failed and returns false, so a step can write "return
        // run.setUpFailed(...)" and end the sequence in one statement.
        check(label, false);
        return false;
    }
};

template <class Op> std::size_t countOf(const std::vector<SyncChange>& records) {
    std::size_t count = 0;
    for (const SyncChange& change : records)
        if (std::holds_alternative<Op>(change.op.value)) ++count;
    return count;
}

void save(BoardCanvasModel& model) { model.saveNow(true); }

// A note added at (x, 0) on a model that placed the arrivals, saved, deleted and saved again.
std::string addAndDelete(const Sequence& run, BoardCanvasModel& model, double x) {
    run.arrivals(model);
    const std::string id = model.state().addNote({x, 0}).value_or("");
    // The save in between puts the note in the file and the journal, which gives the second save a
    // delete to record. The returned id is that of a note now gone, for steps that put it back.
    save(model);
    model.state().deleteThings({id});
    save(model);
    return id;
}

std::optional<std::size_t> indexWithId(const std::vector<Thing>& things, const std::string& id) {
    for (std::size_t at = 0; at < things.size(); ++at)
        if (BoardCanvas::thingID(things[at]) == id) return at;
    return std::nullopt;
}

// The set-up and the edits, other writers and opens; false after a set-up failure.
bool editsAndOpens(Sequence& run) {
    run.unrecordedTotal = 0;
    // Relaunching first moves the failures counted by earlier scenarios into the total. If they
    // left 2, the total becomes 2 and so does the starting value below, and the last step then
    // measures only what this sequence adds.
    run.relaunch();
    run.library = makeTempLibrary("canvas-journal");
    for (int n = 0; n < 4; ++n) run.items.push_back(picture("c" + std::to_string(n), "Board", false, n));
    writeLibraryJSON(run.library, run.items, {"Board", "Second"});
    openCheck(run.library);
    run.unrecordedAtStart = Journal::unrecordedCount() + run.unrecordedTotal;
    // Can be read only now, since the open check just above is what gives the boards their ids.
    run.boardId = idOr(NameIds::read(run.library), "Board");
    BoardCanvasModel& model = run.open("Board");
    run.arrivals(model);
    save(model);

    // 1
    check("canvas journal: pictures placed on a board are recorded as they land, and replay to the file",
          countOf<SyncOp::Create>(run.boardChanges()) == 4 && run.savedLines() == 1 && run.replayMatches("Board"));

    // 2
    BoardCanvasState& state = model.state();
    // Filled in while the steps run. The lambdas capture them by reference and read them when
    // called, so "a note added" and "a box and words added" must stay ahead of the steps that use
    // their ids.
    std::string noteId, boxId, penId;
    const std::vector<std::pair<std::string, std::function<void()>>> steps = {
        {"a note added",
         [&] {
             noteId = state.addNote({900, 100}).value_or("");
             run.firstNoteId = noteId;
         }},
        {"a box and words added",
         [&] {
             boxId = state.addThing(BoardCanvas::shapeThing("box", "", {900, 400, 120, 80}), "Add Box").value_or("");
             state.addText(BoardCanvasState::TextSize::small, {900, 600});
         }},
        {"a pen line drawn",
         [&] {
             penId =
                 state.addThing(BoardCanvas::penThing({{0, 900}, {40, 930}, {90, 905}}, "marker"), "Draw").value_or("");
         }},
        {"words typed on the note", [&] { state.setText(noteId, "Warmer", state.things()); }},
        {"the note recoloured", [&] { model.setNoteColor({noteId}, BoardCanvasState::NoteColor::blue); }},
        {"the note sent to the back", [&] { state.reorder({noteId}, false); }},
        {"the note duplicated", [&] { state.insertCopies(state.thingsForCopy({noteId}), "Duplicate", 24, 24); }},
        {"the box deleted", [&] { state.deleteThings({boxId}); }},
        {"Undo", [&] { state.undo(); }},
        {"Redo", [&] { state.redo(); }},
    };
    // Only the first failing step is named, because a wrong record makes the later replays differ
    // too. The remaining steps still run, since the parts below need the note and the pen line.
    std::optional<std::string> firstToDiffer;
    for (const auto& [name, step] : steps) {
        const std::size_t before = run.savedLines();
        step();
        save(model);
        // Exactly one more line is asked for: none would mean the edit was not recorded, and two
        // that one edit was recorded twice. Undo brings the deleted box back and Redo removes it
        // again, so those count as edits as well.
        const bool recorded = run.savedLines() == before + 1;
        if (!firstToDiffer && !(recorded && run.replayMatches("Board"))) firstToDiffer = name;
    }
    check("canvas journal: adds, words, colour, order, duplicate, remove, Undo and Redo each record once and replay "
          "to the file",
          !firstToDiffer);
    if (firstToDiffer) RunEnd::say("  canvas journal: first to differ: " + *firstToDiffer);

    // 3
    {
        const std::size_t count = run.boardChanges().size();
        std::vector<std::size_t> indices;
        // Looks up where the two things stand in the list now, because the reordering, the copies
        // and the deletes above have shifted the positions. An id that is not placed is left out,
        // and the check below then finds too few records.
        for (const std::string& id : {noteId, penId})
            if (auto found = state.placedBy().find(id); found != state.placedBy().end())
                indices.push_back(found->second);
        const ThingList before = state.things();
        state.moveThings(indices, 33, -7);
        state.recordStep(before, "Move");
        save(model);
        const auto records = run.newSince(count);
        std::set<std::string> fields;
        // Two things moved by 33 and -7 must give four records, an x and a y for each. For the pen
        // line this means that its points are not recorded anew when it is moved as a whole.
        for (const SyncChange& change : records)
            if (const auto* set = std::get_if<SyncOp::Set>(&change.op.value)) fields.insert(set->field);
        check("canvas journal: moving a note and a pen line records only where they are",
              fields == std::set<std::string>{"x", "y"} && records.size() == 4 && run.replayMatches("Board"));
    }

    // 4
    {
        // Drops c3 from the list, so the canvas is told of c0, c1 and c2 and lets the fourth
        // picture go. The removes are counted first because the edits above have already recorded
        // some of their own.
        run.items.pop_back();
        const std::size_t before = countOf<SyncOp::Remove>(run.boardChanges());
        run.arrivals(model);
        save(model);
        check("canvas journal: a picture the canvas lets go of because it left the library is held, never a delete",
              run.heldUnder("auto").size() == 1 && countOf<SyncOp::Remove>(run.boardChanges()) == before &&
                  run.replayMatches("Board"));
    }

    // 5
    {
        // The other writer adds a pink note, changes words and takes the first thing away, all in
        // the file. The open model does not read it again, so its next save meets a file it has
        // not seen.
        auto canvas = run.readCanvas("Board");
        if (!canvas) return run.setUpFailed("canvas journal: another writer's change");
        const Thing theirs = BoardCanvas::noteThing("pink", "Theirs", {-500, 0, 100, 100});
        canvas->things.push_back(theirs);
        if (auto at = indexWithId(canvas->things, noteId))
            canvas->things[*at].fields.set("text", JSONValue::string("Changed elsewhere"));
        std::string taken = "-";
        if (!canvas->things.empty()) {
            taken = BoardCanvas::thingID(canvas->things.front());
            canvas->things.erase(canvas->things.begin());
        }
        run.writeAsOther("Board", canvas->things, canvas->rest);
        // Counted after the outside write but before the save, so the records that follow hold
        // both the other writer's changes and this save's. None of them may be a remove, though a
        // thing is missing from the file.
        const std::size_t count = run.boardChanges().size();
        state.addNote({1200, 100});
        save(model);
        // Holds the keys of all reasons, not just of "absent". The thing taken away must be under
        // "absent", and the pink note, which this save wrote over without having read it, under
        // "overwritten".
        const auto absent = JournalReplay::heldThings(run.library);
        const auto gone = absent.find("absent");
        const auto over = absent.find("overwritten");
        check("canvas journal: another writer's change is recorded first as theirs, then this save's, with no delete",
              countOf<SyncOp::Remove>(run.newSince(count)) == 0 && gone != absent.end() &&
                  gone->second.count(run.thingKey(taken)) && over != absent.end() &&
                  over->second.count(run.thingKey(BoardCanvas::thingID(theirs))) && run.replayMatches("Board"));
    }

    // 6
    {
        // A second model of the same board, opened while the first is still there. Reload and save
        // together may add one line: the reload takes in the changed words, and the save after it
        // has nothing of its own to record.
        BoardCanvasModel& second = run.open("Board");
        auto canvas = run.readCanvas("Board");
        if (!canvas) return run.setUpFailed("canvas journal: a reload");
        if (auto at = indexWithId(canvas->things, noteId))
            canvas->things[*at].fields.set("text", JSONValue::string("Reloaded"));
        run.writeAsOther("Board", canvas->things, canvas->rest);
        const std::size_t before = run.savedLines();
        second.reloadFromDisk();
        save(second);
        check("canvas journal: a canvas reloaded after another writer's change records it as theirs",
              run.savedLines() == before + 1 && run.replayMatches("Board"));
    }

    // 7
    {
        // The program is not running when the file changes, so the difference can be found only by
        // the open check. The second relaunch proves that the check also kept what it found: the
        // count must still be one above the start.
        run.relaunch();
        auto canvas = run.readCanvas("Board");
        if (!canvas) return run.setUpFailed("canvas journal: at open");
        canvas->things.push_back(note("While closed", {-900, 0, 50, 50}));
        run.writeAsOther("Board", canvas->things, canvas->rest);
        const std::size_t before = run.savedLines();
        openCheck(run.library);
        const bool firstOpen = run.savedLines() == before + 1 && run.replayMatches("Board");
        run.relaunch();
        openCheck(run.library);
        check("canvas journal: a canvas changed while Roza was closed is recorded at the next open, once",
              firstOpen && run.savedLines() == before + 1);
    }

    // 8
    {
        // "Second" is renamed to the name of an existing board, which makes the two one. Its note
        // must then be among the records of "Board", or replaying them would not give back the
        // merged file.
        BoardCanvasModel& third = run.open("Second");
        third.state().addNote({0, 0});
        save(third);
        try {
            run.store().renameBoardUnderLine(true, "Second", "Board");
        } catch (...) {
            // a rename that failed shows in the replay below
        }
        check("canvas journal: two boards made one record what came across on the board that stays",
              run.replayMatches("Board"));
    }

    // 9
    {
        // No open check follows this relaunch, so the identity is not in memory when the model
        // saves. The canvas file is written, the save is counted as not journalled and no line
        // appears; the open check afterwards finds the note in the file.
        run.relaunch();
        BoardCanvasModel& fourth = run.open("Board");
        fourth.state().addNote({0, -400});
        const std::int64_t unrecorded = CanvasJournal::unjournalledSaves();
        const std::size_t before = run.savedLines();
        save(fourth);
        const bool left = CanvasJournal::unjournalledSaves() == unrecorded + 1 && run.savedLines() == before;
        openCheck(run.library);
        check("canvas journal: a canvas saved before the library's identity is ready is recorded at the next open",
              left && run.replayMatches("Board"));
    }
    return true;
}

bool hasOp(const std::vector<SyncChange>& records, const std::string& key, std::string_view op) {
    for (const SyncChange& change : records)
        if (change.target.kind == SyncTarget::Kind::thing && change.target.id == key && change.op.caseName() == op)
            return true;
    return false;
}

std::size_t removesOf(const std::vector<SyncChange>& records, const std::string& key) {
    // A count and not a yes or no, because several steps must tell one recorded delete from the
    // same delete recorded twice.
    std::size_t count = 0;
    for (const SyncChange& change : records)
        if (change.target.kind == SyncTarget::Kind::thing && change.target.id == key &&
            std::holds_alternative<SyncOp::Remove>(change.op.value))
            ++count;
    return count;
}

// Moves one thing by 10 across, leaving the move as the newest undo step.
void moveNoteBy10(BoardCanvasModel& model, const std::string& id) {
    BoardCanvasState& state = model.state();
    auto found = state.placedBy().find(id);
    if (found == state.placedBy().end()) return;
    // The list as it was before the move becomes the Undo step. Nothing is saved here, so the
    // caller can let pictures land between the move and its save. A thing that is not placed
    // leaves the model unchanged.
    const ThingList before = state.things();
    state.moveThings({found->second}, 10, 0);
    state.recordStep(before, "Move");
}

std::optional<std::set<std::string>> baseNames(const std::string& mac) {
    std::error_code error;
    fs::directory_iterator at(CanvasJournal::basesFolder(mac), error);
    // A folder that can't be opened gives none, which differs from an empty folder. Names with a
    // leading dot, such as the ".begun" marker, are no bases and are skipped.
    if (error) return std::nullopt;
    std::set<std::string> names;
    for (const fs::directory_iterator end; !error && at != end; at.increment(error))
        if (!at->path().filename().string().starts_with(".")) names.insert(at->path().filename().string());
    return names;
}

// The "item" of every picture thing of the model.
std::vector<std::string> pictureItems(const BoardCanvasModel& model) {
    // Reads the model's memory and not the file, so it shows what Undo and Redo did to the canvas
    // itself. Things that stand for no item, such as notes, are passed over.
    std::vector<std::string> out;
    for (const SharedThing& thing : model.state().things())
        if (auto item = BoardCanvas::itemOfThing(*thing)) out.push_back(*item);
    return out;
}

void addBoard(const Sequence& run, const std::string& name) {
    try {
        run.store().addBoard(true, name, std::nullopt);
    } catch (...) {
        // a board that was not added fails the checks that use it
    }
}

// Deletes, missing canvas files, moves and Undo; false after a set-up failure.
bool deletesAndMoves(Sequence& run) {
    // 10
    {
        run.relaunch();
        openCheck(run.library);
        auto canvas = run.readCanvas("Board");
        if (!canvas) return run.setUpFailed("canvas journal: a delete after another writer's add");
        // The note is in the file before the model opens, so the person has seen it. That is the
        // difference from a note written over unread: this delete must be recorded as a remove and
        // not as held.
        const Thing added = note("Added elsewhere", {0, -900, 80, 80});
        canvas->things.push_back(added);
        run.writeAsOther("Board", canvas->things, canvas->rest);
        BoardCanvasModel& model = run.open("Board");
        run.arrivals(model);
        save(model);
        model.state().deleteThings({BoardCanvas::thingID(added)});
        save(model);
        check("canvas journal: a note another writer added, deleted by the person here, is recorded as a delete",
              hasOp(run.boardChanges(), run.thingKey(BoardCanvas::thingID(added)), "remove") &&
                  run.replayMatches("Board"));
    }

    // 11
    addBoard(run, "Third");
    BoardCanvasModel& sixth = run.open("Third");
    const std::string third = sixth.state().addNote({0, 0}).value_or("");
    save(sixth);
    // boardId still names "Board", so the key of this note is put together from the id of "Third".
    // It stays in use through step 12, where the same thing comes back.
    const std::string thirdId = idOr(NameIds::read(run.library), "Third");
    const std::string thirdKey = thirdId + "/" + third;
    // The file vanishes without the board being deleted. That does not prove that someone deleted
    // the note, so the open check must hold it as absent and record no remove.
    removeQuietly(BoardCanvas::fileURL(run.library, "Third"));
    run.relaunch();
    openCheck(run.library);
    check("canvas journal: a canvas file gone while its board stays holds its things, never deletes them",
          run.heldUnder("absent").count(thirdKey) && !hasOp(run.boardChanges(), thirdKey, "remove"));

    // 12
    {
        // A new thing is given the old id, so it has the key that is being held as absent. The
        // journal must answer with a restore on that key, and the replay must give back the blank
        // words of the new version.
        Thing back = note("");
        back.fields.set("id", JSONValue::string(third));
        writeInPlace(BoardCanvas::fileURL(run.library, "Third"), BoardCanvas::jsonObject("Third", {back}, {}));
        run.relaunch();
        openCheck(run.library);
        check("canvas journal: a canvas file that comes back brings its things back, restored",
              run.replayMatches("Third") && hasOp(run.boardChanges(), thirdKey, "restore"));
    }

    // 13
    {
        // Takes the number held as absent, with a missing entry as 0. The placeholder stands in
        // for the removed file, so the number must be the same before and after the open check.
        const auto absentCount = [&] {
            auto counts = JournalReplay::heldCounts(run.library);
            auto found = counts.find("absent");
            return found == counts.end() ? std::int64_t{0} : found->second;
        };
        const std::int64_t before = absentCount();
        removeQuietly(BoardCanvas::fileURL(run.library, "Third"));
        writeInPlace(placeholderOf(run.library, "Third"), "");
        run.relaunch();
        openCheck(run.library);
        check("canvas journal: a canvas still in the cloud is never taken for one gone", absentCount() == before);
    }

    // 14
    {
        BoardCanvasModel& model = run.open("Board");
        run.arrivals(model);
        const std::string doomed = model.state().addNote({3000, 0}).value_or("");
        save(model);
        model.state().deleteThings({doomed});
        // While the library is marked as moved, the save does not go through, so the delete exists
        // in the model alone. After the mark is cleared, the save made for an unrelated note has
        // to carry that delete along.
        LibraryLine::markMoved(run.library);
        save(model);
        LibraryLine::clearMoved(run.library);
        model.state().addNote({3200, 0});
        save(model);
        check("canvas journal: a delete whose save failed is recorded as a delete by the next save",
              hasOp(run.boardChanges(), run.thingKey(doomed), "remove") && run.replayMatches("Board"));
    }

    // 15
    {
        addBoard(run, "Fourth");
        // Written to the file directly, so the old place has no record or base for this canvas
        // when the folder is copied. It is the one thing that the new place has to record by
        // itself.
        writeInPlace(BoardCanvas::fileURL(run.library, "Fourth"),
                     BoardCanvas::jsonObject("Fourth", {note("Made elsewhere")}, {}));
        run.moved = makeTempLibrary("canvas-journal-moved");
        removeQuietly(run.moved);
        std::error_code ignored;
        fs::copy(run.library, run.moved, fs::copy_options::recursive, ignored);
        // Both machine ids are needed: the bases of the old place are listed under this one and
        // compared with those kept under the new one, which must be a different id.
        const std::string oldMac = identityMac(run.library);
        Journal::carryIdentity(run.library, run.moved);
        openCheck(run.moved);
        const std::string newMac = identityMac(run.moved);
        const std::string fourthId = idOr(NameIds::read(run.moved), "Fourth");
        const std::string fourthPrefix = fourthId + "/";
        // The copied journal still holds the records made at the old place, under the old machine
        // id. Filtering by the new id leaves what was recorded after the move.
        std::vector<SyncChange> mine;
        for (SyncChange& change : JournalReplay::readJournal(run.moved))
            if (change.id.mac == newMac && change.target.kind == SyncTarget::Kind::thing)
                mine.push_back(std::move(change));
        // Starts from "there is at least one record", since the loop alone would pass on an empty
        // list and hide that the canvas on "Fourth" was not recorded.
        bool onlyFourth = !mine.empty();
        for (const SyncChange& change : mine) onlyFourth = onlyFourth && change.target.id.starts_with(fourthPrefix);
        const auto newNames = baseNames(newMac);
        // Every base of the old place comes along; the canvas made just before the move gets its own
        // when it is recorded at the new place.
        auto carried = baseNames(oldMac);
        if (carried) carried->insert(fourthId + ".json");
        check("canvas journal: a moved library carries each canvas's base, and records nothing again but a canvas "
              "made elsewhere just before",
              newMac != oldMac && newNames && carried && *newNames == *carried && CanvasJournal::hasBegun(newMac) &&
                  onlyFourth);
    }

    // 16
    {
        BoardCanvasModel& model = run.open("Board");
        run.arrivals(model);
        const std::string moving = model.state().addNote({4000, 0}).value_or("");
        save(model);
        const std::size_t count = run.boardChanges().size();
        // The move's Undo step holds a list from before the picture "late" arrived. Undo must take
        // back the 10 points of the move without going back to a canvas that lacks the picture.
        moveNoteBy10(model, moving);
        run.items.push_back(picture("late", "Board", false, 500));
        run.arrivals(model);
        save(model);
        model.state().undo();
        save(model);
        const auto items = pictureItems(model);
        check("canvas journal: Undo after a picture landed keeps the picture, and records no delete",
              countOf<SyncOp::Remove>(run.newSince(count)) == 0 &&
                  std::find(items.begin(), items.end(), "late") != items.end() && run.replayMatches("Board"));
    }

    // 17
    {
        BoardCanvasModel& model = run.open("Board");
        // The delete is recorded once here. The note is then put back in the file under the same
        // id, and the open model, which has not read that, writes over it with its next save. The
        // count of removes must stay at one.
        const std::string putBack = addAndDelete(run, model, 4400);
        auto canvas = run.readCanvas("Board");
        if (!canvas) return run.setUpFailed("canvas journal: put back");
        Thing back = note("", {4400, 0, 100, 100});
        back.fields.set("id", JSONValue::string(putBack));
        canvas->things.push_back(back);
        run.writeAsOther("Board", canvas->things, canvas->rest);
        model.state().addNote({4800, 0});
        save(model);
        check("canvas journal: a deleted note another writer put back, written over here, is held, not deleted again",
              removesOf(run.boardChanges(), run.thingKey(putBack)) == 1 &&
                  run.heldUnder("overwritten").count(run.thingKey(putBack)));
    }

    // 18
    {
        BoardCanvasModel& model = run.open("Board");
        run.items.push_back(picture("leaving", "Board", false, 700));
        run.arrivals(model);
        const std::string undone = model.state().addNote({5000, 0}).value_or("");
        save(model);
        // The journal names a picture by the id of its thing, not by the item's id, so it has to
        // be looked up while the picture is still on the canvas.
        std::string leavingThing = "-";
        for (const SharedThing& thing : model.state().things())
            if (BoardCanvas::itemOfThing(*thing) == std::optional<std::string>("leaving")) {
                leavingThing = BoardCanvas::thingID(*thing);
                break;
            }
        // The place of this Undo step matters. Its list holds "leaving" but not "binned" and
        // "elsewhere", which land afterwards, so a plain return to it would bring one picture back
        // wrongly and drop the other two.
        moveNoteBy10(model, undone);
        run.items.push_back(picture("binned", "Board", false, 701));
        run.items.push_back(picture("elsewhere", "Board", false, 702));
        run.arrivals(model);
        save(model);
        const std::size_t count = run.boardChanges().size();
        // Three fates in one go: "leaving" is dropped from the list, "binned" comes back marked as
        // deleted, and "elsewhere" now names the board "Third". Only the first has left the
        // library, so only that one may go from the canvas.
        std::vector<std::string> kept;
        for (const std::string& item : run.items)
            if (item.find(R"("id":"leaving")") == std::string::npos &&
                item.find(R"("id":"binned")") == std::string::npos &&
                item.find(R"("id":"elsewhere")") == std::string::npos)
                kept.push_back(item);
        kept.push_back(picture("binned", "Board", true, 701));
        kept.push_back(picture("elsewhere", "Third", false, 702));
        run.items = kept;
        run.arrivals(model);
        save(model);
        model.state().undo();
        save(model);
        model.state().redo();
        save(model);
        const auto records = run.newSince(count);
        const auto items = pictureItems(model);
        const auto holds = [&](const char* item) { return std::find(items.begin(), items.end(), item) != items.end(); };
        bool leavingTouched = false;
        for (const SyncChange& change : records)
            leavingTouched = leavingTouched || change.target.id == run.thingKey(leavingThing);
        check("canvas journal: Undo and Redo keep pictures whose items went to Trash or another board, and bring back "
              "none that left the library",
              countOf<SyncOp::Remove>(records) == 0 && countOf<SyncOp::Restore>(records) == 0 && holds("binned") &&
                  holds("elsewhere") && !holds("leaving") && !leavingTouched && run.replayMatches("Board"));
    }
    return true;
}

// --- Identity, put-back and lost bases ---

bool lineFor(const std::vector<std::string>& lines, std::string_view by, const std::string& board) {
    // Searches for "by" directly followed by "canvas" with the board's id, so it depends on the
    // order in which the journal writes these two keys. The board is given by id, not by name.
    const std::string text = R"("by":")" + std::string(by) + R"(","canvas":")" + board + "\"";
    for (const std::string& line : lines)
        if (line.find(text) != std::string::npos) return true;
    return false;
}

// Another writer putting a deleted note of "Board" back.
void putNoteBack(const Sequence& run, const std::string& id, double x) {
    const fs::path file = BoardCanvas::fileURL(run.library, "Board");
    // Does nothing when the file is missing, does not parse or names another board; the checks
    // after it then fail for want of the note. The note returns under its old id, but blank and
    // 100 by 100 at (x, 0).
    auto bytes = readFile(file);
    auto canvas = bytes ? BoardCanvas::parse(*bytes) : std::nullopt;
    if (!canvas || canvas->board != "Board") return;
    Thing back = note("", {x, 0, 100, 100});
    back.fields.set("id", JSONValue::string(id));
    canvas->things.push_back(back);
    sleepFor(10);
    writeInPlace(file, BoardCanvas::jsonObject("Board", canvas->things, canvas->rest));
}

// A board's base as kept now, with the bytes of its file.
struct CapturedBase {
    // Both forms are needed to put a base back: the parsed one supplies its things, stamp and gone
    // entries, the raw bytes the data that keepBase is given with them.
    std::optional<CanvasJournal::Base> base;
    std::optional<std::string> data;
};
CapturedBase captureBase(const std::string& mac, const std::string& board) {
    return {CanvasJournal::readBase(mac, board), readFile(CanvasJournal::basesFolder(mac) / (board + ".json"))};
}
// The captured base put back, standing for a later save whose base did not land.
void keepOldBase(const CapturedBase& captured, const std::string& mac, const std::string& board) {
    // An incomplete capture is not put back. The steps that depend on it test the captured base
    // too, so they can't pass without having tested anything. A base with no stamp is put back
    // with an empty one.
    if (!captured.base || !captured.data) return;
    CanvasJournal::keepBase(mac, board, *captured.data, captured.base->things, captured.base->stamp.value_or(""),
                            captured.base->gone);
}

// A late identity: the model opened and saved first, then the identity and the ids loaded.
void loadIdentityLate(const Sequence& run) {
    (void)SyncIdentity::ofLibrary(run.library, true);
    // Stops short of a full open check: the identity and the board ids are loaded, but the
    // canvases are not looked at. What was written before has to be sorted out by the model's next
    // save.
    LibraryLine::hold(run.library);
    NameIds::refresh(run.library);
    LibraryLine::release();
}

Thing noteWithId(const std::string& id, double x) {
    Thing thing = note("", {x, 0, 100, 100});
    thing.fields.set("id", JSONValue::string(id));
    return thing;
}

// Identity, put-back and lost bases; false after a set-up failure. `mac` is this machine's id.
bool lostBases(Sequence& run, std::string& mac) {
    // 19
    {
        run.relaunch();
        // The order is the point of this step: the file changes, the model reads it and saves
        // without an identity, then the identity arrives and the note is deleted. The model had
        // read the note, so this counts as the person's delete.
        auto canvas = run.readCanvas("Board");
        if (!canvas) return run.setUpFailed("canvas journal: opened before the identity");
        const Thing early = note("Before the identity", {5400, 0, 80, 80});
        canvas->things.push_back(early);
        run.writeAsOther("Board", canvas->things, canvas->rest);
        BoardCanvasModel& model = run.open("Board");
        save(model);
        loadIdentityLate(run);
        run.arrivals(model);
        model.state().deleteThings({BoardCanvas::thingID(early)});
        save(model);
        const std::string key = run.thingKey(BoardCanvas::thingID(early));
        check("canvas journal: a note another writer added, read before the identity was ready and deleted after, is "
              "recorded as a delete",
              hasOp(run.boardChanges(), key, "remove") && !run.heldUnder("overwritten").count(key) &&
                  run.replayMatches("Board"));
    }

    // 20
    {
        run.relaunch();
        openCheck(run.library);
        BoardCanvasModel& first = run.open("Board");
        const std::string one = first.state().addNote({5600, 0}).value_or("");
        save(first);
        // Also handed back to the caller. Step 21 here and step 26 later use it to find this
        // machine's bases, so they depend on this step having run.
        mac = identityMac(run.library);
        // Taken while the note is still on the canvas. Putting it back after the delete leaves a
        // base that says the note is there and a journal that says it was removed, as when the
        // save's base did not land.
        const CapturedBase base1 = captureBase(mac, run.boardId);
        first.state().deleteThings({one});
        save(first);
        keepOldBase(base1, mac, run.boardId);
        run.relaunch();
        openCheck(run.library);
        // Another writer puts the deleted note back; then the program starts again and opens.
        const auto putBack = [&](const std::string& id, double x) {
            // The note returns from outside and is met by an open check. Because the old base
            // still lists it, comparing file and base shows no change; the journal's remove is
            // what tells that a restore is due.
            auto canvas = run.readCanvas("Board");
            if (!canvas) return false;
            canvas->things.push_back(noteWithId(id, x));
            run.writeAsOther("Board", canvas->things, canvas->rest);
            run.relaunch();
            openCheck(run.library);
            return true;
        };
        if (!putBack(one, 5600)) return run.setUpFailed("canvas journal: put back after a lost base");
        const bool atOpen =
            base1.base && hasOp(run.boardChanges(), run.thingKey(one), "restore") && run.replayMatches("Board");

        // The same loss again, but the old base is now met by a save instead of the open check:
        // after the relaunch the third model saves once without an identity and once with it. Only
        // then is the note put back.
        BoardCanvasModel& second = run.open("Board");
        run.arrivals(second);
        const std::string two = second.state().addNote({5800, 0}).value_or("");
        save(second);
        const CapturedBase base2 = captureBase(mac, run.boardId);
        second.state().deleteThings({two});
        save(second);
        keepOldBase(base2, mac, run.boardId);
        run.relaunch();
        BoardCanvasModel& third = run.open("Board");
        save(third);
        loadIdentityLate(run);
        run.arrivals(third);
        third.state().addNote({6000, 0});
        save(third);
        if (!putBack(two, 5800)) return run.setUpFailed("canvas journal: put back after a lost base");
        const bool atNextSave =
            base2.base && hasOp(run.boardChanges(), run.thingKey(two), "restore") && run.replayMatches("Board");
        check("canvas journal: a note deleted by a save whose base didn't land, put back after a relaunch, is restored",
              atOpen && atNextSave);
        if (!(atOpen && atNextSave))
            RunEnd::say("  canvas journal: lost base, at open " + flag(atOpen) + ", at the next save " +
                        flag(atNextSave));
    }

    // 21
    {
        bool ok = true;
        // The first pass renames with the ".begun" marker in place, the second with it taken away
        // for the time of the rename. In both the records on the target board must be the rename's
        // own, with no line by "outside".
        for (const int pass : {0, 1}) {
            const std::string plain = "Plain" + std::to_string(pass);
            const std::string drawn = "Drawn" + std::to_string(pass);
            addBoard(run, plain);
            addBoard(run, drawn);
            BoardCanvasModel& model = run.open(drawn);
            model.state().addNote({0, 0});
            save(model);
            const fs::path marker = CanvasJournal::basesFolder(mac) / ".begun";
            const bool keepMarker = pass == 0;
            if (!keepMarker) removeQuietly(marker);
            try {
                run.store().renameBoardUnderLine(true, drawn, plain);
            } catch (...) {
                // a rename that failed shows in the replay below
            }
            // Put back before the next steps, which expect this library's bases to have begun.
            if (!keepMarker) writeInPlace(marker, "");
            const std::string plainId = idOr(NameIds::read(run.library), plain);
            const auto lines = run.canvasLines();
            ok = ok && run.replayMatches(plain) && lineFor(lines, "rename", plainId) &&
                 !lineFor(lines, "outside", plainId);
        }
        check("canvas journal: a canvas renamed onto a board with none records what came across there, as the rename's",
              ok);
    }

    // 22
    {
        run.relaunch();
        openCheck(run.library);
        // Gives the first of the two removes that the check counts. The note is then put back and
        // read by the new model before the identity is ready, so deleting it again is a second,
        // real delete.
        const std::string again = addAndDelete(run, run.open("Board"), 6400);
        run.relaunch();
        putNoteBack(run, again, 6400);
        BoardCanvasModel& reader = run.open("Board");
        save(reader);
        // Changes the file once more after the model has read it. The model's delete must still
        // count for the note it did read, although the file on disk is no longer the one it knows.
        if (auto canvas = run.readCanvas("Board")) {
            canvas->things.push_back(note("Again", {6600, 0, 80, 80}));
            run.writeAsOther("Board", canvas->things, canvas->rest);
        }
        loadIdentityLate(run);
        run.arrivals(reader);
        reader.state().deleteThings({again});
        save(reader);
        const std::string key = run.thingKey(again);
        check("canvas journal: a note put back elsewhere and read here, deleted after the file changed again, is a "
              "delete",
              removesOf(run.boardChanges(), key) == 2 && !run.heldUnder("overwritten").count(key) &&
                  run.replayMatches("Board"));
    }

    // 23
    {
        run.relaunch();
        openCheck(run.library);
        BoardCanvasModel& model = run.open("Board");
        run.arrivals(model);
        const std::string four = model.state().addNote({6800, 0}).value_or("");
        const std::string five = model.state().addNote({7000, 0}).value_or("");
        save(model);
        // Both notes are deleted and saved, then come back by two roads: one in the file, seen by
        // a canvas check, the other through an import. The model has read neither return, so its
        // next save writes over them.
        model.state().deleteThings({four, five});
        save(model);
        putNoteBack(run, four, 6800);
        CanvasJournal::recoverCanvases(run.library);
        BoardCanvas::importCanvases({BoardCanvas::jsonObject("Board", {noteWithId(five, 7000)}, {})}, {}, run.library,
                                    false, {});
        model.state().addNote({7200, 0});
        save(model);
        const auto held = run.heldUnder("overwritten");
        const auto passes = [&](const std::string& id) {
            // Exactly one remove, the person's own, and the key held as overwritten. A second
            // remove would claim that the person had deleted the version that was put back.
            return removesOf(run.boardChanges(), run.thingKey(id)) == 1 && held.count(run.thingKey(id));
        };
        check("canvas journal: notes deleted here and put back before this canvas saves are held as written over, "
              "never deleted twice",
              passes(four) && passes(five) && run.replayMatches("Board"));
    }

    // 24
    {
        addBoard(run, "Mood");
        BoardCanvasModel& model = run.open("Mood");
        std::vector<std::string> ids;
        for (const double x : {0.0, 300.0})
            if (auto id = model.state().addNote({x, 0})) ids.push_back(*id);
        save(model);
        const fs::path file = BoardCanvas::fileURL(run.library, "Mood");
        const fs::path aside = run.library / "mood-aside.json";
        std::error_code ignored;
        // Renaming leaves the bytes and the modification time alone, so the file returns looking
        // just as it did when its base was kept. The second check must still notice that its
        // things are held as absent and restore them.
        fs::rename(file, aside, ignored);
        CanvasJournal::recoverCanvases(run.library);
        fs::rename(aside, file, ignored);
        CanvasJournal::recoverCanvases(run.library);
        const std::string moodId = idOr(NameIds::read(run.library), "Mood");
        const auto records = run.boardChanges();
        // Starts from both notes having been made, so the loop can't pass on an empty or
        // half-filled list of ids.
        bool restored = ids.size() == 2;
        for (const std::string& id : ids) restored = restored && hasOp(records, moodId + "/" + id, "restore");
        check("canvas journal: a canvas file back just as it was, after the open check took it for gone, has its "
              "things restored",
              restored && run.replayMatches("Mood"));
    }
    return true;
}

// --- Typing, replay of every kind and change ids ---

std::string idOf(const Thing& thing) {
    const JSONValue* id = thing.fields.find("id");
    // A thing without an id, or with one that is not a string, gives an empty string.
    return id && id->stringValue() ? *id->stringValue() : std::string();
}
const Thing* thingWithId(const ThingList& things, const std::string& id) {
    // The field is tested first because idOf gives an empty string for a thing with no id. The
    // pointer returned is owned by the list and is good only as long as the list keeps that thing.
    for (const SharedThing& thing : things)
        if (thing->fields.find("id") && idOf(*thing) == id) return thing.get();
    return nullptr;
}
bool hasId(const std::vector<Thing>& things, const std::string& id) {
    for (const Thing& thing : things)
        if (thing.fields.find("id") && idOf(thing) == id) return true;
    return false;
}
std::optional<std::string> textOf(const Thing* thing) {
    if (!thing) return std::nullopt;
    return BoardCanvas::textOfThing(*thing);
}

std::size_t boardChangeCount(const fs::path& library, const std::string& board) {
    std::size_t count = 0;
    // Counts changes to the board itself as well as to its things. The board is given by id, and
    // the slash keeps out boards whose ids merely begin the same way.
    for (const SyncChange& change : JournalReplay::readJournal(library))
        if (change.target.id == board || change.target.id.starts_with(board + "/")) ++count;
    return count;
}

bool placesMatch(const BoardCanvasModel& model) {
    const BoardCanvasState& state = model.state();
    for (const auto& placed : state.placed())
        if (placed.index >= state.things().size() || BoardCanvas::thingID(state.thing(placed.index)) != placed.thing)
            return false;
    return true;
}

bool roundTrips(const std::vector<Thing>& things) {
    // Encodes and decodes in memory, without the journal, so a failure here is one of the field
    // format itself. Keys come from thingsByID because two things may share an id and one may have
    // none.
    for (const auto& [key, fields] : CanvasJournal::thingsByID(things))
        if (!CanvasJournal::decodeThing(key, CanvasJournal::compactFields(*fields)).equals(*fields)) return false;
    return true;
}

// Whether the records, through a replica of the sync core, give back every thing of "Typed".
bool fileFromRecords(const fs::path& library, const std::string& board) {
    // Feeds all records into a fresh replica and decodes what it holds for each thing in the file.
    // A thing with no records decodes from empty values and so differs. Things that exist only in
    // the records are left to replayMatches.
    SyncReplica replica;
    for (const SyncChange& change : JournalReplay::readJournal(library)) replica.apply(change);
    auto bytes = readFile(BoardCanvas::fileURL(library, "Typed"));
    auto canvas = bytes ? BoardCanvas::parse(*bytes) : std::nullopt;
    if (!canvas || canvas->board != "Typed" || canvas->things.empty()) return false;
    for (const auto& [key, fields] : CanvasJournal::thingsByID(canvas->things)) {
        SyncFields values;
        if (auto entity = replica.entities.find(SyncTarget{SyncTarget::Kind::thing, board + "/" + key});
            entity != replica.entities.end())
            for (const auto& [name, field] : entity->second.fields) values[name] = field.value;
        const JSONObject decoded = CanvasJournal::decodeThing(key, values);
        if (!decoded.equals(*fields)) {
            RunEnd::say("  canvas journal: " + key + " back as " + JSONValue::object(decoded).encoded() + ", was " +
                        JSONValue::object(*fields).encoded());
            return false;
        }
    }
    return true;
}

// The things of the typed board: every kind, a copy that shares an id and a thing with none.
std::vector<Thing> everyKind() {
    std::vector<Thing> things;
    things.push_back(BoardCanvas::itemThing("c0", {10, 20, 30, 40}));
    // The words look like the JSON of an arrow's end but must come back as plain words. Later
    // steps change this note as things[1], so its position in the list matters.
    Thing jsonNote = BoardCanvas::noteThing("paper", "{\"thing\":\"t1\"}", {1.5, 2, 100, 60});
    // A field the canvas doesn't define, holding an object with a list inside that mixes a whole
    // number and a fraction. With "tags" and "pinned" it shows that fields of any name and type
    // survive.
    JSONObject style;
    style.set("weight", JSONValue::integer(2));
    style.set("dash", JSONValue::array({JSONValue::integer(4), JSONValue::number(2.5)}));
    jsonNote.fields.set("style", JSONValue::object(style));
    jsonNote.fields.set("tags", JSONValue::array({JSONValue::string("a")}));
    jsonNote.fields.set("pinned", JSONValue::boolean(true));
    things.push_back(jsonNote);
    things.push_back(BoardCanvas::textThing("large", "Hi", {0, 0, 50, 20}));
    things.push_back(BoardCanvas::shapeThing("circle", "In", {5, 5, 50, 50}));
    things.push_back(BoardCanvas::sectionThing("Area", {-100, -100, 400, 300}));
    things.push_back(BoardCanvas::arrowThing(Thing::End::thing(idOf(jsonNote)), Thing::End::point({12.5, -3})));
    things.push_back(BoardCanvas::penThing({{0.5, 900}, {40, 930.3}, {90, 905}}, "highlighter"));
    // The same note again, id included, so two things compete for one key. When step 29 later
    // changes the first one, the two copies differ and must still be told apart.
    things.push_back(jsonNote);
    Thing noId = BoardCanvas::textThing("small", "No id", {7, 8, 20, 10});
    noId.fields.erase("id");
    things.push_back(noId);
    return things;
}

void saveQuietly(const fs::path& library, const std::string& board, const std::vector<Thing>& things) {
    try {
        BoardCanvas::save(library, board, things, {}, {}, std::nullopt);
    } catch (...) {
        // a save that failed shows in the records read back
    }
}

// Typing across a read, lost bases, blank lists, every kind of thing, old records and a canvas
// laid out by sync; then the journal's change ids and unrecorded saves.
void typingAndReplay(Sequence& run, const std::string& mac) {
    // 25
    {
        BoardCanvasModel& model = run.open("Board");
        run.arrivals(model);
        std::string noteId = "-";
        for (const SharedThing& thing : model.state().things())
            if (const JSONValue* kind = thing->fields.find("kind");
                kind && kind->stringValue() && *kind->stringValue() == "note") {
                noteId = idOf(*thing);
                break;
            }
        // The list and the number of reads are noted where typing begins. Handing them to setText
        // after the reload tells the model that its starting list is older than what it has since
        // read.
        const ThingList before = model.state().things();
        const int reads0 = model.state().reads();
        auto canvas = run.readCanvas("Board");
        if (!canvas) {
            run.setUpFailed("canvas journal: typing across a read");
            return;
        }
        const Thing arrived = note("Arrived", {7800, 0, 80, 80});
        canvas->things.push_back(arrived);
        run.writeAsOther("Board", canvas->things, canvas->rest);
        model.reloadFromDisk();
        // Taken after the reload, because these are the words that Undo has to bring back, and the
        // arrived note must still be on the canvas then.
        const auto textBefore = textOf(thingWithId(model.state().things(), noteId));
        model.state().setText(noteId, "Typed across a read", before, reads0);
        save(model);
        model.state().undo();
        save(model);
        check("canvas journal: Undo of typing begun before another writer's note came in takes back the words, never "
              "the note",
              model.state().reads() == reads0 + 1 && thingWithId(model.state().things(), idOf(arrived)) &&
                  textOf(thingWithId(model.state().things(), noteId)) == textBefore &&
                  !hasOp(run.boardChanges(), run.thingKey(idOf(arrived)), "remove") && run.replayMatches("Board"));
    }

    // 26
    {
        run.relaunch();
        openCheck(run.library);
        addBoard(run, "Quiet");
        BoardCanvasModel& model = run.open("Quiet");
        model.state().addNote({0, 0});
        save(model);
        const std::string quietId = idOr(NameIds::read(run.library), "Quiet");
        // Captured with one note on the board. It is put back after the second note is saved, and
        // again after the rename, so the base lacks a note that the journal already has.
        const CapturedBase base0 = captureBase(mac, quietId);
        const std::string sixth = model.state().addNote({300, 0}).value_or("");
        save(model);
        keepOldBase(base0, mac, quietId);
        try {
            run.store().renameBoardUnderLine(true, "Quiet", "Quieter");
        } catch (...) {
            // a rename that failed shows in the replay below
        }
        keepOldBase(base0, mac, quietId);
        run.relaunch();
        openCheck(run.library);
        // One create means that the missing base did not make the journal record the second note
        // again. The board keeps its id through the rename, so the key is still the one under the
        // old name.
        const std::size_t creates = [&] {
            std::size_t count = 0;
            for (const SyncChange& change : run.boardChanges())
                if (change.target.id == quietId + "/" + sixth &&
                    std::holds_alternative<SyncOp::Create>(change.op.value))
                    ++count;
            return count;
        }();
        const bool once = creates == 1 && !lineFor(run.canvasLines(), "outside", quietId);
        check("canvas journal: a save whose base didn't land is never recorded twice, after a save that changed "
              "nothing or a clock set back",
              once && run.replayMatches("Quieter"));
        if (!once) RunEnd::say("  canvas journal: after a rename false, clock set back true");
    }

    // 27
    {
        addBoard(run, "Fewer");
        BoardCanvasModel& model = run.open("Fewer");
        for (const double x : {0.0, 300.0, 600.0, 900.0, 1200.0}) model.state().addNote({x, 0});
        save(model);
        BoardCanvasModel& reader = run.open("Fewer");
        run.arrivals(reader);
        if (auto canvas = run.readCanvas("Fewer")) {
            // Cuts the last three of the five notes, leaving two. The test on the size guards the
            // subtraction, which would wrap to a huge number on a shorter list.
            canvas->things.resize(canvas->things.size() >= 3 ? canvas->things.size() - 3 : 0);
            run.writeAsOther("Fewer", canvas->things, canvas->rest);
        }
        reader.reloadFromDisk();
        check("canvas journal: things another writer took away leave no place behind on a canvas that read them again",
              reader.state().things().size() == 2 && reader.state().placed().size() == 2 && placesMatch(reader));
    }

    // 28
    {
        const auto listBytes = readFile(run.library / "library.json");
        BoardCanvasModel& model = run.open("Fewer");
        const std::string id = model.state().addNote({0, 900}).value_or("");
        // The list is blank just for the duration of the save. It is then put back and the
        // remembered reads are dropped, so the check sees the mended list and asks whether the
        // canvas file kept the new note.
        writeInPlace(run.library / "library.json", "");
        save(model);
        if (listBytes) writeInPlace(run.library / "library.json", *listBytes);
        ReadMemory::shared().clear();
        auto canvas = run.readCanvas("Fewer");
        check("canvas journal: a canvas saved while the library's list is blank is kept, never dropped",
              canvas && hasId(canvas->things, id) && run.replayMatches("Fewer"));
    }

    // 29
    addBoard(run, "Typed");
    // From here on, thingKey(), boardChanges() and the counts below speak of "Typed" and no longer
    // of "Board".
    run.boardId = idOr(NameIds::read(run.library), "Typed");
    std::vector<Thing> things = everyKind();
    {
        const bool roundTrip = roundTrips(things);
        const auto replayed = [&] { return fileFromRecords(run.library, run.boardId) && run.replayMatches("Typed"); };
        saveQuietly(run.library, "Typed", things);
        const bool ok1 = replayed();
        // The same field goes from a list to words and back to a list over three saves. If an
        // earlier form's value stayed on in the records, the replay would give back the wrong
        // type.
        things[1].fields.set("tags", JSONValue::string("now words"));
        saveQuietly(run.library, "Typed", things);
        const bool ok2 = replayed();
        things[1].fields.set("tags", JSONValue::array({JSONValue::string("b")}));
        saveQuietly(run.library, "Typed", things);
        check("canvas journal: every kind of thing, a list or object of any name included, comes back from its records "
              "exactly (D232)",
              roundTrip && ok1 && ok2 && replayed());
    }

    // 30
    {
        const auto checked = [] {
            // Older records kept an arrow's ends as plain JSON text, so {"x":5,"y":6.5} must
            // decode to the point (5, 6.5). Text that only begins with a brace, like "{not a
            // list", has to remain words.
            const JSONObject old =
                CanvasJournal::decodeThing("tOld", SyncFields{{"kind", SyncValue::text("arrow")},
                                                              {"from", SyncValue::text("{\"thing\":\"t1\"}")},
                                                              {"to", SyncValue::text("{\"x\":5,\"y\":6.5}")},
                                                              {"text", SyncValue::text("{not a list")}});
            const Thing arrow{old};
            const auto from = BoardCanvas::fromEnd(arrow);
            const auto to = BoardCanvas::toEnd(arrow);
            if (!(from && *from == Thing::End::thing("t1") && to && *to == Thing::End::point({5, 6.5}) &&
                  BoardCanvas::textOfThing(arrow) == "{not a list" && idOf(arrow) == "tOld"))
                return false;
            JSONObject a;
            a.set("a", JSONValue::integer(1));
            // Both forms of one field are present: the marked "@style" gives the object {"a":1}
            // and wins over the plain words.
            const JSONObject two = CanvasJournal::decodeThing(
                "t2", SyncFields{{"@style", SyncValue::text("{\"a\":1}")}, {"style", SyncValue::text("plain")}});
            if (!(two.find("style") && two.find("style")->equals(JSONValue::object(a)))) return false;
            // Here the marked form holds no value, so the plain one counts again. The key "t3~2"
            // stands for the second thing with the id t3, so the id comes back without the ending.
            const JSONObject three = CanvasJournal::decodeThing("t3~2", SyncFields{{"@style", SyncValue::none()},
                                                                                   {"style", SyncValue::text("plain")},
                                                                                   {"w", SyncValue::number(12)}});
            if (!(three.find("style") && three.find("style")->equals(JSONValue::string("plain")) &&
                  idOf(Thing{three}) == "t3" && three.find("w") && three.find("w")->equals(JSONValue::integer(12))))
                return false;
            // Keys that begin with the tilde belong to things without an id and give an empty one.
            // In "t9~1" the ending is part of the id itself, since numbered copies start at 2.
            return CanvasJournal::idOfKey("~4").empty() && CanvasJournal::idOfKey("~0").empty() &&
                   CanvasJournal::idOfKey("~1").empty() && CanvasJournal::idOfKey("t9~1") == "t9~1";
        };
        check("canvas journal: records from before the mark give an arrow's ends back, and a marked field wins over a "
              "plain one",
              checked());
    }

    // 31
    {
        const auto syncSavedLines = [&] {
            std::size_t count = 0;
            for (const std::string& line : run.canvasLines())
                if (line.find("\"by\":\"sync\"") != std::string::npos &&
                    line.find("\"canvasSaved\":") != std::string::npos)
                    ++count;
            return count;
        };
        const std::size_t count0 = boardChangeCount(run.library, run.boardId);
        const std::size_t outside0 = run.linesWith("\"by\":\"outside\"");
        const std::size_t saved0 = run.savedLines();
        const std::size_t sync0 = syncSavedLines();
        // Sync's version of the board lacks the picture and has one note more. Both differences
        // are already known from elsewhere, so saving them here must not count as changes made on
        // this machine.
        std::vector<Thing> laidOut = things;
        laidOut.erase(laidOut.begin());
        laidOut.push_back(note("From the other Mac", {300, 300, 100, 60}));
        bool laid = false;
        try {
            // Saves made while this object lives are signed "sync". It ends with the try block, so
            // the saves further down have the usual author again.
            Journal::AuthorScope author("sync");
            laid = BoardCanvas::save(run.library, "Typed", laidOut, {}, {}, std::nullopt).has_value();
        } catch (...) {
            laid = false;
        }
        // The save must leave one line, signed by sync, and no change to the board or its things.
        const bool layoutQuiet = boardChangeCount(run.library, run.boardId) == count0 &&
                                 run.savedLines() == saved0 + 1 && syncSavedLines() == sync0 + 1;
        // Takes the base away on disk and in memory, so the canvas check has to work without it.
        // It must not put the laid-out canvas down as another writer's work.
        removeQuietly(CanvasJournal::basesFolder(identityMac(run.library)) / (run.boardId + ".json"));
        CanvasJournal::forgetBasesInMemory();
        CanvasJournal::recoverCanvases(run.library);
        const bool openQuiet =
            boardChangeCount(run.library, run.boardId) == count0 && run.linesWith("\"by\":\"outside\"") == outside0;
        laidOut.push_back(BoardCanvas::textThing("small", "Mine", {0, 500, 50, 20}));
        saveQuietly(run.library, "Typed", laidOut);
        check("canvas journal: a canvas sync lays out records nothing, and the next change here records only itself",
              laid && layoutQuiet && openQuiet && boardChangeCount(run.library, run.boardId) == count0 + 1 &&
                  run.linesWith("\"by\":\"outside\"") == outside0);
    }

    // 32
    {
        const auto records = JournalReplay::readJournal(run.library);
        // A change is named by machine, incarnation and counter together. Equal names fall
        // together in the set, so it is as large as the list of records only if no two changes
        // share one.
        std::set<std::string> ids;
        for (const SyncChange& change : records)
            ids.insert(change.id.mac.str() + "." + std::to_string(change.id.incarnation) + "." +
                       std::to_string(change.id.counter));
        check("canvas journal: no change id is made twice across the library's and the canvases' records",
              ids.size() == records.size());
    }

    // 33
    check("canvas journal: new things get 16-hex ids",
          run.firstNoteId.size() == 17 && run.firstNoteId.starts_with("t"));

    // 34
    check("canvas journal: nothing failed to record",
          Journal::unrecordedCount() + run.unrecordedTotal == run.unrecordedAtStart);
}

} // namespace

void canvasJournal() {
    forgetCaches();
    CanvasViews::forgetAll();
    const fs::path first = firstLaunch();
    const fs::path unread = unreadList();
    const auto [cloudy, cloudyMoved] = cloudyCanvas();
    // The folders go only after all three scenarios have run, the copy made by the move among
    // them.
    for (const fs::path& folder : {cloudyMoved, cloudy, unread, first}) removeQuietly(folder);

    Sequence run;
    std::string mac = "-";
    // Each part returns false after a failed set-up, and the parts after it are then skipped,
    // because they build on the boards and notes it would have left.
    if (editsAndOpens(run) && deletesAndMoves(run) && lostBases(run, mac)) typingAndReplay(run, mac);
    // The models are closed before their library's folder is removed, so none is left open on
    // files that are gone.
    run.models.clear();
    // Still empty if the sequence stopped before the step that copies the library.
    if (!run.moved.empty()) removeQuietly(run.moved);
    removeQuietly(run.library);
}

} // namespace roza::SelfTest
