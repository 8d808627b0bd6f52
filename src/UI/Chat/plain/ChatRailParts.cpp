/*
 * Chooses the rail's parts from the defaults up, so a phase other than setup or ready keeps an
 * empty middle and no bottom.
 */
#include "UI/Chat/plain/ChatRailParts.h"

namespace roza {

ChatRailParts ChatRailParts::of(ChatPhase phase, bool showingHistory, bool blank) {
    ChatRailParts parts;
    const bool ready = phase == ChatPhase::ready;
    parts.leading = !ready ? Leading::plainTitle : showingHistory ? Leading::history : Leading::titleMenu;
    parts.newChatButton = ready;
    if (phase == ChatPhase::setup) {
        parts.middle = Middle::setupCard;
    } else if (ready && showingHistory) {
        parts.middle = Middle::historyList;
        parts.middleInsets = {8, 10, 8, 10};
    } else if (ready && !blank) {
        parts.middle = Middle::thread;
        parts.middleInsets = {16, 16, 8, 16};
    }
    // Starters and divider exclude each other: a blank chat gets the starters, any other the
    // divider and 8 above the composer.
    parts.bottom = ready && !showingHistory;
    parts.starters = parts.bottom && blank;
    parts.divider = parts.bottom && !blank;
    parts.composerTop = parts.divider ? 8 : 0;
    return parts;
}

} // namespace roza
