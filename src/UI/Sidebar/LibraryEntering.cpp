/*
 * Leads the user from picking a folder to a path that can be opened, or to a failure that can be
 * told. Each step takes a callback and passes an Outcome on: the folder panel, a look at the
 * folder off the main thread, the questions its contents call for, and the shared-folder check.
 * Nothing here switches the window's library; the caller does that with the path, and can then use
 * waitForReading to learn when the model has caught up. Failures travel as exception pointers
 * until showActionFailure turns them into a toast.
 */
#include "UI/Sidebar/LibraryEntering.h"

#include "kit/dialogs/Dialogs.h"
#include "kit/KitTimers.h"
#include "kit/pick/FolderPanel.h"
#include "kit/Toasts.h"
#include "library/BoardError.h"
#include "library/LibraryActionError.h"
#include "library/LibraryMove.h"
#include "library/LibraryWriteError.h"
#include "library/SharedLibrary.h"
#include "library/SyncIdentity.h"
#include "model/AppModel.h"
#include "platform/CrashLog.h"

#include <QPointer>
#include <QWidget>

#include <chrono>
#include <ctime>

namespace roza::LibraryEnter {

namespace fs = std::filesystem;

// A path with a trailing slash has an empty last component: "/a/Photos/" is first cut to
// "/a/Photos", which then gives "Photos".
std::string folderName(const fs::path& folder) {
    fs::path clean = folder;
    if (clean.filename().empty()) clean = clean.parent_path();
    return tidyBoardName(clean.filename().string());
}

namespace {

// The word is a signal, not text for the user: showActionFailure compares against it and stays
// silent, so the two must match.
std::exception_ptr cancelled() { return std::make_exception_ptr(LibraryActionError("cancelled")); }

void crashNote(std::string_view text) { CrashLog::note(text, CrashLog::url(), std::time(nullptr)); }

} // namespace

std::string openingText(const fs::path& folder) { return "Opening " + folderName(folder) + "…"; }

std::shared_ptr<OpeningNotice> openingNotice(Toasts& toasts, const fs::path& folder) {
    auto notice = std::make_shared<OpeningNotice>();
    std::weak_ptr<OpeningNotice> weak = notice;
    const std::string text = openingText(folder);
    Toasts* held = &toasts;
    // The timer holds the notice weakly, so dropping the notice also calls off the toast. The
    // toasts are held by plain pointer and must outlive the delay.
    KitTimers::after(0.4, [weak, text, held] {
        auto notice = weak.lock();
        if (!notice || notice->ended_) return;
        // The toast is set to last a minute beyond the answer wait, so a slow folder's notice
        // stays up until endOpeningNotice takes it down.
        notice->id_ = held->show(text, Toasts::Tone::info, std::nullopt, answerWait.load() + 60);
    });
    return notice;
}

void endOpeningNotice(const std::shared_ptr<OpeningNotice>& notice, Toasts& toasts) {
    if (!notice || notice->ended_) return;
    // Marks the notice even when no toast has appeared yet: work that ends after 0.2 s then shows
    // nothing at 0.4 s. A second call returns above.
    notice->ended_ = true;
    if (notice->id_) toasts.dismiss(*notice->id_);
}

namespace {

void pollReading(QPointer<AppModel> model, fs::path folder, std::chrono::steady_clock::time_point deadline,
                 std::function<void(bool)> done) {
    // True means there is nothing left to wait for, which covers a model that has gone or moved to
    // another library as well as a finished switch.
    if (!model) return done(true);
    const auto& library = model->library();
    if (!library || library->path != folder) return done(true);
    if (model->reading() && model->reading()->root() == folder) return done(true);
    // Tested after the checks above, so a reading that is there on the last poll still counts as
    // success.
    if (std::chrono::steady_clock::now() >= deadline) return done(false);
    KitTimers::after(0.05, [model, folder, deadline, done = std::move(done)]() mutable {
        pollReading(model, std::move(folder), deadline, std::move(done));
    });
}

} // namespace

// The wait is kept in seconds, so 2.5 becomes 2500 ms. A steady clock keeps the deadline right
// when the system time is changed. When the answer is already known, done runs before this
// returns.
void waitForReading(const fs::path& folder, AppModel& model, std::function<void(bool)> done) {
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(std::int64_t(answerWait.load() * 1000));
    pollReading(QPointer<AppModel>(&model), folder, deadline, std::move(done));
}

void confirmSharedFolder(const fs::path& folder, QWidget* window, Done done) {
    // The window may close while the folder is being looked at; the QPointer then reads null
    // instead of dangling.
    QPointer<QWidget> held(window);
    offMain<std::optional<std::string>>(
        folder, [folder](const std::function<bool()>&) { return SyncIdentity::otherMacName(folder); },
        [folder, held, done = std::move(done)](Answer<std::optional<std::string>> answer) mutable {
            std::optional<std::string> other;
            try {
                // A look that failed comes out here as an exception and is passed on as the
                // outcome's failure.
                other = answer.take();
            } catch (...) {
                return done({std::nullopt, std::current_exception()});
            }
            // With no other computer there is neither path nor failure. openFound takes that to
            // mean the folder itself can be opened, so a caller using this function directly has
            // to handle the empty outcome too.
            if (!other) return done({std::nullopt, nullptr});
            Dialogs::ConfirmQuestion question;
            question.title = "Open the same library?";
            question.message = *other + " also uses this folder. You'll both see the same library, and changes reach "
                                        "each other.";
            question.confirm = "Open it";
            question.cancel = "Cancel";
            Dialogs::confirm(question, held.data(), [folder, done = std::move(done)](bool confirmed) mutable {
                // Declining is a failure here, unlike in settleHolds, because an empty outcome
                // already means "go ahead".
                if (!confirmed) return done({std::nullopt, cancelled()});
                offMain<std::string>(
                    folder,
                    [folder](const std::function<bool()>& claim) {
                        // Once the caller has been told the folder did not answer, nothing is made.
                        if (!claim()) return std::string();
                        return joinSharedLibrary(folder).string();
                    },
                    [done = std::move(done)](Answer<std::string> opened) mutable {
                        try {
                            done({opened.take(), nullptr});
                        } catch (...) {
                            done({std::nullopt, std::current_exception()});
                        }
                    });
            });
        });
}

namespace {

// The shared-folder question for a library found at `folder`; its own answer, else the folder.
void openFound(const fs::path& folder, QWidget* window, Done done) {
    confirmSharedFolder(folder, window, [folder, done = std::move(done)](Outcome outcome) {
        if (outcome.failure) return done(std::move(outcome));
        done({outcome.path ? outcome.path : std::optional<std::string>(folder.string()), nullptr});
    });
}

} // namespace

void settleHolds(const fs::path& folder, const Holds& holds, QWidget* window, Done done) {
    using C = Holds::Case;
    switch (holds.kind) {
    case C::library:
        openFound(folder, window, std::move(done));
        return;
    case C::libraryInside: {
        Dialogs::ConfirmQuestion question;
        question.title = "Open “" + folderName(holds.inside) + "”?";
        question.message = "The library is in a folder inside the one you chose.";
        question.confirm = "Open library";
        question.cancel = "Cancel";
        QPointer<QWidget> held(window);
        // Copied because holds is a reference and may be gone by the time the user answers.
        const fs::path inside = holds.inside;
        Dialogs::confirm(question, window, [inside, held, done = std::move(done)](bool confirmed) mutable {
            // Declining leaves both parts empty, which callers must read as "stopped", not as an
            // error.
            if (!confirmed) return done({std::nullopt, nullptr});
            openFound(inside, held.data(), std::move(done));
        });
        return;
    }
    case C::libraries:
        // Refused without a question, as nothing here tells which library was meant.
        done({std::nullopt,
              std::make_exception_ptr(LibraryActionError("This folder holds " + std::to_string(holds.count) +
                                                         " libraries. Choose one of them."))});
        return;
    case C::empty:
        done({folder.string(), nullptr});
        return;
    case C::notLibrary: {
        Dialogs::ConfirmQuestion question;
        question.title = "This folder isn't a Roza library";
        question.message = "Roza can start a new, empty library here, but what's already in the folder won't show. "
                           "To bring its files in, use Import.";
        question.confirm = "Start a new library";
        question.cancel = "Cancel";
        Dialogs::confirm(question, window, [folder, done = std::move(done)](bool confirmed) {
            done({confirmed ? std::optional<std::string>(folder.string()) : std::nullopt, nullptr});
        });
        return;
    }
    }
}

void addLibrary(QWidget* window, Toasts& toasts, Done done) {
    QPointer<QWidget> held(window);
    Toasts* shown = &toasts;
    FolderPanel::chooseFolder(
        {"Choose a library folder", std::nullopt, {}}, window,
        [held, shown, done = std::move(done)](std::optional<std::string> chosen) mutable {
            if (!chosen) return done({std::nullopt, cancelled()});
            crashNote("add library: folder picked");
            const fs::path folder(*chosen);
            auto notice = openingNotice(*shown, folder);
            // The callback owns the notice, which keeps it alive for its timer while the look
            // runs.
            offMain<Holds>(
                folder, [folder](const std::function<bool()>&) { return holds(folder); },
                [folder, notice, held, shown, done = std::move(done)](Answer<Holds> answer) mutable {
                    // Comes before take(), so the toast goes whether the look worked or failed.
                    endOpeningNotice(notice, *shown);
                    Holds found;
                    try {
                        found = answer.take();
                    } catch (...) {
                        return done({std::nullopt, std::current_exception()});
                    }
                    crashNote("add library: folder read");
                    settleHolds(folder, found, held.data(), std::move(done));
                });
        });
}

void showActionFailure(const std::exception_ptr& failure, const std::optional<std::string>& fallback, Toasts& toasts) {
    if (!failure) return;
    std::string text = LibraryActionError::messageFor(failure);
    if (text == "cancelled") return;
    if (text == LibraryMove::kStoppedText) {
        toasts.show(text, Toasts::Tone::quiet, std::string("Got it"), 6);
        return;
    }
    // rfind with position 0 matches the start of the text alone, so the same words further in do
    // not count.
    if (text.rfind("Roza isn't allowed to use ", 0) == 0) {
        // This desktop has no privacy settings to open; the text itself says where access is granted.
        toasts.show(text, Toasts::Tone::error, std::string("Got it"), 12);
        return;
    }
    bool ours = false;
    try {
        // Throwing it again is how the type behind the pointer is learned; the text alone does not
        // tell it.
        std::rethrow_exception(failure);
    } catch (const LibraryActionError&) {
        ours = true;
    } catch (const LibraryWriteError&) {
        ours = true;
    } catch (...) {
        // Not one of the library's own refusals, whose words are the user's: the fallback's words stand.
    }
    // A filesystem error with a fallback shows the fallback, while a LibraryWriteError keeps its
    // own words. Without a fallback, the text from messageFor stands.
    if (!ours && fallback) text = *fallback;
    toasts.show(text, Toasts::Tone::error, std::string("Got it"), 6);
}

} // namespace roza::LibraryEnter
