#pragma once

// The one web engine set-up that every in-app page shares: the guard proxy every request goes
// through and the named profile (in the support folder) the pages are made in. Both are made on
// first use, on the main thread, and live as long as the program.

class QWebEngineProfile;

namespace roza {

class WebGuardProxy;

namespace WebEngine {

// Starts the proxy, writes the engine's switches and makes the profile, the first time.
QWebEngineProfile& profile();
WebGuardProxy& proxy();

} // namespace WebEngine
} // namespace roza
