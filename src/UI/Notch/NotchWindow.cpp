/*
 * Connects the shared NotchCenter, which decides what notice shows and when, to real windows,
 * timers, screens and the desktop's notifications. install() fills the centre's services and
 * window callbacks; from then on a presented notice comes back here to be placed, shown and
 * measured. A drop on the panel goes through catchDrop(), which saves in the background and hands
 * the result to the centre on completion. The tables behind statusHooks() and shelfWatchHooks()
 * are read at the moment of use, so an unset tray field or shelf handler leads to a skipped step
 * or a fallback.
 */
#include "UI/Notch/NotchWindow.h"

#include "base/Environment.h"
#include "base/MainActor.h"
#include "bridge/CaptureCommands.h"
#include "desktop/DesktopNotices.h"
#include "desktop/Pasteboard.h"
#include "intake/Importer.h"
#include "kit/design/Illustration.h"
#include "kit/KitTimers.h"
#include "kit/MainWindowSlot.h"
#include "kit/OverlayStack.h"
#include "kit/Toasts.h"
#include "library/KnownLibrary.h"
#include "UI/Drag/DropImporter.h"
#include "UI/Drag/DropRead.h"
#include "UI/Drag/WindowDrop.h"
#include "UI/Notch/NotchPanel.h"
#include "UI/Notch/NotchPill.h"

#include <QGuiApplication>
#include <QPointer>
#include <QScreen>

#include <algorithm>
#include <memory>

namespace roza::NotchWindow {

namespace {

// The notch window, made on the first notice and kept for the process; where the desktop places
// windows itself, a part of the main window, gone with it (the next notice makes another).
QPointer<NotchPanel>& panelSlot() {
    // A QPointer turns null by itself when Qt destroys the panel along with its host, which is
    // what lets panel() test for it and make a new one.
    static QPointer<NotchPanel> panel;
    return panel;
}

// The main window that holds the notch, where the desktop places windows itself; none elsewhere.
QWidget* hostWindow() { return OverlayPanel::desktopPlacesWindows() ? MainWindowSlot::window() : nullptr; }

void readOnlyToast(const std::string& text) {
    Toasts::shared().show(text, Toasts::Tone::defaultTone, std::string("Got it"), 6.0, Toasts::noAction);
}

void errorToast(const std::string& text) { Toasts::shared().show(text, Toasts::Tone::error, std::string("Got it")); }

// The integers of a QRect convert to double exactly, so two frames taken from the same screen
// compare equal; the topInset service in install() relies on that.
NotchRules::Frame frameOf(const QRect& rect) {
    return {double(rect.x()), double(rect.y()), double(rect.width()), double(rect.height())};
}

} // namespace

NotchPanel& panel() {
    QPointer<NotchPanel>& slot = panelSlot();
    if (!slot) {
        slot = new NotchPanel(NotchCenter::shared(), [](const QMimeData& data) { catchDrop(data); });
        // Without a host the panel remains a window of its own and gets its position from the show
        // callback in install().
        if (QWidget* host = hostWindow()) {
            hostIn(*slot, host);
            slot->place();
        }
    }
    return *slot;
}

void hostIn(NotchPanel& notch, QWidget* window) {
    notch.hostIn(window);
    OverlayStack::place(&notch, window, OverlayStack::Level::notch);
}

// A hosted panel is not a window, so it goes to the overlay stack each time; a top-level one is
// shown when hidden and raised when already visible.
void bringUp(NotchPanel& notch) {
    // Shown, it stays on top of ordinary windows; a later notice brings it forward again (a window
    // system without stacking, the offscreen one, has nothing to bring forward).
    if (!notch.isWindow())
        OverlayStack::show(&notch);
    else if (!notch.isVisible())
        notch.show();
    else if (QGuiApplication::platformName() != QLatin1String("offscreen"))
        notch.raise();
}

void install() {
    // Only the services assigned here change; preferences, reload, badge and removal keep what
    // NotchCenter::defaultServices() gave them.
    NotchCenter& center = NotchCenter::shared();
    // Until this is set a timed notice has nothing to close it, since scheduleHide() returns early
    // without it.
    center.services().after = [](double seconds, std::function<void()> work) {
        KitTimers::after(seconds, std::move(work));
    };
    center.services().reduceMotion = [] { return IllustrationView::reduceMotion(); };
    center.services().presented = [](const NotchMessage& message) {
        // The host is null where the program places its own windows, and there the notch alone
        // carries the notice.
        if (QWidget* host = hostWindow()) tellDesktopWhileUnseen(message, host);
    };
    center.services().errorToast = errorToast;
    center.services().screenFrameContaining = screenFrameContaining;
    center.services().statusItemFrame = []() -> std::optional<NotchRules::Frame> {
        // An unset hook and a hook that knows no rectangle both give none, and the centre then
        // falls back to the top centre.
        const auto& frame = statusHooks().statusItemFrame;
        const auto rect = frame ? frame() : std::nullopt;
        if (!rect) return std::nullopt;
        return frameOf(*rect);
    };
    center.services().mainScreen = []() -> std::optional<NotchRules::Frame> {
        // Inside the main window, the notch hangs from the window's top as from a screen's.
        if (QWidget* host = hostWindow()) return frameOf(host->rect());
        QScreen* screen = nullptr;
        // The main window's screen wins over the primary one; with neither, the centre gets no
        // placement at all.
        if (QWidget* main = MainWindowSlot::window(); main && main->screen()) screen = main->screen();
        if (!screen) screen = QGuiApplication::primaryScreen();
        if (!screen) return std::nullopt;
        return frameOf(screen->geometry());
    };
    center.services().topInset = [](const NotchRules::Frame& frame) {
        // The centre passes back a frame and not a screen, so the screen is found again by equal
        // geometry; a frame that matches none gets no inset.
        for (QScreen* screen : QGuiApplication::screens())
            if (frameOf(screen->geometry()) == frame) return menuBarHeight(*screen);
        return 0.0;
    };
    center.setWindow({
        [](const std::optional<NotchCenter::Placement>& placement) {
            NotchPanel& shown = panel();
            // Positioned before it is brought up, so that it doesn't appear at the previous
            // notice's place. The mouse is switched on again because the end of the last notice
            // switched it off.
            shown.place(placement);
            shown.takeMouse(true);
            bringUp(shown);
        },
        [] {
            // Reads the slot and not panel(), which would create a window just to make it ignore
            // the mouse.
            if (NotchPanel* shown = panelSlot()) shown->takeMouse(false);
        },
        [](const NotchMessage& message) { return NotchPill::contentWidth(message); },
    });
    WindowDrop::hooks().showSaved = [](const LibraryItem& item, const std::filesystem::path& root) {
        NotchCenter::shared().showSaved(item, root);
    };
}

void startNotchWatchers() {
    // Set ahead of the early returns below, so save notices work even where no drag watch starts.
    setCaptureNotice(
        [](const std::string& title, const std::optional<std::string>& detail, const std::optional<LibraryItem>& item,
           const std::optional<std::filesystem::path>& root) { notchSaveNotice(title, detail, item, root); });
    if (!watchesDrags(KnownLibrary::writableLibraryRoot(), Environment::value("ROZA_SHELF"))) return;
    static bool installed = false;
    if (installed) return;
    ShelfWatchHooks& hooks = shelfWatchHooks();
    const bool watching = hooks.installWatch([](DragWatch::Event event) {
        // The handler is looked up at each event, so the shelf may set or replace it after the
        // watch is installed.
        if (const auto& handler = shelfWatchHooks().dragMonitorHandler) handler(event);
    });
    if (!watching) return; // Wayland and offscreen let no program watch the pointer
    // Marked only after success; a call that found no watch leaves the next one free to try again.
    installed = true;
    // Comes after the installation because the default changeCount() reads the installed watch and
    // gives 0 without one.
    if (hooks.startingCount) hooks.startingCount(hooks.changeCount());
    MainActor::post([] {
        if (const auto& warmUp = shelfWatchHooks().warmUp) warmUp();
    });
}

bool watchesDrags(const std::optional<std::filesystem::path>& writableRoot,
                  const std::optional<std::string>& shelfSwitch) {
    // An unset switch compares unequal to "on". Without a writable library, "on" gives true, while
    // "ON", "1" or no value gives false.
    return writableRoot.has_value() || shelfSwitch == "on";
}

ShelfWatchHooks& shelfWatchHooks() {
    static ShelfWatchHooks hooks;
    return hooks;
}

void notchSaveNotice(const std::string& title, const std::optional<std::string>& detail,
                     const std::optional<LibraryItem>& item, const std::optional<std::filesystem::path>& root) {
    // The library the save wrote, not the one open now: a switch while it ran leaves the item there.
    NotchCenter::shared().report(title, detail, item, root, readOnlyToast);
}

void tellDesktopWhileUnseen(const NotchMessage& message, const QWidget* window,
                            const std::optional<QString>& busAddress) {
    // A drop offer is never sent on, whether or not the window can be seen.
    if (message.kind == NotchMessage::Kind::catchDrop || !DesktopNotices::unseenIn(window)) return;
    const auto words = [](const std::string& text) { return QString::fromStdString(text); };
    if (message.kind == NotchMessage::Kind::saved) {
        // For a save the fixed title leads and the item's own title becomes the body; the folder
        // line in the subtitle is left out.
        DesktopNotices::show(words(std::string(CaptureCommands::kSavedTitle)), words(message.title), busAddress);
        return;
    }
    DesktopNotices::show(words(message.title),
                         message.subtitle.empty() ? std::nullopt : std::optional<QString>(words(message.subtitle)),
                         busAddress);
}

void catchDrop(const QMimeData& data) {
    NotchCenter& center = NotchCenter::shared();
    // Ends the offering state first, so a withdrawDropOffer() that arrives during the save returns
    // early and the offer stays up until there is an answer.
    center.beginCatch();
    // Read once and used for both the save and its answer, so a library switch in between can't
    // pair the items with another root.
    const auto root = KnownLibrary::writableLibraryRoot();
    if (!root) {
        readOnlyToast(std::string(NotchRules::readOnlyText));
        center.refuseCatch();
        return;
    }
    // The mime data belongs to the drag and can't be counted on after this call, so the background
    // job works from a snapshot.
    DropSnapshot snapshot = DropSnapshot::fromPasteboard(Pasteboard(&data));
    // Must come before the snapshot is moved into the job. The answer captures the result without
    // reading it, to keep it until the save has finished.
    auto folder = WindowDrop::holdDragFolder(snapshot.imagePath);
    WindowDrop::saveInBackground(
        [importer = DropImporter(*root), snapshot = std::move(snapshot)] {
            // A drop on the notch asks nothing: its repeats are let go once it has answered.
            Importer::HeldBackUnannounced quietly;
            return importer.save(snapshot, std::nullopt);
        },
        [library = *root, folder](std::optional<DropImporter::Result> result, std::exception_ptr error) {
            NotchCenter& center = NotchCenter::shared();
            // A save that failed is no empty drag: it says so, whatever the alerts, and the offer closes.
            if (error || !result) return center.caughtFailed();
            if (const auto* saved = result->outcome.savedCase()) return center.caughtSaved(saved->items, library);
            if (result->outcome.duplicateCase()) return center.caughtDuplicates(result->outcome.tokens(), library);
            // Relies on "nothing" being the one outcome left once saved and duplicate are ruled
            // out.
            center.caughtNothing(result->outcome.nothingCase()->text);
        });
}

StatusHooks& statusHooks() {
    static StatusHooks hooks;
    return hooks;
}

std::optional<NotchRules::Frame> screenFrameContaining(const NotchRules::Frame& rect) {
    for (QScreen* screen : QGuiApplication::screens()) {
        const auto frame = frameOf(screen->geometry());
        // The whole rectangle must fit: an icon straddling two screens belongs to neither and
        // gives none.
        if (NotchRules::contains(frame, rect)) return frame;
    }
    return std::nullopt;
}

double menuBarHeight(const QScreen& screen) {
    // The work area is what the window manager leaves beside its panels (_NET_WORKAREA).
    return std::max(0, screen.availableGeometry().top() - screen.geometry().top());
}

NotchRules::Frame notchAnchorRect(const QScreen& screen) {
    const StatusHooks& hooks = statusHooks();
    std::optional<NotchRules::Frame> item;
    // Read before the remembered distance, because reading the icon's rectangle is also what
    // refreshes that distance.
    if (hooks.statusItemFrame)
        if (const auto rect = hooks.statusItemFrame()) item = frameOf(*rect);
    const auto itemScreen = item ? screenFrameContaining(*item) : std::nullopt;
    const auto distance = hooks.rememberedDistance ? hooks.rememberedDistance() : std::nullopt;
    // The 0 is passed with a flag telling whether a distance is known, so it isn't taken for an
    // icon at the very edge.
    return NotchRules::notchAnchorRectFor(item, itemScreen, distance.value_or(0), distance.has_value(),
                                          frameOf(screen.geometry()), menuBarHeight(screen));
}

} // namespace roza::NotchWindow
