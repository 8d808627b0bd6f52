#pragma once

// The panel's column scrolls in this: the kit's thumb scroll (no system bars, a thin thumb for a
// moment after each movement of more than half a point), back at its top whenever the panel is
// hidden, and, for rendering checks, opened at the column's foot or middle (ROZA_SNAPSHOT_PANEL
// "foot" or "middle", read each time it first shows, and kept while the column grows). Main thread
// only.

#include "kit/ScrollThumb.h"
#include "UI/Inspector/plain/PanelLayout.h"

#include <optional>

namespace roza {

class PanelScroll : public ThumbScroll {
public:
    explicit PanelScroll(QWidget* parent = nullptr);

    // The value `itemPanelShown`; a change to false scrolls to the top at once.
    void setPanelShown(bool shown);
    // Where ROZA_SNAPSHOT_PANEL asks the column to open.
    static std::optional<PanelScrollRules::Anchor> snapshotAnchor();
    void scrollToAnchor(PanelScrollRules::Anchor anchor);

protected:
    void showEvent(QShowEvent* event) override;

private:
    bool panelShown_ = true;
    bool anchored_ = false;
};

} // namespace roza
