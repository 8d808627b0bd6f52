/*
 * Holds the searchable settings as one fixed table and finds entries in it by a piece of their
 * label or aliases. The first search builds a second, lowercased table whose rows point back into
 * the first, so later searches lowercase only the typed text. search walks that copy in table
 * order, skips entries that repeat one already found and stops at eight. Both tables live until
 * the program ends and are not changed after they are built, so the pointers handed out stay good.
 */
#include "UI/Settings/plain/SettingsEntry.h"

#include "base/Text.h"

#include <algorithm>

namespace roza {

namespace {

// One entry made ready for matching. `entry` points into the vector of SettingsEntry::all() and
// does not own it, so that vector must never be copied or rebuilt under it.
struct Folded {
    const SettingsEntry* entry;
    std::vector<std::string> words; // the label, then the aliases, lowercased
};

// Built on the first call and kept, in the same order as SettingsEntry::all(), which is what gives
// search its result order. The loop must bind entries by reference: the address of a loop copy
// would dangle.
const std::vector<Folded>& foldedTable() {
    static const std::vector<Folded> table = [] {
        std::vector<Folded> folded;
        for (const auto& entry : SettingsEntry::all()) {
            Folded row{&entry, {fullLowercased(entry.label)}};
            for (const auto& alias : entry.aliases) row.words.push_back(fullLowercased(alias));
            folded.push_back(std::move(row));
        }
        return folded;
    }();
    return table;
}

} // namespace

const std::vector<SettingsEntry>& SettingsEntry::all() {
    using T = SettingsTab;
    // The order here decides both which matches come first and which repeats are dropped: an entry
    // that lists another's label as an alias must stand before it. "Appearance" has the alias
    // "Theme" and comes before the entry "Theme"; the other way round, a search for "theme" would
    // show both. Several entries may share an anchor, as "Model" and "API key" do. The braces fill
    // label, tab, anchor and aliases by position.
    static const std::vector<SettingsEntry> table = {
        {"Appearance", T::general, "appearance", {"Theme", "Dark mode", "Light mode"}},
        {"Show icon in the tray", T::general, "menuBarIcon", {"Tray icon"}},
        {"Open at login", T::general, "openAtLogin", {}},
        {"Shake to open the shelf", T::general, "shakeShelf", {}},
        {"Shake sensitivity", T::general, "shakeSensitivity", {}},
        {"Open with Shift", T::general, "shelfModifier", {}},
        {"Drop at the top of the screen", T::general, "menuBarDrop", {"Drop spot", "Drop here", "Notch drop"}},
        {"Drop style", T::general, "dropStyle", {"Drop box", "Drop tab", "Notch tab"}},
        {"Save notifications", T::general, "notchAlerts", {}},
        {"Notification shape", T::general, "notchShape", {}},
        {"Play GIFs and videos", T::general, "autoplayMedia", {"Autoplay", "Animated"}},
        {"Sounds", T::general, "interfaceSounds", {}},
        {"Volume", T::general, "volume", {}},
        {"Copy diagnostics", T::account, "diagnostics", {}},
        {"Version", T::account, "version", {}},
        {"Get updates from", T::account, "updateTrack", {"Beta", "Stable"}},
        {"Updates", T::account, "updates", {"Check for updates", "Download update"}},
        {"Share anonymous usage", T::account, "shareAnalytics", {"Privacy"}},
        {"Area", T::capture, "captureArea", {}},
        {"Screen", T::capture, "captureScreen", {}},
        {"Window", T::capture, "captureWindow", {}},
        {"Paste image", T::capture, "pasteImage", {}},
        {"Screen capture", T::capture, "screen", {"Screen Recording"}},
        {"Shortcuts in any app", T::capture, "accessibility", {"Accessibility", "Global shortcuts"}},
        {"Notifications", T::capture, "notifications", {}},
        {"Move to another folder", T::library, "move", {}},
        {"Cloud backup", T::library, "cloudBackup", {"iCloud", "Google Drive"}},
        {"Restore from the cloud", T::library, "cloudRestore", {}},
        {"ChatGPT", T::ai, "chatgpt", {}},
        {"Claude", T::ai, "claude", {}},
        {"Gemini", T::ai, "gemini", {}},
        {"OpenRouter", T::ai, "openrouter", {}},
        {"Model", T::ai, "chatgpt", {}},
        {"API key", T::ai, "chatgpt", {"Get a key", "Paste key"}},
        {"What AI apps can do",
         T::ai,
         "aiAccessLevel",
         {"MCP", "Let AI apps use my library", "Let AI apps read my library", "Connect other AI apps",
          "Let AI apps save to Roza", "Look and save"}},
        {"Claude app", T::ai, "aiApp-claude", {"Claude Desktop", "Add to Claude", "Connect Claude"}},
        {"Cursor", T::ai, "aiApp-cursor", {}},
        {"Claude Code", T::ai, "aiApp-claudeCode", {}},
        {"Codex", T::ai, "aiApp-codex", {"ChatGPT app", "Add to Codex"}},
        {"Set up by hand", T::ai, "aiAppsSetup", {"Windsurf", "Other apps"}},
        {"Address and key", T::ai, "aiAppsKey", {"Copy address", "Copy key"}},
        {"New key", T::ai, "aiAppsNewKey", {"Make a new key", "Key got out"}},
        {"Theme", T::general, "appearance", {}},
        {"Libraries", T::library, "libraries", {}},
        {"Add a library", T::library, "addLibrary", {}},
        {"Merge a library", T::library, "libraries", {}},
        {"Delete a library", T::library, "libraries", {}},
        {"Permissions", T::capture, "screen", {}},
        {"Shortcuts", T::capture, "captureArea", {"Hotkeys", "Keyboard"}},
        {"Ask AI", T::ai, "chatgpt", {"Chat & AI"}},
        {"Send feedback", T::account, "feedback", {}},
    };
    return table;
}

std::vector<const SettingsEntry*> SettingsEntry::search(std::string_view text) {
    std::vector<const SettingsEntry*> found;
    // Trimmed before the emptiness check, so a field holding only spaces finds nothing, like an
    // empty one.
    const std::string needle = fullLowercased(trimmed(text));
    if (needle.empty()) return found;
    for (const auto& row : foldedTable()) {
        // The typed text must lie whole within one label or one alias: "dark mo" finds
        // "Appearance" through "Dark mode", while "mode dark" finds nothing.
        const bool matches = std::any_of(row.words.begin(), row.words.end(),
                                         [&](const std::string& word) { return bytesContain(word, needle); });
        if (!matches) continue;
        const SettingsEntry& entry = *row.entry;
        // Compares with the entries already found, not with the whole table, so an entry is hidden
        // only when the one it repeats is in the results. "theme" finds "Appearance" by its alias
        // and then drops the entry "Theme", which has the same tab and anchor. Labels and aliases
        // are compared in their original letter case here, so an alias must be spelt exactly like
        // the label it stands for.
        const bool repeat = std::any_of(found.begin(), found.end(), [&](const SettingsEntry* earlier) {
            if (earlier->label == entry.label) return true;
            return earlier->tab == entry.tab && earlier->anchor == entry.anchor &&
                   std::find(earlier->aliases.begin(), earlier->aliases.end(), entry.label) != earlier->aliases.end();
        });
        if (repeat) continue;
        found.push_back(&entry);
        // Counts entries kept, not matches, so dropped repeats use up no place. A search for "a"
        // ends at "Save notifications", its eighth.
        if (found.size() == 8) break;
    }
    return found;
}

} // namespace roza
