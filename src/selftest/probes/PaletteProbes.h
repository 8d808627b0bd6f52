#pragma once

// The quick-open palette's live probes in the real main window, started by a still run of the
// window: the field takes the caret when the palette opens, the first row is lit, the arrows move
// the lit row without going above the first, Return takes the lit row and closes the palette, Esc
// closes it, the menu bar's Ctrl+K opens it again, and the menu bar's Ctrl+K and Ctrl+, rows are the
// program's own command rows. Every check prints one "[palette] ✓ …" or "[palette] ✗ …" line.

#include <optional>
#include <string>

class QWidget;

namespace roza::PaletteProbes {

// Opens the one palette for a still picture: an empty text and the first row lit, open, then the
// text. With `keys` present the probes start at once: "esc" times the caret and presses Esc, any
// other value runs the keyboard checks 0.35 s later and the menu-bar checks 0.35 s after those.
void openForStill(QWidget* window, const std::string& text, const std::optional<std::string>& keys);
void startPaletteKeys(QWidget* window, const std::string& keys);

} // namespace roza::PaletteProbes
