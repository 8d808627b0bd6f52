#pragma once

// The repair of read items (Manifest::repair), one item at a time, for readers that share a manifest
// and copy it only when some item changes.

#include "library/LibraryItem.h"
#include "library/Manifest.h"

#include <atomic>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace roza {

// Items as repaired, each with its place, in the slices of a list they were found in.
using RepairedSlices = std::vector<std::vector<std::pair<std::size_t, LibraryItem>>>;

class ItemRepair {
public:
    // With the whole list to come, the ids are looked at once first: when none repeats, none is
    // made unique item by item.
    explicit ItemRepair(std::filesystem::path root, const ItemList* items = nullptr);
    ~ItemRepair();
    ItemRepair(const ItemRepair&) = delete;
    ItemRepair& operator=(const ItemRepair&) = delete;

    // The item as repaired when a step changes it, nothing when it stays as it is. Items must come in
    // their order, with their positions from 0: later ids are made unique against earlier ones.
    std::optional<LibraryItem> repaired(const LibraryItem& item, std::size_t position);
    // Whether the whole list given at the start holds no id twice, so that no id is made unique.
    bool idsDistinct() const { return idsDistinct_; }
    // Whether the list holds no id twice (as the start's look at a whole list tells), `visit` called
    // meanwhile with each place and its slice (of `slice` places) on the pool as its id is read, so
    // that a pass over every item reads each once: the items are far apart in memory, and a million
    // of them read twice cost the first reading a second pass of cache misses.
    static bool noIdTwice(const ItemList& items, std::size_t slice,
                          const std::function<void(std::size_t slice, std::size_t place)>& visit);
    // The steps of repaired() that look at the item alone (all but the ids); safe from several
    // threads at once, in any order.
    std::optional<LibraryItem> repairedAlone(const LibraryItem& item, std::size_t position) const;
    // Whether every repair so far rests on the items alone: false once an icon's SVG file could not
    // be read, so that the same list may repair otherwise when the file comes.
    bool settled() const { return !unsettled_.load(std::memory_order_relaxed); }

    // Whether the repair of the whole list would leave `items` as they are, told from `repaired`, an
    // earlier repaired list whose repair rested on the items alone: the two are as long, and each
    // item is the very item of `repaired` at its place or, with the same id, one that the repair
    // leaves alone without reading a file. Only the items not shared are looked at.
    static bool leavesAsRepaired(const ItemList& items, const ItemList& repaired, const std::filesystem::path& root);

private:
    class Ids;
    std::filesystem::path root_;
    std::unique_ptr<Ids> ids_;
    bool idsDistinct_ = false;
    mutable std::atomic<bool> unsettled_{false};
};

} // namespace roza
