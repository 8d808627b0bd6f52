#pragma once

// The drop surfaces' toasts on the shared toasts: each notice with its tone, lifetime and button.

#include <functional>
#include <optional>
#include <string>

namespace roza::DropToasts {

enum class Tone { success, info, error };

// A toast of its own id: error toasts stay 6 s, the others 2 s.
void show(const std::string& text, Tone tone, std::optional<std::string> actionTitle = std::nullopt,
          std::function<void()> action = {});
// A progress toast shown only when the work still runs 0.3 s from now; call the closure when it ends.
std::function<void()> progress(const std::string& text, double longestSeconds);

} // namespace roza::DropToasts
