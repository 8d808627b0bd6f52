/*
 * Runs a picture as a chain of steps: step decodes a frame on a worker, hand passes it to the main
 * thread, and schedule queues the next step, by way of the clock if it is not due yet. There must
 * be one chain per player, because source_ is used without a lock. The flags, the parked step and
 * the waiting frame are shared between threads and guarded by lock_.
 */
#include "UI/Grid/FramePlayer.h"

#include "base/MainActor.h"
#include "base/SerialQueue.h"
#include "base/ThreadPool.h"
#include "platform/AnimatedPicture.h"

#include <algorithm>
#include <cmath>
#include <thread>
#include <vector>

namespace roza {

namespace {

// The workers every player decodes on, and the one clock that wakes a player's next step when it
// comes due. Several players decode at once; each player's own steps follow one another.
struct MovingPictures {
    // Half the hardware threads, kept within 2 to 4: 6 give 3, 16 give 4, and a count reported as
    // 0 gives 2.
    static unsigned threads() { return std::clamp(std::thread::hardware_concurrency() / 2, 2u, 4u); }
    ThreadPool workers{threads()};
    SerialQueue clock{"roza.moving-pictures"};

    static MovingPictures& shared() {
        static MovingPictures pictures;
        return pictures;
    }
};

void freePixels(void* pixels) { delete static_cast<std::vector<std::uint8_t>*>(pixels); }

QImage imageOf(AnimatedPicture::Frame&& frame) {
    // QImage does not copy a buffer it is given, so the pixels move to the heap and live until the
    // last copy of the image calls freePixels. A null image took no buffer, hence the release by
    // hand below.
    auto* pixels = new std::vector<std::uint8_t>(std::move(frame.pixels));
    QImage image(pixels->data(), frame.width, frame.height, frame.width * 4, QImage::Format_ARGB32_Premultiplied,
                 freePixels, pixels);
    if (image.isNull()) freePixels(pixels);
    return image;
}

} // namespace

FramePlayer::FramePlayer(std::unique_ptr<AnimatedPicture> source, Show show, Told told, double longest)
    : source_(std::move(source)), show_(std::move(show)), told_(std::move(told)), count_(source_->count()),
      loops_(source_->loops()), longest_(longest) {}

FramePlayer::~FramePlayer() = default;

double FramePlayer::frameDelay(std::optional<double> seconds) {
    if (seconds && *seconds > 0.011) return *seconds;
    return 0.1;
}

double FramePlayer::drawingLongest(int width, int height, QSize box) {
    double scale = 1;
    if (width > 0 && height > 0)
        scale = std::min(std::max(double(box.width()) / width, double(box.height()) / height), 1.0);
    return std::max(std::ceil(std::max(width, height) * scale), 1.0);
}

std::shared_ptr<FramePlayer> FramePlayer::make(const std::filesystem::path& file, Show show, QSize box, Told told) {
    return make(AnimatedPicture::open(file), std::move(show), box, 0, std::move(told));
}

std::shared_ptr<FramePlayer> FramePlayer::make(std::unique_ptr<AnimatedPicture> source, Show show, QSize box, int first,
                                               Told told) {
    if (!source || source->count() < 2) return nullptr;
    const double longest = drawingLongest(source->width(), source->height(), box);
    first = std::clamp(first, 0, source->count() - 1);
    std::shared_ptr<FramePlayer> player(new FramePlayer(std::move(source), std::move(show), std::move(told), longest));
    // The first step keeps the player alive until it has run; the later ones only look for it.
    MovingPictures::shared().workers.async([player, first] { player->step(first, 0); });
    return player;
}

void FramePlayer::stop() {
    std::lock_guard guard(lock_);
    stopped_ = true;
}

bool FramePlayer::isStopped() const {
    std::lock_guard guard(lock_);
    return stopped_;
}

bool FramePlayer::isHeld() const {
    std::lock_guard guard(lock_);
    return held_;
}

void FramePlayer::setHeld(bool held) {
    std::optional<std::pair<int, int>> parked;
    {
        std::lock_guard guard(lock_);
        held_ = held;
        // Taking the parked step out means a second release finds nothing; starting it twice would
        // leave two chains using source_ at once.
        if (!held) std::swap(parked, waiting_);
    }
    // A parked chain starts again at once; a chain still running needs nothing.
    if (parked) schedule(parked->first, parked->second, Clock::now());
}

void FramePlayer::schedule(int index, int round, Clock::time_point at) {
    std::weak_ptr<FramePlayer> weak = weak_from_this();
    auto run = [weak, index, round] {
        if (auto self = weak.lock()) self->step(index, round);
    };
    MovingPictures& pictures = MovingPictures::shared();
    // Rounded up so that a step does not run early: 0.4 ms becomes 1 ms, while a time already past
    // gives 0 or less and skips the clock.
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(at - Clock::now());
    if (wait.count() <= 0) {
        pictures.workers.async(run);
        return;
    }
    pictures.clock.asyncAfter(wait, [run] { MovingPictures::shared().workers.async(run); });
}

void FramePlayer::hand(QImage image, int index) {
    bool post = false;
    {
        std::lock_guard guard(lock_);
        // A filled handed_ means a post is already on its way and will take whatever is there. If
        // frames 3, 4 and 5 arrive before it runs, it shows 5 and passedOver_ has grown by 2.
        post = !handed_;
        if (!post) ++passedOver_;
        handed_ = std::make_pair(std::move(image), index);
    }
    if (!post) return;
    std::weak_ptr<FramePlayer> weak = weak_from_this();
    MainActor::post([weak] {
        auto self = weak.lock();
        if (!self) return;
        std::optional<std::pair<QImage, int>> frame;
        {
            std::lock_guard guard(self->lock_);
            if (self->stopped_) return;
            std::swap(frame, self->handed_);
            if (frame) self->passedOverBeforeShown_ = self->passedOver_;
        }
        if (!frame) return;
        self->shown_ = frame->second;
        // Called with lock_ released, so the callback may itself call stop or setHeld without
        // deadlocking.
        if (self->show_) self->show_(frame->first);
    });
}

void FramePlayer::tell(Step step, int index) const {
    if (told_) told_(step, index);
}

void FramePlayer::step(int index, int round) {
    bool held = false;
    {
        std::lock_guard guard(lock_);
        if (stopped_) return;
        held = held_;
        // Parked under the same lock that read held_; otherwise a release could slip in between,
        // find nothing waiting and leave the chain stopped for good.
        if (held) waiting_ = std::make_pair(index, round);
    }
    if (held) return tell(Step::parked, index);
    const Clock::time_point start = Clock::now();
    if (std::optional<AnimatedPicture::Frame> drawn = source_->frame(index, longest_)) {
        QImage image = imageOf(std::move(*drawn));
        if (!image.isNull()) {
            hand(std::move(image), index);
            tell(Step::handed, index);
        }
    }
    int next = index + 1;
    int nextRound = round;
    if (next == count_) {
        // With 10 frames and loops_ at 2, frame 9 of round 0 leads to frame 0 of round 1, and
        // frame 9 of round 1 ends the chain. A loops_ of 0 repeats without end.
        nextRound = round + 1;
        // The last frame stays shown once the file's passes are done.
        if (loops_ > 0 && nextRound >= loops_) return tell(Step::ended, index);
        next = 0;
    }
    // Decoding time counts towards the delay, so slow drawing does not slow the picture down.
    const auto delay = std::chrono::duration<double>(frameDelay(source_->delay(index)));
    // With a 0.1 s delay and 0.03 s of drawing, about 0.07 s is left to wait; drawing for 0.13 s
    // makes the next step due at once. A frame that could not be drawn still takes up its delay.
    schedule(next, nextRound, start + std::chrono::duration_cast<Clock::duration>(delay));
}

} // namespace roza
