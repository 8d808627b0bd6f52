#include "UI/Notch/NotchWindow.h"

#include "bridge/CaptureCommands.h"
#include "design/Illustration.h"
#include "desktop/Pasteboard.h"
#include "UI/Drag/DropImporter.h"
#include "UI/Drag/DropRead.h"
#include "UI/Drag/WindowDrop.h"
#include "UI/Kit/KitTimers.h"
#include "UI/Kit/Toasts.h"
#include "UI/Notch/NotchPanel.h"
#include "UI/Notch/NotchPill.h"

#include <QGuiApplication>

#include <memory>

namespace roza::NotchWindow {

namespace {

// The notch window, made on the first notice and kept for the process.
NotchPanel*& panelSlot() {
    static NotchPanel* panel = nullptr;
    return panel;
}

void readOnlyToast(const std::string& text) {
    Toasts::shared().show(text, Toasts::Tone::defaultTone, std::string("Got it"), 6.0, Toasts::noAction);
}

} // namespace

NotchPanel& panel() {
    NotchPanel*& slot = panelSlot();
    if (!slot) slot = new NotchPanel(NotchCenter::shared(), [](const QMimeData& data) { catchDrop(data); });
    return *slot;
}

void install() {
    NotchCenter& center = NotchCenter::shared();
    center.services().after = [](double seconds, std::function<void()> work) {
        KitTimers::after(seconds, std::move(work));
    };
    center.services().reduceMotion = [] { return IllustrationView::reduceMotion(); };
    center.setWindow({
        [] {
            NotchPanel& shown = panel();
            shown.place();
            shown.takeMouse(true);
            // Shown, it stays on top of ordinary windows; a later notice brings it forward again
            // (a window system without stacking, the offscreen one, has nothing to bring forward).
            if (!shown.isVisible())
                shown.show();
            else if (QGuiApplication::platformName() != QLatin1String("offscreen"))
                shown.raise();
        },
        [] {
            if (NotchPanel* shown = panelSlot()) shown->takeMouse(false);
        },
        [](const NotchMessage& message) { return NotchPill::contentWidth(message); },
    });
    WindowDrop::hooks().showSaved = [](const LibraryItem& item, const std::filesystem::path& root) {
        NotchCenter::shared().showSaved(item, root);
    };
}

void startNotchWatchers() {
    setCaptureNotice([](const std::string& title, const std::optional<std::string>& detail,
                        const std::optional<LibraryItem>& item) { notchSaveNotice(title, detail, item); });
    // The drag watch of the drop shelf and the menu-bar drop would start here; neither is built on
    // this desktop (the tray icon takes no drops).
}

void notchSaveNotice(const std::string& title, const std::optional<std::string>& detail,
                     const std::optional<LibraryItem>& item) {
    NotchCenter::shared().report(title, detail, item, writableLibraryRoot(), readOnlyToast);
}

void catchDrop(const QMimeData& data) {
    NotchCenter& center = NotchCenter::shared();
    center.beginCatch();
    const auto root = writableLibraryRoot();
    if (!root) {
        readOnlyToast(std::string(NotchRules::readOnlyText));
        center.refuseCatch();
        return;
    }
    DropSnapshot snapshot = DropSnapshot::fromPasteboard(Pasteboard(&data));
    auto folder = WindowDrop::holdDragFolder(snapshot.imagePath);
    WindowDrop::saveInBackground(
        DropImporter(*root), std::move(snapshot), std::nullopt,
        [library = *root, folder](std::optional<DropImporter::Result> result, std::exception_ptr error) {
            NotchCenter& center = NotchCenter::shared();
            if (error || !result) return center.caughtNothing(std::string(NotchRules::nothingInDrag));
            if (const auto* saved = result->outcome.savedCase()) return center.caughtSaved(saved->items, library);
            // The repeats are settled by the window's intake notice handler, the one place that
            // settles what a save held back; the notch only says so.
            if (result->outcome.duplicateCase()) return center.caughtDuplicates();
            center.caughtNothing(result->outcome.nothingCase()->text);
        });
}

} // namespace roza::NotchWindow
