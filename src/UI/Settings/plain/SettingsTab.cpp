/*
 * Maps tabs and themes to their fixed texts and back, and steps through the tabs. Both fromRaw
 * functions try the values of `all` against rawValue, so each spelling is written once and a new
 * value must be added to the enum, to `all` and to the switches. fromSnapshotName cuts a tab's raw
 * text out of a longer name and hands it to fromRaw.
 */
#include "UI/Settings/plain/SettingsTab.h"

#include <algorithm>

namespace roza {

namespace SettingsTabs {

std::string_view rawValue(SettingsTab tab) {
    switch (tab) {
    case SettingsTab::general:
        return "general";
    case SettingsTab::capture:
        return "capture";
    case SettingsTab::ai:
        return "ai";
    case SettingsTab::library:
        return "library";
    case SettingsTab::account:
        return "account";
    }
    // Reached only by a value outside the enum, which then reads as the first tab.
    return "general";
}

std::string_view title(SettingsTab tab) {
    switch (tab) {
    case SettingsTab::general:
        return "General";
    case SettingsTab::capture:
        return "Capture";
    case SettingsTab::ai:
        return "AI";
    case SettingsTab::library:
        return "Library";
    case SettingsTab::account:
        return "Account";
    }
    return "General";
}

std::optional<SettingsTab> fromRaw(std::string_view raw) {
    for (SettingsTab tab : all)
        if (rawValue(tab) == raw) return tab;
    return std::nullopt;
}

std::optional<SettingsTab> fromSnapshotName(std::string_view name) {
    constexpr std::string_view prefix = "settings-";
    // substr stops at the end of a shorter name, so this comparison needs no length check.
    if (name.substr(0, prefix.size()) != prefix) return std::nullopt;
    std::string_view rest = name.substr(prefix.size());
    // The first piece that is not empty, splitting at "-".
    while (!rest.empty() && rest.front() == '-') rest.remove_prefix(1);
    // Without a further "-" the whole rest is taken. "settings--ai" gives ai, and "settings-"
    // leaves an empty piece, which names no tab.
    return fromRaw(rest.substr(0, rest.find('-')));
}

SettingsTab walk(SettingsTab from, WalkKey key) {
    const auto count = static_cast<int>(all.size());
    const auto at = static_cast<int>(std::find(all.begin(), all.end(), from) - all.begin());
    switch (key) {
    case WalkKey::home:
        return all.front();
    case WalkKey::end:
        return all.back();
    case WalkKey::down:
        return all[static_cast<std::size_t>((at + 1) % count)];
    case WalkKey::up:
        // Adding count before taking 1 keeps the left side of % from going negative: from the
        // first tab, (0 + 5 - 1) % 5 is 4, the last.
        return all[static_cast<std::size_t>((at + count - 1) % count)];
    }
    return from;
}

} // namespace SettingsTabs

namespace SettingsThemes {

std::string_view rawValue(SettingsTheme theme) {
    switch (theme) {
    case SettingsTheme::light:
        return "light";
    case SettingsTheme::dark:
        return "dark";
    case SettingsTheme::system:
        return "system";
    }
    return "system";
}

std::optional<SettingsTheme> fromRaw(std::string_view raw) {
    for (SettingsTheme theme : all)
        if (rawValue(theme) == raw) return theme;
    return std::nullopt;
}

} // namespace SettingsThemes

} // namespace roza
