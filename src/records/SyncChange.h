#pragma once

// One edit of one thing in a library, made by one machine: the only unit that sync moves. Plain values.

#include "base/CanonicalFlatMap.h"
#include "base/Text.h"
#include "records/MacID.h"

#include <compare>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace roza {

// Texts of the sync model compare by canonical equivalence and order by the scalars of their
// composed forms (canonicalOrder; plain byte order for the ASCII ids the program makes).

struct ChangeID {
    MacID mac;
    std::uint64_t incarnation = 0;
    std::uint64_t counter = 0;

    bool operator==(const ChangeID& other) const;
    std::strong_ordering operator<=>(const ChangeID& other) const;
};

struct Stamp {
    std::int64_t wall = 0;
    std::uint32_t logic = 0;
    MacID mac;

    // The farthest wall time from 1970 a clock can read, either way: 2^62 ms, some 146 million years
    // ahead or back. A stamp past it is damaged: readers refuse it, and no clock stamps past it.
    static constexpr std::int64_t kFarthestWall = std::int64_t(1) << 62;
    static constexpr bool isReachable(std::int64_t wall) { return wall >= -kFarthestWall && wall <= kFarthestWall; }

    bool operator==(const Stamp& other) const;
    // The order in which competing changes win: the greater stamp is the newer change.
    std::strong_ordering operator<=>(const Stamp& other) const;
};

struct SyncTarget {
    enum class Kind { item, board, group, tag, thing };
    Kind kind = Kind::item;
    std::string id;

    static std::string_view kindName(Kind kind);
    static std::optional<Kind> kindNamed(std::string_view name);
    bool operator==(const SyncTarget& other) const;
};

struct SyncValue {
    struct None {
        bool operator==(const None&) const = default;
    };
    std::variant<None, bool, double, std::string> value;

    static SyncValue none() { return {None{}}; }
    static SyncValue flag(bool b) { return {b}; }
    static SyncValue number(double d) { return {d}; }
    static SyncValue text(std::string s) { return {std::move(s)}; }
    bool isNone() const { return std::holds_alternative<None>(value); }
    // Numbers compare numerically (0 equals -0; NaN equals nothing); texts canonically.
    bool operator==(const SyncValue& other) const;
};

// Field names to values; canonically equal names are one key. A sorted vector: a thing holds a few
// fields, and the view holds such maps by the hundred thousand.
using SyncFields = CanonicalFlatMap<SyncValue>;

struct SyncOp {
    struct Create {
        SyncFields fields;
    };
    struct Set {
        std::string field;
        SyncValue value;
    };
    struct TagAdd {
        std::string tag;
    };
    struct TagRemove {
        std::string tag;
        std::vector<ChangeID> seen;
    };
    struct CommentAdd {
        std::string commentId;
        SyncValue value;
    };
    struct CommentRemove {
        std::string commentId;
    };
    struct Remove {};
    struct Restore {};
    struct Forget {};
    struct Machine {
        SyncFields values;
    };

    std::variant<Create, Set, TagAdd, TagRemove, CommentAdd, CommentRemove, Remove, Restore, Forget, Machine> value;

    // The case's name in the JSON form ("create", "set", "tagAdd", ...).
    std::string_view caseName() const;
    bool operator==(const SyncOp& other) const;
};

struct SyncChange {
    ChangeID id;
    Stamp stamp;
    SyncTarget target;
    SyncOp op;

    bool operator==(const SyncChange& other) const = default;
};

} // namespace roza
