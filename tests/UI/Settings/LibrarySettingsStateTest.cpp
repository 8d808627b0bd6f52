#include "UI/Sidebar/SidebarFixture.h"

#include "support/TestPictures.h"

#include "base/Clock.h"
#include "base/Environment.h"
#include "cloud/ArchiveJob.h"
#include "cloud/ArchiveTexts.h"
#include "cloud/BackupPlaces.h"
#include "kit/dialogs/Dialogs.h"
#include "kit/KitTimers.h"
#include "kit/menu/MenuController.h"
#include "kit/menu/MenuLevel.h"
#include "kit/pick/FolderPanel.h"
#include "kit/Toasts.h"
#include "library/CancelFlag.h"
#include "library/LibraryActionError.h"
#include "library/LibraryMove.h"
#include "model/CloudBackupState.h"
#include "platform/GoogleDrive.h"
#include "platform/SystemLog.h"
#include "UI/Settings/AddLibraryRow.h"
#include "UI/Settings/CloudBackupCard.h"
#include "UI/Settings/JobRow.h"
#include "UI/Settings/LibraryList.h"
#include "UI/Settings/LibrarySettingsState.h"
#include "UI/Settings/LibraryTab.h"
#include "UI/Settings/plain/SettingsTexts.h"
#include "UI/Settings/SettingsControls.h"
#include "UI/Settings/SettingsModel.h"
#include "UI/Sidebar/LibrarySwitcher.h"
#include "UI/Sidebar/SidebarState.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QMouseEvent>
#include <QScreen>

#include <algorithm>
#include <atomic>
#include <set>

#include <syslog.h>

namespace roza {
namespace {

namespace fs = std::filesystem;

// Builds one entry of the libraries preference. A part passed as nullopt leaves its key out
// altogether, and the name is a raw JSON value rather than a string so that a test can also store
// one of the wrong type.
JSONValue entry(std::optional<JSONValue> name, std::optional<std::string> path) {
    JSONObject object;
    if (name) object.set("name", *name);
    if (path) object.set("path", JSONValue::string(*path));
    return JSONValue::object(std::move(object));
}

class LibrarySettingsStateTest : public SidebarFixture {
protected:
    std::unique_ptr<SettingsModel> settings;
    // Each alert as "message / informative", in the order asked. An empty vector proves that
    // nothing was asked.
    std::vector<std::string> questions;
    std::optional<std::string> panelAnswer;
    std::vector<std::string> panelTitles;

    void SetUp() override {
        SidebarFixture::SetUp();
        settings = std::make_unique<SettingsModel>(model->prefs(), Channel::current(), model.get());
        settings->effects = {};
        // The reader never calls back, so no permission states reach the settings during a test.
        settings->readPermissions = [](std::function<void(MacPermissions::States)>) {};
        // No window: the questions come up as the system alert, answered yes here.
        Dialogs::alertInterceptor = [this](const Dialogs::AlertText& alert) {
            questions.push_back((alert.message + " / " + alert.informative).toStdString());
            return true;
        };
        // The chosen callback runs inside the call itself, so whatever follows the choice has
        // already begun when startMerge or startMove returns.
        library().chooseFolder = [this](const std::string& title,
                                        std::function<void(std::optional<std::string>)> chosen) {
            panelTitles.push_back(title);
            chosen(panelAnswer);
        };
        // Looks at the disk directly, so a folder's presence is known on the first reading of the
        // list instead of after a later answer from the cache.
        LibrarySwitcher::folderExists = [](const fs::path& folder) { return fs::is_directory(folder); };
    }
    void TearDown() override {
        // The hooks are static and the alert one captures this fixture, so they are cleared while
        // the fixture still exists. The settings go next because they were given a plain pointer
        // to the model, which the base fixture owns.
        Dialogs::alertInterceptor = nullptr;
        LibrarySwitcher::folderExists = nullptr;
        settings.reset();
        SidebarFixture::TearDown();
    }
    LibrarySettingsState& library() { return settings->library(); }
    // Texts of the settings window's own notices, oldest first. Notices on Toasts::shared() are a
    // separate stack and are not seen here.
    std::vector<std::string> toastTexts() const {
        std::vector<std::string> texts;
        for (const auto& toast : settings->toasts().stack()) texts.push_back(toast.text);
        return texts;
    }
    // Waits for a notice with exactly this text anywhere in the stack, and gives false if it
    // hasn't come by the time until gives up.
    bool toastShows(const std::string& text) {
        return until([&] {
            const auto texts = toastTexts();
            return std::find(texts.begin(), texts.end(), text) != texts.end();
        });
    }
};

TEST_F(LibrarySettingsStateTest, TheListKeepsTheCurrentLibraryFirstAndEachFolderOnce) {
    const fs::path current = showLibrary({});
    const fs::path a = home / "A";
    fs::create_directories(a);
    // Five entries for two libraries: folder A without a name, A again with a trailing slash, the
    // open library with a number as its name, an empty path, and a bare number in place of an
    // object. The last two must be dropped without disturbing the rest.
    JSONValue::Array list{entry(std::nullopt, a.string()), entry(JSONValue::string("B"), a.string() + "/"),
                          entry(JSONValue::integer(7), current.string()),
                          entry(JSONValue::string("Empty"), std::string()), JSONValue::integer(5)};
    model->prefs()->set(PrefKeys::libraries, JSONValue::array(std::move(list)));
    const auto choices = library().choices();
    ASSERT_EQ(choices.size(), 2u);
    // The three flags say, in order, that the folder is there, that the library is the open one,
    // and that it belongs to today's application. The open library comes first although it was
    // stored third, and the number 7 gives way to the name "lib".
    EXPECT_EQ(choices[0], (LibraryChoice{"lib", current, true, true, false}));
    // The first entry for A wins: the later one named "B" points to the same folder once its slash
    // is ignored, and the missing name is filled in from the folder's own.
    EXPECT_EQ(choices[1], (LibraryChoice{"A", a, true, false, false}));
}

// The list never looks at a disk itself: a folder not yet asked about counts as there, and once the
// folder-presence cache answers that it is gone, the tab's row says "Missing" and offers only to
// remove it.
TEST_F(LibrarySettingsStateTest, AFolderFoundGoneShowsAsMissingOnceTheCacheAnswers) {
    showLibrary({});
    LibrarySwitcher::folderExists = nullptr; // the cache, as the program reads it
    const fs::path gone = home / ("Gone " + uuidString());
    model->prefs()->set(PrefKeys::libraries, JSONValue::array({entry(JSONValue::string("Gone"), gone.string())}));
    LibraryTab tab(*settings);
    ASSERT_EQ(tab.list()->rows().size(), 2u);
    // The rows are fetched anew on every round because the tab replaces them when the answer
    // arrives. The size is tested first so that index 1 is never read from a shorter list.
    ASSERT_TRUE(until([&] { return tab.list()->rows().size() == 2 && !tab.list()->rows()[1].choice.exists; }));
    const LibraryList::Row& row = tab.list()->rows()[1];
    EXPECT_EQ(row.badges, QStringList{"Missing"});
    EXPECT_EQ(titles(library().menuEntries(row.choice, false)),
              (std::vector<std::string>{"Show in Folder", "Remove from list"}));
}

TEST_F(LibrarySettingsStateTest, TheRowMenusFollowTheLibrarysState) {
    const fs::path current = showLibrary({});
    const LibraryChoice here{"lib", current, true, true, false};
    // The second argument says that this is the only library. It leaves the entries as they are
    // but changes the reason given for the disabled Delete, as the two tooltips below show.
    auto only = library().menuEntries(here, true);
    EXPECT_EQ(titles(only),
              (std::vector<std::string>{"Rename", "Show in Folder", "Merge into this library", "Delete"}));
    EXPECT_TRUE(rowTitled(only, "Show in Folder")->isEnabled);
    EXPECT_FALSE(rowTitled(only, "Delete")->isEnabled);
    EXPECT_EQ(rowTitled(only, "Delete")->tooltip, QStringLiteral("Roza always keeps one library"));
    EXPECT_EQ(rowTitled(library().menuEntries(here, false), "Delete")->tooltip,
              QStringLiteral("Switch to another library first"));

    // A library that is there but not open gains Open and loses the merge entry, since a merge
    // goes into the open library. It can be deleted, but showing its folder needs a switch first.
    const auto other = library().menuEntries(LibraryChoice{"Other", home / "Other", true, false, false}, false);
    EXPECT_EQ(titles(other), (std::vector<std::string>{"Open", "Rename", "Show in Folder", "Delete"}));
    EXPECT_FALSE(rowTitled(other, "Show in Folder")->isEnabled);
    EXPECT_EQ(rowTitled(other, "Show in Folder")->tooltip, QStringLiteral("Switch to this library first"));
    EXPECT_TRUE(rowTitled(other, "Delete")->isEnabled);

    // With its folder gone, a library can't be opened, renamed or deleted. Show in Folder stays in
    // the menu but disabled, with the reason as its tooltip.
    const auto missing = library().menuEntries(LibraryChoice{"Gone", home / "Gone", false, false, false}, false);
    EXPECT_EQ(titles(missing), (std::vector<std::string>{"Show in Folder", "Remove from list"}));
    EXPECT_FALSE(rowTitled(missing, "Show in Folder")->isEnabled);
    EXPECT_EQ(rowTitled(missing, "Show in Folder")->tooltip, QStringLiteral("The folder is missing"));
    EXPECT_EQ(rowTitled(missing, "Remove from list")->role, MenuItem::Role::destructive);
}

TEST_F(LibrarySettingsStateTest, RenameTrimsClipsAndTellsRemoveTakesEveryEntryOfTheFolder) {
    const fs::path current = showLibrary({});
    const LibraryChoice here{"lib", current, true, true, false};
    // Neither of these two names may cause a rename or a notice: the first trims to the name the
    // library already has, the second to nothing.
    library().rename(here, std::string("  lib  ")); // unchanged after trimming
    library().rename(here, std::string("   "));
    EXPECT_TRUE(toastTexts().empty());
    // Fifty letters are cut to forty. The notice gives the name as cut, and it is there as soon as
    // rename returns, while the model takes the new name a little later and has to be waited for.
    library().rename(here, std::string(50, 'x'));
    EXPECT_EQ(toastTexts(), (std::vector<std::string>{"Renamed to " + std::string(40, 'x')}));
    ASSERT_TRUE(until([&] { return model->library() && model->library()->name == std::string(40, 'x'); }));

    // One of today's application's libraries is never changed from here, and is told so once.
    const LibraryChoice todays{"Today", home / "Today", true, false, true};
    // Two refused actions give two notices with the same text, one for each call; neither opens a
    // question or touches the list.
    library().startRename(todays);
    library().removeFromList(todays);
    EXPECT_EQ(toastTexts(), (std::vector<std::string>{"Renamed to " + std::string(40, 'x'),
                                                      "Read-only in Roza. Your library is safe.",
                                                      "Read-only in Roza. Your library is safe."}));

    const fs::path gone = home / "Gone";
    // The same missing folder is listed twice under different names, with the open library between
    // them. Removal goes by folder, so taking out "G1" must take "G2" with it and leave one
    // choice.
    model->prefs()->set(PrefKeys::libraries, JSONValue::array({entry(JSONValue::string("G1"), gone.string()),
                                                               entry(JSONValue::string("lib"), current.string()),
                                                               entry(JSONValue::string("G2"), gone.string())}));
    // The revision tells the pane to draw again, so a change to the list has to raise it.
    const auto before = library().revision();
    library().removeFromList(LibraryChoice{"G1", gone, false, false, false});
    EXPECT_GT(library().revision(), before);
    const auto choices = library().choices();
    ASSERT_EQ(choices.size(), 1u);
    EXPECT_EQ(choices[0].path, current);
}

TEST_F(LibrarySettingsStateTest, ThePaneRedrawsOnEverySwitchTheSameLibraryChosenAgainIncluded) {
    showLibrary({});
    const auto before = library().revision();
    // Switching to the library that is already open still counts as a switch and must raise the
    // revision by exactly one, not zero and not two.
    model->switchLibrary(*model->library());
    EXPECT_EQ(library().revision(), before + 1);
    ASSERT_TRUE(until([&] { return model->reading().has_value(); }));
}

TEST_F(LibrarySettingsStateTest, AFailedMergeOffersTryAgainWhichRunsTheSameWorkWithoutAQuestion) {
    showLibrary({});
    // The work is copied for the second run, so the copies share one counter through the pointer.
    // It is atomic so that the work may count on a thread other than the test's.
    auto runs = std::make_shared<std::atomic<int>>(0);
    auto summaries = std::make_shared<std::vector<LibrarySettingsState::Summary>>();
    const LibrarySettingsState::Work work = [runs](const LibrarySettingsState::Progress& progress) {
        // Only the first run throws. The error's text becomes the notice, and the second run
        // reports its progress and returns a summary.
        if (++*runs == 1) throw LibraryActionError(std::string(ArchiveJob::kBusyText));
        progress(2, 2, "");
        LibrarySettingsState::Summary summary;
        summary.added = 2;
        return summary;
    };
    library().runJob(LibrarySettingsState::JobKind::merge, *model->library(), true, work,
                     [summaries](const LibrarySettingsState::Summary& s) { summaries->push_back(s); });
    // The job is in place as soon as runJob returns, and it must be gone again by the time the
    // failure is told; otherwise a retry would find the slot taken.
    ASSERT_TRUE(library().job());
    EXPECT_EQ(library().job()->kind, LibrarySettingsState::JobKind::merge);
    ASSERT_TRUE(toastShows(std::string(ArchiveJob::kBusyText)));
    EXPECT_FALSE(library().job());
    // Taken as a copy, because performing the action can change the stack that back() refers into.
    const Toasts::Toast failed = settings->toasts().stack().back();
    EXPECT_EQ(failed.actionTitle, std::string("Try again"));
    settings->toasts().perform(failed.id);
    ASSERT_TRUE(until([&] { return !summaries->empty(); }));
    // Two runs but only one summary: the failed run must not reach the finishing callback, and the
    // retry must go straight to the work without an alert.
    EXPECT_EQ(runs->load(), 2);
    EXPECT_EQ(summaries->front().added, 2);
    EXPECT_TRUE(questions.empty());
    EXPECT_FALSE(library().job());
}

TEST_F(LibrarySettingsStateTest, AMergeAsksWithItsCountsThenBringsTheOtherLibraryIn) {
    const fs::path current = showLibrary({});
    // "Studio": two pictures, one of them already here.
    const fs::path studio = home / "Studio";
    LibraryStore source(studio);
    source.ensureLibrary();
    Manifest manifest;
    // The two pictures are greyPNG(4, 4) and greyPNG(5, 4), so their files differ and only the
    // first can match the one stored in the open library below.
    for (int i = 0; i < 2; ++i) {
        LibraryItem item;
        item.id = "s" + std::to_string(i);
        item.kind = "image";
        item.title = "Picture " + std::to_string(i);
        item.file = item.id + ".png";
        item.addedAt = 1000 + i;
        writeFresh(studio / "files" / item.file, test::greyPNG(4 + i, 4));
        manifest.items.push_back(item);
    }
    source.save(manifest);
    Manifest here;
    LibraryItem kept;
    kept.id = "k";
    kept.kind = "image";
    kept.file = "k.png";
    kept.addedAt = 900;
    // The same picture as "s0" under another id and another file name. It still has to count as
    // already here, so the match can't rest on ids or names.
    writeFresh(current / "files" / kept.file, test::greyPNG(4, 4));
    here.items.push_back(kept);
    LibraryStore(current).save(here);

    panelAnswer = studio.string();
    std::vector<LibrarySettingsState::JobKind> kinds;
    // Notes the kind at every change, because the job is over by the time the final notice can be
    // seen and job() would then be empty.
    QObject::connect(&library(), &LibrarySettingsState::changed, [&] {
        if (library().job()) kinds.push_back(library().job()->kind);
    });
    library().startMerge();
    EXPECT_EQ(panelTitles, (std::vector<std::string>{"Choose the library to merge in"}));
    // The question quotes counts taken from both libraries, so it comes some time after the folder
    // is chosen and has to be waited for.
    ASSERT_TRUE(until([&] { return !questions.empty(); }));
    // Of the two pictures in "Studio", "s0" matches "k" and "s1" has no match, hence 1 new and 1
    // already here.
    EXPECT_EQ(questions[0], "Merge into this library? / Adds 1 new item. 1 is already here. “Studio” isn't changed.");
    // The expected text comes from the same function that words merge summaries, so the test fixes
    // the counts and not the wording.
    ASSERT_TRUE(toastShows(LibraryArchive::mergeSummaryText(1, 1, 0, {})));
    ASSERT_FALSE(kinds.empty());
    EXPECT_EQ(kinds.front(), LibrarySettingsState::JobKind::merge);
    EXPECT_FALSE(library().job());
    // Read back from disk: the kept picture plus the one new picture makes two. A duplicate
    // brought in by mistake would make three.
    const Manifest merged = stored(current);
    EXPECT_EQ(merged.items.size(), 2u);
}

TEST_F(LibrarySettingsStateTest, AStoppedRestoreKeepsTheLastOutcomeAndAFailedOneOffersNoRetry) {
    const fs::path current = showLibrary({});
    // Plants an earlier successful outcome, so that the stopped restore has something it could
    // wrongly overwrite.
    library().pretendRestoreOutcome("Restored 12 items, 3 already here", false);
    LibrarySettingsState::Summary stopped;
    stopped.cancelled = true;
    library().finishRestore(*model->library(), stopped);
    EXPECT_EQ(library().lastCloudRestore(current), std::string("Restored 12 items, 3 already here"));
    EXPECT_EQ(toastTexts(), (std::vector<std::string>{"Stopped. Nothing changed."}));

    // Items that could not be read: the outcome says so, and the backup log has one error line of them.
    LibrarySettingsState::Summary partly;
    // One item came in and three failed. Even with something added, the outcome has to count as
    // failed and the notice has to carry the error tone.
    partly.added = 1;
    partly.failed = 3;
    partly.failedTitles = {"A", "B", "C"};
    std::vector<std::pair<int, std::string>> logged;
    // The listener writes into a local vector, so it is taken away right after the call whose log
    // lines it should catch. The three titles are expected in a single line, joined with " | ".
    SystemLog::heard() = [&](int level, std::string_view line) { logged.emplace_back(level, std::string(line)); };
    library().finishRestore(*model->library(), partly);
    SystemLog::heard() = nullptr;
    EXPECT_EQ(logged,
              (std::vector<std::pair<int, std::string>>{{LOG_ERR, "backup: restore: couldn't read A | B | C"}}));
    EXPECT_TRUE(library().lastCloudRestoreFailed(current));
    EXPECT_EQ(settings->toasts().stack().back().tone, ToastTone::error);

    // A backup folder the system keeps this program out of is named, and nothing is asked.
    const auto probe = GoogleDrive::listingProbe();
    GoogleDrive::listingProbe() = [](const fs::path&) { return GoogleDrive::Access::refused; };
    // This notice goes to the shared stack, which may still hold notices from earlier tests, so
    // the test looks for growth and not for a fixed size.
    const std::size_t shownBefore = Toasts::shared().stack().size();
    library().startCloudRestore(home / "kept-out", std::nullopt, "the latest backup");
    const bool named = until([&] { return Toasts::shared().stack().size() > shownBefore; });
    GoogleDrive::listingProbe() = probe;
    ASSERT_TRUE(named);
    EXPECT_EQ(Toasts::shared().stack().back().tone, ToastTone::error);
    EXPECT_TRUE(questions.empty());
    EXPECT_FALSE(library().job());

    // A backup that can't be read: told once, without "Try again".
    library().startCloudRestore(home / "no-backup", std::nullopt, "the latest backup");
    ASSERT_TRUE(until([&] { return questions.size() == 1u; }));
    EXPECT_EQ(questions[0], "Restore the latest backup? / Everything in it is added to this library. Nothing here is "
                            "replaced.");
    // Three notices on the settings window: the stopped restore, the partly failed one and this
    // one. The refused folder added none here, since it was told on the shared stack.
    ASSERT_TRUE(until([&] { return !library().job() && settings->toasts().stack().size() == 3; }));
    EXPECT_NE(settings->toasts().stack().back().actionTitle, std::string("Try again"));
}

TEST_F(LibrarySettingsStateTest, AMoveCopiesUnderItsJobAndSwitchesASecondOneIsRefused) {
    const fs::path current = showLibrary({"Mood"});
    const fs::path destination = home / "moved-to";
    fs::create_directories(destination);

    // While another move holds the slot, this one is refused.
    {
        // A cancel flag in the slot marks a move as under way. The braces release the lock before
        // startMove is called, so the move isn't tried while this thread still holds it.
        std::lock_guard guard(LibraryMove::slot().lock);
        LibraryMove::slot().cancel = std::make_shared<CancelFlag>();
    }
    panelAnswer = destination.string();
    library().startMove();
    EXPECT_EQ(panelTitles, (std::vector<std::string>{"Move library to…"}));
    // No wait is needed, as the panel and the alert are both answered inside startMove. The busy
    // slot is noticed only after the yes, so the question is still asked once.
    ASSERT_EQ(questions.size(), 1u);
    // A result of 0 from rfind with start 0 means the text begins with these words; the rest of
    // the question is left open.
    EXPECT_EQ(questions[0].rfind("Move library to “moved-to”?", 0), 0u);
    ASSERT_TRUE(toastShows("Wait for the current move to finish"));
    EXPECT_FALSE(library().job());
    {
        std::lock_guard guard(LibraryMove::slot().lock);
        // Emptying the slot ends the pretended move, so the same call with the same folder can now
        // go through.
        LibraryMove::slot().cancel.reset();
    }

    // Keeps copies of the job, because the state drops its own once the move has finished.
    std::vector<LibrarySettingsState::Job> seen;
    QObject::connect(&library(), &LibrarySettingsState::changed, [&] {
        if (library().job()) seen.push_back(*library().job());
    });
    library().startMove();
    ASSERT_TRUE(toastShows("Library moved. You can delete the old folder."));
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.front().kind, LibrarySettingsState::JobKind::move);
    EXPECT_FALSE(library().job());
    // The switch to the moved library is waited for separately from the notice. Only a path other
    // than the old one is asked for, then the library file inside it.
    ASSERT_TRUE(until([&] { return model->library() && model->library()->path != current; }));
    EXPECT_TRUE(fs::exists(model->library()->path / "library.json"));
    EXPECT_TRUE(fs::exists(current)); // the old folder stays
}

TEST_F(LibrarySettingsStateTest, TheTabListsTheLibrariesAndAMergeShowsInTheMoveRow) {
    const fs::path current = showLibrary({});
    const fs::path other = home / "Other";
    fs::create_directories(other);
    model->prefs()->set(PrefKeys::libraries, JSONValue::array({entry(JSONValue::string("Other"), other.string())}));
    LibraryTab tab(*settings);
    const auto& rows = tab.list()->rows();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_TRUE(rows[0].first);
    EXPECT_EQ(rows[0].badges, QStringList{"In use"});
    EXPECT_FALSE(rows[1].first);
    EXPECT_EQ(rows[1].path.toStdString(), SettingsTexts::tildePath(other.string())); // as shown, wherever it lies
    EXPECT_EQ(LibraryList::actionsLabel(rows[1]), QStringLiteral("Actions for Other"));
    // The add row's plus is a 16-point glyph pulled 4 towards the leading side, 6 before its title:
    // drawn from 12, the title at 34, as a settings button's label.
    tab.resize(576, 600);
    tab.show();
    // Runs the pending layout events now, as the positions measured below are only right once the
    // row has been laid out.
    QCoreApplication::sendPostedEvents();
    const QWidget* label = tab.addRow()->label();
    // Only direct children count, so widgets nested inside the glyph or the title can't upset the
    // count of two.
    const auto parts = label->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    ASSERT_EQ(parts.size(), 2u);
    const auto leftOf = [&](const QWidget* part) { return part->mapTo(tab.addRow(), QPoint(0, 0)).x(); };
    EXPECT_EQ(parts[0]->size(), QSize(16, 16));
    EXPECT_EQ(leftOf(parts[0]), 12);
    // The 12 where the glyph starts, plus its width of 16 and the gap of 6, gives 34.
    EXPECT_EQ(leftOf(parts[1]), 34);
    tab.hide();
    // A removed library leaves the list as soon as the list changes.
    library().removeFromList(rows[1].choice);
    EXPECT_EQ(tab.list()->rows().size(), 1u);
    ASSERT_TRUE(tab.moveRow());
    EXPECT_FALSE(tab.moveRow()->running());

    LibrarySettingsState::Job merge;
    merge.kind = LibrarySettingsState::JobKind::merge;
    // A job that has started shows its counts. One that hasn't reads "Getting ready…" instead, as
    // the backup card's test shows.
    merge.started = true;
    merge.done = 40;
    merge.total = 120;
    merge.name = "Studio";
    library().pretendJob(merge);
    EXPECT_TRUE(tab.moveRow()->running());
    EXPECT_EQ(tab.moveRow()->statusLine(), QStringLiteral("40 of 120 — Studio"));
    // Asking to stop doesn't end the job: the row stays in its stopping form, with the button
    // disabled against a second press, until the job itself is cleared below.
    library().stopJob();
    EXPECT_EQ(tab.moveRow()->stopTitle(), QStringLiteral("Stopping…"));
    EXPECT_FALSE(tab.moveRow()->stopButton()->isEnabled());
    library().pretendJob(std::nullopt);
    EXPECT_FALSE(tab.moveRow()->running());
    EXPECT_TRUE(tab.moveRow()->control()->isEnabled());

    // A restore keeps the move row as it is but holds its button back.
    LibrarySettingsState::Job restore;
    // Only one job runs at a time, so a restore disables the move button, but its progress belongs
    // to the backup card and the move row must not look busy.
    restore.kind = LibrarySettingsState::JobKind::cloudRestore;
    library().pretendJob(restore);
    EXPECT_FALSE(tab.moveRow()->running());
    EXPECT_FALSE(tab.moveRow()->control()->isEnabled());
    library().pretendJob(std::nullopt);
}

TEST_F(LibrarySettingsStateTest, ARowsMenuOpensUpwardsNearTheScreensBottom) {
    showLibrary({});
    // The available area leaves out what the desktop reserves, such as panels, which is where a
    // menu has to fit.
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    QWidget host;
    host.resize(700, 900);
    auto* tab = new LibraryTab(*settings, &host);
    tab->setGeometry(host.rect());
    host.show();
    LibraryList* list = tab->list();
    struct Case {
        int buttonY; // where the row's button stands on the screen
        bool above;
    };
    // The first case leaves 60 points under the button's top, too few for the card, and the second
    // stands 40 below the screen's top with plenty of room underneath.
    for (const Case c : {Case{screen.bottom() - 60, true}, Case{screen.top() + 40, false}}) {
        const QPoint button = list->mapTo(&host, list->buttonFrame(0).topLeft().toPoint());
        // Moves the whole window so that the button lands at the wanted height. With the button
        // 120 down inside the window and a wanted height of 40, the window goes to 40 - 120 = -80.
        host.move(screen.left() + 40, c.buttonY - button.y());
        // A window move may take effect only after the event loop has run, and the menu is placed
        // from where the button really is.
        spinFor(50);
        // Closes the menu left by the previous case, so that the front level read below belongs to
        // this one.
        MenuController::shared().closeAll(false);
        ASSERT_TRUE(list->openMenu(0)) << c.buttonY;
        ASSERT_FALSE(MenuController::shared().levels().empty());
        const QRectF card = MenuController::shared().levels().front()->cardFrame;
        // The card's frame is in the menu's coordinates, so the button's frame is converted to the
        // same ones before the two are compared.
        const QRectF anchor = MenuController::toMenu(
            &host, QRectF(list->mapTo(&host, list->buttonFrame(0).topLeft().toPoint()), list->buttonFrame(0).size()));
        if (c.above)
            EXPECT_LE(card.bottom(), anchor.top()) << "near the bottom the card opens above its button";
        else
            EXPECT_GE(card.top(), anchor.bottom()) << "with room below the card hangs under its button";
        // Trailing: the card's right edge on the button's.
        EXPECT_NEAR(card.right(), anchor.right(), 1);
    }
    MenuController::shared().closeAll(false);
}

// A row's "more" button eases its hover fill in and out over 0.08 s, takes the pointer only inside its
// rounded square, and its menu, once open, stays open through a new layout that still lists its library.
TEST_F(LibrarySettingsStateTest, ARowsButtonFadesItsHoverTakesOnlyItsShapeAndKeepsItsMenuOpen) {
    showLibrary({});
    const fs::path other = home / "Other";
    fs::create_directories(other);
    model->prefs()->set(PrefKeys::libraries, JSONValue::array({entry(JSONValue::string("Other"), other.string())}));
    QWidget host;
    host.resize(700, 900);
    auto* tab = new LibraryTab(*settings, &host);
    tab->setGeometry(host.rect());
    host.show();
    LibraryList* list = tab->list();
    ASSERT_EQ(list->rows().size(), 2u);
    // Sends the move straight to the list, so the test doesn't depend on where the real pointer
    // is.
    const auto moveTo = [&](QPointF at) {
        QMouseEvent move(QEvent::MouseMove, at, list->mapToGlobal(at), Qt::NoButton, Qt::NoButton, {});
        QCoreApplication::sendEvent(list, &move);
    };
    // From here until useReal the fade moves on only when the test advances the clock, which makes
    // the levels in between repeatable.
    FrameClock::useVirtual(100);
    const QRectF button = list->buttonFrame(1);
    // Half a point in from the corner is inside the button's frame but cut off by the rounding.
    // After 0.1 s, longer than the whole fade, the level must still be 0.
    moveTo(button.topLeft() + QPointF(0.5, 0.5)); // the frame's corner, outside the rounded square
    FrameClock::advance(0.1);
    EXPECT_EQ(list->hoverLevel(1), 0);
    moveTo(button.center());
    // Entering only starts the fade; no time has passed yet, so the level is still 0.
    EXPECT_EQ(list->hoverLevel(1), 0);
    FrameClock::advance(0.04);
    // After 0.04 of 0.08 s a straight line would stand at 0.5. Being above it shows that the fade
    // is eased, quick at first, and not linear.
    EXPECT_GT(list->hoverLevel(1), 0.5);
    EXPECT_LT(list->hoverLevel(1), 1);
    FrameClock::advance(0.04);
    EXPECT_EQ(list->hoverLevel(1), 1);
    moveTo(QPointF(20, 20));
    FrameClock::advance(0.04);
    EXPECT_GT(list->hoverLevel(1), 0);
    FrameClock::advance(0.04);
    EXPECT_EQ(list->hoverLevel(1), 0);
    FrameClock::useReal();

    // The open menu's row follows its library through a new order, and closes with it gone.
    const LibraryChoice otherChoice = list->rows()[1].choice;
    const LibraryChoice currentChoice = list->rows()[0].choice;
    MenuController::shared().closeAll(false);
    ASSERT_TRUE(list->openMenu(1));
    // The menu was opened on row 1. With the order turned round, its library is row 0, and the
    // open row has to follow the library instead of staying at the index.
    list->setChoices({otherChoice, currentChoice}, {otherChoice.path.string()});
    ASSERT_EQ(list->rows()[0].choice.path, otherChoice.path);
    EXPECT_EQ(list->openRow(), std::optional<std::size_t>(0));
    list->setChoices({currentChoice}, {});
    EXPECT_EQ(list->openRow(), std::nullopt);
    MenuController::shared().closeAll(false);
}

// Settings › Library adds a library its own way: its panel over the settings window, and "Added" told
// in it once the library is read, not "Now in" on the main window.
TEST_F(LibrarySettingsStateTest, AddingFromSettingsAsksOverItsWindowAndSaysAddedThere) {
    showLibrary({});
    // With the sidebar attached, the main window's side of a switch is present too, so the check
    // at the end for an absent "Now in" notice means something.
    SidebarState sidebar;
    sidebar.attach(*model);
    const fs::path other = home / "Other Library";
    fs::create_directories(other);
    // An optional around the pointer, so that a panel asked for over no window (a null pointer)
    // can be told from one never asked for.
    std::optional<QWidget*> asked;
    // This stands in for FolderPanel itself, one level below library().chooseFolder. Both record
    // into panelTitles, so the single title expected later shows that only one panel was opened.
    FolderPanel::standIn = [&](const FolderPanel::Request& request, QWidget* window, FolderPanel::Chosen chosen) {
        panelTitles.push_back(FolderPanel::panelTitle(request));
        asked = window;
        chosen(other.string());
    };
    library().addLibrary();
    // The notices wait on the kit's timers, which run here as the loop goes round.
    const auto added = [&] {
        const auto texts = toastTexts();
        return std::find(texts.begin(), texts.end(), "Added Other Library") != texts.end();
    };
    // The limit runs on the real clock while the kit's timers advance by hand, 0.02 s a round. If
    // the notice never comes, the loop ends after a minute and the assertion reports it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (!added() && std::chrono::steady_clock::now() < deadline) {
        loop.runUntil(added, std::chrono::milliseconds(5));
        QCoreApplication::processEvents();
        KitTimers::advance(0.02);
    }
    ASSERT_TRUE(added());
    FolderPanel::standIn = nullptr;
    EXPECT_EQ(panelTitles, std::vector<std::string>{"Choose a library folder"});
    ASSERT_TRUE(asked);
    EXPECT_EQ(*asked, settings->window());
    ASSERT_TRUE(model->library());
    // The model holds the path in its standardised form, which can be spelt differently from the
    // one the panel returned.
    EXPECT_EQ(model->library()->path, KnownLibrary::standardised(other));
    for (const auto& toast : Toasts::shared().stack()) EXPECT_NE(toast.text, "Now in Other Library");
}

TEST_F(LibrarySettingsStateTest, TheBackupCardsRowsFollowTheBackupState) {
    showLibrary({});
    // This state is shared by the whole process, so the test begins by clearing the backup place
    // and clears it again at the end.
    CloudBackupState& cloud = CloudBackupState::shared();
    cloud.attach(*model);
    cloud.setPlace(std::nullopt, CloudBackup::Keep::latest);
    CloudBackupCard card(*settings, library(), cloud);
    // Off, with no place on this computer: the switch still asks for a folder, and there is no state row.
    EXPECT_EQ(card.switchTitle(), QStringLiteral("Back up to a folder"));
    EXPECT_FALSE(card.switchOn());
    EXPECT_TRUE(card.switchEnabled());
    EXPECT_EQ(card.stateTitle(), QString());
    EXPECT_EQ(card.switchSub(), QStringLiteral("Off. Your library is only on this computer."));
    EXPECT_EQ(card.restoreTitle(), QStringLiteral("Restore from a backup"));

    const fs::path place = home / "Nextcloud";
    fs::create_directories(place);
    // The card reads the shared state directly, so its switch and texts follow at once. The name
    // shown, "Nextcloud", is the chosen folder's own.
    cloud.setPlace(place, CloudBackup::Keep::latest);
    EXPECT_TRUE(card.switchOn());
    EXPECT_EQ(card.switchTitle(), QStringLiteral("Back up to Nextcloud"));
    EXPECT_EQ(card.restoreTitle(), QStringLiteral("Restore from Nextcloud"));
    EXPECT_EQ(card.stateTitle(), QStringLiteral("Last backup"));
    EXPECT_EQ(card.switchSub(), QStringLiteral("In Nextcloud, out of sight. Removed there when you remove it here."));
    EXPECT_EQ(card.stateSub(), QStringLiteral("Not backed up yet."));
    EXPECT_FALSE(card.stateShowsProblem());
    EXPECT_EQ(card.stateButton(), QStringLiteral("Back up now"));

    CloudBackupState::Last failed;
    failed.at = 1000;
    failed.ok = false;
    failed.message = "The disk is full.";
    failed.library = model->library()->path.string();
    cloud.writeLast(failed);
    EXPECT_EQ(card.stateTitle(), QStringLiteral("Last backup"));
    // The message already ends in a full stop and gets no second one, while "Waiting for Google
    // Drive" below has none and is given one before "Trying again soon."
    EXPECT_EQ(card.stateSub(), QStringLiteral("The disk is full. Trying again soon."));
    EXPECT_TRUE(card.stateShowsProblem());
    // A run that waited for the place's files is no problem; a run of another library counts as none.
    failed.message = "Waiting for Google Drive";
    cloud.writeLast(failed);
    EXPECT_EQ(card.stateSub(), QStringLiteral("Waiting for Google Drive. Trying again soon."));
    EXPECT_FALSE(card.stateShowsProblem());
    failed.message = "The disk is full.";
    // The last run counts only if its library path is that of the open library. With another path
    // the card goes back to its text for no run at all.
    failed.library = "/elsewhere/Other Library";
    cloud.writeLast(failed);
    EXPECT_EQ(card.stateSub(), QStringLiteral("Not backed up yet."));
    EXPECT_FALSE(card.stateShowsProblem());

    // Restore with nothing backed up in the place: only the notice, on the program's shared notices
    // rather than the settings window's own, and no job.
    const auto sharedNotice = [] {
        for (const auto& toast : Toasts::shared().stack())
            if (toast.text == "There's no backup in Nextcloud yet") return std::optional<std::string>(toast.id);
        return std::optional<std::string>();
    };
    card.findAndRestore();
    // The search is under way as soon as the call returns. It must have ended by the time its
    // notice is seen, or the row would go on looking busy.
    EXPECT_TRUE(card.finding());
    ASSERT_TRUE(until([&] { return sharedNotice().has_value(); }));
    Toasts::shared().dismiss(*sharedNotice());
    EXPECT_TRUE(toastTexts().empty());
    EXPECT_FALSE(card.finding());
    EXPECT_FALSE(library().job());
    EXPECT_TRUE(questions.empty());
    EXPECT_EQ(card.restoreSub(), QStringLiteral("There's no backup in Nextcloud yet."));

    // Another computer's backup in the place is the one offered: Restore asks, then restores it.
    const fs::path backup = place / "Roza Backup" / "Studio Library (Studio)";
    fs::create_directories(backup);
    // The open library's own file serves as the backup's content. What makes it another computer's
    // backup is the marker file, with a library path and a computer name that aren't the open
    // one's.
    fs::copy_file(model->library()->path / "library.json", backup / "library.json");
    writeFresh(backup / ".roza-backup", R"({"library": "/elsewhere/Studio Library", "mac": "Studio"})");
    card.findAndRestore();
    ASSERT_TRUE(until([&] { return !questions.empty(); }));
    EXPECT_EQ(questions.back(), "Restore your backup in Nextcloud? / Everything in it is added to this library. "
                                "Nothing here is replaced.");
    // Outcomes are kept by library path, so the path is taken before the wait and used for each
    // question after it.
    const fs::path open = model->library()->path;
    // Waiting for the job to be gone is not enough, since it may not have begun when the question
    // is answered; the recorded outcome shows that the restore has run.
    ASSERT_TRUE(until([&] { return !library().job() && library().lastCloudRestore(open); }));
    EXPECT_FALSE(library().lastCloudRestoreFailed(open));
    EXPECT_EQ(cloud.backups()->size(), 1u);
    EXPECT_EQ(card.restoreSub(), QString::fromStdString(*library().lastCloudRestore(open)));

    // A running restore turns the restore row into its progress.
    LibrarySettingsState::Job restore;
    restore.kind = LibrarySettingsState::JobKind::cloudRestore;
    library().pretendJob(restore);
    EXPECT_TRUE(card.restoreRow()->running());
    EXPECT_EQ(card.restoreRow()->statusLine(), QStringLiteral("Getting ready…"));
    library().pretendJob(std::nullopt);
    cloud.setPlace(std::nullopt, CloudBackup::Keep::latest);
}

// A restore that finds nothing because this program may not read the backup place names that place
// once, on the settings window it was asked from, and not on the main window's notices as well.
TEST_F(LibrarySettingsStateTest, ARestoreKeptOutOfItsPlaceSaysSoOnce) {
    showLibrary({});
    CloudBackupState& cloud = CloudBackupState::shared();
    cloud.attach(*model);
    const fs::path place = home / "Nextcloud";
    fs::create_directories(place);
    cloud.setPlace(place, CloudBackup::Keep::latest);
    CloudBackupCard card(*settings, library(), cloud);
    // The search that showing the card began has to finish before the hooks change, so that the
    // one started by findAndRestore is the one that meets the refusal.
    ASSERT_TRUE(until([&] { return !cloud.isLooking(); })) << "the search the card's showing began";
    // Both hooks are shared by the whole process. The old ones are kept and put back before
    // anything is asserted about the result.
    const auto readable = CloudBackupState::mayRead();
    CloudBackupState::mayRead() = [](const fs::path&) { return false; };
    const auto probe = GoogleDrive::listingProbe();
    GoogleDrive::listingProbe() = [](const fs::path&) { return GoogleDrive::Access::refused; };
    const std::string named = CloudBackup::privacyText(place);
    // The main window's error notices, as ids: any new one is a second notice of the refusal.
    const auto errorsOnMain = [] {
        std::set<std::string> ids;
        for (const Toasts::Toast& toast : Toasts::shared().stack())
            if (toast.tone == Toasts::Tone::error) ids.insert(toast.id);
        return ids;
    };
    const std::set<std::string> before = errorsOnMain();
    card.findAndRestore();
    // Waits for the search to end as well as for the notice, so the single notice expected below
    // is checked after the search is over.
    const bool ended = until([&] { return !card.finding() && !toastTexts().empty(); });
    CloudBackupState::mayRead() = readable;
    GoogleDrive::listingProbe() = probe;
    ASSERT_TRUE(ended);
    EXPECT_EQ(toastTexts(), std::vector<std::string>{named});
    EXPECT_EQ(errorsOnMain(), before) << "told on the main window too";
    EXPECT_FALSE(library().job());
    cloud.setPlace(std::nullopt, CloudBackup::Keep::latest);
    until([&] { return !cloud.isRefreshingPlaces(); });
}

// A watched upload's row: its title follows what the service says, its line what was sent.
TEST_F(LibrarySettingsStateTest, TheBackupCardsUploadRowSaysWhatHoldsTheUploadUp) {
    showLibrary({});
    CloudBackupState& cloud = CloudBackupState::shared();
    cloud.attach(*model);
    CloudBackupCard card(*settings, library(), cloud);
    {
        // The variable is set for the staging call alone: the braces end the override before the
        // card is checked.
        Environment::Override snapshot("ROZA_SNAPSHOT", "upload");
        cloud.stageUploadForSnapshot("waiting");
    }
    ASSERT_TRUE(cloud.isUploading());
    EXPECT_EQ(card.stateTitle(), QStringLiteral("Waiting for the sync folder"));
    // Worked out afresh on each call, as the upload is staged a second time below and the line
    // also depends on the current time.
    const auto line = [&] {
        return QString::fromStdString(CloudBackupRules::uploadLine(*cloud.upload(), wallSeconds()));
    };
    EXPECT_EQ(card.stateLine(), line());
    // Only the ending is fixed, because the number of items sent comes from the staged upload and
    // isn't set here.
    EXPECT_TRUE(card.stateLine().endsWith(QStringLiteral(" items sent · The sync folder isn't taking files right now")))
        << card.stateLine().toStdString();
    {
        Environment::Override snapshot("ROZA_SNAPSHOT", "upload");
        cloud.stageUploadForSnapshot("full");
    }
    EXPECT_EQ(card.stateTitle(), QStringLiteral("The sync folder is full"));
    EXPECT_EQ(card.stateLine(), line());
    // The line is checked in pieces, at its start, middle and end, so that the total and the
    // amount of free space can be whatever the staging gives.
    EXPECT_TRUE(card.stateLine().startsWith(QStringLiteral("0 of "))) << card.stateLine().toStdString();
    EXPECT_TRUE(card.stateLine().contains(QStringLiteral(" items sent · "))) << card.stateLine().toStdString();
    EXPECT_TRUE(card.stateLine().endsWith(QStringLiteral(" free"))) << card.stateLine().toStdString();
    // Giving up the backup place must also drop the upload that was being watched, as the next
    // line checks.
    cloud.setPlace(std::nullopt, CloudBackup::Keep::latest);
    EXPECT_FALSE(cloud.upload());
    // The places the place changes set looking are given time to be worked out before the next test
    // holds the clock; what this test checks is above, so a look still under way is no failure here.
    until([&] { return !cloud.isRefreshingPlaces(); });
}

} // namespace
} // namespace roza
