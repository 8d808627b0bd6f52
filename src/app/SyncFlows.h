#pragma once

// What the sync card's buttons start, carried out by sync bridges: turning sync on, joining a synced
// library (a new library beside the followed one, opened in the window), adding another library,
// pausing and resuming, sending held deletes, leaving, the sync folder gone, uploading again and
// forgetting another computer. The questions come first, in the kit's dialogs. A bridge's commands
// wait their turn behind its passes, so they run on the utility pool and their outcome comes back
// to the main thread, where the state and its notices live.

#include "prefs/ToastTone.h"
#include "UI/Settings/SyncSettingsState.h"

#include <filesystem>
#include <functional>
#include <string>

class QWidget;

namespace roza {

class AppModel;

namespace SyncFlows {

using Path = std::filesystem::path;

// The flows for `state`, held weakly; `install` hands them to it.
SyncSettingsState::Flows make(SyncSettingsState& state);
void install(SyncSettingsState& state);

// Shows a notice in the settings window's toasts; dropped while that window was never made.
void notify(const std::string& text, ToastTone tone);

// Makes the library's bridge in the place and uploads it; the started bridge is attached.
void startSync(SyncSettingsState& state, const Path& library, const SyncCloud& cloud, const Path& place);
// Makes a new library for a synced one beside the followed library (else in the home's Pictures)
// and switches the window to it.
void join(SyncSettingsState& state, const SyncJoinable& library);
// Runs on the worker before a synced library is joined; a check puts its own here to hold the join.
inline std::function<void()> beforeJoin;
// The folder a join makes its library in.
Path joinParent(const std::optional<Path>& followed);
// Records the joined folder in the list and, when `open` (no library was chosen while it was joined),
// as the chosen library, switching the window to it. Throws when the folder cannot hold a library or
// the preferences cannot be written.
void rememberJoined(const Path& folder, AppModel& app, bool open = true);
// Adds what another library of this computer has and the synced one lacks.
void addExisting(SyncSettingsState& state, const std::string& name, const Path& other);
void setPaused(SyncSettingsState& state, bool paused);
void askSendHeld(SyncSettingsState& state, QWidget* window);
void askLeave(SyncSettingsState& state, QWidget* window);
// Leaves without asking: the bridge goes at once, its saved state after it.
void leaveNow(SyncSettingsState& state);
void askAfterFolderGone(SyncSettingsState& state, QWidget* window);
void uploadAgain(SyncSettingsState& state);
void askForget(SyncSettingsState& state, const SyncFacts::OtherMac& mac, QWidget* window);

} // namespace SyncFlows

} // namespace roza
