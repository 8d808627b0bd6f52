#include "UI/Settings/plain/AIAccessLevel.h"

namespace roza {

std::string_view AIAccessLevels::label(AIAccessLevel level) {
    switch (level) {
    case AIAccessLevel::off:
        return "Off";
    case AIAccessLevel::look:
        return "Look";
    case AIAccessLevel::lookAndSave:
        return "Look and save";
    }
    return "Off";
}

std::string_view AIAccessLevels::explanation(AIAccessLevel level) {
    switch (level) {
    case AIAccessLevel::off:
        return "No app can reach your saves. Your connections are kept for when you turn it back on.";
    case AIAccessLevel::look:
        return "They can search and see your saves. They can't change anything.";
    case AIAccessLevel::lookAndSave:
        return "They can also add links and pictures to a board you name.";
    }
    return {};
}

AIAccessLevel aiAccessLevel(const Prefs& prefs) {
    // Only the boolean true is on, as the MCP server counts it: a hand-edited value that the server
    // refuses reads Off here rather than claiming a Look that no app gets.
    if (prefs.value(PrefKeys::aiAccess).boolValue() != true) return AIAccessLevel::off;
    return prefs.value(PrefKeys::aiAccessSave).boolValue() == true ? AIAccessLevel::lookAndSave : AIAccessLevel::look;
}

} // namespace roza
