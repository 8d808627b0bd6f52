#pragma once

// Where the shelf's card and its panel go for a pointer: the 232 × 276 card centred on the pointer
// with its top 24 above it, kept 8 inside the screen's visible frame; the 312 × 360 panel round it
// leaves 40 on each side, 8 above and 76 below for the card's shadow. The arithmetic counts upwards
// from the bottom of the main screen, as the shelf's geometry is written; NotchRules::flipped
// converts from and to the desktop's top-left coordinates.

#include "UI/Notch/plain/NotchRules.h"

namespace roza::ShelfPlace {

inline constexpr double cardWidth = 232;
inline constexpr double cardHeight = 276;
inline constexpr double panelWidth = 312;
inline constexpr double panelHeight = 360;
inline constexpr double sideRoom = 40;
inline constexpr double topRoom = 8;
inline constexpr double bottomRoom = 76;

struct Placement {
    NotchRules::Frame card;
    NotchRules::Frame panel;
    friend bool operator==(const Placement&, const Placement&) = default;
};

// The card and panel for the pointer at (x, y) on a screen whose visible frame is `visible`
// (y upwards).
Placement place(double x, double y, const NotchRules::Frame& visible);

} // namespace roza::ShelfPlace
