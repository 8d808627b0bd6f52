#pragma once

// The one in-window overlay stack: menus, dialogs, tooltips and toasts are layers over a window's
// content, each a child of the window with a level. A layer lies above the window's own content and
// every layer of a lower level, and below every layer of a higher one; among equals the latest
// placed is on top.

class QWidget;

namespace roza::OverlayStack {

namespace Level {
constexpr int bars = 10;      // a view's floating bar that may reach past the view's sides, over the panels beside it
constexpr int flyouts = 20;   // cards that views anchor (the tags flyout, the tag picker's card), over the content
constexpr int quickLook = 25; // quick look over the whole window, over the flyouts and pick cards
constexpr int palette = 30;   // the quick-open palette, over the window's content
constexpr int tips = 45;      // the tip card in the bottom-right corner, which a sheet covers
constexpr int toasts = 50;
constexpr int welcome = 60; // the first-run welcome, over the window, its tips and toasts; under sheets and dialogs
constexpr int windowButtons = 70; // the window's own close, minimize and maximize buttons, over the welcome
constexpr int sheets = 99;        // in-window sheets, one below dialogs so a dialog opened over a sheet stays on top
constexpr int dialogs = 100;
constexpr int menus = 101;   // the menu cards
constexpr int tooltip = 102; // one above the menu cards
} // namespace Level

// Makes `layer` a layer of `window` at `level` and restacks the window's layers.
void place(QWidget* layer, QWidget* window, int level);
// Raises the window's layers over its other children again, in level order (after a child was raised).
void restack(QWidget* window);
// The level of a layer; -1 for a widget that is none.
int levelOf(const QWidget* widget);

} // namespace roza::OverlayStack
