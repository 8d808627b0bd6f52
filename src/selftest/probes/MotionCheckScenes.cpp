// The motion check's 25 scenes and the few operations they share.

#include "app/MainWindow.h"
#include "kit/dialogs/Dialogs.h"
#include "kit/dialogs/RozaDialog.h"
#include "kit/menu/KitMenuStill.h"
#include "kit/menu/MenuController.h"
#include "kit/menu/MenuPanel.h"
#include "kit/ScreenSheet.h"
#include "kit/Toasts.h"
#include "kit/Tooltips.h"
#include "library/ItemList.h"
#include "model/AppModel.h"
#include "selftest/probes/MotionCheck.h"
#include "UI/Chat/ChatScreenModel.h"
#include "UI/FullView/Viewer.h"
#include "UI/Screens/Screens.h"
#include "UI/Sidebar/SidebarState.h"
#include "UI/Toolbar/ToolbarView.h"

#include <QScreen>

namespace roza::MotionCheck {

// Walks the list in its own order: for a video, an image and another image it gives the second
// entry's id, for two videos the first one's. The id goes out as a copy, so a scene can keep it
// while the library's list changes.
std::optional<std::string> pickItem(const ItemList& items) {
    for (const LibraryItem& item : items)
        if (item.kind == "image") return item.id;
    // An empty list has no first element to read, so it has to leave before `begin()` is
    // dereferenced.
    if (items.empty()) return std::nullopt;
    return items.begin()->id;
}

// The 40 is half of the spot's width of 80, which centres it: a window with its left edge at 100
// and a width of 1200 has its middle at 700, and the spot runs from 660 to 740.
QRectF tooltipSpot(const QRect& window) {
    return {window.left() + window.width() / 2.0 - 40, window.top() + 120.0, 80, 28};
}

// For the same window, left 100 and width 1200, the corner falls at x = 580.
QPointF menuPoint(const QRect& window) { return {window.left() + window.width() / 2.0 - 120, window.top() + 140.0}; }

namespace {

// The tooltips' spot, moved up from 120 points below the window's top to stand on the toolbar band's
// lower edge, so the bubble, which opens above its spot, lies over the band as the window's own
// tooltips do: here the window's menus take a row at its top, and the spot 120 points down falls on
// the grid's first row, where the dark bubble over the library's pictures changes too little of the
// picture to tell that it came.
QRectF bandTooltipSpot(const QMainWindow& window) {
    const QRect frame = window.frameGeometry();
    const QWidget* content = window.centralWidget();
    // The band's lower edge is taken as 64 points below the top of the content, mapped to the
    // desktop, so whatever the frame holds above the content is counted in. Without a content
    // widget the 64 points are measured from the frame's top.
    const double bandBottom = content ? content->mapToGlobal(QPoint(0, 64)).y() : frame.top() + 64.0;
    // Takes the 120 points of `tooltipSpot` back out and puts the band's edge in their place. With
    // the content 50 points below the frame's top the edge is at 114, the shift is -6, and the
    // spot's top lands on that edge. The 120 here must stay equal to the one in `tooltipSpot`.
    return tooltipSpot(frame).translated(0, bandBottom - (frame.top() + 120.0));
}

// The sidebar's own operations on the model the sidebar is attached to; nothing (false) before the
// sidebar was first shown. The shell springs the column to its new width (or jumps, under Reduce Motion).
bool onSidebarModel(const std::function<void(AppModel&)>& body) {
    // The false reaches the check as the scene's answer "nothing started", so it does not film on
    // for a change that cannot come.
    SidebarState* state = SidebarState::current();
    if (!state || !state->model()) return false;
    body(*state->model());
    return true;
}

// Brings the open menu cards to the front; they never hide while the program is not active.
void keepMenusUp() {
    // A level may be listed without a panel, and is then passed over.
    for (const auto& level : MenuController::shared().levels())
        if (level && level->panel) level->panel->raise();
}

// A freshly added overlay (the last child of the window's content) is laid out and drawn now, so it
// shows in the very next frame.
void showOverlayLayer(QWidget* window) {
    // Qt lists a widget's children in the order they were added and moves a raised one to the end,
    // so the last widget in the list is the topmost. The cast passes over children that are no
    // widgets, such as layouts.
    QWidget* content = window ? Dialogs::contentView(window) : nullptr;
    if (!content) return;
    QWidget* last = nullptr;
    for (QObject* child : content->children())
        if (auto* widget = qobject_cast<QWidget*>(child)) last = widget;
    if (!last) return;
    // Polishing gives the new widget its style before it is painted, and `repaint` paints at once,
    // where `update` would only queue the painting for a later turn of the event loop.
    last->ensurePolished();
    window->repaint();
}

// In the desktop's coordinates, like the spots above; an empty rectangle when the window or its
// screen is gone.
QRectF windowScreen(QWidget* window) {
    const QScreen* screen = window ? window->screen() : nullptr;
    return screen ? QRectF(screen->geometry()) : QRectF();
}

// A missing chat model counts as a closed rail, so callers need no check of their own.
bool chatOpen() {
    const ChatScreenModel* chat = Screens::shared().chat();
    return chat && chat->open();
}

// Shows a tooltip for `owner` at the band's spot, moved `right` points sideways. The place is
// handed over as a function and worked out when it is asked for, so it follows a window that has
// moved since.
void tooltip(QPointer<MainWindow> window, const char* owner, const char* text, double right) {
    if (!window) return;
    Tooltips::shared().show(
        owner, QString::fromUtf8(text), std::nullopt,
        [window, right]() -> std::optional<QRectF> {
            // The function can outlive the window; the guarded pointer then reads null and there
            // is no spot to give.
            if (!window) return std::nullopt;
            return bandTooltipSpot(*window).translated(right, 0);
        },
        [window] { return windowScreen(window); }, window);
}

void openDialog(QPointer<MainWindow> window, const std::shared_ptr<Held>& held) {
    QWidget* content = window ? Dialogs::contentView(window) : nullptr;
    // Dropped before anything is opened, so that after a call without a content widget the record
    // is empty and the scene answers that nothing started, not that an earlier dialog is still
    // there.
    held->dialog.reset();
    if (content) {
        // Both buttons have empty actions: the dialog speaks of deleting, but pressing either one
        // deletes nothing.
        std::vector<DialogButton> buttons{DialogButton::make("Cancel", DialogButton::Style::secondary, [] {}),
                                          DialogButton::make("Delete", DialogButton::Style::destructive, [] {})};
        Dialogs::show(
            content, "Delete 3 items?", std::move(buttons), 0, false, [] {},
            [held](const std::shared_ptr<DialogSession>& session) {
                // The session is known only inside this callback. Storing it here lets "Dialog
                // open" tell whether a dialog was built, and gives "Dialog close" something to
                // close.
                held->dialog = session;
                return new RozaDialog("Delete 3 items?", QString("They go to the Trash."), WindowFit::Rule{360}, false,
                                      session, nullptr);
            });
    }
    showOverlayLayer(window);
}

} // namespace

// Only builds closures; nothing on the window changes until the check calls them. The order is
// part of the contract: a scene whose `prepare` is `nothing` starts from what the scene before it
// left open, so moving or removing one of a pair breaks the other. Everything is captured by
// value, since the closures run long after this call has returned.
std::vector<Scene> scenes(QPointer<MainWindow> window, std::shared_ptr<Held> held, std::optional<std::string> item) {
    // Wraps a change to the model so that it serves both as `prepare`, where the answer is
    // dropped, and as `act`, where false means the window was gone.
    const auto model = [window](const std::function<void(AppModel&)>& body) {
        return [window, body] {
            if (window) body(window->model());
            return bool(window);
        };
    };
    const auto nothing = [] {};
    const auto closeMenus = [](bool animated) {
        return [animated] {
            // Asked before closing, since afterwards the levels no longer tell whether there was a
            // menu to close.
            const bool open = !MenuController::shared().levels().empty();
            MenuController::shared().closeAll(animated);
            return open;
        };
    };
    const auto tool = [](ToolbarTool which) {
        return [which] {
            // Without a hook there is no toolbar to ask for its menu, and the scene reports that
            // nothing started.
            const bool hooked = bool(ToolbarView::openHook());
            if (hooked) ToolbarView::openHook()(which);
            keepMenusUp();
            return hooked;
        };
    };
    // A toggle has no direction of its own. The two scenes that use it set the opposite state in
    // `prepare`, and that decides whether it folds or unfolds.
    const auto foldOrUnfold = [] { return onSidebarModel([](AppModel& m) { SidebarState::toggleSidebar(m); }); };
    // Used as the act of "Item panel close" and as the preparation of the full view and Quick Look
    // scenes.
    const auto panelClosed = model([](AppModel& m) { m.setInspectorOpen(false); });

    std::vector<Scene> out;
    out.push_back({"Sidebar fold", model([](AppModel& m) { m.setSidebarCollapsed(false); }), foldOrUnfold});
    out.push_back({"Sidebar unfold", model([](AppModel& m) { m.setSidebarCollapsed(true); }), foldOrUnfold});
    out.push_back({"Sidebar: go to Recent", model([](AppModel& m) { m.setRoute(Route()); }), [] {
                       return onSidebarModel(
                           [](AppModel& m) { SidebarState::navigate(m, Route::of(Route::Case::recent)); });
                   }});
    // The scene before this one leaves the window on Recent, so the route is put back along with
    // the closed panel.
    out.push_back({"Item panel open", model([](AppModel& m) {
                       m.setRoute(Route());
                       m.setInspectorOpen(false);
                   }),
                   model([](AppModel& m) { m.setInspectorOpen(true); })});
    out.push_back({"Item panel close", model([](AppModel& m) { m.setInspectorOpen(true); }), panelClosed});
    out.push_back({"Menu open",
                   [window] {
                       MenuController::shared().closeAll(false);
                       if (window) window->model().setInspectorOpen(false);
                   },
                   [window] {
                       std::vector<MenuEntry> entries = KitMenus::fitSample();
                       // Settled before the entries are moved into `openAt`, because a moved-from
                       // list can no longer be asked whether it was empty.
                       const bool opens = !entries.empty() && window;
                       if (!opens) {
                           MenuController::shared().closeAll(false);
                       } else {
                           MenuController::shared().openAt(std::move(entries), window,
                                                           menuPoint(window->frameGeometry()), 216);
                       }
                       keepMenusUp();
                       return opens;
                   }});
    out.push_back({"Menu close", nothing, closeMenus(true)});
    out.push_back({"By Date menu open (its tab)", closeMenus(false), tool(ToolbarTool::sort)});
    out.push_back({"By Date menu close", nothing, closeMenus(true)});
    out.push_back({"Filter panel open (its tab)", closeMenus(false), tool(ToolbarTool::filter)});
    out.push_back({"Filter panel close", nothing, closeMenus(true)});
    // `toggleChat` would shut a rail that is already open, so `prepare` closes it first and the
    // act can only be an opening.
    out.push_back({"Ask AI open",
                   [window] {
                       if (window) window->model().setInspectorOpen(false);
                       if (chatOpen()) Screens::shared().toggleChat();
                   },
                   [] {
                       Screens::shared().toggleChat();
                       return Screens::shared().chat() != nullptr;
                   }});
    out.push_back({"Ask AI close", nothing, [] {
                       if (!chatOpen()) return false;
                       Screens::shared().toggleChat();
                       return true;
                   }});
    // Filmed for 1.0 s instead of the usual 0.8, as the delay before the bubble appears is part of
    // the film.
    out.push_back({"Tooltip, first (delay + in)", [] { Tooltips::shared().hide(); },
                   [window] {
                       tooltip(window, "motion-a", "Ask AI", 0);
                       return bool(window);
                   },
                   1.0});
    // `prepare` shows the first tooltip and the check then waits 0.9 s. The act hides it and at
    // once shows another one, with a different owner and 120 points further right, so the film
    // holds the change from one to the next.
    out.push_back({"Tooltip, next one (warm)",
                   [window] {
                       Tooltips::shared().hide();
                       tooltip(window, "motion-a", "Ask AI", 0);
                   },
                   [window] {
                       Tooltips::shared().hide();
                       tooltip(window, "motion-b", "Layout", 120);
                       return bool(window);
                   }});
    // Takes down the tooltip the scene before left standing, which would otherwise be in the
    // starting picture.
    out.push_back({"Dialog open", [] { Tooltips::shared().hide(); },
                   [window, held] {
                       openDialog(window, held);
                       return held->dialog != nullptr;
                   }});
    out.push_back({"Dialog close", nothing, [held] {
                       if (!held->dialog) return false;
                       // The local copy keeps the session alive through both calls, whatever they
                       // do to the shared record.
                       const std::shared_ptr<DialogSession> dialog = held->dialog;
                       dialog->close();
                       dialog->onCancel();
                       return true;
                   }});
    // Held up until the next scene takes it down: on its own it would leave after 2 s, which a loaded
    // machine can spend filming its arrival and settling before the next scene.
    out.push_back({"Toast in", nothing, [held] {
                       // The value returned by `show` is kept because "Toast out" needs it to
                       // dismiss this very toast.
                       held->toast = Toasts::shared().show("Saved to Roza", ToastTone::success, std::nullopt, 600.0);
                       return true;
                   }});
    out.push_back({"Toast out", nothing, [held] {
                       if (!held->toast) return false;
                       Toasts::shared().dismiss(*held->toast);
                       return true;
                   }});
    out.push_back({"What's New open", nothing, [window] {
                       Screens::shared().showWhatsNew(false, 0);
                       showOverlayLayer(window);
                       return true;
                   }});
    out.push_back({"What's New close", nothing, [] {
                       // The sheet is looked up by its name, so the scene holds no pointer to it;
                       // when none is open the answer is false.
                       const auto sheet = ScreenSheet::open("whats-new");
                       if (sheet) sheet->close(true);
                       return bool(sheet);
                   }});
    // The answer is read from the viewer after the call, not from `item`: an empty library opens
    // nothing, and the scene then reports that nothing started.
    out.push_back({"Full view open", panelClosed, [item] {
                       if (item) Viewer::shared().openFull(*item);
                       return Viewer::shared().fullID().has_value();
                   }});
    out.push_back({"Full view close", nothing, [] {
                       // Read first, since closing may clear the id the answer depends on.
                       const bool open = Viewer::shared().fullID().has_value();
                       Viewer::shared().closeFull(true);
                       return open;
                   }});
    // As with the full view, what counts is whether the viewer has a look open afterwards, not
    // whether an item was given.
    out.push_back({"Quick Look open", panelClosed, [item] {
                       if (item) Viewer::shared().showQuickLook(*item, true);
                       return Viewer::shared().look().has_value();
                   }});
    out.push_back({"Quick Look close", nothing, [] {
                       if (!Viewer::shared().look()) return false;
                       Viewer::shared().endQuickLook();
                       return true;
                   }});
    return out;
}

} // namespace roza::MotionCheck
