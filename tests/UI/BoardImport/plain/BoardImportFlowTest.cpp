/*
 * Runs the import flow against a scripted runner and a host that only records what a window would
 * be asked to do. A test sets the runner's records, calls the flow, runs the queued background
 * work by hand and then reads the cards, sounds, toasts and counters. Polling and the delayed
 * library reload depend on a virtual clock, so they move only when a test advances it. The flow
 * has to be attached to a host first, since the host supplies the library and presents the
 * dialogs. A second harness adds a scripted clipboard for the paste and dialog tests.
 */
#include "UI/BoardImport/plain/BoardImportFlow.h"

#include "base/JSONValue.h"
#include "library/BoardImportJob.h"
#include "support/VirtualClock.h"

#include <gtest/gtest.h>

#include <deque>
#include <stdexcept>

using namespace roza;

TEST(BoardImportFlowTest, linksInTextKeepsTheWebLinksInTextOrder) {
    struct Case {
        std::string text;
        std::vector<std::string> links;
    };
    const Case cases[] = {
        {"see http://a.example/x\nwww.b.example\tftp://c.example/ words",
         {"http://a.example/x", "https://www.b.example"}},
        {"HTTPS://A.example/C WWW.shout.example", {"https://A.example/C", "https://WWW.shout.example"}},
        {"just some words", {}},
        {"https:// http://a www.ab www.abc", {"https://www.abc"}},
        {"x\xE2\x80\xA8https://a.example/\xC2\x85https://a.example/", {"https://a.example/", "https://a.example/"}},
        {"", {}},
    };
    for (const Case& one : cases) EXPECT_EQ(BoardImportFlow::linksInText(one.text), one.links) << one.text;
}

TEST(BoardImportFlowTest, pasteRefusals) {
    EXPECT_EQ(BoardImportFlow::pasteRefusal(std::nullopt), "Nothing to paste. Copy a link, picture or file first.");
    // Text made only of white space gets the same answer as no text at all.
    EXPECT_EQ(BoardImportFlow::pasteRefusal(" \n "), "Nothing to paste. Copy a link, picture or file first.");
    EXPECT_EQ(BoardImportFlow::pasteRefusal("hello"), "That's text, not a link. Roza saves links, pictures and files.");
}

namespace {

// Builds one runner report with the fields these tests need. Its library path equals the one that
// Flow starts with, so the report belongs to the attached library.
JSONObject record(const std::string& id, const std::string& status, std::int64_t failed = 0,
                  const std::string& board = "Posters") {
    JSONObject made;
    made.set("id", JSONValue::string(id));
    made.set("board", JSONValue::string(board));
    made.set("status", JSONValue::string(status));
    made.set("failed", JSONValue::integer(failed));
    made.set("libraryPath", JSONValue::string("/library"));
    return made;
}

// A flow on a virtual clock over a scripted runner: pool work waits in `pool` until the test runs it,
// main-thread work runs at once; the runner's reports come from `records`.
struct Flow {
    VirtualClock clock;
    std::deque<std::function<void()>> pool;
    std::vector<JSONObject> records;
    std::vector<JSONObject> boards;
    // One entry per accepted action, the action before the id, as in "resume b".
    std::vector<std::string> performed;
    std::optional<std::string> refusal; // what perform throws
    // The hook that the flow hands to the runner. Calling it plays the part of a runner reporting
    // a change.
    std::function<void()> changed;
    std::optional<std::string> library = std::string("/library");
    // When false, the host offers no writable library even though a library path is still set.
    bool writable = true;
    std::vector<std::string> sounds;
    std::vector<std::string> shownBoards;
    std::vector<BoardImportFlow::Toast> toasts;
    std::optional<std::string> lastError;
    int reloads = 0;
    int sheetsShown = 0;
    int sheetsClosedQuietly = 0;
    // The hooks of the latest results sheet, kept so that a test can press Return or close it.
    std::optional<BoardImportFlow::SheetHooks> sheet;
    // Only its address matters: it tells the flow which model a host belongs to.
    int model = 0;
    int dialogsShown = 0;
    std::optional<std::string> board;
    std::shared_ptr<BoardImportFlow> flow;
    // The libraries whose imported boards were asked for.
    std::vector<std::string> boardsOf;

    Flow() {
        // The runner's functions read this object's fields when they are called, so a test can
        // change the script between steps. They capture this, so a Flow must not be moved.
        BoardImportFlow::Runner runner;
        runner.setCurrentRoot = [](BoardImports::CurrentRoot) {};
        runner.setChanged = [this](std::function<void()> hook) { changed = std::move(hook); };
        runner.setSaved = [](std::function<void()>) {};
        runner.cardRecords = [this] { return records; };
        runner.importedBoards = [this](const std::string& root) {
            boardsOf.push_back(root);
            return boards;
        };
        runner.perform = [this](const std::string& id, const std::string& action, const std::string&) {
            // Thrown before the action is recorded, so a refused action never appears in
            // performed.
            if (refusal) throw BoardImportError{*refusal};
            performed.push_back(action + " " + id);
        };
        runner.preview = [](const std::string&) { return std::string("Site title"); };
        // Accepts each start and returns a queued card with the given name and address.
        runner.startImport = [](const std::string& address, const std::string& name,
                                const std::string&) -> std::optional<BoardImportCard> {
            BoardImportCard card;
            card.id = "new";
            card.board = name;
            card.url = address;
            card.status = "queued";
            return card;
        };
        BoardImportTasks tasks{[this](std::function<void()> work) { pool.push_back(std::move(work)); },
                               [](std::function<void()> work) { work(); }, clock.afterFunction()};
        flow = BoardImportFlow::make(std::move(runner), std::move(tasks));
        // There is one sound hook for all flows, so the flow built last hears the sounds.
        boardImportSound() = [this](const std::string& name) { sounds.push_back(name); };
    }
    ~Flow() {
        boardImportSound() = [](const std::string&) {};
    }

    // Makes a new host on each call, but with the same model address, so that attaching twice can
    // be tested. Its functions read the fields live: switching writable later takes effect without
    // a new host.
    BoardImportFlow::Host host() {
        BoardImportFlow::Host made;
        made.model = &model;
        made.alive = [] { return true; };
        made.writableLibrary = [this] { return writable ? library : std::nullopt; };
        made.canWrite = [this] { return writable; };
        made.refuse = [this](const std::string& text) { lastError = text; };
        made.reloadLibrary = [this] { ++reloads; };
        made.showBoard = [this](const std::string& board) { shownBoards.push_back(board); };
        made.toast = [this](BoardImportFlow::Toast toast) { toasts.push_back(std::move(toast)); };
        made.currentBoard = [this] { return board; };
        // The address, name and link dialogs share sheetFor, because these tests look at the
        // dialog states through the flow and need only a count and a way to close.
        made.presentURL = [this](std::shared_ptr<BoardImportURLState>, std::function<void()> finish) {
            return sheetFor(std::move(finish));
        };
        made.presentName = [this](std::shared_ptr<BoardImportNameState>, std::function<void()> finish) {
            return sheetFor(std::move(finish));
        };
        made.presentLink = [this](std::shared_ptr<AddLinkState>, std::function<void()> finish) {
            return sheetFor(std::move(finish));
        };
        made.presentDone = [this](const BoardImportCard&,
                                  BoardImportFlow::SheetHooks hooks) -> std::optional<BoardImportFlow::CloseSheet> {
            ++sheetsShown;
            sheet = std::move(hooks);
            // Counts quiet closes only. A quiet close is what the flow uses when a result goes
            // away by itself, as when its job is no longer reported.
            return [this](bool quiet) {
                if (quiet) ++sheetsClosedQuietly;
            };
        };
        return made;
    }
    // A dialog's sheet: its close runs the sheet's close action (the finish), as a sheet's does.
    std::optional<BoardImportFlow::CloseSheet> sheetFor(std::function<void()> finish) {
        ++dialogsShown;
        // A quiet close doesn't run finish, so the flow isn't told of a close as if the user had
        // made it.
        return [finish](bool quiet) {
            if (!quiet) finish();
        };
    }
    // Runs waiting work until none is left, including work queued along the way. Timers don't move
    // here; they need the clock.
    void runPool() {
        while (!pool.empty()) {
            auto next = std::move(pool.front());
            pool.pop_front();
            next();
        }
    }
    // Attaches and applies the first refresh.
    void attach() {
        flow->attach(host());
        runPool();
    }
    void refresh() {
        flow->refresh();
        runPool();
    }
};

TEST(BoardImportFlowTest, aFinishedImportPlaysItsSoundOnceAndPutsUpItsResults) {
    struct Case {
        const char* status;
        std::int64_t failed;
        const char* sound;
    };
    // Any failed item turns the sound of a completed import into the error sound, and a partial
    // import gets it even with no failed count.
    const Case cases[] = {{"completed", 0, "board-import-ready"},
                          {"completed", 2, "board-import-error"},
                          {"partial", 0, "board-import-error"}};
    for (const Case& one : cases) {
        Flow test;
        // The job must first be seen running, because the sound marks a change from unfinished to
        // finished.
        test.records = {record("a", "running")};
        test.attach();
        EXPECT_EQ(test.flow->cards().size(), 1u);
        EXPECT_TRUE(test.sounds.empty());
        test.records = {record("a", one.status, one.failed)};
        test.refresh();
        EXPECT_EQ(test.sounds, std::vector<std::string>{one.sound}) << one.status;
        // A finished job leaves the cards and is held as the result to show instead.
        EXPECT_TRUE(test.flow->cards().empty());
        ASSERT_TRUE(test.flow->done());
        EXPECT_EQ(test.flow->done()->id, "a");
        EXPECT_EQ(test.sheetsShown, 1);
        // The same finished job again: no second sound, the dialog follows it in place.
        test.refresh();
        EXPECT_EQ(test.sounds.size(), 1u);
        EXPECT_EQ(test.sheetsShown, 1);
    }
}

TEST(BoardImportFlowTest, theFirstSightOfAFinishedJobIsSilentButShowsItsResults) {
    Flow test;
    // Both jobs are already complete when the flow first sees them, so there is no change to
    // announce. Their results are shown one at a time, in the order reported.
    test.records = {record("a", "completed"), record("b", "completed")};
    test.attach();
    EXPECT_TRUE(test.sounds.empty());
    ASSERT_TRUE(test.flow->done());
    EXPECT_EQ(test.flow->done()->id, "a");
    EXPECT_EQ(test.sheetsShown, 1);
    // Dismissing the first: its sheet goes quietly, the second's results follow.
    test.records = {record("b", "completed")};
    test.refresh();
    EXPECT_EQ(test.flow->done()->id, "b");
    EXPECT_EQ(test.sheetsClosedQuietly, 1);
    EXPECT_EQ(test.sheetsShown, 2);
    test.records = {};
    test.refresh();
    EXPECT_FALSE(test.flow->done());
    EXPECT_FALSE(test.flow->doneSheetShown());
}

TEST(BoardImportFlowTest, twoJobsFinishingTogetherPlayOneSoundForTheFirst) {
    Flow test;
    test.records = {record("a", "running"), record("b", "running")};
    test.attach();
    // The first job has a failed item and the second has none, so the sound tells which of them
    // was chosen.
    test.records = {record("a", "completed", 1), record("b", "completed")};
    test.refresh();
    EXPECT_EQ(test.sounds, std::vector<std::string>{"board-import-error"});
    EXPECT_EQ(test.flow->done()->id, "a");
    EXPECT_EQ(test.sheetsShown, 1);
}

TEST(BoardImportFlowTest, aSlowRefreshOvertakenByANewerOneIsDropped) {
    Flow test;
    test.attach();
    test.records = {record("old", "running")};
    test.flow->refresh();
    // Takes the first refresh out of the queue, so that it finishes after the second one has been
    // applied.
    auto slow = std::move(test.pool.front());
    test.pool.pop_front();
    test.records = {record("new", "paused")};
    test.flow->refresh();
    test.runPool();
    slow();
    ASSERT_EQ(test.flow->cards().size(), 1u);
    EXPECT_EQ(test.flow->cards()[0].id, "new");
}

TEST(BoardImportFlowTest, thePollRunsExactlyWhileAJobIsQueuedOrRunning) {
    Flow test;
    test.records = {record("a", "queued")};
    test.attach();
    EXPECT_TRUE(test.flow->polling());
    // Each tick reads the runner again.
    test.records = {record("a", "running")};
    // The poll ticks every 2.5 seconds: nothing is queued after 2.4, and one read is queued after
    // 2.6.
    test.clock.runUntil(test.clock.now + 2.4);
    EXPECT_TRUE(test.pool.empty());
    test.clock.runUntil(test.clock.now + 0.2);
    ASSERT_EQ(test.pool.size(), 1u);
    test.runPool();
    EXPECT_EQ(test.flow->cards()[0].status, "running");
    // Neither a paused nor a cancelled job keeps the poll alive. One more tick is needed to learn
    // of the change, and after it ten seconds pass without another read.
    test.records = {record("a", "paused"), record("b", "cancelled")};
    test.clock.runUntil(test.clock.now + 2.5);
    test.runPool();
    EXPECT_FALSE(test.flow->polling());
    test.clock.runUntil(test.clock.now + 10);
    EXPECT_TRUE(test.pool.empty());
}

TEST(BoardImportFlowTest, aBurstOfRunnerReportsReloadsTheLibraryOnceASecondLater) {
    Flow test;
    test.attach();
    ASSERT_TRUE(test.changed);
    const double start = test.clock.now;
    // Ten reports arrive from 0 to 0.45 seconds. The reload is due one second after the first, at
    // 1.0; if each report restarted the wait, it would come at 1.45.
    for (int i = 0; i < 10; ++i) {
        test.clock.runUntil(start + i * 0.05);
        test.changed();
    }
    test.runPool();
    test.clock.runUntil(start + 0.99);
    EXPECT_EQ(test.reloads, 0);
    test.clock.runUntil(start + 1.0);
    EXPECT_EQ(test.reloads, 1);
    test.clock.runUntil(start + 5);
    EXPECT_EQ(test.reloads, 1);
}

TEST(BoardImportFlowTest, oneJobActionAtATimeAndARefusalIsShownWithTheErrorSound) {
    Flow test;
    test.records = {record("a", "queued"), record("b", "paused")};
    test.attach();
    // Copied, because a refresh may replace the list of cards.
    const BoardImportCard a = test.flow->cards()[0];
    const BoardImportCard b = test.flow->cards()[1];
    test.refusal = "Cancel the import before dismissing it";
    test.flow->jobAction(a, "dismiss");
    EXPECT_TRUE(test.flow->isBusy(a));
    // The first action is still waiting, so this one is ignored and the pool keeps a single entry.
    test.flow->jobAction(b, "resume");
    EXPECT_EQ(test.pool.size(), 1u);
    test.runPool();
    EXPECT_FALSE(test.flow->busyID());
    EXPECT_EQ(test.flow->actionError(), "Cancel the import before dismissing it");
    EXPECT_EQ(test.sounds, std::vector<std::string>{"board-import-error"});
    // A refused dismissal leaves both jobs in place.
    EXPECT_EQ(test.flow->cards().size(), 2u);
    // The next action clears the error.
    test.refusal.reset();
    test.flow->jobAction(b, "resume");
    // The error goes as soon as the next action begins, before the runner has answered.
    EXPECT_FALSE(test.flow->actionError());
    test.runPool();
    // A single entry shows that the refused dismissal and the ignored first "resume" both left no
    // trace.
    EXPECT_EQ(test.performed, std::vector<std::string>{"resume b"});
}

TEST(BoardImportFlowTest, theResultsSheetHoldsWhileBusyAndReturnDismissesThenOpensTheBoard) {
    Flow test;
    test.records = {record("a", "completed", 0, "Kitchen light")};
    test.attach();
    ASSERT_TRUE(test.sheet);
    EXPECT_FALSE(test.sheet->holdsOpen());
    // Return starts the dismissal, and the sheet may not be closed until that has finished.
    test.sheet->onReturn();
    EXPECT_TRUE(test.sheet->holdsOpen());
    // Emptied before the pool runs, so that the refresh following the dismissal finds the job
    // gone.
    test.records = {};
    test.runPool();
    EXPECT_EQ(test.performed, std::vector<std::string>{"dismiss a"});
    EXPECT_EQ(test.shownBoards, std::vector<std::string>{"Kitchen light"});
    EXPECT_FALSE(test.flow->done());
    // Escape (the sheet's close) only dismisses.
    Flow other;
    other.records = {record("a", "completed")};
    other.attach();
    other.sheet->onClose();
    other.runPool();
    EXPECT_EQ(other.performed, std::vector<std::string>{"dismiss a"});
    EXPECT_TRUE(other.shownBoards.empty());
}

TEST(BoardImportFlowTest, aReadOnlyLibraryGivesTheRunnerNothingAndShowsNoCards) {
    Flow test;
    test.writable = false;
    test.records = {record("a", "running")};
    test.attach();
    EXPECT_FALSE(test.flow->root());
    EXPECT_TRUE(test.flow->cards().empty());
    test.flow->checkForNewItems("Posters", "/library");
    EXPECT_EQ(test.lastError, "Read-only in Roza. Your library is safe.");
    // Nothing was queued, so the refusal came before the runner was asked.
    EXPECT_TRUE(test.pool.empty());
    // Attaching the same model again changes nothing; a writable library then brings its cards.
    test.writable = true;
    test.flow->attach(test.host());
    EXPECT_FALSE(test.flow->root());
    // Attaching with a known model doesn't look at the library again. syncRoot does, and then the
    // first cards are read.
    test.flow->syncRoot();
    test.runPool();
    EXPECT_EQ(test.flow->root(), "/library");
    EXPECT_EQ(test.flow->cards().size(), 1u);
}

TEST(BoardImportFlowTest, checkingForNewItemsSaysWhetherTheRunnerTookIt) {
    Flow test;
    test.attach();
    // The runner lists no imported boards yet, so there is no job to refresh for "Posters" and the
    // check fails.
    test.flow->checkForNewItems("Posters", "/library");
    test.runPool();
    ASSERT_EQ(test.toasts.size(), 1u);
    EXPECT_EQ(test.toasts[0].text, "Couldn't check for new items");
    EXPECT_EQ(test.toasts[0].actionTitle, "Try again");
    EXPECT_EQ(test.toasts[0].seconds, 6);
    // Ties the board name to a job id. With it, trying again finds "job" and asks the runner to
    // refresh that one.
    JSONObject summary;
    summary.set("board", JSONValue::string("Posters"));
    summary.set("id", JSONValue::string("job"));
    test.boards = {summary};
    test.toasts[0].action();
    test.runPool();
    ASSERT_EQ(test.toasts.size(), 2u);
    EXPECT_EQ(test.toasts[1].text, "Checking for new items…");
    EXPECT_EQ(test.performed, std::vector<std::string>{"refresh job"});
    // Trying again asked about the same library as the first attempt.
    EXPECT_EQ(test.boardsOf, (std::vector<std::string>{"/library", "/library"}));
    // A refusal by the runner ends in the same notice as a board that isn't found.
    test.refusal = "This board is already importing";
    test.flow->checkForNewItems("Posters", "/library");
    test.runPool();
    EXPECT_EQ(test.toasts.back().text, "Couldn't check for new items");
}

TEST(BoardImportFlowTest, heldStillPollsAndReportsChangeNothing) {
    Flow test;
    test.records = {record("a", "running")};
    test.attach();
    BoardImportCard held;
    held.id = "held";
    held.board = "Held";
    held.status = "paused";
    // Held while a job is running, so a poll is under way. A runner report, ten seconds of clock
    // and the queued work must all leave the held card and error as they are.
    test.flow->holdStill({held}, std::string("An error"), std::nullopt);
    test.changed();
    test.clock.runUntil(test.clock.now + 10);
    test.runPool();
    ASSERT_EQ(test.flow->cards().size(), 1u);
    EXPECT_EQ(test.flow->cards()[0].id, "held");
    EXPECT_EQ(test.flow->actionError(), "An error");
}

// --- pastes ------------------------------------------------------------------------------------------------

struct Paste : Flow {
    std::optional<std::string> text;
    std::vector<std::string> files;
    std::vector<std::vector<std::string>> plainSaves;
    std::vector<std::vector<std::string>> filePastes;
    // Counts reads of the clipboard's files, so a test can tell that a paste was turned away
    // before looking.
    int filesAsked = 0;
    int others = 0;

    // The flow's clipboard and save functions are replaced before attaching, so a paste in these
    // tests reaches neither the real clipboard nor a library.
    Paste() {
        flow->clipboardText = [this] { return text; };
        flow->clipboardFiles = [this] {
            ++filesAsked;
            return files;
        };
        flow->pasteFiles = [this](const std::vector<std::string>& paths) { filePastes.push_back(paths); };
        flow->savePlain = [this](const std::vector<std::string>& links) { plainSaves.push_back(links); };
        flow->pasteOther = [this] { ++others; };
        attach();
    }
};

TEST(BoardImportFlowTest, aPasteSendsFilesLinksOrAnythingElseOneWay) {
    Paste test;
    test.text = "see https://www.are.na/someone/selftest and https://example.com/page https://example.com/page";
    test.flow->paste();
    // A board address in pasted text is saved as an ordinary link and opens no name dialog. The
    // repeated address is passed on twice; sorting out repeats is not done here.
    ASSERT_EQ(test.plainSaves.size(), 1u);
    EXPECT_EQ(test.plainSaves[0], (std::vector<std::string>{"https://www.are.na/someone/selftest",
                                                            "https://example.com/page", "https://example.com/page"}));
    EXPECT_FALSE(test.flow->nameDialog());
    // A copied file often brings its name along as text. The files win, and the text is not looked
    // at for links.
    test.files = {"/home/someone/Desktop/clip.mp4"};
    test.text = "clip.mp4";
    test.flow->paste();
    EXPECT_EQ(test.filePastes, std::vector<std::vector<std::string>>{test.files});
    test.files.clear();
    test.text = "just words";
    test.flow->paste();
    EXPECT_EQ(test.others, 1);
    EXPECT_EQ(test.plainSaves.size(), 1u);
}

TEST(BoardImportFlowTest, aReadOnlyLibraryReadsNoClipboardAndOpensNothing) {
    Paste test;
    // Turned off after attaching, so the flow must ask again at the time of each call and not rely
    // on what it learned earlier.
    test.writable = false;
    test.text = "https://www.are.na/a/b";
    test.flow->paste();
    test.flow->openURLDialog();
    test.flow->openLinkDialog();
    test.flow->startOffer(*BoardSource::fromText("https://www.are.na/a/b"));
    EXPECT_EQ(test.lastError, "Read-only in Roza. Your library is safe.");
    EXPECT_EQ(test.filesAsked, 0);
    EXPECT_TRUE(test.plainSaves.empty());
    EXPECT_EQ(test.others, 0);
    EXPECT_FALSE(test.flow->urlDialog());
    EXPECT_FALSE(test.flow->nameDialog());
    EXPECT_FALSE(test.flow->linkDialog());
    EXPECT_EQ(test.dialogsShown, 0);
}

TEST(BoardImportFlowTest, aLinkSaveLandsOnTheOpenBoardWithANoticePerOutcome) {
    Flow test;
    test.attach();
    test.board = "Posters";
    std::vector<std::optional<std::string>> boards;
    test.flow->linkRunner = [&](const std::vector<std::string>& links, const std::filesystem::path&,
                                const std::optional<std::string>& board) {
        boards.push_back(board);
        LinkSaveResult result;
        LibraryItem item;
        item.id = "one";
        result.saved = {item, item};
        result.already = {std::string("Kitchen")};
        // Three links less two gives one failure, which is why the last notice speaks of a single
        // link.
        result.failed = int(links.size()) - 2;
        return result;
    };
    std::vector<std::string> ids;
    // No board is given, so the open one is used. It is settled when the save is asked for: the
    // open board changes before the pool runs, and the links still go to "Posters".
    test.flow->saveFiles({"https://a.co/1", "https://a.co/2", "https://a.co/3"}, std::nullopt,
                         {{}, [&](const std::vector<std::string>& saved) { ids = saved; }});
    test.board = "Elsewhere";
    test.runPool();
    ASSERT_EQ(test.toasts.size(), 3u);
    EXPECT_EQ(test.toasts[0].text, "Saved 2 to Posters");
    EXPECT_EQ(test.toasts[1].text, "Already in Kitchen");
    EXPECT_EQ(test.toasts[2].text, "Couldn't save that link");
    EXPECT_EQ(test.toasts[2].actionTitle, "Try again");
    EXPECT_EQ(ids, (std::vector<std::string>{"one", "one"}));
    // One save with several outcomes still reloads the library once.
    EXPECT_EQ(test.reloads, 1);
    // Try again saves the same links onto the board the first save resolved.
    test.toasts[2].action();
    test.runPool();
    EXPECT_EQ(boards, (std::vector<std::optional<std::string>>{std::string("Posters"), std::string("Posters")}));
}

TEST(BoardImportFlowTest, aLinkSaveTellsItsCallerOnceHoweverItEnds) {
    // Says how the save should end; never marks the rows where the save function must not be
    // called at all.
    enum class Runs { saves, isThere, fails, throws, never };
    struct Case {
        const char* name;
        Runs runs;
        // The defaults describe an ordinary save of one link, so a row spells out only what
        // differs.
        bool writable = true;
        bool alive = true;
        std::vector<std::string> links = {"https://a.co/1"};
        std::vector<std::string> saved = {};
    };
    const Case cases[] = {
        {"saved", Runs::saves, true, true, {"https://a.co/1"}, {"one"}},
        {"already there", Runs::isThere},
        {"failed", Runs::fails},
        {"the save threw", Runs::throws},
        {"a read-only library", Runs::never, false},
        {"the model gone", Runs::never, true, false},
        {"no links", Runs::never, true, true, {}},
    };
    for (const Case& one : cases) {
        Flow test;
        test.writable = one.writable;
        test.attach();
        if (!one.alive) {
            // A host with another model address is needed here, because attaching the same model
            // again would be ignored. It then reports that its model is gone.
            BoardImportFlow::Host gone = test.host();
            gone.model = nullptr;
            gone.alive = [] { return false; };
            test.flow->attach(std::move(gone));
        }
        int runs = 0;
        test.flow->linkRunner = [&](const std::vector<std::string>&, const std::filesystem::path&,
                                    const std::optional<std::string>&) {
            ++runs;
            LinkSaveResult result;
            if (one.runs == Runs::saves) {
                LibraryItem item;
                item.id = "one";
                result.saved = {item};
            } else if (one.runs == Runs::isThere) {
                result.already = {std::string("Kitchen")};
            } else if (one.runs == Runs::fails) {
                result.failed = 1;
            } else {
                // An error thrown on the background side must become an ordinary failure, with the
                // notice and the ending call.
                throw std::runtime_error("disk gone");
            }
            return result;
        };
        int began = 0;
        std::vector<std::vector<std::string>> ended;
        BoardImportFlow::LinkSaveWatch watch{[&] { ++began; },
                                             [&](const std::vector<std::string>& ids) { ended.push_back(ids); }};
        test.flow->saveFiles(one.links, std::string("Posters"), watch);
        test.runPool();
        EXPECT_EQ(runs, one.runs == Runs::never ? 0 : 1) << one.name;
        // The caller hears one beginning and one end even when nothing is saved. This lets it put
        // up a waiting sign at the first and rely on the second to remove it.
        EXPECT_EQ(began, 1) << one.name;
        // The end carries the ids of the saved items, and an empty list for each other outcome,
        // including a link that was already there.
        EXPECT_EQ(ended, std::vector<std::vector<std::string>>{one.saved}) << one.name;
        // A failure's Try again is a run of its own, told as the first was.
        if (one.runs == Runs::fails || one.runs == Runs::throws) {
            ASSERT_FALSE(test.toasts.empty()) << one.name;
            EXPECT_EQ(test.toasts.back().text, "Couldn't save that link") << one.name;
            test.toasts.back().action();
            test.runPool();
            EXPECT_EQ(began, 2) << one.name;
            EXPECT_EQ(ended.size(), 2u) << one.name;
        }
    }
}

// --- the dialogs -----------------------------------------------------------------------------------------

TEST(BoardImportFlowTest, theAddressDialogHoldsACopiedBoardAddressAndContinuesToItsName) {
    Paste test;
    // The outer white space is removed before the address is placed in the dialog.
    test.text = "  https://www.are.na/someone/selftest\n";
    test.flow->openURLDialog();
    ASSERT_TRUE(test.flow->urlDialog());
    EXPECT_EQ(test.flow->urlDialog()->text, "https://www.are.na/someone/selftest");
    // Cancelling closes the dialog and must not go on to naming the board.
    test.flow->urlDialog()->onCancel();
    EXPECT_FALSE(test.flow->urlDialog());
    EXPECT_FALSE(test.flow->nameDialog());
    // An ordinary web address is no board address, so the dialog opens empty.
    test.text = "https://example.com/article";
    test.flow->openURLDialog();
    ASSERT_TRUE(test.flow->urlDialog());
    EXPECT_EQ(test.flow->urlDialog()->text, "");
    test.flow->urlDialog()->text = "https://www.are.na/someone/missing";
    // Submitting closes this dialog and opens the name dialog with the source read from the typed
    // address.
    test.flow->urlDialog()->submit();
    EXPECT_FALSE(test.flow->urlDialog());
    ASSERT_TRUE(test.flow->nameDialog());
    EXPECT_EQ(test.flow->nameDialog()->source().url, "https://www.are.na/someone/missing");
}

TEST(BoardImportFlowTest, boardsHandedOverInARowAreNamedOneAfterTheOther) {
    Flow test;
    test.attach();
    const BoardSource a = *BoardSource::fromText("https://www.are.na/jane/paper-shapes");
    const BoardSource b = *BoardSource::fromText("https://www.pinterest.com/jane/posters");
    const BoardSource c = *BoardSource::fromText("https://www.cosmos.so/jane/blue-rooms");
    test.flow->startOffer(a);
    test.flow->startOffer(b);
    test.flow->startOffer(c);
    test.flow->startOffer(b); // queued once
    ASSERT_TRUE(test.flow->nameDialog());
    EXPECT_EQ(test.flow->nameDialog()->source(), a);
    EXPECT_EQ(test.flow->nameDialog()->queued(), 0); // opened before the others came
    // The source being named stays in the list until its dialog ends, so the count is a, b and c.
    // The second b was not added.
    EXPECT_EQ(test.flow->offers().size(), 3u);
    // Cancelling drops only this source; the next is offered at once.
    test.flow->nameDialog()->cancel();
    ASSERT_TRUE(test.flow->nameDialog());
    EXPECT_EQ(test.flow->nameDialog()->source(), b);
    // Only c is left behind b, so one is waiting.
    EXPECT_EQ(test.flow->nameDialog()->queued(), 1);
    // A start opens its board, then the third source's dialog.
    test.runPool();
    ASSERT_TRUE(test.flow->nameDialog()->ready());
    test.flow->nameDialog()->start();
    // The start is answered in the pool. That drops b from the list, opens its board and offers c,
    // which has nothing behind it.
    test.runPool();
    EXPECT_EQ(test.shownBoards, std::vector<std::string>{"Site title"});
    ASSERT_TRUE(test.flow->nameDialog());
    EXPECT_EQ(test.flow->nameDialog()->source(), c);
    EXPECT_EQ(test.flow->nameDialog()->queued(), 0);
    test.flow->nameDialog()->cancel();
    EXPECT_FALSE(test.flow->nameDialog());
    EXPECT_TRUE(test.flow->offers().empty());
}

TEST(BoardImportFlowTest, addLinkOpensOnceWithTheFirstCopiedLinkAndSavesThroughThePlainSave) {
    Paste test;
    test.text = "read https://a.co/one and https://a.co/two";
    test.flow->openLinkDialog();
    ASSERT_TRUE(test.flow->linkDialog());
    // Keeps the dialog's state alive, so it can still be used after the flow has let go of it.
    const auto first = test.flow->linkDialog();
    EXPECT_EQ(first->text(), "https://a.co/one");
    test.flow->openLinkDialog();
    // Opening again while the dialog is up keeps the same state and shows no second sheet.
    EXPECT_EQ(test.flow->linkDialog(), first);
    EXPECT_EQ(test.dialogsShown, 1);
    first->setText("words");
    first->save();
    // Text that is no link keeps the dialog open with its error, and nothing is saved.
    EXPECT_TRUE(first->showsError());
    EXPECT_TRUE(test.plainSaves.empty());
    first->setText("https://www.pinterest.com/p/kitchen-light/");
    first->save();
    // The link goes through the same plain save as a paste, and no name dialog follows.
    EXPECT_EQ(test.plainSaves, std::vector<std::vector<std::string>>{{"https://www.pinterest.com/p/kitchen-light/"}});
    EXPECT_FALSE(test.flow->linkDialog());
    EXPECT_FALSE(test.flow->nameDialog());
    // Its close runs once, however many of its ways fire.
    first->onCancel();
    EXPECT_FALSE(test.flow->linkDialog());
}

} // namespace
