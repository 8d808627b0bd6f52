/*
 * Passes the drop surfaces' notices on to the shared toasts, translating the tone and taking the
 * lifetime from it, and hands back the closure that ends a progress toast.
 */
#include "UI/Drag/DropToasts.h"

#include "kit/Toasts.h"

namespace roza::DropToasts {

namespace {

// A value outside the named tones also comes out as error.
Toasts::Tone toneOf(Tone tone) {
    switch (tone) {
    case Tone::success:
        return Toasts::Tone::success;
    case Tone::info:
        return Toasts::Tone::info;
    case Tone::error:
        break;
    }
    return Toasts::Tone::error;
}

} // namespace

void show(const std::string& text, Tone tone, std::optional<std::string> actionTitle, std::function<void()> action) {
    const double seconds = tone == Tone::error ? 6 : 2;
    Toasts::shared().show(text, toneOf(tone), std::move(actionTitle), seconds, std::move(action));
}

std::function<void()> progress(const std::string& text, double longestSeconds) {
    return Toasts::shared().progressAfterDelay(text, Toasts::Tone::info, longestSeconds);
}

} // namespace roza::DropToasts
