#pragma once

// The board import in the main window: the address dialog that the sidebar's add menu opens, holding
// a copied board address, and the name dialog it leads to, whose start goes to the program's import
// runner and then opens the new board. Each dialog is an in-window sheet ("board-import-url",
// "board-import-name"); Escape takes it down, except while a start runs. Main thread only.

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

// Installs the sidebar's hook for the address dialog, the drop's for dropped board addresses, and
// the board import sounds, and ties the flow to the window's model.
void attach(QWidget* window, AppModel& model);

// The pool, the main queue and the kit's clock.
BoardImportTasks liveTasks();

// The address dialog over `window`, its field holding `text` when that is a board address. A
// read-only library opens nothing and says so.
void openURLDialog(QWidget* window, AppModel& model, const std::string& text);
// Queues a board source and opens the name dialog for the oldest waiting one unless one is open.
void startOffer(const BoardSource& source);
// The name dialog for `source`, already checking it on its site; when it finishes, the next waiting
// source is offered.
void openNameDialog(QWidget* window, AppModel& model, const BoardSource& source, int queued);

// A dialog's card in its sheet over `window` (also for snapshot runs), `finish` running when the
// sheet closes; the sheet, or none.
std::shared_ptr<ScreenSheet> presentURL(QWidget* window, std::shared_ptr<BoardImportURLState> state,
                                        std::function<void()> finish);
std::shared_ptr<ScreenSheet> presentName(QWidget* window, std::shared_ptr<BoardImportNameState> state,
                                         std::function<void()> finish);

// The results dialog of a finished import in its sheet ("board-import-done") over `window`; none
// without a window.
std::shared_ptr<ScreenSheet> presentDone(QWidget* window, std::shared_ptr<BoardImportFlow> flow,
                                         const BoardImportCard& card, BoardImportFlow::SheetHooks hooks);

} // namespace BoardImportWindow

} // namespace roza
