#pragma once

// A Boolean the caller owns, read and written by a control that shows it.

#include <functional>
#include <memory>

namespace roza {

struct BoolBinding {
    std::function<bool()> get;
    std::function<void(bool)> set;

    // A binding to a value of its own (stills, checks).
    static BoolBinding constant(bool value) {
        auto held = std::make_shared<bool>(value);
        return {[held] { return *held; }, [held](bool on) { *held = on; }};
    }
};

} // namespace roza
