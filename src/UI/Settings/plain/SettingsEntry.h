#pragma once

// Everything in the settings window a person may look for by name: each entry names one row of a
// pane, the pane, the row's anchor (the identifier the pane scrolls to and flashes) and other words
// that find it. Searching gives at most eight entries in the table's order, without repeats.

#include "UI/Settings/plain/SettingsTab.h"

#include <string>
#include <string_view>
#include <vector>

namespace roza {

struct SettingsEntry {
    std::string label;
    SettingsTab tab = SettingsTab::general;
    std::string anchor;
    std::vector<std::string> aliases;

    bool operator==(const SettingsEntry&) const = default;

    // The 51 entries, built once.
    static const std::vector<SettingsEntry>& all();
    // The text trimmed of white space; an entry matches when its label or an alias holds it, letter
    // case aside. An entry is left out when one already found has its label, or has its tab and
    // anchor and lists its label among its aliases. At most 8, in table order.
    static std::vector<const SettingsEntry*> search(std::string_view text);
};

} // namespace roza
