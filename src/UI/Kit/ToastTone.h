#pragma once

// The tone of a toast: its badge and colours, its sound, and whether it gets a button by default.

namespace roza {

enum class ToastTone {
    defaultTone, // plain statements
    success,     // good news
    info,        // work under way
    error,       // failures
    quiet,       // removals that can be undone
};

} // namespace roza
