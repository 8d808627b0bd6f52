#pragma once

// The writeline group's same-moment rounds, which the cloudplace group also runs inside a cloud
// folder: round after round a window, two panels and an import change one picture of a library at
// the same moment, and the tallies say what went missing, what was saved out of turn and whether the
// journal replays into the library as it ended.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace roza::SelfTest {

struct SameMoment {
    std::int64_t rounds = 0;
    std::int64_t lostStars = 0;  // rounds whose picture did not end with the window's star
    std::int64_t lostNotes = 0;  // comments gone missing
    std::int64_t lostTags = 0;   // tags gone missing, or back after their removal
    std::int64_t lostBoards = 0; // rounds whose picture did not end on the window's board
    std::int64_t lostSaves = 0;  // imported pictures gone missing, or back after their removal
    bool unreadable = false;     // some read found library.json unreadable
    std::int64_t unlined = 0;    // saves made by a thread that did not hold the library's line
    double seconds = 0;
    std::int64_t journalMisses = 0; // batches whose journal did not replay into their library
    std::optional<std::string> journalNote;
    std::int64_t absent = 0;      // the journal's held count for "absent"
    std::int64_t repeatedIds = 0; // change lines minus the distinct change ids among them
    std::int64_t outside = 0;     // journal lines that record a save as made outside
    std::int64_t compares = 0;    // nothing counts into it

    std::int64_t lost() const { return lostStars + lostNotes + lostTags + lostBoards + lostSaves; }
    // Adds a batch's record: counts summed, unreadable or-ed, the first note kept.
    void add(const SameMoment& batch);
    // "<rounds> rounds in <seconds> s: lost <stars> stars, <boards> board moves, <notes> of <2 rounds>
    // comments, <tags> of <2 rounds> tags, <saves> saves", and ", library.json unreadable" when so.
    std::string summary() const;
};

// The rounds in batches of at most 50, each on a fresh library: inside `folder` when one is given,
// else in the temporary folder. No rounds for a count of 0 or less.
SameMoment sameMoment(std::int64_t rounds, const std::optional<std::filesystem::path>& folder = std::nullopt);
// One batch of at most 50 rounds on a library of its own, removed at its end.
SameMoment sameMomentBatch(int rounds, const std::optional<std::filesystem::path>& folder);

// ROZA_WRITELINE_ROUNDS as a whole decimal number; 1000 when it is missing or does not read.
std::int64_t writeLineRounds();

} // namespace roza::SelfTest
