#pragma once

// This machine's part of a library's journal: the writer state of one library, mac id and incarnation
// (a book), the segment files it appends to, and the process-wide journal state under Journal's lock.
// Lock order: a book's lock, then Journal's lock; Journal's lock is never held across file work.

#include "library/JournalDiff.h"
#include "library/NameIds.h"
#include "records/HybridClock.h"
#include "records/SyncChange.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace roza::Journal {

struct Book {
    SyncAuthor author;
    std::filesystem::path dir; // ".roza-sync/journal/<mac>" of the library
    std::string incarnation;   // the identity's incarnation text, unchanged
    std::int64_t segment = 1;
    std::int64_t canvasSegment = 1;
    // Item id, a line feed and the tag name (composed) to the tag adds this machine recorded that no
    // recorded removal has seen yet, in the order recorded.
    std::unordered_map<std::string, std::vector<ChangeID>> knownAdds;
    std::mutex lock; // held for the whole of one write into the book

    Book(SyncAuthor author, std::filesystem::path dir, std::string incarnation)
        : author(std::move(author)), dir(std::move(dir)), incarnation(std::move(incarnation)) {}
};

// The key of knownAdds for a tag on an item.
std::string knownAddsKey(std::string_view itemId, std::string_view tag);

// The last save of a library on this machine, as the journal bases compare against it.
struct Last {
    std::string stamp;
    std::shared_ptr<const Manifest> manifest;
    std::optional<NameIds::Catalogue> ids;
};

// The journal's process-wide state; every field is guarded by `lock`.
struct State {
    std::mutex lock;
    std::map<std::string, std::shared_ptr<Book>> books; // folder key \n mac \n incarnation
    std::int64_t unrecordedCount = 0;
    std::int64_t heldAbsentCount = 0;
    std::map<std::string, std::shared_ptr<const Last>> lasts; // folder key \n mac
    // State of the journal bases: libraries held back (key to reason) and prepared in this run.
    std::map<std::string, std::string> heldLibraries;
    std::set<std::string> preparedLibraries;
    // The bytes to write as a base, or, with `saved`, a save's list: cloned from the library's file
    // while it still has the stamp, else encoded again from the manifest saved.
    struct PendingBase {
        std::string stamp;
        std::string bytes;
        std::string ids; // the catalogue's text; empty when ids.json did not read
        std::filesystem::path library;
        std::shared_ptr<const Manifest> saved;
        bool pretty = true;
        std::uint64_t number = 0; // of a save's list, counted over the process
    };
    std::map<std::string, PendingBase> pendingBases; // mac id to the base to write
    std::uint64_t savesToTake = 0;
    // A machine's mac id to the number of commits and carries onto that base in this process; never lowered.
    std::map<std::string, std::int64_t> baseGenerations;
    bool basesFolderMade = false;
    bool exitFlushAdded = false;
    // While a launch holds the bases: the mac ids whose queued base came due meanwhile; each hold is
    // counted, so that one's time limit ends no later hold.
    bool basesHeld = false;
    std::set<std::string> dueWhileHeld;
    std::uint64_t basesHolds = 0;
    // From the quit on (finishBasesAtQuit): no base is queued, nor taken on a thread of the caller's;
    // once the quit's time for them has run out, none is written at all, and a write under way stops
    // at its next step (read by the writes' loops without the lock).
    bool basesClosed = false;
    std::atomic<bool> basesCutOff{false};
    // The bases being taken on a thread of the caller's (a library's first look on a pool thread), which
    // the end of the process waits for; told on `basesTaken` as each ends.
    int basesTaking = 0;
    std::condition_variable basesTaken;
    // The segments appended to since a base last counted their lines, by mac id, each with whether it
    // was made then: a base is flushed only after the lines it counts (flushAppended).
    std::map<std::string, std::map<std::filesystem::path, bool>> appendedSegments;
};
State& state();

// A library folder's path, standardised and with symbolic links resolved: how the journal keys it.
std::string folderKey(const std::filesystem::path& library);
// The library's journal folder: "journal" in its sync folder.
std::filesystem::path journalFolder(const std::filesystem::path& library);

// The registered book of a library, mac id and incarnation, made when missing. The caller holds
// state().lock.
std::shared_ptr<Book> book(const std::filesystem::path& library, const std::string& mac,
                           const std::string& incarnation);
// The current library and canvas segment files of a book.
std::filesystem::path segmentURL(const Book& book);
std::filesystem::path canvasSegmentURL(const Book& book);
// Appends the lines, each with a line feed, in one write; true when every byte was written. A
// failed write leaves the file at its size before it, so no cut line stays.
bool appendLines(const std::vector<std::string>& lines, const std::filesystem::path& file);
// Notes that lines went into the segment (`made`: the append made it) of the mac id's journal.
void noteAppended(const std::string& mac, const std::filesystem::path& segment, bool made);
// Flushes to the disk the segments noted for the mac id, and the folders of those made: a base that
// counts their lines, or a mark that they are written, is flushed only after them, so that no power
// cut leaves a base whose lines are gone. False when one would not flush; it stays noted, and what
// waited on it is not to be flushed either. Never under Journal's lock.
bool flushAppended(const std::string& mac);
// Reads the book's known tag adds afresh from its folder.
void reloadKnownAdds(const std::filesystem::path& library, const std::string& mac, const std::string& incarnation);

// An incarnation text as an unsigned 64-bit number in base 16: hexadecimal digits only, with an
// optional leading "+"; nothing for anything else (empty, "0x", spaces, signs, too long).
std::optional<std::uint64_t> incarnationNumber(std::string_view text);

// The installed version, written as "app" in head lines.
std::string installedVersion();

} // namespace roza::Journal
