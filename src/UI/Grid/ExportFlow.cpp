/*
 * Turns a choice of ids or a board name into a plan of entries, gets a destination from a panel,
 * writes there in the background and reports through toasts. Several entries travel as one
 * ExportRun: pass hands it to a worker, the worker posts back to the main thread, and finishExport
 * reports success or offers retryExport, which goes through pass again with just what failed. A
 * single entry takes the shorter loop inside exportOne. Work crosses threads as copied or moved
 * values.
 */
#include "UI/Grid/ExportFlow.h"

#include "base/MainActor.h"
#include "base/ThreadPool.h"
#include "kit/OpenLink.h"
#include "kit/pick/FolderPanel.h"
#include "kit/Toasts.h"
#include "library/ItemTexts.h"
#include "model/AppModel.h"
#include "UI/Grid/CardView.h"

#include <QPointer>

#include <unordered_map>

namespace roza {

namespace {

using Tone = Toasts::Tone;

constexpr double kResultSeconds = 6;
// Far longer than a result stays, so a progress toast is up until the end of its export dismisses
// it by id.
constexpr double kProgressSeconds = 86400;
// The desktop's file manager has no one name on Linux, so the button says where it goes instead.
const char* const kShowTitle = "Show in Folder";

std::string showProgress() { return Toasts::shared().show("Exporting…", Tone::info, std::nullopt, kProgressSeconds); }

void showFailure(const std::string& text, Toasts::Action retry) {
    Toasts::shared().show(text, Tone::error, std::string("Try again"), kResultSeconds, std::move(retry));
}

// The main window's model with a library read, or none.
AppModel* readModel() {
    // Without a window the model hook is not asked at all. The result is null or a model whose
    // reading() is set, which planFor relies on when it dereferences it.
    auto& hooks = ExportFlow::hooks();
    QWidget* window = hooks.window ? hooks.window() : nullptr;
    AppModel* model = window && hooks.model ? hooks.model() : nullptr;
    return model && model->reading() ? model : nullptr;
}

QWidget* mainWindow() { return ExportFlow::hooks().window ? ExportFlow::hooks().window() : nullptr; }

ItemExport::Plan planFor(const std::vector<LibraryItem>& items, const AppModel& model) {
    return ItemExport::entries(items, model.reading()->root(), &CardView::linkTitle);
}

// One pass over run.entries, first or repeated. Each pass shows its own progress toast and keeps
// the id in the run, so that finishExport takes down the right one.
void pass(ExportFlow::ExportRun run) {
    run.progressId = showProgress();
    // The closure is mutable so that the run can be moved on into the posted one; in a const
    // closure std::move would quietly copy its entries and paths. writeAll has returned by then,
    // so nothing still reads run.entries.
    ExportFlow::hooks().background([run = std::move(run)]() mutable {
        ItemExport::WriteOutcome outcome = ItemExport::writeAll(run.entries, run.folder);
        MainActor::post([run = std::move(run), outcome = std::move(outcome)] {
            ExportFlow::finishExport(run, outcome.written, outcome.failed);
        });
    });
}

} // namespace

ExportFlow::Hooks ExportFlow::defaultHooks() {
    // window and model stay empty here: until they are installed, readModel returns null and an
    // export ends before any panel opens.
    Hooks hooks;
    hooks.savePanel = FolderPanel::chooseSaveName;
    hooks.folderPanel = [](QWidget* window, const std::string& message, Chosen chosen) {
        FolderPanel::chooseFolder({message, std::nullopt, "Export"}, window,
                                  [chosen = std::move(chosen)](std::optional<std::string> folder) {
                                      if (folder) chosen(Path(*folder));
                                  });
    };
    hooks.background = [](std::function<void()> work) { ThreadPool::userInitiated().async(std::move(work)); };
    hooks.reveal = [](const std::vector<Path>& paths) { OpenLink::showItems(paths, nullptr); };
    return hooks;
}

ExportFlow::Hooks& ExportFlow::hooks() {
    static Hooks shared = defaultHooks();
    return shared;
}

std::string ExportFlow::countText(std::size_t count) {
    return count == 1 ? std::string("1 item") : std::to_string(count) + " items";
}

std::vector<LibraryItem> ExportFlow::itemsForIds(const std::vector<LibraryItem>& items,
                                                 const std::vector<std::string>& ids) {
    // Points into items instead of copying them, so items must stay unchanged until the loop below
    // has made its copies. With items a, b and ids b, x, b the result is b, b: an id given twice
    // is picked twice.
    std::unordered_map<std::string, const LibraryItem*> byId;
    byId.reserve(items.size());
    for (const LibraryItem& item : items) byId.emplace(item.id, &item);
    std::vector<LibraryItem> picked;
    for (const std::string& id : ids)
        if (auto found = byId.find(id); found != byId.end()) picked.push_back(*found->second);
    return picked;
}

std::vector<LibraryItem> ExportFlow::boardItems(const std::vector<LibraryItem>& items, const std::string& name) {
    std::vector<LibraryItem> board;
    for (const LibraryItem& item : items)
        if (item.folder && *item.folder == name && !item.deleted) board.push_back(item);
    return board;
}

void ExportFlow::exportItems(const std::vector<std::string>& ids) {
    AppModel* model = readModel();
    if (!model) return;
    const ItemExport::Plan plan = planFor(itemsForIds(model->items(), ids), *model);
    QWidget* window = mainWindow();
    if (!window || !checkExportPlan(plan)) return;
    const int missing = plan.missing;
    // The plan decides here, not the number of ids: one entry with missing at 2 still opens the
    // save panel, and its success toast ends in "· 2 not found". The callbacks hold copies, since
    // the plan is local and a panel may answer after this function has returned.
    if (plan.entries.size() == 1) {
        const Entry entry = plan.entries.front();
        hooks().savePanel(window, entry.name,
                          [entry, missing](const Path& destination) { exportOne(entry, destination, missing); });
        return;
    }
    chooseExportFolder(window, "Choose where to put " + countText(plan.entries.size()) + ".",
                       [entries = plan.entries, missing](const Path& folder) { exportMany(folder, entries, missing); });
}

void ExportFlow::exportBoard(const std::string& name) {
    AppModel* model = readModel();
    if (!model) return;
    const Path root = model->reading()->root();
    const ItemExport::Plan plan = planFor(boardItems(model->items(), name), *model);
    QWidget* window = mainWindow();
    if (!window || !checkExportPlan(plan)) return;
    chooseExportFolder(window, "Choose where to put the " + name + " folder.",
                       [name, root, plan](const Path& folder) { exportBoardInto(folder, name, root, plan); });
}

void ExportFlow::exportBoardAgain(const std::string& name, const Path& root, const ItemExport::Plan& plan) {
    AppModel* model = readModel();
    // The name alone is not enough, as two libraries can each have a board called Trips. With
    // another library shown, or none, the entries planned earlier are used as they are.
    const bool shown = model && model->reading()->root() == root;
    const ItemExport::Plan again = shown ? planFor(boardItems(model->items(), name), *model) : plan;
    QWidget* window = mainWindow();
    if (!window || !checkExportPlan(again)) return;
    chooseExportFolder(window, "Choose where to put the " + name + " folder.",
                       [name, root, again](const Path& folder) { exportBoardInto(folder, name, root, again); });
}

bool ExportFlow::checkExportPlan(const ItemExport::Plan& plan) {
    if (!plan.entries.empty()) return true;
    // An empty plan with missing at 0 is turned down without a toast.
    if (plan.missing > 0)
        Toasts::shared().show(plan.missing == 1 ? "Couldn't find the file" : "Couldn't find the files", Tone::error,
                              std::string("Got it"), kResultSeconds);
    return false;
}

void ExportFlow::chooseExportFolder(QWidget* window, const std::string& message, Chosen chosen) {
    hooks().folderPanel(window, message, std::move(chosen));
}

void ExportFlow::exportOne(const Entry& entry, const Path& destination, int missing) {
    const std::string progress = showProgress();
    hooks().background([entry, destination, missing, progress] {
        bool written = true;
        try {
            // The user confirmed in the save panel that a file standing there is to be replaced.
            ItemExport::write(entry, destination, true);
        } catch (...) {
            written = false;
        }
        MainActor::post([entry, destination, missing, progress, written] {
            Toasts::shared().dismiss(progress);
            if (!written) {
                // The retry goes to the same destination without a second panel, again replacing a
                // file that stands there.
                showFailure("Couldn't export",
                            [entry, destination, missing] { exportOne(entry, destination, missing); });
                return;
            }
            showExported("Exported " + destination.filename().string() + exportSkipNote(missing), {destination});
        });
    });
}

void ExportFlow::exportMany(const Path& folder, const std::vector<Entry>& entries, int missing) {
    ExportRun run;
    run.folder = folder;
    run.entries = entries;
    run.missing = missing;
    run.total = entries.size();
    pass(std::move(run));
}

void ExportFlow::exportBoardInto(const Path& chosen, const std::string& boardName, const Path& root,
                                 const ItemExport::Plan& plan) {
    Path folder;
    try {
        // The folder has to exist before the run starts. A failure here has written no entry, so
        // its retry begins again with the plan and a new folder panel; a failure in the later
        // writing is retried in the folder already made.
        folder = ItemExport::boardFolder(boardName, chosen);
    } catch (...) {
        showFailure("Couldn't export the board", [boardName, root, plan] { exportBoardAgain(boardName, root, plan); });
        return;
    }
    ExportRun run;
    run.folder = folder;
    run.boardFolder = folder;
    run.boardName = boardName;
    run.entries = plan.entries;
    run.missing = plan.missing;
    run.total = plan.entries.size();
    pass(std::move(run));
}

// Narrows the run to its failures. Folder, board, missing and total carry over, so the counts
// still refer to the whole export.
void ExportFlow::retryExport(ExportRun run, std::vector<Entry> failed, std::vector<Path> allWritten) {
    run.entries = std::move(failed);
    run.written = std::move(allWritten);
    pass(std::move(run));
}

void ExportFlow::finishExport(ExportRun run, const std::vector<Path>& written, const std::vector<Entry>& failed) {
    Toasts::shared().dismiss(run.progressId);
    // Paths from earlier passes come first. Say 5 entries are planned and 2 fail: the toast reads
    // "Couldn't export 2 of 5". If the retry writes both, allWritten holds 3 + 2 paths and the
    // toast reads "Exported 5 items".
    std::vector<Path> allWritten = run.written;
    allWritten.insert(allWritten.end(), written.begin(), written.end());
    if (!failed.empty()) {
        const std::string text = allWritten.empty() ? std::string("Couldn't export")
                                                    : "Couldn't export " + std::to_string(failed.size()) + " of " +
                                                          std::to_string(run.total);
        showFailure(text, [run, failed, allWritten] { retryExport(run, failed, allWritten); });
        return;
    }
    std::string subject = countText(allWritten.size());
    // A board Trips with 3 files written and 1 missing gives "Exported Trips (3 items) · 1 not
    // found", and the button then shows the new folder instead of the 3 files.
    if (run.boardName) subject = *run.boardName + " (" + subject + ")";
    showExported("Exported " + subject + exportSkipNote(run.missing),
                 run.boardFolder ? std::vector<Path>{*run.boardFolder} : allWritten);
}

void ExportFlow::showExported(const std::string& text, std::vector<Path> urls) {
    Toasts::shared().show(text, Tone::success, std::string(kShowTitle), kResultSeconds,
                          [urls = std::move(urls)] { showInFinder(urls); });
}

std::string ExportFlow::exportSkipNote(int missing) {
    return missing > 0 ? " · " + std::to_string(missing) + " not found" : std::string();
}

void ExportFlow::showInFinder(const std::vector<Path>& urls) {
    if (hooks().reveal) hooks().reveal(urls);
}

} // namespace roza
