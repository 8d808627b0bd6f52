#pragma once

// The Sounds card's volume: every step of the slider sets the live level at once, while the
// preference is written 0.4 s after the last step, with one droplet cue heard at the new level. A
// step back to the stored level within the pause writes nothing and plays nothing. A save still
// pending when the card goes (the pane is rebuilt as the tab changes) outlives it and runs at the
// pause's end: its hooks must not reach into the card.

#include "base/JSONValue.h"

#include <functional>
#include <memory>

namespace roza {

class SoundLevelSave {
public:
    static constexpr double pauseSeconds = 0.4;

    struct Hooks {
        std::function<void(double level)> setLive; // the shared sounds' level, at once
        std::function<bool()> soundsOn;            // "interfaceSounds" as shown
        std::function<void()> playDroplet;         // the cue at volume 1.0
        std::function<void(double level)> store;   // "interfaceSoundLevel" through the settings model
        std::function<void(double seconds, std::function<void()> work)> after;
    };

    explicit SoundLevelSave(Hooks hooks);

    // A stored value as the card shows it: whole numbers and fractions clamped to 0 … 1; 0.78 for
    // anything else (absent, a text, not finite).
    static double shownLevel(const JSONValue& stored);
    static double clamped(double level);

    // The card comes on screen with the stored level: nothing is written.
    void load(double stored);
    // The slider moved to `level`.
    void changed(double level);

    double level() const { return core_->level; }
    double committed() const { return core_->committed; }
    bool pending() const { return core_->pending != 0; }

private:
    // What a pending save needs: held by the save's timer as well as by the card.
    struct Core {
        Hooks hooks;
        double level = 0.78;
        double committed = 0.78;
        int pending = 0; // the ticket of the save that may still run; 0 when none
        int tickets = 0;
    };
    static void saveLater(Core& core, double level, int ticket);

    std::shared_ptr<Core> core_;
};

} // namespace roza
