#pragma once

// The drag watch on X11: sees the left button go down, move and come up over every program's
// windows, and counts the changes of the drag's selection, so the drop shelf and the "Drop here"
// offer can follow a drag that another program runs. XInput 2's raw button and motion events on the
// root window reach us whoever holds the pointer; XFixes tells each new owner of "XdndSelection",
// the selection a drag-and-drop source takes when its drag starts (that count is the drag
// pasteboard's change count). The events arrive on a connection and thread of the watch's own; a
// second connection answers the main thread's samples of the pointer. While the left button is held
// the watch's thread also reads where the pointer went at each move it hears of, so a quick shake is
// seen whole however seldom the main thread samples (a pointer moved by XTest, or by a busy second
// hand, jumps farther between two samples than a swing). Each press of any button is told too, with
// the windows under the pointer, to those who hear presses (an open menu, which closes at a click in
// another program's window). Wayland lets no program watch the pointer,
// so there is no watch there, nor offscreen.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

struct xcb_connection_t;

namespace roza {

class DragWatch {
public:
    // The left-button events the watch reports: the press, the first move with the button held
    // after it, the release.
    enum class Event { leftDown, leftDragged, leftUp };
    using Handler = std::function<void(Event)>;

    // The pointer as the X server has it now, in the root window's pixels (y growing downwards).
    struct Sample {
        bool valid = false; // false when the server did not answer
        double x = 0;
        double y = 0;
        bool leftDown = false;
        bool shift = false;
        bool escape = false; // the Escape key is held
    };

    // Watches the display (empty: $DISPLAY). `handler` runs on the main thread (through the main
    // actor) for each event. Unavailable when the display cannot be reached or lacks XInput 2.2 or
    // XFixes; it then reports nothing.
    DragWatch(const std::string& display, Handler handler);
    ~DragWatch();
    DragWatch(const DragWatch&) = delete;
    DragWatch& operator=(const DragWatch&) = delete;

    bool available() const { return events_ != nullptr; }
    // How many times "XdndSelection" changed owner since the watch began.
    long changeCount() const { return changes_.load(); }
    // That count as it was when the watch saw the latest press of the left button (before a drag the
    // press starts takes the selection, however soon its handler runs).
    long changeCountAtPress() const { return changesAtPress_.load(); }
    // The pointer, its left button, Shift and Escape now. Main thread (one caller at a time).
    Sample sample() const;

    // One place the pointer went through while the left button was held, in the root window's
    // pixels, and when (seconds of the steady clock).
    struct TrackPoint {
        double x = 0;
        double y = 0;
        double at = 0;
    };
    // The places the pointer went through in the press under way since the last call, oldest first
    // (a press begins a new track; the most recent few hundred are kept).
    std::vector<TrackPoint> takeTrack();
    // How many places the watch has followed since it began.
    long followed() const { return followed_.load(); }

    // What the drag under way offers, asked of its source before the drop: the MIME types it
    // names, and the bytes of those of them that were asked for and given.
    struct Offered {
        std::vector<std::string> types;
        std::map<std::string, std::string> data;
    };
    // Asks the owner of "XdndSelection" for its types, then for each of `wanted` that it names,
    // all within `limit`. A source that names no types when asked (as Qt's drags do) is asked for
    // each of `wanted` (those its window lists, when it lists some), and offers what it gives. None
    // when no program owns the selection or it offers nothing in time; a type it refuses, sends in
    // pieces or does not send in time is left out. Each answer is
    // cut at `maxBytes`. Blocks the calling thread on a connection of its own: call it off the
    // main thread, since this program may be the drag's source itself.
    std::optional<Offered> readDrag(const std::vector<std::string>& wanted, std::chrono::milliseconds limit,
                                    std::size_t maxBytes = 1 << 20) const;
    // The same on another display (empty: $DISPLAY), for a caller without a watch. A request first
    // bears the current time, then, where the source refuses it, each of `stamps` in turn: a source
    // may give its drag's data only to a request of a time of its own (Qt's: the time it took the
    // selection, or that of the latest position it sent the window under the pointer, which is the
    // time of a move of the pointer). The watch's own asking passes the time the selection was taken
    // and those of the latest moves it heard of, newest first.
    static std::optional<Offered> readDrag(const std::string& display, const std::vector<std::string>& wanted,
                                           std::chrono::milliseconds limit, std::size_t maxBytes = 1 << 20,
                                           const std::vector<std::uint32_t>& stamps = {});

    // Told on the main thread of each press of a pointer button (the wheel's steps aside) anywhere on
    // the desktop, with the windows under the pointer as it went down: the root's child there first,
    // then that window's child there, and so on down. A press the toolkit delivers to this program has
    // one of its own windows among them (`anyOwnWindow`); one in another program's window has none.
    // Returns a token for `stopHearingPresses`. Main thread.
    using PressHandler = std::function<void(const std::vector<std::uint32_t>& windowsUnder)>;
    int hearPresses(PressHandler handler);
    void stopHearingPresses(int token);
    // Whether one of those windows is one of this program's. Main thread.
    static bool anyOwnWindow(const std::vector<std::uint32_t>& windows);

    // The watch of the running application on its X11 display, installed once by `install`; none
    // before, on Wayland and offscreen.
    static DragWatch* installed();
    // Installs the application's watch, once per process; a second call changes nothing. False
    // when this desktop offers none.
    static bool install(Handler handler);

private:
    void run();
    // Handles one event; true when it was a move of the pointer with the left button held.
    bool handle(const void* event);
    void report(Event event) const;
    // Tells those who hear presses of one, with the windows under the pointer (the watch's thread).
    void reportPress();
    // Reads where the pointer is and adds it to the track (the watch's thread).
    void follow();
    void noteTime(std::uint32_t time);

    Handler handler_;
    std::string display_;
    xcb_connection_t* events_ = nullptr;
    xcb_connection_t* queries_ = nullptr;
    std::uint32_t root_ = 0;
    std::uint32_t queriesRoot_ = 0;
    std::uint8_t inputOpcode_ = 0;
    std::uint8_t fixesFirstEvent_ = 0;
    std::uint8_t escapeKeycode_ = 0;
    int wake_[2] = {-1, -1};
    std::atomic<long> changes_{0};
    std::atomic<long> changesAtPress_{0};
    std::atomic<long> followed_{0};
    // The server time at which the selection's newest owner took it (0, the current time, before any).
    std::atomic<std::uint32_t> ownedSince_{0};
    // Only the watch's thread touches these two.
    bool leftHeld_ = false;
    bool draggedReported_ = false;
    // The track of the press under way and the server times of the latest presses and moves.
    mutable std::mutex trackLock_;
    std::vector<TrackPoint> track_;
    std::deque<std::uint32_t> recentTimes_;
    // Who hears presses (the main thread's), and how many they are (read on the watch's thread, which
    // asks where the pointer is only while someone listens).
    std::shared_ptr<std::map<int, PressHandler>> pressHandlers_ = std::make_shared<std::map<int, PressHandler>>();
    std::atomic<int> pressHearers_{0};
    int nextPressToken_ = 1;
    std::thread thread_;
};

} // namespace roza
