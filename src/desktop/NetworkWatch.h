#pragma once

// Whether this computer has a usable network path, as the desktop's network service last said
// (Qt's network information: NetworkManager, else GLib's monitor). Read on demand by the feedback
// sheet's Send; nothing redraws when it changes. It starts true and stays true where no backend
// answers. Main thread only.

#include <QNetworkInformation>

namespace roza::NetworkWatch {

// Starts watching (the first call; later calls do nothing), so that the first Send already sees the
// real state: the backend loads and listens on a thread of its own, and its reports reach the main
// thread's event loop.
void start();
// The last report: true when it said there is a path out, false after any other; true before the first report.
bool online();
// Stores a report as the watch does (for checks of the rule).
void report(bool satisfied);
// Whether a reachability the desktop tells is a usable path: one with a route out, to the site or
// beyond. Only a link-local connection or none is not; an unknown state is no report at all.
bool satisfied(QNetworkInformation::Reachability reachability);

} // namespace roza::NetworkWatch
