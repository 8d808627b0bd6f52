#pragma once

// The "drop-live" snapshot run: tries the real "Drop here" target with the user's own preferences.
// Two seconds after the start it feeds the real drag watch one pointer position at the centre of
// the main screen, as if a drag were under way there; 1.5 s later it prints how the target answered
// (one "[drop-live]" line), writes a picture of the screen where the drop window hangs under the
// tray icon's anchor, and ends the program.

#include "UI/Shelf/plain/DropLiveReport.h"

#include <QString>

namespace roza {
class NotchCenter;
}

namespace roza::DropStyleShots {

void startLive(const QString& path);
// The line's preference facts, read through the centre's own preferences: the running store.
DropLiveReport::Facts liveFacts(NotchCenter& center);

} // namespace roza::DropStyleShots
