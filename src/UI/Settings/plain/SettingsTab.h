#pragma once

// The panes of the settings window, in the order of its rail and of walking them by keys, and the
// three appearance themes the General pane offers.

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace roza {

enum class SettingsTab { general, capture, ai, library, account };

namespace SettingsTabs {

inline constexpr std::array<SettingsTab, 5> all = {SettingsTab::general, SettingsTab::capture, SettingsTab::ai,
                                                   SettingsTab::library, SettingsTab::account};

// "general", "capture", "ai", "library", "account": the row identifier and the raw value.
std::string_view rawValue(SettingsTab tab);
// "General", "Capture", "AI", "Library", "Account": the rail row's and the pane header's title.
std::string_view title(SettingsTab tab);
// The tab whose raw value is exactly `raw` (letter case matters), or none.
std::optional<SettingsTab> fromRaw(std::string_view raw);
// "settings-ai-connect" gives ai, "settings-capture-states" capture; a name without "settings-" or
// whose first piece after it names no tab gives none.
std::optional<SettingsTab> fromSnapshotName(std::string_view name);

// The keys that walk the rail.
enum class WalkKey { home, end, down, up };
// Home and End jump to the first and last tab; the arrows step, wrapping round at either end.
SettingsTab walk(SettingsTab from, WalkKey key);

} // namespace SettingsTabs

enum class SettingsTheme { light, dark, system };

namespace SettingsThemes {

inline constexpr std::array<SettingsTheme, 3> all = {SettingsTheme::light, SettingsTheme::dark, SettingsTheme::system};
std::string_view rawValue(SettingsTheme theme);
// Exact raw texts only ("Dark" is no theme).
std::optional<SettingsTheme> fromRaw(std::string_view raw);

} // namespace SettingsThemes

} // namespace roza
