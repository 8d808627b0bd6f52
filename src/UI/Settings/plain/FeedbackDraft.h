#pragma once

// The feedback being written in the settings window's feedback dialog: the topic chips picked, in
// the order they were picked, and the text, never longer than 1100 characters as the user sees them.
// Made afresh for every opening.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace roza {

class FeedbackDraft {
public:
    static constexpr std::size_t kLimit = 1100;
    // The chips, in the order they show.
    static const std::vector<std::string>& chips();

    const std::vector<std::string>& picked() const { return picked_; }
    const std::string& text() const { return text_; }

    // Picks a chip that was not picked (at the end) or unpicks one that was.
    void toggle(std::string_view chip);
    bool isPicked(std::string_view chip) const;
    // Takes the text, cut to its first kLimit characters; true when it had to be cut.
    bool setText(std::string_view text);
    // "0/1100".
    std::string counter() const;
    // The picked chips joined with ", "; none when nothing is picked.
    std::optional<std::string> topics() const;

private:
    std::vector<std::string> picked_;
    std::string text_;
};

} // namespace roza
