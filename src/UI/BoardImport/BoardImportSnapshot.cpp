/*
 * Stages the import dialogs and cards for snapshot pictures. start() lets the window settle, puts
 * up the fixture that belongs to the picture's name, and calls the given draw function after a
 * further delay. The sheet and states live in one static Run, because the timer callback that
 * creates them returns before the picture is taken. The name dialog's background check goes into a
 * held pool, so the picture's name decides whether it has finished.
 */
#include "UI/BoardImport/BoardImportSnapshot.h"

#include "boards/BoardNet.h"
#include "desktop/RunEnd.h"
#include "kit/KitTimers.h"
#include "kit/ScreenSheet.h"
#include "UI/BoardImport/BoardImportWindow.h"
#include "UI/Screens/ScreenSpots.h"

#include <QPointer>
#include <QWidget>

#include <deque>
#include <memory>

namespace roza::BoardImportSnapshot {

namespace {

// The Are.na channel the dialogs are filled with, and an address that is no collection.
constexpr const char* kChannel = "https://www.are.na/are-na-team/arena-influences";
// Serves two pictures: the refused address of the import dialog, and an ordinary link in the
// add-link dialog.
constexpr const char* kExampleAddress = "https://example.com/article";

// Work for the pool that runs when the run says so: a check that is still out stays out, so the
// "checking" picture is taken inside the check without a thread held asleep for it.
struct HeldPool {
    std::deque<std::function<void()>> work;
    void runAll() {
        while (!work.empty()) {
            // Taken off the queue before it runs, so work that adds more work is fine; the loop
            // goes on, in order of arrival, until nothing is left.
            auto next = std::move(work.front());
            work.pop_front();
            next();
        }
    }
};

// Kept for the life of the run: the sheet, its state and the held pool.
struct Run {
    // Filled according to the picture: at most one of the three states is set, and the others stay
    // null.
    std::shared_ptr<ScreenSheet> sheet;
    std::shared_ptr<BoardImportURLState> url;
    std::shared_ptr<BoardImportNameState> name;
    std::shared_ptr<AddLinkState> link;
    HeldPool pool;
};

// Made on first use and kept until the program exits. The pool callback in nameState() reaches the
// queue through this function, so it captures nothing.
Run& run() {
    static Run held;
    return held;
}

std::shared_ptr<BoardImportNameState> nameState(const std::string& name) {
    // Of the three callbacks, the first only queues its work, the second runs it at once on the
    // caller, and the third uses a real timer.
    BoardImportTasks tasks{
        [](std::function<void()> work) { run().pool.work.push_back(std::move(work)); },
        [](std::function<void()> work) { work(); },
        [](double seconds, std::function<void()> work) { KitTimers::after(seconds, std::move(work)); }};
    const int queued = name == "boardimport-name-checking" ? 1 : 0;
    // The parsed source is dereferenced without a test, so kChannel has to stay an address that
    // BoardSource recognises.
    auto state = BoardImportNameState::make(*BoardSource::fromText(kChannel), "", queued, std::move(tasks));
    // The canned answers must be in place before check() is called: a refusal, a found name, or an
    // empty one. The last case is the "checking" picture, whose held work is never run.
    if (name == "boardimport-name-error")
        state->preview = [](const std::string&) -> std::string { throw BoardImportError{std::string(kBoardPrivate)}; };
    else if (name == "boardimport-name")
        state->preview = [](const std::string&) { return std::string("Arena Influences"); };
    else
        state->preview = [](const std::string&) { return std::string(); };
    return state;
}

// The counts go by position and share a type, so two swapped numbers still compile. The order is
// imported, added, already, unsupported, the flag, then skipped, failed and remaining.
BoardImportCard fixtureCard(const char* id, const char* board, const char* provider, const char* status,
                            std::int64_t imported, std::int64_t added, std::int64_t already, std::int64_t unsupported,
                            bool canUseExisting, std::int64_t skipped, std::int64_t failed, std::int64_t remaining) {
    BoardImportCard card;
    card.id = id;
    card.board = board;
    card.provider = provider;
    card.status = status;
    card.imported = imported;
    card.added = added;
    card.alreadyInRoza = already;
    card.unsupported = unsupported;
    card.canUseExisting = canUseExisting;
    card.skipped = skipped;
    card.failed = failed;
    card.remaining = remaining;
    return card;
}

// The running cards and the finished imports the progress and results pictures show.
BoardImportCard running() {
    return fixtureCard("a", "Arena Influences", "arena", "running", 7, 0, 0, 0, false, 0, 0, 15);
}
BoardImportCard paused() {
    BoardImportCard card = fixtureCard("b", "Kitchen light", "pinterest", "paused", 18, 18, 0, 0, false, 4, 2, 0);
    // The 4 skipped items match the note below: 3 text posts and 1 advert or story card.
    card.skipNote = "3 text posts, 1 advert or story card";
    card.error = "The site didn't answer in time. Try again in a moment.";
    return card;
}
BoardImportCard rough() {
    // The numbers agree with each other: 2 already there and 3 unsupported make the 5 skipped.
    BoardImportCard card = fixtureCard("c", "Arena Influences", "arena", "partial", 7, 7, 2, 3, true, 5, 2, 0);
    card.error = "Couldn't reach the site. Check your internet connection and try again.";
    return card;
}
BoardImportCard clean() {
    return fixtureCard("d", "Kitchen light", "pinterest", "completed", 3, 3, 0, 0, false, 0, 0, 0);
}

} // namespace

// Matches whole names only. A new picture needs its name here as well as a branch in start(),
// which otherwise stops before reaching that branch.
bool draws(const std::string& name) {
    for (const char* known : {"boardimport-url", "boardimport-url-filled", "boardimport-url-error",
                              "boardimport-name-checking", "boardimport-name", "boardimport-name-error",
                              "boardimport-progress", "boardimport-complete", "boardimport-complete-clean",
                              "boardimport-addlink", "boardimport-addlink-board", "boardimport-addlink-error"})
        if (name == known) return true;
    return false;
}

void start(QWidget* window, const std::string& name, const QString& path,
           std::function<void(QWidget* window, const QString& path)> draw) {
    // The window can be destroyed during either delay. The guarded pointer then turns null: the
    // first callback ends the run with a message, the second draws nothing.
    QPointer<QWidget> held(window);
    // The window settles first; then the dialog comes in and is drawn once its sheet stands.
    KitTimers::after(1.5, [held, name, path, draw = std::move(draw)] {
        if (!held) return RunEnd::endWith("[boardimport] ✗ no main window");
        Run& current = run();
        const std::shared_ptr<BoardImportFlow>& flow = BoardImportWindow::flow();
        const auto capture = [held, path, draw](double after) {
            KitTimers::after(after, [held, path, draw] {
                if (held) draw(held, path);
            });
        };
        if (name == "boardimport-progress") {
            flow->holdStill({running(), paused()}, std::nullopt, std::nullopt);
            return capture(0.6);
        }
        // A name of no picture here opens nothing: the picture shows the bare window.
        if (!draws(name)) return capture(0.8);
        if (name == "boardimport-complete" || name == "boardimport-complete-clean") {
            // No running cards here, only a finished import: the one with skips and failures, or
            // the one where all 3 items went in.
            flow->holdStill({}, std::nullopt, name == "boardimport-complete" ? rough() : clean());
        } else if (name.rfind("boardimport-addlink", 0) == 0) {
            // Both the "board" and the "error" picture name the board Posters; the plain one
            // passes no board.
            const bool board = name != "boardimport-addlink";
            std::string text;
            if (name == "boardimport-addlink-board") text = kExampleAddress;
            if (name == "boardimport-addlink-error") text = "not a link";
            current.link =
                std::make_shared<AddLinkState>(text, board ? std::optional<std::string>("Posters") : std::nullopt);
            // Set before the sheet is presented, so the dialog comes up with the attempt already
            // made.
            if (name == "boardimport-addlink-error") current.link->setTried(true);
            current.sheet = BoardImportWindow::presentLink(held, current.link, [] {});
        } else if (name.rfind("boardimport-url", 0) == 0) {
            std::string text;
            if (name == "boardimport-url-filled") text = kChannel;
            if (name == "boardimport-url-error") text = kExampleAddress;
            current.url = std::make_shared<BoardImportURLState>(text);
            current.sheet = BoardImportWindow::presentURL(held, current.url, [] {});
        } else {
            current.name = nameState(name);
            current.sheet = BoardImportWindow::presentName(held, current.name, [] {});
            // The check starts once the dialog is up and lands in the held pool. Running the pool
            // here finishes it before the capture delay begins; for the "checking" picture it
            // stays queued.
            current.name->check();
            if (name != "boardimport-name-checking") current.pool.runAll();
        }
        capture(0.8);
    });
}

} // namespace roza::BoardImportSnapshot
