#pragma once

// The one controller of the drop shelf: it owns the shelf's model and its panel, shows the panel
// under the pointer when a drag is shaken, keeps it up while it holds something, fades it out, and
// makes sure a hide planned earlier never hits a shelf shown again since. It gives the model the
// program's timers, sounds, toasts, thumbnails and the drop importer that sends. Main thread only.

#include "UI/Shelf/plain/ShelfModel.h"

#include <functional>
#include <memory>

namespace roza {

class ShelfPanel;

class Shelf {
public:
    // The shelf of the process, made on first use.
    static Shelf& shared();
    // Points the live drag watch's summons and drag ends at the shared shelf and queues its
    // warm-up; once at launch.
    static void install();

    ShelfModel& model() { return *model_; }
    ShelfPanel& panel();
    bool hasPanel() const { return panel_ != nullptr; }
    bool holding() const { return holding_; }
    long generation() const { return generation_; }

    // Shows the shelf under the pointer at (x, y), desktop coordinates.
    void show(double x, double y);
    // Fades the shelf out, then runs the follow-up.
    void hide(std::function<void()> then = nullptr);
    // Takes it away at once, without a fade.
    void hideNow();
    // The drag that summoned it ended: an empty shelf goes 0.8 s later.
    void dragEnded();
    // Makes and draws the panel once, invisibly, ahead of the first shake.
    void prewarm();

private:
    Shelf();
    void fadeTo(double opacity, double seconds, std::function<void()> done);

    std::unique_ptr<ShelfModel> model_;
    ShelfPanel* panel_ = nullptr;
    bool holding_ = false;
    long generation_ = 0;
    long fadeTurn_ = 0;
    std::function<void()> afterHide_;
};

} // namespace roza
