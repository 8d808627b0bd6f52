#pragma once

// Adding this computer's own library to a synced one: which of its items the synced library lacks,
// and the changes that add them, with boards and tags matched by name and ids that clash renamed.
// Also the folder that joining a synced library makes. Plain functions on values; none fails.

#include "base/Text.h"
#include "library/LibraryItem.h"
#include "records/HybridClock.h"
#include "records/SyncChange.h"
#include "sync/SyncReplica.h"
#include "sync/SyncView.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace roza::SyncJoin {

// One item of the library on this computer, as the join sees it.
struct LocalItem {
    std::string id;
    std::string title;
    std::optional<std::string> fingerprint; // lower-case hexadecimal SHA-256 of its file
    std::optional<std::string> address;     // its web address as normalisedLinkKey makes it
    std::optional<std::string> board;       // the name of its board
    std::vector<std::string> tags;          // tag names
    bool starred = false;
    bool inTrash = false;
    // The library's record it was read from, shared by the copies a plan makes; its changes are then
    // those a save of it journals.
    std::shared_ptr<const LibraryItem> record;

    // Member by member, the records by their content.
    bool operator==(const LocalItem& other) const;
};

// Why an item is left out.
inline constexpr std::string_view kInTrash = "in Trash";
inline constexpr std::string_view kAlreadySynced = "already synced";
inline constexpr std::string_view kCopyOfOneAdded = "a copy of one being added";

struct Plan {
    // The items to add, in library order. They are named, not copied (copying and freeing them was a
    // third of planning 100,000): they live in the list planned, which outlives the plan unless the
    // plan keeps it.
    std::vector<std::reference_wrapper<const LocalItem>> add;
    std::map<std::string, std::int64_t> leftOut;        // reason to count; only reasons that occurred
    std::shared_ptr<const std::vector<LocalItem>> kept; // the list planned, when it was handed over
};

// The join's view of a library item; its file is read (for a fingerprint it lacks) only below
// `files`, never through a symbolic link or out of the folder.
LocalItem localItem(const LibraryItem& item, const std::optional<std::filesystem::path>& files);

// Which local items to add to a synced library holding `synced`, and why the others are left out.
Plan plan(const std::vector<LocalItem>& local, const SyncView::Items& synced);
// The same for a list handed over, which the plan then keeps.
Plan plan(std::vector<LocalItem>&& local, const SyncView::Items& synced);

// Every id the replica holds an item, board or tag of, whatever the entity's state (in Trash, removed,
// forgotten): a new one given such an id would take that entity's place, and its state.
using KnownIDs = SyncReplica::EntityIDs;
KnownIDs knownIDs(const SyncEntities& entities);

// The changes that add `toAdd` to the synced library, made by `author` (advanced in place) at the
// wall time `now` and the monotonic reading `mono`. No item, board or tag they make takes an id of
// `known`.
std::vector<SyncChange> changes(const std::vector<LocalItem>& toAdd, const SyncView::Items& items,
                                const SyncView::FieldsByID& boards, const SyncView::FieldsByID& tags,
                                const KnownIDs& known, SyncAuthor& author, std::int64_t now, std::int64_t mono);
// The same for the items a plan adds.
std::vector<SyncChange> plannedChanges(const Plan& plan, const SyncView::Items& items,
                                       const SyncView::FieldsByID& boards, const SyncView::FieldsByID& tags,
                                       const KnownIDs& known, SyncAuthor& author, std::int64_t now, std::int64_t mono);

// A folder under `parent` that does not exist yet for a library called `name`: the name made safe
// for a folder, then with " 2" up to " 999", then with a new UUID.
std::filesystem::path newFolder(std::string_view name, const std::filesystem::path& parent);

} // namespace roza::SyncJoin
