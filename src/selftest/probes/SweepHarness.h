#pragma once

// Makes the program's own windows safe to drive with scripted clicks: while installed, a pretended
// pointer and key window stand in for the real ones, a click on a window that is not key counts as
// a first click, the windows are drawn fully transparent, and what would leave the program (the
// file manager, the shared clipboard, alerts, requests to other hosts) does not happen: the caller
// gets a cancelling user's or an offline machine's answer, and the sweep log a line saying what the
// control would have done.
//
// Each interception is a seam of the layer that owns the action, filled by `installSweepHarness`;
// once installed, the harness stays for the rest of the process.

#include <QPoint>
#include <QPointer>
#include <QPointF>
#include <QRect>

#include <cstdint>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

class QWidget;

namespace roza {

// The lines of suppressed actions, in the order they happened; any thread may add one.
class SweepLog {
public:
    static SweepLog& shared();
    void add(std::string line);
    std::vector<std::string> lines() const;

private:
    mutable std::mutex lock_;
    std::vector<std::string> lines_;
};

// The network rule: a request to any host but loopback fails as offline, whatever its scheme.
namespace SweepNet {
// Whether the harness takes (fails) a request to this address.
bool takes(const std::string& url);
// The sweep line of a taken request: "asks the web for <host><path>" for GET (or no method), else
// "sends to <host><path>".
std::string line(const std::string& method, const std::string& url);
inline constexpr const char* kOfflineError = "The Internet connection appears to be offline.";
} // namespace SweepNet

// One window where a click may land, for `sweepWindowAt`.
struct SweepCandidate {
    std::uint64_t id = 0;
    QRect frame;   // global coordinates
    int level = 0; // higher levels stand over lower ones
    bool visible = true;
    bool ignoresMouse = false;
    bool isMenuPanel = false;
    std::optional<QRect> openMenuCard; // a menu panel's open card, global coordinates
};
// The window a click at `point` lands on: of the visible windows that take the pointer and hold the
// point (a menu panel only inside its open card), the highest level, and of equal levels the one
// nearest the front of `frontToBack` (a window missing from it stands behind every listed one).
std::optional<std::uint64_t> sweepWindowAt(const std::vector<SweepCandidate>& windows,
                                           const std::vector<std::uint64_t>& frontToBack, QPoint point);
// The same over this program's top-level windows, front to back as the window system stacks them.
QWidget* sweepWindowAt(QPoint point);

struct SweepHarness {
    static inline std::optional<QPoint> pretendedPointer;
    static inline QPointer<QWidget> pretendedKeyWindow;
    static inline int cameForward = 0;
};

// Main thread; once per process, later calls do nothing.
void installSweepHarness();
bool sweepHarnessInstalled();
// Clicks `window` at `at` (window coordinates) as the pointer would: the pointer there at once, the
// press 0.15 s on and the release 0.19 s on, each posted at the end of the window's event queue; the
// window becomes the pretended key window for the press. A window behind others takes its first
// click on this desktop as it comes (no widget refuses one), so nothing is armed for it.
void sweepClick(QWidget* window, QPointF at);
// A left click at a point of the screen (global coordinates) as the window system delivers one: the
// pointer moves there, the button goes down 0.15 s later and up 0.06 s after that. Each event is
// posted at the end of the window system's queue for the window `sweepWindowAt` finds under the
// point as it is made (none: that event is not posted, yet the pretended pointer moves there and the
// waits still pass); while a key window is pretended, the press makes that window the pretended key
// window when it can take the keyboard. As with `sweepClick`, nothing is armed for a first click.
// Returns at once; the events follow on the main loop.
void clickAtScreenPoint(QPointF point);

} // namespace roza
