#include "app/CaptureDesk.h"

#include "base/MainActor.h"
#include "bridge/CaptureCommands.h"
#include "desktop/CaptureClipboard.h"
#include "kit/Toasts.h"
#include "model/AppModel.h"
#include "UI/Grid/Thumbnails.h"

namespace roza {

void installCaptureDesk() {
    CaptureCommands::install({
        [] { return Capture::readPasteboard(); },
        [] { return Capture::screenCanBeCaptured(); },
        [] { MainActor::post([] { AppModel::scheduleQuietReload(); }); },
        [](std::set<std::string> names) {
            MainActor::post([names = std::move(names)]() mutable { Thumbnails::shared().sharpened(std::move(names)); });
        },
    });
    // The notice of a save from outside the window: "Saved to Roza" and the item's title, for 6 s.
    setCaptureNotice(
        [](const std::string& title, const std::optional<std::string>& detail, const std::optional<LibraryItem>&) {
            const std::string text = detail ? title + " " + *detail : title;
            Toasts::shared().show(text, Toasts::Tone::defaultTone, std::string("Got it"), 6.0, Toasts::noAction);
        });
}

} // namespace roza
