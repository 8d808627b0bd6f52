#pragma once

// The one model behind the notch window: the notice it shows, the shape it is drawn in, the measured
// width of the notice's content, whether a drag is over it, the hide timer, the answers to a drop
// caught on it and the undo of a save. The window side draws what it publishes and tells it about
// drags; everything here runs on the main thread, except the removal of an undone item.
//
// The catch-drop offer ("Drop here") opens while a drag nears the top of the screen under the tray
// icon (the drag watch calls `offerDrop`); a drop on it is saved like a drop on the window. It is
// drawn as the small tab or, in the "box" drop style, as the larger drop box.

#include "library/LibraryItem.h"
#include "prefs/Prefs.h"
#include "UI/Notch/plain/NotchRules.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace roza {

class NotchCenter {
public:
    // How a change of the published state moves: the arrival spring (a notice comes or changes), the
    // leaving spring (it goes) or at once.
    enum class Motion { none, arrival, leaving };

    // What the centre needs of the program; the defaults are the real ones.
    struct Services {
        // Runs work on the main thread that many seconds from now.
        std::function<void(double seconds, std::function<void()> work)> after;
        // The preferences as they stand on disk ("notchAlerts", "notchShape").
        std::function<std::shared_ptr<Prefs>()> prefs;
        // Removes the item for good from the library at the folder, under its line, off the main
        // thread, then reloads the window's library and answers on the main thread whether it went.
        std::function<void(const std::filesystem::path& root, const std::string& id, std::function<void(bool)> done)>
            removeSaved;
        // An error toast: a caught drop that could not be saved, an undo that could not remove.
        std::function<void(const std::string&)> errorToast;
        // The frame of the first screen that holds the whole rectangle; none when none does.
        std::function<std::optional<NotchRules::Frame>(const NotchRules::Frame&)> screenFrameContaining;
        // The tray icon's rectangle, when the tray tells it.
        std::function<std::optional<NotchRules::Frame>()> statusItemFrame;
        // The frame of the screen a message shows on when no offer names one.
        std::function<std::optional<NotchRules::Frame>()> mainScreen;
        // How far below a screen's top edge its work area begins (a panel along the top), points; 0 on
        // a desktop without one. A notice at the top centre hangs there.
        std::function<double(const NotchRules::Frame& screen)> topInset;
        // The reload command and the dock badge, after a caught drop's save.
        std::function<void()> reload;
        std::function<void(int)> bumpBadge;
        // Whether the desktop asks for less motion.
        std::function<bool()> reduceMotion;
        // Told of each message as it is presented, for a desktop on which the window that shows it
        // may not be seen.
        std::function<void(const NotchMessage&)> presented;
    };
    static Services defaultServices();

    // Where the window goes for a message: its frame, and whether it hangs under an anchor or the
    // tray icon (else it sits at the top centre of the screen).
    struct Placement {
        NotchRules::Frame frame;
        bool hung = false;
    };

    // The window side, set once it can draw: `show` makes the window when there is none, gives it
    // the placement (none: no screen, it keeps its frame), lets it take the mouse and brings it to
    // the front without activating; `ignoreMouse` lets clicks and drops pass through it; `measure`
    // gives a message's content width at its ideal size, points.
    struct Window {
        std::function<void(const std::optional<Placement>&)> show;
        std::function<void()> ignoreMouse;
        std::function<double(const NotchMessage&)> measure;
    };

    explicit NotchCenter(Services services = defaultServices());
    NotchCenter(const NotchCenter&) = delete;
    NotchCenter& operator=(const NotchCenter&) = delete;
    ~NotchCenter();

    // The centre of the process, made on first use; main thread.
    static NotchCenter& shared();

    // The services in force; the window side fills in the timers and the desktop's motion setting.
    Services& services() { return services_; }
    void setWindow(Window window) { window_ = std::move(window); }
    // Called after every change of the published state, with the motion it is drawn with.
    void observe(std::function<void(Motion)> observer) { observers_.push_back(std::move(observer)); }

    // --- published ---
    const std::optional<NotchMessage>& message() const { return message_; }
    NotchShape shape() const { return shape_; }
    double contentWidth() const { return contentWidth_; }
    bool dragOver() const { return dragOver_; }
    void setContentWidth(double width);
    // The pill's width for the published shape and content width.
    double pillWidth() const { return NotchRules::pillSize(shape_, contentWidth_); }

    // --- the rest of the state ---
    bool offeringDrop() const { return offeringDrop_; }
    bool boxed() const { return boxed_; }
    long offers() const { return offers_; }
    long serial() const { return serial_; }
    const std::optional<std::filesystem::path>& root() const { return root_; }
    bool hidePending() const { return timerLive_; }
    const std::optional<NotchRules::Frame>& anchor() const { return anchor_; }
    const std::optional<NotchRules::Frame>& screen() const { return screen_; }
    // The last placement's frame when it hung under an anchor or the tray icon.
    const std::optional<NotchRules::Frame>& hang() const { return hang_; }
    // When set, stands in for the "dropStyle" preference (the checks and the snapshot runs).
    static std::optional<std::string>& dropStyleOverride();
    // False keeps all state but shows no window and measures nothing (the checks).
    bool showsWindow = true;
    // When set, stands in for the "notchAlerts" preference (the checks).
    std::optional<bool> alertsOverride;

    // Whether notices show: the override, else the "notchAlerts" preference.
    bool alertsOn() const;

    // The save notice of a new item: its picture, its title, where it went (or the line given) and
    // Undo, for 4.2 s. Nothing at all with alerts off.
    void showSaved(const LibraryItem& item, const std::filesystem::path& root,
                   const std::optional<std::string>& line = std::nullopt);
    // A short notice for 2.4 s ("Done" for an empty title). Nothing with alerts off.
    void showNotice(const std::string& title, const std::optional<std::string>& subtitle = std::nullopt,
                    const std::optional<NotchColour>& color = std::nullopt,
                    const std::optional<std::filesystem::path>& thumb = std::nullopt);
    // The one path by which a message shows; without seconds it stays until something ends it.
    void present(NotchMessage message, std::optional<double> seconds);
    // Every hide: calls off the timer, clears the offer and the drag, hides the message (the window
    // stays, empty and click-through).
    void endDropOffer();
    // endDropOffer when the message shown is the offer.
    void clearCatchDrop();
    // Opens the catch-drop offer under `anchor` on the screen (none: the first screen holding the
    // anchor). An offer already open under the same anchor stays as it is.
    void offerDrop(const std::optional<NotchRules::Frame>& screen, const NotchRules::Frame& anchor);
    // Closes an open offer when it is still what shows; a notice that replaced it stays.
    void withdrawDropOffer();
    // Where an open offer stays open while the pointer moves (NotchRules::holdArea).
    static NotchRules::Frame holdArea(const NotchRules::Frame& anchor, const NotchRules::Frame& screen, double width,
                                      double height) {
        return NotchRules::holdArea(anchor, screen, width, height);
    }
    // The window's size for what shows now: the box, the tab with room for the drop area while the
    // offer is open, else the notice window.
    std::pair<double, double> windowSize() const;
    // Undoes the save shown: the item is removed, the pill says "Undone" and hides 0.9 s later.
    // Nothing for any other message, a second time, or without a remembered library.
    void undo();

    // For the snapshot renders: measures and publishes a message (or none) in a shape, with no timer,
    // placement or preference; `box` sets `boxed`.
    void stage(std::optional<NotchMessage> message, NotchShape shape, bool dragOver);

    bool isShowing() const { return message_.has_value(); }
    void dragEntered() { setDragOver(true); }
    void dragExited() { setDragOver(false); }
    void setDragOver(bool over);

    // --- a drop caught on the window while it shows ---
    // The drop begins: the offer and the drag end.
    void beginCatch();
    // The library may not be written here: "Nothing to save" (alerts on); nothing is saved.
    void refuseCatch();
    // The drop saved these items into the library at `root`: reload, badge, the last one's notice.
    void caughtSaved(const std::vector<LibraryItem>& items, const std::filesystem::path& root);
    // The drop held only items the library has: "Already in Roza" (alerts on).
    // Only repeats: the saves held back under those tokens in the library at `root` are let go
    // without asking, and the notch says "Already in Roza".
    void caughtDuplicates(const std::vector<std::string>& tokens, const std::filesystem::path& root);
    // The drop saved nothing, for this reason ("Done" when empty; alerts on).
    void caughtNothing(const std::string& text);
    // The save failed (the library could not be written): the error toast "Couldn't save that
    // drop" whatever the alerts say, and the offer closes.
    void caughtFailed();

    // A save reported from outside the window (the capture commands, the local bridge): the read-only
    // refusal as a toast through `toast`; an item with the folder of the library its save wrote as
    // its save notice (which says "Whole screen added" for a screenshot the capture commands saved of
    // the whole screen instead of an area or a window); anything else as a notice of the title and
    // detail.
    void report(const std::string& title, const std::optional<std::string>& detail,
                const std::optional<LibraryItem>& item, const std::optional<std::filesystem::path>& root,
                const std::function<void(const std::string&)>& toast);

private:
    void publish(Motion motion);
    // The content width of the message shown, measured again after it changed in place.
    void measureShown();
    void scheduleHide(double seconds);
    void cancelHide();
    std::shared_ptr<Prefs> prefs() const;
    std::optional<Placement> placement(bool wasShowing) const;

    Services services_;
    Window window_;
    std::vector<std::function<void(Motion)>> observers_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);

    std::optional<NotchMessage> message_;
    NotchShape shape_ = NotchShape::notch;
    double contentWidth_ = 0;
    bool dragOver_ = false;
    bool offeringDrop_ = false;
    long offers_ = 0;
    bool boxed_ = false;
    long serial_ = 0;
    long timerTurn_ = 0; // only the newest hide timer is live
    bool timerLive_ = false;
    std::optional<std::filesystem::path> root_;
    std::optional<NotchRules::Frame> anchor_;
    std::optional<NotchRules::Frame> screen_;
    std::optional<NotchRules::Frame> hang_;
    bool lastHung_ = false;
};

} // namespace roza
