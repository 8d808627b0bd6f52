// The "canvas-journal" group: every save of a board's canvas recorded as changes in the library
// journal, and canvases that were there before the journal knew them, that are still in the cloud or
// whose files are gone taken as found or held instead of recorded as deletes or made twice. Each
// first-launch scenario runs on a throw-away library of its own; the journal is read back through
// the replay's readers.

#include "base/Files.h"
#include "boards/BoardCanvas.h"
#include "boards/CanvasJournal.h"
#include "boards/CanvasViews.h"
#include "library/JournalBases.h"
#include "library/JournalBook.h"
#include "library/JournalCheck.h"
#include "library/JournalReading.h"
#include "library/LibraryLine.h"
#include "library/NameIds.h"
#include "library/ReadMemory.h"
#include "library/SyncIdentity.h"
#include "selftest/Fixtures.h"
#include "selftest/Groups.h"
#include "selftest/SelfTest.h"
#include "sync/JournalReplay.h"
#include "UI/Canvas/BoardCanvasModel.h"

#include <fstream>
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

std::string flag(bool value) { return value ? "true" : "false"; }

// A plain whole-file write, as another program would make it; failures are ignored.
void writePlain(const fs::path& file, std::string_view bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// "library.json" with these items (compact JSON objects) and boards, and no tags.
void writeLibraryJSON(const fs::path& library, const std::vector<std::string>& items,
                      const std::vector<std::string>& boards) {
    std::string list = R"({"version":1,"items":[)";
    for (std::size_t at = 0; at < items.size(); ++at) list += (at ? "," : "") + items[at];
    list += R"(],"tags":[],"folders":[)";
    for (std::size_t at = 0; at < boards.size(); ++at) list += std::string(at ? "," : "") + "\"" + boards[at] + "\"";
    writePlain(library / "library.json", list + "]}");
}

Thing note(std::string_view text, const Rect& frame = {}) { return BoardCanvas::noteThing("gold", text, frame); }

// A board's canvas file written as found on disk, not journalled.
void writeCanvas(const fs::path& library, std::string_view board, const std::vector<Thing>& things) {
    std::error_code ignored;
    fs::create_directories(BoardCanvas::canvasFolder(library), ignored);
    writePlain(BoardCanvas::fileURL(library, board), BoardCanvas::jsonObject(board, things, {}));
}

// The empty file that stands for a canvas still in the cloud.
fs::path placeholderOf(const fs::path& library, std::string_view board) {
    return BoardCanvas::canvasFolder(library) / ("." + BoardCanvas::fileName(board) + ".icloud");
}

// What one launch of the program knows of its libraries, forgotten.
void forgetCaches() {
    Journal::resetState();
    SyncIdentity::forgetCached();
    NameIds::forgetCached();
    ReadMemory::shared().clear();
}

// What opening a library does.
void openCheck(const fs::path& library) {
    LibraryLine::hold(library);
    Journal::prepareLibrary(library);
    LibraryLine::release();
    CanvasJournal::recoverCanvases(library);
}

std::unique_ptr<BoardCanvasModel> openModel(const std::string& board, const fs::path& library) {
    return std::make_unique<BoardCanvasModel>(board, library, true);
}

std::string identityMac(const fs::path& library) {
    auto identity = SyncIdentity::cached(library);
    return identity ? identity->mac : "-";
}

std::vector<SyncChange> thingChanges(const fs::path& library) {
    std::vector<SyncChange> out;
    for (SyncChange& change : JournalReplay::readJournal(library))
        if (change.target.kind == SyncTarget::Kind::thing) out.push_back(std::move(change));
    return out;
}

std::string idOr(const std::optional<NameIds::Catalogue>& ids, const std::string& board) {
    if (!ids) return "-";
    auto found = ids->boards.find(board);
    return found == ids->boards.end() ? "-" : found->second;
}

// The thing creates recorded on one board.
std::size_t boardCreates(const std::string& board, const fs::path& library,
                         const std::optional<NameIds::Catalogue>& ids) {
    const std::string prefix = idOr(ids, board) + "/";
    std::size_t count = 0;
    for (const SyncChange& change : thingChanges(library))
        if (change.target.id.starts_with(prefix) && std::holds_alternative<SyncOp::Create>(change.op.value)) ++count;
    return count;
}

bool isFile(const fs::path& path) {
    std::error_code ignored;
    return fs::exists(path, ignored);
}

// A: canvases already in the folder before the first launch, one of them opened and saved before
// the journal of the library was prepared.
fs::path firstLaunch() {
    const fs::path library = makeTempLibrary("canvas-journal-first");
    writeLibraryJSON(library, {}, {"Board", "Other"});
    for (const char* board : {"Board", "Other"}) writeCanvas(library, board, {note("Was there")});
    (void)SyncIdentity::ofLibrary(library, true);
    LibraryLine::hold(library);
    NameIds::refresh(library);
    LibraryLine::release();
    auto model = openModel("Board", library);
    model->saveNow(true);
    openCheck(library);
    check("canvas journal: on the first launch, canvases already there are taken as found, whichever opens first",
          thingChanges(library).empty());
    return library;
}

// B: the first check while the library's list is cut short or blank.
fs::path unreadList() {
    forgetCaches();
    const fs::path library = makeTempLibrary("canvas-journal-unread");
    writeLibraryJSON(library, {}, {"Board"});
    writeCanvas(library, "Board", {note("Was there")});
    const std::string whole = readFile(library / "library.json").value_or("");
    bool passed = true;
    for (const std::string& variant : {whole.substr(0, whole.size() / 2), std::string()}) {
        const fs::path sync = SyncIdentity::syncFolder(library);
        removeQuietly(sync / "journal");
        removeQuietly(sync / "ids.json");
        forgetCaches();
        writePlain(library / "library.json", variant);
        openCheck(library);
        const std::string key = identityMac(library);
        removeQuietly(CanvasJournal::basesFolder(key));
        openCheck(library);
        const bool waited =
            SyncIdentity::cached(library).has_value() && !CanvasJournal::hasBegun(key) && !isFile(sync / "ids.json");
        writePlain(library / "library.json", whole);
        forgetCaches();
        openCheck(library);
        const std::size_t made = thingChanges(library).size();
        if (made != 0 || !waited || !CanvasJournal::hasBegun(key)) {
            printLine("  canvas journal: list " + std::to_string(variant.size()) + " bytes: waited " + flag(waited) +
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
    writePlain(placeholderOf(library, "Board"), "");
    writeCanvas(library, "Local", {note("Here")});
    openCheck(library);
    const std::string key = identityMac(library);
    const auto ids = NameIds::read(library);
    const std::string cloudId = idOr(ids, "Board");
    const std::set<std::string> onlyCloud{cloudId};
    const bool firstCheck = CanvasJournal::hasBegun(key) && CanvasJournal::pendingBoards(key) == onlyCloud;

    const fs::path moved = makeTempLibrary("canvas-journal-cloudy-moved");
    removeQuietly(moved);
    fs::copy(library, moved, fs::copy_options::recursive, ignored);
    if (auto identity = SyncIdentity::cached(library)) {
        Journal::flushBasesAtExit();
        Journal::ensureBaseRoot();
        try {
            writeReplacing(Journal::carryRecordPath(moved), identity->mac);
        } catch (...) {
            // a carry record that did not land fails the check below
        }
    }
    openCheck(moved);
    const bool carried = CanvasJournal::pendingBoards(identityMac(moved)) == onlyCloud;

    forgetCaches();
    openCheck(library);
    writeCanvas(library, "New", {note("One"), note("Two", {300, 0, 100, 100})});
    removeQuietly(BoardCanvas::fileURL(library, "Local"));
    forgetCaches();
    openCheck(library);
    const auto held = JournalReplay::heldThings(library);
    const auto absent = held.find("absent");
    bool localHeld = false;
    if (absent != held.end())
        for (const std::string& thing : absent->second)
            localHeld = localHeld || thing.starts_with(idOr(ids, "Local") + "/");
    const bool theirs = boardCreates("New", library, ids) == 2 && localHeld;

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
        printLine("  canvas journal: first check " + flag(firstCheck) + ", carried " + flag(carried) + ", theirs " +
                  flag(theirs) + ", arrived " + flag(arrived));
    return {library, moved};
}

} // namespace

void canvasJournal() {
    forgetCaches();
    CanvasViews::forgetAll();
    const fs::path first = firstLaunch();
    const fs::path unread = unreadList();
    const auto [cloudy, cloudyMoved] = cloudyCanvas();
    for (const fs::path& folder : {cloudyMoved, cloudy, unread, first}) removeQuietly(folder);
}

} // namespace roza::SelfTest
