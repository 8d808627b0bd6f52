#pragma once

// The "bridgelive" run: two processes, side A ("a") and side B ("b"), each keep a library and sync it
// through one cloud folder with real sync bridges, and meet through mark files in a shared work
// folder. Side A reads B's library straight from disk and checks that every change arrived.

#include "boards/BoardCanvas.h"
#include "sync/SyncBridge.h"
#include "sync/SyncFacts.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace roza::SelfTest {

class BridgeLive {
public:
    using Path = std::filesystem::path;

    BridgeLive(std::string role, Path place, Path work, SyncCloud cloud)
        : role(std::move(role)), place(std::move(place)), work(std::move(work)), cloud(std::move(cloud)) {}

    std::string role;
    Path place; // the cloud folder both sides sync through
    Path work;  // the shared work folder: marks, B's library, the state folders
    SyncCloud cloud;
    double limit = 240.0;
    double markLimit = 720.0;

    // "[bridge <role>] <text>", flushed.
    void log(std::string_view text) const;
    // Writes work/marks/<role>-<name> whole: into ".<role>-<name>.part" first, then renamed, so a
    // reader never takes a half-written mark. A failed write is dropped.
    void writeMark(std::string_view name, std::string_view text) const;
    // The text of work/marks/<side>-<name> (invalid UTF-8 replaced), or none while it is missing.
    std::optional<std::string> readMark(std::string_view side, std::string_view name) const;
    // Reads the mark every 0.5 s for at most `markLimit`; logs "gave up waiting for ..." then.
    std::optional<std::string> waitForMark(std::string_view side, std::string_view name) const;
    // "bridgelive: <label> (<seconds> s)", passing with seconds and failing without.
    static void check(std::string_view label, std::optional<double> seconds);
    // Asks the condition at once and every 0.5 s until it holds (the seconds taken) or the limit
    // (by default `limit`) passes.
    std::optional<double> waitUntil(const std::function<bool()>& condition,
                                    std::optional<double> within = std::nullopt) const;
    // The lines of a mark's text, empty ones dropped (a carriage return stays part of its line).
    static std::vector<std::string> markLines(std::string_view text);
    // The library's identity (made when it has none) and its bridge, started through the cloud folder
    // and not yet running; none when either fails.
    std::unique_ptr<SyncBridge> turnOnSync(const Path& library) const;
    // Joins the found library into work/b and runs its bridge; none when nothing was found or the
    // join failed.
    std::unique_ptr<SyncBridge> joinInto(const std::optional<SyncBridge::Found>& found) const;
    // The synced library of that id the cloud folder lists, asked every 0.5 s for at most `within`.
    std::optional<SyncBridge::Found> listedInCloud(const std::string& library, double within) const;

    // Whether the two library folders hold the same items: ids, boards in order, tags, no id or content
    // hash twice in either, and item by item title, star, Trash, board, tags, the number of comments,
    // hash and the stored file's SHA-256.
    static bool sameLibraries(const Path& a, const Path& b);

    // A canvas thing as one line: id, kind, frame ("x,y,w,h" cut to whole numbers, "-" without one),
    // text, item, and its two ends, joined by blanks; equal things give equal lines.
    static std::string thingLine(const BoardCanvas::Thing& thing);
    // The lines of the board's canvas file in file order; none when it is missing, does not read or
    // names another board.
    static std::vector<std::string> canvasLines(const Path& library, std::string_view board);
    // Whether a line is the thing's, as a note whose left edge is 400.
    static bool hasNoteAt400(const std::vector<std::string>& lines, const BoardCanvas::Thing& thing);

    // The fixture links written straight into the library's list in one save, bypassing the intake:
    // "link1" titled "A link", or the sixty "many0" ... "many59" titled "Many 0" ... "Many 59".
    static void addLink(const Path& library);
    static void addManyLinks(const Path& library);

    // The conditions the checklist waits on, each reading the folders afresh.
    // The joined library holds exactly the two pictures and "link1", the pictures byte for byte as on
    // side A, the board list ["Posters"] and the tag list ["red"].
    static bool joinArrived(const Path& joined, const LibraryItem& first, const LibraryItem& second, const Path& sideA);
    // In that order: the first picture titled "One, from A", the second tagged "blue", "link1" in the
    // Trash, and the third there byte for byte as on the other side, on the board "Posters".
    static bool editsArrived(const Path& library, std::string_view first, std::string_view second,
                             const LibraryItem& third, const Path& other);
    // The item has one title on both sides, "Three, from A" or "Three, from B", and side B has said
    // it made its edit (its mark "same-done" reads "edited").
    bool sameNameSettled(const Path& one, std::string_view id, const Path& two) const;
    static bool hasItem(std::string_view id, const Path& library);
    static bool itemOutOfTrash(std::string_view id, const Path& library);
    // Every id names an item in the Trash; an empty list holds.
    static bool allInTrash(const std::vector<std::string>& ids, const Path& library);
    // Each library holds exactly one item titled "Five", the Trash included.
    static bool oneFiveOnEach(const Path& one, const Path& two);
    // No item "link1" at all, in the Trash or not.
    static bool linkGone(const Path& library);

    void checklistA() const;
    void checklistB() const;

    // --- the big scenario: a first upload of many pictures, timed, with disk and memory figures ---
    void bigSideA(long long count);
    void bigSideB();
    // --- the away scenario: B stopped while A makes 3,000 links, forgets B and takes it back ---
    void awaySideA() const;
    void awaySideB() const;

    // Writes a new library of `count` noise pictures (big00000, pic-00000.png, ...) straight to disk,
    // listed in one save. The pictures' bytes and the seconds it took.
    struct Filled {
        std::uint64_t bytes = 0;
        double seconds = 0;
    };
    static Filled fillPictures(const Path& library, long long count);
    // A side × side PNG of pixels drawn from the index (each index its own); empty on failure.
    static std::string noisePicture(long long index, int side);
    // The mailbox in the cloud folder whose marker is exactly the library id.
    std::optional<Path> findMailbox(std::string_view library) const;
    // The originals in the mailbox's "files" (half-written ones left out) and how many the cloud
    // reports uploaded.
    struct Originals {
        std::size_t files = 0;
        std::size_t uploaded = 0;
    };
    Originals uploadedOriginals(std::string_view library) const;
    // The first upload is over: the bridge says no upload is under way and the mailbox's "files" holds
    // at least `count` originals (a bridge with nothing left to say so has not posted them all).
    bool firstUploadDone(SyncBridge& bridge, std::string_view library, std::size_t count) const;
    // The names in the Mac's notes folder of the mailbox (half-written ones left out); 0 without one.
    std::size_t noteCount(std::string_view mac, std::string_view library) const;
    // The largest change count that names a snapshot file of the Mac in the mailbox; 0 without one.
    long long newestSnapshotCount(std::string_view mac, std::string_view library) const;
    // Appends the 3,000 links "away0" ... "away2999" to the library in one save; the caller holds
    // the library line.
    static void addAwayLinks(const Path& library);
    // A text picture of the title, the role and 8 random upper-case digits (so no two saves are the
    // same bytes), saved into the library; none when the save fails.
    std::optional<LibraryItem> savePicture(const Path& library, const std::string& title,
                                           const std::optional<std::string>& board) const;
    // The allocated bytes (blocks × 512) of the regular files below the folder, and their number.
    struct DiskUse {
        std::uint64_t bytes = 0;
        std::size_t files = 0;
    };
    static DiskUse diskUse(const Path& folder);
    // This process's memory (resident anonymous memory and swap) as "%.0f MB", "?" when unreadable.
    static std::string memoryText();
};

} // namespace roza::SelfTest
