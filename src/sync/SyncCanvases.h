#pragma once

// Board canvases between the library and the sync replica. A canvas lives in its own file beside
// library.json, so the bridge moves it apart from the manifest: at a start the canvases already in
// the library become base changes, and after each apply the things the replica holds are written
// back into the canvas files, board by board, only when a board's things changed since the bridge
// last wrote or checked them (a digest of each board's things is kept in bridge.json).

#include "base/Text.h"
#include "records/SyncChange.h"
#include "sync/SyncApply.h"
#include "sync/SyncReplica.h"
#include "sync/SyncView.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace roza {

struct SyncCanvases {
    // Base changes are made by the pseudo-machine "base", incarnation 2, at wall time 0: older than
    // any change a machine makes.
    static constexpr std::string_view kBaseMac = "base";
    static constexpr std::uint64_t kBaseIncarnation = 2;

    // The changes that make every canvas of the library whose board `boardIDs` (name to id) names,
    // canvases in board id order, counters running on from one canvas to the next from 1.
    static std::vector<SyncChange> baseChanges(const std::filesystem::path& library, const TextMap& boardIDs);

    // The lower-case hexadecimal SHA-256 of the board's things: a line per thing, its key, a space
    // and its "name=value" field texts in ascending order joined by ",".
    static std::string boardDigest(const SyncApply::ThingRefs& things);

    // Writes the things of every board the grouping lists (and of every board `canvases` holds that
    // has none left) into its canvas file, keeping the things of the file the replica does not know.
    // `canvases` (board id to digest) is read and brought up to date. True when every board is in
    // line; false when one was left to try again (the library open in the other flavour, a failed
    // save). With `only`, the boards of that set alone, which `grouped` lists when they have things.
    // Never throws.
    static bool write(const std::filesystem::path& library, const SyncView::FieldsByID& boards,
                      const CanonicalMap<SyncApply::ThingRefs>& grouped, const SyncEntities& known,
                      std::map<std::string, std::string>& canvases, const SyncApply::IDSet* only = nullptr);
};

} // namespace roza
