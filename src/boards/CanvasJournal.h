#pragma once

// The canvas journal: every write of a board's canvas file, and every change found on disk that the
// program did not make, becomes thing-by-thing change lines in the library journal's canvas segment.
//
// For each board it keeps a base outside the library: a copy of the canvas file as last journalled,
// tagged with that file's stamp and the keys of things that left and have not come back (the gone
// set). A canvas file whose stamp its base does not carry is compared with the base and the
// difference recorded by "outside", where things that left are held, never deleted. Bases live in
// "<mac id>-canvas" under the journal's bases root, one file per board id, with the pending list of
// boards still in the cloud at the first check and the begin mark of that check.
//
// Every operation but the pure records runs with the library's canvas line held by the caller and
// never throws.

#include "base/JSONValue.h"
#include "boards/BoardCanvas.h"
#include "records/SyncChange.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace roza {

struct SyncIdentity;

struct CanvasJournal {
    // One state of a board's canvas file: its things (nothing when there was no file), bytes and stamp.
    struct FileState {
        std::optional<std::vector<BoardCanvas::Thing>> things;
        std::optional<std::string> bytes;
        std::string stamp;
    };

    // One board's base as read.
    struct Base {
        std::optional<std::string> stamp; // missing when the file carries none
        std::vector<BoardCanvas::Thing> things;
        std::set<std::string> gone;
    };

    // --- Change records -----------------------------------------------------------------------------
    using Change = std::pair<SyncTarget, SyncOp>;

    struct DiffResult {
        std::vector<Change> changes;
        // "absent", "auto" and "overwritten", always all three, to the target ids that left that way.
        std::map<std::string, std::vector<std::string>> absent;
        std::set<std::string> removed;  // keys recorded as deleted
        std::set<std::string> held;     // keys that left without a delete
        std::set<std::string> restored; // keys that came back and were recorded as restored
    };

    // The key of every thing, in list order: its id (or "~" and its index), with "~n" added to the
    // n-th use of a key already taken.
    static std::vector<std::pair<std::string, const JSONObject*>>
    thingsByID(const std::vector<BoardCanvas::Thing>& things);
    // The sync values of a thing's fields: plain values by name, arrays and objects as compact JSON
    // under "@" + name, pen points in tenths relative to the thing's position under "@points".
    static SyncFields compactFields(const JSONObject& fields);
    // The change records that take `before` to `after` on board `board`. Things that leave are deleted
    // only when this writer made the change: with `outside` they are held "absent", a dropped picture
    // is held "auto", and a thing not among `had` (when given) is held "overwritten".
    static DiffResult diff(std::string_view board, const std::vector<BoardCanvas::Thing>& before,
                           const std::vector<BoardCanvas::Thing>& after, const std::set<std::string>& gone,
                           const std::set<std::string>& dropped, const std::optional<std::set<std::string>>& had,
                           bool outside);
    // A thing's fields back from its key and sync values.
    static JSONObject decodeThing(std::string_view key, const SyncFields& values);
    // The thing id a key stands for (empty for a key made from a position).
    static std::string idOfKey(std::string_view key);
    // Arrow ends written as plain object text moved to their "@" entries.
    static SyncFields liftOldEnds(SyncFields values);
    // A JSON array or object in text, or nothing.
    static std::optional<JSONValue> decodeValue(std::string_view text);

    // --- Bases --------------------------------------------------------------------------------------
    // Guards the unkept bases, the pending list's read-change-write and the unjournalled count; never
    // held while a journal line is written.
    static std::mutex& lock();
    // Empties the bases kept in memory (those whose file did not land and the last ones written); the
    // files stay. Takes lock().
    static void forgetBasesInMemory();
    // The canvas bases folder of a mac id.
    static std::filesystem::path basesFolder(std::string_view mac);
    // Whether an id may name a base file: path-safe and not beginning with ".".
    static bool namesFile(std::string_view id);
    static std::optional<Base> readBase(std::string_view mac, std::string_view board);
    // The stamp a board's base carries, from memory or the base file's attribute, without reading it.
    static std::optional<std::string> baseStamp(std::string_view mac, std::string_view board);
    // The same without a copy of its things.
    static std::shared_ptr<const Base> sharedBase(std::string_view mac, std::string_view board);
    // True when the base file was written; otherwise the base is kept in memory for this run. The base
    // keeps `things` (moved in where the caller is done with them: a canvas is thousands of objects).
    static bool keepBase(std::string_view mac, std::string_view board, std::string_view bytes,
                         std::vector<BoardCanvas::Thing> things, const std::string& stamp,
                         const std::set<std::string>& gone);
    static std::set<std::string> pendingBoards(std::string_view mac);
    // Writes the pending list (an empty set removes it); the caller holds lock().
    static bool writePending(std::string_view mac, const std::set<std::string>& boards);
    static void clearPending(std::string_view mac, std::string_view board);
    static bool hasBegun(std::string_view mac);

    // The "canvasSaved" of the board's newest canvas line and the union of every line's "left", over
    // the 20 newest canvas segment files of this mac id.
    struct LastSaved {
        std::optional<std::string> stamp;
        std::set<std::string> left;
    };
    static LastSaved lastSaved(const std::filesystem::path& library, std::string_view mac, std::string_view board);

    // --- Journalled writes and reconciliation -------------------------------------------------------
    // Takes one write of a board's canvas file, right after it, before the canvas line is let go.
    // `by` is the source word ("canvas", "rename", "merge", "restore"); `dropped` the picture things
    // let go because their items left the library; `hadKeys` the keys of the things the writer last
    // knew, or nothing. Never throws and never fails the write. The things written become the new base.
    static void journalWrite(const std::filesystem::path& library, std::string_view board,
                             const std::optional<std::string>& boardID, const FileState& before, FileState after,
                             std::string_view by, const std::set<std::string>& dropped,
                             const std::optional<std::set<std::string>>& hadKeys);
    // Reconciles one canvas file found on disk with its base; false when it must be looked at again
    // later (not here, changed while read, catalogue unreadable, a line not recorded). When it settles
    // a board's canvas with the base matching the file, `settledBoard` gets that board's id.
    static bool recordOutside(const std::filesystem::path& library, const std::filesystem::path& file,
                              const SyncIdentity& identity, std::string* settledBoard = nullptr);
    // Whether the file is not on this machine: a ".<name>.icloud" placeholder beside it, or held back
    // by the pretend mode.
    static bool isNotHere(const std::filesystem::path& file);

    // --- Recovery when a library opens --------------------------------------------------------------
    // Brings the journal up to date with the canvas folder: every canvas here reconciled, every base
    // whose file is gone held; the first complete check begins the journal. Takes the canvas line per
    // file itself.
    static void recoverCanvases(const std::filesystem::path& library);
    // Holds the things of a base whose canvas file is gone. Canvas line held.
    static void recordRemoved(const std::filesystem::path& library, std::string_view board,
                              const SyncIdentity& identity);

    // How many canvas writes found no sync identity or no board id. Only grows.
    static std::int64_t unjournalledSaves();
};

} // namespace roza
