#pragma once

// The live watch of every drag on the desktop, fed by the drag watch's left-button events: while
// the button is held it samples the pointer at 60 Hz (each sample also counts every place the drag
// watch followed the pointer through since the last), summons the shelf when the drag is shaken (or
// Shift is held, when chosen) and drives the "Drop here" offer under the tray icon. A shake or an
// offer needs a real drag: the drag selection must have changed since the press began (selecting
// text or moving a window never counts), or the browser extension must have announced one; the offer
// also reads the drag's data and wants one that suits it (this program's own item and board drags
// never do). A shake
// also needs a drag with something to save: what the drag's source offers is asked of it off the
// main thread when the shake fires, and the shelf comes up at that tick's pointer once it answers.
// Main thread only.

#include "desktop/DragWatch.h"
#include "UI/Notch/plain/NotchRules.h"

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace roza::ShelfWatch {

// Gives the drag watch its handler and starting count (before the notch watchers start). Main
// thread, once at launch.
void install();
// The drag watch's handler: a press starts watching (a new baseline of the drag selection), a
// move while idle starts it keeping the baseline, a release gives the running watch a last tick.
void handle(DragWatch::Event event);
// Records the drag selection's change count as the baseline (when the watch is installed).
void setBaseline(long changeCount);

// Whether what a drag's source offers has something the shelf can save, as its drop will be read:
// files, a web or picture address, or HTML with a picture or an address. A source that names the
// file list but keeps its bytes until the drop counts as offering files.
bool offersSomethingToSave(const DragWatch::Offered& offered);
// Whether a drag's offered data suits the "Drop here" offer: not this program's own items or board,
// and something a drop there could save.
bool suitsMenuBarDrop(const DragWatch::Offered& offered);
// The types asked of a drag's source, and how long it has to answer.
const std::vector<std::string>& askedTypes();
inline constexpr std::chrono::milliseconds askLimit{150};
// How many times the watch has asked a drag's source since launch, and how many of those askings
// are settled: the source answered (or had no answer within the limit) and the watch acted on it,
// summoning the shelf, waiting for a later shake, or dropping an answer a newer drag made stale.
long askingsStarted();
long askingsSettled();

// Where the shelf is summoned, in the desktop's coordinates; filled by the shelf.
std::function<void(double x, double y)>& summonHook();
// The drag that summoned the shelf ended.
std::function<void()>& dragEndedHook();

// --- the steps, as the live tick runs them and as the checks drive them ---
// One live sample: the pointer, the button and the keys as they are now.
void watchTick();
// One step of the menu-bar drop watch for a pointer at (x, y) in the desktop's coordinates at a
// time (seconds), with the real-drag test answering `real`.
void dragMoved(double x, double y, double now, bool real = true);
// The press ended elsewhere: the offer goes half a second later, unless a newer one was made.
void dragEnded();
// A fresh press of the menu-bar watch: Escape not seen, no time outside.
void resetWatch();

// The checks' icon and its screen (desktop coordinates): while set it stands in for the tray icon's
// strip on that screen.
struct TestIcon {
    NotchRules::Frame icon;
    NotchRules::Frame screen;
};
std::optional<TestIcon>& testIconFrame();

} // namespace roza::ShelfWatch
