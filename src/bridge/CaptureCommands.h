#pragma once

// Saves from outside the main window (into the library `KnownLibrary::writableLibraryRoot` names,
// refused when it names none): how the user hears of a saved item, the four capture commands
// (Capture Area, Capture Screen, Capture Window, Paste Picture) from the menus and hot keys, and the
// launch step that starts the local bridge and, once, the upkeep of the library (the Downloads inbox
// swept in, missing and outdated thumbnails, conversions, words and colours). The window side
// installs what only it can do (the clipboard, the display, the toast).

#include "bridge/Bridge.h"
#include "bridge/Capture.h"
#include "library/LibraryItem.h"
#include "prefs/Command.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace roza {

// The notice of a save from outside the window (title, detail, item and the folder of the library
// the save wrote), shown on the main thread. The folder is the save's own, never the library open
// when the notice comes: a switch while the save ran leaves the item, its picture and its Undo in
// the library it went to. Its default is a toast; the notch replaces it when it is installed.
using CaptureNotice =
    std::function<void(const std::string& title, const std::optional<std::string>& detail,
                       const std::optional<LibraryItem>& item, const std::optional<std::filesystem::path>& root)>;
// Replaces the notice and gives the one it replaced.
CaptureNotice setCaptureNotice(CaptureNotice notice);
void captureNotice(const std::string& title, const std::optional<std::string>& detail = std::nullopt,
                   const std::optional<LibraryItem>& item = std::nullopt,
                   const std::optional<std::filesystem::path>& root = std::nullopt);

// The application's host of the bridge: each saved item is announced on the main thread.
class WindowBridgeHost : public BridgeHost {
public:
    WindowBridgeHost(std::string version, bool hidden) : version_(std::move(version)), hidden_(hidden) {}
    std::string version() const override { return version_; }
    bool hidden() const override { return hidden_; }
    void saved(const LibraryItem& item, const std::filesystem::path& root, bool fromCapture) const override;

private:
    std::string version_;
    bool hidden_;
};

// Makes the application's bridge on `port`, its library the writable one, and starts it on a thread
// of its own (its first ask, whether another copy's bridge answers on the port, may wait on another
// program for its whole time-out); it is kept on the main thread, which then runs `then`. When the
// listener cannot be made the program goes on without it, and bridgeTrouble says why. Main thread, once.
void startBridgeBehind(const std::string& version, std::uint16_t port, std::function<void()> then);

// The bridge's port when its listener could not be made (another program holds it), and the system's
// words for why; nothing while it listens, before it starts, or when another copy's bridge answers.
struct BridgeTrouble {
    std::uint16_t port = 0;
    std::string description;
    bool portTaken = false;
    bool operator==(const BridgeTrouble&) const = default;
};
std::optional<BridgeTrouble> bridgeTrouble();
// What Settings says of it: the port, and what no longer reaches Roza.
std::string bridgeTroubleText(const BridgeTrouble& trouble);
// The board import runner behind the bridge's "/boards/import": the boards the extension sends go to
// the runner, which the window's import flow points at the library shown.
void installBoardImports();
// The application's bridge once it was started (none in a copy that found another one answering).
std::shared_ptr<Bridge> applicationBridge();

namespace CaptureCommands {

// What only the window side can do.
struct Desk {
    // The clipboard's picture and text, read on the main thread.
    std::function<Capture::Clipboard()> readPasteboard;
    // Why no screenshot can be taken here (the notice's detail), or nothing when one can: an X11
    // display with the capture tool, or a Wayland session, whose desktop answers for itself.
    std::function<std::optional<std::string>()> whyNoCapture;
    // Takes a screenshot, off the main thread (the capture tool, or the desktop's screenshot portal on
    // Wayland); Capture::takeScreenshot when none is installed.
    std::function<Capture::Shot(Capture::Mode)> takeScreenshot;
    // The one quiet reload after background work (at least 10 s apart, when the user pauses).
    std::function<void()> reloadWhenIdle;
    // Empties the thumbnail memory and tells the grid these files were redrawn sharper.
    std::function<void(std::set<std::string>)> announceSharpened;
};
void install(Desk desk);

// The notice texts.
inline constexpr std::string_view kSavedTitle = "Saved to Roza";
// The title of a screenshot of the whole screen saved where an area or a window was asked for: the
// desktop gave that (its dialog may start on the whole screen), and the notice says so.
inline constexpr std::string_view kSavedWholeScreen = "Saved the whole screen as";
inline constexpr std::string_view kCannotCapture = "Couldn't capture";
inline constexpr std::string_view kReadOnly = "Read-only in Roza. Your library is safe.";
inline constexpr std::string_view kNothingToPaste = "Nothing to paste";

// The dock badge, the reload command and "Saved to Roza" (or the title given) with the item's title,
// for the item saved into the library at `root`. Main thread.
void announceSaved(const LibraryItem& item, const std::filesystem::path& root, std::string_view title = kSavedTitle);
// Acts on the four capture commands and ignores every other. Main thread.
void perform(Command command);
// Returns at once; the shot and its save go on off the main thread.
void capture(Capture::Mode mode);
// Reads the clipboard now and returns; the save goes on off the main thread.
void paste();
// "Nothing to paste" for no item, else announceSaved of the item saved into the library at `root`.
void announcePaste(const std::optional<LibraryItem>& item, const std::filesystem::path& root);
// The completion of every video conversion: one reload.
void reloadAfterConversion(const std::string& id);

// The launch step: observes the commands (once per process), sets the conversion hook, starts the
// bridge behind the main thread, and once it is started starts the upkeep of the writable library
// 1.5 s later (or marks "sweeps-done" when there is none, or when `upkeep` is false: snapshot runs
// picture a library that must hold still), marks "extension-link" and runs `started`. Main thread.
void startUp(const std::string& version, bool upkeep, std::function<void()> started);

// The upkeep's steps, replaceable for a check; the defaults are the intake's own.
struct UpkeepWork {
    double firstPause = 1.5;
    double pace = 0.05; // between two redone thumbnails
    bool sweeps = true; // false in the native flavour
    std::filesystem::path inbox;
    std::function<std::size_t()> sweepInbox;
    // Removes the held-back copies under "pending" that no held save knows (left by an earlier run).
    std::function<void()> removeStrayPending;
    std::function<std::vector<std::string>()> makeMissingThumbs;
    std::function<void()> convertVideos;
    std::function<std::vector<std::string>()> thumbnailsToRedo;
    std::function<bool(const std::string&)> redoThumbnailFile;
    std::function<void(std::function<void()> wordsWritten)> recogniseText;
    std::function<std::vector<std::string>()> redoPalettes;
    // How the steps reach the main thread.
    std::function<void(std::function<void()>)> onMain;
    std::function<void()> reload;
    std::function<void()> reloadWhenIdle;
    std::function<void(std::set<std::string>)> announceSharpened;
    std::function<void(std::string_view)> mark;
};
UpkeepWork upkeepFor(const std::filesystem::path& folder);
// Runs the upkeep on a thread of its own at background priority, and returns at once.
void startUpkeep(UpkeepWork work);
// Runs the upkeep on the calling thread, step by step; every step's error is swallowed.
void runUpkeep(const UpkeepWork& work);

} // namespace CaptureCommands

} // namespace roza
