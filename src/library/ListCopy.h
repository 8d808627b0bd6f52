#pragma once

// A binary copy of a long list as read, kept in a cache folder of the program's: a reading of a list
// that has not changed since its copy was made reads the copy instead of parsing the list's JSON (a
// million items took some 1.5 s of processor time parsed). A copy is stamped with the list file's
// stamp (ReadMemory::Stamp: inode, size, change and modification times, so any write of the list, in
// place or by a rename, makes the copy stale) and its resolved path, and every part of it is checked
// by a check sum: a copy of another state of the list, or one that fails any check, is never read, and
// the list is parsed as before. Each member of an item is kept as the list's reading reads it from the
// JSON and set again through the same setters, so the manifest read from a copy is the one the
// parse gives. Copies are made in the background: after a reading parsed a long list, and after the
// store wrote one, once the list's stamp can be trusted and the read cache still holds that manifest
// for the list as it stands.

#include "library/Manifest.h"
#include "library/ManifestRepair.h"
#include "library/ReadMemory.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>

namespace roza::ListCopy {

// A list shorter than this is parsed each time: the copy would gain it little.
inline constexpr std::uint64_t kLongFrom = std::uint64_t(4) << 20;
// The copies kept at most, the most recently made: one for each library read lately.
inline constexpr std::size_t kKeptMost = 4;

// Where copies are kept; installed at the program's start. With none (the default) no copy is read or made.
void keepIn(std::filesystem::path folder);
std::filesystem::path folder();

// The file of the copy for a list file (in folder(); empty when there is none).
std::filesystem::path copyFileFor(const std::filesystem::path& list);

// A copy as read: the manifest, whether its items' ids are distinct, every one ASCII and none there
// twice (ItemRepair::noIdTwice, looked at as the copy was made), and the items a repair asked for
// changed, each repaired alone as it was read, when its ids are distinct.
struct Copied {
    Manifest manifest;
    bool idsDistinct = false;
    std::optional<RepairedSlices> repaired;
};

// What the copy for `list` holds, when it was made of the list as stamped `stamp`; nothing when no copy
// is kept, it was made of another list or another state of it, or it fails a check. With `repair`, a
// copy whose ids are distinct has each item repaired alone (ItemRepair::repairedAlone) as it is read,
// while it is at hand: a second pass over a million items was some 15 ms more before the first cards.
std::optional<Copied> read(const std::filesystem::path& list, const ReadMemory::Stamp& stamp,
                           const ItemRepair* repair = nullptr);

// Writes the copy of `manifest` for `list` as stamped, in place of the one before; false, leaving
// that one, when it cannot. Copies past kKeptMost go, the oldest first.
bool write(const Manifest& manifest, const std::filesystem::path& list, const ReadMemory::Stamp& stamp);

// Makes the copy of `manifest` for `list` on a background thread once the list's stamp can be
// trusted, when the read cache then still holds this manifest for the list as it stands and the list
// is long. An ask for a list that waits already takes the place of the one waiting.
void keepLater(std::shared_ptr<const Manifest> manifest, const std::filesystem::path& list);

// Whether every copy asked for has been made or let go within `most`; for tests and benchmarks.
bool waitUntilKept(std::chrono::milliseconds most);

} // namespace roza::ListCopy
