/*
 * Runs the logic of the address and name dialogs without any widget. The name dialog goes from
 * check(), which asks the site for a title off the main thread, through answerCheck(), which makes
 * it ready, to start(), which begins the import and hands its card to onStarted. Workers get
 * copies and a weak pointer, and their answers return through toMain before a member is touched.
 * Each step writes its members first and then calls changed(), so the card redraws from a finished
 * state.
 */
#include "UI/BoardImport/plain/BoardImportDialogs.h"

#include "base/Text.h"
#include "library/BoardImportJob.h"

#include <algorithm>
#include <exception>

namespace roza {

namespace {

std::string failureText(const std::exception_ptr& failure) {
    return boardImportFailureText(failure, "Roza couldn't reach the site just now. Try again.");
}

} // namespace

// failure must hold an exception, since rethrowing a null pointer is undefined. BoardImportError
// is tried first so that its own message() is used; the fallback serves only throws that are not
// std::exception either.
std::string boardImportFailureText(const std::exception_ptr& failure, std::string_view fallback) {
    try {
        std::rethrow_exception(failure);
    } catch (const BoardImportError& error) {
        return error.message();
    } catch (const std::exception& error) {
        return error.what();
    } catch (...) {
        return std::string(fallback);
    }
}

// Returned by reference so the window can assign another function in place. Callers use it
// untested, so it must not be assigned an empty function.
std::function<void(const std::string&)>& boardImportSound() {
    // The window installs the default that plays the event; until then nothing sounds.
    static std::function<void(const std::string&)> sound = [](const std::string&) {};
    return sound;
}

// Text that names no board source does nothing and shows no error.
void BoardImportURLState::submit() {
    // The dialog may be let go while it is told: the call runs on a copy.
    if (auto source = BoardSource::fromText(text)) {
        const auto proceed = onContinue;
        proceed(*source);
    }
}

// The object must be owned by a shared_ptr: without one weak_from_this() is empty, and each answer
// to check() or start() would be dropped.
std::shared_ptr<BoardImportNameState> BoardImportNameState::make(BoardSource source, std::string libraryPath,
                                                                 int queued, BoardImportTasks tasks) {
    return std::shared_ptr<BoardImportNameState>(
        new BoardImportNameState(std::move(source), std::move(libraryPath), queued, std::move(tasks)));
}

BoardImportNameState::BoardImportNameState(BoardSource source, std::string libraryPath, int queued,
                                           BoardImportTasks tasks)
    : source_(std::move(source)), libraryPath_(std::move(libraryPath)), queued_(queued), tasks_(std::move(tasks)),
      name_(clippedCharacters(source_.suggestedName, kNameLimit)) {}

void BoardImportNameState::check() {
    // Numbers the check so late answers can be told apart. If check 1 is slow and Retry starts
    // check 2, the answer to 1 finds attempt_ at 2 and is ignored.
    const int number = ++attempt_;
    loading_ = true;
    slow_ = false;
    error_.reset();
    changed();
    std::weak_ptr<BoardImportNameState> weak = weak_from_this();
    tasks_.after(slowAfter, [weak, number] {
        auto self = weak.lock();
        // The timer is not cancelled, so it tests whether the dialog is gone, a newer check runs
        // or the answer has come.
        if (!self || self->attempt_ != number || !self->loading_) return;
        self->slow_ = true;
        self->changed();
    });
    tasks_.offMain([weak, number, preview = preview, address = source_.url, toMain = tasks_.toMain] {
        std::optional<std::string> title;
        std::optional<std::string> failure;
        try {
            title = preview(address);
        } catch (...) {
            // Turned into text on the worker, so only strings cross to the main thread.
            failure = failureText(std::current_exception());
        }
        toMain([weak, number, title = std::move(title), failure = std::move(failure)] {
            if (auto self = weak.lock()) self->answerCheck(number, title, failure);
        });
    });
}

void BoardImportNameState::answerCheck(int number, std::optional<std::string> title,
                                       std::optional<std::string> failure) {
    if (attempt_ != number) return;
    loading_ = false;
    // ready_ is not set here, so the main button reads "Retry".
    if (failure) {
        error_ = std::move(failure);
        changed();
        boardImportSound()("board-import-error");
        return;
    }
    const std::string given = trimmed(title.value_or(""));
    // The site's title replaces the suggested name only if the user hasn't typed and the title
    // isn't blank. A blank title still makes the dialog ready, with the name it had.
    if (!edited_ && !given.empty()) name_ = clippedCharacters(given, kNameLimit);
    ready_ = true;
    changed();
}

void BoardImportNameState::start() {
    if (!ready_ || busy_) return;
    const std::string board = trimmed(name_);
    // The button stays on for a blank name; the press is answered with this error and no import
    // begins.
    if (board.empty()) {
        error_ = "Give the board a name.";
        changed();
        return;
    }
    // Set before the work is handed over, so a second press stops at the test above.
    busy_ = true;
    error_.reset();
    changed();
    boardImportSound()("board-import-start");
    std::weak_ptr<BoardImportNameState> weak = weak_from_this();
    tasks_.offMain([weak, startImport = startImport, address = source_.url, board, library = libraryPath_,
                    toMain = tasks_.toMain] {
        std::optional<BoardImportCard> card;
        std::optional<std::string> failure;
        try {
            card = startImport(address, board, library);
        } catch (...) {
            failure = failureText(std::current_exception());
        }
        toMain([weak, card = std::move(card), failure = std::move(failure)] {
            auto self = weak.lock();
            if (!self) return;
            // Cleared before onStarted, because a busy state holds its sheet open and refuses
            // cancel().
            self->busy_ = false;
            if (failure) {
                self->error_ = *failure;
                self->changed();
                boardImportSound()("board-import-error");
            } else if (!card) {
                self->error_ = "Roza couldn't reach the library just now. Try again.";
                self->changed();
            } else {
                self->changed();
                self->onStarted(*card);
            }
        });
    });
}

void BoardImportNameState::cancel() {
    if (busy_) return;
    // Makes a running check and its slow timer stale.
    ++attempt_;
    const auto told = onCancel;
    told();
}

void BoardImportNameState::primaryAction() {
    if (ready_) {
        start();
        return;
    }
    // Lets a press through once a check is slow or has failed, but not during its first wait.
    if (primaryButton().enabled) check();
}

void BoardImportNameState::setName(std::string_view text) {
    // Set even when the text is unchanged or emptied; from then on a title from the site no longer
    // replaces the name.
    edited_ = true;
    name_ = clippedCharacters(text, kNameLimit);
    changed();
}

BoardImportNameState::PrimaryButton BoardImportNameState::primaryButton() const {
    if (ready_) return busy_ ? PrimaryButton{"Starting…", false} : PrimaryButton{"Import items", true};
    if (loading_ && !slow_) return {"Checking…", false};
    return {"Retry", true};
}

std::optional<std::string> BoardImportNameState::statusText() const {
    if (!loading_) return std::nullopt;
    if (slow_) return "The site is slow. Still trying…";
    if (source_.provider == "arena") return "Checking channel…";
    if (source_.provider == "cosmos") return "Checking cluster…";
    return "Checking board…";
}

std::optional<std::string> BoardImportNameState::queuedText() const {
    // With 1 this reads "1 more link is waiting.", with 3 "3 more links are waiting."; with 0
    // there is no line.
    if (queued_ < 1) return std::nullopt;
    return std::to_string(queued_) + " more " + (queued_ == 1 ? "link is" : "links are") + " waiting.";
}

} // namespace roza
