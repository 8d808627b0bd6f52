/*
 * Reads one board group from JSON, and gives nothing unless both members can be read, so that no
 * half-filled group reaches the caller.
 */
#include "library/BoardGroup.h"

#include "base/JSONFields.h"

namespace roza {

std::optional<BoardGroup> BoardGroup::decode(const JSONElement& object) {
    if (!object.isObject()) return std::nullopt;
    static constexpr std::array<std::string_view, 2> keys = {"name", "boards"};
    auto m = collectMembers(object, keys);
    BoardGroup group;
    if (readRequired(m[0], group.name) && readRequired(m[1], group.boards)) return group;
    return std::nullopt;
}

} // namespace roza
