#include "base/MainActor.h"

#include <future>
#include <vector>

namespace roza {

namespace {

struct Binding {
    std::mutex mutex;
    MainActor::Poster poster;
    std::thread::id mainThread;
    std::vector<MainActor::Work> waiting;
    // Posts handed to the poster that have not returned from it yet; unbind waits for them.
    std::size_t posting = 0;
    std::condition_variable posted;
    // Whether the era of the binding in force (or, while none is, of the next one) has ended.
    std::shared_ptr<bool> eraEnded = std::make_shared<bool>(false);
};

Binding& binding() {
    static Binding* b = new Binding; // lives as long as the process, past static destruction
    return *b;
}

// Hands `work` to the poster, or keeps it for the next bind while nothing is bound; drops it unrun
// when the era it was given for has ended (`ended`; null for work of no era).
void deliver(MainActor::Work work, const bool* ended) {
    MainActor::Poster poster;
    {
        std::lock_guard lock(binding().mutex);
        if (ended && *ended) return; // `work` goes as this returns, outside the lock
        if (!binding().poster) {
            binding().waiting.push_back(std::move(work));
            return;
        }
        poster = binding().poster;
        ++binding().posting;
    }
    // Counted out however the poster returns. It runs outside the lock: the work it drops when it
    // cannot deliver may post in turn.
    struct Done {
        MainActor::Poster& poster;
        ~Done() {
            poster = nullptr;
            std::lock_guard lock(binding().mutex);
            if (--binding().posting == 0) binding().posted.notify_all();
        }
    } done{poster};
    poster(std::move(work));
}

} // namespace

void MainActor::bind(Poster poster, std::thread::id mainThread) {
    std::vector<Work> waiting;
    {
        std::lock_guard lock(binding().mutex);
        // A binding that replaces another has an era of its own, and the other's goes on; one made
        // while none is takes up the era that the work given meanwhile is for.
        if (binding().poster) binding().eraEnded = std::make_shared<bool>(false);
        binding().poster = std::move(poster);
        binding().mainThread = mainThread;
        waiting.swap(binding().waiting);
    }
    for (auto& work : waiting) post(std::move(work));
}

void MainActor::unbind() {
    std::unique_lock lock(binding().mutex);
    if (binding().poster) {
        *binding().eraEnded = true;
        binding().eraEnded = std::make_shared<bool>(false);
    }
    binding().poster = nullptr;
    binding().mainThread = std::thread::id();
    // A thread may still be inside the poster it took before: what the poster reaches (the loop, the
    // application) must outlive that call, so the caller may destroy it once this returns.
    binding().posted.wait(lock, [] { return binding().posting == 0; });
}

bool MainActor::isBound() {
    std::lock_guard lock(binding().mutex);
    return static_cast<bool>(binding().poster);
}

void MainActor::post(Work work) { deliver(std::move(work), nullptr); }

MainActor::Era MainActor::era() {
    std::lock_guard lock(binding().mutex);
    return Era(binding().eraEnded);
}

void MainActor::postIn(const Era& era, Work work) { deliver(std::move(work), era.ended_.get()); }

void MainActor::run(const Work& work) {
    if (isMainThread()) {
        work();
        return;
    }
    std::packaged_task<void()> task(work);
    auto done = task.get_future();
    post([&task] { task(); });
    done.get();
}

bool MainActor::isMainThread() {
    std::lock_guard lock(binding().mutex);
    return binding().poster && binding().mainThread == std::this_thread::get_id();
}

MainLoop::MainLoop() {
    MainActor::bind([this](MainActor::Work work) { enqueue(std::move(work)); }, std::this_thread::get_id());
}

MainLoop::~MainLoop() { MainActor::unbind(); }

void MainLoop::enqueue(MainActor::Work work) {
    {
        std::lock_guard lock(mutex_);
        work_.push_back(std::move(work));
    }
    wake_.notify_all();
}

void MainLoop::run() {
    runUntil([] { return false; }, std::chrono::milliseconds::max());
}

void MainLoop::drain() {
    for (;;) {
        MainActor::Work work;
        {
            std::lock_guard lock(mutex_);
            if (work_.empty()) return;
            work = std::move(work_.front());
            work_.pop_front();
        }
        work();
    }
}

bool MainLoop::runUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    using Clock = std::chrono::steady_clock;
    const auto deadline =
        timeout == std::chrono::milliseconds::max() ? Clock::time_point::max() : Clock::now() + timeout;
    for (;;) {
        if (done()) return true;
        MainActor::Work work;
        {
            std::unique_lock lock(mutex_);
            if (quitting_) {
                quitting_ = false;
                return done();
            }
            if (work_.empty()) {
                if (deadline == Clock::time_point::max())
                    wake_.wait(lock);
                else if (wake_.wait_until(lock, deadline) == std::cv_status::timeout && work_.empty())
                    return done();
                continue;
            }
            work = std::move(work_.front());
            work_.pop_front();
        }
        work();
    }
}

void MainLoop::quit() {
    {
        std::lock_guard lock(mutex_);
        quitting_ = true;
    }
    wake_.notify_all();
}

} // namespace roza
