#pragma once

// The tone of a toast: its badge and colours, its sound, and whether it gets a button by default. The
// window's model and its edits choose the tones of their notices with it.

namespace roza {

enum class ToastTone {
    defaultTone, // plain statements
    success,     // good news
    info,        // work under way
    error,       // failures
    quiet,       // removals that can be undone
};

} // namespace roza
