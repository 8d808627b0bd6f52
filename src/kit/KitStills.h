#pragma once

// The kit's still pictures: real kit components drawn in fixed states inside titled cards, shown on
// the kit sheet and rendered by name in snapshot runs.

#include <QWidget>

#include <functional>
#include <string>
#include <vector>

namespace roza {

// Two columns of toast cards in every tone standing along the bottom of their card, as a stack does.
class KitToastStill : public QWidget {
public:
    explicit KitToastStill(QWidget* parent = nullptr);
};

// Three tooltip bubbles over three icon buttons, placed as the live tooltip places them: two plain,
// one with a key chip.
class KitTooltipStill : public QWidget {
public:
    explicit KitTooltipStill(QWidget* parent = nullptr);
};

// The stills of the sheet's page, one under the other: menus, tooltips, toasts, dialogs.
class KitStills : public QWidget {
public:
    explicit KitStills(QWidget* parent = nullptr);
    // The names of the stills it holds, in order.
    std::vector<std::string> names() const { return names_; }

private:
    std::vector<std::string> names_;
};

namespace KitStillTable {

struct Entry {
    std::string name;               // the snapshot name, "kit-…"
    std::function<QWidget*()> make; // a fresh still, owned by the caller
    bool onSheet = false;           // one of the four stills of the sheet's page
};

// Every still's snapshot name, in the order names are matched: "kit-menu", "kit-dialog", "kit-cloud",
// "kit-drive", "kit-toast", "kit-tooltip", "kit-segmented", "kit-toolbar", "kit-canvas-colours",
// "kit-backup", "kit-sync".
const std::vector<std::string>& order();
// The stills by snapshot name, in that order: the kit's own, and those the window's areas added.
const std::vector<Entry>& entries();
// Adds a still that draws a window area's components (the areas sit above the kit, so they hand
// theirs in at start). It takes its place in the order; a name already in the table, or one the order
// does not know, is left out.
void add(Entry entry);
// The four stills of the sheet's page, in their order on the page.
const std::vector<std::string>& sheetOrder();

} // namespace KitStillTable

namespace Kit {

// The view a kit snapshot run renders for `name`: the still of exactly that name, or the sheet's
// stills when no name matches, padded 24 points on the sidebar colour. Owned by the caller.
QWidget* snapshotView(const std::string& name);

} // namespace Kit

} // namespace roza
