#pragma once

// Exporting out of the library: picked items, or every live item of one board into a new folder
// named after it. The flow plans on the main thread, asks for the place with a save panel (one file)
// or a folder panel, both attached to the main window, writes the copies on a background thread and
// tells the user how it went on the main window's toasts ("Show in Finder" after a success, "Try
// again" after a failure). It keeps no state between exports: a run lives in its panel, its
// background work and the actions of its toasts.

#include "library/ItemExport.h"
#include "library/LibraryItem.h"

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class QWidget;

namespace roza {

class AppModel;

class ExportFlow {
public:
    using Path = std::filesystem::path;
    using Entry = ItemExport::Entry;
    using Chosen = std::function<void(const Path&)>;

    // Exports the items with these ids, in this order. Main thread.
    static void exportItems(const std::vector<std::string>& ids);
    // Exports the board's live items into a new folder named after it. Main thread.
    static void exportBoard(const std::string& name);
    // The same export again, of the board of the library at `root`, planned afresh while that library is
    // the one shown, else as it was planned before (a switch leaves another library's board of that
    // name alone).
    static void exportBoardAgain(const std::string& name, const Path& root, const ItemExport::Plan& plan);

    // A run that writes several entries into one folder, handed on to its "Try again".
    struct ExportRun {
        Path folder;
        std::vector<Entry> entries;           // what this pass writes
        std::vector<Path> written;            // what the earlier passes wrote, in order
        std::optional<std::string> boardName; // a board export's board
        std::optional<Path> boardFolder;      // a board export's new folder
        int missing = 0;
        std::size_t total = 0;  // the planned entries, the same on every retry
        std::string progressId; // the current pass's "Exporting…" toast
    };

    // Whether the plan has anything to export; says that the files could not be found when not.
    static bool checkExportPlan(const ItemExport::Plan& plan);
    // The folder panel on `window`; `chosen` runs only when the user picks a folder.
    static void chooseExportFolder(QWidget* window, const std::string& message, Chosen chosen);
    static void exportOne(const Entry& entry, const Path& destination, int missing);
    static void exportMany(const Path& folder, const std::vector<Entry>& entries, int missing);
    static void exportBoardInto(const Path& chosen, const std::string& boardName, const Path& root,
                                const ItemExport::Plan& plan);
    static void retryExport(ExportRun run, std::vector<Entry> failed, std::vector<Path> allWritten);
    static void finishExport(ExportRun run, const std::vector<Path>& written, const std::vector<Entry>& failed);
    static void showExported(const std::string& text, std::vector<Path> urls);
    static std::string exportSkipNote(int missing);
    static void showInFinder(const std::vector<Path>& urls);

    // "1 item", "3 items".
    static std::string countText(std::size_t count);
    // The items the ids name, in the ids' order (the first of two items with one id wins; ids that
    // name nothing are passed over).
    static std::vector<LibraryItem> itemsForIds(const std::vector<LibraryItem>& items,
                                                const std::vector<std::string>& ids);
    // The board's live items in the library's order.
    static std::vector<LibraryItem> boardItems(const std::vector<LibraryItem>& items, const std::string& name);

    // What the flow reaches outside itself. The defaults use the main window, the desktop's file
    // panels and file manager and the shared pool of user-initiated work; tests replace them.
    struct Hooks {
        // The main window and its model; none when there is no main window. The main window
        // installs these when the first one is made.
        std::function<QWidget*()> window;
        std::function<AppModel*()> model;
        // The save panel for one file, with `name` in its name field.
        std::function<void(QWidget* window, const std::string& name, Chosen chosen)> savePanel;
        // The folder panel, with `message` above its list and "Export" on its button.
        std::function<void(QWidget* window, const std::string& message, Chosen chosen)> folderPanel;
        // Runs work away from the main thread.
        std::function<void(std::function<void()>)> background;
        // Shows the files or folders selected in the desktop's file manager.
        std::function<void(const std::vector<Path>&)> reveal;
    };
    static Hooks& hooks();
    static Hooks defaultHooks();
};

} // namespace roza
