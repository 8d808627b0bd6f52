#pragma once

// The board import and the link saves in the main window: the one import flow, tied to the window's
// model, reading the clipboard for the window's paste, showing the address, name and Add link dialogs
// and the results dialog as in-window sheets ("board-import-url", "board-import-name", "add-link",
// "board-import-done"), and the sidebar's, the drop's and the Add link command's ways in. Main thread
// only.

#include "UI/BoardImport/plain/AddLink.h"
#include "UI/BoardImport/plain/BoardImportDialogs.h"
#include "UI/BoardImport/plain/BoardImportFlow.h"

#include <functional>
#include <memory>
#include <string>

class QWidget;

namespace roza {

class AppModel;
class ScreenSheet;

namespace BoardImportWindow {

// The program's one import flow, made at first use around the program's runner.
const std::shared_ptr<BoardImportFlow>& flow();

// Ties the flow to the window's model and its clipboard; installs the sidebar's hooks (Import a
// board, a board address typed as a name, Refresh), the drop's for dropped board addresses, the Add
// link command and the board import sounds.
void attach(QWidget* window, AppModel& model);
// The window's paste, the grid menu's and the toolbar's: through the flow.
void paste();

// The pool, the main queue and the kit's clock.
BoardImportTasks liveTasks();

// A dialog's card in its sheet over `window` (also for snapshot runs), `finish` running when the
// sheet closes; the sheet, or none.
std::shared_ptr<ScreenSheet> presentURL(QWidget* window, std::shared_ptr<BoardImportURLState> state,
                                        std::function<void()> finish);
std::shared_ptr<ScreenSheet> presentName(QWidget* window, std::shared_ptr<BoardImportNameState> state,
                                         std::function<void()> finish);
std::shared_ptr<ScreenSheet> presentLink(QWidget* window, std::shared_ptr<AddLinkState> state,
                                         std::function<void()> finish);
// The results dialog of a finished import in its sheet over `window`; none without a window.
std::shared_ptr<ScreenSheet> presentDone(QWidget* window, std::shared_ptr<BoardImportFlow> flow,
                                         const BoardImportCard& card, BoardImportFlow::SheetHooks hooks);

} // namespace BoardImportWindow

} // namespace roza
