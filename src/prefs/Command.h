#pragma once

// The program's one command bus. Every action that can be started from outside the view that owns
// it is a Command; performing one either acts at once (bring the window forward, open one of the
// maker's pages, quit) or posts it as the in-process notification "RozaCommand", which every
// observer receives, each acting only on the commands it owns.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace roza {

class CommandObserver;

class Command {
public:
    enum Case : std::uint8_t {
        settings,
        importMedia,
        newBoard,
        groupBoards,
        captureArea,
        captureScreen,
        captureWindow,
        pasteImage,
        moveToTrash,
        find,
        reload,
        toggleSidebar,
        toggleInspector,
        toggleChat,
        zoomIn,
        zoomOut,
        zoomFit,
        goBack,
        goForward,
        keyboardShortcuts,
        featureTour,
        openApp,
        saveLink,
        roadmap,
        support,
        quit,
        backUpNow,
        feedback,
    };
    static constexpr std::size_t count = 28;

    constexpr Command(Case value) : value_(value) {}
    constexpr Case value() const { return value_; }
    constexpr bool operator==(const Command&) const = default;

    // The command's raw name, the text the notification and the menus carry ("new-board").
    std::string_view rawValue() const;
    // The command with that raw name, or nothing.
    static std::optional<Command> named(std::string_view rawName);
    static const std::array<Command, count>& allCases();

    // Performs the command. Called on the main thread.
    static void perform(Command command);
    // Calls `handler` on the main thread with every command posted from now on, until the returned
    // observer is cancelled or destroyed.
    static CommandObserver observe(std::function<void(Command)> handler);

    // The notification's name and the key of its one user-info member.
    static constexpr std::string_view notificationName = "RozaCommand";
    static constexpr std::string_view commandKey = "command";
    // Posts the notification with `commandMember` as its "command" member when it is a text (nothing
    // for a notification without one). Observers get the command it names; a text that names none,
    // or no text, reaches no observer. Returns once every observer has run.
    static void postNotification(std::optional<std::string_view> commandMember);

    // The maker's pages that `roadmap` and `support` open.
    static constexpr std::string_view roadmapAddress = "https://gantrelle.com/roza/roadmap";
    static constexpr std::string_view supportAddress = "https://gantrelle.com/roza/support";
    // The maker's e-mail address that feedback with pictures goes to (the build's setting).
    static std::string_view supportEmail();
    // The maker's terms, privacy and home pages, linked from the welcome.
    static constexpr std::string_view termsAddress = "https://gantrelle.com/roza/terms";
    static constexpr std::string_view privacyAddress = "https://gantrelle.com/roza/privacy";
    static constexpr std::string_view makerAddress = "https://gantrelle.com";

private:
    Case value_;
};

// Keeps one observer of the command notification registered for as long as it lives.
class CommandObserver {
public:
    CommandObserver() = default;
    CommandObserver(CommandObserver&&) noexcept = default;
    CommandObserver& operator=(CommandObserver&& other) noexcept;
    ~CommandObserver();

    // Stops the observer; a command posted afterwards does not reach it.
    void cancel();
    bool isActive() const { return entry_ != nullptr; }

    struct Entry;

private:
    friend class Command;
    explicit CommandObserver(std::shared_ptr<Entry> entry) : entry_(std::move(entry)) {}
    std::shared_ptr<Entry> entry_;
};

// What performing a command does in the window system, which the window layer installs at launch.
// A missing action does nothing (as before the main window exists).
struct CommandActions {
    // De-miniaturises the main window and brings it to the front (in a background snapshot run
    // without activating the application).
    std::function<void()> bringMainWindowForward;
    std::function<void(std::string_view address)> openAddress;
    std::function<void()> quit;
    // Whether the application is the active one, and how to show the dock badge (empty: none).
    std::function<bool()> applicationIsActive;
    std::function<void(std::string_view label)> showDockBadge;
};
void installCommandActions(CommandActions actions);
// The actions installed now, for a harness that wraps them.
CommandActions installedCommandActions();

// Brings the main window forward when there is one.
void bringMainWindowForward();

// While the application is inactive, adds `count` (at least 1) to the dock badge and shows it; while
// it is active, does nothing.
void bumpDockBadge(int count);
// Sets the dock badge to 0 and removes it; the application does so whenever it becomes active.
void clearDockBadge();
int dockBadgeCount();

} // namespace roza
