#pragma once

// Plays the frames of one animated picture into a callback, at the file's own frame timing and loop
// count, each frame drawn no larger than the place it is shown in. Frames are decoded one at a time
// on the shared "roza.moving-pictures" workers and not kept, so a player costs one drawn frame (and
// at most one more waiting for the main thread) whatever the file's length. Each player's steps run
// in order, one at a time: every step schedules the next, and a held player parks its next step
// instead of scheduling it.
//
// The holder makes a player when the picture should move, holds it to freeze it, and stops it and
// lets it go when the card leaves the screen or is reused. The first step keeps the player alive;
// later steps hold it weakly, so a player nobody holds ends at its next step.

#include <QImage>
#include <QSize>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace roza {

class AnimatedPicture;

class FramePlayer final : public std::enable_shared_from_this<FramePlayer> {
public:
    using Show = std::function<void(const QImage&)>;
    using Clock = std::chrono::steady_clock;
    // What a step of the player did, told on the player's worker as it happens, for a holder that
    // follows the picture: a frame handed over to the main thread (its `show` follows there), a step
    // that came due while the player is held and waits for the release, or the end of the file's
    // passes, after the hand-over of the frame that stays. The player's next step waits for it.
    enum class Step { handed, parked, ended };
    using Told = std::function<void(Step step, int index)>;

    // A player for the file, drawing to cover a box of `box` pixels; `show` runs on the main thread.
    // None when the file does not open as an animated picture or holds fewer than 2 frames.
    static std::shared_ptr<FramePlayer> make(const std::filesystem::path& file, Show show, QSize box, Told told = {});
    // A player for frames already opened, its first step at frame `first` (the frames before it are
    // decoded, not shown). None when the source holds fewer than 2 frames.
    static std::shared_ptr<FramePlayer> make(std::unique_ptr<AnimatedPicture> source, Show show, QSize box,
                                             int first = 0, Told told = {});

    ~FramePlayer();
    FramePlayer(const FramePlayer&) = delete;
    FramePlayer& operator=(const FramePlayer&) = delete;

    // No further frame is shown, not even one already on its way, and no further step is scheduled.
    void stop();
    // Holding freezes the picture on its current frame (the next step that comes due waits);
    // releasing shows that waiting frame at once and carries on. Any thread.
    void setHeld(bool held);
    bool isHeld() const;
    bool isStopped() const;

    int count() const { return count_; }
    // The index of the frame shown last; -1 before the first. Main thread.
    int shown() const { return shown_; }
    // How many frames, handed to the main thread before the one shown last, a newer frame took the
    // place of before the main thread took them (none while it keeps up). Main thread.
    int passedOver() const { return passedOverBeforeShown_; }
    int loops() const { return loops_; }
    double longest() const { return longest_; }

    // How long frame `index` stays: the file's delay when it is above 0.011 s, else 0.1 s.
    static double frameDelay(std::optional<double> seconds);
    // The longest side frames are drawn at: large enough to cover the box, never larger than the file.
    static double drawingLongest(int width, int height, QSize box);

private:
    FramePlayer(std::unique_ptr<AnimatedPicture> source, Show show, Told told, double longest);

    void schedule(int index, int round, Clock::time_point at);
    // Hands a drawn frame to the main thread. One frame waits there at a time: a newer one takes
    // its place, so a busy main thread holds no pile of frames.
    void hand(QImage image, int index);
    void step(int index, int round);
    void tell(Step step, int index) const;

    std::unique_ptr<AnimatedPicture> source_; // touched only by the steps, which run one at a time
    Show show_;
    Told told_; // called by the steps only
    int count_ = 0;
    int loops_ = 0;
    double longest_ = 1;
    int shown_ = -1;                // main thread only
    int passedOverBeforeShown_ = 0; // main thread only

    mutable std::mutex lock_;
    bool stopped_ = false;
    bool held_ = false;
    std::optional<std::pair<int, int>> waiting_;   // (index, round) of the step parked while held
    std::optional<std::pair<QImage, int>> handed_; // the frame (and its index) waiting for the main thread
    int passedOver_ = 0;                           // frames a newer one took the place of in handed_
};

} // namespace roza
