#pragma once

// One shared hover highlight for a column of sidebar rows: a rounded rectangle behind the row under
// the pointer that glides to the next row as the pointer moves, instead of each row lighting up by
// itself; and the gaps between rows, which a click gives to the lit row. The rows are painted by the
// sidebar's view; they tell the list where they are (`setFrames`, in the list's own coordinates) and
// the view asks it what to draw.

#include "design/Spring.h"
#include "UI/Sidebar/plain/SidebarRules.h"

#include <QRectF>

#include <map>
#include <optional>

namespace roza {

class GlideList {
public:
    static constexpr double kCorner = 8;
    static constexpr double kSeconds = 0.08;
    static TimingCurve curve() { return {0.22, 1, 0.36, 1}; }

    // The rows' last frames. An open name field (`field`) never lights up.
    void setFrames(std::map<SidebarRowID, QRectF> frames) { frames_ = std::move(frames); }
    const std::map<SidebarRowID, QRectF>& frames() const { return frames_; }

    // The pointer is at `y` inside the list. Coming in, the highlight shows at the row at once and
    // fades in; moving, it glides to the new row (at once under Reduce Motion).
    void hover(double y, double now, bool reduceMotion);
    // The pointer left the list: the highlight fades out where it is.
    void leave(double now);

    const std::optional<SidebarRowID>& lit() const { return lit_; }
    bool visible() const { return visible_; }
    // The highlight's rectangle now (none when nothing is lit or the lit row has no frame), and its
    // opacity (0 for a row in `undrawn`, which has a look of its own).
    std::optional<QRectF> highlight(double now) const;
    double opacity(double now, const std::optional<SidebarRowID>& undrawn) const;
    bool isMoving(double now) const { return fade_.isMoving(now) || glide_.isMoving(now); }

private:
    std::map<SidebarRowID, QRectF> frames_;
    std::optional<SidebarRowID> lit_;
    bool visible_ = false;
    MotionValue fade_{0};
    MotionValue glide_{1}; // 0 at the frame the glide left from, 1 at the lit row
    QRectF from_;
};

} // namespace roza
