#pragma once

// The words the sync card and the sidebar's sync button show for a set of sync facts: a mark, a
// title, an optional detail line and an optional action with its button title. A problem only the
// person can fix comes first, then held deletes, a pause, waiting for the cloud and sending; "In sync"
// comes last and names the other computer that most recently saw this one's last change.

#include "sync/SyncFacts.h"

#include <optional>
#include <string>

namespace roza {

struct SyncStatusWords {
    enum class Mark { inSync, sending, waiting, attention, off };
    enum class Action { openCloud, resume, chooseAfterFolderGone, update, sendHeld };

    Mark mark = Mark::off;
    std::string title;
    std::optional<std::string> detail;
    std::optional<Action> action;
    std::optional<std::string> actionTitle;

    bool operator==(const SyncStatusWords&) const = default;

    // `now` in seconds since 1970. Counts are grouped by `locale` (the user's when empty).
    static SyncStatusWords make(const SyncFacts& facts, double now, const std::string& locale = "");
};

// Keeps a trailing "… ago" phrase of three words on one line when a text wraps: "Last here 5 minutes
// ago" joins "5 minutes ago" with no-break spaces; a text of three words or fewer comes back as it is.
std::optional<std::string> shortAgo(const std::optional<std::string>& text);

} // namespace roza
