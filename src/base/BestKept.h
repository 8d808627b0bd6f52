#pragma once

// The best few of a stream of values, kept on a small heap as they come: the one to give up first
// sits on top, so a value no better than it is turned away by one comparison. `better(a, b)`: a is
// kept before b; the order must be total for the result not to depend on the stream's order.

#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

namespace roza {

template <class Value, class Better> class BestKept {
public:
    BestKept(std::size_t most, Better better) : most_(most), better_(std::move(better)) { kept_.reserve(most + 1); }

    void offer(const Value& value) {
        if (kept_.size() < most_) {
            kept_.push_back(value);
            std::push_heap(kept_.begin(), kept_.end(), better_);
        } else if (most_ > 0 && better_(value, kept_.front())) {
            std::pop_heap(kept_.begin(), kept_.end(), better_);
            kept_.back() = value;
            std::push_heap(kept_.begin(), kept_.end(), better_);
        }
    }

    // The kept values, best first; nothing is kept after.
    std::vector<Value> takeBestFirst() {
        std::sort_heap(kept_.begin(), kept_.end(), better_);
        return std::move(kept_);
    }

private:
    std::size_t most_;
    Better better_;
    std::vector<Value> kept_;
};

} // namespace roza
