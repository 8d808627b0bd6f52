/*
 * Hands the capture commands their window-side functions as one set of callbacks, and routes save
 * notices to a toast. Reloads and thumbnail updates are posted to the main actor rather than run
 * where the callback is called.
 */
#include "app/CaptureDesk.h"

#include "base/MainActor.h"
#include "bridge/CaptureCommands.h"
#include "desktop/CaptureClipboard.h"
#include "desktop/Permissions.h"
#include "desktop/PortalParent.h"
#include "desktop/ScreenshotPortal.h"
#include "kit/Toasts.h"
#include "model/AppModel.h"
#include "UI/Grid/Thumbnails.h"

namespace roza {

void installCaptureDesk() {
    ScreenshotPortal::followProgram();
    CaptureCommands::install({
        [] { return Capture::readPasteboard(); },
        [] { return Capture::whyNoCapture(); },
        // A Wayland session lets no program read the screen: its desktop's portal takes the picture,
        // its dialogs over the main window.
        [](Capture::Mode mode) {
            // The X11 branch wraps its result in a Shot whose second part is empty, so both
            // branches return the same type.
            return Permissions::waylandSession() ? ScreenshotPortal::take(mode, PortalParent::handle())
                                                 : Capture::Shot{Capture::takeScreenshot(mode), std::nullopt};
        },
        [] { MainActor::post([] { AppModel::scheduleQuietReload(); }); },
        [](std::set<std::string> names) {
            // The lambda is mutable so that the set of names can be moved on instead of copied.
            MainActor::post([names = std::move(names)]() mutable { Thumbnails::shared().sharpened(std::move(names)); });
        },
    });
}

void installCaptureNotice() {
    setCaptureNotice([](const std::string& title, const std::optional<std::string>& detail,
                        const std::optional<LibraryItem>&, const std::optional<std::filesystem::path>&) {
        // The item and the path are ignored. Title "Saved" with detail "to Work" reads "Saved to
        // Work"; without a detail the title stands alone.
        const std::string text = detail ? title + " " + *detail : title;
        Toasts::shared().show(text, Toasts::Tone::defaultTone, std::string("Got it"), 6.0, Toasts::noAction);
    });
}

} // namespace roza
