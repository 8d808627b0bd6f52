/*
 * Keeps a board's canvas as one file in the library's canvas folder and carries it through saves,
 * renames, imports, deletion and undo. Saves, renames and imports share one path under the canvas
 * line: readCurrent captures what is on disk with its stamp, classify decides whether that may be
 * replaced, writeAt swaps in the new bytes, and the journal then gets the states before and after.
 * A file classed as unreadable ends that path before anything is written. Setting aside and
 * bringing back move the file whole, without parsing or journaling it.
 */
#include "boards/BoardCanvas.h"

#include "base/Files.h"
#include "base/Text.h"
#include "boards/CanvasJournal.h"
#include "library/Journal.h"
#include "library/LibraryLine.h"
#include "library/LibraryReading.h"
#include "library/LibraryStore.h"
#include "library/LibraryStoreHooks.h"
#include "library/NameIds.h"

#include <algorithm>
#include <system_error>

namespace roza {

namespace fs = std::filesystem;

namespace {

constexpr const char* kCanvasFolder = "canvas";
// Lies inside the canvas folder. canvasFiles lists that folder without descending and wants names
// ending in ".json", so set-aside canvases stay out of its result.
constexpr const char* kSetAsideFolder = "removed";

// Keeps "no file" apart from "a file that gave no bytes": the first may be written anew, the
// second must not be replaced. The board name inside the file must also match, by canonical rather
// than byte equality, so a file for "Trips" found where "Work" is expected counts as unreadable.
BoardCanvas::Read classify(const std::optional<std::string>& bytes, bool exists, std::string_view board) {
    if (!bytes) return exists ? BoardCanvas::Read::unreadable() : BoardCanvas::Read::none();
    auto canvas = BoardCanvas::parse(*bytes);
    if (!canvas || !canonicallyEqual(canvas->board, board)) return BoardCanvas::Read::unreadable();
    return BoardCanvas::Read::canvas(std::move(*canvas));
}

// Taken from a read the caller is done with: its things move rather than copy.
CanvasJournal::FileState stateOf(BoardCanvas::Current&& current) {
    CanvasJournal::FileState state;
    // Without a document the things stay empty, while the bytes and stamp are still passed on as
    // they were read.
    if (current.read.document) state.things = std::move(current.read.document->things);
    state.bytes = std::move(current.bytes);
    state.stamp = std::move(current.stamp);
    return state;
}

// Writes a canvas file at `file` whose "board" is `board`.
BoardCanvas::Written writeAt(const fs::path& file, std::string_view board,
                             const std::vector<BoardCanvas::Thing>& things, const JSONObject& rest) {
    fs::create_directories(file.parent_path());
    BoardCanvas::Written written;
    // The bytes are made before any file is touched, so a number that is not finite throws while
    // the existing canvas is still whole.
    written.bytes = BoardCanvas::jsonObject(board, things, rest);
    // The temporary file sits in the same folder, which keeps the rename within one file system.
    // Its leading dot makes canvasFiles pass over one left behind: "ab.json" is written as
    // ".ab.json.tmp".
    fs::path temporary = file.parent_path() / ("." + file.filename().string() + ".tmp");
    // The rename keeps the temporary file's inode, size and time, so its stamp is the new file's.
    writeReplacing(file, written.bytes, temporary,
                   [&](const fs::path& temporaryFile) { written.stamp = Journal::fileStamp(temporaryFile); });
    return written;
}

// The board's id in the library's id catalogue, when it has one.
std::optional<std::string> boardIdOf(const fs::path& library, std::string_view board) {
    // A catalogue that gives nothing and a board that is not in it have the same result, no id;
    // callers pass that on to the journal and still write the canvas.
    auto catalogue = NameIds::read(library);
    if (!catalogue) return std::nullopt;
    auto found = catalogue->boards.find(board);
    if (found == catalogue->boards.end()) return std::nullopt;
    return found->second;
}

} // namespace

fs::path BoardCanvas::canvasFolder(const fs::path& library) { return library / kCanvasFolder; }

fs::path BoardCanvas::fileURL(const fs::path& library, std::string_view board) {
    return canvasFolder(library) / fileName(board);
}

BoardCanvas::Read BoardCanvas::readFile(const fs::path& library, std::string_view board) {
    fs::path file = fileURL(library, board);
    if (!somethingAt(file)) return Read::none();
    // The roza:: prefix is needed because the member readFile hides the free function of that name
    // here.
    return classify(roza::readFile(file), true, board);
}

BoardCanvas::Current BoardCanvas::readCurrent(const fs::path& library, std::string_view board) {
    fs::path file = fileURL(library, board);
    // The stamp is taken before the bytes and compared again after them. Taken only afterwards, it
    // could belong to a newer file than the bytes that were read.
    std::string before = Journal::fileStamp(file);
    bool exists = somethingAt(file);
    Current current;
    if (exists) current.bytes = roza::readFile(file);
    current.stamp = Journal::stampIfSame(before, file);
    current.read = classify(current.bytes, exists, board);
    return current;
}

BoardCanvas::Written BoardCanvas::writeFile(const fs::path& library, std::string_view board,
                                            const std::vector<Thing>& things, const JSONObject& rest) {
    return writeAt(fileURL(library, board), board, things, rest);
}

bool BoardCanvas::boardGone(const fs::path& library, std::string_view board) {
    std::error_code error;
    // An error while looking counts as no list, so the answer is "not gone". Each doubtful case
    // here leans that way, because a wrong "gone" would make saveHeld drop the user's canvas
    // without a word.
    if (!fs::exists(library / LibraryStore::kListName, error)) return false;
    if (LibraryStore(library).isListDownloading()) return false;
    LibraryReading reading(library);
    if (reading.manifest().fileUnreadable) return false;
    const auto& folders = reading.manifest().folders;
    return std::none_of(folders.begin(), folders.end(),
                        [&](const std::string& name) { return canonicallyEqual(name, board); });
}

std::optional<std::string> BoardCanvas::save(const fs::path& library, std::string_view board,
                                             const std::vector<Thing>& things, const JSONObject& rest,
                                             const std::set<std::string>& dropped,
                                             const std::optional<std::set<std::string>>& hadKeys) {
    // Checked before the line is taken, so a library open elsewhere is refused without waiting for
    // it. saveHeld does not repeat this check.
    if (auto app = LibraryStore(library).openElsewhere()) throw LibraryWriteError::openElsewhere(*app);
    LibraryLine::Guard line(library, LibraryLine::Scope::canvas);
    return saveHeld(library, board, things, rest, dropped, hadKeys);
}

std::optional<std::string> BoardCanvas::saveHeld(const fs::path& library, std::string_view board,
                                                 const std::vector<Thing>& things, const JSONObject& rest,
                                                 const std::set<std::string>& dropped,
                                                 const std::optional<std::set<std::string>>& hadKeys) {
    if (LibraryLine::isMoved(library)) throw LibraryWriteError::moved();
    auto boardID = boardIdOf(library, board);
    // A save that comes after its board took a new name or was deleted leaves nothing behind.
    if (boardGone(library, board)) return std::nullopt;
    // This one read serves twice: it shows whether the file may be replaced, and it is the
    // "before" state for the journal. It has to come before writeFile, after which the old bytes
    // are gone.
    Current current = readCurrent(library, board);
    if (current.read.kind == Read::Kind::unreadable) throw CanvasUnreadable();
    Written written = writeFile(library, board, things, rest);
    // Runs after the write has succeeded; if writeFile throws, no journal entry is made for a
    // canvas that never reached the disk.
    CanvasJournal::journalWrite(library, board, boardID, stateOf(std::move(current)),
                                {things, written.bytes, written.stamp}, "canvas", dropped, hadKeys);
    return written.stamp;
}

std::vector<fs::path> BoardCanvas::canvasFiles(const fs::path& library) {
    std::vector<std::string> names;
    std::error_code error;
    fs::path folder = canvasFolder(library);
    fs::directory_iterator entries(folder, error);
    for (; !error && entries != fs::directory_iterator(); entries.increment(error)) {
        std::string name = entries->path().filename().string();
        // The length test guards the subtraction: for a name of 3 characters, size() - 5 would
        // wrap round to a huge position and substr would throw.
        if (name.empty() || name.front() == '.' || name.size() < 5 || name.substr(name.size() - 5) != ".json") continue;
        names.push_back(std::move(name));
    }
    // A listing that fails midway gives nothing at all, so a caller never takes part of the folder
    // for the whole.
    if (error) return {};
    // Directory iteration has no set order; sorting makes the result the same from run to run.
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) { return utf8Less(a, b); });
    std::vector<fs::path> files;
    files.reserve(names.size());
    for (const std::string& name : names) files.push_back(folder / name);
    return files;
}

void BoardCanvas::renameCanvas(std::string_view oldBoard, std::string_view newBoard, bool fold,
                               const fs::path& library) {
    LibraryLine::Guard line(library, LibraryLine::Scope::canvas);
    try {
        Current old = readCurrent(library, oldBoard);
        // With equal names there is nothing to carry, and with no readable canvas under the old
        // name nothing is written or removed.
        if (canonicallyEqual(oldBoard, newBoard) || old.read.kind != Read::Kind::canvas) return;
        Current onto = readCurrent(library, newBoard);
        if (onto.read.kind == Read::Kind::unreadable) return;

        BoardCanvas result;
        if (onto.read.kind == Read::Kind::canvas) {
            // Copied, not moved: `onto` must stay whole, as it may be handed to the journal below
            // as the state before the write.
            result = *onto.read.document;
            result.appendThings(old.read.document->things);
        } else {
            // The new name has to go into the document too; with the old one inside, classify
            // would call the file unreadable at its new place.
            result.board = std::string(newBoard);
            result.things = old.read.document->things;
            result.rest = old.read.document->rest;
        }
        Written written = writeAt(fileURL(library, newBoard), result.board, result.things, result.rest);

        // A plain rename keeps the board's id under the new name, so the canvas continues from the old
        // file; a fold continues the canvas that was already there.
        bool plain = !fold && onto.read.kind == Read::Kind::none;
        // The things are moved out only now, after writeAt has used them. In a fold onto a board
        // with no canvas, the "before" state is the empty one of `onto`, not the old board's.
        CanvasJournal::FileState after{std::move(result.things), written.bytes, written.stamp};
        CanvasJournal::journalWrite(library, newBoard, boardIdOf(library, newBoard),
                                    plain ? stateOf(std::move(old)) : stateOf(std::move(onto)), std::move(after),
                                    "rename", {}, std::nullopt);

        std::error_code ignored;
        // The old file goes last. If the write or the journal throws, this line is not reached and
        // the old canvas is still there.
        fs::remove(fileURL(library, oldBoard), ignored);
    } catch (const std::exception&) {
        // A canvas that cannot be carried stays under its old name.
    }
}

void BoardCanvas::importCanvases(const std::vector<std::string>& sourceCanvases,
                                 const std::map<std::string, std::string>& itemIds, const fs::path& target,
                                 bool renameClashing, const std::set<std::string>& boardsBefore) {
    LibraryLine::Guard line(target, LibraryLine::Scope::canvas);
    try {
        // Canonical ordering lets a board name be found even when its characters are composed
        // differently in the source and the target.
        const std::set<std::string, CanonicalLess> before(boardsBefore.begin(), boardsBefore.end());
        LibraryReading reading(target);
        const auto& folders = reading.manifest().folders;
        const std::set<std::string, CanonicalLess> boards(folders.begin(), folders.end());

        for (const std::string& bytes : sourceCanvases) {
            try {
                auto source = parse(bytes);
                if (!source) continue;
                std::string board = source->board;
                // If the target already had "Trips", the source's "Trips" canvas goes to "Trips
                // (merged)". The next test then skips it unless the target's list names that
                // board.
                if (renameClashing && before.count(board)) board += " (merged)";
                if (!boards.count(board)) continue;

                std::vector<Thing> mapped;
                mapped.reserve(source->things.size());
                for (Thing& thing : source->things) {
                    const JSONValue* kind = thing.fields.find("kind");
                    // Things of another kind, or with no kind, pass through unchanged, in their
                    // old stacking order.
                    if (!kind || !kind->stringValue() || *kind->stringValue() != "item") {
                        mapped.push_back(std::move(thing));
                        continue;
                    }
                    auto item = itemOfThing(thing);
                    auto found = item ? itemIds.find(*item) : itemIds.end();
                    if (found == itemIds.end()) continue; // its item did not come across
                    // Only the item id is replaced, so the thing keeps its own id, frame and
                    // unknown members. With itemIds mapping "a" to "b", a picture of "a" becomes
                    // one of "b".
                    thing.fields.set("item", JSONValue::string(found->second));
                    mapped.push_back(std::move(thing));
                }

                Current current = readCurrent(target, board);
                if (current.read.kind == Read::Kind::unreadable) continue;
                BoardCanvas result;
                std::string_view by;
                if (current.read.kind == Read::Kind::canvas) {
                    result = *current.read.document;
                    // Holds target item ids, which is why the mapping above comes first. It is not
                    // added to below, so two incoming pictures of the same new item both arrive.
                    std::set<std::string> placed;
                    for (const Thing& thing : result.things)
                        if (auto item = itemOfThing(thing)) placed.insert(*item);
                    std::vector<Thing> incoming;
                    for (Thing& thing : mapped) {
                        auto item = itemOfThing(thing);
                        if (item && placed.count(*item)) continue; // the picture is on the board already
                        incoming.push_back(std::move(thing));
                    }
                    result.appendThings(std::move(incoming));
                    by = "merge";
                } else {
                    // Uses the name with any " (merged)" ending, so that the file matches its
                    // board when read back. Here the source's other top-level members come along;
                    // in a merge the target's own are kept.
                    result.board = board;
                    result.things = std::move(mapped);
                    result.rest = std::move(source->rest);
                    by = "restore";
                }
                Written written = writeAt(fileURL(target, board), result.board, result.things, result.rest);
                CanvasJournal::journalWrite(target, board, boardIdOf(target, board), stateOf(std::move(current)),
                                            {std::move(result.things), written.bytes, written.stamp}, by, {},
                                            std::nullopt);
            } catch (const std::exception&) {
                // this canvas is skipped; the next one is carried
            }
        }
    } catch (const std::exception&) {
        // a target that cannot be read takes no canvases
    }
}

void BoardCanvas::installStoreHooks() {
    // The hooks are one shared object, changed through the reference. dropSetAside is not among
    // them and has to be called separately.
    LibraryStoreHooks& hooks = LibraryStoreHooks::installed();
    hooks.boardSetAside = &BoardCanvas::setCanvasAside;
    hooks.boardBroughtBack = &BoardCanvas::bringCanvasBack;
    hooks.boardRenamed = &BoardCanvas::renameCanvas;
}

void BoardCanvas::setCanvasAside(std::string_view board, const fs::path& library) {
    LibraryLine::Guard line(library, LibraryLine::Scope::canvas);
    fs::path file = fileURL(library, board);
    // Returning here leaves a copy set aside earlier under the same name untouched.
    if (!somethingAt(file)) return;
    fs::path aside = canvasFolder(library) / kSetAsideFolder;
    std::error_code ignored;
    fs::create_directories(aside, ignored);
    // Clears an older set-aside canvas of the same name, so the latest deletion is the one an Undo
    // brings back.
    fs::remove(aside / file.filename(), ignored);
    fs::rename(file, aside / file.filename(), ignored);
}

void BoardCanvas::bringCanvasBack(std::string_view board, const fs::path& library) {
    LibraryLine::Guard line(library, LibraryLine::Scope::canvas);
    fs::path file = fileURL(library, board);
    fs::path kept = canvasFolder(library) / kSetAsideFolder / file.filename();
    // A canvas already at the board's place wins: the set-aside one stays where it is rather than
    // replacing newer work.
    if (!somethingAt(kept) || somethingAt(file)) return;
    std::error_code ignored;
    fs::rename(kept, file, ignored);
}

// Removes the whole folder, for all boards at once; after that bringCanvasBack finds nothing to
// return.
void BoardCanvas::dropSetAside(const fs::path& library) {
    std::error_code ignored;
    fs::remove_all(canvasFolder(library) / kSetAsideFolder, ignored);
}

} // namespace roza
