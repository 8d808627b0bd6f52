/*
 * Keeps a base for each mac and board: the things of a canvas as last taken in, the stamp of the
 * canvas file they match, and the keys that are gone. journalWrite compares a write with the state
 * it followed from, and recordOutside compares a file found on disk with the base. Both pass
 * differences to the library journal before keepBase moves the base on, and both record unseen
 * changes of other writers as "outside". When the base does not match the file, lastSaved searches
 * the journal's own segments to tell whether that file state was journalled already. One lock
 * guards the shared memory of bases.
 */
#include "boards/CanvasJournal.h"

#include "base/Files.h"
#include "base/JSONWriter.h"
#include "base/Text.h"
#include "library/Journal.h"
#include "library/JournalBases.h"
#include "library/JournalBook.h"
#include "library/JournalReading.h"
#include "library/JournalRecord.h"
#include "library/JournalTurn.h"
#include "library/NameIds.h"
#include "library/SyncIdentity.h"
#include "platform/CrashLog.h"
#include "platform/ExtendedAttributes.h"
#include "platform/FileHere.h"

#include <algorithm>
#include <climits>
#include <ctime>
#include <fcntl.h>
#include <functional>
#include <unistd.h>
#include <unordered_map>

namespace roza {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kGoneAttribute = "com.gantrelle.roza.gone";
// Lists the boards whose canvas, while it has no base, is taken as a starting point and not
// recorded as an outside arrival. A board leaves the list when its first base is on disk.
constexpr const char* kPending = ".pending";
// Only its presence counts. Once it is there, a canvas with no base that is not pending is treated
// as one that appeared since.
constexpr const char* kBegun = ".begun";
constexpr std::size_t kChunk = 1 << 20;
// Bounds the work of lastSaved, which reads no more than this many segment files.
constexpr std::size_t kNewestSegments = 20;

// The memory of the canvas journal, guarded by CanvasJournal::lock().
struct Memory {
    // Bases that could not be written to disk. They take precedence over the base file until a
    // later keepBase for the board succeeds.
    std::unordered_map<std::string, std::shared_ptr<const CanvasJournal::Base>> unkept; // mac id "/" board id
    // The bases this run wrote last, with the stamp of the base file they went to, so that the next
    // write of the same board does not read them back; a base file changed since is read again.
    struct Kept {
        std::string key;
        // The stamp of the base file itself, not of the canvas file; the latter is the stamp
        // inside Base.
        std::string fileStamp;
        std::shared_ptr<const CanvasJournal::Base> base;
    };
    std::vector<Kept> kept; // newest last, at most kKeptBases
    // Counts the writes passed over for want of an identity or a usable board id. Forgetting the
    // bases does not reset it.
    std::int64_t unjournalled = 0;
};
constexpr std::size_t kKeptBases = 8;

// The object is never deleted, so it stays usable while the process shuts down, and the reset hook
// is registered once, at first use. Apart from that first making, the caller must hold the lock
// while using the result.
Memory& memory() {
    static Memory* made = [] {
        // The library journal's reset empties the unkept bases with the rest of its memory.
        Journal::setCanvasMemoryReset([] { CanvasJournal::forgetBasesInMemory(); });
        return new Memory;
    }();
    return *made;
}

} // namespace

// Takes the lock itself, so it must not be called by a thread that already holds it.
void CanvasJournal::forgetBasesInMemory() {
    std::lock_guard guard(lock());
    memory().unkept.clear();
    memory().kept.clear();
}

namespace {

std::string memoryKey(std::string_view mac, std::string_view board) {
    std::string key(mac);
    key += '/';
    key += board;
    return key;
}

void removeQuietly(const fs::path& path) {
    std::error_code ignored;
    fs::remove(path, ignored);
}

const std::string_view kAttributes[] = {Journal::kBaseStampAttribute, kGoneAttribute};

// The sidecars go too, or an old stamp or gone set could attach itself to the next temporary file
// of the same name.
void removeTemporary(const fs::path& temporary) {
    removeQuietly(temporary);
    for (std::string_view name : kAttributes) removeQuietly(ExtendedAttributes::sidecarFor(temporary, name));
}

// splitLines undoes this for texts that are not empty and hold no line break, so board ids and
// thing keys must keep to that.
std::string joined(const std::set<std::string>& texts) {
    std::string out;
    for (const std::string& text : texts) {
        if (!out.empty()) out += '\n';
        out += text;
    }
    return out;
}

// Empty lines are dropped and the last line needs no break: "a", an empty line and "b" give two
// entries.
std::set<std::string> splitLines(std::string_view text) {
    std::set<std::string> pieces;
    while (!text.empty()) {
        std::size_t end = text.find('\n');
        std::string_view piece = text.substr(0, end);
        if (!piece.empty()) pieces.emplace(piece);
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return pieces;
}

// Sorts the keys anew by CanonicalLess; keys that are equal under that order become one.
std::set<std::string, CanonicalLess> asLeft(const std::set<std::string>& keys) {
    return std::set<std::string, CanonicalLess>(keys.begin(), keys.end());
}

// Reasons without ids are left out, so the journal gets no empty lists.
std::vector<Journal::CanvasHeld> heldLists(const CanvasJournal::DiffResult& result) {
    std::vector<Journal::CanvasHeld> held;
    for (const auto& [reason, ids] : result.absent)
        if (!ids.empty()) held.emplace_back(reason, ids);
    return held;
}

// Records the difference between a base's things and a file state the journal had not seen, by
// "outside": nothing that left is deleted. On success the gone set takes the held keys and gives up
// the restored ones.
bool reconcileOutside(const fs::path& library, const SyncIdentity& identity, const std::string& board,
                      const std::vector<BoardCanvas::Thing>& before, const std::vector<BoardCanvas::Thing>& after,
                      std::set<std::string>& gone, const std::string& stamp) {
    // The empty set and nullopt stand where journalWrite passes dropped and hadKeys, which are
    // known only for a write made through it.
    auto result = CanvasJournal::diff(board, before, after, gone, {}, std::nullopt, true);
    if (!Journal::recordCanvas(result.changes, heldLists(result), asLeft(result.held), library, identity, board, stamp,
                               "outside"))
        return false;
    gone.insert(result.held.begin(), result.held.end());
    for (const std::string& key : result.restored) gone.erase(key);
    return true;
}

// The id becomes the name of the base file, so one that cannot safely form a file name is treated
// as no id.
std::optional<std::string> boardIdIn(const NameIds::Catalogue& catalogue, std::string_view board) {
    auto found = catalogue.boards.find(board);
    if (found == catalogue.boards.end() || !CanvasJournal::namesFile(found->second)) return std::nullopt;
    return found->second;
}

} // namespace

// Gives the stamp without reading or parsing the base's things, which makes it the cheap first
// test in recordOutside.
std::optional<std::string> CanvasJournal::baseStamp(std::string_view mac, std::string_view board) {
    const std::string key = memoryKey(mac, board);
    {
        std::lock_guard guard(CanvasJournal::lock());
        if (auto found = memory().unkept.find(key); found != memory().unkept.end()) return found->second->stamp;
    }
    const fs::path file = CanvasJournal::basesFolder(mac) / (std::string(board) + ".json");
    auto stamp = ExtendedAttributes::get(file, Journal::kBaseStampAttribute);
    if (!stamp) return std::nullopt;
    return validUtf8(*stamp);
}

// The mutex is not recursive. baseStamp, sharedBase and keepBase take it themselves and must be
// called without it; pendingBoards and writePending do not take it, which lets clearPending call
// them under it.
std::mutex& CanvasJournal::lock() {
    static std::mutex shared;
    return shared;
}

// The folder need not exist yet; keepBase and writePending create it before they write.
fs::path CanvasJournal::basesFolder(std::string_view mac) {
    fs::path folder = Journal::baseRoot() / (std::string(mac) + "-canvas");
    Journal::noteRunEntry(folder);
    return folder;
}

// A leading dot is refused because dot names in the bases folder belong to the pending list, the
// begun mark and the temporary files.
bool CanvasJournal::namesFile(std::string_view id) { return SyncIdentity::isPathSafe(id) && !id.starts_with("."); }

// Returns a copy the caller may change; sharedBase avoids that copy by handing out a shared,
// constant one.
std::optional<CanvasJournal::Base> CanvasJournal::readBase(std::string_view mac, std::string_view board) {
    auto base = sharedBase(mac, board);
    if (!base) return std::nullopt;
    return *base;
}

// Looks first at the unkept bases, then at the recently kept ones, and last at the file. A file
// that is missing, unreadable or not a canvas gives null, which callers treat as having no base.
std::shared_ptr<const CanvasJournal::Base> CanvasJournal::sharedBase(std::string_view mac, std::string_view board) {
    {
        std::lock_guard guard(lock());
        auto& unkept = memory().unkept;
        if (auto found = unkept.find(memoryKey(mac, board)); found != unkept.end()) return found->second;
    }
    const fs::path file = basesFolder(mac) / (std::string(board) + ".json");
    {
        const std::string key = memoryKey(mac, board);
        // Taken before the lock so that file access does not hold up other threads. An empty stamp
        // never matches, so a base file that cannot be stamped is not answered from memory here.
        const std::string fileStamp = Journal::fileStamp(file);
        std::lock_guard guard(lock());
        for (const Memory::Kept& kept : memory().kept)
            if (kept.key == key && !fileStamp.empty() && kept.fileStamp == fileStamp) return kept.base;
    }
    auto bytes = readFile(file);
    if (!bytes) return nullptr;
    auto canvas = BoardCanvas::parse(*bytes);
    if (!canvas) return nullptr;
    auto base = std::make_shared<Base>();
    base->things = std::move(canvas->things);
    // Without the attribute the stamp stays unset and matches no file, so the next comparison goes
    // through the journal or is recorded as outside.
    if (auto stamp = ExtendedAttributes::get(file, Journal::kBaseStampAttribute)) base->stamp = validUtf8(*stamp);
    if (auto gone = ExtendedAttributes::get(file, kGoneAttribute)) base->gone = splitLines(validUtf8(*gone));
    return base;
}

// Writes a temporary file, gives it its attributes, flushes the journal and only then renames it
// over the base, so a failure in these steps leaves the previous base file in place. False means
// the new base lives in memory only.
bool CanvasJournal::keepBase(std::string_view mac, std::string_view board, std::string_view bytes,
                             std::vector<BoardCanvas::Thing> things, const std::string& stamp,
                             const std::set<std::string>& gone) {
    const fs::path folder = basesFolder(mac);
    std::error_code ignored;
    fs::create_directories(folder, ignored);
    const fs::path base = folder / (std::string(board) + ".json");
    const fs::path temporary = folder / ("." + std::string(board) + ".json.tmp");
    // Clears what an interrupted earlier attempt may have left under the same name.
    removeTemporary(temporary);

    bool kept = false;
    try {
        writeFresh(temporary, bytes);
        // The canvas lines this base counts reach the disk before it does.
        kept = ExtendedAttributes::set(temporary, Journal::kBaseStampAttribute, stamp) &&
               ExtendedAttributes::set(temporary, kGoneAttribute, joined(gone)) &&
               Journal::flushAppended(std::string(mac)) && ::rename(temporary.c_str(), base.c_str()) == 0;
    } catch (const FileError&) {
        kept = false;
    }
    if (kept) {
        // Sidecars (where the file system keeps no attributes) follow their base.
        for (std::string_view name : kAttributes) {
            fs::path waiting = ExtendedAttributes::sidecarFor(temporary, name);
            fs::path beside = ExtendedAttributes::sidecarFor(base, name);
            // The rename also fails when no sidecar was waiting. Any older one beside the base
            // must then go, or its outdated value would remain next to the new file.
            if (::rename(waiting.c_str(), beside.c_str()) != 0) removeQuietly(beside);
        }
        const std::string key = memoryKey(mac, board);
        // Stamped after the rename, so it is the value sharedBase will find for this file.
        const std::string fileStamp = Journal::fileStamp(base);
        std::lock_guard guard(lock());
        // An unkept entry would otherwise go on hiding the newer base on disk.
        memory().unkept.erase(key);
        auto& kept = memory().kept;
        std::erase_if(kept, [&](const Memory::Kept& entry) { return entry.key == key; });
        // The front entry is the oldest. With eight held, it makes room for the new one, and a
        // board kept again moves to the end.
        if (kept.size() >= kKeptBases) kept.erase(kept.begin());
        kept.push_back({key, fileStamp, std::make_shared<const Base>(Base{stamp, std::move(things), gone})});
        return true;
    }
    removeTemporary(temporary);
    CrashLog::note("journal: a canvas's base could not be kept", CrashLog::url(), std::time(nullptr));
    std::lock_guard guard(lock());
    // This entry outranks the older base still on disk, so later writes in this run compare with
    // the right state. The things are still whole here, because the branch that moves them above
    // returns.
    memory().unkept[memoryKey(mac, board)] = std::make_shared<const Base>(Base{stamp, std::move(things), gone});
    return false;
}

std::set<std::string> CanvasJournal::pendingBoards(std::string_view mac) {
    auto text = readFile(basesFolder(mac) / kPending);
    if (!text) return {};
    return splitLines(validUtf8(*text));
}

// An empty set removes the list. A list that was not there counts as success, since fs::remove
// reports no error for it.
bool CanvasJournal::writePending(std::string_view mac, const std::set<std::string>& boards) {
    const fs::path folder = basesFolder(mac);
    const fs::path list = folder / kPending;
    if (boards.empty()) {
        std::error_code error;
        fs::remove(list, error);
        return !error;
    }
    std::error_code ignored;
    fs::create_directories(folder, ignored);
    try {
        writeReplacing(list, joined(boards), folder / ".pending.tmp");
        return true;
    } catch (const FileError&) {
        return false;
    }
}

// The lock spans both the read and the write, so two boards cleared at the same time cannot put
// each other back.
void CanvasJournal::clearPending(std::string_view mac, std::string_view board) {
    std::lock_guard guard(lock());
    std::set<std::string> boards = pendingBoards(mac);
    if (boards.erase(std::string(board))) writePending(mac, boards);
}

bool CanvasJournal::hasBegun(std::string_view mac) { return somethingAt(basesFolder(mac) / kBegun); }

// Searches this mac's canvas segments for the newest saved stamp of the board and gathers the keys
// its saves list as left. A folder that cannot be listed gives an empty result.
CanvasJournal::LastSaved CanvasJournal::lastSaved(const fs::path& library, std::string_view mac,
                                                  std::string_view board) {
    LastSaved result;
    struct Segment {
        fs::path file;
        fs::file_time_type modified;
    };
    std::vector<Segment> segments;
    std::error_code listing;
    const fs::path folder = Journal::journalFolder(library) / std::string(mac) / "canvas";
    for (fs::directory_iterator entry(folder, listing), end; !listing && entry != end; entry.increment(listing)) {
        if (entry->path().extension() != ".jsonl") continue;
        std::error_code timeError;
        auto modified = entry->last_write_time(timeError);
        // A segment whose time cannot be read sorts as the oldest, so it is the first to fall
        // outside the limit.
        segments.push_back({entry->path(), timeError ? fs::file_time_type::min() : modified});
    }
    if (listing) return result;
    std::sort(segments.begin(), segments.end(),
              [](const Segment& a, const Segment& b) { return a.modified > b.modified; });
    if (segments.size() > kNewestSegments) segments.resize(kNewestSegments);

    // The board id is escaped by the JSON writer, so plain text search can find its lines before
    // any are decoded. The searcher holds iterators into needle, which must not change while it is
    // in use.
    std::string needle = "\"canvas\":";
    appendJSONString(needle, board);
    const std::boyer_moore_horspool_searcher searcher(needle.begin(), needle.end());
    std::int64_t bestWall = 0;
    std::int64_t bestLogic = 0;
    bool found = false;

    auto readLine = [&](std::string_view line) {
        if (line.find("\"canvasSaved\":") == std::string_view::npos) return;
        auto value = JSONValue::decode(validUtf8(line));
        const JSONObject* object = value ? value->objectValue() : nullptr;
        const JSONValue* saved = object ? object->find("canvasSaved") : nullptr;
        if (!saved || !saved->stringValue()) return;
        const JSONValue* wallValue = object->find("wall");
        const JSONValue* logicValue = object->find("logic");
        // A line without a wall value ranks below those that have one, and a missing logic value
        // counts as 0.
        std::int64_t wall = wallValue && wallValue->integerValue() ? *wallValue->integerValue() : INT64_MIN;
        std::int64_t logic = logicValue && logicValue->integerValue() ? *logicValue->integerValue() : 0;
        // Ranks by wall, then logic, and on a full tie the line read later wins: after (100, 2),
        // another (100, 2) replaces it and (100, 1) does not.
        if (!found || wall > bestWall || (wall == bestWall && logic >= bestLogic)) {
            found = true;
            bestWall = wall;
            bestLogic = logic;
            result.stamp = *saved->stringValue();
        }
        // Keys are gathered from each save line that gets this far, not only from the one whose
        // stamp wins.
        if (const JSONValue* left = object->find("left"); left && left->arrayValue()) {
            for (const JSONValue& key : *left->arrayValue())
                if (const std::string* text = key.stringValue()) result.left.insert(*text);
        }
    };

    std::string buffer;
    // The list is sorted newest first, so walking it backwards reads the oldest segment first and
    // lets newer lines win ties.
    for (auto segment = segments.rbegin(); segment != segments.rend(); ++segment) {
        int fd = openRegularFile(segment->file);
        if (fd < 0) continue;
        buffer.clear();
        for (;;) {
            // The buffer begins with the unfinished line of the previous read. If one read ends in
            // "b" and the next begins with "c" and a line break, the line is seen whole as "bc".
            const std::size_t carried = buffer.size();
            buffer.resize(carried + kChunk);
            ssize_t got = ::read(fd, buffer.data() + carried, kChunk);
            // End of file and a read error both end the segment. A last line without a line break
            // is not examined.
            if (got <= 0) break;
            buffer.resize(carried + static_cast<std::size_t>(got));
            const std::size_t lastBreak = buffer.rfind('\n');
            // No line is complete yet, so the buffer keeps growing until a break arrives.
            if (lastBreak == std::string::npos) continue;
            std::string_view complete(buffer.data(), lastBreak + 1);
            // Searching the whole block first spares splitting blocks that do not mention the
            // board.
            if (std::search(complete.begin(), complete.end(), searcher) != complete.end()) {
                std::string_view rest = complete;
                while (!rest.empty()) {
                    std::size_t end = rest.find('\n');
                    std::string_view line = rest.substr(0, end);
                    if (std::search(line.begin(), line.end(), searcher) != line.end()) readLine(line);
                    // The view ends with a line break, so end is a real position on each pass and
                    // the loop finishes with an empty view.
                    rest.remove_prefix(end + 1);
                }
            }
            buffer.erase(0, lastBreak + 1);
        }
        ::close(fd);
    }
    return result;
}

// First settles what others changed before this write, then records the write itself, then keeps
// the new base. It reports nothing to the caller; the returns on a failed recording leave the last
// base kept in place, so the same difference can be found again.
void CanvasJournal::journalWrite(const fs::path& library, std::string_view boardName,
                                 const std::optional<std::string>& givenID, const FileState& before, FileState after,
                                 std::string_view by, const std::set<std::string>& dropped,
                                 const std::optional<std::set<std::string>>& hadKeys) {
    try {
        std::optional<SyncIdentity> identity = SyncIdentity::cached(library);
        // A given id that cannot name a file is ignored, and the board's name is looked up in the
        // catalogue instead.
        std::optional<std::string> boardID = givenID && namesFile(*givenID) ? givenID : std::nullopt;
        if (identity && !boardID) {
            if (auto catalogue = NameIds::read(library)) boardID = boardIdIn(*catalogue, boardName);
        }
        if (!identity || !boardID) {
            std::lock_guard guard(lock());
            ++memory().unjournalled;
            return;
        }
        const std::string& mac = identity->mac;
        const std::string& board = *boardID;

        std::shared_ptr<const Base> base = sharedBase(mac, board);
        // A working copy: its changes last only if keepBase is reached.
        std::set<std::string> gone = base ? base->gone : std::set<std::string>{};
        // The things this write follows from: the file as read, or none.
        static const std::vector<BoardCanvas::Thing> none;
        const std::vector<BoardCanvas::Thing>* things = before.things ? &*before.things : &none;

        // What another writer changed since the base: recorded first, as theirs, and kept as the base.
        auto catchUp = [&](const std::vector<BoardCanvas::Thing>& from) {
            LastSaved last = lastSaved(library, mac, board);
            if (last.stamp && *last.stamp == before.stamp) {
                // The file was journalled already; only its base was lost.
                gone.insert(last.left.begin(), last.left.end());
                return true;
            }
            if (!reconcileOutside(library, *identity, board, from, *things, gone, before.stamp)) return false;
            // Keeping this middle state means that if recording the write itself fails below, the
            // outside changes are not recorded a second time.
            if (before.bytes) keepBase(mac, board, *before.bytes, *things, before.stamp, gone);
            return true;
        };

        // Four cases decide what the write is compared with. With a base and no earlier file, the
        // base's things are recorded as gone by outside and the write starts from none. With a
        // base of another stamp, catchUp runs first. With neither base nor file, the write starts
        // from none. With a file but no base, catchUp runs from an empty list if the journal has
        // begun and the board is not pending; otherwise the file as read is the starting point and
        // is not recorded.
        if (base) {
            if (!before.things) {
                if (!base->things.empty() &&
                    !reconcileOutside(library, *identity, board, base->things, {}, gone, before.stamp))
                    return;
                things = &none;
            } else if (!(base->stamp && *base->stamp == before.stamp)) {
                if (!catchUp(base->things)) return;
            }
        } else if (!before.things) {
            things = &none;
        } else if (hasBegun(mac) && !pendingBoards(mac).count(board)) {
            // A canvas that appeared since the journal began.
            if (!catchUp({})) return;
        }

        // Refers to the things inside after without copying them, so they may be moved out only
        // once both uses of diff are done.
        const std::vector<BoardCanvas::Thing>& written = after.things ? *after.things : none;
        // For the author "sync" the record holds the stamp and the keys that left, with no changes
        // and no held lists, so the changes themselves are not written under this mac.
        if (Journal::threadAuthor() == "sync") {
            auto result = diff(board, *things, written, gone, {}, std::nullopt, false);
            Journal::recordCanvas({}, {}, asLeft(result.removed), library, *identity, board, after.stamp, "sync");
            gone.insert(result.removed.begin(), result.removed.end());
            for (const std::string& key : result.restored) gone.erase(key);
        } else {
            auto result = diff(board, *things, written, gone, dropped, hadKeys, false);
            // Both the removed and the held keys are off the canvas now, so both go into the
            // record's left list and the gone set.
            std::set<std::string> left = result.removed;
            left.insert(result.held.begin(), result.held.end());
            if (!Journal::recordCanvas(result.changes, heldLists(result), asLeft(left), library, *identity, board,
                                       after.stamp, std::string(by)))
                return;
            gone.insert(left.begin(), left.end());
            for (const std::string& key : result.restored) gone.erase(key);
        }

        std::vector<BoardCanvas::Thing> keep = after.things ? std::move(*after.things) : none;
        const std::string_view bytes = after.bytes ? std::string_view(*after.bytes) : std::string_view();
        const bool kept = keepBase(mac, board, bytes, std::move(keep), after.stamp, gone);
        // Only a base on disk ends the pending state. One held in memory is lost with the run, and
        // the board must then still count as a starting point.
        if (kept && !base) clearPending(mac, board);
    } catch (const std::exception&) {
        // The canvas file is written either way; the next reconciliation records what this missed.
    }
}

// For "a.json" a placeholder named ".a.json.icloud" beside it decides the matter, even if the file
// exists. A file that is simply absent, with no placeholder, is not reported.
bool CanvasJournal::isNotHere(const fs::path& file) {
    if (somethingAt(file.parent_path() / ("." + file.filename().string() + ".icloud"))) return true;
    if (!somethingAt(file)) return false;
    // This desktop's file systems keep no dataless files; only the pretend mode holds a present file back.
    return FileHere::Pretending::shared()->isPretended(file.string());
}

// True means this file needs no further look in its present state, including when it is not a
// usable canvas; false asks for another try later. settledBoard is filled only when the board's
// base, on disk or in memory, matches the file.
bool CanvasJournal::recordOutside(const fs::path& library, const fs::path& file, const SyncIdentity& identity,
                                  std::string* settledBoard) {
    try {
        if (isNotHere(file)) return false;
        const std::string stamp = Journal::fileStamp(file);
        if (stamp.empty()) return true;
        auto bytes = readFile(file);
        if (!bytes) return true;
        // The stamp is compared before and after reading, because bytes from a file that changed
        // meanwhile must not be kept under the earlier stamp.
        if (Journal::fileStamp(file) != stamp) return false;
        auto canvas = BoardCanvas::parse(*bytes);
        if (!canvas) return true;
        // A canvas under a file name that does not fit its board, such as a renamed copy, must not
        // be taken for the board's own state.
        if (file.filename().string() != BoardCanvas::fileName(canvas->board)) return true;

        auto catalogue = NameIds::read(library);
        // Without the catalogue the board's id is unknown, which may pass, so the file is tried
        // again later.
        if (!catalogue) return false;
        auto boardID = boardIdIn(*catalogue, canvas->board);
        // The canvas of a deleted board is settled; one whose board may still come is looked at later.
        if (!boardID) return BoardCanvas::boardGone(library, canvas->board);
        const std::string& mac = identity.mac;
        const std::string& board = *boardID;

        // A base that carries the file's stamp settles it without being read.
        if (baseStamp(mac, board) == stamp) {
            if (settledBoard) *settledBoard = board;
            return true;
        }
        std::shared_ptr<const Base> base = sharedBase(mac, board);
        // Catches a base that another thread kept after the stamp was looked up above.
        if (base && base->stamp && *base->stamp == stamp) {
            if (settledBoard) *settledBoard = board;
            return true;
        }
        std::set<std::string> gone = base ? base->gone : std::set<std::string>{};
        LastSaved last = lastSaved(library, mac, board);
        // If the journal's last save has this stamp, only the gone keys are restored and nothing
        // is recorded. Otherwise the difference from the base is recorded, or from an empty canvas
        // when the board appeared since the journal began. In the remaining case, a pending board
        // or a journal not yet begun, the things become the first base unrecorded.
        if (last.stamp && *last.stamp == stamp) {
            gone.insert(last.left.begin(), last.left.end());
        } else if (base || (hasBegun(mac) && !pendingBoards(mac).count(board))) {
            const std::vector<BoardCanvas::Thing> none;
            if (!reconcileOutside(library, identity, board, base ? base->things : none, canvas->things, gone, stamp))
                return false;
        }
        const bool kept = keepBase(mac, board, *bytes, std::move(canvas->things), stamp, gone);
        if (kept && !base) clearPending(mac, board);
        if (settledBoard) *settledBoard = board;
        return true;
    } catch (const std::exception&) {
        // Covers failures thrown by any step above; the file is left for a later try.
        return false;
    }
}

std::int64_t CanvasJournal::unjournalledSaves() {
    std::lock_guard guard(lock());
    return memory().unjournalled;
}

} // namespace roza
