#pragma once

// What the window checks share. Their scripts are coroutines on the main thread: a check is one
// `CheckTask<>` started with `startCheck`; its scenes are tasks of their own that it awaits for
// their answers; `pauseFor` gives the event loop back for a while, so the window lays out, animates,
// saves and re-reads between the steps; `waitUntil` is the checks' bounded wait. A task starts when
// it is awaited (or started) and runs on the main thread only. Arguments are taken by value: a
// suspended task keeps no reference into its caller. GCC 12 destroys the temporaries of a full
// expression that holds a `co_await` more than once, so a task is always made into a named local
// first and awaited as `co_await std::move(task)`; only a `pauseFor` is awaited in place. `StepLog` is a check's tally
// of judged steps and its lines on standard output.

#include "desktop/RunEnd.h"

#include <QCoreApplication>
#include <QPointF>
#include <QString>
#include <QTimer>

#include <cmath>
#include <coroutine>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class QAction;
class QMainWindow;
class QWidget;

namespace roza::Checks {

template <class T = void> class CheckTask;

namespace detail {

struct PromiseBase {
    std::coroutine_handle<> continuation;
    bool detached = false;

    struct FinalAwaiter {
        bool await_ready() const noexcept { return false; }
        template <class Promise> std::coroutine_handle<> await_suspend(std::coroutine_handle<Promise> done) noexcept {
            PromiseBase& promise = done.promise();
            if (promise.continuation) return promise.continuation;
            // A started check owns itself and goes once it has run to its end.
            if (promise.detached) done.destroy();
            return std::noop_coroutine();
        }
        void await_resume() const noexcept {}
    };

    std::suspend_always initial_suspend() const noexcept { return {}; }
    FinalAwaiter final_suspend() const noexcept { return {}; }
    // A check throws nothing; a fault inside one is a fault of the program.
    void unhandled_exception() const noexcept { std::terminate(); }
};

template <class T> struct Promise : PromiseBase {
    std::optional<T> value;
    CheckTask<T> get_return_object();
    template <class U> void return_value(U&& answer) { value.emplace(std::forward<U>(answer)); }
};

template <> struct Promise<void> : PromiseBase {
    CheckTask<void> get_return_object();
    void return_void() const noexcept {}
};

} // namespace detail

template <class T> class CheckTask {
public:
    using promise_type = detail::Promise<T>;
    using Handle = std::coroutine_handle<promise_type>;

    explicit CheckTask(Handle handle) : handle_(handle) {}
    CheckTask(CheckTask&& other) noexcept : handle_(std::exchange(other.handle_, {})) {}
    CheckTask(const CheckTask&) = delete;
    CheckTask& operator=(const CheckTask&) = delete;
    CheckTask& operator=(CheckTask&&) = delete;
    ~CheckTask() {
        if (handle_) handle_.destroy();
    }

    // Awaiting a task runs it and resumes the awaiting one with its answer once it has ended.
    auto operator co_await() && noexcept {
        struct Awaiter {
            Handle handle;
            bool await_ready() const noexcept { return false; }
            std::coroutine_handle<> await_suspend(std::coroutine_handle<> awaiting) noexcept {
                handle.promise().continuation = awaiting;
                return handle;
            }
            T await_resume() {
                if constexpr (!std::is_void_v<T>) return std::move(*handle.promise().value);
            }
        };
        return Awaiter{handle_};
    }

    // Runs the task to its first pause and lets it own itself from then on.
    friend void startCheck(CheckTask<void> task);

private:
    Handle handle_;
};

namespace detail {
template <class T> CheckTask<T> Promise<T>::get_return_object() {
    return CheckTask<T>(std::coroutine_handle<Promise<T>>::from_promise(*this));
}
inline CheckTask<void> Promise<void>::get_return_object() {
    return CheckTask<void>(std::coroutine_handle<Promise<void>>::from_promise(*this));
}
} // namespace detail

inline void startCheck(CheckTask<void> task) {
    auto handle = std::exchange(task.handle_, {});
    handle.promise().detached = true;
    handle.resume();
}

// Gives the event loop back for `seconds` (a timer on the application; 0 lets queued events run).
struct Pause {
    double seconds;
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> waiting) const {
        QTimer::singleShot(int(std::lround(seconds * 1000)), QCoreApplication::instance(),
                           [waiting] { waiting.resume(); });
    }
    void await_resume() const noexcept {}
};
inline Pause pauseFor(double seconds) { return Pause{seconds}; }

// Up to `polls` tests of `condition`, pausing `seconds` after each one that fails; true once it
// holds, false when the last poll still found it false.
inline CheckTask<bool> waitUntil(int polls, double seconds, std::function<bool()> condition) {
    for (int poll = 0; poll < polls; ++poll) {
        if (condition()) co_return true;
        co_await pauseFor(seconds);
    }
    co_return condition();
}

// The middle of a sidebar board row in the window's coordinates, from the frame the row reported in
// the snapshot run; none when it reported none or the window has no content.
std::optional<QPointF> boardRowPoint(const std::string& board, QWidget* window);

// The row titled `row` of the window's menu bar's menu titled `menu`; none when there is no such row.
QAction* menuRow(QMainWindow* window, const QString& menu, const QString& row);

// One check's judged steps under its tag ("[grid-drag]"): a line each, "✓" or "✗" and the label;
// the plain lines in between; and the summary "<passes> of <steps> steps work", after which the
// application is asked to quit (the summary is the verdict, not the exit status).
class StepLog {
public:
    explicit StepLog(std::string tag) : tag_(std::move(tag)) {}

    void note(const std::string& label, bool passed) {
        if (passed)
            ++passes_;
        else
            failures_.push_back(label);
        line(std::string(passed ? "\u2713 " : "\u2717 ") + label);
    }
    void line(const std::string& text) const { RunEnd::say(tag_ + " " + text); }
    void finish() const {
        line(summary(passes_, passes_ + std::int64_t(failures_.size())));
        RunEnd::quitSoon();
    }
    // "<passes> of <steps> steps work".
    static std::string summary(std::int64_t passes, std::int64_t steps) {
        return std::to_string(passes) + " of " + std::to_string(steps) + " steps work";
    }
    std::int64_t passes() const { return passes_; }
    const std::vector<std::string>& failures() const { return failures_; }

private:
    std::string tag_;
    std::int64_t passes_ = 0;
    std::vector<std::string> failures_;
};

} // namespace roza::Checks
