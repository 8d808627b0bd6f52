#pragma once

// The pieces of the saved state that both sync engines write the same way: change lists in their
// journal form, sorted text lists, the originals offered from this machine, and the small facts both
// read from their replicas.

#include "records/HybridClock.h"
#include "records/SyncChange.h"
#include "sync/FolderSyncEngine.h"
#include "sync/SyncReplica.h"
#include "sync/SyncSnapshot.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace roza {

class JSONElement;
class JSONWriter;
class ObjectWriter;

// A list of changes, each in the peers' coding. Throws std::invalid_argument on a change holding a
// number that is not finite.
void writeChanges(JSONWriter& writer, const std::vector<SyncChange>& changes);
void writeTexts(JSONWriter& writer, const std::set<std::string>& texts);
// An object of texts under text keys, keys sorted.
void writeTextMap(JSONWriter& writer, const std::map<std::string, std::string>& texts);
std::optional<std::map<std::string, std::string>> readTextMap(const JSONElement& element);
// {"<fingerprint>":{"ext":...,"path":...},...}
void writeOriginals(JSONWriter& writer, const std::map<std::string, FolderSyncEngine::Original>& originals);

// Nothing when the element is not a list of changes, of texts, or an object of originals.
std::optional<std::vector<SyncChange>> readChanges(const JSONElement& element);
std::optional<std::set<std::string>> readTexts(const JSONElement& element);
std::optional<std::map<std::string, FolderSyncEngine::Original>> readOriginals(const JSONElement& element);

// The members "snapshotSeen" (<n>) and "snapshotAt" (<seconds>) when there is a last snapshot; nothing
// otherwise.
void writeLastSnapshot(ObjectWriter& object, const std::optional<FolderSyncEngine::LastSnapshot>& last);
// The optional "readSnapshots" list and the last snapshot of a saved state's object (none without
// "snapshotSeen"; at 1970 without "snapshotAt"). False when one of them is there but does not read.
bool readSnapshotKeys(const JSONElement& root, std::set<std::string>& readSnapshots,
                      std::optional<FolderSyncEngine::LastSnapshot>& last);

// The lower-case extension of a path, without its dot; empty when it has none.
std::string lowerExtension(const std::filesystem::path& path);

// A card's read map: for each other machine in `counters` and each of its incarnations, the highest k
// such that counters 1 to k are all held, not counting those held only on another machine's claim
// (`claimed`): a card says what this machine read, not what it was told; an incarnation that lacks
// counter 1 gets no entry.
MacCard::ReadMap readMapOf(const std::map<MacID, std::map<std::uint64_t, CounterRuns>>& counters, std::string_view mac,
                           const ClaimedOnly& claimed);

// How far the notes of machine `mac` in the library reach in an incarnation: the highest counter their
// names give, 0 for none.
using NotesReach = std::function<std::uint64_t(std::string_view mac, std::uint64_t incarnation)>;
// That of each incarnation among the names of one machine's notes (SyncMailbox::noteRanges).
std::map<std::uint64_t, std::uint64_t> reachOfNotes(const std::vector<std::string>& noteNames);

// What this machine `mac` believes of the claims in a snapshot written by `writer` (`cards` is read
// while the bound lives): of another machine, as far as its card says it wrote (its incarnation's last
// counter, any other incarnation whole) and no further than its own notes in the library reach, so a
// card with no notes behind it lifts nothing; none of a machine without a card; of this machine, as far
// as its author has counted.
SyncSnapshot::ClaimBound claimBoundOf(std::string_view writer, const std::map<std::string, MacCard>& cards,
                                      NotesReach notesReach, std::string_view mac, const SyncAuthor& author);

// Whether this machine has made changes of its own: its author counted one, or the replica holds one.
bool madeOwnChanges(const SyncAuthor& author, const SyncSeen& seen, std::string_view mac);

} // namespace roza
