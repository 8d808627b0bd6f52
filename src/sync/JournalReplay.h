#pragma once

// The journal read back and replayed, for the checks that prove every save left its changes in the
// journal exactly once: the changes of every journal file in journal order, the ids held back per
// reason, the outside-change lines; a plain last-writer-wins replay of a list of changes and its first
// difference from another; and whether the sync core, fed with a library's start and its journal,
// arrives at the library list, or at a board's canvas, now on disk. Nothing here writes.

#include "base/Text.h"
#include "library/Manifest.h"
#include "library/NameIds.h"
#include "records/SyncChange.h"
#include "sync/SyncOrder.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace roza {

struct JournalReplay {
    struct Item {
        SyncFields fields;
        SyncFields machine;                        // replaced whole by each machine change
        std::set<std::string, CanonicalLess> tags; // tag ids
        SyncFields comments;
        bool operator==(const Item&) const = default;
    };

    CanonicalMap<Item> items;
    CanonicalMap<SyncFields> boards;
    CanonicalMap<SyncFields> tags;
    CanonicalMap<SyncFields> groups;
    std::unordered_set<SyncTarget, SyncTargetHash> removed; // last removal not followed by a restore

    bool operator==(const JournalReplay&) const = default;

    // --- Reading the journal back (the folder "journal" in the library's sync folder) --------------
    // Every change line of every ".jsonl" file at any depth, files in ascending path order, sorted
    // stably into journal order (stamp, then id); a line written twice stays twice.
    static std::vector<SyncChange> readJournal(const std::filesystem::path& library);
    // Held reason to the number of ids held ("ids" elements, or 1 without an "ids" list).
    static std::map<std::string, std::int64_t> heldCounts(const std::filesystem::path& library);
    // Held reason to the thing target ids of held lines of kind "thing".
    static std::map<std::string, std::set<std::string>> heldThings(const std::filesystem::path& library);
    // The lines, parsed or not, that hold the text "outside":.
    static std::int64_t outsideLines(const std::filesystem::path& library);

    // --- The last-writer-wins replay --------------------------------------------------------------
    void apply(SyncTarget::Kind kind, const std::string& id, const SyncOp& op);
    // Removed boards, groups and tags dropped, and what named them turned to none or left out.
    JournalReplay settled() const;
    // The replay of a list as the journal's diff from an empty library makes it.
    static JournalReplay ofManifest(const Manifest& manifest, const NameIds::Catalogue& ids);
    // Nothing when the items, boards, tags and groups agree, else the first difference.
    static std::optional<std::string> firstDifference(const JournalReplay& a, const JournalReplay& b);

    // --- Checks through the sync core -------------------------------------------------------------
    // Whether the starting list and every journal change, through a replica, give the disk list.
    static std::optional<std::string> libraryMismatch(const Manifest& startingList,
                                                      const NameIds::Catalogue& startingIDs,
                                                      const std::vector<SyncChange>& journalChanges,
                                                      const Manifest& diskList, const TextMap& diskBoardIDs);
    // Whether every journal change (and `further` after them), through a replica, gives the board's
    // canvas file on disk: the same things in the same order with the same fields.
    static std::optional<std::string> canvasMismatch(const std::filesystem::path& library, const std::string& board,
                                                     const std::vector<SyncChange>& further);
};

} // namespace roza
