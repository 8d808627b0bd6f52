#pragma once

// The one web engine set-up that every in-app page shares: the guard proxy every request goes
// through, the engine's module and the stored profile's folders (in the support folder). The
// engine is loaded on first use, on the main thread, and lives as long as the program; a run that
// never shows a page never loads it, nor the drawing stack it needs. The proxy and the engine's
// switches come first, at the program's start.

#include "webengine/WebEngineModule.h"

#include <QString>

namespace roza {

class WebGuardProxy;

namespace WebEngine {

// Has the guard proxy listen and writes the engine's switches (with its port) into the environment:
// called at the program's start (and a test program's), before any other thread runs, since a change
// of the environment while other threads read it can crash them. Starts no thread and loads nothing.
void prepareAtStart();
// Loads the engine the first time, and starts the proxy's workers. Null when the module cannot be
// loaded (said once on standard error): no page can be made then.
webengine::Engine* engine();
// The engine when it has been loaded, without loading it.
webengine::Engine* loadedEngine();
WebGuardProxy& proxy();
// The engine's module file that a first page loads: beside the program (a build), where an installed
// program's is, or in the build folder (the tests); empty when none is there.
QString moduleFile();
// The options of a page in the stored profile that every in-app page shares.
webengine::PageOptions storedPage();

} // namespace WebEngine
} // namespace roza
