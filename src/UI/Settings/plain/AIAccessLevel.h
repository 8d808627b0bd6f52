#pragma once

// How far AI apps may reach the library through the MCP server: not at all, looking, or looking and
// saving. The level is kept as two preferences, "aiAccess" and "aiAccessSave", which the server reads
// afresh per request; only the boolean true is on, so the settings and the server always agree. A
// value of any other kind reads as Off.

#include "prefs/Prefs.h"

#include <array>
#include <string_view>

namespace roza {

enum class AIAccessLevel { off, look, lookAndSave };

namespace AIAccessLevels {

// In the order of the menu.
inline constexpr std::array<AIAccessLevel, 3> all = {AIAccessLevel::off, AIAccessLevel::look,
                                                     AIAccessLevel::lookAndSave};
// "Off", "Look", "Look and save".
std::string_view label(AIAccessLevel level);
// The access card's second line for the level.
std::string_view explanation(AIAccessLevel level);

} // namespace AIAccessLevels

// The level the preferences hold now.
AIAccessLevel aiAccessLevel(const Prefs& prefs);

} // namespace roza
