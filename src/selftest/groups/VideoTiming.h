#pragma once

// The "video-timing" run's rules that need no film: how its variables read, its report lines and
// the words that say what a save left in a library.

#include "library/LibraryItem.h"
#include "selftest/SelfTest.h"
#include "UI/Drag/DropImporter.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace roza::SelfTest::VideoTiming {

// The folders a kept library may be made in: the program's temporary folder and the system's.
std::vector<std::filesystem::path> keepFolders();
// Where ROZA_VIDEO_KEEP may make the kept library, whatever stands there being removed first: the
// path with "." and ".." taken out and symbolic links followed, only when it lies strictly inside
// one of `folders`; nothing for any other value (a relative path, a folder itself, one that climbs
// out).
std::optional<std::filesystem::path> keptLibraryPath(std::string_view value,
                                                     const std::vector<std::filesystem::path>& folders);

// The time limit of every timed save: ROZA_VIDEO_WAIT when its whole text is one number (no blank
// before or after it) that is finite and fits whole seconds, else 120 s.
double waitLimit(const std::optional<std::string>& text);
// "not saved after <whole seconds of the limit> s".
std::string timeoutWords(double limit);

// "[video-timing]   <label>: <ms rounded> ms · <words>".
std::string videoLineText(std::string_view label, double milliseconds, std::string_view words);

// What a save left in the library at `root`, from the first saved item: its kind and format, size,
// shape, thumbnail, conversion state and, for a video not waiting to convert, whether it plays.
std::string outcomeWords(const DropOutcome& outcome, const std::filesystem::path& root);
// "plays (<length> s)", "the Mac can't play it" or "the Mac can't open it".
std::string playWords(const std::filesystem::path& file);
// "saved as a link · "<title>" · " and its cover's size or "no cover picture".
std::string linkWords(const LibraryItem& item, const std::filesystem::path& root);

inline double elapsedMilliseconds(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// The outcome of a timed save: not finished in time (`finished` false), or finished with the
// action's result, which is nothing when it threw or saved nothing. Either way the save is over when
// the wait returns, so nothing writes its library any more.
template <class Result> struct Timed {
    bool finished = false;
    std::optional<Result> result;
    double milliseconds = 0;
};

// A save running on a thread of its own from the moment it is made.
template <class Result> class RunningSave {
public:
    explicit RunningSave(std::function<std::optional<Result>()> action)
        : box_(std::make_shared<Box>()), start_(std::chrono::steady_clock::now()) {
        std::thread([box = box_, action = std::move(action)] {
            std::optional<Result> result;
            try {
                result = action();
            } catch (...) {
                // A save that throws saved nothing: the run's line says so.
            }
            {
                std::lock_guard guard(box->lock);
                box->result = std::move(result);
                box->finished = true;
            }
            box->done.notify_all();
        }).detach();
    }

    // Waits for the save up to the limit. A save still running then counts as not finished, and is
    // waited for to its end all the same, so that its time covers the whole save and its library is
    // removed only once nothing writes it. Nothing needs stopping meanwhile: the saves draw their
    // thumbnails and read their videos in this process, with no helper process of their own. The
    // time is counted from the save's start.
    Timed<Result> wait(double limit) {
        // The clock counts nanoseconds in 64 bits; a bound of 30 years waits as if for ever.
        constexpr double kForever = 1e9;
        const auto finished = [&] { return box_->finished; };
        Timed<Result> timed;
        std::unique_lock guard(box_->lock);
        if (box_->done.wait_for(guard, std::chrono::duration<double>(std::clamp(limit, 0.0, kForever)), finished)) {
            timed.finished = true;
            timed.result = std::move(box_->result);
        } else {
            box_->done.wait_for(guard, std::chrono::duration<double>(kForever), finished);
        }
        timed.milliseconds = elapsedMilliseconds(start_);
        return timed;
    }

private:
    struct Box {
        std::mutex lock;
        std::condition_variable done;
        bool finished = false;
        std::optional<Result> result;
    };
    std::shared_ptr<Box> box_;
    std::chrono::steady_clock::time_point start_;
};

// Runs the action on a thread of its own and waits for it as RunningSave::wait does.
template <class Result> Timed<Result> timedSave(std::function<std::optional<Result>()> action, double limit) {
    return RunningSave<Result>(std::move(action)).wait(limit);
}

} // namespace roza::SelfTest::VideoTiming
