#pragma once

// The library switcher: the library menu the pill opens and everything its rows do, as operations on
// the sidebar's state. The list of libraries (`choices`), the menu and each library's submenu;
// switching to a library, adding one through the folder panel, starting a new one; renaming,
// removing, deleting, showing and moving a library; and the notices that say how each went. Every
// action reads the preferences file afresh, writes it whole and mirrors the two library keys into
// the window's live preferences. Main thread; long work runs off it and reports back here. A
// request that a newer one overtook (`SidebarState::openTurn`) changes nothing.

#include "kit/dialogs/Dialogs.h"
#include "kit/menu/MenuEntry.h"
#include "library/KnownLibrary.h"
#include "library/LibraryPrefs.h"
#include "UI/Sidebar/plain/LibraryChoices.h"

#include <QRectF>

#include <exception>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class QWidget;

namespace roza {

class AppModel;
class SidebarState;
class Toasts;

namespace LibrarySwitcher {

// --- the list and the menu -----------------------------------------------------------------------

// Whether a listed folder is there: the folder-presence cache, unless a check puts its own here.
inline std::function<bool(const std::filesystem::path&)> folderExists;

std::vector<LibraryChoice> choices(SidebarState& state);
// The same list for a window's model (the settings' Library pane shows it too).
std::vector<LibraryChoice> choices(const AppModel& model);
std::vector<MenuEntry> menuEntries(SidebarState& state);
std::vector<MenuEntry> libraryEntries(const LibraryChoice& choice, bool onlyLibrary, SidebarState& state);
// Whether the menu offers "What's new" now.
bool offersWhatsNew(const AppModel& model);
// Opens the menu at the pill (its frame in the main window); from the keys it lights the first row.
void openMenu(SidebarState& state, const QRectF& pill);
void openMenuFromKeys(SidebarState& state, const QRectF& pill);
// Asks the folder-presence cache about every listed folder, so that the menu's first build finds
// answers: the cache counts a folder it has not looked at yet as there.
void askPresence(const AppModel& model);
// When the library menu is open, builds it again at the pill, so its rows follow what the
// folder-presence cache has learnt since.
void rebuildOpenMenu(SidebarState& state, const QRectF& pill);
// Remembers the running version as seen and shows the what's-new sheet.
void showWhatsNew(AppModel& model);

// --- choosing, adding, starting ------------------------------------------------------------------

// Tells why an opening was refused, where the person asked for it; none: on the window's error line.
using TellRefusal = std::function<void(const std::exception_ptr&)>;
// False for a folder the window may not open now (AppModel::refusalToOpen), the reason told by
// `tell`, or with none on the window's error line (AppModel::mayOpen).
bool mayOpen(const std::filesystem::path& folder, AppModel& model, const TellRefusal& tell);
// Opens the chosen library; a refusal to open it is told by `tell` (Settings tells its own).
void choose(const LibraryChoice& choice, SidebarState& state, TellRefusal tell = {});
void addLibrary(SidebarState& state);
// Asks for a library folder and opens it; answers the folder the window then shows, or nothing.
void chooseFolder(SidebarState& state, std::function<void(std::optional<std::string>)> done);
void enterChosenFolder(const std::string& path, SidebarState& state,
                       std::function<void(std::optional<std::string>)> done);

// The window's preferences file read afresh (its default text when it can't be read); nothing
// without a window model.
std::optional<LibraryPrefs> readPrefs(SidebarState& state);
// Copies "libraryRoot" and "libraries" into the window's live preferences and saves them.
void mirrorPrefs(const LibraryPrefs& prefs, SidebarState& state);
void mirrorPrefs(const LibraryPrefs& prefs, AppModel& model);

void switchToChoice(const std::filesystem::path& folder, const std::optional<std::filesystem::path>& previous, int turn,
                    SidebarState& state, const LibraryChoice& choice, TellRefusal tell = {});
// Where an added library's panel and notices go, and what they say once it is read: the sidebar's
// add asks over the main window and tells "Now in <name>" there; Settings › Library asks over its own
// window and tells "Added <name>" in it, or, not yet read, that it is still loading (with "Got it").
struct Arrival {
    std::function<QWidget*()> window; // none: the switcher's asking window
    std::function<Toasts&()> toasts;  // none: the shared toasts
    bool added = false;
};
void runAddLibrary(SidebarState& state, Arrival arrival = {});
// Opens the folder as the window's library, lists it and switches to it; `done` runs at the end,
// whatever happened. Its refusals and failures are told on the arrival's toasts.
void openFolder(const std::string& path, SidebarState& state, std::function<void()> done = {}, Arrival arrival = {});
void startNewLibrary(const std::filesystem::path& home, const std::filesystem::path& prefsFile,
                     const std::string& folderName, SidebarState& state, AppModel& model);
// Runs on the worker before a new library is made; a check puts its own here to hold the making.
inline std::function<void()> beforeNewLibrary;

// --- rename, remove, delete, show ----------------------------------------------------------------

void rename(const LibraryChoice& choice, SidebarState& state);
// The answer of the rename dialog: trimmed, unchanged or empty writes nothing.
void answerRename(const LibraryChoice& choice, const std::optional<std::string>& answer, SidebarState& state);
void applyRename(const LibraryChoice& choice, const std::string& name, SidebarState& state);
void removeFromList(const LibraryChoice& choice, SidebarState& state);
void deleteLibrary(const LibraryChoice& choice, SidebarState& state);
// The one question and move to the Trash of a delete, for the library menu and Settings › Library:
// "Delete “<name>”?" put where `ask` shows it; confirmed, the library the window is in then, or one
// still opening (LibraryEnter::isOpening), is refused; else the folder is marked as being deleted (no
// window opens it until the delete ends) and moves to the Trash off the main thread. `done` gets the failure (none when
// the folder went) on the main thread; nothing comes after a question not confirmed, or once the
// window's model is gone.
using AskConfirm = std::function<void(const Dialogs::ConfirmQuestion&, std::function<void(bool)>)>;
void confirmDelete(const LibraryChoice& choice, AppModel& model, const AskConfirm& ask,
                   std::function<void(std::exception_ptr)> done);
// Runs on the worker under the library line of a confirmed delete, before the folder moves; a check
// puts its own here to hold the delete there.
inline std::function<void()> beforeTrash;
void showInFinder(const LibraryChoice& choice);

// --- move ----------------------------------------------------------------------------------------

void move(SidebarState& state);
void moveTo(const std::string& destination, const KnownLibrary& library, SidebarState& state);

// --- notices -------------------------------------------------------------------------------------

// After a switch: the opening notice while the library is read, then "Now in <name>", or that it is
// still loading; nothing when the window moved on meanwhile.
void announceEntry(const std::filesystem::path& folder, const std::string& name, AppModel& model,
                   const Arrival& arrival = {});
// How the end of a job in a library names it: nothing while the window is in that library (or has no
// model), so the job's own words hold, else the library's tidied name in quotes, so that words shown
// after a switch never read as about the library on show.
std::string nameUnlessOpen(const KnownLibrary& library, const AppModel* model);
// An error toast with the failure's text; nothing for "cancelled".
void showFailure(const std::exception_ptr& failure);

// The window the switcher's panels and dialogs go into: the main window, else the active one.
QWidget* askingWindow();

} // namespace LibrarySwitcher

} // namespace roza
