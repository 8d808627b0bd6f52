/*
 * Picks the sidebar row under the pointer and works out where its highlight stands at a given
 * moment. hover and leave change the lit row and start two tweens, one for place and one for
 * opacity. highlight and opacity read those tweens at the time passed in, so callers must use one
 * clock for all four.
 */
#include "UI/Sidebar/GlideList.h"

#include <algorithm>
#include <vector>

namespace roza {

namespace {

QRectF between(const QRectF& a, const QRectF& b, double t) {
    const auto mix = [t](double x, double y) { return x + (y - x) * t; };
    return {mix(a.x(), b.x()), mix(a.y(), b.y()), mix(a.width(), b.width()), mix(a.height(), b.height())};
}

} // namespace

void GlideList::hover(double y, double now, bool reduceMotion) {
    std::vector<SidebarRules::RowFrame> rows;
    rows.reserve(frames_.size());
    for (const auto& [id, frame] : frames_)
        if (id.kind != SidebarRowID::Case::field) rows.push_back({id, frame.top(), frame.bottom()});
    // The hover rule gets its rows from top to bottom, whatever order frames_ yields them in.
    std::stable_sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.minY < b.minY; });
    const std::optional<SidebarRowID> target = SidebarRules::sidebarHoverRow(rows, y);
    if (!visible_) {
        // Coming in: straight at the row, no glide from the one lit before.
        lit_ = target;
        glide_.set(1);
        visible_ = true;
        fade_.tweenTo(1, kSeconds, curve(), now);
        return;
    }
    if (target == lit_) return;
    // Read before lit_ changes, so a glide caught halfway (t 0.5) starts again from that midpoint.
    if (const auto shown = highlight(now)) from_ = *shown;
    const bool glides = lit_ && target && !reduceMotion && frames_.contains(*lit_);
    lit_ = target;
    if (glides) {
        glide_.set(0);
        glide_.tweenTo(1, kSeconds, curve(), now);
    } else {
        glide_.set(1);
    }
}

void GlideList::leave(double now) {
    if (!visible_) return;
    // lit_ stays set, so the highlight fades out in place instead of vanishing at once.
    visible_ = false;
    fade_.tweenTo(0, kSeconds, curve(), now);
}

std::optional<QRectF> GlideList::highlight(double now) const {
    if (!lit_) return std::nullopt;
    const auto found = frames_.find(*lit_);
    if (found == frames_.end()) return std::nullopt;
    const double t = glide_.value(now);
    return t >= 1 ? found->second : between(from_, found->second, t);
}

double GlideList::opacity(double now, const std::optional<SidebarRowID>& undrawn) const {
    if (!lit_ || (undrawn && *lit_ == *undrawn)) return 0;
    return std::clamp(fade_.value(now), 0.0, 1.0);
}

} // namespace roza
