#pragma once

// The names of the glyphs a user may choose as a board's icon, in the board picker's order, "folder"
// first (the default). The library stores a board's icon by one of these names; the drawing of each
// is the design system's.

#include <array>
#include <string_view>

namespace roza {

inline constexpr std::array<std::string_view, 69> boardIconNames = {
    "folder",     "bolt",    "compass",   "cube",      "flag",     "flower",   "globe",    "heart",    "image",
    "leaf",       "mac",     "mobile",    "moon",      "rocket",   "ship",     "shopping", "star",     "car",
    "bus",        "train",   "plane",     "house",     "building", "museum",   "bed",      "photo",    "film",
    "microphone", "music",   "play-disc", "printer",   "book",     "pen",      "paints",   "crop",     "letter",
    "squares",    "mail",    "chat",      "phone",     "key",      "coffee",   "food",     "cocktail", "gift",
    "sun",        "weather", "umbrella",  "snowflake", "tree",     "mountain", "drop",     "padlock",  "eye",
    "bell",       "clock",   "pin",       "map",       "target",   "person",   "people",   "thumbs",   "briefcase",
    "box",        "ticket",  "card",      "crown",     "ribbon",   "bulb"};

} // namespace roza
