/*
 * Eases an alpha from its starting value to 1, with time counted from the first frame stepped and
 * not from fadeIn().
 */
#include "UI/Shelf/plain/SpringFade.h"

#include <cmath>
#include <utility>

namespace roza {

double SpringFade::progress(double elapsed, double response) {
    if (response <= 0) return 1;
    const double x = elapsed * 6.283185307179586 / response;
    return 1 - (1 + x) * std::exp(-x);
}

void SpringFade::fadeIn(double from, double response, std::function<void()> done) {
    stop();
    running_ = true;
    from_ = from;
    response_ = response;
    done_ = std::move(done);
    start_.reset();
}

void SpringFade::stop() {
    running_ = false;
    done_ = nullptr;
}

double SpringFade::step(double shown, double next) {
    if (!running_) return 1;
    if (!start_) start_ = shown;
    const double p = progress(next - *start_, response_);
    // The curve only approaches 1, so this threshold ends the fade.
    if (p >= 0.999) {
        // Taken out before stop() clears it, and run last so that it may start another fade.
        auto done = std::exchange(done_, nullptr);
        stop();
        if (done) done();
        return 1;
    }
    return from_ + p * (1 - from_);
}

} // namespace roza
