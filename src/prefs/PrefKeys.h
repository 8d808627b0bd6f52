#pragma once

// Every key of "prefs.json" that the program reads or writes, each named once, with the JSON kind
// its value is kept as and what a reader takes when the file holds nothing of that kind there. A
// caller names a key through this table (`PrefKeys::theme`), never by a string of its own, so a
// misspelt key fails to build instead of reading silently as the default.
//
// Keys marked `NewFile::member` make up the object a missing file reads as (`Prefs::makeDefaults`),
// which the first change then writes whole. The others stay absent until something writes them.
// A new key is one row below and one entry of `all`.

#include <cstddef>
#include <iterator>
#include <string_view>

namespace roza {

// The kind of JSON value a key holds.
enum class PrefKind { flag, text, number, list, object, value };

// Whether a key is a member of the object a missing file reads as.
enum class NewFile : bool { absent, member };

// A key of the file. The typed keys below name their kind and fallback; a key of kind `value` is
// read as it stands and checked by its reader.
class PrefKey {
public:
    std::string_view name;
    PrefKind kind;
    NewFile newFile;
    bool flagFallback = false;     // flag
    std::string_view textFallback; // text
    double numberFallback = 0;     // number, also clamped to [least, most]
    double least = 0;
    double most = 0;

protected:
    constexpr PrefKey(std::string_view name, PrefKind kind, NewFile newFile)
        : name(name), kind(kind), newFile(newFile) {}
};

// A boolean; anything else reads as `fallback`.
struct FlagKey : PrefKey {
    constexpr FlagKey(std::string_view name, bool fallback, NewFile newFile = NewFile::absent)
        : PrefKey(name, PrefKind::flag, newFile) {
        flagFallback = fallback;
    }
};

// A text; anything else reads as `fallback`.
struct TextKey : PrefKey {
    constexpr TextKey(std::string_view name, std::string_view fallback, NewFile newFile = NewFile::absent)
        : PrefKey(name, PrefKind::text, newFile) {
        textFallback = fallback;
    }
};

// A number, whole or not, clamped to [least, most]; anything else, and a number that is not
// finite, reads as `fallback`.
struct NumberKey : PrefKey {
    constexpr NumberKey(std::string_view name, double fallback, double least, double most)
        : PrefKey(name, PrefKind::number, NewFile::absent) {
        numberFallback = fallback;
        this->least = least;
        this->most = most;
    }
};

// An array; anything else reads as the empty array.
struct ListKey : PrefKey {
    constexpr explicit ListKey(std::string_view name, NewFile newFile = NewFile::absent)
        : PrefKey(name, PrefKind::list, newFile) {}
};

// An object; anything else reads as the empty object.
struct ObjectKey : PrefKey {
    constexpr explicit ObjectKey(std::string_view name, NewFile newFile = NewFile::absent)
        : PrefKey(name, PrefKind::object, newFile) {}
};

// A value of any kind, null when absent (and null in a new file); its reader checks the shape.
struct ValueKey : PrefKey {
    constexpr explicit ValueKey(std::string_view name, NewFile newFile = NewFile::absent)
        : PrefKey(name, PrefKind::value, newFile) {}
};

namespace PrefKeys {

// --- the members of a new file ---------------------------------------------------------------------
// The status item shows; starting with the session; usage signals may go out; the welcome was finished.
inline constexpr FlagKey menuBarIcon{"menuBarIcon", true, NewFile::member};
inline constexpr FlagKey openAtLogin{"openAtLogin", false, NewFile::member};
inline constexpr FlagKey shareAnalytics{"shareAnalytics", true, NewFile::member};
inline constexpr FlagKey onboardingComplete{"onboardingComplete", false, NewFile::member};
// "system", "dark" or "light".
inline constexpr TextKey theme{"theme", "system", NewFile::member};
// The current library's folder: a text, or null.
inline constexpr ValueKey libraryRoot{"libraryRoot", NewFile::member};
// The known libraries, objects with "name" and "path".
inline constexpr ListKey libraries{"libraries", NewFile::member};
// Hot-key name to accelerator text.
inline constexpr ObjectKey hotkeys{"hotkeys", NewFile::member};
// The drop shelf: shaking a drag opens it ("low" or "high" sensitivity), or holding Shift does.
inline constexpr FlagKey shakeShelf{"shakeShelf", true, NewFile::member};
inline constexpr TextKey shakeSensitivity{"shakeSensitivity", "low", NewFile::member};
inline constexpr FlagKey shelfModifier{"shelfModifier", false, NewFile::member};
// Drops on the status item are taken; the drop targets look like a "tab" or a "box".
inline constexpr FlagKey menuBarDrop{"menuBarDrop", true, NewFile::member};
inline constexpr TextKey dropStyle{"dropStyle", "tab", NewFile::member};
// Save notices at the top of the screen; interface sounds; moving pictures play in the grid.
inline constexpr FlagKey notchAlerts{"notchAlerts", true, NewFile::member};
inline constexpr FlagKey interfaceSounds{"interfaceSounds", true, NewFile::member};
inline constexpr FlagKey autoplayMedia{"autoplayMedia", true, NewFile::member};

// --- hot keys and the welcome ----------------------------------------------------------------------
// Hot-key names switched off whatever "hotkeys" holds.
inline constexpr ListKey hotkeysOff{"hotkeysOff"};
// The markers of the two one-time hot-key migrations.
inline constexpr FlagKey hotkeysKept{"hotkeysKept", false};
inline constexpr FlagKey hotkeysInUseKept{"hotkeysInUseKept", false};
// The welcome's other form was finished.
inline constexpr FlagKey welcomeCompleted{"welcomeCompleted", false};
// Left by earlier versions; removed at launch.
inline constexpr ValueKey appIcon{"appIcon"};

// The save notice's shape: "notch" (under the menu bar) or "glass" (floating).
inline constexpr TextKey notchShape{"notchShape", "notch"};

// --- sounds ----------------------------------------------------------------------------------------
inline constexpr NumberKey interfaceSoundLevel{"interfaceSoundLevel", 0.78, 0, 1};

// --- the main window -------------------------------------------------------------------------------
inline constexpr FlagKey sidebarCollapsed{"native.sidebarCollapsed", false};
inline constexpr FlagKey inspectorOpen{"native.inspectorOpen", false};
// Ids of recently opened items, newest first.
inline constexpr ListKey recent{"native.recent"};
// The saved library view: "sort", "layout" and "cols".
inline constexpr ObjectKey view{"native.view"};
// The recent tags of each library folder (by its absolute, lexically normal path), latest first.
inline constexpr ObjectKey recentTags{"native.recentTags"};
// Panel widths in points.
inline constexpr NumberKey sidebarWidth{"panelWidth.sidebar", 200, 180, 320};
inline constexpr NumberKey inspectorWidth{"panelWidth.inspector", 280, 240, 420};
inline constexpr NumberKey aiRailWidth{"panelWidth.aiRail", 340, 260, 760};
// Library folders already asked about keeping their files on this computer.
inline constexpr ListKey keepOnMacAsked{"native.keepOnMacAsked"};
// The grid logs its scrolling.
inline constexpr FlagKey scrollRecord{"RozaScrollRecord", false};

// --- moving in from earlier programs ---------------------------------------------------------------
inline constexpr FlagKey handoverDone{"native.handoverDone", false};
inline constexpr FlagKey betaMerged{"native.betaMerged", false};
inline constexpr TextKey changelogSeenVersion{"changelogSeenVersion", ""};

// --- the guides ------------------------------------------------------------------------------------
// The feature tour shown at launch was closed; the ids of the tips answered.
inline constexpr FlagKey tourSeen{"tourSeen", false};
inline constexpr ListKey tipsSeen{"tipsSeen"};

// --- owned by screens still to come; the beta merge carries them over ------------------------------
// The chosen AI service; the cloud backup's settings.
inline constexpr TextKey aiActive{"aiActive", ""};
// Ask AI's saved chat services by id ({"baseUrl", "model"} each), and the active one's address and
// model, which earlier versions kept as their only setting.
inline constexpr ObjectKey aiServices{"aiServices"};
inline constexpr TextKey aiBaseUrl{"aiBaseUrl", ""};
inline constexpr TextKey aiModel{"aiModel", ""};
inline constexpr ObjectKey cloudBackup{"cloudBackup"};
// The last backup run, and the rest of the backup nudge ({"until": milliseconds}).
inline constexpr ObjectKey cloudBackupLast{"cloudBackup.last"};
inline constexpr ObjectKey cloudBackupNudge{"cloudBackup.nudge"};

// --- sync ------------------------------------------------------------------------------------------
// The folders picked for sync on this computer (their paths), offered beside those its sync apps carry.
inline constexpr ListKey syncFolders{"syncFolders"};

// --- the AI apps -----------------------------------------------------------------------------------
// AI apps may reach the library through the MCP server at all, and may also save into it; only the
// boolean true is on, for the server and the settings alike.
inline constexpr FlagKey aiAccess{"aiAccess", false};
inline constexpr FlagKey aiAccessSave{"aiAccessSave", false};

// --- updates and usage signals ---------------------------------------------------------------------
// "stable" or "beta": the update track the user chose; absent, the build's numbers decide.
inline constexpr ValueKey updateTrack{"updateTrack"};
// The seed of the pseudonymous id usage signals carry, made on the first signal.
inline constexpr ValueKey analyticsUser{"analyticsUser"};

// Every key above, once.
inline constexpr PrefKey all[] = {menuBarIcon,
                                  openAtLogin,
                                  shareAnalytics,
                                  onboardingComplete,
                                  theme,
                                  libraryRoot,
                                  libraries,
                                  hotkeys,
                                  shakeShelf,
                                  shakeSensitivity,
                                  shelfModifier,
                                  menuBarDrop,
                                  dropStyle,
                                  notchAlerts,
                                  interfaceSounds,
                                  autoplayMedia,
                                  hotkeysOff,
                                  hotkeysKept,
                                  hotkeysInUseKept,
                                  welcomeCompleted,
                                  appIcon,
                                  notchShape,
                                  interfaceSoundLevel,
                                  sidebarCollapsed,
                                  inspectorOpen,
                                  recent,
                                  view,
                                  recentTags,
                                  sidebarWidth,
                                  inspectorWidth,
                                  aiRailWidth,
                                  keepOnMacAsked,
                                  scrollRecord,
                                  handoverDone,
                                  betaMerged,
                                  changelogSeenVersion,
                                  tourSeen,
                                  tipsSeen,
                                  aiActive,
                                  aiServices,
                                  aiBaseUrl,
                                  aiModel,
                                  cloudBackup,
                                  cloudBackupLast,
                                  cloudBackupNudge,
                                  syncFolders,
                                  aiAccess,
                                  aiAccessSave,
                                  updateTrack,
                                  analyticsUser};

// True when no two keys of `all` share a name.
constexpr bool namesAreUnique() {
    for (std::size_t i = 0; i < std::size(all); ++i)
        for (std::size_t j = i + 1; j < std::size(all); ++j)
            if (all[i].name == all[j].name) return false;
    return true;
}
static_assert(namesAreUnique(), "a preference key is named twice");

} // namespace PrefKeys

} // namespace roza
