#pragma once

// Saving an accepted drop and telling the user what happened: the board-address test, the writable
// library, the delayed progress toast, the save on a background thread, then on the main thread the
// toasts, the reload, the saved notice, and the repeat-save question for what the library has.
//
// Repeats are settled in one place: the window's intake notice handler (installNoticeHandler). Every
// save that holds something back tells the intake's notice sink; the handler offers the repeat-save
// question once for those saves and drops the held-back saves that repeat nothing, so no held-back
// save is left behind, whether the drop was all repeats or a mix.

#include "intake/Importer.h"
#include "kit/dialogs/RepeatSaveBody.h"
#include "UI/Drag/DropImporter.h"
#include "UI/Drag/DropRead.h"

#include <chrono>
#include <cstddef>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QWidget;

namespace roza {

class AppModel;

namespace WindowDrop {

// What the window drop calls in other parts of the program. Each does nothing (or answers none)
// until its owner sets it.
struct Hooks {
    // The repeat-save question; it answers once. Unset, the repeat-save dialog asks in the main window.
    std::function<void(std::vector<RepeatSavePair>, std::function<void(RepeatSaveChoice)>)> askRepeatSave;
    // The saved notice at the top of the screen, for the last item a drop saved.
    std::function<void(const LibraryItem&, const std::filesystem::path&)> showSaved;
    // The address of the board a text names (a channel, board or cluster address), when it names one;
    // set from the start to the board sources' recognition.
    std::function<std::optional<std::string>(std::string_view)> boardSourceFromText;
    // The save of these board addresses as links (a drop never starts an import), onto a board when
    // one is named, else onto the board the window shows.
    std::function<void(std::vector<std::string>, std::optional<std::string>)> importBoards;
    // The main window, for the open panel and the repeat-save dialog; unset, the kit's main window.
    std::function<QWidget*()> mainWindow;
};
Hooks& hooks();

// The library folder, or none after setting the model's last error (read-only or none open).
std::optional<std::filesystem::path> writableRoot(AppModel& model);
// The address of the board a drop names when it is one link naming a board and no picture.
std::optional<std::string> boardSourceInDrop(const DropSnapshot& snapshot);

// The temporary folder of a drag's picture bytes, removed when the last holder lets go: once the
// drop is settled, after any "Try again" that might still use it. None for a picture elsewhere.
std::shared_ptr<void> holdDragFolder(const std::optional<std::string>& imagePath);
// Runs a save on a thread of its own and answers on the main thread with the result or the error;
// the second form saves a snapshot onto a board (or none).
void saveInBackground(std::function<DropImporter::Result()> save,
                      std::function<void(std::optional<DropImporter::Result>, std::exception_ptr)> answer);
void saveInBackground(DropImporter importer, DropSnapshot snapshot, std::optional<std::string> board,
                      std::function<void(std::optional<DropImporter::Result>, std::exception_ptr)> answer);

// Starts the save of a drop on the window into the library open now; returns at once. Its notice,
// its Undo and its "Try again" stay with that library, whichever is open when they come.
void importDrop(DropSnapshot snapshot, AppModel& model);
// Starts the save of a drop on a board, as importDrop; returns at once.
void importToBoard(DropSnapshot snapshot, std::string board, AppModel& model);
// The toasts after a file drop on the window.
void announceFiles(const DropImporter::Result& result);
// Settles the repeats of a save: drops the held-back saves that repeat nothing, asks once about the
// others and keeps or replaces them all.
void offerRepeatSave(const std::vector<DuplicateHit>& hits, const std::filesystem::path& root, AppModel* model);
RepeatSavePair repeatSavePair(const DuplicateHit& hit);
void announceReplaced(std::size_t count, AppModel* model);

// The name a board goes by in notices: at most 24 characters, else 24 and "…".
std::string shownBoardName(const std::string& board);

// The window's intake notice handler: repeats reported by any save are settled through
// offerRepeatSave, once per held-back save. Replaces the intake's notice sink until `remove`.
void installNoticeHandler(AppModel& model);
void removeNoticeHandler();
// The repeats a notice reports, read from the held-back saves it names (none for a notice that
// reports none, or for saves already settled).
std::vector<DuplicateHit> hitsOfNotice(const Importer::Notice& notice);

// The open panel of the command that adds files: the chosen files are saved as a window file drop.
void chooseFiles(AppModel& model);

} // namespace WindowDrop

} // namespace roza
