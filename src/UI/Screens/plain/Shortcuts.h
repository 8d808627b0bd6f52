#pragma once

// The keyboard shortcut table without a window: every shortcut of the program in six groups, the
// capture rows that show the user's own hot keys (or "Not set"), the split of the groups into two
// columns of near-equal height, and the scanner that reads a table of the same shape from source
// text.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace roza {

class Prefs;

struct Shortcut {
    std::string label;
    std::vector<std::vector<std::string>> keys; // the ways to press it, each its key caps in order
    std::optional<std::string> note;

    bool operator==(const Shortcut&) const = default;

    // The capture rows' labels and the hot-key names Settings keeps them under.
    static const std::map<std::string, std::string>& captureKeyNames();
};

struct ShortcutGroup {
    std::string title;
    std::vector<Shortcut> items;

    bool operator==(const ShortcutGroup&) const = default;

    // The six groups, 61 rows.
    static const std::vector<ShortcutGroup>& all();
    // The groups with the capture rows' keys replaced by the user's hot keys: the key caps of a hot
    // key in force, else one cap "Not set".
    static std::vector<ShortcutGroup> withCaptureKeys(const Prefs& prefs, std::vector<ShortcutGroup> groups);
    // The groups as this session has them: where no key reaches other apps (a Wayland session), the
    // capture rows say "Not in this session", as Settings does, where they said "Anywhere on this
    // computer".
    static std::vector<ShortcutGroup> inThisSession(std::vector<ShortcutGroup> groups, bool keysReachOtherApps);

    // A table read from source text: its groups in order and its footnote. Never fails: what it
    // cannot read is left out.
    struct Scan {
        std::vector<ShortcutGroup> groups;
        std::optional<std::string> footnote;
    };
    static Scan scan(std::string_view text);
    // The key combinations of the text after a row's "keys:".
    static std::vector<std::vector<std::string>> scanKeys(std::string_view text);
};

namespace ShortcutsLayout {

// The groups the first column holds, so that the taller column is as short as can be.
int columnSplit(const std::vector<ShortcutGroup>& groups);
// A group's estimated height: 36 for each row and 36 for its title.
double estimatedHeight(const ShortcutGroup& group);

// The card for the room it is given: min(width − 64, 720) wide, its scroll area at most
// max(height − 64, 160) tall.
double cardWidth(double roomWidth);
double scrollLimit(double roomHeight);

} // namespace ShortcutsLayout

} // namespace roza
