#pragma once

// The settings window's feedback dialog: "What should we improve?", nine topic chips that can be
// picked in any number, a text of at most 1100 characters with its counter, and Send. It sends
// nothing itself: Send closes it and hands the topics and the text to `send`. Escape, the close mark
// and a click beside it close it without sending.

#include <functional>
#include <optional>
#include <string>

class QWidget;

namespace roza {

using FeedbackSend = std::function<void(const std::optional<std::string>& topics, const std::string& text)>;

// Shows the dialog in `window` (the dialog kit's host window when none); with nowhere to show it,
// nothing happens and `send` is never called.
void presentFeedbackDialog(QWidget* window, FeedbackSend send);

} // namespace roza
