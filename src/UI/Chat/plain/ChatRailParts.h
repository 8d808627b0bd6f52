#pragma once

// Which parts the Ask AI rail shows, as a pure function of the model's phase, whether the history
// list is shown and whether the chat is blank: the header's leading part and its "New chat" button,
// the middle's content with its insets, and the bottom's starters, divider and composer.

#include "chat/ChatScreenState.h"

namespace roza {

struct ChatRailParts {
    enum class Leading { history, titleMenu, plainTitle }; // back + "History", the title menu, sparkle + "Ask AI"
    enum class Middle { nothing, setupCard, historyList, thread };
    struct Insets {
        double top = 0, leading = 0, bottom = 0, trailing = 0;
        bool operator==(const Insets&) const = default;
    };

    Leading leading = Leading::plainTitle;
    bool newChatButton = false;
    Middle middle = Middle::nothing;
    Insets middleInsets;
    bool bottom = false;    // the bottom area: only while ready and not in the history
    bool starters = false;  // the starter questions above the composer
    bool divider = false;   // the line along the top of the composer block
    double composerTop = 0; // the inset above the composer

    static ChatRailParts of(ChatPhase phase, bool showingHistory, bool blank);
    static ChatRailParts of(const ChatScreenState& state) {
        return of(state.phase, state.showingHistory, state.blank());
    }
    bool operator==(const ChatRailParts&) const = default;
};

} // namespace roza
