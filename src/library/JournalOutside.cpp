/*
 * Works out what changed between two manifests when no one declared the changes, and records it in
 * the journal. Renames are guessed first, by giving each vanished and each new name a signature
 * from its items, look or member boards and pairing signatures that are unique on both sides. The
 * guesses are staged in the id catalogue, the catalogue is updated and read again, and only
 * renames whose id carried over are declared to the Diff. The resulting changes are written as
 * journal lines, and ids of absent names are retired only after that write succeeded.
 */
#include "library/JournalOutside.h"

#include "base/Text.h"
#include "library/BoardIconNames.h"
#include "library/JournalDiff.h"
#include "library/JournalRecord.h"
#include "library/SyncIdentity.h"

#include <algorithm>
#include <map>
#include <set>
#include <unordered_set>

namespace fs = std::filesystem;

namespace roza::Journal {

namespace {

using Signature = std::optional<std::string>;

// What the items of one list say about its board (or tag) names.
struct NameStats {
    std::map<std::string, std::size_t> count;               // name to the items naming it
    std::map<std::string, std::vector<std::string>> shared; // name to its items both lists hold
};

// Walks the items once, for board names or, with `tags`, for tag names. A name that no item
// mentions gets no entry in either map, which is how findRenames tells a board without items.
NameStats nameStats(const Manifest& list, const std::unordered_set<std::string>& sharedIds, bool tags) {
    NameStats stats;
    auto note = [&](const std::string& name, const LibraryItem& item) {
        ++stats.count[name];
        // The count has gone up already, so it includes items that only this list holds.
        // contentSignature needs that full number for its half test.
        if (!sharedIds.count(item.id)) return;
        auto& ids = stats.shared[name];
        // Looking at the last id is enough for a tag repeated on one item, since an item's tags
        // are noted together. Such an item is listed once in `shared`, though `count` rises for
        // each mention.
        if (ids.empty() || ids.back() != item.id) ids.push_back(item.id);
    };
    for (const LibraryItem& item : list.items) {
        if (tags) {
            for (std::string_view tag : item.tags) note(std::string(tag), item);
        } else if (item.folder) {
            note(*item.folder, item);
        }
    }
    return stats;
}

bool textLess(const std::string& a, const std::string& b) { return canonicalOrder(a, b) < 0; }

// Sorts its own copy, so the lists in NameStats keep their order. The same members in another
// order give the same text: "b","a" and "a","b" both become "a,b".
std::string joinedSorted(std::vector<std::string> texts, std::string_view separator) {
    std::sort(texts.begin(), texts.end(), textLess);
    std::string out;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        if (i) out += separator;
        out += texts[i];
    }
    return out;
}

// The content signature of a name with items, when at least half of its items are on both sides.
Signature contentSignature(const NameStats& stats, const std::string& name) {
    auto counted = stats.count.find(name);
    if (counted == stats.count.end()) return std::nullopt;
    auto shared = stats.shared.find(name);
    // Each side is measured against its own count. With 5 items of which 2 are shared, 4 < 5 gives
    // no signature; with 3 shared, 6 is enough, and so is exactly half, 2 of 4.
    if (shared == stats.shared.end() || shared->second.empty() || 2 * shared->second.size() < counted->second)
        return std::nullopt;
    // The whole set of shared ids has to agree: a board with items 1,2,3 does not match a new one
    // with 1,2. The "m:" prefix keeps this text apart from the "e:" of a look, so a board with
    // items does not pair with one without.
    return "m:" + joinedSorted(shared->second, ",");
}

// Describes a board by colour and icon, for boards that have no items to compare. Colour "amber"
// with no icon gives "e:gold", a line feed and "folder".
Signature lookSignature(const Manifest& list, const std::string& name) {
    auto colour = list.folderColors.find(name);
    std::string normal =
        normalisedBoardColour(colour == list.folderColors.end() ? std::nullopt : std::optional(colour->second));
    std::string icon = "folder";
    // An icon outside the known names counts as "folder", the same as having none.
    if (auto found = list.folderIcons.find(name);
        found != list.folderIcons.end() &&
        std::find(boardIconNames.begin(), boardIconNames.end(), found->second) != boardIconNames.end())
        icon = found->second;
    // The default look says nothing about which board it is, so it gives no signature and boards
    // that have it are left unpaired.
    if (normal == "purple" && icon == "folder") return std::nullopt;
    return "e:" + normal + "\n" + icon;
}

// Keeps the first of each name. A name listed twice would otherwise fill its signature's list with
// two entries and look ambiguous to matchBySignature.
std::vector<std::string> uniqueInOrder(const std::vector<std::string>& names) {
    std::vector<std::string> out;
    std::set<std::string> seen;
    for (const std::string& name : names)
        if (seen.insert(name).second) out.push_back(name);
    return out;
}

// Pairs the names only one side has by their signatures: a signature held by exactly one name on
// each side is a rename. Sorted by the old name.
std::vector<Rename> matchBySignature(NameIds::Kind kind, const std::vector<std::string>& beforeNames,
                                     const std::vector<std::string>& afterNames,
                                     const std::function<Signature(const std::string&)>& beforeSignature,
                                     const std::function<Signature(const std::string&)>& afterSignature) {
    const std::set<std::string> inBefore(beforeNames.begin(), beforeNames.end());
    const std::set<std::string> inAfter(afterNames.begin(), afterNames.end());
    auto gather = [](const std::vector<std::string>& names, const std::set<std::string>& other,
                     const std::function<Signature(const std::string&)>& signature) {
        std::map<std::string, std::vector<std::string>> bySignature;
        for (const std::string& name : uniqueInOrder(names)) {
            // A name present on both sides counts as kept. Two boards that swapped their names
            // therefore give no rename.
            if (other.count(name)) continue;
            if (auto sig = signature(name)) bySignature[*sig].push_back(name);
        }
        return bySignature;
    };
    auto olds = gather(beforeNames, inAfter, beforeSignature);
    auto news = gather(afterNames, inBefore, afterSignature);
    std::vector<Rename> renames;
    for (const auto& [sig, names] : olds) {
        auto match = news.find(sig);
        // Two old names, or two new ones, under one signature leave the choice open, so none of
        // them is paired. As each name sits under one signature, it takes part in at most one
        // rename.
        if (names.size() == 1 && match != news.end() && match->second.size() == 1)
            renames.push_back(Rename{kind, names.front(), match->second.front()});
    }
    // The loop above ran in the order of the signatures, which depends on ids and looks, so the
    // result is put in name order here.
    std::sort(renames.begin(), renames.end(),
              [](const Rename& a, const Rename& b) { return textLess(a.from, b.from); });
    return renames;
}

std::vector<std::string> groupNames(const Manifest& list) {
    std::vector<std::string> names;
    for (const BoardGroup& group : list.boardGroups) names.push_back(group.name);
    return names;
}

} // namespace

// Gives one name to colours that count as the same. A missing colour and an unknown one both
// become "purple".
std::string normalisedBoardColour(const std::optional<std::string>& colour) {
    static const std::set<std::string> known = {"graphite", "stone", "red",    "vermilion", "orange", "brown",
                                                "gold",     "lime",  "green",  "emerald",   "teal",   "ocean",
                                                "azure",    "blue",  "violet", "purple",    "magenta"};
    if (!colour) return "purple";
    // "amber" and "pink" are not in the known set, so they must be mapped before the lookup or
    // they would end as "purple".
    if (*colour == "amber") return "gold";
    if (*colour == "pink") return "magenta";
    return known.count(*colour) ? *colour : "purple";
}

// Boards are matched first because the groups are compared by their boards' new names. The result
// lists boards, then groups, then tags, each part sorted by old name.
std::vector<Rename> findRenames(const Manifest& before, const Manifest& after) {
    std::unordered_set<std::string> afterIds;
    for (const LibraryItem& item : after.items) afterIds.insert(item.id);
    std::unordered_set<std::string> sharedIds;
    for (const LibraryItem& item : before.items)
        if (afterIds.count(item.id)) sharedIds.insert(item.id);

    const NameStats boardsBefore = nameStats(before, sharedIds, false);
    const NameStats boardsAfter = nameStats(after, sharedIds, false);
    auto boardSignature = [](const Manifest& list, const NameStats& stats) {
        // The returned lambda refers to the manifest and the stats instead of copying them, so
        // both have to live until matchBySignature is done.
        return [&list, &stats](const std::string& name) -> Signature {
            // A board with items is judged by them alone: when fewer than half are shared it gets
            // no signature and does not fall back to its look.
            if (stats.count.count(name)) return contentSignature(stats, name);
            return lookSignature(list, name);
        };
    };
    std::vector<Rename> boards =
        matchBySignature(NameIds::Kind::board, before.folders, after.folders, boardSignature(before, boardsBefore),
                         boardSignature(after, boardsAfter));

    // Old groups are rewritten with the new board names before comparing. If board A became C, old
    // group [A, B] turns into [C, B] and matches a new group [B, C], as both sort to B, C.
    std::map<std::string, std::string> renamedBoard;
    for (const Rename& rename : boards) renamedBoard.try_emplace(rename.from, rename.to);
    std::map<std::string, std::vector<std::string>> groupsBefore, groupsAfter;
    for (const BoardGroup& group : before.boardGroups) {
        std::vector<std::string> members;
        for (const std::string& board : group.boards) {
            auto renamed = renamedBoard.find(board);
            members.push_back(renamed == renamedBoard.end() ? board : renamed->second);
        }
        // When a group name occurs twice, the first entry counts, here and for the later manifest
        // below.
        groupsBefore.try_emplace(group.name, std::move(members));
    }
    for (const BoardGroup& group : after.boardGroups) groupsAfter.try_emplace(group.name, group.boards);
    auto groupSignature = [](const std::map<std::string, std::vector<std::string>>& side) {
        return [&side](const std::string& name) -> Signature {
            auto found = side.find(name);
            // A group without boards has nothing to be recognised by, so its rename goes
            // unnoticed.
            if (found == side.end() || found->second.empty()) return std::nullopt;
            return "b:" + joinedSorted(found->second, "\n");
        };
    };
    std::vector<Rename> groups = matchBySignature(NameIds::Kind::group, groupNames(before), groupNames(after),
                                                  groupSignature(groupsBefore), groupSignature(groupsAfter));

    const NameStats tagsBefore = nameStats(before, sharedIds, true);
    const NameStats tagsAfter = nameStats(after, sharedIds, true);
    // Tags have no look to fall back on: a tag that no item carries gets no signature.
    auto tagSignature = [](const NameStats& stats) {
        return [&stats](const std::string& name) { return contentSignature(stats, name); };
    };
    std::vector<Rename> tags = matchBySignature(NameIds::Kind::tag, before.tags, after.tags, tagSignature(tagsBefore),
                                                tagSignature(tagsAfter));

    std::vector<Rename> all = std::move(boards);
    all.insert(all.end(), groups.begin(), groups.end());
    all.insert(all.end(), tags.begin(), tags.end());
    return all;
}

// Returns false when the catalogue cannot be read, when a listed name has no id after the update,
// or when writeLines fails. Without `idsBefore`, the catalogue as it stands on entry serves as the
// earlier one.
bool recordOutsideChanges(const Manifest& before, const Manifest& after, const fs::path& library,
                          const SyncIdentity& identity, const std::string& stamp,
                          const std::optional<NameIds::Catalogue>& idsBefore) {
    std::optional<NameIds::Catalogue> current = NameIds::read(library);
    if (!current) return false;
    // Copied before the staging and update below, because the old ids are needed afterwards to
    // check the renames and to run the Diff.
    const NameIds::Catalogue catalogueBefore = idsBefore ? *idsBefore : *current;

    auto idIn = [](const NameIds::Catalogue& catalogue, NameIds::Kind kind, const std::string& name) {
        const TextMap& ids = catalogue.ids(kind);
        auto found = ids.find(name);
        return found == ids.end() ? std::optional<std::string>() : std::optional<std::string>(found->second);
    };

    const std::vector<Rename> renames = findRenames(before, after);
    // Every rename is staged with its old id before the update, so that the new name can take over
    // that id. Whether it did is checked further down.
    for (const Rename& rename : renames)
        NameIds::stage(NameIds::Staged{NameIds::Staged::Renamed{rename.kind, rename.from, rename.to, false,
                                                                idIn(catalogueBefore, rename.kind, rename.from)}},
                       library);
    NameIds::update(after, library);
    std::optional<NameIds::Catalogue> catalogueAfter = NameIds::read(library);
    if (!catalogueAfter) return false;
    auto allHaveIds = [&](NameIds::Kind kind, const std::vector<std::string>& names) {
        for (const std::string& name : names)
            if (!idIn(*catalogueAfter, kind, name)) return false;
        return true;
    };
    // Checked before any line is written, so a name without an id ends the run with the journal
    // untouched by this call.
    if (!allHaveIds(NameIds::Kind::board, after.folders) || !allHaveIds(NameIds::Kind::tag, after.tags) ||
        !allHaveIds(NameIds::Kind::group, groupNames(after)))
        return false;

    std::vector<Declared> kept;
    for (const Rename& rename : renames) {
        auto old = idIn(catalogueBefore, rename.kind, rename.from);
        // A guessed rename counts only if the new name ended up with the old name's id. Otherwise
        // it stays undeclared, and the Diff treats the two names as separate things.
        if (old && old == idIn(*catalogueAfter, rename.kind, rename.to))
            kept.push_back(Declared::renamed(rename.kind, rename.from, rename.to));
    }

    Diff diff;
    diff.before = &before;
    diff.after = &after;
    diff.declared = std::move(kept);
    diff.idsBefore = catalogueBefore;
    diff.idsAfter = *catalogueAfter;
    diff.mint = [&library](NameIds::Kind kind, const std::string& name) { return NameIds::idFor(kind, name, library); };
    // Only renames are declared here, so a list that is not empty is the same as one that touches
    // names.
    diff.touchesNames = !diff.declared.empty();
    const Diff::Result result = diff.run();

    // Comes before the retiring: if the lines cannot be written, the ids of vanished names stay as
    // they are.
    if (!writeLines(&result.changes, &result.absent, library, identity, &before, false, "outside", stamp)) return false;

    std::map<NameIds::Kind, std::set<std::string>> inUse;
    inUse[NameIds::Kind::board].insert(after.folders.begin(), after.folders.end());
    inUse[NameIds::Kind::tag].insert(after.tags.begin(), after.tags.end());
    for (const LibraryItem& item : after.items) {
        // An item may name a board or tag that the manifest's own lists lack; such names count as
        // in use too.
        if (item.folder) inUse[NameIds::Kind::board].insert(*item.folder);
        inUse[NameIds::Kind::tag].insert(item.tags.begin(), item.tags.end());
    }
    for (const std::string& name : groupNames(after)) inUse[NameIds::Kind::group].insert(name);
    for (NameIds::Kind kind : {NameIds::Kind::board, NameIds::Kind::tag, NameIds::Kind::group}) {
        // `absent` is keyed by the kind's text and has no entry for a kind with nothing missing.
        // Its "item" entry is not looked at, since items are known by their own ids and not by
        // names in the catalogue.
        auto absent = result.absent.find(std::string(NameIds::rawValue(kind)));
        if (absent == result.absent.end()) continue;
        NameIds::retireIds(kind, std::set<std::string>(absent->second.begin(), absent->second.end()), inUse[kind],
                           library);
    }
    return true;
}

} // namespace roza::Journal
