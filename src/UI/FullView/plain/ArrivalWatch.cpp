/*
 * Runs a watch as a chain of callbacks: begin notes the time, next sets a timer, look reads the
 * file's state off the main thread, and its follow-up either ends the chain or calls next again.
 * Each pending callback holds a shared pointer to the watch, which keeps it alive between steps.
 * The canvas is asked again at each step because it can move on while a timer or a read is
 * pending.
 */
#include "UI/FullView/plain/ArrivalWatch.h"

#include "base/Clock.h"
#include "base/MainActor.h"
#include "base/MainTimer.h"
#include "base/ThreadPool.h"

#include <chrono>
#include <cmath>

namespace roza {

ArrivalWatch::Hooks ArrivalWatch::systemHooks() {
    Hooks hooks;
    hooks.now = [] { return monotonicSeconds(); };
    hooks.after = [](double seconds, std::function<void()> work) {
        MainTimer::after(std::chrono::milliseconds(std::lround(seconds * 1000)), std::move(work));
    };
    hooks.offMain = [](std::function<void()> work, std::function<void()> then) {
        ThreadPool::utility().async([work = std::move(work), then = std::move(then)]() mutable {
            work();
            MainActor::post(std::move(then));
        });
    };
    return hooks;
}

ArrivalWatch::ArrivalWatch(FileHere::State state, std::string path, Hooks hooks)
    : state_(state), path_(std::move(path)), hooks_(std::move(hooks)) {}

std::shared_ptr<ArrivalWatch> ArrivalWatch::start(FileHere::State state, std::string path, Hooks hooks) {
    // The shared pointer must exist before begin runs, because next calls shared_from_this.
    std::shared_ptr<ArrivalWatch> watch(new ArrivalWatch(state, std::move(path), std::move(hooks)));
    if (state == FileHere::State::inCloud) {
        // One request a watch: the pretend mode takes it when on, else the system is asked.
        watch->hooks_.offMain(
            [path = watch->path_] {
                if (FileHere::Pretending::shared()->fetch(path)) return;
                try {
                    if (FileHere::download) FileHere::download(path);
                } catch (...) {
                    // A failed request shows as a file that does not arrive.
                }
            },
            [watch] { watch->begin(); });
    } else {
        watch->begin();
    }
    return watch;
}

void ArrivalWatch::begin() {
    // For a cloud file this runs after the request has returned, so the time the request took does
    // not count towards giving up.
    start_ = hooks_.now();
    next();
}

void ArrivalWatch::next() {
    if (!hooks_.current()) {
        ended_ = true;
        return;
    }
    hooks_.after(checkSeconds, [self = shared_from_this()] { self->look(); });
}

void ArrivalWatch::look() {
    if (!hooks_.current()) {
        ended_ = true;
        return;
    }
    auto here = std::make_shared<bool>(false);
    // The worker gets copies of the path and the state function and answers through the shared
    // flag, so it does not touch the watch's members.
    hooks_.offMain([here, path = path_, state = hooks_.state] { *here = state(path) == FileHere::State::here; },
                   [self = shared_from_this(), here] {
                       if (!self->hooks_.current()) {
                           self->ended_ = true;
                           return;
                       }
                       if (*here) {
                           self->ended_ = true;
                           self->hooks_.arrived();
                           return;
                       }
                       // Arrival is tested first, so a file found by a look later than 60 seconds
                       // still counts. An absent file has no time limit.
                       if (self->state_ == FileHere::State::inCloud &&
                           self->hooks_.now() - self->start_ > giveUpSeconds) {
                           self->ended_ = true;
                           self->hooks_.gaveUp();
                           return;
                       }
                       self->next();
                   });
}

} // namespace roza
