/*
 * Checks the path of a command from its raw name or enum value to its effect. Some commands call
 * the installed window actions directly, others are posted to the observers, and some do both,
 * with the window brought forward first. Observers run on the main thread and stop hearing
 * commands once their handle is cancelled or destroyed. The dock badge uses the same installed
 * actions, so Recorder stands in for the window system in both tests.
 */
#include "prefs/Command.h"
#include "base/MainActor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>

using namespace roza;

namespace {

// Records what performing commands does in the window system.
struct Recorder {
    std::vector<std::string> events;
    bool active = false;
    std::string badge;

    // The actions are given by position: bring forward, open an address, quit, tell whether the
    // app is active, and set the badge label. They capture this object, so it must stay in place
    // while they are installed.
    void install() {
        installCommandActions({
            [this] { events.push_back("forward"); },
            [this](std::string_view address) { events.push_back("open " + std::string(address)); },
            [this] { events.push_back("quit"); },
            [this] { return active; },
            [this](std::string_view label) { badge = label; },
        });
    }
    // Replaces the actions with empty ones, since the installed ones would otherwise point to a
    // destroyed recorder.
    ~Recorder() { installCommandActions({}); }
};

} // namespace

TEST(Command, rawNamesFollowTheTable) {
    // The order is part of the check: each name's index must equal its enum value, so a command
    // inserted in the middle must be inserted here at the same place.
    const char* names[] = {"settings",         "import",         "new-board",      "group-boards",
                           "capture-area",     "capture-screen", "capture-window", "paste-image",
                           "edit-delete",      "search",         "reload",         "toggle-sidebar",
                           "toggle-inspector", "toggle-chat",    "zoom-in",        "zoom-out",
                           "zoom-fit",         "go-back",        "go-forward",     "keyboard-shortcuts",
                           "feature-tour",     "open",           "link",           "roadmap",
                           "support",          "quit",           "back-up-now",    "feedback"};
    ASSERT_EQ(Command::allCases().size(), std::size(names));
    std::set<std::string_view> seen;
    for (std::size_t i = 0; i < std::size(names); ++i) {
        Command command = Command::allCases()[i];
        EXPECT_EQ(command.value(), static_cast<Command::Case>(i));
        EXPECT_EQ(command.rawValue(), names[i]);
        EXPECT_EQ(Command::named(names[i]), command);
        seen.insert(command.rawValue());
    }
    // The set drops repeats, so a size equal to the count proves that no two commands share a raw
    // name.
    EXPECT_EQ(seen.size(), Command::count);
    EXPECT_EQ(Command(Command::moveToTrash).rawValue(), "edit-delete");
    EXPECT_FALSE(Command::named("Reload"));
    EXPECT_FALSE(Command::named(""));
    // Lookup goes by the raw name, not the enumerator: importMedia is found as "import".
    EXPECT_FALSE(Command::named("importMedia"));
}

TEST(Command, everyObserverReceivesEveryPostedCommand) {
    MainLoop loop;
    std::vector<std::string> first, second;
    auto a = Command::observe([&](Command c) { first.emplace_back(c.rawValue()); });
    auto b = Command::observe([&](Command c) { second.emplace_back(c.rawValue()); });

    Command::postNotification("toggle-inspector");
    // An unknown or missing name is dropped without reaching an observer, which is why two entries
    // are expected from four calls.
    Command::postNotification("no-such-command");
    Command::postNotification(std::nullopt);
    Command::perform(Command::reload);
    // The loop has not been run here, so a command performed on the main thread has reached its
    // observers when perform returns.
    EXPECT_EQ(first, (std::vector<std::string>{"toggle-inspector", "reload"}));
    EXPECT_EQ(second, first);

    b.cancel();
    Command::perform(Command::zoomIn);
    EXPECT_EQ(first.back(), "zoom-in");
    EXPECT_EQ(second.size(), 2u);
    {
        auto scoped = Command::observe([&](Command c) { second.emplace_back(c.rawValue()); });
    }
    Command::perform(Command::zoomOut);
    EXPECT_EQ(second.size(), 2u) << "an observer that is gone hears nothing";
}

TEST(Command, aCommandPostedOffTheMainThreadIsHandledOnIt) {
    MainLoop loop;
    std::thread::id handledOn;
    auto observer = Command::observe([&](Command) { handledOn = std::this_thread::get_id(); });
    std::atomic<bool> done{false};
    std::thread poster([&] {
        Command::perform(Command::newBoard);
        done = handledOn != std::thread::id(); // the poster returns only after the observers ran
        MainActor::post([] {});                // wakes the loop to look at `done`
    });
    // The main thread must run its loop before joining. The poster waits inside perform until the
    // observers have run here, so joining first would leave both threads waiting for each other.
    ASSERT_TRUE(loop.runUntil([&] { return done.load(); }, std::chrono::seconds(60)));
    poster.join();
    EXPECT_EQ(handledOn, std::this_thread::get_id());
}

TEST(Command, anObserverMayStopAnotherDuringAPost) {
    MainLoop loop;
    int heard = 0;
    // Declared before the stopper so that the stopper's callback can refer to it; it is filled in
    // afterwards.
    CommandObserver later;
    auto stopper = Command::observe([&](Command) { later.cancel(); });
    later = Command::observe([&](Command) { ++heard; });
    Command::perform(Command::reload);
    // The stopper was registered first and runs first. Zero shows that a post checks whether an
    // observer is still registered just before calling it, and does not work through a fixed list
    // made at the start.
    EXPECT_EQ(heard, 0);
}

TEST(Command, directCommandsActWithoutPosting) {
    MainLoop loop;
    Recorder recorder;
    recorder.install();
    std::vector<std::string> posted;
    // The observer writes into the recorder's own list, so one sequence shows both the direct
    // actions and the posts, and their order.
    auto observer =
        Command::observe([&](Command c) { recorder.events.push_back("posted " + std::string(c.rawValue())); });

    for (Command c : {Command::quit, Command::openApp, Command::roadmap, Command::support}) Command::perform(c);
    EXPECT_EQ(recorder.events,
              (std::vector<std::string>{"quit", "forward", "open " + std::string(Command::roadmapAddress),
                                        "open " + std::string(Command::supportAddress)}));

    recorder.events.clear();
    // Search, import and link bring the window forward before they are posted, while settings is
    // posted without that.
    for (Command c : {Command::find, Command::importMedia, Command::saveLink, Command::settings}) Command::perform(c);
    EXPECT_EQ(recorder.events, (std::vector<std::string>{"forward", "posted search", "forward", "posted import",
                                                         "forward", "posted link", "posted settings"}));
}

TEST(Command, theDockBadgeCountsOnlyWhileInactive) {
    Recorder recorder;
    recorder.install();
    // The count lives outside the recorder and may be left over from earlier, so it is set to zero
    // first.
    clearDockBadge();
    recorder.active = false;
    bumpDockBadge(3);
    // A bump of zero still counts as one, which takes the badge from 3 to 4.
    bumpDockBadge(0);
    EXPECT_EQ(recorder.badge, "4");
    recorder.active = true;
    bumpDockBadge(5);
    EXPECT_EQ(recorder.badge, "4");
    EXPECT_EQ(dockBadgeCount(), 4);
    clearDockBadge();
    EXPECT_EQ(recorder.badge, "");
    EXPECT_EQ(dockBadgeCount(), 0);
}
