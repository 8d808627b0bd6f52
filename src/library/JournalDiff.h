#pragma once

// The difference of two manifests of one library as sync changes. Boards, tags and groups are
// followed by their stable ids (so a rename is a change of "name"), items by their own id. Things
// that vanished without a declared reason give no change: their ids are reported apart as absent.

#include "library/Journal.h"
#include "library/Manifest.h"
#include "library/NameIds.h"
#include "records/SyncChange.h"

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace roza::Journal {

struct Diff {
    struct Change {
        SyncTarget target;
        SyncOp op;
        // Set on the item changes that put an item in the Trash or forget it: many of them in one
        // save are held back.
        bool brake = false;
        // On the forget of an item: its hash and kind.
        std::optional<std::string> fingerprint;
        std::optional<std::string> kind;
    };

    struct Result {
        std::vector<Change> changes;
        // Kind name ("board", "tag", "group", "item") to the ids that vanished undeclared, in the
        // order found; a kind is present only with at least one id.
        std::map<std::string, std::vector<std::string>> absent;
    };

    // Gives an id for a name that has none; may make and save one. Nothing: leave the name out.
    using Mint = std::function<std::optional<std::string>(NameIds::Kind, const std::string&)>;

    // The two manifests are read, never copied: they must outlive run().
    const Manifest* before = nullptr;
    const Manifest* after = nullptr;
    std::vector<Declared> declared;
    NameIds::Catalogue idsBefore;
    NameIds::Catalogue idsAfter;
    Result out;
    // Ids minted during the run, under the kind's name, a line feed and the name.
    TextMap minted;
    Mint mint;
    // Set when `declared` names anything but gone items: every item on both sides is compared,
    // since its board's id may differ while its record does not.
    bool touchesNames = false;

    // Runs every pass (boards, groups, tags, items) on a copy of this record and gives the result.
    Result run() const;

    // A mint that never gives an id.
    static Mint noMint();

    // The item fields and the machine-made fields of an item, as sync sends them.
    static SyncFields itemFields(const LibraryItem& item, const std::optional<std::string>& boardId);
    static SyncFields machineFields(const LibraryItem& item);
};

} // namespace roza::Journal
