/*
 * Carries out commands or hands them to observers. Some commands act through the installed window
 * actions and stop there; the rest are posted by raw name, turned back into a command and
 * delivered on the main thread to the observers registered at that moment. The observer list, the
 * actions and the badge count have a lock each. Handlers and actions are called with none of these
 * held, so they may register, cancel or post again.
 */
#include "prefs/Command.h"

#include "base/MainActor.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <utility>
#include <vector>

namespace roza {

struct CommandObserver::Entry {
    std::function<void(Command)> handler;
    std::atomic<bool> live{true};
};

namespace {

// Indexed by the value of Command::Case, so both lists must keep the same order. A name need not
// resemble its enumerator: index 8 is `moveToTrash` with "edit-delete".
constexpr std::array<std::string_view, Command::count> rawNames = {
    "settings",    "import",      "new-board", "group-boards", "capture-area",   "capture-screen",     "capture-window",
    "paste-image", "edit-delete", "search",    "reload",       "toggle-sidebar", "toggle-inspector",   "toggle-chat",
    "zoom-in",     "zoom-out",    "zoom-fit",  "go-back",      "go-forward",     "keyboard-shortcuts", "feature-tour",
    "open",        "link",        "roadmap",   "support",      "quit",           "back-up-now",        "feedback"};

std::mutex busLock;
std::vector<std::shared_ptr<CommandObserver::Entry>>& observers() {
    static std::vector<std::shared_ptr<CommandObserver::Entry>> list;
    return list;
}

std::mutex actionsLock;
CommandActions& installedActions() {
    static CommandActions actions;
    return actions;
}
CommandActions actions() {
    std::lock_guard guard(actionsLock);
    return installedActions();
}

std::mutex badgeLock;
int badgeCount = 0;

void deliver(Command command) {
    std::vector<std::shared_ptr<CommandObserver::Entry>> current;
    {
        std::lock_guard guard(busLock);
        // The copy lets handlers change the list during delivery and keeps every entry alive; an
        // observer added meanwhile misses this command.
        current = observers();
    }
    // An observer cancelled by an earlier handler of this same post is skipped.
    for (const auto& entry : current)
        if (entry->live) entry->handler(command);
}

} // namespace

std::string_view Command::supportEmail() { return ROZA_SUPPORT_EMAIL; }

std::string_view Command::rawValue() const { return rawNames[value_]; }

std::optional<Command> Command::named(std::string_view rawName) {
    for (std::size_t i = 0; i < count; ++i)
        if (rawNames[i] == rawName) return Command(static_cast<Case>(i));
    return {};
}

const std::array<Command, Command::count>& Command::allCases() {
    static constexpr auto all = []<std::size_t... I>(std::index_sequence<I...>) {
        return std::array<Command, count>{Command(static_cast<Case>(I))...};
    }
    (std::make_index_sequence<count>());
    return all;
}

void Command::perform(Command command) {
    switch (command.value()) {
    // The cases that return early are not posted, so observers see them only when
    // `postNotification` is called with their names.
    case openApp:
        bringMainWindowForward();
        return;
    case roadmap:
    case support:
        if (auto open = actions().openAddress) open(command == roadmap ? roadmapAddress : supportAddress);
        return;
    case quit:
        if (auto quit = actions().quit) quit();
        return;
    case find:
    case importMedia:
    case saveLink:
    case feedback:
        bringMainWindowForward();
        break;
    default:
        break;
    }
    postNotification(command.rawValue());
}

void Command::postNotification(std::optional<std::string_view> commandMember) {
    if (!commandMember) return;
    auto command = named(*commandMember);
    if (!command) return;
    // Observers run on the main thread, and the poster waits for them, as it would on the main queue.
    if (MainActor::isMainThread())
        deliver(*command);
    else
        MainActor::run([&] { deliver(*command); });
}

CommandObserver Command::observe(std::function<void(Command)> handler) {
    auto entry = std::make_shared<CommandObserver::Entry>();
    entry->handler = std::move(handler);
    std::lock_guard guard(busLock);
    observers().push_back(entry);
    // The caller must keep the result, because dropping it cancels the registration at once.
    return CommandObserver(entry);
}

CommandObserver& CommandObserver::operator=(CommandObserver&& other) noexcept {
    if (this != &other) {
        // The registration held so far must end before its entry is overwritten, or its handler
        // would stay in the list with nothing left to cancel it.
        cancel();
        entry_ = std::move(other.entry_);
    }
    return *this;
}

CommandObserver::~CommandObserver() { cancel(); }

void CommandObserver::cancel() {
    if (!entry_) return;
    // A delivery under way works on its own copy of the list, so removal alone would not stop it;
    // the flag does. A handler that is already running is not waited for.
    entry_->live = false;
    {
        std::lock_guard guard(busLock);
        auto& list = observers();
        std::erase(list, entry_);
    }
    entry_.reset();
}

void installCommandActions(CommandActions installed) {
    std::lock_guard guard(actionsLock);
    installedActions() = std::move(installed);
}

CommandActions installedCommandActions() {
    std::lock_guard guard(actionsLock);
    return installedActions();
}

void bringMainWindowForward() {
    if (auto forward = actions().bringMainWindowForward) forward();
}

void bumpDockBadge(int count) {
    auto current = actions();
    if (!current.applicationIsActive || current.applicationIsActive()) return;
    std::string label;
    {
        std::lock_guard guard(badgeLock);
        // A count of 0 or less still adds 1: with the badge at 2, a count of 0 shows "3".
        badgeCount += std::max(count, 1);
        label = std::to_string(badgeCount);
    }
    if (current.showDockBadge) current.showDockBadge(label);
}

void clearDockBadge() {
    {
        std::lock_guard guard(badgeLock);
        badgeCount = 0;
    }
    if (auto show = actions().showDockBadge) show("");
}

int dockBadgeCount() {
    std::lock_guard guard(badgeLock);
    return badgeCount;
}

} // namespace roza
