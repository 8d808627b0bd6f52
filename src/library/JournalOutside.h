#pragma once

// Changes made to a library's list outside the program (another machine through a cloud drive, an
// older version, a hand edit), recorded in the journal as the program's own saves are, by the author
// "outside". The list holds boards, tags and groups by name alone, so a rename made outside looks
// like a removal and an addition; renames are found first by what the names hold, and carried over
// in the id catalogue, so that a renamed board keeps its id and its pictures.

#include "library/Manifest.h"
#include "library/NameIds.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace roza {

struct SyncIdentity;

namespace Journal {

struct Rename {
    NameIds::Kind kind = NameIds::Kind::board;
    std::string from; // the name in the earlier list
    std::string to;   // the name in the list found
    bool operator==(const Rename&) const = default;
};

// The board renames, then the group renames, then the tag renames from `before` to `after`, each
// sorted by the old name.
std::vector<Rename> findRenames(const Manifest& before, const Manifest& after);

// The colour a board's look is compared by: the known colour names, "amber" as "gold", "pink" as
// "magenta", anything else (or none) as "purple".
std::string normalisedBoardColour(const std::optional<std::string>& colour);

// Records the difference from `before` (the list last recorded) to `after` (the list found, whose
// stamp is `stamp`) as outside changes. `idsBefore` is the catalogue recorded with `before`, when
// one was kept. True when recorded, or when there was nothing to record.
bool recordOutsideChanges(const Manifest& before, const Manifest& after, const std::filesystem::path& library,
                          const SyncIdentity& identity, const std::string& stamp,
                          const std::optional<NameIds::Catalogue>& idsBefore);

} // namespace Journal

} // namespace roza
