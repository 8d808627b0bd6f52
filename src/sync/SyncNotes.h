#pragma once

// Notes: the sealed batches in which a machine publishes its changes, the same for every transport.
// A note is "[" + the changes' compact JSON (keys sorted) joined by "," + "]", a line feed and the
// lower-case hexadecimal SHA-256 of that body; a change too big for any note travels alone as a file
// piece, its one object sealed the same way. A reader refuses anything whose digest does not match
// byte for byte.

#include "base/Digest.h"
#include "records/SyncChange.h"
#include "sync/SyncReplica.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace roza::SyncNotes {

struct Piece {
    struct Note {
        std::string bytes;
        bool operator==(const Note&) const = default;
    };
    struct File {
        SyncChange change;
        std::string bytes;
        bool operator==(const File&) const = default;
    };
    std::variant<Note, File> value;

    const std::string& bytes() const;
    bool isNote() const { return std::holds_alternative<Note>(value); }
    bool operator==(const Piece&) const = default;
};

// The limit every engine seals its notes under.
inline constexpr std::size_t kNoteLimit = 524288;

// One machine's outgoing changes as runs of consecutive counters: incarnations ascending, counters
// ascending inside each, a new run wherever a counter is not one more than the one before.
std::vector<std::pair<std::uint64_t, std::vector<SyncChange>>> runs(std::vector<SyncChange> changes);

// The changes packed, in order, into notes of at most `limit` bytes; a change that fits no note
// becomes a file piece of its own. Throws std::invalid_argument when a change has no JSON form.
std::vector<Piece> make(const std::vector<SyncChange>& changes, std::size_t limit);

// The changes of a note or file piece, or nothing when the piece is refused (no line feed, a digest
// that differs in any character, a body that is neither a list of changes nor one change). A piece
// whose seal holds but whose body does not read (it reads no better another time) has `refusal`, when
// given, say why: "its change 3 does not read (stamp.wall: ...)".
std::optional<std::vector<SyncChange>> read(std::string_view bytes, std::string* refusal = nullptr);

// Whether every change the note name lists, of machine `mac`, is in `seen`; false for a name that is
// not a note name.
bool allSeen(const SyncSeen& seen, const std::string& noteName, std::string_view mac);

// A SHA-256 digest as text: two lower-case hexadecimal digits per byte.
inline std::string hexString(const Sha256& digest) { return hexLower(digest); }

} // namespace roza::SyncNotes
