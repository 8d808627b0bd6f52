/*
 * Holds the state of the single notice that can show at a time and decides its words, shape, place
 * and lifetime. Saves, plain notices and drop offers meet in present(), which numbers the message,
 * has the window placed and measured, publishes the change to the observers and starts or stops
 * the hide timer. The timer and the drop answers close a notice through endDropOffer(). Windows,
 * timers and settings come in as services and callbacks that are tested before use, so unset ones
 * are skipped. The state has no lock: background work must post its answer to the main thread
 * before touching it.
 */
#include "UI/Notch/plain/NotchCenter.h"

#include "base/MainActor.h"
#include "base/ThreadPool.h"
#include "bridge/CaptureCommands.h"
#include "intake/Importer.h"
#include "library/LibraryLine.h"
#include "library/LibraryStore.h"
#include "prefs/Channel.h"
#include "prefs/Command.h"

#include <set>

namespace fs = std::filesystem;

namespace roza {

NotchCenter::Services NotchCenter::defaultServices() {
    Services services;
    // Delayed work on the main thread comes with the window side, which sets it when it installs.
    services.prefs = [] { return Prefs::load(Channel::current()); };
    services.reload = [] { Command::perform(Command::reload); };
    services.bumpBadge = [](int count) { bumpDockBadge(count); };
    services.removeSaved = [](const fs::path& root, const std::string& id, std::function<void(bool)> done) {
        // The removal runs on a pool thread so that the interface doesn't wait for the disk; root
        // and id are copied because the notice may change meanwhile.
        ThreadPool::userInitiated().async([root, id, done = std::move(done)] {
            bool removed = true;
            try {
                // Taken first and held to the end of the block, so opening the store and removing
                // the item both happen under it.
                LibraryLine::Guard line(root);
                LibraryStore(root).removeItems({id});
            } catch (...) {
                removed = false; // the item stays; the answer says so
            }
            // Reached after success and failure alike. The reload comes before the answer, and
            // both run on the main thread because the answer changes the notice.
            MainActor::post([removed, done] {
                Command::perform(Command::reload);
                if (done) done(removed);
            });
        });
    };
    services.reduceMotion = [] { return false; };
    return services;
}

NotchCenter::NotchCenter(Services services) : services_(std::move(services)) {}

// Late timer and removal answers hold a weak pointer to this flag. They find it gone or false and
// return without touching the destroyed centre.
NotchCenter::~NotchCenter() { *alive_ = false; }

NotchCenter& NotchCenter::shared() {
    static NotchCenter* center = new NotchCenter(); // lives for the process
    return *center;
}

std::shared_ptr<Prefs> NotchCenter::prefs() const { return services_.prefs ? services_.prefs() : nullptr; }

// The override wins; without it the stored preference decides, and missing preferences reach the
// rule as null.
bool NotchCenter::alertsOn() const {
    if (alertsOverride) return *alertsOverride;
    const auto current = prefs();
    return NotchRules::alertsOn(std::nullopt, current ? current->value(PrefKeys::notchAlerts) : JSONValue::null());
}

void NotchCenter::setContentWidth(double width) {
    if (width == contentWidth_) return;
    contentWidth_ = width;
    publish(Motion::arrival);
}

// Repeated reports of the same state publish nothing, so a stream of drag moves doesn't cause a
// stream of repaints.
void NotchCenter::setDragOver(bool over) {
    if (over == dragOver_) return;
    dragOver_ = over;
    publish(Motion::none);
}

void NotchCenter::publish(Motion motion) {
    // Working on a copy keeps the loop valid if the list grows; an observer added during a round
    // first hears the next one.
    const auto observers = observers_; // an observer may add another
    for (const auto& observer : observers) observer(motion);
}

void NotchCenter::showSaved(const LibraryItem& item, const fs::path& root, const std::optional<std::string>& line) {
    if (!alertsOn()) return;
    // Kept for undo(), which must remove the item from the library it was saved in. With alerts
    // off it stays as it was, since no notice will offer an undo.
    root_ = root;
    NotchMessage message;
    message.kind = NotchMessage::Kind::saved;
    message.title = NotchRules::savedTitle(item);
    message.subtitle = line ? *line : NotchRules::savedLine(item.kind, item.folder);
    message.thumb = NotchRules::thumbFor(item, root);
    message.itemID = item.id;
    present(std::move(message), NotchRules::savedSeconds);
}

void NotchCenter::showNotice(const std::string& title, const std::optional<std::string>& subtitle,
                             const std::optional<NotchColour>& color, const std::optional<fs::path>& thumb) {
    if (!alertsOn()) return;
    NotchMessage message;
    message.kind = NotchMessage::Kind::notice;
    message.title = NotchRules::noticeTitle(title);
    message.subtitle = subtitle.value_or("");
    message.color = color;
    message.thumb = thumb;
    present(std::move(message), NotchRules::noticeSeconds);
}

std::optional<std::string>& NotchCenter::dropStyleOverride() {
    static std::optional<std::string> style;
    return style;
}

std::pair<double, double> NotchCenter::windowSize() const {
    // Tested before the offer because a boxed offer satisfies both conditions and needs the box's
    // size.
    if (shape_ == NotchShape::box) return {NotchRules::boxWindowWidth, NotchRules::boxWindowHeight};
    if (offeringDrop_) return {NotchRules::offerWindowWidth, NotchRules::offerWindowHeight};
    return {NotchRules::panelWidth, NotchRules::panelHeight};
}

// Tries the offer's anchor, then the tray icon, then the top centre. A step whose screen can't be
// found falls through to the next, and none is returned when no screen is known.
std::optional<NotchCenter::Placement> NotchCenter::placement(bool wasShowing) const {
    const auto [width, height] = windowSize();
    const auto containing = [this](const NotchRules::Frame& rect) -> std::optional<NotchRules::Frame> {
        return services_.screenFrameContaining ? services_.screenFrameContaining(rect) : std::nullopt;
    };
    // Under the offer's anchor.
    if (anchor_) {
        const auto screen = screen_ ? screen_ : containing(*anchor_);
        if (screen) return Placement{NotchRules::hangFrame(*anchor_, *screen, width, height), true};
    }
    // Under the tray icon, when the tray tells where it is, unless a notice shown at the top
    // centre is being replaced.
    if (!wasShowing || lastHung_) {
        if (const auto item = services_.statusItemFrame ? services_.statusItemFrame() : std::nullopt)
            if (const auto screen = containing(*item))
                return Placement{NotchRules::hangFrame(*item, *screen, width, height), true};
    }
    // At the top centre of the screen.
    const auto screen = screen_ ? screen_ : (services_.mainScreen ? services_.mainScreen() : std::nullopt);
    if (!screen) return std::nullopt;
    return Placement{NotchRules::notchFrame(*screen, services_.topInset ? services_.topInset(*screen) : 0), false};
}

void NotchCenter::present(NotchMessage message, std::optional<double> seconds) {
    // A fresh number for each presented message; undo() uses it to tell whether its notice is
    // still the one showing.
    message.serial = ++serial_;
    // Must be read before message_ is overwritten below.
    const bool wasShowing = message_.has_value();
    const auto current = prefs();
    const std::string preference =
        NotchRules::shapePreference(current ? current->value(PrefKeys::notchShape) : JSONValue::null());
    const NotchShape shape = NotchRules::shapeFor(message.kind, boxed_, preference);
    if (showsWindow) {
        const NotchShape before = shape_;
        shape_ = shape; // the window's size follows the shape it will draw
        auto placed = placement(wasShowing);
        // The old shape goes back until the new message is stored, so the window callbacks below
        // don't meet the old message with the new shape.
        shape_ = before;
        if (placed) {
            // Without a placement the last known hanging state stays, though the window is still
            // asked to show.
            lastHung_ = placed->hung;
            if (placed->hung) hang_ = placed->frame;
        }
        if (window_.show) window_.show(placed);
        // Assigned directly and not through setContentWidth(), which would publish while the old
        // message is still in place.
        if (window_.measure) contentWidth_ = window_.measure(message);
    }
    // A notice that replaces one springs from it (at once when the desktop asks for less motion);
    // a first one takes its shape at once and springs in by its own transition.
    const bool still = wasShowing && services_.reduceMotion && services_.reduceMotion();
    shape_ = shape;
    message_ = std::move(message);
    publish(still ? Motion::none : Motion::arrival);
    if (services_.presented) services_.presented(*message_);
    // No duration means the notice stays until something ends it, as with a drop offer; cancelling
    // also keeps the previous notice's timer from closing this one.
    if (seconds)
        scheduleHide(*seconds);
    else
        cancelHide();
}

void NotchCenter::scheduleHide(double seconds) {
    // Timers already handed out can't be recalled, so each takes a number and an outdated one does
    // nothing. If notice A gets 5 and notice B then gets 6, A's timer finds 5 unequal to 6 and
    // returns.
    const long turn = ++timerTurn_;
    timerLive_ = true;
    if (!services_.after) return;
    services_.after(seconds, [this, turn, alive = std::weak_ptr<bool>(alive_)] {
        const auto live = alive.lock();
        if (!live || !*live || turn != timerTurn_) return;
        timerLive_ = false;
        // Closes whatever message is showing, a save or a plain notice as well as an offer.
        endDropOffer();
    });
}

void NotchCenter::cancelHide() {
    // Raising the number is the whole cancellation: a pending timer no longer matches it.
    ++timerTurn_;
    timerLive_ = false;
}

// The common end of a notice: offer, anchor, screen and box state are reset together so that
// nothing of them reaches the next placement. Leaving is published only if a message was showing.
void NotchCenter::endDropOffer() {
    cancelHide();
    offeringDrop_ = false;
    dragOver_ = false;
    anchor_.reset();
    screen_.reset();
    if (message_) {
        message_.reset();
        // Done before the leaving motion starts, so the window gives up the mouse while it is
        // still fading from view.
        if (showsWindow && window_.ignoreMouse) window_.ignoreMouse();
        boxed_ = false;
        publish(Motion::leaving);
        return;
    }
    boxed_ = false;
    publish(Motion::none);
}

void NotchCenter::clearCatchDrop() {
    // After a drop is answered, a result notice has usually replaced the offer and this does
    // nothing. With alerts off no notice came, the offer is still showing, and this closes it.
    if (message_ && message_->kind == NotchMessage::Kind::catchDrop) endDropOffer();
}

void NotchCenter::offerDrop(const std::optional<NotchRules::Frame>& screen, const NotchRules::Frame& anchor) {
    // A repeated offer at the same anchor changes nothing, so it neither restarts the arrival nor
    // raises the count of offers.
    if (offeringDrop_ && anchor_ == anchor) return;
    anchor_ = anchor;
    screen_ = screen;
    offeringDrop_ = true;
    std::string style = "tab";
    // The override wins over the stored style, and "tab" remains when neither gives a text.
    if (dropStyleOverride()) {
        style = *dropStyleOverride();
    } else if (const auto current = prefs()) {
        const JSONValue stored = current->value(PrefKeys::dropStyle);
        if (const std::string* text = stored.stringValue()) style = *text;
    }
    // Anchor, screen, offer flag and box flag must all be set before present(), which reads them
    // for the shape and the placement.
    boxed_ = NotchRules::isBoxStyle(style);
    ++offers_;
    present(NotchMessage::of(NotchMessage::Kind::catchDrop, std::string(NotchRules::dropHere),
                             std::string(NotchRules::savesAtOnce)),
            std::nullopt);
}

void NotchCenter::withdrawDropOffer() {
    // Also the way out once beginCatch() has run: the drop has landed, so the offer waits for the
    // save's answer.
    if (!offeringDrop_) return;
    offeringDrop_ = false;
    if (message_ && message_->kind == NotchMessage::Kind::catchDrop) endDropOffer();
}

void NotchCenter::undo() {
    // Undo needs a saved notice that isn't undone yet, with an item id and a known library; a
    // second click therefore does nothing.
    if (!message_ || message_->kind != NotchMessage::Kind::saved || message_->undone || !message_->itemID || !root_)
        return;
    if (services_.removeSaved) {
        const long serial = message_->serial;
        services_.removeSaved(*root_, *message_->itemID, [this, serial, alive = std::weak_ptr<bool>(alive_)](bool ok) {
            const auto live = alive.lock();
            if (ok || !live || !*live) return;
            // The item stays in the library: say so, and the notice no longer claims it was undone.
            if (services_.errorToast) services_.errorToast(std::string(NotchRules::undoFailed));
            // The toast appears in any case, but only the same notice is turned back. If notice 7
            // was undone and 8 is showing when the failure arrives, 8 is left alone.
            if (message_ && message_->serial == serial && message_->undone) {
                message_->undone = false;
                measureShown();
                publish(Motion::arrival);
            }
        });
    }
    // Shown as undone at once, without waiting for the removal; the answer above takes it back on
    // failure.
    message_->undone = true;
    // "Undone" is shorter than most lines of a save: the pill's width follows what it now holds.
    measureShown();
    publish(Motion::arrival);
    // Replaces whatever was left of the save's own time.
    scheduleHide(NotchRules::undoneSeconds);
}

void NotchCenter::measureShown() {
    // Only stores the width; callers publish afterwards so that text and width change together.
    if (message_ && showsWindow && window_.measure) contentWidth_ = window_.measure(*message_);
}

// Puts a given state on display directly, bypassing the alerts setting, the window's placement and
// the hide timer. A timer already running isn't cancelled here.
void NotchCenter::stage(std::optional<NotchMessage> message, NotchShape shape, bool dragOver) {
    if (message && showsWindow && window_.measure) contentWidth_ = window_.measure(*message);
    boxed_ = shape == NotchShape::box;
    shape_ = shape;
    const bool shown = message.has_value();
    message_ = std::move(message);
    publish(shown ? Motion::arrival : Motion::leaving);
    setDragOver(dragOver);
}

void NotchCenter::beginCatch() {
    // The offer's message stays on display; only its flags change until one of the answers below
    // arrives.
    offeringDrop_ = false;
    if (dragOver_) {
        dragOver_ = false;
        publish(Motion::none);
    }
}

void NotchCenter::refuseCatch() {
    if (alertsOn())
        present(NotchMessage::of(NotchMessage::Kind::notice, std::string(NotchRules::nothingToSave)),
                NotchRules::noticeSeconds);
    clearCatchDrop();
}

void NotchCenter::caughtSaved(const std::vector<LibraryItem>& items, const fs::path& root) {
    if (services_.reload) services_.reload();
    // Counts the drop, not its items: three files dropped together raise the badge by 1, and the
    // last of them is the one shown.
    if (services_.bumpBadge) services_.bumpBadge(1);
    if (!items.empty()) showSaved(items.back(), root);
    clearCatchDrop();
}

void NotchCenter::caughtDuplicates(const std::vector<std::string>& tokens, const fs::path& root) {
    try {
        // Done before the alerts are consulted, so the held-back copies are let go even when no
        // notice will show.
        Importer(root).discardPending(tokens, false);
    } catch (const std::exception&) {
        // the held-back copies stay under "pending/" until the library's next tidy
    }
    if (alertsOn())
        present(NotchMessage::of(NotchMessage::Kind::notice, std::string(NotchRules::alreadyInRoza)),
                NotchRules::noticeSeconds);
    clearCatchDrop();
}

void NotchCenter::caughtNothing(const std::string& text) {
    if (alertsOn())
        present(NotchMessage::of(NotchMessage::Kind::notice, NotchRules::noticeTitle(text)), NotchRules::noticeSeconds);
    clearCatchDrop();
}

void NotchCenter::caughtFailed() {
    if (services_.errorToast) services_.errorToast(std::string(NotchRules::dropFailed));
    clearCatchDrop();
}

void NotchCenter::report(const std::string& title, const std::optional<std::string>& detail,
                         const std::optional<LibraryItem>& item, const std::optional<fs::path>& root,
                         const std::function<void(const std::string&)>& toast) {
    // Checked before the item and the alerts setting, so the read-only refusal reaches the toast
    // even with alerts off.
    if (title == NotchRules::readOnlyText) {
        if (toast) toast(title);
        return;
    }
    // Both are needed, because the picture and the undo depend on the library's root; an item
    // without one becomes a plain notice.
    if (item && root) {
        showSaved(*item, *root,
                  title == CaptureCommands::kSavedWholeScreen ? std::optional<std::string>(NotchRules::wholeScreenAdded)
                                                              : std::nullopt);
        return;
    }
    if (!alertsOn()) return;
    present(NotchMessage::of(NotchMessage::Kind::notice, NotchRules::noticeTitle(title), detail.value_or("")),
            NotchRules::noticeSeconds);
}

} // namespace roza
