#pragma once

// The one overlay stack: every view that lies over a window's content (a card, a veil, a notice, a
// menu) is a layer, a child of one region with a level. A layer lies above the region's own children
// and every layer of a lower level, and below every layer of a higher one; among equals the one
// brought up last is on top. A layer is parented only by `place` and brought up only by `show`, which
// restacks its region at once; nothing raises, lowers or re-parents a layer itself.
//
// The regions, from the inside out, each with its levels bottom first:
// - the window's content (the shell, `contentAround`): the layers that views anchor and the
//   window-wide ones over the sidebar, the toolbar and the page;
// - the window's content view (`Dialogs::contentView`), over the content: the tip, the sheets and
//   dialogs, and the window's own buttons, which no veil covers;
// - the top-level window, over its content view: the notch hosted in it, the menu cards, the tooltip
//   and the window's edge grips.

class QWidget;

namespace roza::OverlayStack {

namespace Level {
// In the window's content.
constexpr int tagsFlyout = 20;   // the sidebar's tags flyout, over the row of regions
constexpr int tagPicker = 21;    // the tag picker's card
constexpr int tagMenu = 22;      // the #tag menu's pick card
constexpr int boardFind = 23;    // the board find's pick card, drawn over the #tag menu's
constexpr int quickLook = 25;    // quick look over the whole content
constexpr int palette = 30;      // the quick-open palette and its dimming
constexpr int dropOverlay = 35;  // the "Drop here" overlay of a drag coming in
constexpr int boardImports = 40; // the running board imports' cards at the bottom-trailing corner
constexpr int toasts = 50;       // the notices, over the drop overlay and the import cards
constexpr int welcome = 60;      // the first-run welcome, over every other layer of the content

// In the window's content view.
constexpr int tips = 45;           // the tip card in the bottom-right corner, which a sheet covers
constexpr int modal = 100;         // in-window sheets and dialogs, one level: the newest is on top
constexpr int windowButtons = 110; // the window's close, minimize and maximize buttons, over every veil

// In the top-level window.
constexpr int notch = 25;    // the notch hosted in the window where the desktop places windows itself
constexpr int menus = 101;   // the menu cards
constexpr int tooltip = 102; // one above the menu cards
constexpr int edges = 120;   // the grips along the window's edges that resize it
} // namespace Level

// Makes `layer` a layer of `region` at `level` and restacks the region; the newest among its equals.
// It does not show the layer.
void place(QWidget* layer, QWidget* region, int level);
// Shows a placed layer (a hidden one comes up the newest among its equals) and restacks its region.
void show(QWidget* layer);
// Lays the region's layers over its other children again, in level order (after a child was added).
void restack(QWidget* region);
// The level of a layer; -1 for a widget that is none.
int levelOf(const QWidget* widget);

} // namespace roza::OverlayStack
