/*
 * Turns a finished save into journal lines. recordSave takes the thread's turn, checks that the
 * library may be recorded now, lets Diff work out the changes and hands them to writeLines;
 * recordCanvas receives its changes ready made. Both writers hold the book's lock from choosing
 * the segment to the end of the append, since they share the book's author and counter. When a
 * library save gets through, it becomes the last save and its list is passed on as a base; one
 * that does not is counted, and in some cases the library is held.
 */
#include "library/JournalRecord.h"

#include "base/Clock.h"
#include "base/Files.h"
#include "library/JournalBases.h"
#include "library/JournalBook.h"
#include "library/JournalDerivedIds.h"
#include "library/JournalLines.h"
#include "library/JournalReading.h"
#include "library/JournalTurn.h"
#include "library/NameIds.h"
#include "library/SyncIdentity.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace roza::Journal {

namespace {

// Whether the file's last line lacks its line feed: a write a killed run left cut. No line may
// follow such a cut, so the writer moves on to a new segment instead.
bool endsInCutLine(const fs::path& file) {
    // A file that cannot be opened, such as a segment not yet made, counts as not cut, which also
    // ends the callers' search for a segment.
    int fd = openRegularFile(file);
    if (fd < 0) return false;
    struct stat info {};
    bool cut = false;
    if (::fstat(fd, &info) == 0 && info.st_size > 0) {
        // Starts as a line feed, so a failed read does not report a cut.
        char last = '\n';
        cut = ::pread(fd, &last, 1, info.st_size - 1) == 1 && last != '\n';
    }
    ::close(fd);
    return cut;
}

// The error code form does not throw; a failed check counts as no file.
bool fileExists(const fs::path& file) {
    std::error_code error;
    return fs::exists(file, error);
}

HeadFacts headFacts(const SyncIdentity& identity, std::int64_t now, std::int64_t segment) {
    return HeadFacts{installedVersion(), identity.incarnation, identity.library, identity.mac, now, segment};
}

// The state lock covers only the lookup. The shared pointer keeps the book alive for its user even
// if resetState empties the map meanwhile.
std::shared_ptr<Book> bookFor(const fs::path& library, const SyncIdentity& identity) {
    std::lock_guard guard(state().lock);
    return book(library, identity.mac, identity.incarnation);
}

// Leaves two traces: the counter in memory, and a line on disk that outlasts the process.
void unrecorded(const fs::path& library, std::string_view reason) {
    countUnrecorded(1, 0);
    recordUnrecorded(library, reason);
}

// A change's line, or nothing after counting it as unrecorded.
std::optional<std::string> encoded(const SyncChange& change) {
    // A change that cannot be encoded is left out alone; the rest of the turn is still written.
    auto line = changeLine(change);
    if (!line) countUnrecorded(1, 0);
    return line;
}

} // namespace

// The caller shares ownership, so the list stays valid after the lock is released and a newer save
// takes its place.
std::shared_ptr<const Last> lastSave(const std::string& key) {
    std::lock_guard guard(state().lock);
    auto found = state().lasts.find(key);
    return found == state().lasts.end() ? nullptr : found->second;
}

// The lines go out in one append: a head line if the segment is new, the changes, the held lines,
// and the turn line last.
bool writeLines(const std::vector<Diff::Change>* changes, const std::map<std::string, std::vector<std::string>>* absent,
                const fs::path& library, const SyncIdentity& identity, const Manifest* before, bool saved,
                const std::string& by, const std::string& stamp) {
    std::shared_ptr<Book> target = bookFor(library, identity);
    std::lock_guard bookGuard(target->lock);
    Book& book = *target;

    // The folder is made again when it went away under a running book (a removed sync folder).
    std::error_code ignored;
    fs::create_directories(book.dir, ignored);
    const std::int64_t now = wallMillis();
    while (endsInCutLine(segmentURL(book))) ++book.segment;
    const fs::path segment = segmentURL(book);
    const bool existed = fileExists(segment);
    std::vector<std::string> lines;
    if (!existed) lines.push_back(headLine(headFacts(identity, now, book.segment)));
    // Kept before the first change is numbered, so that a failed append can give back the numbers
    // it used.
    const std::uint64_t savedCounter = book.author.counter();

    std::vector<std::string> braked;
    std::vector<std::string> gone;
    if (changes) {
        for (const Diff::Change& change : *changes) {
            SyncOp op = change.op;
            if (auto* removal = std::get_if<SyncOp::TagRemove>(&op.value)) {
                // A removal takes away every add of the tag on the item it knows of, and the base add.
                std::vector<ChangeID> seen;
                auto known = book.knownAdds.find(knownAddsKey(change.target.id, removal->tag));
                if (known != book.knownAdds.end()) {
                    // The list is used up here: the removal now names these adds, and a later add
                    // of the same tag starts a new one.
                    seen = std::move(known->second);
                    book.knownAdds.erase(known);
                }
                seen.push_back(baseTag(change.target.id, removal->tag));
                removal->seen = std::move(seen);
            }
            SyncChange made = book.author.make(change.target, std::move(op), now, bootMillis());
            // Remembered at once, so that a later removal, even in this same call, names this add
            // in its seen.
            if (const auto* add = std::get_if<SyncOp::TagAdd>(&made.op.value))
                book.knownAdds[knownAddsKey(made.target.id, add->tag)].push_back(made.id);
            if (change.brake) braked.push_back(changeIdText(made.id));
            // Only gathered here; these lines go to a file of their own once the segment itself is
            // written.
            if (std::holds_alternative<SyncOp::Forget>(made.op.value))
                gone.push_back(goneLine(now, changeIdText(made.id), change.fingerprint.value_or(""), made.target.id,
                                        change.kind.value_or("")));
            if (auto line = encoded(made)) lines.push_back(std::move(*line));
        }

        std::size_t live = 0;
        if (before)
            for (const auto& item : before->items) live += item.deleted ? 0 : 1;
        const std::size_t n = braked.size();
        // Fewer than 10 braked changes are never held. From there, more than 5% of the live items
        // or more than 50 changes is enough: with 400 live items 20 pass and 21 are held, with
        // 2000 live items 51 are held. Without an earlier list live is 0, so 10 suffice.
        if (n >= 10 && (n > 50 || static_cast<double>(n) > 0.05 * static_cast<double>(live)))
            lines.push_back(heldLine("mass", std::nullopt, braked));
    }
    if (changes && absent) {
        std::int64_t count = 0;
        for (const auto& [kind, ids] : *absent) {
            if (ids.empty()) continue;
            count += static_cast<std::int64_t>(ids.size());
            lines.push_back(heldLine("absent", kind, ids));
        }
        if (count) {
            // The state lock is taken inside the book's lock. Code that took them the other way
            // round could deadlock with this.
            std::lock_guard guard(state().lock);
            state().heldAbsentCount += count;
        }
    }

    if (saved) {
        lines.push_back(savedTurnLine(by, stamp, now));
    } else {
        // The head line alone is no reason to write: an existing segment needs one line, a new one
        // needs a second beside its head. A save of the application skips this test and always
        // leaves its turn line.
        const bool somethingToSay = existed ? !lines.empty() : lines.size() > 1;
        if (!somethingToSay) return true;
        lines.push_back(outsideTurnLine(by, stamp, now));
    }

    if (!appendLines(lines, segment)) {
        countUnrecorded(1, 0);
        ++book.segment;
        // The same numbers are then given out again by the next write, in the next segment.
        book.author.rewindCounter(savedCounter);
        recordUnrecorded(library, "short-write");
        return false;
    }
    // Flushed before the base that counts them, off the save's way (flushAppended).
    noteAppended(identity.mac, segment, !existed);
    if (!gone.empty()) {
        fs::path folder = SyncIdentity::syncFolder(library) / "gone";
        std::error_code ignored;
        fs::create_directories(folder, ignored);
        // The changes are already on disk, so a failure here is counted but does not turn the
        // result into false.
        if (!appendLines(gone, folder / (identity.mac + ".jsonl"))) countUnrecorded(1, 0);
    }
    return true;
}

void recordSave(std::shared_ptr<const Manifest> saved, const fs::path& library,
                const std::optional<NameIds::Catalogue>& idsBefore, const std::string& stamp, bool pretty) {
    // Comes before every early return, so that what was declared for this save cannot be taken for
    // part of the next one.
    TakenTurn taken = takeTurn(saved, library);

    std::optional<SyncIdentity> identity = SyncIdentity::cached(library);
    if (!identity) identity = SyncIdentity::ofLibrary(library, true);
    if (!identity) return unrecorded(library, "no-identity");

    const std::string key = libraryKey(library, identity->mac);
    bool waiting, firstBase;
    {
        // A held library, or one with a base not yet prepared in this run, may have outside changes
        // pending that this save's lines would be taken for. One with no base yet records freely, and
        // its save's list becomes the base, as preparing it would make that list its base: it is
        // prepared from then on, though the base is taken a moment later on the base queue.
        std::lock_guard guard(state().lock);
        // Read once under the lock and used again at the end, where the library is marked as
        // prepared only after its save went through.
        firstBase = !state().preparedLibraries.count(key);
        waiting = state().heldLibraries.count(key) > 0 || (firstBase && hasBase(identity->mac));
    }
    if (waiting) return unrecorded(library, "outside-waiting");

    std::optional<NameIds::Catalogue> idsAfter = NameIds::read(library);
    if (!idsAfter) {
        unrecorded(library, "ids-unreadable");
        holdLibrary(key, library, identity->mac, "ids-unreadable");
        return;
    }

    const std::string by = threadAuthor();
    // A save made by "sync" writes no lines here, but still becomes the last save and the next
    // base.
    if (by != "sync") {
        std::optional<Diff::Result> result;
        // Without an earlier list there is nothing to compare, and writeLines gets no changes and
        // writes a turn line alone.
        if (taken.before) {
            Diff diff;
            diff.before = taken.before.get();
            diff.after = taken.after.get();
            diff.declared = std::move(taken.declared);
            diff.idsBefore = idsBefore.value_or(NameIds::Catalogue{});
            diff.idsAfter = *idsAfter;
            diff.mint = [&library](NameIds::Kind kind, const std::string& name) {
                return NameIds::idFor(kind, name, library);
            };
            for (const Declared& entry : diff.declared)
                if (!std::holds_alternative<Declared::Gone>(entry.change)) diff.touchesNames = true;
            result = diff.run();
        }
        bool ok = writeLines(result ? &result->changes : nullptr, result ? &result->absent : nullptr, library,
                             *identity, taken.before.get(), true, by, stamp);
        // The library is held and the last save stays as it was, so this save is not treated as
        // recorded.
        if (!ok) {
            holdLibrary(key, library, identity->mac, "unrecorded");
            return;
        }
    }

    {
        std::lock_guard guard(state().lock);
        state().lasts[key] = std::make_shared<const Last>(Last{stamp, saved, idsAfter});
        if (firstBase) state().preparedLibraries.insert(key);
    }
    takeBaseLater(library, identity->mac, stamp, saved, pretty, NameIds::encode(*idsAfter));
}

// Canvas turns have their own folder and segment number, but share the lock, author and counter
// with the library's lines, so the two kinds never use one number twice at the same time.
bool recordCanvas(const std::vector<CanvasChange>& changes, const std::vector<CanvasHeld>& held,
                  const std::set<std::string, CanonicalLess>& left, const fs::path& library,
                  const SyncIdentity& identity, const std::string& canvas, const std::string& saved,
                  const std::string& by) {
    std::shared_ptr<Book> target = bookFor(library, identity);
    std::lock_guard bookGuard(target->lock);
    Book& book = *target;

    std::error_code ignored;
    fs::create_directories(book.dir / "canvas", ignored);
    const std::int64_t now = wallMillis();
    while (endsInCutLine(canvasSegmentURL(book))) ++book.canvasSegment;
    const fs::path segment = canvasSegmentURL(book);
    std::vector<std::string> lines;
    const bool existed = fileExists(segment);
    if (!existed) lines.push_back(canvasHeadLine(headFacts(identity, now, book.canvasSegment)));
    const std::uint64_t savedCounter = book.author.counter();

    for (const auto& [target, op] : changes)
        if (auto line = encoded(book.author.make(target, op, now, bootMillis()))) lines.push_back(std::move(*line));
    for (const auto& [text, ids] : held)
        if (!ids.empty()) lines.push_back(heldLine(text, std::string("thing"), ids));
    // Taken after the changes have been stamped, from the same clock, so the turn line's reading
    // follows theirs.
    Stamp turn = book.author.clock().stamp(now, bootMillis());
    lines.push_back(canvasTurnLine(by, canvas, saved, left, turn.logic, turn.wall));

    if (appendLines(lines, segment)) {
        noteAppended(identity.mac, segment, !existed);
        return true;
    }
    // The failure is counted, but no unrecorded line is left as writeLines does; the caller learns
    // of it from the result.
    countUnrecorded(1, 0);
    ++book.canvasSegment;
    book.author.rewindCounter(savedCounter);
    return false;
}

} // namespace roza::Journal
