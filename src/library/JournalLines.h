#pragma once

// The exact text of every journal line. Lines the journal composes itself have their keys in a fixed
// order, numbers as plain decimal digits and texts as JSON strings, with no spaces. Change lines are
// the JSON form of a sync change with sorted keys, "/" written as "\/" and numbers in the peers'
// shortest form (a whole number without a fraction: 42, 1.5, 1e-07).

#include "base/JSONValue.h"
#include "records/SyncChange.h"

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace roza::Journal {

// "m1.31.7": mac, incarnation and counter in decimal.
std::string changeIdText(const ChangeID& id);

// A value as the peers write it: compact, the keys of every object in order, "/" escaped, numbers in
// their shortest form (a whole one without ".0"). Throws std::invalid_argument on a number that is
// not finite.
void appendPeerJSON(std::string& out, const JSONValue& value);

// A change as one line, or nothing when it has no JSON form (a number that is not finite).
std::optional<std::string> changeLine(const SyncChange& change);

struct HeadFacts {
    std::string app;         // the installed version
    std::string incarnation; // the incarnation text, unchanged
    std::string library;     // the library id
    std::string mac;         // the mac id
    std::int64_t opened = 0; // milliseconds since 1970
    std::int64_t segment = 1;
};
// {"app":…,"inc":…,"journal":1,"library":…,"mac":…,"opened":…,"seg":…}
std::string headLine(const HeadFacts& facts);
// {"app":…,"canvas":1,"inc":…,"journal":1,"library":…,"mac":…,"opened":…,"seg":…}
std::string canvasHeadLine(const HeadFacts& facts);

// {"by":…,"saved":…,"wall":…}
std::string savedTurnLine(std::string_view by, std::string_view saved, std::int64_t wall);
// {"by":…,"outside":…,"wall":…}
std::string outsideTurnLine(std::string_view by, std::string_view outside, std::int64_t wall);
// {"held":…,"kind":…,"ids":[…]}, "kind" only when given.
std::string heldLine(std::string_view held, const std::optional<std::string>& kind,
                     const std::vector<std::string>& ids);
// {"at":…,"change":…,"fp":…,"item":…,"kind":…}
std::string goneLine(std::int64_t at, std::string_view change, std::string_view fingerprint, std::string_view item,
                     std::string_view kind);
// {"saved":…,"unrecorded":…,"wall":…}
std::string unrecordedLine(std::string_view saved, std::string_view reason, std::int64_t wall);
// {"by":…,"canvas":…,"canvasSaved":…,"left":[…],"logic":…,"wall":…}, "left" only when not empty.
std::string canvasTurnLine(std::string_view by, std::string_view canvas, std::string_view saved,
                           const std::set<std::string, CanonicalLess>& left, std::uint32_t logic, std::int64_t wall);

} // namespace roza::Journal
