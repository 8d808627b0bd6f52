/*
 * Drives the two dialogs of a board import, the one that takes an address and the one that checks
 * and names the board, without a window or threads. A small harness gives the name dialog a queue
 * for background work, a main thread that answers at once and a clock moved by hand. A test calls
 * check() or start(), looks at the waiting state, and then runs the queue to deliver the answer.
 * The sound hook is global, so the harness sets it on construction and silences it on destruction.
 */
#include "UI/BoardImport/plain/BoardImportDialogs.h"

#include "library/BoardImportJob.h"
#include "support/VirtualClock.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

namespace roza {
namespace {

// The name dialog on a virtual clock: pool work waits in `pool` until the test runs it; answers come
// back to the "main thread" at once.
struct NameDialog {
    VirtualClock clock;
    std::deque<std::function<void()>> pool;
    std::vector<std::string> sounds;
    int cancels = 0;
    std::vector<BoardImportCard> started;
    // Declared last, so it is released first, while the queue, clock and lists that its callbacks
    // use still exist.
    std::shared_ptr<BoardImportNameState> state;

    // The callbacks capture this, so a NameDialog must stay where it was built. The address has to
    // be one that BoardSource recognises, because the result is dereferenced unchecked.
    explicit NameDialog(const std::string& address = "https://www.are.na/jane/paper-shapes", int queued = 0) {
        boardImportSound() = [this](const std::string& name) { sounds.push_back(name); };
        BoardImportTasks tasks{[this](std::function<void()> work) { pool.push_back(std::move(work)); },
                               [](std::function<void()> work) { work(); }, clock.afterFunction()};
        state = BoardImportNameState::make(*BoardSource::fromText(address), "/lib", queued, std::move(tasks));
        state->onCancel = [this] { ++cancels; };
        state->onStarted = [this](const BoardImportCard& card) { started.push_back(card); };
    }
    ~NameDialog() {
        // The hook set by the constructor points into this object, so it is replaced before the
        // object goes away.
        boardImportSound() = [](const std::string&) {};
    }

    void runPool() {
        while (!pool.empty()) {
            // The work is moved out and removed before it runs, because running it may add to the
            // queue. Work added that way is run by the same call.
            auto work = std::move(pool.front());
            pool.pop_front();
            work();
        }
    }
    // Sets the title that the site will give. It is captured by value because the function runs
    // later, when the pool does.
    void answer(const std::string& title) {
        state->preview = [title](const std::string&) { return title; };
    }
};

BoardImportCard cardNamed(const std::string& board) {
    BoardImportCard card;
    card.id = "1-0";
    card.board = board;
    card.status = "running";
    return card;
}

TEST(BoardImportURLStateTest, ContinuesOnlyWithABoardAddress) {
    // Being unable to continue and being refused are separate: blank text can't continue but shows
    // no refusal, while a wrong address does both.
    struct Case {
        std::string text;
        bool canContinue;
        bool refused;
    };
    const Case cases[] = {
        {"https://www.are.na/jane/paper-shapes", true, false},
        {"  https://www.pinterest.com/jane/posters/  ", true, false},
        {"https://example.com/jane/posters", false, true},
        {"https://www.are.na/jane", false, true},
        {"", false, false},
        {"   ", false, false},
    };
    for (const Case& c : cases) {
        BoardImportURLState state(c.text);
        std::vector<BoardSource> continued;
        state.onContinue = [&](const BoardSource& source) { continued.push_back(source); };
        EXPECT_EQ(state.canContinue(), c.canContinue) << c.text;
        EXPECT_EQ(state.refused(), c.refused) << c.text;
        // Submitted in each case, also when continuing is not possible, to show that onContinue
        // stays silent then.
        state.submit();
        EXPECT_EQ(continued.size(), c.canContinue ? 1u : 0u) << c.text;
    }
}

TEST(BoardImportNameStateTest, ChecksByProviderThenTakesTheSitesTitle) {
    struct Case {
        std::string address;
        std::string status;
    };
    const Case cases[] = {{"https://www.are.na/jane/paper-shapes", "Checking channel…"},
                          {"https://www.cosmos.so/jane/blue-rooms", "Checking cluster…"},
                          {"https://www.pinterest.com/jane/posters", "Checking board…"}};
    for (const Case& c : cases) {
        NameDialog dialog(c.address);
        dialog.answer("  The Site's Name ");
        dialog.state->check();
        EXPECT_EQ(dialog.state->statusText(), c.status);
        // The check is still waiting in the pool here, so the button is shown but can't be
        // pressed.
        EXPECT_EQ(dialog.state->primaryButton(), (BoardImportNameState::PrimaryButton{"Checking…", false}));
        dialog.runPool();
        EXPECT_TRUE(dialog.state->ready());
        EXPECT_EQ(dialog.state->name(), "The Site's Name");
        EXPECT_EQ(dialog.state->statusText(), std::nullopt);
        EXPECT_EQ(dialog.state->primaryButton(), (BoardImportNameState::PrimaryButton{"Import items", true}));
    }
}

TEST(BoardImportNameStateTest, SlowAfterTenSecondsAndRetryMakesTheOldCheckStale) {
    NameDialog dialog;
    dialog.answer("First");
    dialog.state->check();
    // The two steps sit on either side of the ten-second limit: 9.9 seconds is not yet slow, 10.1
    // seconds is.
    dialog.clock.runUntil(dialog.clock.now + 9.9);
    EXPECT_FALSE(dialog.state->slow());
    dialog.clock.runUntil(dialog.clock.now + 0.2);
    EXPECT_EQ(dialog.state->statusText(), "The site is slow. Still trying…");
    EXPECT_EQ(dialog.state->primaryButton(), (BoardImportNameState::PrimaryButton{"Retry", true}));

    dialog.answer("Second");
    dialog.state->primaryAction(); // Retry: a second check
    EXPECT_FALSE(dialog.state->slow());
    EXPECT_EQ(dialog.state->statusText(), "Checking channel…");
    // The pool now holds both checks, the older one in front. Taking that one out lets the second
    // answer first.
    auto stale = std::move(dialog.pool.front());
    dialog.pool.pop_front();
    dialog.runPool();
    EXPECT_EQ(dialog.state->name(), "Second");
    // The name is changed by hand between the two answers, so a late answer that still wrote its
    // title would replace "Mine" and be noticed.
    dialog.state->setName("Mine");
    stale(); // the first check answers late
    EXPECT_EQ(dialog.state->name(), "Mine");
    // The first check's timer is long gone; the second's finds its check answered.
    dialog.clock.runUntil(dialog.clock.now + 20);
    EXPECT_FALSE(dialog.state->slow());
}

TEST(BoardImportNameStateTest, AnswersAfterCancelChangeNothing) {
    NameDialog dialog;
    dialog.state->preview = [](const std::string&) -> std::string {
        throw BoardImportError{"That channel is private"};
    };
    dialog.state->check();
    // Cancelled while the check is waiting, so the failure arrives at a closed dialog and must
    // leave neither an error nor a sound.
    dialog.state->cancel();
    EXPECT_EQ(dialog.cancels, 1);
    dialog.runPool();
    EXPECT_FALSE(dialog.state->ready());
    EXPECT_EQ(dialog.state->error(), std::nullopt);
    EXPECT_TRUE(dialog.sounds.empty());
}

TEST(BoardImportNameStateTest, AFailedCheckShowsTheRunnersTextWithTheErrorSound) {
    NameDialog dialog;
    dialog.state->preview = [](const std::string&) -> std::string {
        throw BoardImportError{"That channel is private"};
    };
    dialog.state->check();
    dialog.runPool();
    EXPECT_FALSE(dialog.state->ready());
    EXPECT_EQ(dialog.state->error(), "That channel is private");
    EXPECT_EQ(dialog.state->primaryButton(), (BoardImportNameState::PrimaryButton{"Retry", true}));
    EXPECT_EQ(dialog.sounds, std::vector<std::string>{"board-import-error"});
}

TEST(BoardImportNameStateTest, NamesKeepTheirFirst120CharactersAndBlankTitlesKeepTheSuggestion) {
    NameDialog dialog;
    // Before the site answers, the name is suggested from the address: "paper-shapes" becomes
    // "paper shapes". A blank title leaves that suggestion in place, though the check still counts
    // as ready.
    EXPECT_EQ(dialog.state->name(), "paper shapes");
    dialog.answer("   ");
    dialog.state->check();
    dialog.runPool();
    EXPECT_TRUE(dialog.state->ready());
    EXPECT_EQ(dialog.state->name(), "paper shapes");

    std::string long130;
    for (int i = 0; i < 130; ++i) long130 += "e\xCC\x81"; // e and a combining acute: one character each
    dialog.state->setName(long130);
    // 130 characters of three bytes go in, 390 bytes in all, and 120 of them stay, which is 360
    // bytes. The cut counts a letter and its accent as one, so no accent is parted from its
    // letter.
    EXPECT_EQ(dialog.state->name().size(), 120u * 3);
    EXPECT_TRUE(dialog.state->edited());
}

TEST(BoardImportNameStateTest, StartRefusalsAndTheStartedCard) {
    NameDialog dialog;
    dialog.state->check();
    dialog.runPool();

    dialog.state->setName("   ");
    // A blank name is refused on the spot: nothing is queued and no sound plays.
    dialog.state->start();
    EXPECT_EQ(dialog.state->error(), "Give the board a name.");
    EXPECT_TRUE(dialog.pool.empty());
    EXPECT_TRUE(dialog.sounds.empty());

    dialog.state->setName(" Posters ");
    std::string given;
    // Runs with the pool and not inside start(), which is why the dialog is busy in between. It
    // receives the name without its outer spaces.
    dialog.state->startImport = [&](const std::string&, const std::string& name,
                                    const std::string&) -> std::optional<BoardImportCard> {
        given = name;
        throw BoardImportError{"Give the board a name between 1 and 120 characters"};
    };
    dialog.state->start();
    EXPECT_TRUE(dialog.state->busy());
    EXPECT_EQ(dialog.state->primaryButton(), (BoardImportNameState::PrimaryButton{"Starting…", false}));
    dialog.state->cancel(); // inert while starting
    EXPECT_EQ(dialog.cancels, 0);
    dialog.runPool();
    EXPECT_EQ(given, "Posters");
    EXPECT_FALSE(dialog.state->busy());
    EXPECT_EQ(dialog.state->error(), "Give the board a name between 1 and 120 characters");
    // The start sound plays when a start is accepted and the error sound when it fails. The
    // refused blank name added neither.
    EXPECT_EQ(dialog.sounds, (std::vector<std::string>{"board-import-start", "board-import-error"}));

    // An empty result is a different failure from a thrown error: it carries no text of its own,
    // so the dialog supplies one.
    dialog.state->startImport = [](const std::string&, const std::string&, const std::string&) {
        return std::optional<BoardImportCard>();
    };
    dialog.state->start();
    dialog.runPool();
    EXPECT_EQ(dialog.state->error(), "Roza couldn't reach the library just now. Try again.");
    EXPECT_TRUE(dialog.started.empty());

    dialog.state->startImport = [](const std::string&, const std::string& name, const std::string&) {
        return std::optional<BoardImportCard>(cardNamed(name));
    };
    // After a failed start the main button starts again, and success clears the earlier error.
    dialog.state->primaryAction();
    dialog.runPool();
    ASSERT_EQ(dialog.started.size(), 1u);
    EXPECT_EQ(dialog.started[0].board, "Posters");
    EXPECT_EQ(dialog.state->error(), std::nullopt);
}

TEST(BoardImportNameStateTest, StartsAnsweredAfterTheDialogIsGoneChangeNothing) {
    NameDialog dialog;
    dialog.state->check();
    dialog.runPool();
    dialog.state->startImport = [](const std::string&, const std::string& name, const std::string&) {
        return std::optional<BoardImportCard>(cardNamed(name));
    };
    dialog.state->start();
    // The dialog's state is released while its start still waits in the pool. The work must cope
    // with that and must not report a started card.
    dialog.state.reset();
    dialog.runPool();
    EXPECT_TRUE(dialog.started.empty());
}

TEST(BoardImportNameStateTest, WaitingLine) {
    EXPECT_EQ(NameDialog("https://www.are.na/jane/paper-shapes", 0).state->queuedText(), std::nullopt);
    EXPECT_EQ(NameDialog("https://www.are.na/jane/paper-shapes", 1).state->queuedText(), "1 more link is waiting.");
    EXPECT_EQ(NameDialog("https://www.are.na/jane/paper-shapes", 3).state->queuedText(), "3 more links are waiting.");
}

} // namespace
} // namespace roza
