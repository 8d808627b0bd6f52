#pragma once

// Things that stay when their list changes (toast cards as one comes or goes, header chips as one
// comes in ahead of them) glide from where they were drawn to their new places on the change's curve,
// rather than jumping there. The owner asks where each thing is drawn now: its resting place less
// what is left of its glide. Before a change it notes where each one stands; after it, it hands in
// the new resting places. Plain values over the frame clock; main thread.

#include "kit/design/Spring.h"

#include <QPointF>

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace roza {

class KeptPlaces {
public:
    // Where the thing `id`, resting at `resting`, is drawn at `now`.
    QPointF drawnAt(const std::string& id, QPointF resting, double now) const;

    // After a change: each thing that stood at `stood` (by id, as drawn) and now rests elsewhere
    // glides there from where it stood, over `seconds` on `curve`; new things, and those that did not
    // move, stand at their places. Glides under way give way to these.
    void glide(const std::map<std::string, QPointF>& stood, const std::vector<std::pair<std::string, QPointF>>& resting,
               TimingCurve curve, double seconds, double now);
    // Everything at its place at once (Reduce Motion, still pictures).
    void clear() { glides_.clear(); }
    void forget(const std::string& id) { glides_.erase(id); }
    // Forgets the glides that have ended; whether any goes on.
    bool settle(double now);
    bool moving(double now) const;

private:
    struct Glide {
        QPointF offset; // from the resting place to where it started
        MotionValue share{0};
    };
    std::map<std::string, Glide> glides_;
};

} // namespace roza
