#pragma once

// How the state every machine agreed on lands in one library: the manifest it must become, the ids
// the catalogue must take for its boards, groups and tags, the items to remove for good, and the new
// items that wait for their files. Pure computation: planning reads and writes nothing.

#include "base/Text.h"
#include "library/LibraryItem.h"
#include "library/Manifest.h"
#include "library/NameIds.h"
#include "records/SyncChange.h"
#include "sync/SyncReplica.h"
#include "sync/SyncView.h"

#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace roza {

struct SyncApply {
    struct Adopt {
        NameIds::Kind kind = NameIds::Kind::board;
        std::string name;
        std::string id;
        bool operator==(const Adopt&) const = default;
    };
    struct Waiting {
        std::string id;
        std::string fingerprint;
        std::string format;
        std::string title;
        std::int64_t bytes = 0;
        bool operator==(const Waiting&) const = default;
    };
    struct Plan {
        Manifest manifest;
        std::vector<Adopt> adopt;
        std::vector<std::string> forget;
        std::vector<Waiting> waiting;
        bool changed = false;
    };
    // What tells a board, group or tag the replica has never carried from one it deleted: the ids of
    // the replica's entities of those kinds (live or deleted), and the library's id catalogue.
    struct Known {
        std::set<std::string, CanonicalLess> boards;
        std::set<std::string, CanonicalLess> groups;
        std::set<std::string, CanonicalLess> tags;
        NameIds::Catalogue catalogue;
    };
    using IDSet = std::set<std::string, CanonicalLess>;

    // The manifest as the view makes it. Boards, groups and tags follow the view, except those of the
    // manifest no entity of the replica carries (never synced): they stay after the synced ones.
    // Items of the manifest the view lacks stay as they are; forgotten ones are listed to remove.
    static Plan plan(const SyncView& view, const IDSet& forgotten, const Manifest& manifest, const TextMap& files,
                     bool shared, const Known& known);
    static Known known(const SyncEntities& entities, NameIds::Catalogue catalogue);
    // The id of every key, in the map's order.
    static std::vector<std::string> entityIDs(const SyncEntities& entities);
    // The ids of the item entities deleted for good.
    static IDSet forgottenItems(const SyncEntities& entities);

    // Brings one item up to date from its synced state; `boardNames` maps the view's board ids to names.
    static void applyItem(const SyncView::Item& from, LibraryItem& item, const TextMap& boardNames, bool shared);
    // The text cut at every ","; nothing unless the value is a non-empty text.
    static std::vector<std::string> commaList(const SyncValue& value);

    // The canvas things of each board that has any, in the board's canvas order.
    using Things = std::vector<std::pair<std::string, SyncFields>>;
    static CanonicalMap<Things> canvasThings(const SyncView::FieldsByID& boards, const SyncView::FieldsByID& things,
                                             const CanonicalFlatMap<SyncOrder>& made);
    // The same without copies: each thing's key and fields as they stand in `things`, valid while it is;
    // with `only`, of those boards alone.
    using ThingRefs = std::vector<std::pair<std::string_view, const SyncFields*>>;
    static CanonicalMap<ThingRefs> canvasThingRefs(const SyncView::FieldsByID& boards,
                                                   const SyncView::FieldsByID& things,
                                                   const CanonicalFlatMap<SyncOrder>& made,
                                                   const IDSet* only = nullptr);
};

} // namespace roza
