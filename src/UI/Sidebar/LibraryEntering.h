#pragma once

// The window half of entering a library: the add-a-library conversation (the folder panel, a look at
// what the folder holds off the main thread, and the questions it leads to), the question before a
// library another computer uses is opened, the opening notice a slow folder shows, the wait for the
// window's reading of a library it switched to, and the one way a library action's failure is told.
// Main thread; every answer arrives once, on the main thread.

#include "library/LibraryEnter.h"

#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class QWidget;

namespace roza {

class AppModel;
class Toasts;

namespace LibraryEnter {

// The path to open, nothing when the user stopped without a failure, or the failure.
struct Outcome {
    std::optional<std::string> path;
    std::exception_ptr failure;
};
using Done = std::function<void(Outcome)>;

// Asks for a folder ("Choose a library folder") and settles what it holds: a library is opened (after
// the shared-folder question), the one library inside it offered, several refused, an empty folder
// taken, and a folder of other files offered as a new library.
void addLibrary(QWidget* window, Toasts& toasts, Done done);
// Acts on what a chosen folder holds, as addLibrary does after its look.
void settleHolds(const std::filesystem::path& folder, const Holds& holds, QWidget* window, Done done);
// When another computer uses the library folder: "Open the same library?"; declined is "cancelled".
// Confirmed (or with no other computer), the folder to open.
void confirmSharedFolder(const std::filesystem::path& folder, QWidget* window, Done done);

// The info toast "Opening <folder>…" shown when the work is still running 0.4 s from now; end it
// when the work ends (it takes the toast down when it showed).
class OpeningNotice {
public:
    bool shown() const { return id_.has_value(); }

private:
    friend std::shared_ptr<OpeningNotice> openingNotice(Toasts& toasts, const std::filesystem::path& folder);
    friend void endOpeningNotice(const std::shared_ptr<OpeningNotice>& notice, Toasts& toasts);
    bool ended_ = false;
    std::optional<std::string> id_;
};
std::shared_ptr<OpeningNotice> openingNotice(Toasts& toasts, const std::filesystem::path& folder);
void endOpeningNotice(const std::shared_ptr<OpeningNotice>& notice, Toasts& toasts);
// A folder's name as the notices and questions say it: its last component, tidied as library names are.
std::string folderName(const std::filesystem::path& folder);
// "Opening <folder name>…".
std::string openingText(const std::filesystem::path& folder);

// True once the model reads the library at the folder, or has moved to no library or another one;
// false when answerWait passes first.
void waitForReading(const std::filesystem::path& folder, AppModel& model, std::function<void(bool)> done);

// Tells a failed library action: nothing for "cancelled", a quiet "Stopped. Nothing moved.", the
// permission text for 12 s, else an error toast with the failure's text (for a failure that is not
// one of the library's own, the fallback when given).
void showActionFailure(const std::exception_ptr& failure, const std::optional<std::string>& fallback, Toasts& toasts);

} // namespace LibraryEnter

} // namespace roza
