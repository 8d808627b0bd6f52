#pragma once

// The one way a library is read for change and written back. Every change holds the folder's
// library line (LibraryLine), reads the manifest with readManifest (which refuses libraries that
// must not be changed), changes the records and saves with save: library.json is written through
// "library.json.tmp" and a rename, then the read cache, "ids.json" and the journal follow. A save
// that fails leaves all four as they were.
//
// A store is a value naming a folder; two stores of one folder are the same store.

#include "base/JSONValue.h"
#include "library/BoardEdits.h"
#include "library/BoardError.h"
#include "library/LibraryItem.h"
#include "library/LibraryWriteError.h"
#include "library/Manifest.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace roza {

struct LibraryStore {
    std::filesystem::path root;

    static constexpr std::string_view kListName = "library.json";
    static constexpr std::string_view kTemporaryName = "library.json.tmp";
    static constexpr std::string_view kPlaceholderName = ".library.json.icloud";
    static constexpr std::string_view kQuarantinePrefix = "library.json.unreadable-";
    static constexpr std::string_view kImportPausedText = "Library changed. Resume when you return to this library.";
    static constexpr std::string_view kListComingText =
        "This library's list is missing or still downloading, so Roza didn't start an empty one. Try again in a "
        "moment.";

    // A patch of an item's fields (a JSON object), or none, for one item.
    using PatchMaker = std::function<std::optional<JSONValue>(const LibraryItem&)>;

    explicit LibraryStore(std::filesystem::path folder) : root(std::move(folder)) {}

    // --- reading and writing -----------------------------------------------------------------------

    // Reads the manifest for change. Throws LibraryWriteError, in this order: open in the other
    // flavour, moved away this run, folder missing, list still to come. Under the folder's line it
    // also tells the journal of the read and, with `beginTurn`, begins the thread's journal turn.
    // An unreadable list is set aside as a copy and comes back marked unreadable (never written).
    Manifest readManifest(bool beginTurn = true) const;
    // Writes library.json from the manifest and brings the cache, "ids.json" and the journal after
    // it. Throws LibraryWriteError::unreadable for an unreadable manifest and FileError when the file
    // cannot be written or renamed into place; then nothing changed.
    void writeManifest(const Manifest& manifest, bool pretty) const;
    // writeManifest under the folder's line (counted when the caller did not hold it already).
    // Gives the change stamp the folder showed with this save in place (as changeStamp would have
    // just then): another writer's change after it shows as a stamp of its own.
    std::string save(const Manifest& manifest, bool pretty = true) const;
    // The same, keeping the manifest itself for the read cache and the journal instead of a copy.
    std::string save(Manifest&& manifest, bool pretty = true) const;

    // Makes sure the folder holds a library: "files" and "thumbs", and an empty list when it has
    // none (unless one may still be downloading, which throws LibraryActionError). Pauses the board
    // imports of the previous library in the background. Refuses, changing nothing, a folder whose
    // delete is under way (LibraryEnter::isBeingDeleted; LibraryActionError).
    void ensureLibrary(const std::optional<std::filesystem::path>& previous = std::nullopt) const;
    // Pauses every running board import of the library; never throws.
    void pauseRunningImports() const;
    // Whether the list is still to come: a placeholder of it, or no list (or a blank one) beside
    // signs that a library was here (an identity record, thumbnails).
    bool isListDownloading() const;
    // The name of the other flavour when it runs and has this library open.
    std::optional<std::string> openElsewhere() const;
    // Copies an unreadable list aside once per distinct damage, without reading it again: a list none
    // of which reads is named by its time and size ("library.json.unreadable-<ms>-<bytes>"), one with
    // entries the reader set aside by a digest of those entries, so the saves that keep one damaged
    // item as it was make no more copies. A list that is a link leading out of the library is set
    // aside as a link to the same place, never as a copy of what it leads to; any other copy holds as
    // much of the list as the disk holds (not a sparse stretch), however long. No copy is ever
    // deleted. A new copy is said once on standard error. Gives the copy's path (made now or before),
    // or none when it could not be made.
    std::optional<std::filesystem::path> quarantineList(const Manifest& manifest) const;
    // Seconds since 1970: ROZA_TEST_NOW_SECS when it reads wholly as a number, else the clock.
    static std::uint64_t nowSeconds();
    // Changes when the list or the set of thumbnails changes.
    std::string changeStamp() const;

    // --- item changes ------------------------------------------------------------------------------
    // Each holds the folder's line from its read to its save (the line is re-entrant, so callers may
    // hold it around several of them).

    // The same patch for every item whose id is in the set; the count of patched items.
    int updateItems(const std::set<std::string>& ids, const JSONValue& patch) const;
    // The maker's patch, when it gives one, for every item whose id is in the set.
    int updateItemsEach(const std::set<std::string>& ids, const PatchMaker& maker) const;
    // The maker's patch, when it gives one, for every item.
    int updateAllItems(const PatchMaker& maker) const;
    // A patch per id (a later pair for one id wins), read and saved under the line.
    int updateItemsByPatch(const std::vector<std::pair<std::string, JSONValue>>& patches) const;
    // The item with the patch applied; touches no file.
    static LibraryItem applyPatch(const JSONValue& patch, LibraryItem item);
    // The places of the items whose ids are in the set, in the list's order.
    static std::vector<std::size_t> placesOf(const ItemList& items, const std::set<std::string>& ids);
    // Patches the items at the places (in increasing order) with what the maker gives each, adding
    // the tags and boards the patched items name to the manifest's lists; calls `changed` with each
    // item before and after (the list's own nodes, not copies). Touches no file; the count patched.
    using PatchedItem = std::function<void(const ItemList::Node& before, const ItemList::Node& after)>;
    static int patchPlaces(Manifest& manifest, const std::vector<std::size_t>& places, const PatchMaker& maker,
                           const PatchedItem& changed = {});
    // Changes the list by each change in turn (each says whether it changed anything) and saves it
    // once when any did, holding the folder's line from the read to the save (one turn of its
    // journal): how the window's changes of the list that follow closely are written. Nothing is
    // saved when a change throws.
    using ListChange = std::function<bool(Manifest&)>;
    void changeList(const std::vector<ListChange>& changes) const;
    // Fills a link's preview fields that are still empty; whether it saved.
    bool fillLinkPreview(const std::string& id, const std::optional<std::string>& title,
                         const std::optional<std::string>& description, const std::optional<std::string>& image) const;
    // Removes the items for good, then the files nothing uses any more; the count removed.
    int removeItems(const std::set<std::string>& ids) const;
    // removeItems under the line; 0 at once for no ids.
    int removeItemList(const std::vector<std::string>& ids) const;
    // Deletes the files, thumbnails, preview pictures and motion previews the removed items leave
    // behind, keeping whatever `after` still uses; never a file outside the library folder.
    void dropRemovedFiles(const std::vector<LibraryItem>& removed, const Manifest& after) const;

    // --- boards, groups and tags -----------------------------------------------------------------
    // "Held" operations need the caller to hold the folder's library line; the others take it.
    // BoardError refusals come before anything is announced or written.
    using BoardError = roza::BoardError;
    using BoardPlace = roza::BoardPlace;

    static std::string tidyBoardName(std::string_view raw) { return roza::tidyBoardName(raw); }
    // Adds a board (true) or a tag (false) by its tidied name; a board takes the colour when given.
    void addBoard(bool board, std::string_view rawName, const std::optional<std::string>& color) const;
    // Held.
    void reorderBoards(const std::vector<std::string>& order) const;
    void setBoardColor(std::string_view board, std::string_view color) const;
    void setBoardIcon(std::string_view board, std::string_view icon) const;
    void makeGroup(std::string_view rawName, const std::vector<std::string>& boards) const;
    void makeGroupHeld(const std::vector<std::string>& boards, std::string_view tidiedName) const; // held
    void deleteGroup(std::string_view name) const;                                                 // held
    void renameGroup(std::string_view oldName, std::string_view rawNewName) const;
    void renameGroupHeld(std::string_view tidiedNewName, std::string_view oldName) const; // held

    // Deletes a board (its items stay in All, or go to Trash with `trash`) or a tag. Held.
    void deleteBoard(bool board, std::string_view name, bool trash) const;
    static BoardPlace placeOfBoard(std::string_view board, const Manifest& manifest) {
        return BoardEdits::placeOfBoard(board, manifest);
    }
    // The Undo of a board's delete, from what the caller noted before it. Held.
    void restoreBoard(std::string_view board, const std::optional<BoardPlace>& place,
                      const std::optional<std::string>& color, const std::optional<std::string>& icon,
                      const std::vector<std::string>& itemIds) const;
    void restoreBoardUnderLine(std::string_view board, const std::optional<BoardPlace>& place,
                               const std::optional<std::string>& color, const std::optional<std::string>& icon,
                               const std::vector<std::string>& itemIds) const;
    // Renames a board or a tag everywhere, folding it into one of the new name. Held.
    void renameBoard(std::string_view newRawName, std::string_view oldName, bool board) const;
    void renameBoardUnderLine(bool board, std::string_view oldName, std::string_view newRawName) const;

private:
    // writeManifest of the manifest the read cache and the journal are to keep; gives the change
    // stamp the folder showed with it in place, read under the folder's lock.
    std::string writeKept(std::shared_ptr<const Manifest> saved, bool pretty) const;
    // changeStamp with the list's own stamp given.
    std::string changeStampWith(const std::string& listStamp) const;
    void setBoardValue(bool color, std::string_view board, std::string_view value) const;
    // The maker's patch, when it gives one, for every item whose id is in the set (every item for
    // none), read and saved under the line.
    int updateChosen(const std::set<std::string>* ids, const PatchMaker& maker) const;
};

} // namespace roza
