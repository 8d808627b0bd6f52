#include "SidebarFixture.h"

#include "kit/dialogs/Dialogs.h"
#include "kit/dialogs/FillButton.h"
#include "kit/dialogs/RozaDialog.h"
#include "kit/KitTimers.h"
#include "kit/MainWindowSlot.h"
#include "kit/menu/MenuController.h"
#include "kit/pick/FolderPanel.h"
#include "kit/Toasts.h"
#include "library/CancelFlag.h"
#include "library/FolderPresence.h"
#include "library/LibraryActionError.h"
#include "library/LibraryMove.h"
#include "library/SharedLibrary.h"
#include "library/SyncIdentity.h"
#include "model/plain/LibraryEdits.h"
#include "UI/Sidebar/LibraryEntering.h"
#include "UI/Sidebar/LibraryNameField.h"
#include "UI/Sidebar/LibraryPill.h"
#include "UI/Sidebar/LibrarySwitcher.h"
#include "UI/Sidebar/SidebarState.h"

#include "support/InkFollows.h"

#include <QKeyEvent>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <thread>

namespace roza {
namespace {

namespace fs = std::filesystem;

// The stack belongs to the whole process. A toast left by an earlier test would satisfy
// `toastShows` too soon or break a comparison of the full list.
void clearToasts() {
    while (!Toasts::shared().stack().empty()) Toasts::shared().removeOldest();
}

class LibrarySwitcherTest : public SidebarFixture {
protected:
    SidebarState state;
    // Each alert that came up, in order, so a test can check both its words and how many there
    // were.
    std::vector<Dialogs::AlertText> alerts;
    std::vector<bool> alertAnswers; // the answers given in turn; true once they run out
    std::optional<std::string> panelAnswer;
    std::vector<std::string> panelTitles;
    // Filled from the model's signal rather than read at the end, so a library that was opened and
    // then replaced still leaves its trace here.
    std::vector<fs::path> switchedTo;

    // The base goes first because it makes the model that `state` attaches to and the connection
    // below listens to.
    void SetUp() override {
        SidebarFixture::SetUp();
        clearToasts();
        state.attach(*model);
        // No window: every question comes up as the system alert, answered here.
        Dialogs::alertInterceptor = [this](const Dialogs::AlertText& alert) {
            alerts.push_back(alert);
            // Running out of answers means yes. With {false, true} the first alert is declined,
            // and the second and any later one accepted; a test that leaves the list empty accepts
            // everything.
            if (alertAnswers.empty()) return true;
            const bool answer = alertAnswers.front();
            alertAnswers.erase(alertAnswers.begin());
            return answer;
        };
        // Answers inside the call that opens the panel, so the flow has gone past the choice of
        // folder by the time that call returns.
        FolderPanel::standIn = [this](const FolderPanel::Request& request, QWidget*, FolderPanel::Chosen chosen) {
            panelTitles.push_back(FolderPanel::panelTitle(request));
            chosen(panelAnswer);
        };
        // The connection names no receiver, so it lasts as long as the model does. A change that
        // leaves no current library is not recorded.
        QObject::connect(model.get(), &AppModel::changed, [this](AppModel::Field field) {
            if (field == AppModel::Field::library && model->library()) switchedTo.push_back(model->library()->path);
        });
    }
    // The two hooks are static and capture this fixture, so they are cleared before it goes; a
    // later question would otherwise call into a destroyed object.
    void TearDown() override {
        Dialogs::alertInterceptor = nullptr;
        FolderPanel::standIn = nullptr;
        clearToasts();
        SidebarFixture::TearDown();
    }
    // Makes a library on disk only. It is neither listed in the preferences nor opened; a test
    // that needs it in the menu also calls `listLibraries`.
    fs::path makeLibrary(const std::string& name) {
        const fs::path folder = home / name;
        fs::create_directories(folder);
        LibraryStore(folder).ensureLibrary();
        return folder;
    }
    // Replaces the whole stored list. Names and paths go in exactly as given, with no tidying, so
    // a test can store a name with stray spaces.
    void listLibraries(const std::vector<std::pair<std::string, fs::path>>& libraries) {
        JSONValue::Array list;
        for (const auto& [name, path] : libraries) {
            JSONObject entry;
            entry.set("name", JSONValue::string(name));
            entry.set("path", JSONValue::string(path.string()));
            list.push_back(JSONValue::object(std::move(entry)));
        }
        model->prefs()->set(PrefKeys::libraries, JSONValue::array(std::move(list)));
    }
    // Loads the preferences again from their location instead of asking the model's own object, so
    // it shows what was really stored.
    std::optional<std::string> storedRoot() const { return LibraryPrefs::load(model->prefs()->url()).libraryRoot(); }
    // Gives the names in stored order. An absent list gives an empty result, and an entry without
    // a text name is passed over.
    std::vector<std::string> storedNames() const {
        std::vector<std::string> out;
        // The lookups below return pointers, so the value they search is held in a local for the
        // whole walk.
        const JSONValue data = LibraryPrefs::load(model->prefs()->url()).data;
        if (const JSONValue* list = data.valueForKey("libraries"); list && list->arrayValue())
            for (const JSONValue& entry : *list->arrayValue())
                if (const JSONValue* name = entry.valueForKey("name"); name && name->stringValue())
                    out.push_back(*name->stringValue());
        return out;
    }
    std::vector<std::string> toastTexts() const {
        std::vector<std::string> texts;
        for (const auto& toast : Toasts::shared().stack()) texts.push_back(toast.text);
        return texts;
    }
    // Waits for a toast with exactly this text anywhere in the stack. Others may stand beside it;
    // a test that wants it alone compares `toastTexts()` afterwards.
    bool toastShows(const std::string& text) {
        return untilOnKitClock([&] {
            const auto texts = toastTexts();
            return std::find(texts.begin(), texts.end(), text) != texts.end();
        });
    }
    // Waits for the path and for a reading as well, so a library that has been set but not yet
    // read does not count as arrived.
    bool onLibrary(const fs::path& folder) {
        return untilOnKitClock(
            [&] { return model->library() && model->library()->path == folder && model->reading(); });
    }
    // Runs the loop a little longer, for what should not happen.
    void settle() {
        // The condition is never true, so each round runs for its full time: 20 rounds of 10 ms,
        // about 200 ms in all. `processEvents` then delivers what Qt has queued.
        for (int i = 0; i < 20; ++i) {
            loop.runUntil([] { return false; }, std::chrono::milliseconds(10));
            QCoreApplication::processEvents();
        }
    }
};

// With one library there is nowhere to switch to, so its row is ticked but does nothing on a
// click, and Delete is greyed with the reason as its tooltip.
TEST_F(LibrarySwitcherTest, TheMenuOfTheOnlyLibraryAndItsFixedRows) {
    const fs::path folder = showLibrary({});
    const auto entries = LibrarySwitcher::menuEntries(state);
    EXPECT_EQ(titles(entries), (std::vector<std::string>{"lib", "Add a library", "—", "Settings", "Send feedback"}));
    const MenuItem& current = *entries.front().item();
    // A reference into `entries`, which therefore has to stay alive as a local while the row and
    // its children are checked.
    EXPECT_TRUE(current.isOn);
    EXPECT_FALSE(current.clickRuns);
    EXPECT_EQ(titles(current.children), (std::vector<std::string>{"Rename", "Show in Folder", "Move", "Delete"}));
    EXPECT_TRUE(rowTitled(current.children, "Show in Folder")->isEnabled);
    const MenuItem* remove = rowTitled(current.children, "Delete");
    EXPECT_FALSE(remove->isEnabled);
    EXPECT_EQ(remove->tooltip, QStringLiteral("Roza always keeps one library"));

    // After the welcome flow, with no version seen yet, "What's new" is offered.
    model->prefs()->set(PrefKeys::onboardingComplete, JSONValue::boolean(true));
    // The list here is a temporary, so the row found in it is only tested for being there and not
    // kept beyond this statement.
    EXPECT_TRUE(rowTitled(LibrarySwitcher::menuEntries(state), "What's new"));
}

TEST_F(LibrarySwitcherTest, AnotherLibraryAndAMissingOne) {
    showLibrary({});
    const fs::path other = makeLibrary("Other");
    const fs::path gone = home / "Gone";
    // The spaces around "Gone" are deliberate: the row's title below must come out trimmed.
    listLibraries({{"Other", other}, {" Gone ", gone}});
    LibrarySwitcher::menuEntries(state); // the first build asks whether the folders are there
    // `known` tells whether the cache has an answer and puts it in `here`. Starting from true
    // keeps a folder not yet looked at from passing as missing.
    ASSERT_TRUE(untilOnKitClock([&] {
        bool here = true;
        return FolderPresence::shared().known(gone, here) && !here;
    }));
    const auto entries = LibrarySwitcher::menuEntries(state);
    // Three libraries, then the four fixed rows: add, separator, settings and feedback, so 3 + 4 =
    // 7.
    ASSERT_EQ(entries.size(), 7u);
    const MenuItem& current = *entries[0].item();
    // The same greyed Delete as for an only library, but with another reason, since there is now a
    // library to switch to.
    EXPECT_EQ(rowTitled(current.children, "Delete")->tooltip, QStringLiteral("Switch to another library first"));
    const MenuItem& second = *entries[1].item();
    EXPECT_TRUE(second.clickRuns);
    EXPECT_EQ(titles(second.children), (std::vector<std::string>{"Open", "Rename", "Show in Folder", "Delete"}));
    EXPECT_FALSE(rowTitled(second.children, "Show in Folder")->isEnabled);
    EXPECT_EQ(rowTitled(second.children, "Show in Folder")->tooltip, QStringLiteral("Switch to this library first"));
    EXPECT_TRUE(rowTitled(second.children, "Delete")->isEnabled);
    // A missing library cannot be opened, so its row ignores clicks and has no Open. It can still
    // be renamed, and Delete gives way to taking it off the list.
    const MenuItem& missing = *entries[2].item();
    EXPECT_EQ(missing.title.toStdString(), "Gone…");
    EXPECT_EQ(missing.value, QStringLiteral("Missing"));
    EXPECT_EQ(missing.tooltip, QStringLiteral("The folder is missing"));
    EXPECT_FALSE(missing.clickRuns);
    EXPECT_EQ(titles(missing.children), (std::vector<std::string>{"Rename", "Show in Folder", "Remove from list"}));
    EXPECT_EQ(rowTitled(missing.children, "Show in Folder")->tooltip, QStringLiteral("The folder is missing"));
}

TEST_F(LibrarySwitcherTest, TheFirstMenuKnowsAFolderIsGoneAndAnOpenMenuFollowsTheCache) {
    showLibrary({});
    const fs::path gone = home / "Gone";
    const fs::path other = makeLibrary("Other");
    listLibraries({{"Gone", gone}, {"Other", other}});
    // The sidebar's pill asks about the listed folders as it is made, before any menu is built.
    LibraryPill pill(state, nullptr);
    ASSERT_TRUE(untilOnKitClock([&] {
        bool here = true;
        return FolderPresence::shared().known(gone, here) && !here;
    }));
    // The wait above settles only the missing folder. This one lets the look at the other finish
    // too, so both rows are built from known answers.
    ASSERT_TRUE(untilOnKitClock([&] { return FolderPresence::shared().pending() == 0; }));
    MenuController& menus = MenuController::shared();
    LibrarySwitcher::openMenuFromKeys(state, pill.frameInWindow());
    ASSERT_TRUE(menus.isOpen());
    // Fetches the row anew on each call and returns a copy, because the open menu may replace its
    // entries when the cache changes. Index 0 is the current library, 1 is Gone and 2 is Other.
    const auto rowOf = [&](int index) { return *menus.levels().front()->entries()[std::size_t(index)].item(); };
    EXPECT_EQ(rowOf(1).value, QStringLiteral("Missing"));
    EXPECT_FALSE(rowOf(2).value);

    // The other folder goes while the menu is open; once the cache hears of it, the open menu says so.
    ASSERT_TRUE(untilOnKitClock([&] { return FolderPresence::shared().pending() == 0; }));
    // Removed only once no look is pending, so an answer from before the removal cannot arrive
    // after it.
    fs::remove_all(other);
    // Called for the fresh look it sets off; the value it returns is not used.
    FolderPresence::shared().exists(other);
    ASSERT_TRUE(untilOnKitClock([&] { return menus.isOpen() && rowOf(2).value == QStringLiteral("Missing"); }));
    EXPECT_FALSE(rowOf(2).clickRuns);
    // The menu was updated in place. Had it been closed and opened again, these two would be the
    // place to see it: it still counts as open, and as opened from the keyboard.
    EXPECT_TRUE(state.libraryMenuOpen());
    EXPECT_TRUE(menus.openedByKeys());
    // The controller is shared by the process, so the menu must not stay open for the next test.
    menus.closeAll(false);
}

// Each choice takes a new turn, and a result counts only while its turn is the latest. The first
// choice's failure therefore belongs to an old turn and must stay silent.
TEST_F(LibrarySwitcherTest, OfTwoQuickChoicesOnlyTheSecondWritesAndSwitchesAndAFailedFirstSaysNothing) {
    showLibrary({});
    const fs::path second = makeLibrary("Second");
    const fs::path gone = home / "Gone";
    // Drops what opening the first library recorded, leaving only the switches made by the two
    // choices.
    switchedTo.clear();
    const int before = state.openTurn;
    // The first flag is true although the folder was never made, so the choice itself does not
    // give the missing folder away.
    LibrarySwitcher::choose(LibraryChoice{"Gone", gone, true, false, false}, state);
    LibrarySwitcher::choose(LibraryChoice{"Second", second, true, false, false}, state);
    EXPECT_EQ(state.openTurn, before + 2);
    ASSERT_TRUE(onLibrary(second));
    ASSERT_TRUE(toastShows("Now in Second"));
    // A late error from the first choice would come after the second has finished, so time passes
    // before the checks.
    settle();
    EXPECT_EQ(switchedTo, (std::vector<fs::path>{second}));
    EXPECT_EQ(storedRoot(), second.string());
    for (const auto& toast : Toasts::shared().stack()) EXPECT_NE(toast.tone, Toasts::Tone::error) << toast.text;
    EXPECT_EQ(model->library()->channel, KnownLibrary::kOverrideChannel);
}

TEST_F(LibrarySwitcherTest, ChoosingTheCurrentLibraryDoesNothingAndAReadOnlyWindowRefuses) {
    const fs::path folder = showLibrary({});
    const int before = state.openTurn;
    LibrarySwitcher::choose(LibraryChoice{"lib", folder, true, true, false}, state);
    // An unchanged turn shows the choice was dropped at the start, so it cannot cancel another
    // choice under way either.
    EXPECT_EQ(state.openTurn, before);
    model->switchLibrary(KnownLibrary{"lib", folder, "read-only"});
    if (!model->canWriteLibrary()) {
        // The refusal comes before the panel is shown: the reason is left in the model's last
        // error, and no panel title is recorded.
        LibrarySwitcher::addLibrary(state);
        EXPECT_EQ(model->lastError(), std::string(kReadOnlyNotice));
        EXPECT_TRUE(panelTitles.empty());
    }
}

// What adding a library does with each kind of folder the panel gives.
TEST_F(LibrarySwitcherTest, AddingSettlesWhatTheFolderHolds) {
    showLibrary({});
    // One kind of folder and its outcome. No `question` means no alert may come up, no `opens`
    // means the current library must stay, and no `toast` means none is looked for.
    struct Case {
        const char* name;
        // A function rather than a path, so each folder is made only when its case begins.
        std::function<fs::path()> make;
        std::vector<bool> answers;
        std::optional<std::string> question;
        std::optional<fs::path> opens;
        std::optional<std::string> toast;
    };
    const fs::path parent = home / "Outer";
    const std::vector<Case> cases{
        {"a library", [&] { return makeLibrary("Plain"); }, {}, std::nullopt, home / "Plain", "Now in Plain"},
        {"one inside",
         [&] {
             fs::create_directories(parent);
             // The chosen folder is not a library itself but holds exactly one, which is offered
             // by name. What opens is the inner folder, not the one chosen.
             LibraryStore(parent / "Work").ensureLibrary();
             return parent;
         },
         {true},
         "Open “Work”?",
         parent / "Work",
         "Now in Work"},
        {"three inside",
         [&] {
             for (const char* name : {"A", "B", "C"}) LibraryStore(home / "Many" / name).ensureLibrary();
             return home / "Many";
         },
         {},
         std::nullopt,
         std::nullopt,
         "This folder holds 3 libraries. Choose one of them."},
        {"empty",
         [&] {
             fs::create_directories(home / "Fresh");
             return home / "Fresh";
         },
         {},
         std::nullopt,
         home / "Fresh",
         "Now in Fresh"},
        {"other files, declined",
         [&] {
             // A single foreign file is enough to tell this folder from the empty one above, which
             // becomes a library without a question.
             fs::create_directories(home / "Pictures");
             writeReplacing(home / "Pictures" / "a.png", "x");
             return home / "Pictures";
         },
         {false},
         "This folder isn't a Roza library",
         std::nullopt,
         std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clearToasts();
        alerts.clear();
        alertAnswers = c.answers;
        // Taken anew for each case, as an earlier case may have switched: the one with three
        // libraries inside starts from "Work".
        const fs::path before = model->library()->path;
        panelAnswer = c.make().string();
        LibrarySwitcher::addLibrary(state);
        if (c.opens) {
            ASSERT_TRUE(onLibrary(*c.opens));
            EXPECT_EQ(storedRoot(), c.opens->string() == panelAnswer ? *panelAnswer : c.opens->string());
            // For the empty folder this shows that adding it also made it a library on disk.
            EXPECT_TRUE(fs::exists(*c.opens / "library.json"));
        }
        if (c.toast) {
            EXPECT_TRUE(toastShows(*c.toast));
        }
        settle();
        if (!c.opens) {
            EXPECT_EQ(model->library()->path, before);
        }
        // Counted after `settle`, so an alert that comes late, or a second one, is caught as well.
        ASSERT_EQ(alerts.size(), c.question ? 1u : 0u);
        if (c.question) {
            EXPECT_EQ(alerts.front().message.toStdString(), *c.question);
        }
    }
    EXPECT_EQ(panelTitles.front(), "Choose a library folder");
    // A panel closed without a folder ends the flow without a word.
    clearToasts();
    // No value stands for a cancelled panel.
    panelAnswer.reset();
    LibrarySwitcher::addLibrary(state);
    settle();
    EXPECT_TRUE(toastTexts().empty());
}

namespace {

// Stands in for sync's bridge of local copies: records the starts and turns asked of it.
class CountingCopies : public SharedCopyBridge {
public:
    // Only notes the two folders. Nothing is copied or kept in step, so whatever the test finds on
    // disk was made by the join itself.
    void startSharedCopy(const fs::path& copy, const fs::path& shared) override { starts.push_back({copy, shared}); }
    void turnSharedCopy(const fs::path& copy, const fs::path& shared) override { turns.push_back({copy, shared}); }
    std::vector<std::pair<fs::path, fs::path>> starts, turns;
};

// Joins in the test's home with the counting bridge, and puts the process's own back afterwards.
struct JoinsHere {
    // The initialisers read the process's folder and bridge before the body replaces them.
    // `bridge` has its own initialiser and so exists by the time it is installed.
    explicit JoinsHere(const fs::path& copies) : copiesBefore(sharedCopiesFolder()), bridgeBefore(sharedCopyBridge()) {
        setSharedCopiesFolder(copies);
        installSharedCopyBridge(bridge);
    }
    // Runs on every way out of the test, a failed assertion included, so later tests get the
    // process's own bridge back.
    ~JoinsHere() {
        setSharedCopiesFolder(copiesBefore);
        installSharedCopyBridge(bridgeBefore);
    }
    fs::path copiesBefore;
    std::shared_ptr<SharedCopyBridge> bridgeBefore;
    // Shared with the process while installed, so the test can read the recorded calls through
    // this pointer.
    std::shared_ptr<CountingCopies> bridge = std::make_shared<CountingCopies>();
};

} // namespace

TEST_F(LibrarySwitcherTest, ALibraryAnotherComputerUsesIsJoinedThroughALocalCopyOnlyWhenConfirmed) {
    JoinsHere joins(home / "copies");
    // A library only another computer has opened: its identity and that computer's record.
    const fs::path shared = home / "Shared";
    fs::create_directories(shared / "files");
    // Written by hand rather than with `makeLibrary`, so that the only computer on record here is
    // the one added below.
    writeReplacing(shared / "library.json", "{\"version\":1,\"items\":[]}\n");
    // Answers about identity are remembered, so they are dropped before this test's own files are
    // written and read.
    SyncIdentity::forgetCached();
    const fs::path sync = SyncIdentity::syncFolder(shared);
    fs::create_directories(sync / "macs");
    writeReplacing(sync / "identity.json", SyncIdentity::identityText("l0123456789abcdef0123456789abcdef", 1000));
    // The record names a computer other than this one, which is what makes the folder count as in
    // use elsewhere. "Studio" is the name the question shows.
    writeReplacing(sync / "macs" / "m0000000000000001.json",
                   SyncIdentity::macRecordText("elsewhere", "not-this-computer", "m0000000000000001", 1000, "Studio"));
    std::vector<LibraryEnter::Outcome> outcomes;
    // The first round is declined and the second accepted, for the same folder.
    alertAnswers = {false, true};
    for (int i = 0; i < 2; ++i) {
        LibraryEnter::confirmSharedFolder(shared, nullptr,
                                          [&](LibraryEnter::Outcome outcome) { outcomes.push_back(outcome); });
        // The next round starts only when this one's outcome is in, so the answers are used up in
        // order.
        ASSERT_TRUE(untilOnKitClock([&] { return outcomes.size() == std::size_t(i + 1); }));
    }
    ASSERT_EQ(alerts.size(), 2u);
    EXPECT_EQ(alerts[0].message.toStdString(), "Open the same library?");
    // `rfind` with position 0 can match only at the start, so this checks how the text begins and
    // leaves the rest open.
    EXPECT_EQ(alerts[0].informative.toStdString().rfind("Studio also uses this folder.", 0), 0u);
    EXPECT_EQ(LibraryActionError::messageFor(outcomes[0].failure), "cancelled");
    EXPECT_FALSE(outcomes[1].failure);
    // "Open it" opens this computer's local copy, never the shared folder in place: the copy's
    // pictures are the shared folder's, its list its own, and the folder is marked as shared.
    const fs::path copy = home / "copies" / "l0123456789abcdef0123456789abcdef" / "Shared";
    EXPECT_EQ(outcomes[1].path, copy.string());
    // The pictures are reached through a link, not copied. If `files` were a real folder,
    // `read_symlink` would throw and fail the test.
    EXPECT_EQ(fs::read_symlink(copy / "files"), shared / "files");
    EXPECT_TRUE(fs::is_regular_file(copy / "library.json"));
    EXPECT_TRUE(hasSharedRecord(shared));
    // One start for two rounds: the declined one must not have asked for a copy.
    ASSERT_EQ(joins.bridge->starts.size(), 1u);
    EXPECT_EQ(joins.bridge->starts[0].first, copy);
    // Nothing of this computer is written into the shared folder by the join.
    EXPECT_EQ(SyncIdentity::otherMacName(shared), "Studio");
}

TEST_F(LibrarySwitcherTest, RenameWritesATidiedNameOnceAndUpdatesTheCurrentLibrary) {
    const fs::path folder = showLibrary({});
    const LibraryChoice current{"lib", folder, true, true, false};
    // The outer white space goes first and then the length is cut: two spaces, 50 letters and a
    // line break become 50 letters, then 40.
    LibrarySwitcher::answerRename(current, "  " + std::string(50, 'r') + "\n", state);
    EXPECT_EQ(storedNames(), (std::vector<std::string>{std::string(40, 'r')}));
    EXPECT_EQ(model->library()->name, std::string(40, 'r'));
    // Nothing, white space or the unchanged name write nothing.
    for (const std::optional<std::string>& answer :
         {std::optional<std::string>(), std::optional<std::string>(" \n"), std::optional<std::string>("lib")})
        LibrarySwitcher::answerRename(current, answer, state);
    // "lib" is no longer the stored name, but it is still the name in the choice. The answer is
    // compared with the choice, so it counts as unchanged and the 40 letters stay.
    EXPECT_EQ(storedNames(), (std::vector<std::string>{std::string(40, 'r')}));
}

TEST_F(LibrarySwitcherTest, RenamingAnotherLibraryChangesOnlyItsEntryAndTodaysLibrariesAreReadOnly) {
    const fs::path current = showLibrary({});
    const fs::path other = makeLibrary("Other");
    // The current library is listed second, so the check below also shows that a rename keeps the
    // order of the list.
    listLibraries({{"Other", other}, {"lib", current}});
    LibrarySwitcher::answerRename(LibraryChoice{"Other", other, true, false, false}, std::string("Studio"), state);
    EXPECT_EQ(storedNames(), (std::vector<std::string>{"Studio", "lib"}));
    EXPECT_EQ(model->library()->name, "lib");
    EXPECT_EQ(model->library()->path, current);
    EXPECT_FALSE(model->lastError());

    // One of today's libraries is neither renamed nor removed, even in a window that may write.
    ASSERT_TRUE(model->canWriteLibrary());
    // The last flag marks one of today's libraries. The path is an ordinary library's, so the
    // refusal can come only from the flag.
    const LibraryChoice todays{"Today", other, true, false, true};
    LibrarySwitcher::removeFromList(todays, state);
    EXPECT_EQ(model->lastError(), std::string("Read-only in Roza. Your library is safe."));
    EXPECT_EQ(storedNames(), (std::vector<std::string>{"Studio", "lib"}));
    // Cleared so that the next check cannot pass on the message left by the removal.
    model->setLastError(std::nullopt);
    LibrarySwitcher::rename(todays, state);
    EXPECT_EQ(model->lastError(), std::string("Read-only in Roza. Your library is safe."));
    EXPECT_EQ(storedNames(), (std::vector<std::string>{"Studio", "lib"}));
}

TEST_F(LibrarySwitcherTest, TheRenameDialogAnswersOnceEvenWhenEscapeFollowsRename) {
    QWidget window;
    window.resize(800, 600);
    window.show();
    // Gives the dialog a window to appear in; the other tests have none, and so get the system
    // alert.
    MainWindowSlot::set(&window);
    // Shared by the field and the dialog: what is typed is read from the box, not from the widget.
    auto box = std::make_shared<NameBox>("Old");
    std::vector<std::optional<std::string>> answers;
    presentRenameDialog(box, [&](std::optional<std::string> answer) { answers.push_back(answer); });
    auto* dialog = window.findChild<RozaDialog*>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(Dialogs::lastTitle(), "Rename library");
    auto* field = dialog->findChild<LibraryNameField*>();
    ASSERT_NE(field, nullptr);
    // The field takes the keyboard as it opens, the old name chosen, so typing replaces it.
    QCoreApplication::processEvents();
    EXPECT_EQ(window.focusWidget(), field->line());
    EXPECT_EQ(field->line()->selectedText(), QStringLiteral("Old"));
    field->line()->setText(QString::fromStdString(std::string(50, 'x')));
    // Qt's `setText` does not send `textEdited`, which is kept for a person's typing, so the
    // signal is sent by hand to make the field take the text.
    emit field->line()->textEdited(field->line()->text());
    EXPECT_EQ(box->text(), std::string(40, 'x'));
    dialog->buttonRow()->buttons().at(1)->click();
    // Escape arrives right after the click, when the dialog may still be on its way out. It must
    // not add a second, cancelled answer.
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(&window, &escape);
    // Moves the kit's timers on by a second and then lets Qt deliver its events, so a late second
    // answer would be in the list before it is counted.
    KitTimers::advance(1);
    QCoreApplication::processEvents();
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers.front(), std::string(40, 'x'));
    // The slot holds a plain pointer to a local window, so it is emptied before the window goes.
    MainWindowSlot::set(nullptr);
}

// The name field's words follow a change of light and dark while its dialog is open.
TEST_F(LibrarySwitcherTest, TheNameFieldsWordsFollowAChangeOfLightAndDark) {
    LibraryNameField field(std::make_shared<NameBox>("Studio"));
    field.show();
    EXPECT_TRUE(test::inkFollowsTheLook(*field.line(), QPalette::Text, Colours::primaryInk));
}

TEST_F(LibrarySwitcherTest, TheBusyNoticeComesBackAndStopEndsWithNothingMoved) {
    const fs::path folder = showLibrary({"Posters"});
    writeReplacing(folder / "files" / "i0.png", "picture");
    // The settings replaced below serve every move in the process, so they are kept here and put
    // back at the end.
    const LibraryMove::Settings saved = LibraryMove::Settings::current();
    // The picture is only in the cloud and never comes down: the move waits until it is stopped.
    LibraryMove::isDataless = [](const fs::path& file) { return file.filename() == "i0.png"; };
    // The download is asked for but does nothing, so the picture stays out of reach and the move
    // cannot finish by itself.
    LibraryMove::startDownload = [](const fs::path&) {};
    LibraryMove::pollInterval = 0.1;
    fs::create_directories(home / "dest");
    LibrarySwitcher::moveTo((home / "dest").string(), *model->library(), state);
    ASSERT_EQ(toastTexts(), (std::vector<std::string>{"Moving library…"}));
    // Closing the notice is not a request to stop: the move goes on, and the notice has to return.
    Toasts::shared().dismiss(Toasts::shared().stack().front().id);
    EXPECT_TRUE(toastTexts().empty());
    // Just past one second on the kit's timers, which is when a dismissed notice is shown again.
    KitTimers::advance(1.01);
    ASSERT_EQ(toastTexts(), (std::vector<std::string>{"Moving library…"}));
    EXPECT_EQ(Toasts::shared().stack().front().actionTitle, std::string("Stop"));
    // Presses the toast's button. The notice changes at once, while the move itself ends a little
    // later, hence the wait that follows.
    Toasts::shared().perform(Toasts::shared().stack().front().id);
    EXPECT_EQ(toastTexts(), (std::vector<std::string>{"Stopping…"}));
    ASSERT_TRUE(toastShows("Stopped. Nothing moved.")) << ::testing::PrintToString(toastTexts());
    // The result takes the place of the busy notice instead of being stacked on it.
    EXPECT_EQ(toastTexts(), (std::vector<std::string>{"Stopped. Nothing moved."}));
    EXPECT_EQ(Toasts::shared().stack().front().tone, Toasts::Tone::quiet);
    EXPECT_EQ(model->library()->path, folder);
    EXPECT_TRUE(fs::exists(folder / "files" / "i0.png"));
    saved.install();
}

TEST_F(LibrarySwitcherTest, AMoveShowsItsBusyNoticeThenTheLibraryAtItsNewFolderUnderItsListedName) {
    const fs::path folder = showLibrary({"Posters"});
    writeReplacing(folder / "files" / "i0.png", "picture");
    // The folder is called "lib" but listed as "Studio", so the name checked after the move can
    // have come only from the list.
    listLibraries({{"Studio", folder}});
    model->prefs()->set(PrefKeys::libraryRoot, JSONValue::string(folder.string()));
    fs::create_directories(home / "dest");
    panelAnswer = (home / "dest").string();
    LibrarySwitcher::move(state);
    EXPECT_EQ(panelTitles, (std::vector<std::string>{"Move library to"}));
    ASSERT_FALSE(Toasts::shared().stack().empty());
    EXPECT_EQ(Toasts::shared().stack().front().text, "Moving library…");
    EXPECT_EQ(Toasts::shared().stack().front().tone, Toasts::Tone::info);
    EXPECT_EQ(Toasts::shared().stack().front().actionTitle, std::string("Stop"));

    ASSERT_TRUE(toastShows("Library moved")) << ::testing::PrintToString(toastTexts());
    EXPECT_EQ(toastTexts(), (std::vector<std::string>{"Library moved"}));
    EXPECT_EQ(Toasts::shared().stack().front().tone, Toasts::Tone::success);
    EXPECT_EQ(Toasts::shared().stack().front().actionTitle, std::nullopt);
    ASSERT_TRUE(model->library());
    // The new folder's exact name is left open. The test asks only that it is another one and that
    // the picture is in it.
    EXPECT_NE(model->library()->path, folder);
    EXPECT_TRUE(fs::exists(model->library()->path / "files" / "i0.png"));
    EXPECT_EQ(model->library()->name, "Studio");
    EXPECT_EQ(storedRoot(), model->library()->path.string());
    // `storedRoot` reads the stored preferences; this reads the model's own object. Both must have
    // the new folder.
    const JSONValue live = model->prefs()->value(PrefKeys::libraryRoot);
    ASSERT_NE(live.stringValue(), nullptr);
    EXPECT_EQ(*live.stringValue(), model->library()->path.string());
}

TEST_F(LibrarySwitcherTest, ASecondMoveWhileOneRunsIsRefusedAndLeavesTheRunningOneAlone) {
    const fs::path folder = showLibrary({});
    fs::create_directories(home / "dest");
    // A bare flag in the slot is all it takes to look like a running move; nothing is really being
    // moved.
    const auto running = std::make_shared<CancelFlag>();
    {
        // The slot is touched only under its lock, and the braces release it before `moveTo`,
        // which has to look at the slot to refuse.
        std::lock_guard guard(LibraryMove::slot().lock);
        LibraryMove::slot().cancel = running;
    }
    LibrarySwitcher::moveTo((home / "dest").string(), *model->library(), state);
    // Kept for later instead of asserted here: a failed assertion leaves the test at once, and the
    // slot would stay taken for the tests that follow.
    const bool refused = toastShows("Wait for the current move to finish");
    std::shared_ptr<CancelFlag> after;
    {
        std::lock_guard guard(LibraryMove::slot().lock);
        // Reads the flag and empties the slot in one step under the lock.
        after = std::exchange(LibraryMove::slot().cancel, nullptr);
    }
    ASSERT_TRUE(refused) << ::testing::PrintToString(toastTexts());
    EXPECT_EQ(toastTexts(), (std::vector<std::string>{"Wait for the current move to finish"}));
    EXPECT_EQ(Toasts::shared().stack().front().tone, Toasts::Tone::error);
    EXPECT_EQ(Toasts::shared().stack().front().actionTitle, std::string("Got it"));
    // The same flag, still not set: the refused move neither took over the slot nor stopped the
    // move that held it.
    EXPECT_EQ(after, running);
    EXPECT_FALSE(running->isSet());
    EXPECT_EQ(model->library()->path, folder);
}

TEST_F(LibrarySwitcherTest, AMoveOfALibraryNoLongerCurrentIsRefused) {
    showLibrary({});
    // The library passed in is compared with the current one before anything else happens, so
    // neither folder needs to exist and the notice is there without a wait.
    LibrarySwitcher::moveTo((home / "dest").string(), KnownLibrary{"Other", home / "Other", "Roza"}, state);
    EXPECT_EQ(toastTexts(), (std::vector<std::string>{"Switch to this library first"}));
}

TEST_F(LibrarySwitcherTest, DeleteMovesAnotherLibraryToTheTrashAndForgetsIt) {
    showLibrary({});
    const fs::path other = makeLibrary("Other");
    listLibraries({{"Other", other}});
    // The question is a static hook shared by all tests, so it is kept here and put back below.
    const decltype(SidebarState::askConfirm) saved = SidebarState::askConfirm;
    std::vector<std::string> asked;
    // Answers yes at once, noting the title so the test can check that exactly one question was
    // asked.
    SidebarState::askConfirm = [&](const Dialogs::ConfirmQuestion& question, std::function<void(bool)> answer) {
        asked.push_back(question.title);
        answer(true);
    };
    LibrarySwitcher::deleteLibrary(LibraryChoice{"Other", other, true, false, false}, state);
    ASSERT_TRUE(toastShows("Library moved to Trash"));
    SidebarState::askConfirm = saved;
    EXPECT_EQ(asked, (std::vector<std::string>{"Delete “Other”?"}));
    EXPECT_FALSE(fs::exists(other));
    // The folder is moved whole into the trash under the test's home, not erased.
    EXPECT_TRUE(fs::exists(home / "data" / "Trash" / "files" / "Other"));
    EXPECT_TRUE(storedNames().empty());
}

TEST_F(LibrarySwitcherTest, ADeleteThatIsCancelledOrRefusedLeavesTheFolderAndTheList) {
    const fs::path current = showLibrary({});
    const fs::path other = makeLibrary("Other");
    const fs::path gone = home / "Gone";
    listLibraries({{"Other", other}, {"Gone", gone}});
    const decltype(SidebarState::askConfirm) saved = SidebarState::askConfirm;
    bool confirm = false;
    // Reads `confirm` by reference, so each case can set its own answer without a new hook.
    SidebarState::askConfirm = [&](const Dialogs::ConfirmQuestion&, std::function<void(bool)> answer) {
        answer(confirm);
    };
    struct Case {
        LibraryChoice choice;
        bool confirmed;
        std::optional<std::string> notice; // none: nothing at all is said
    };
    // The second and third cases would be confirmed if asked, so their refusal cannot be put down
    // to a cancelled question.
    const std::vector<Case> cases{
        {LibraryChoice{"Other", other, true, false, false}, false, std::nullopt},
        {LibraryChoice{"Gone", gone, false, false, false}, true, "That library's folder is missing"},
        {LibraryChoice{"lib", current, true, true, false}, true, "Can't delete the library you're in"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.choice.name);
        clearToasts();
        confirm = c.confirmed;
        LibrarySwitcher::deleteLibrary(c.choice, state);
        if (c.notice) {
            ASSERT_TRUE(toastShows(*c.notice)) << ::testing::PrintToString(toastTexts());
            EXPECT_EQ(Toasts::shared().stack().front().tone, Toasts::Tone::error);
            EXPECT_EQ(Toasts::shared().stack().front().actionTitle, std::string("Got it"));
        }
        settle();
        // Compared as a whole list after `settle`: the expected notice and nothing else, or no
        // toast at all for the cancelled case.
        EXPECT_EQ(toastTexts(), c.notice ? std::vector<std::string>{*c.notice} : std::vector<std::string>{});
        // "Gone" stays listed even though its folder is missing; deleting does not double as
        // taking it off the list.
        EXPECT_EQ(storedNames(), (std::vector<std::string>{"Other", "Gone"}));
        EXPECT_TRUE(fs::exists(other));
        EXPECT_TRUE(fs::exists(current));
    }
    SidebarState::askConfirm = saved;
}

} // namespace
} // namespace roza

namespace roza {
namespace {

TEST_F(LibrarySwitcherTest, ChoosingAFolderForgetsAFirstLibraryThatWasNeverUsed) {
    const fs::path first = showLibrary({});
    // Listed so that there is an entry to forget. The library was opened with no items, which is
    // what makes it one never used.
    listLibraries({{"lib", first}});
    const fs::path chosen = makeLibrary("Chosen");
    panelAnswer = chosen.string();
    // The outer optional tells whether the answer has come, the inner one is the answer itself, so
    // a reply without a folder would still end the wait below.
    std::optional<std::optional<std::string>> answer;
    std::vector<std::string> namesAtAnswer;
    LibrarySwitcher::chooseFolder(state, [&](std::optional<std::string> shown) {
        answer = shown;
        // The names are read inside the callback, as the list may change again before the test
        // goes on.
        namesAtAnswer = storedNames();
    });
    ASSERT_TRUE(untilOnKitClock([&] { return answer.has_value(); }));
    EXPECT_EQ(*answer, chosen.string());
    // The answer comes once the list is settled: whoever asked reads it without the first library.
    EXPECT_EQ(namesAtAnswer, std::vector<std::string>{"Chosen"}) << ::testing::PrintToString(namesAtAnswer);
    EXPECT_TRUE(fs::exists(first / "library.json")); // forgotten, not removed
}

TEST_F(LibrarySwitcherTest, ANewLibraryIsNotReplacedByASwitchStillUnderWay) {
    showLibrary({});
    const fs::path other = makeLibrary("Other");
    // The switch's look at its folder takes a while: the new library is there first.
    LibraryEnter::beforeLook = [other](const fs::path& folder) {
        // Only the switch's folder is held up, so the new library's own look goes ahead and
        // finishes first.
        if (folder == other) std::this_thread::sleep_for(std::chrono::milliseconds(700));
    };
    LibrarySwitcher::choose(LibraryChoice{"Other", other, true, false, false}, state);
    // Starts while the switch is still waiting at its folder, and must take over from it.
    LibrarySwitcher::startNewLibrary(home, model->prefs()->url(), "Roza Library", state, *model);
    ASSERT_TRUE(untilOnKitClock(
        [&] { return model->library() && model->library()->path.filename() == "Roza Library" && model->reading(); }));
    // Watches for 1500 ms of real time, more than twice the 700 ms delay, so the held-up switch
    // comes to its end while the test is still looking.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
    while (std::chrono::steady_clock::now() < until) settle();
    // The hook is static, so it is put back to one that does nothing.
    LibraryEnter::beforeLook = [](const fs::path&) {};
    EXPECT_EQ(model->library()->path.filename(), "Roza Library");
    EXPECT_EQ(model->library()->channel, KnownLibrary::kOverrideChannel);
}

} // namespace
} // namespace roza
