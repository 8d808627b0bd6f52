// The scroll probe's scenes: fourteen ordinary things that happen over the main window, each shown
// the way the program itself shows it and taken away again, with its own short waits.

#include "selftest/probes/ScrollProbe.h"

#include "app/ApplicationHide.h"
#include "app/MainWindow.h"
#include "kit/dialogs/Dialogs.h"
#include "kit/dialogs/RozaDialog.h"
#include "kit/menu/KitMenuStill.h"
#include "kit/menu/MenuController.h"
#include "kit/ScreenSheet.h"
#include "kit/Toasts.h"
#include "kit/Tooltips.h"
#include "model/AppModel.h"
#include "prefs/Command.h"
#include "UI/FullView/Viewer.h"
#include "UI/Screens/Screens.h"
#include "UI/Shelf/Shelf.h"
#include "UI/Sidebar/SidebarState.h"

#include <QPointer>
#include <QWidget>

#include <memory>

namespace roza::ScrollProbe {

namespace {

using Checks::CheckTask;
using Checks::pauseFor;

using Window = QPointer<MainWindow>;

// The sheet is looked up by its key once the wait is over, so one that did not open, or has
// already gone, is passed over.
CheckTask<void> whatsNew(double wait) {
    Screens::shared().showWhatsNew(false, 0);
    co_await pauseFor(wait);
    const auto& open = ScreenSheet::openSheets();
    if (const auto found = open.find("whats-new"); found != open.end()) {
        // An own reference keeps the sheet alive through close, even if closing takes its entry
        // out of the map.
        const std::shared_ptr<ScreenSheet> sheet = found->second;
        sheet->close(true);
    }
}

// The question the program asks before it deletes, cancelled. Put up in the window whatever its
// state, never as a desktop message box: that would wait for a person and stall the probe.
CheckTask<void> dialog(Window window) {
    // Lives in the coroutine's frame, so the builder below can write to it by reference. It stays
    // null when there is no content view, and then nothing is cancelled.
    std::shared_ptr<DialogSession> shown;
    if (QWidget* content = window ? Dialogs::contentView(window) : nullptr) {
        std::vector<DialogButton> buttons{DialogButton::make("Cancel", DialogButton::Style::secondary, [] {}),
                                          DialogButton::make("Delete", DialogButton::Style::destructive, [] {})};
        Dialogs::show(
            content, "Delete 3 items?", std::move(buttons), 0, false, [] {},
            [&shown](const std::shared_ptr<DialogSession>& session) {
                shown = session;
                return new RozaDialog("Delete 3 items?", QStringLiteral("They go to the Trash."), WindowFit::Rule{360},
                                      false, session, nullptr);
            });
    }
    co_await pauseFor(0.5);
    if (shown) shown->cancel();
}

// Opens on the very point the scroll is tried at, so a menu left behind would cover it. The
// closing does not depend on the window, which may have gone during the wait.
CheckTask<void> rightClickMenu(Window window) {
    if (window) MenuController::shared().openAt(KitMenus::fitSample(), window, gridCentre(window), 216);
    co_await pauseFor(0.4);
    MenuController::shared().closeAll(true);
}

// The menu of a pretend toolbar button at the middle of the content's top, 90 × 30 points, 12
// points down, joined to it as the toolbar's menus are.
CheckTask<void> toolbarMenu(Window window) {
    if (window) {
        QWidget* content = Dialogs::contentView(window);
        QRectF button(0, 12, 90, 30);
        // mapTo turns the content's own point into window coordinates. With content 1000 points
        // wide whose corner is the window's, the rectangle runs from (500, 12) to (590, 42).
        // Without content it stays at (0, 12).
        if (content) button = QRectF(content->mapTo(window, QPointF(content->width() / 2.0, 12)), QSizeF(90, 30));
        MenuController::shared().openUnder(KitMenus::fitSample(), button, window, 216, 300, true);
    }
    co_await pauseFor(0.4);
    MenuController::shared().closeAll(true);
}

// The id is taken by value, so the coroutine's frame owns it across the wait. Without an item the
// scene is a plain pause of 0.7 seconds.
CheckTask<void> fullView(std::optional<std::string> id) {
    if (id) Viewer::shared().openFull(*id);
    co_await pauseFor(0.7);
    if (id) Viewer::shared().closeFull(true);
}

// Ends the look only if one is there after the wait, whether or not this scene was given an item
// to open.
CheckTask<void> quickLook(std::optional<std::string> id) {
    if (id) Viewer::shared().showQuickLook(*id, true);
    co_await pauseFor(0.6);
    if (Viewer::shared().look()) Viewer::shared().endQuickLook();
}

// The window is tested again after the wait because the guarded pointer turns null if it is
// destroyed meanwhile. The panel is left closed, whatever it was before.
CheckTask<void> itemPanel(Window window) {
    if (window) window->model().setInspectorOpen(true);
    co_await pauseFor(0.5);
    if (window) window->model().setInspectorOpen(false);
}

// Does nothing while there is no sidebar state or the state has no model.
void flipSidebar() {
    SidebarState* state = SidebarState::current();
    if (state && state->model()) SidebarState::toggleSidebar(*state->model());
}

// Two flips bring the sidebar back to the state it was found in, folded or not, as long as nothing
// else flips it in between.
CheckTask<void> sidebar() {
    flipSidebar();
    co_await pauseFor(0.6);
    flipSidebar();
}

// One call serves for both opening and closing, so the two must stay paired: dropping one would
// leave the chat over the window for the scenes that follow.
CheckTask<void> askAI() {
    Screens::shared().toggleChat();
    co_await pauseFor(0.6);
    Screens::shared().toggleChat();
}

// The anchor and the screen's frame are worked out once and captured by value, so the tooltip can
// ask for them later without touching the window.
CheckTask<void> tooltip(Window window) {
    if (window) {
        const QRectF anchor = tooltipAnchor(gridCentre(window));
        const QRectF room = screenFrame(window);
        Tooltips::shared().show(
            "scroll-probe", "Ask AI", std::nullopt, [anchor]() -> std::optional<QRectF> { return anchor; },
            [room] { return room; }, window);
    }
    co_await pauseFor(1.2);
    Tooltips::shared().hide();
}

// Without a window no shelf is put up, but the hide still runs.
CheckTask<void> shelf(Window window) {
    if (window) {
        const QPointF centre = gridCentre(window);
        Shelf::shared().show(centre.x(), centre.y());
    }
    co_await pauseFor(0.6);
    Shelf::shared().hide();
}

// The id names this toast for dismissal; an empty one means there is nothing to dismiss.
CheckTask<void> toast() {
    const std::string id = Toasts::shared().show("Saved to Roza", Toasts::Tone::success, std::nullopt, 30.0);
    co_await pauseFor(0.6);
    if (!id.empty()) Toasts::shared().dismiss(id);
}

CheckTask<void> hidden() {
    ApplicationHide::hide();
    co_await pauseFor(0.6);
    ApplicationHide::showWithoutActivating();
}

// There is no wait here. The co_return makes the function a coroutine, which gives it the type a
// scene's action needs.
CheckTask<void> reload() {
    Command::perform(Command::reload);
    co_return;
}

} // namespace

// Each call of an action makes a new task, so one list serves round after round. The lambdas are
// not coroutines themselves: they pass their captures by value to the functions above, so a
// running task does not depend on the lambda that made it.
std::vector<Scene> scenes(MainWindow* window, AppModel&, const std::optional<std::string>& itemId) {
    const Window held(window);
    const std::optional<std::string> id = itemId;
    return {
        {"What's New opened and closed", [] { return whatsNew(0.6); }},
        {"a dialog opened and cancelled", [held] { return dialog(held); }},
        {"a right-click menu opened and closed", [held] { return rightClickMenu(held); }},
        {"a toolbar menu joined to its button, opened and closed", [held] { return toolbarMenu(held); }},
        {"the full view opened and closed", [id] { return fullView(id); }},
        {"Quick Look opened and closed", [id] { return quickLook(id); }},
        {"the item panel opened and closed", [held] { return itemPanel(held); }},
        {"the sidebar folded and unfolded", [] { return sidebar(); }},
        {"Ask AI opened and closed", [] { return askAI(); }},
        {"the shelf shown over the grid and hidden", [held] { return shelf(held); }},
        {"a tooltip shown and hidden", [held] { return tooltip(held); }},
        {"a toast shown and hidden", [] { return toast(); }},
        {"Roza hidden and shown again", [] { return hidden(); }},
        {"the library read again", [] { return reload(); }},
    };
}

} // namespace roza::ScrollProbe
