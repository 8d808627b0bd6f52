#pragma once

// The shake that summons the drop shelf: while the left button is held over another program, the
// pointer's horizontal swings are counted; enough turns back within 0.7 s (or Shift, when chosen)
// summon the shelf once per press. `ShakeDetector` counts one press's turns; `DragShake` is the
// pure decision of one pointer sample, which the live watch runs at 60 Hz and the checks drive with
// recorded tracks.

#include <optional>
#include <string_view>
#include <vector>

namespace roza {

class Prefs;

struct ShakeDetector {
    // A swing counts from this many points along x.
    static constexpr double smallestSwing = 24;
    // A turn older than this is forgotten (one exactly this old stays).
    static constexpr double window = 0.7;

    std::optional<double> turn; // the last turning point, then the farthest point of this swing
    int direction = 0;          // 0 before the first swing, +1 right, -1 left
    std::vector<double> reversals;
    bool fired = false;

    // Feeds a sample at x (points) and time (seconds); true exactly when this sample fires.
    bool feed(double x, double time, int needed);
};

struct DragShake {
    struct Settings {
        bool shake = true;     // shaking summons ("shakeShelf")
        bool modifier = false; // holding Shift summons ("shelfModifier")
        int needed = 5;        // turns within the window: 4 for "high" sensitivity, else 5
        friend bool operator==(const Settings&, const Settings&) = default;
    };
    enum class Action { none, summon, ended };
    // The live watch reads the pointer this many times a second while a press lasts.
    static constexpr int sampleRate = 60;

    ShakeDetector detector;
    bool active = false;
    Settings settings;

    // The settings as the preferences hold them; a missing value or one of another kind takes its
    // default.
    static Settings readSettings(const Prefs& prefs);
    // The turns a shake needs at a "shakeSensitivity" value: 4 for "high", 5 for anything else.
    static int reversalsNeeded(std::string_view sensitivity);
    // Whether the menu-bar drop is watched in a press: "menuBarDrop" and "menuBarIcon" both not off.
    static bool watchesMenuBar(const Prefs& prefs);

    // Begins watching a press with these settings.
    void start(const Settings& read);
    // One sample: the left button, Shift, the pointer's x, the time.
    Action step(bool leftDown, bool shiftDown, double x, double time);
};

} // namespace roza
