#pragma once

// What the shell puts in its right region: the item panel. It lays the panel out at its shown width
// (the region narrows around it as it opens and closes, the panel sliding 6 points to the right and
// fading as it collapses), draws the divider at its leading edge, owns the resize handle that lies 4
// points over the body while the panel is open, and settles the panel 0.3 s after a close: until then
// `itemPanelShown` stays true and the panel keeps its content. While the Ask AI rail holds its place
// the panel goes and settles as a closed one does. Main thread only.

#include "UI/Inspector/PanelSections.h"
#include "UI/Inspector/plain/PanelRules.h"

#include <QWidget>

#include <memory>

namespace roza {

class AppModel;
class InspectorView;
class ResizeHandle;
class SidebarEdgeLine;

class InspectorSlot : public QWidget {
public:
    static constexpr double revealOffset = 6;

    // `handleParent` holds the resize handle, which reaches over the body; the shell places it.
    InspectorSlot(AppModel& model, QWidget* handleParent, QWidget* parent = nullptr);
    ~InspectorSlot() override;

    InspectorView& view() const { return *view_; }
    ResizeHandle& handle() const { return *handle_; }
    // The column's sections; the board field's box is where the board find's card hangs.
    const PanelSections& sections() const { return sections_; }
    const PanelSettling& settling() const { return *settling_; }
    bool itemPanelShown() const { return settling_->itemPanelShown(); }

    // The window's open flag changed. While closed, assistive technologies find nothing in the slot.
    // Without motion a closed panel settles at once, unless it fades out first (`fadedOut` then).
    void setShown(bool shown, bool fadesOut = false);
    // The Ask AI rail holds the slot's place (or gives it back): the panel goes as it goes on a close,
    // whatever the open flag, and settles while the rail stays; given back, it is as the flag has it.
    void setHeld(bool held);
    bool held() const { return held_; }
    // Whether the panel is there: open, and its place not held by the rail.
    bool shown() const { return shown_ && !held_; }
    // The plain fade that stands for the reveal without motion: the panel drawn at this opacity.
    void setFade(double opacity);
    double fade() const { return fadeShare_; }
    void fadedOut();
    // The body's width (the handle's range follows it), the panel's shown width and the width the
    // region has now, while it moves; the handle stands at `edgeX` in its parent.
    void place(double bodyWidth, double shownWidth, double currentWidth, double edgeX, double top, double height);

    // The later the settling uses; a check gives its own clock.
    static PanelAfter& after();

private:
    void awakeChanged(bool awake);
    void showNow(bool fadesOut);

    AppModel& model_;
    InspectorView* view_;
    PanelSections sections_;
    SidebarEdgeLine* edge_;
    ResizeHandle* handle_;
    double fadeShare_ = 1;
    double progress_ = 1;
    std::unique_ptr<PanelSettling> settling_;
    bool shown_;
    bool held_ = false;
};

} // namespace roza
