#pragma once

// One shared hover highlight for a column of rows: a rounded plate behind the row under the pointer
// that glides to the next row as the pointer moves, instead of each row lighting up by itself. The
// rows tell it where they are (`setFrames`, in the list's own coordinates, as laid out) and the view
// asks it what to draw. Coming in, the plate shows at the row at once and fades in; moving, it
// glides to the new row (at once under Reduce Motion); leaving, it fades out where it is. All at the
// pace of the kit's `Fade`.

#include "kit/design/Spring.h"
#include "kit/Fade.h"
#include "kit/plain/RowUnderPointer.h"

#include <QRectF>

#include <algorithm>
#include <map>
#include <optional>
#include <vector>

namespace roza {

template <class Id> class RowGlide {
public:
    static constexpr double kCorner = 8;
    static constexpr double kSeconds = Fade::kSeconds;
    static constexpr TimingCurve curve() { return Fade::curve(); }

    void setFrames(std::map<Id, QRectF> frames) { frames_ = std::move(frames); }
    const std::map<Id, QRectF>& frames() const { return frames_; }

    // The row the pointer at `y` lights (rowUnderPointer over the frames by their tops).
    std::optional<Id> target(double y) const {
        std::vector<RowSpan<Id>> rows;
        rows.reserve(frames_.size());
        for (const auto& [id, frame] : frames_) rows.push_back({id, frame.top(), frame.bottom()});
        std::stable_sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.minY < b.minY; });
        return rowUnderPointer(rows, y);
    }

    // The pointer is at `y` inside the list.
    void hover(double y, double now, bool reduceMotion) {
        const std::optional<Id> row = target(y);
        if (!visible_) {
            // Coming in: straight at the row, no glide from the one lit before.
            lit_ = row;
            glide_.set(1);
            visible_ = true;
            fade_.tweenTo(1, kSeconds, curve(), now);
            return;
        }
        if (row == lit_) return;
        if (const auto shown = highlight(now)) from_ = *shown;
        fromRow_ = lit_;
        const bool glides = lit_ && row && !reduceMotion && frames_.contains(*lit_);
        lit_ = row;
        if (glides) {
            glide_.set(0);
            glide_.tweenTo(1, kSeconds, curve(), now);
        } else {
            glide_.set(1);
        }
    }
    // The pointer left the list: the highlight fades out where it is; the lit row is kept.
    void leave(double now) {
        if (!visible_) return;
        visible_ = false;
        fade_.tweenTo(0, kSeconds, curve(), now);
    }

    const std::optional<Id>& lit() const { return lit_; }
    bool visible() const { return visible_; }
    // The highlight's rectangle now: none when nothing is lit or the lit row has no frame.
    std::optional<QRectF> highlight(double now) const {
        if (!lit_) return std::nullopt;
        const auto found = frames_.find(*lit_);
        if (found == frames_.end()) return std::nullopt;
        const double t = glide_.value(now);
        if (t >= 1) return found->second;
        const auto mix = [t](double a, double b) { return a + (b - a) * t; };
        const QRectF& to = found->second;
        return QRectF(mix(from_.x(), to.x()), mix(from_.y(), to.y()), mix(from_.width(), to.width()),
                      mix(from_.height(), to.height()));
    }
    // Its opacity now; 0 over `undrawn` (a row with a look of its own, such as the selected one).
    // Gliding onto or off that row, the plate fades out or in with the glide rather than popping.
    double opacity(double now, const std::optional<Id>& undrawn) const {
        if (!lit_) return 0;
        const auto drawn = [&undrawn](const std::optional<Id>& row) { return undrawn && row == undrawn ? 0.0 : 1.0; };
        const double t = std::clamp(glide_.value(now), 0.0, 1.0);
        const double share = t >= 1 ? drawn(lit_) : drawn(fromRow_) + (drawn(lit_) - drawn(fromRow_)) * t;
        return share * std::clamp(fade_.value(now), 0.0, 1.0);
    }
    bool isMoving(double now) const { return fade_.isMoving(now) || glide_.isMoving(now); }

private:
    std::map<Id, QRectF> frames_;
    std::optional<Id> lit_;
    bool visible_ = false;
    MotionValue fade_{0};
    MotionValue glide_{1}; // 0 at the frame the glide left from, 1 at the lit row
    QRectF from_;
    std::optional<Id> fromRow_; // the row the glide left from
};

} // namespace roza
