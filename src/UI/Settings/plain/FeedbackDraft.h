#pragma once

// The feedback being written in Settings' feedback dialog: the topic chips picked, in the order they
// were last picked, and the words, never more than 1100 user-perceived characters. Made afresh for
// each opening of the dialog, but for one that follows a send that did not go through: that one
// carries on with what was sent. Main thread.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace roza {

class FeedbackDraft {
public:
    static constexpr std::size_t kTextLimit = 1100;

    // The topic chips, in the order the dialog shows them; each title is also its identity.
    static const std::vector<std::string>& chips();

    const std::vector<std::string>& picked() const { return picked_; }
    const std::string& text() const { return text_; }

    // A picked chip is unpicked (every copy of it), any other is picked at the end.
    void toggle(std::string_view chip);
    bool isPicked(std::string_view chip) const;
    // The words as typed, cut to their first 1100 characters.
    void setText(std::string_view text);
    // "0/1100": the words' character count and the limit.
    std::string counter() const;
    // The picked titles joined by ", " in their order; none when nothing is picked.
    std::optional<std::string> topics() const;
    // The draft that was sent as `topics` and `text` (topics() of it), picked and written again: what
    // a send that did not go through leaves for the next opening. Titles that are no chip's are left.
    static FeedbackDraft resumed(const std::optional<std::string>& topics, std::string_view text);

    // Runs after every change of the chips or the words.
    std::function<void()> changed;

private:
    void announce() const;

    std::vector<std::string> picked_;
    std::string text_;
};

} // namespace roza
