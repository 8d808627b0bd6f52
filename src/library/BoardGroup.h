#pragma once

// A named group of boards, in the sidebar's order. On disk boards are "folders".

#include <optional>
#include <string>
#include <vector>

namespace roza {

class JSONElement;

struct BoardGroup {
    std::string name;
    std::vector<std::string> boards; // board names, in order

    // Both "name" (text) and "boards" (list of texts) are required.
    static std::optional<BoardGroup> decode(const JSONElement& object);
    bool operator==(const BoardGroup&) const = default;
};

} // namespace roza
