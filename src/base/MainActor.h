#pragma once

// The main actor: work that must run on the program's main thread. The application binds it to the
// window system's event loop; plain tests bind it to a MainLoop of their own.

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace roza {

class MainActor {
public:
    using Work = std::function<void()>;
    using Poster = std::function<void(Work)>;

    // Makes `poster` the way work reaches the main thread, and `mainThread` that thread.
    static void bind(Poster poster, std::thread::id mainThread);
    // Takes the poster away, once every post already inside it has returned: what it posted to may
    // then go. Work posted after it waits for the next bind.
    static void unbind();
    static bool isBound();

    // Queues `work` to run on the main thread; never runs it inline. Work posted while nothing is
    // bound waits and is handed over when something binds.
    static void post(Work work);

    // The binding that work given now is for: the one in force, or the next one while none is. It
    // ends when it is unbound; a binding that another replaces goes on (the Qt loop's, under a test's
    // own MainLoop).
    class Era {
    private:
        friend class MainActor;
        explicit Era(std::shared_ptr<bool> ended) : ended_(std::move(ended)) {}
        std::shared_ptr<bool> ended_; // read and written under the binding's lock
    };
    static Era era();
    // Posts `work` as post() does while `era` lasts, and drops it unrun once it has ended: work given
    // for a plain test's loop and delayed past its end must not run on the next test's, where what it
    // captured is gone.
    static void postIn(const Era& era, Work work);

    // Runs `work` on the main thread and waits for it; on the main thread itself it runs at once.
    // Rethrows what the work threw.
    static void run(const Work& work);

    static bool isMainThread();
};

// A plain run loop for code that has no window system: it binds the main actor to the thread that
// makes it and runs posted work when asked to.
class MainLoop {
public:
    MainLoop();
    // Unbinds the main actor, ending its era: the work posted to the loop and not run yet goes unrun,
    // and so does the work given for it that waits on the main timer.
    ~MainLoop();
    MainLoop(const MainLoop&) = delete;
    MainLoop& operator=(const MainLoop&) = delete;

    // Runs posted work until quit() is called.
    void run();
    // Runs the work posted so far (and what it posts in turn) until the queue is empty.
    void drain();
    // Runs posted work until `done` holds or `timeout` passes; returns whether `done` held.
    bool runUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout);
    void quit();

private:
    void enqueue(MainActor::Work work);

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<MainActor::Work> work_;
    bool quitting_ = false;
};

} // namespace roza
