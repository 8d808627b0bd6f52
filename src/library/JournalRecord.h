#pragma once

// Writing a library save or a canvas save into this machine's current segment: change lines numbered and
// stamped by the book's author, held lines, and one turn line. A write is whole or absent: a failed
// append leaves no part of it, moves the book to its next segment and gives the counter back.

#include "library/JournalBook.h"
#include "library/JournalDiff.h"

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace roza {

struct SyncIdentity;

namespace Journal {

// Writes the changes (none: a turn line alone) of a save of this application (`saved`) or of
// changes found made outside it. True when the lines are on disk or nothing had to be written;
// false after a failed append, which is counted and left as an unrecorded line.
bool writeLines(const std::vector<Diff::Change>* changes, const std::map<std::string, std::vector<std::string>>* absent,
                const std::filesystem::path& library, const SyncIdentity& identity, const Manifest* before, bool saved,
                const std::string& by, const std::string& stamp);

// One canvas change: what it targets and what it does.
using CanvasChange = std::pair<SyncTarget, SyncOp>;
// A held entry of a canvas turn: the held text and the ids it holds.
using CanvasHeld = std::pair<std::string, std::vector<std::string>>;

// Writes a canvas turn into the current canvas segment; true when the lines are on disk.
bool recordCanvas(const std::vector<CanvasChange>& changes, const std::vector<CanvasHeld>& held,
                  const std::set<std::string, CanonicalLess>& left, const std::filesystem::path& library,
                  const SyncIdentity& identity, const std::string& canvas, const std::string& saved,
                  const std::string& by);

// The last save recorded of a library on this machine (by libraryKey), if any.
std::shared_ptr<const Last> lastSave(const std::string& key);

} // namespace Journal

} // namespace roza
