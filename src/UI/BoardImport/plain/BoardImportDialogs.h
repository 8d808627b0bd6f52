#pragma once

// The two dialogs that lead into a board import started by hand: the address dialog ("Import a
// board"), which takes a pasted or typed collection address, and the name dialog ("Name the new
// board"), which checks the source on its site, offers a name and starts the import. Each is a state
// that its card reads and redraws from on `changed`; the work off the main thread (the site check, the
// start) and the slow timer go through `BoardImportTasks`, so tests run them on a clock of their own.
// Main thread only, except the `preview` and `startImport` closures, which run on the pool.

#include "boards/BoardImportCard.h"
#include "boards/BoardSources.h"

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace roza {

// How the dialogs reach off the main thread and back, and their one-shot main-queue timer.
struct BoardImportTasks {
    std::function<void(std::function<void()>)> offMain;
    std::function<void(std::function<void()>)> toMain;
    std::function<void(double seconds, std::function<void()>)> after;
};

// The one process-wide board import sound: a sound event's raw name ("board-import-start",
// "board-import-ready", "board-import-error"). Its default plays the event; replace it to silence or
// record the family.
std::function<void(const std::string&)>& boardImportSound();

// The words a failed background step shows: a board import error's own message, else the error's
// text, else `fallback`.
std::string boardImportFailureText(const std::exception_ptr& failure, std::string_view fallback);

class BoardImportURLState {
public:
    explicit BoardImportURLState(std::string text = {}) : text(std::move(text)) {}

    std::string text;
    std::function<void(const BoardSource&)> onContinue = [](const BoardSource&) {};
    std::function<void()> onCancel = [] {};

    bool canContinue() const { return BoardSource::fromText(text).has_value(); }
    // Whether the red line shows: the trimmed text is not empty and is no board address.
    bool refused() const { return BoardSource::refuses(text); }
    // Continues with the recognised source; nothing for a text that is none.
    void submit();
};

class BoardImportNameState : public std::enable_shared_from_this<BoardImportNameState> {
public:
    using Preview = std::function<std::string(const std::string& address)>;
    using StartImport = std::function<std::optional<BoardImportCard>(
        const std::string& address, const std::string& name, const std::string& libraryPath)>;

    static constexpr std::size_t kNameLimit = 120;

    static std::shared_ptr<BoardImportNameState> make(BoardSource source, std::string libraryPath, int queued,
                                                      BoardImportTasks tasks);

    const BoardSource& source() const { return source_; }
    const std::string& libraryPath() const { return libraryPath_; }
    int queued() const { return queued_; }
    const std::string& name() const { return name_; }
    bool loading() const { return loading_; }
    bool slow() const { return slow_; }
    bool ready() const { return ready_; }
    bool busy() const { return busy_; }
    const std::optional<std::string>& error() const { return error_; }
    bool edited() const { return edited_; }
    int attempt() const { return attempt_; }

    // Both may throw; a BoardImportError's text is shown as it stands.
    Preview preview = [](const std::string&) { return std::string(); };
    StartImport startImport = [](const std::string&, const std::string&, const std::string&) {
        return std::optional<BoardImportCard>();
    };
    std::function<void(const BoardImportCard&)> onStarted = [](const BoardImportCard&) {};
    std::function<void()> onCancel = [] {};
    // Told after every change of what the card shows.
    std::function<void()> changed = [] {};
    double slowAfter = 10.0;

    // One check of the source on its site; every check makes the answers of older ones stale.
    void check();
    // Starts the import when ready and not already starting.
    void start();
    // Nothing while starting; otherwise makes every running check stale and calls onCancel.
    void cancel();
    // Import items when ready, else Retry when the button is on.
    void primaryAction();
    // The field's setter: marks the name as the user's and keeps its first 120 characters.
    void setName(std::string_view text);

    struct PrimaryButton {
        std::string title;
        bool enabled = false;
        bool operator==(const PrimaryButton&) const = default;
    };
    PrimaryButton primaryButton() const;
    std::optional<std::string> statusText() const;
    std::optional<std::string> queuedText() const;

private:
    BoardImportNameState(BoardSource source, std::string libraryPath, int queued, BoardImportTasks tasks);
    void answerCheck(int number, std::optional<std::string> title, std::optional<std::string> failure);

    BoardSource source_;
    std::string libraryPath_;
    int queued_ = 0;
    BoardImportTasks tasks_;
    std::string name_;
    bool loading_ = true;
    bool slow_ = false;
    bool ready_ = false;
    bool busy_ = false;
    std::optional<std::string> error_;
    bool edited_ = false;
    int attempt_ = 0;
};

} // namespace roza
