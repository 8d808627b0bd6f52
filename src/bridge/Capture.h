#pragma once

// Turning what the user copied, or a fresh screenshot, into a library item: a pasted picture, a
// pasted web address (an ordinary page is saved link first, a picture or video address is downloaded
// and kept as the file, anything else is saved as a link from its page), a pasted file path, or a
// screenshot taken with the desktop's capture tool. Every operation blocks its caller (network
// fetches, file writes, the capture tool) and runs off the main thread; reading the clipboard is the
// window side's (desktop/CaptureClipboard).

#include "intake/LinkSaves.h"
#include "library/LibraryItem.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace roza {
class Importer;
}

namespace roza::Capture {

// The three ways of taking a screenshot.
enum class Mode { area, screen, window };

// What taking a screenshot came to: the picture as PNG bytes; or no picture and no refusal (the person
// cancelled, or the tool failed), which is met with silence; or a refusal the person is told of.
// `wholeScreen`: the picture is the whole screen where an area or a window was asked for (a desktop's
// screenshot dialog may start on the whole screen, and the person took that).
struct Shot {
    std::optional<std::string> png;
    std::optional<std::string> refusal;
    bool wholeScreen = false;
};

// Why no screenshot was taken, as the "Couldn't capture" notice says it; each short enough that the
// title and it fit the save notice's one line whole.
inline constexpr std::string_view kNoScreenHere = "No screen to capture here";
inline constexpr std::string_view kNoCaptureTool = "scrot isn't installed";
inline constexpr std::string_view kNoScreenshotService = "No screenshot service here";
inline constexpr std::string_view kPortalSilent = "The desktop didn't answer";
inline constexpr std::string_view kDesktopRefused = "The screenshot wasn't allowed";
// The desktop lets the person pick an area or a window with a picker of its own; a session without
// one (no pointer to pick with, or no picker installed) answers Capture Area and Capture Window so.
inline constexpr std::string_view kNoAreaPicker = "The area picker didn't open";
inline constexpr std::string_view kNoWindowPicker = "The window picker didn't open";
inline constexpr std::string_view kPictureUnreadable = "The screenshot couldn't be read";
inline constexpr std::string_view kPictureTooLarge = "The screenshot was too large";
// The portal's answer "cancelled": a person's Escape in the desktop's picker, but also what a desktop
// answers when its own screenshot failed (KWin's, after the person pressed Save in its dialog), so it
// is said rather than passed over in silence, in words that blame no one.
inline constexpr std::string_view kDesktopCancelled = "The desktop gave no screenshot";

// The capture tool and the shutter sound and its player.
inline constexpr std::string_view kCaptureTool = "/usr/bin/scrot";
inline constexpr std::string_view kShutterSound = "/usr/share/sounds/freedesktop/stereo/camera-shutter.oga";
inline constexpr std::string_view kSoundPlayer = "/usr/bin/paplay";

// What a pasteboard held when a paste began: a picture re-encoded as PNG, and its plain text; each
// absent when there was none.
struct Clipboard {
    std::optional<std::string> png;
    std::optional<std::string> text;
};

// The title a pasted link gets: the given title when it is not blank (as given), else the address
// without its leading "https://" and "http://" parts, up to the first "/".
std::string linkTitle(std::string_view address, const std::optional<std::string>& title = std::nullopt);

// Saves the text of a web address into the library at `root`, on the board when one is named: the
// item and whether the address or its content was already saved (the save then held back). Throws
// the store's errors.
LinkSaveAnswer saveLinkText(std::string_view text, const std::filesystem::path& root,
                            const std::optional<std::string>& board = std::nullopt);
inline LinkSaveAnswer saveAddress(std::string_view text, const std::filesystem::path& root,
                                  const std::optional<std::string>& board = std::nullopt) {
    return saveLinkText(text, root, board);
}

// Saves a paste: its picture as "Paste <date and time>" with the source "Pasted" (the text is then
// not looked at), else what savePastedText makes of its text, else nothing; the ids of the pending
// saves it staged for repeats go into `staged`. Throws the store's and the file system's errors.
std::optional<LibraryItem> savePasted(const Clipboard& clipboard, const Importer& importer,
                                      std::vector<std::string>* staged = nullptr);

// Saves pasted text: trimmed, a text beginning "http://" or "https://" is saved as a link; any other
// is a file path (a leading "file://" dropped, nothing decoded) whose file, when there is one, is
// imported. The saved item, or nothing when nothing applies; the ids of the pending saves it held
// back for a repeated link or file go into `staged`. Throws as savePasted does.
std::optional<LibraryItem> savePastedText(std::string_view text, const Importer& importer,
                                          std::vector<std::string>* staged = nullptr);

// The capture tool's arguments for a mode, the output path last: the area the user drags, the
// window the user clicks (with its frame), or the whole screen; never a sound of the tool's own.
std::vector<std::string> screencaptureArguments(Mode mode, const std::string& path);

// Runs the capture tool for the mode and waits for it (the user takes the time they need to pick);
// the picture as PNG bytes, or none when the tool failed, could not start, was cancelled or wrote
// nothing. The tool writes into a folder only this user may enter, made for the one shot and
// removed afterwards. Never throws.
std::optional<std::string> takeScreenshot(Mode mode);

// Saves a screenshot as "Screenshot <date and time>" with no source, and plays the shutter when an
// item was made. Throws the store's errors.
std::optional<LibraryItem> saveScreenshot(const std::string& png, const Importer& importer);

// Starts the shutter sound and does not wait for it; nothing when the sound or its player is
// missing. Never throws.
void playShutterSound();

} // namespace roza::Capture
