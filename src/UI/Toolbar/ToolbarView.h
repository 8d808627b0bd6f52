#pragma once

// The library toolbar: while the sidebar is folded away room for the window's buttons and the expand
// button, the place's title and its item count, and on the right Search, Sort, Filter and Add. One
// widget paints every control; each control has a small host of its own that takes its clicks and
// carries its keyboard focus stop, tooltip and accessibility name. Presses beside the controls reach
// the band behind, which drags the window. Main thread only.

#include "UI/Toolbar/plain/ToolbarLayout.h"
#include "UI/Toolbar/plain/ToolbarPlaces.h"
#include "UI/Toolbar/ToolbarStyles.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <array>
#include <functional>
#include <memory>
#include <optional>

namespace roza {

class AppModel;
class FocusStop;

class ToolbarView : public QWidget {
    Q_OBJECT
public:
    enum class Control { expand, search, sort, filter, filterClear, add };
    static constexpr std::size_t controlCount = 6;

    explicit ToolbarView(AppModel& model, QWidget* parent = nullptr);
    ~ToolbarView() override;

    // Opens a tool's card as a click on its button would; set by the toolbar last shown.
    static std::function<void(ToolbarTool)>& openHook();
    // The quick-open palette's toggle (the Search button) and fresh show (its focus stop); installed
    // by the palette. While the shared viewer holds an item in the full view the count is hidden.
    static std::function<void()> paletteToggle;
    static std::function<void()> paletteShow;

    const ToolbarLayout::Frames& frames() const { return frames_; }
    // The Sort button's words, the Filter button's applied state, as drawn.
    QString sortWords() const;
    bool filterApplied() const;
    // The control's host (its clicks, stop and tooltip).
    QWidget* host(Control control) const { return hosts_[std::size_t(control)]; }
    FocusStop* stop(Control control) const { return stops_[std::size_t(control)]; }
    // Runs a control's click.
    void click(Control control);
    // Lays out again and reports the frames that changed.
    void refresh();

    // A host's pointer input, from the host.
    void hostPressed(Control control);
    void hostReleased(Control control, bool inside);
    void hostHovered(Control control, bool over);
    // Whether the pointer is over the control's shape.
    bool over(Control control) const { return hovered_ == control; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    void layoutControls();
    void reportFrames();
    void updateStops();
    QRectF rect(Control control) const;
    ToolButtonStyle toolStyle(Control control) const;
    bool pressed(Control control) const { return pressed_ == control; }
    // The control's look as drawn now, easing towards the look of its state.
    const ButtonLook& faded(Control control, const ButtonLook& target);

    AppModel& model_;
    ToolbarLayout::Frames frames_;
    std::array<QWidget*, controlCount> hosts_{};
    std::array<FocusStop*, controlCount> stops_{};
    std::optional<Control> pressed_;
    std::optional<Control> hovered_;
    std::vector<std::unique_ptr<PlaceReader>> readers_;
    std::array<LookFade, controlCount> fades_;
    QTimer fadeFrame_; // the next frame while a look is easing
};

} // namespace roza
