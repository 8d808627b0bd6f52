#pragma once

// Whether this computer has a usable network path, as the desktop's network service last said
// (Qt's network information: NetworkManager, else GLib's monitor). Read on demand by the feedback
// sheet's Send; nothing redraws when it changes. It starts true and stays true where no backend
// answers. Main thread only.

namespace roza::NetworkWatch {

// Starts watching (the first call; later calls do nothing), so that the first Send already sees the
// real state.
void start();
// The last report: true when it said online, false after any other; true before the first report.
bool online();
// Stores a report as the watch does (for checks of the rule).
void report(bool satisfied);

} // namespace roza::NetworkWatch
