#pragma once

// The toasts the shared toasts show while a test runs, written down (apart from the window model,
// whose header has a notice tone of its own).

#include <optional>
#include <string>
#include <vector>

namespace roza {

struct ShownToast {
    std::string text;
    std::string tone; // "success", "info", "error" or "other"
    std::optional<std::string> action;
    bool operator==(const ShownToast&) const = default;
};

// Empties the stack and writes every toast shown from now on into `list` (none: stops).
void recordToasts(std::vector<ShownToast>* list);

} // namespace roza
