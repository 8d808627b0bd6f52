/*
 * Runs a GridController against a real library folder and checks the three places where an edit
 * shows: the toast, the model's selection and library.json. A test opens a library through the
 * fixture, acts on the controller, looks at toast and picks at once, then spins the event loop
 * until the write has landed and reads the list back from disk. That order matters, because toasts
 * appear before their write and a failed write takes them down again. Toasts, sounds, the main
 * window slot, the tag picker and the controller's hooks are shared by the whole process, so they
 * are reset around the tests that use them.
 */
#include "support/GridFixture.h"

#include "base/Files.h"
#include "base/ThreadPool.h"
#include "kit/dialogs/Dialogs.h"
#include "kit/KitOverlay.h"
#include "kit/MainWindowSlot.h"
#include "kit/Sounds.h"
#include "kit/Toasts.h"
#include "library/LibraryLine.h"
#include "library/LibraryStore.h"
#include "model/plain/LibraryEdits.h"
#include "prefs/Channel.h"
#include "UI/Grid/GridController.h"
#include "UI/Tags/TagPicker.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <optional>
#include <sys/inotify.h>
#include <unistd.h>

using namespace roza;
namespace fs = std::filesystem;

namespace {

class GridActionsTest : public GridFixture {
public: // the table cases reach the fixture through a reference
    // Belongs to the fixture object, so the table test's repeated TearDown and SetUp reuse this
    // same controller and attach it again for each case.
    GridController controller;
    // Worked out once, when the fixture object is built: home must be set by then and must keep
    // its value for as long as the object lives.
    fs::path folder = home / "lib";

    // The base goes first because the connection below needs its model. Toasts are cleared here as
    // well as in TearDown, so latest() can't return one left by something that ran earlier.
    void SetUp() override {
        GridFixture::SetUp();
        Sounds::shared().output = [](Sounds::Sound, float) {};
        clearToasts();
        // Tests wait on controller.items after a change of reading or route, and this connection
        // refreshes the grid on those two fields. The controller is the context object, so Qt
        // drops the connection when either end is destroyed.
        QObject::connect(model.get(), &AppModel::changed, &controller, [this](AppModel::Field field) {
            if (field == AppModel::Field::reading || field == AppModel::Field::route) controller.refresh(false);
        });
    }
    void TearDown() override {
        // A write still on its way lands before the folder goes.
        spinFor(50);
        // Clearing comes after the spin, so a toast raised or changed by a late write goes too.
        clearToasts();
        Sounds::shared().output = nullptr;
        GridFixture::TearDown();
    }
    static void clearToasts() {
        while (!Toasts::shared().stack().empty()) Toasts::shared().removeOldest();
    }

    // Built on picture(), so a link also has a file name, such as bad.jpg for the id "bad". A test
    // that wants an item with nothing to copy has to empty the file itself.
    static LibraryItem link(const std::string& id, std::optional<std::string> url) {
        LibraryItem item = picture(id, 10, 10, 5);
        item.kind = "link";
        item.url = std::move(url);
        return item;
    }
    // The items written to a library on disk, which the window then opens and the grid shows.
    void openLibrary(std::vector<LibraryItem> items, const std::string& channel = "Roza") {
        // Files and list are written before the model hears of the folder, so its first reading
        // finds a complete library. The ASSERT below leaves this helper alone, not the calling
        // test, which would carry on after a failed opening.
        LibraryStore store(folder);
        store.ensureLibrary();
        // Each item with a relative file name gets a one-byte file, enough for tests that ask
        // whether it exists. Empty names have nothing to write, and absolute ones would point
        // outside the library.
        for (const auto& item : items)
            if (!item.file.empty() && item.file.front() != '/') writeReplacing(folder / "files" / item.file, "x");
        Manifest manifest;
        // The vector is moved away here, so the wait further down has to compare with
        // manifest.items. Trashed items are in that count too.
        manifest.items = std::move(items);
        store.save(manifest);
        model->setLibrary(KnownLibrary{"lib", folder, channel});
        model->reloadLibrary();
        ASSERT_TRUE(spinUntil([&] { return model->reading() && model->items().size() == manifest.items.size(); }));
        controller.attach(model.get());
    }
    // Five pictures, p1 saved and on the board "Posters"; with `trashed`, p0 and p4 in the trash.
    void openFive(bool trashed = false) {
        // The last argument falls from 100 for p0 to 96 for p4, so no two items share a value.
        std::vector<LibraryItem> items;
        for (int i = 0; i < 5; ++i) items.push_back(picture("p" + std::to_string(i), 100, 100, std::uint64_t(100 - i)));
        items[1].starred = true;
        items[1].folder = "Posters";
        if (trashed)
            for (int i : {0, 4}) {
                // The flag and the time are set together, as a move to the trash leaves them; the
                // restore cases check that both are cleared.
                items[i].deleted = true;
                items[i].makeRare().deletedAt = 5;
            }
        openLibrary(std::move(items));
    }
    // Reads the list afresh on each call and goes round the model, so a test sees what was really
    // written, not what the window already shows.
    std::vector<LibraryItem> onDisk() { return LibraryStore(folder).readManifest(false).items; }
    // Gives a copy of the item, or nullopt when the list has no such id. Tests that use -> on the
    // result must name an item that is still in the list, since nullopt can't be dereferenced.
    std::optional<LibraryItem> onDisk(const std::string& id) {
        for (auto& item : onDisk())
            if (item.id == id) return item;
        return std::nullopt;
    }
    // The result of the wait is dropped on purpose: if time runs out, latest() is still empty, and
    // callers assert on that.
    std::optional<Toasts::Toast> waitForToast() {
        spinUntil([] { return Toasts::shared().latest().has_value(); });
        return Toasts::shared().latest();
    }
    std::vector<std::string> toastTexts() const {
        std::vector<std::string> texts;
        for (const auto& toast : Toasts::shared().stack()) texts.push_back(toast.text);
        return texts;
    }
};

} // namespace

TEST_F(GridActionsTest, EachChangeShowsItsToastAtOnceAndWritesItsFields) {
    const std::string longBoard = "Thirty characters board name!!"; // 30 characters
    // The long board case relies on this length: its toast shows the first 24 characters, the
    // trailing space among them, and then an ellipsis, while the board name on disk keeps all 30.
    ASSERT_EQ(longBoard.size(), 30u);
    // One edit and what it must leave behind. The act runs on the controller, clearsPicks tells
    // whether the selection must be empty straight afterwards, and check runs once the write has
    // landed.
    struct Case {
        const char* name;
        std::function<void(GridController&)> act;
        std::string toast;
        std::optional<std::string> actionTitle;
        bool clearsPicks;
        std::function<void(GridActionsTest&)> check;
    } cases[] = {
        {"save skips the saved one",
         [](GridController& c) {
             // p1 is saved already. With false as second argument the toast gives no number,
             // though two items change.
             c.save({"p0", "p1", "p2"}, false);
         },
         "Saved", "Got it", false,
         [](GridActionsTest& t) {
             for (const char* id : {"p0", "p1", "p2"}) EXPECT_TRUE(t.onDisk(id)->starred) << id;
             EXPECT_FALSE(t.onDisk("p3")->starred);
         }},
        {"save with its count",
         [](GridController& c) {
             // With true the toast counts the items that change: p0 and p2 make 2, since p1 is
             // saved already and "gone" is not in the library.
             c.save({"p0", "p1", "p2", "gone"}, true);
         },
         "Saved 2", "Got it", false, [](GridActionsTest& t) { EXPECT_TRUE(t.onDisk("p2")->starred); }},
        {"unsave", [](GridController& c) { c.toggleSaved(true, "p1"); }, "Unsaved", "Got it", false,
         [](GridActionsTest& t) { EXPECT_FALSE(t.onDisk("p1")->starred); }},
        {"toggle saves", [](GridController& c) { c.toggleSaved(false, "p3"); }, "Saved", "Got it", false,
         [](GridActionsTest& t) { EXPECT_TRUE(t.onDisk("p3")->starred); }},
        {"trash one", [](GridController& c) { c.moveToTrash({"p2"}); }, "Moved to Trash", "Undo", true,
         [](GridActionsTest& t) {
             EXPECT_TRUE(t.onDisk("p2")->deleted);
             EXPECT_TRUE(t.onDisk("p2")->rare().deletedAt);
             EXPECT_FALSE(t.onDisk("p3")->deleted);
         }},
        {"trash counts the ids given",
         [](GridController& c) {
             // Unlike the save count, this one is the length of the list: "gone" is no item, yet
             // three ids give 3.
             c.moveToTrash({"p2", "p3", "gone"});
         },
         "Moved 3 to Trash", "Undo", true, [](GridActionsTest& t) { EXPECT_TRUE(t.onDisk("p3")->deleted); }},
        {"restore two",
         [](GridController& c) {
             c.restore({"p0", "p4"});
         },
         "Restored 2", "Got it", true,
         [](GridActionsTest& t) {
             EXPECT_FALSE(t.onDisk("p4")->deleted);
             EXPECT_FALSE(t.onDisk("p4")->rare().deletedAt);
         }},
        {"restore one", [](GridController& c) { c.restore({"p4"}); }, "Restored", "Got it", true,
         [](GridActionsTest& t) {
             // The other trashed item was picked as well but not named in the call, so it must
             // stay in the trash.
             EXPECT_FALSE(t.onDisk("p4")->deleted);
             EXPECT_TRUE(t.onDisk("p0")->deleted);
         }},
        {"long board name", [&](GridController& c) { c.moveToBoard({"p0"}, longBoard); },
         "Moved to Thirty characters board \u2026", "Got it", false,
         [&](GridActionsTest& t) { EXPECT_EQ(t.onDisk("p0")->folder, longBoard); }},
        {"two to a board",
         [](GridController& c) {
             c.moveToBoard({"p0", "p2"}, std::string("Type"));
         },
         "Moved 2 to Type", "Got it", false,
         [](GridActionsTest& t) { EXPECT_EQ(t.onDisk("p2")->folder, std::optional<std::string>("Type")); }},
        {"off one board", [](GridController& c) { c.moveToBoard({"p1"}, std::nullopt); }, "Removed from its board",
         "Got it", false, [](GridActionsTest& t) { EXPECT_FALSE(t.onDisk("p1")->folder); }},
        {"off their boards",
         [](GridController& c) {
             // p2 is on no board, but the toast still says 2, the number of ids given.
             c.moveToBoard({"p1", "p2"}, std::nullopt);
         },
         "Removed 2 from their boards", "Got it", false,
         [](GridActionsTest& t) { EXPECT_FALSE(t.onDisk("p1")->folder); }},
        {"delete one forever", [](GridController& c) { c.confirmDeleteForever({"p2"}); }, "Deleted forever", "Got it",
         true, [](GridActionsTest& t) { EXPECT_EQ(t.onDisk().size(), 4u); }},
        {"delete two forever",
         [](GridController& c) {
             // Calls the deletion directly. The case before it goes through confirmDeleteForever,
             // which opens no dialog here because this library's files folder is an ordinary one.
             c.deleteForever({"p2", "p3"});
         },
         "Deleted 2 forever", "Got it", true,
         [](GridActionsTest& t) {
             EXPECT_FALSE(t.onDisk("p2"));
             EXPECT_FALSE(t.onDisk("p3"));
             EXPECT_FALSE(fs::exists(t.folder / "files" / "p2.jpg")); // its file goes too
             EXPECT_TRUE(fs::exists(t.folder / "files" / "p4.jpg"));
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The test framework has already run SetUp once, so each case first ends the previous
        // round and then starts its own. The last round is ended by the framework's own TearDown.
        TearDown();
        SetUp();
        // Restoring happens in the trash, with trashed items picked; the rest in All.
        const bool restoring = std::string(c.name).rfind("restore", 0) == 0;
        // A case counts as restoring when its name begins with "restore". A new case that needs
        // trashed items must keep to that prefix, or it runs on untrashed ones in the All route.
        openFive(restoring);
        if (restoring) model->setRoute(Route::of(Route::Case::trash));
        // The picks differ from most of the ids acted on. Trashing p2, for example, must empty a
        // selection of p3 and p4, so it is the whole selection that goes and not just the ids
        // moved.
        controller.pick(restoring ? std::vector<std::string>{"p0", "p4"} : std::vector<std::string>{"p3", "p4"});
        // Taken before the act, so a later difference in the text proves that a write happened.
        const std::string before = readFile(folder / "library.json").value_or("");
        c.act(controller);
        // The toast and the clearing come at once, before the write.
        std::optional<Toasts::Toast> toast = Toasts::shared().latest();
        ASSERT_TRUE(toast);
        EXPECT_EQ(toast->text, c.toast);
        EXPECT_EQ(toast->tone, Toasts::Tone::defaultTone);
        EXPECT_EQ(toast->actionTitle, c.actionTitle);
        EXPECT_EQ(model->selection().empty(), c.clearsPicks);
        // Waits for both: the text has changed and no window edit is still on its way. A timeout
        // of zero makes the second a mere poll, so the event loop keeps turning between tries.
        ASSERT_TRUE(spinUntil([&] {
            return readFile(folder / "library.json").value_or("") != before &&
                   AppModel::waitForWindowEdits(std::chrono::milliseconds(0));
        }));
        c.check(*this);
        EXPECT_EQ(Toasts::shared().latest(), toast); // the write kept it
        EXPECT_FALSE(model->lastError());
    }
}

TEST_F(GridActionsTest, UndoBringsTheTrashedItemsBackWithoutASecondToast) {
    openFive();
    controller.pick({"p0", "p2", "p3"});
    // targetIds() yields the three picks here, which is where the 3 in the toast comes from.
    controller.moveToTrash(controller.targetIds());
    std::optional<Toasts::Toast> toast = waitForToast();
    ASSERT_TRUE(toast);
    EXPECT_EQ(toast->text, "Moved 3 to Trash");
    ASSERT_TRUE(spinUntil([&] { return controller.items.size() == 2; })); // the grid shows the reading after
    // A pick made after the move, to show that the undo empties the selection even when it holds
    // none of the restored items.
    controller.pick({"p4"});
    // Runs the toast's action by its id, as a click on Undo would.
    Toasts::shared().perform(toast->id);
    ASSERT_TRUE(spinUntil([&] { return !onDisk("p3")->deleted; }));
    for (const char* id : {"p0", "p2", "p3"}) {
        EXPECT_FALSE(onDisk(id)->deleted) << id;
        EXPECT_FALSE(onDisk(id)->rare().deletedAt) << id;
    }
    ASSERT_TRUE(spinUntil([&] { return model->selection().empty(); }));
    ASSERT_TRUE(spinUntil([&] { return controller.items.size() == 5; }));
    // restore() would announce "Restored 3"; the undo path must stay silent, and its own toast is
    // gone.
    EXPECT_TRUE(Toasts::shared().stack().empty());
}

// Edit › Undo right after the move, before its write has landed, finds the move's toast, shown at
// once, and takes the move back: the undo is written after the move, and the toast goes.
TEST_F(GridActionsTest, AnUndoBeforeTheMoveLandsTakesItBack) {
    openFive();
    controller.moveToTrash({"p0"});
    const std::optional<std::string> offered = Toasts::shared().offeredUndo();
    ASSERT_TRUE(offered);
    ASSERT_EQ(Toasts::shared().stack().size(), 1u);
    EXPECT_EQ(Toasts::shared().stack()[0].id, *offered);
    Toasts::shared().perform(*offered);
    // Once performed, the undo is no longer on offer, so the same move can't be taken back twice.
    EXPECT_FALSE(Toasts::shared().offeredUndo());
    ASSERT_TRUE(AppModel::waitForWindowEdits(std::chrono::milliseconds(60000)));
    // The writes are done by now; this lets whatever they posted to the event loop arrive before
    // the final state is checked.
    spinFor(100);
    EXPECT_FALSE(onDisk("p0")->deleted);
    EXPECT_TRUE(Toasts::shared().stack().empty());
    EXPECT_EQ(controller.items.size(), 5u);
    EXPECT_EQ(Toasts::shared().actionCount(), 0u);
}

TEST_F(GridActionsTest, UndoAfterTheWindowWentDoesNothing) {
    openFive();
    // A controller of its own, because the fixture's can't be destroyed in the middle of a test.
    auto own = std::make_unique<GridController>();
    own->attach(model.get());
    own->moveToTrash({"p0"});
    std::optional<Toasts::Toast> toast = waitForToast();
    ASSERT_TRUE(toast);
    ASSERT_TRUE(spinUntil([&] { return onDisk("p0")->deleted; }, 60000));
    // The toast outlives the controller, since Toasts is shared. Performing its action must then
    // neither reach the destroyed object nor write, so p0 stays in the trash.
    own.reset();
    Toasts::shared().perform(toast->id);
    spinFor(200);
    EXPECT_TRUE(onDisk("p0")->deleted);
}

TEST_F(GridActionsTest, TheTrashRouteAndEmptyListsDoNothing) {
    openFive();
    model->setRoute(Route::of(Route::Case::trash));
    // Moving to the trash while the trash is shown must do nothing: no toast now and p0 still
    // undeleted below.
    controller.moveToTrash({"p0"});
    model->setRoute(Route::of(Route::Case::all));
    controller.pick({"p0"});
    controller.save({"p1"}, true); // saved already
    // Given an empty list, each of these must return without a toast and without touching the
    // picks, though restoring and deleting clear the selection when they have items.
    for (auto act : std::vector<std::function<void()>>{
             [&] { controller.restore({}); }, [&] { controller.deleteForever({}); },
             [&] { controller.confirmDeleteForever({}); }, [&] { controller.moveToBoard({}, std::string("Type")); },
             [&] { controller.undoTrash({}); }, [&] { controller.save({}, false); }})
        act();
    // A wrong toast or write could come late, so the loop runs a while before their absence is
    // checked.
    spinFor(200);
    EXPECT_TRUE(Toasts::shared().stack().empty());
    EXPECT_FALSE(onDisk("p0")->deleted);
    EXPECT_EQ(model->selection(), (std::set<std::string>{"p0"}));
}

TEST_F(GridActionsTest, AReadOnlyLibraryIsRefusedAndThePicksStay) {
    // Must come before the library opens and stay in scope to the end of the test, because it is
    // what makes the library read-only.
    Channel::BundleIdOverride native{std::string(kReadOnlyBundleId)};
    openFive();
    ASSERT_FALSE(model->canWriteLibrary());
    const std::string before = readFile(folder / "library.json").value_or("");
    controller.pick({"p0", "p2"});
    controller.moveToTrash(controller.targetIds());
    EXPECT_EQ(model->lastError(), std::optional<std::string>(std::string(kReadOnlyNotice)));
    // Cleared so that the same notice found after undoTrash can't be the one left by moveToTrash.
    model->setLastError(std::nullopt);
    controller.undoTrash({"p0"});
    EXPECT_EQ(model->lastError(), std::optional<std::string>(std::string(kReadOnlyNotice)));
    controller.savePicked();
    // On a writable library savePicked empties the picks after a moment, so the wait gives a
    // wrongly started clearing the chance to show itself.
    spinFor(600);
    EXPECT_TRUE(Toasts::shared().stack().empty());
    EXPECT_EQ(model->selection(), (std::set<std::string>{"p0", "p2"}));
    EXPECT_EQ(readFile(folder / "library.json").value_or(""), before);
    // Nothing refused is on its way: picks the next view does not show go, as they would have.
    model->setRoute(Route::board("Posters"));
    // "Posters" holds p1 alone, so p0 and p2 are out of view and drop out of the selection.
    ASSERT_TRUE(spinUntil([&] { return controller.items.size() == 1; }));
    EXPECT_TRUE(model->selection().empty());
}

// Saves made while one is being written show at once and are written together: the first alone
// (it was on its way), the three behind it in one save of the list.
TEST_F(GridActionsTest, EditsThatFollowCloselyShowAtOnceAndAreWrittenAsOne) {
    openFive();
    // The watch must not start while the opening's own work can still write the list, or that
    // write would be counted as one of the saves.
    ASSERT_TRUE(spinUntil([] { return ThreadPool::utility().waitUntilIdle(std::chrono::milliseconds(0)); }));
    // Non-blocking, so the read loop below ends when the queue is empty instead of hanging the
    // test.
    const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    // The temporary file's moves from come between: two saves are never one event.
    ASSERT_GE(inotify_add_watch(watch, folder.c_str(), IN_MOVED_TO | IN_MOVED_FROM), 0);
    // While this guard is held no save can reach the folder, so the stars seen in the loop below
    // can't come from a finished write.
    std::optional<LibraryLine::Guard> held(std::in_place, folder); // the first save waits for the line
    for (const char* id : {"p0", "p2", "p3", "p4"}) {
        controller.save({id}, false);
        spinFor(30);
        ASSERT_TRUE(controller.item(id) && controller.item(id)->starred) << id << " shows before its save";
    }
    spinFor(100);
    // Lets the first save through, and the edits queued behind it after that.
    held.reset();
    ASSERT_TRUE(spinUntil([] { return AppModel::waitForWindowEdits(std::chrono::milliseconds(0)); }));
    spinFor(100);
    for (const char* id : {"p0", "p2", "p3", "p4"}) EXPECT_TRUE(onDisk(id)->starred) << id;
    int saves = 0;
    // Aligned because the raw bytes are read as inotify_event structures below.
    alignas(inotify_event) char events[4096];
    // One read can return several events back to back, so the inner loop walks through the buffer
    // before the next read.
    for (ssize_t got; (got = ::read(watch, events, sizeof events)) > 0;)
        for (char* at = events; at < events + got;) {
            const auto* event = reinterpret_cast<const inotify_event*>(at);
            // A save ends by moving a temporary file onto library.json, so an arrival under that
            // name is one save. Departures, and files with other names, are passed over.
            if (event->len && (event->mask & IN_MOVED_TO) && std::string(event->name) == "library.json") ++saves;
            // Events vary in size: the fixed header is followed by len bytes of name, padding
            // included.
            at += sizeof(inotify_event) + event->len;
        }
    ::close(watch);
    // The first alone when its save had begun before the others came (a busy machine may start it later).
    EXPECT_GE(saves, 1);
    // Two when p0 went alone and p2, p3 and p4 followed together, one when all four were still
    // waiting; three or more would mean that edits are not being gathered.
    EXPECT_LE(saves, 2);
}

TEST_F(GridActionsTest, AFailedWriteTakesItsToastDownAndShowsItsFailure) {
    openFive();
    controller.pick({"p0", "p2"});
    // The opening's own tidying writes the list on the utility pool: it ends first.
    ASSERT_TRUE(spinUntil([] { return ThreadPool::utility().waitUntilIdle(std::chrono::milliseconds(0)); }));
    // The list cannot be written: a folder stands where its temporary file goes.
    fs::create_directories(folder / "library.json.tmp" / "in the way");
    controller.moveToTrash(controller.targetIds());
    ASSERT_TRUE(Toasts::shared().latest());
    EXPECT_EQ(Toasts::shared().latest()->text, "Moved 2 to Trash"); // at once, before the write
    EXPECT_TRUE(model->selection().empty());
    // The failure is known only once the write has been tried, well after the toast and the
    // cleared picks, so it has to be waited for.
    ASSERT_TRUE(spinUntil([&] { return model->lastError().has_value(); }));
    EXPECT_EQ(model->lastError(), std::optional<std::string>(std::string(kSaveFailedNotice)));
    EXPECT_EQ(model->lastErrorTone(), ToastTone::error);
    // The list on disk is the old one: the failed save left it in place.
    EXPECT_FALSE(onDisk("p0")->deleted);
    spinFor(100);
    EXPECT_TRUE(Toasts::shared().stack().empty()); // "Moved 2 to Trash" went with the failure
}

// Moving and deleting normally announce themselves and empty the selection at once. With no
// library to write to they must do neither, nor report an error, so the two picks are still there
// at the end.
TEST_F(GridActionsTest, WithoutALibraryNothingIsAnnounced) {
    showPictures(3); // a reading, but no library to write to
    controller.attach(model.get());
    controller.pick({"p0", "p1"});
    controller.moveToTrash({"p0", "p1"});
    controller.moveToBoard({"p0"}, std::string("Type"));
    controller.deleteForever({"p0"});
    controller.confirmDeleteForever({"p0"});
    spinFor(100);
    EXPECT_TRUE(Toasts::shared().stack().empty());
    EXPECT_FALSE(model->lastError());
    EXPECT_EQ(model->selection(), (std::set<std::string>{"p0", "p1"}));
}

// Differs from save(), which leaves the picks alone: savePicked keeps them briefly and then
// empties them. The toast says 2 for three picks because p1 was saved before.
TEST_F(GridActionsTest, TheKeyboardSaveCountsAndThenEmptiesThePicks) {
    openFive();
    controller.pick({"p0", "p1", "p2"});
    // Kept for comparison: emptying the picks must not move the focus.
    const auto focused = model->focusedItem();
    controller.savePicked();
    std::optional<Toasts::Toast> toast = waitForToast();
    ASSERT_TRUE(toast);
    EXPECT_EQ(toast->text, "Saved 2");
    EXPECT_EQ(model->selection().size(), 3u); // they linger a moment
    ASSERT_TRUE(spinUntil([&] { return model->selection().empty(); }, 60000));
    EXPECT_EQ(model->focusedItem(), focused);
    ASSERT_TRUE(AppModel::waitForWindowEdits(std::chrono::milliseconds(60000)));
    EXPECT_TRUE(onDisk("p2")->starred);
    EXPECT_TRUE(onDisk("p0")->starred);
}

TEST_F(GridActionsTest, DeletingFromASharedLibraryAsksFirst) {
    fs::create_directories(home / "shared" / "files");
    fs::create_directories(folder);
    // The link makes this library count as shared. It has to exist before openFive, which then
    // writes its pictures through it into the shared folder.
    fs::create_directory_symlink(home / "shared" / "files", folder / "files");
    openFive();
    QWidget window;
    window.resize(800, 600);
    window.show();
    // Gives the dialog a window to appear in. The window is a local, so the slot has to be emptied
    // before the test returns.
    MainWindowSlot::set(&window);
    // Waits for a dialog, presses the button with the given index and waits until it is fully
    // gone, so the next question can't be mistaken for this one. A failed ASSERT in here leaves
    // the lambda, not the test.
    const auto answer = [&](int button) {
        ASSERT_TRUE(spinUntil([] { return !Dialogs::openSessions().empty(); }));
        auto session = Dialogs::openSessions().back();
        spinFor(50);
        session->press(button);
        // Let go before the wait, so the test itself holds no session while it waits for the list
        // to empty.
        session.reset();
        // The dialog is gone only once its overlay has animated away and been deleted.
        ASSERT_TRUE(spinUntil([&] {
            // Deferred deletions can stay queued while a loop is turned by hand, so they are sent
            // here; otherwise the overlay could remain a child of the window.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return Dialogs::openSessions().empty() && window.findChildren<OverlayFrame*>().empty();
        }));
    };
    controller.confirmDeleteForever({"p0", "p2"});
    answer(0); // Cancel
    EXPECT_EQ(Dialogs::lastTitle(), "Delete 2 for everyone?");
    spinFor(100);
    // Cancel must leave the list at five items and announce nothing.
    EXPECT_EQ(onDisk().size(), 5u);
    EXPECT_TRUE(Toasts::shared().stack().empty());

    controller.confirmDeleteForever({"p2"});
    answer(1); // Delete forever
    EXPECT_EQ(Dialogs::lastTitle(), "Delete it for everyone?");
    std::optional<Toasts::Toast> toast = waitForToast();
    ASSERT_TRUE(toast);
    EXPECT_EQ(toast->text, "Deleted forever");
    // The toast comes at once, before the write.
    ASSERT_TRUE(AppModel::waitForWindowEdits(std::chrono::milliseconds(60000)));
    EXPECT_FALSE(onDisk("p2"));
    EXPECT_EQ(onDisk().size(), 4u);
    // The slot must not keep the address of a window that is about to be destroyed.
    MainWindowSlot::set(nullptr);
}

TEST_F(GridActionsTest, CopyPutsLinksAndFilesOnTheClipboard) {
    LibraryItem onDiskFile = picture("file", 10, 10, 9);
    // The space in the host name makes this address invalid, which is what sends the copy to the
    // item's file.
    LibraryItem badLink = link("bad", std::string("http://exa mple.com/a b"));
    LibraryItem goodLink = link("web", std::string("https://example.com/a"));
    LibraryItem other = link("web2", std::string("https://example.org/"));
    LibraryItem nothing = link("none", std::nullopt);
    // With neither address nor file, this item has nothing to offer the clipboard.
    nothing.file = "";
    LibraryItem missing = picture("missing", 10, 10, 1);
    openLibrary({onDiskFile, badLink, goodLink, other, nothing, missing});
    // Removed after the opening, so the list still names a file that is no longer there.
    fs::remove(folder / "files" / "missing.jpg");
    QClipboard* clipboard = QGuiApplication::clipboard();
    // Reads the clipboard anew on each call, in the order in which the urls were put there.
    const auto urls = [&] {
        std::vector<std::string> out;
        for (const QUrl& url : clipboard->mimeData()->urls()) out.push_back(url.toString().toStdString());
        return out;
    };
    const std::string fileURL =
        QUrl::fromLocalFile(QString::fromStdString((folder / "files" / "file.jpg").string())).toString().toStdString();
    const std::string badLinkFile =
        QUrl::fromLocalFile(QString::fromStdString((folder / "files" / "bad.jpg").string())).toString().toStdString();
    // Ids, the urls expected in that order, and the toast. In the last case "gone" is no item and
    // "missing" has lost its file, so four ids leave two urls and the toast says "Copied 2".
    struct Case {
        std::vector<std::string> ids;
        std::vector<std::string> urls;
        std::string toast;
    } cases[] = {
        {{"web", "web2"}, {"https://example.com/a", "https://example.org/"}, "Copied 2"},
        {{"bad"}, {badLinkFile}, "Copied"}, // an address that does not parse falls back to the file
        {{"file", "gone", "missing", "web"}, {fileURL, "https://example.com/a"}, "Copied 2"},
    };
    for (const auto& c : cases) {
        clearToasts();
        controller.copy(c.ids);
        EXPECT_EQ(urls(), c.urls) << c.toast;
        ASSERT_TRUE(Toasts::shared().latest());
        EXPECT_EQ(Toasts::shared().latest()->text, c.toast);
        EXPECT_EQ(Toasts::shared().latest()->tone, Toasts::Tone::success);
        EXPECT_FALSE(Toasts::shared().latest()->actionTitle);
    }
    clearToasts();
    controller.copy({"none", "missing", "gone"});
    // When nothing can be copied the clipboard keeps what the last case of the table put there.
    EXPECT_EQ(urls(), (std::vector<std::string>{fileURL, "https://example.com/a"})); // untouched
    ASSERT_TRUE(Toasts::shared().latest());
    EXPECT_EQ(Toasts::shared().latest()->text, "Couldn't copy");
    EXPECT_EQ(Toasts::shared().latest()->tone, Toasts::Tone::error);
    EXPECT_EQ(Toasts::shared().latest()->actionTitle, std::optional<std::string>("Got it"));
}

TEST_F(GridActionsTest, OpenQuickLookAndTagsReachTheirHooks) {
    // In the trash, where fonts show beside pictures.
    std::vector<LibraryItem> items = {picture("a", 10, 10, 3), picture("b", 10, 10, 2), picture("font", 10, 10, 1)};
    items[2].kind = "font";
    for (auto& item : items) item.deleted = true;
    openLibrary(items);
    model->setRoute(Route::of(Route::Case::trash));
    // Checked without waiting: the route change refreshes the grid through the fixture's
    // connection before setRoute returns.
    ASSERT_EQ(controller.items.size(), 3u);
    std::vector<std::string> opened;
    std::vector<std::pair<std::string, bool>> looked;
    // The hooks are static and the lambdas below refer to locals of this test, so the old hooks
    // are kept here and put back at the end.
    auto keptOpen = GridController::openFullHook;
    auto keptLook = GridController::quickLookHook;
    GridController::openFullHook = [&](const std::string& id) { opened.push_back(id); };
    GridController::quickLookHook = [&](const std::string& id, bool pinned) { looked.emplace_back(id, pinned); };

    // Neither a font nor an unknown id may reach the hook.
    controller.open("font");
    controller.open("gone");
    EXPECT_TRUE(opened.empty());
    controller.pick({"a", "b"});
    controller.open("b");
    EXPECT_EQ(opened, std::vector<std::string>{"b"});
    EXPECT_TRUE(model->selection().empty());
    EXPECT_EQ(model->recentIds().front(), "b");

    // Opening "b" left the focus on it, which accounts for the first entry expected in looked.
    controller.quickLook(); // the focused item
    model->setFocusedItem(std::nullopt);
    controller.pick({"font"});
    // Cleared after the pick, so quickLook has just the picks to go by.
    model->setFocusedItem(std::nullopt);
    controller.quickLook(); // a font: nothing
    controller.pick({"a", "b"});
    model->setFocusedItem(std::nullopt);
    controller.quickLook(); // the first pick; the picks stay
    // "b" came from the focus and "a" from the first of two picks; the font left no entry, and
    // both calls were pinned.
    EXPECT_EQ(looked, (std::vector<std::pair<std::string, bool>>{{"b", true}, {"a", true}}));
    EXPECT_EQ(model->selection().size(), 2u);

    // Emptied first, with the inspector closed, so that both results below can only come from
    // addTag.
    TagPicker::shared().setRequest(std::nullopt);
    model->setInspectorOpen(false);
    controller.addTag({"a", "b"});
    EXPECT_TRUE(model->inspectorOpen());
    EXPECT_EQ(TagPicker::shared().request(), (std::optional<std::vector<std::string>>({"a", "b"})));
    TagPicker::shared().setRequest(std::nullopt);

    GridController::openFullHook = keptOpen;
    GridController::quickLookHook = keptLook;
}
