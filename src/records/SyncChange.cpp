/*
 * Gives the plain values of the sync model their equality, their order and their names. Ids, tags
 * and other texts go through the two helpers below, so that two spellings of one text that are
 * canonically equal count as one, both when compared and when ordered. Fields, values and ops
 * build their equality on the same helpers.
 */
#include "records/SyncChange.h"

namespace roza {

namespace {

bool syncTextEqual(std::string_view a, std::string_view b) { return canonicallyEqual(a, b); }

// Walks both maps in step, which works because each is sorted by the same key order: equal maps
// hold equal keys at equal places. The size test comes first, since the loop watches only the end
// of a.
bool fieldsEqual(const SyncFields& a, const SyncFields& b) {
    if (a.size() != b.size()) return false;
    for (auto i = a.begin(), j = b.begin(); i != a.end(); ++i, ++j)
        if (!syncTextEqual(i->first, j->first) || !(i->second == j->second)) return false;
    return true;
}

std::strong_ordering syncTextOrder(std::string_view a, std::string_view b) { return canonicalOrder(a, b); }

} // namespace

bool ChangeID::operator==(const ChangeID& other) const {
    return incarnation == other.incarnation && counter == other.counter && syncTextEqual(mac, other.mac);
}

// Sorts by machine first, then incarnation, then counter. For one machine, incarnation 1 with
// counter 9 comes before incarnation 2 with counter 1.
std::strong_ordering ChangeID::operator<=>(const ChangeID& other) const {
    if (auto order = syncTextOrder(mac, other.mac); order != 0) return order;
    if (auto order = incarnation <=> other.incarnation; order != 0) return order;
    return counter <=> other.counter;
}

bool Stamp::operator==(const Stamp& other) const {
    return wall == other.wall && logic == other.logic && syncTextEqual(mac, other.mac);
}

// The machine decides only when both times tie, so stamps of different machines never rank as
// equal.
std::strong_ordering Stamp::operator<=>(const Stamp& other) const {
    if (auto order = wall <=> other.wall; order != 0) return order;
    if (auto order = logic <=> other.logic; order != 0) return order;
    return syncTextOrder(mac, other.mac);
}

std::string_view SyncTarget::kindName(Kind kind) {
    switch (kind) {
    case Kind::item:
        return "item";
    case Kind::board:
        return "board";
    case Kind::group:
        return "group";
    case Kind::tag:
        return "tag";
    case Kind::thing:
        return "thing";
    }
    return "item";
}

// Searches by the names kindName gives, byte for byte, so "Item" finds nothing. A new kind must be
// added to this list too, or it could be written but not read back.
std::optional<SyncTarget::Kind> SyncTarget::kindNamed(std::string_view name) {
    for (Kind kind : {Kind::item, Kind::board, Kind::group, Kind::tag, Kind::thing})
        if (kindName(kind) == name) return kind;
    return std::nullopt;
}

bool SyncTarget::operator==(const SyncTarget& other) const { return kind == other.kind && syncTextEqual(id, other.id); }

bool SyncValue::operator==(const SyncValue& other) const {
    // Without this test the std::get below would throw when the two hold different cases.
    if (value.index() != other.value.index()) return false;
    if (auto* text = std::get_if<std::string>(&value)) return syncTextEqual(*text, std::get<std::string>(other.value));
    return value == other.value; // doubles compare with ==: 0 equals -0, NaN equals nothing
}

std::string_view SyncOp::caseName() const {
    // Indexed by the variant's position, so the names must stay in the order of SyncOp's
    // alternatives.
    static constexpr std::string_view names[] = {"create",        "set",    "tagAdd",  "tagRemove", "commentAdd",
                                                 "commentRemove", "remove", "restore", "forget",    "machine"};
    return names[value.index()];
}

// Two removes of a tag are equal only if they list the seen ids in the same order. Cases without a
// payload are equal as soon as the case matches.
bool SyncOp::operator==(const SyncOp& other) const {
    if (value.index() != other.value.index()) return false;
    return std::visit(
        [&](const auto& mine) -> bool {
            using T = std::decay_t<decltype(mine)>;
            const T& theirs = std::get<T>(other.value);
            if constexpr (std::is_same_v<T, Create>)
                return fieldsEqual(mine.fields, theirs.fields);
            else if constexpr (std::is_same_v<T, Set>)
                return syncTextEqual(mine.field, theirs.field) && mine.value == theirs.value;
            else if constexpr (std::is_same_v<T, TagAdd>)
                return syncTextEqual(mine.tag, theirs.tag);
            else if constexpr (std::is_same_v<T, TagRemove>)
                return syncTextEqual(mine.tag, theirs.tag) && mine.seen == theirs.seen;
            else if constexpr (std::is_same_v<T, CommentAdd>)
                return syncTextEqual(mine.commentId, theirs.commentId) && mine.value == theirs.value;
            else if constexpr (std::is_same_v<T, CommentRemove>)
                return syncTextEqual(mine.commentId, theirs.commentId);
            else if constexpr (std::is_same_v<T, Machine>)
                return fieldsEqual(mine.values, theirs.values);
            else
                return true;
        },
        value);
}

} // namespace roza
