#pragma once

// The one controller of the drop shelf: it owns the shelf's model and its panel, shows the panel
// under the pointer when a drag is shaken, keeps it up while it holds something, fades it out, and
// makes sure a hide planned earlier never hits a shelf shown again since. It gives the model the
// program's timers, sounds, toasts, thumbnails and the drop importer that sends. Main thread only.

#include "UI/Shelf/plain/ShelfModel.h"
#include "UI/Shelf/plain/SpringFade.h"

#include <functional>
#include <memory>

class QScreen;

namespace roza {

class AppearanceObserver;
class ShelfPanel;

class Shelf {
public:
    // The shelf of the process, made on first use.
    static Shelf& shared();
    // Points the live drag watch's summons and drag ends at the shared shelf and queues its
    // warm-up; once at launch.
    static void install();

    // The program's own services of a shelf model: its timers, sounds, toasts, thumbnails, boards
    // and the send through the drop importer; the controller's `holding` and `hide` are not in it.
    static ShelfModel::Services services();

    ShelfModel& model() { return *model_; }
    ShelfPanel& panel();
    bool hasPanel() const { return panel_ != nullptr; }
    bool holding() const { return holding_; }
    long generation() const { return generation_; }
    // The user moved the shown panel by its handle: showing it again leaves it where it is.
    bool movedByHand() const { return movedByHand_; }
    void setMovedByHand(bool moved) { movedByHand_ = moved; }
    // How long an empty shelf stays after the drag that summoned it ended elsewhere.
    static constexpr double emptyStays = 0.8;

    // The screen whose frame holds (x, y), desktop coordinates; none when no screen does.
    static QScreen* screenForPoint(double x, double y);
    // Shows the shelf under the pointer at (x, y), desktop coordinates, on the screen for that point
    // (the main screen when none holds it).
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
    void fadeOut(double seconds, std::function<void()> done);
    void fadeIn();
    void applyAppearance();
    // Moves the panel so that its card hangs under (x, y), desktop coordinates, on that screen.
    void placeCard(double x, double y, const QScreen& screen);

    std::unique_ptr<ShelfModel> model_;
    ShelfPanel* panel_ = nullptr;
    bool holding_ = false;
    bool movedByHand_ = false;
    bool dark_ = false; // the desktop is dark, as last heard
    SpringFade springFade_;
    AppearanceObserver* appearanceWatch_ = nullptr;
    long generation_ = 0;
    long fadeTurn_ = 0;
    std::function<void()> afterHide_;
};

} // namespace roza
