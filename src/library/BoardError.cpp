/*
 * Gives each refusal a fixed text for logs and brings raw names to their stored form.
 */
#include "library/BoardError.h"

#include "base/Text.h"

namespace roza {

const char* BoardError::what() const noexcept {
    switch (which_) {
    case Case::badOrder:
        return "badOrder";
    case Case::needTwoBoards:
        return "needTwoBoards";
    case Case::badGroup:
        return "badGroup";
    case Case::alreadyGrouped:
        return "alreadyGrouped";
    case Case::nameTaken:
        return "nameTaken";
    case Case::badName:
        return "badName";
    case Case::missingGroup:
        return "missingGroup";
    }
    // Reached only if `which_` holds a value outside the enum.
    return "BoardError";
}

std::string tidyBoardName(std::string_view raw) {
    // The White_Space property is exactly the space separators, the tab and the line breaks.
    std::string name = trimmed(raw);
    constexpr std::size_t kLongest = 40;
    std::size_t at = 0;
    // Each call moves `at` past one whole scalar, so the cut never splits one: 41 letters of two
    // bytes each stop at byte 80 of 82.
    for (std::size_t count = 0; count < kLongest && at < name.size(); ++count) decodeUtf8At(name, at);
    if (at < name.size()) name.resize(at);
    return name;
}

} // namespace roza
