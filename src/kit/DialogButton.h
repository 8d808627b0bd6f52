#pragma once

// One button of an in-window dialog.

#include "kit/design/IconDrawing.h"

#include <functional>
#include <optional>
#include <string>

namespace roza {

struct DialogButton {
    enum class Style { secondary, primary, destructive };

    std::string id; // fresh per button; identifies it in its row
    std::string title;
    Style style = Style::secondary;
    std::optional<IconDrawing> icon;
    bool isEnabled = true;
    bool closes = true; // pressing closes the dialog before the action runs
    std::function<void()> action;

    // A button as the kit's own flows make them: no icon, enabled, closing.
    static DialogButton make(std::string title, Style style, std::function<void()> action);
};

} // namespace roza
