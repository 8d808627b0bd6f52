#pragma once

// Looking into a library folder. A folder in a cloud service can take a long time to answer the
// first look, so looks run off the main thread and the caller waits a bounded time for them; what a
// chosen folder holds; and the checks made before a library folder is opened.

#include "base/MainActor.h"
#include "base/ThreadPool.h"

#include <atomic>
#include <chrono>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace roza {

namespace LibraryEnter {

// What a folder holds.
struct Holds {
    enum class Case { libraryInside, libraries, library, empty, notLibrary };
    Case kind = Case::empty;
    std::filesystem::path inside; // libraryInside: the one entry holding a library
    int count = 0;                // libraries: how many entries hold one

    static Holds libraryInsideAt(std::filesystem::path folder) { return {Case::libraryInside, std::move(folder), 0}; }
    static Holds librariesCounted(int count) { return {Case::libraries, {}, count}; }
    static Holds of(Case kind) { return {kind, {}, 0}; }

    bool operator==(const Holds& other) const {
        if (kind != other.kind) return false;
        if (kind == Case::libraryInside) return inside == other.inside;
        if (kind == Case::libraries) return count == other.count;
        return true;
    }
};

// The longest a look at a folder may take before it counts as not answering (seconds), and the
// call every look makes first, on the thread that looks. Only checks change them, while no look runs.
extern std::atomic<double> answerWait;
extern std::function<void(const std::filesystem::path&)> beforeLook;

// At most this many visible entries of a folder are looked into for a library.
inline constexpr std::size_t kEntriesLookedAt = 500;

// "<the cloud service, or That folder> didn't answer, so nothing changed. If macOS is asking about
// it, answer, then try again."
std::string noAnswerText(const std::filesystem::path& folder);

// What the folder holds. Blocking file work; throws LibraryActionError when the folder may not be
// listed.
Holds holds(const std::filesystem::path& folder);

// The checks before a library folder is opened (it is still there, it may be listed), then makes
// sure a library is there. Blocking file work; throws LibraryActionError or the store's errors.
void openLibraryFolder(const std::filesystem::path& folder,
                       const std::optional<std::filesystem::path>& leaving = std::nullopt);

// Moves a folder to the Trash by rename only (platform/Trash); throws Trash::Refused.
void trashFolder(const std::filesystem::path& folder);

// Moves another library's folder to the Trash, under its library line so no save is writing into
// it; `underLine` runs there first (a check holds the delete with it). Refuses, changing nothing, the
// library the window is in (the same path text or real path), a folder that is gone, one the other
// flavour has open (its LibraryWriteError), one whose line a save holds for more than a second, and
// one the Trash won't take. Blocking; throws LibraryActionError or LibraryWriteError.
void deleteLibrary(const std::string& path, const std::string& currentPath,
                   const std::function<void()>& underLine = {});

// The folders whose delete was confirmed and has not ended, process-wide. A delete marks its folder
// on the main thread at the answer, before it reads which library the window is in, and no window
// opens a marked folder (AppModel::mayOpen): so the library it refuses to delete stays the one the
// window is in until the folder has gone. The mark ends when its last copy goes. Folders are told
// apart by their standardised path, as the window tells its own library. Any thread.
using DeleteMark = std::shared_ptr<const void>;
DeleteMark markDeleting(const std::filesystem::path& folder);
bool isBeingDeleted(const std::filesystem::path& folder);

// The folders an opening is under way in, process-wide: marked on the main thread when the opening
// begins and ended once its work on the folder has finished and its landing is told. A delete of a
// folder still opening is refused (kDeleteOpeningText), so that no opening's disk work meets its move
// to the Trash. Folders are told apart as for the deletes. Any thread.
using OpeningMark = std::shared_ptr<const void>;
OpeningMark markOpening(const std::filesystem::path& folder);
bool isOpening(const std::filesystem::path& folder);

inline constexpr std::string_view kDeleteCurrentText = "Can't delete the library you're in";
inline constexpr std::string_view kDeleteMissingText = "That library's folder is missing";
inline constexpr std::string_view kDeleteSavingText = "That library is still saving. Try again in a moment.";
inline constexpr std::string_view kDeleteOpeningText = "That library is still opening. Try again in a moment.";
inline constexpr std::string_view kDeleteTrashText = "Couldn't move the library to Trash";
inline constexpr std::string_view kOpenDeletingText = "That library is being moved to Trash";

} // namespace LibraryEnter

// The outcome of work that gives a T or throws.
template <class T> class Answer {
public:
    static Answer value(T value) { return Answer(std::move(value)); }
    static Answer error(std::exception_ptr error) { return Answer(std::move(error)); }
    // The value, or the error rethrown.
    T take() {
        if (auto* error = std::get_if<std::exception_ptr>(&outcome_)) std::rethrow_exception(*error);
        return std::move(std::get<T>(outcome_));
    }
    bool failed() const { return std::holds_alternative<std::exception_ptr>(outcome_); }

private:
    explicit Answer(T value) : outcome_(std::move(value)) {}
    explicit Answer(std::exception_ptr error) : outcome_(std::move(error)) {}
    std::variant<T, std::exception_ptr> outcome_;
};

// Hands a waiting caller exactly one answer: the first of the work's and the timer's. Work that is
// about to change something claims the answer first; once it holds it the timer's answer is dropped,
// and once the timer has answered the work may change nothing.
template <class T> class OneAnswer {
public:
    using Done = std::function<void(Answer<T>)>;
    explicit OneAnswer(Done done) : done_(std::move(done)) {}

    // True when the work now holds the answer (or already did); false when the caller was answered.
    bool claim() {
        std::lock_guard guard(lock_);
        if (!done_) return claimed_;
        claimed_ = true;
        return true;
    }
    void answer(Answer<T> answer, bool fromWork) {
        Done done;
        {
            std::lock_guard guard(lock_);
            if (claimed_ && !fromWork) return;
            done = std::move(done_);
            done_ = nullptr;
        }
        if (done) done(std::move(answer));
    }

private:
    std::mutex lock_;
    Done done_;
    bool claimed_ = false;
};

// Runs `work` on the user-initiated pool and hands its answer to `done` on the main actor; when the
// work has not answered (nor claimed the answer) after LibraryEnter::answerWait seconds, `done` gets
// a LibraryActionError with the folder's no-answer text instead and the work's answer is dropped.
// The work gets its claim: a call to make before it changes anything, false when it must not.
template <class T>
void offMain(const std::filesystem::path& folder, std::function<T(const std::function<bool()>& claim)> work,
             std::function<void(Answer<T>)> done);

namespace detail {
void afterAnswerWait(std::function<void()> fire);
std::exception_ptr noAnswerError(const std::filesystem::path& folder);
} // namespace detail

template <class T>
void offMain(const std::filesystem::path& folder, std::function<T(const std::function<bool()>& claim)> work,
             std::function<void(Answer<T>)> done) {
    auto one = std::make_shared<OneAnswer<T>>([done = std::move(done)](Answer<T> answer) mutable {
        MainActor::post([done = std::move(done), answer = std::move(answer)]() mutable { done(std::move(answer)); });
    });
    ThreadPool::userInitiated().async([one, work = std::move(work)] {
        std::function<bool()> claim = [one] { return one->claim(); };
        try {
            one->answer(Answer<T>::value(work(claim)), true);
        } catch (...) {
            one->answer(Answer<T>::error(std::current_exception()), true);
        }
    });
    detail::afterAnswerWait([one, folder] { one->answer(Answer<T>::error(detail::noAnswerError(folder)), false); });
}

} // namespace roza
