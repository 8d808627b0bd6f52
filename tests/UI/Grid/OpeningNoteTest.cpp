/*
 * Checks the note that stands in for the grid while a library opens, from its words up to the
 * whole view. The first test reads the title and line straight from LibraryOpening records, the
 * second hands such records to a bare OpeningNote and watches its buttons and spinner. The last
 * runs the full path: a read held by a hook in AppModel lets the view go from skeleton to note to
 * stalled note, and Try again starts the round over.
 */
#include "support/GridFixture.h"

#include "kit/dialogs/FillButton.h"
#include "library/LibraryStore.h"
#include "UI/Grid/GridView.h"
#include "UI/Grid/OpeningNote.h"

#include <atomic>
#include <thread>

using namespace roza;

// The title turns on the stall alone, while the line depends on both the cloud name and the stall,
// so all four pairs are listed. The fourth field stays true throughout, as the words compared here
// are not checked against it.
TEST(OpeningNoteWords, TitleAndLineByCloudAndStall) {
    struct Case {
        std::optional<std::string> cloud;
        bool stalled;
        std::string title, line;
    } cases[] = {
        {"Google Drive", false, "Opening Team…",
         "Getting the library's list from Google Drive. Pictures fill in as they arrive."},
        {"Google Drive", true, "Team hasn't arrived",
         "Google Drive hasn't sent this library yet. Check you're online, or open another library."},
        {std::nullopt, false, "Opening Team…", "Reading the library's list."},
        {std::nullopt, true, "Team hasn't arrived",
         "This library's folder isn't answering. Check its drive is connected."},
    };
    for (const Case& c : cases) {
        const LibraryOpening opening{"id", "Team", c.cloud, true, c.stalled};
        EXPECT_EQ(opening.title(), c.title);
        EXPECT_EQ(opening.line(), c.line);
    }
}

TEST(OpeningNoteView, ButtonsFollowTheRecord) {
    qtApp();
    OpeningNote note;
    note.resize(700, 500);
    note.show();
    int cancelled = 0, retried = 0;
    note.cancel = [&] { ++cancelled; };
    note.tryAgain = [&] { ++retried; };

    note.setOpening({"a", "Team", std::nullopt, false, false});
    EXPECT_EQ(note.titleText(), "Opening Team…");
    EXPECT_EQ(note.cancelButton()->text(), "Open another library"); // nowhere to go back to
    EXPECT_FALSE(note.tryAgainButton()->isVisible());
    EXPECT_TRUE(note.showsSpinner());

    // Only the fourth field differs from the record before, which ties the change of the button's
    // text to it.
    note.setOpening({"a", "Team", std::nullopt, true, false});
    EXPECT_EQ(note.cancelButton()->text(), "Cancel");
    EXPECT_FALSE(note.tryAgainButton()->isVisible());

    note.setOpening({"a", "Team", std::nullopt, true, true});
    EXPECT_EQ(note.titleText(), "Team hasn't arrived");
    EXPECT_TRUE(note.tryAgainButton()->isVisible());
    EXPECT_FALSE(note.showsSpinner());
    // The two buttons sit side by side, centred, clear of each other.
    const QRect first = note.cancelButton()->geometry(), second = note.tryAgainButton()->geometry();
    // QRect::right() is left + width - 1, so the midpoint below comes out half a pixel low; the
    // tolerance of 2 takes that in.
    EXPECT_EQ(first.top(), second.top());
    EXPECT_LT(first.left(), second.left());
    EXPECT_NEAR((first.left() + second.right()) / 2.0, note.width() / 2.0, 2);
    // The gap is measured after taking ringOutset off both facing sides, so the widgets' own
    // rectangles may stand closer together than the fills.
    EXPECT_GE(second.left() + FillButtonStyle::ringOutset, first.right() - FillButtonStyle::ringOutset + 6 - 1);

    note.cancelButton()->click();
    note.tryAgainButton()->click();
    EXPECT_EQ(cancelled, 1);
    EXPECT_EQ(retried, 1);
}

namespace {

class OpeningHostTest : public GridFixture {
protected:
    // Written by the test and read in the hook's loop on the reading thread, hence atomic.
    std::atomic<bool> release{false};
    // The order matters: the hook captures this fixture and loops until release is true, so it is
    // let go and given time to leave before the statics are reset and the fixture goes.
    void TearDown() override {
        release = true;
        spinFor(100);
        AppModel::beforeRead = nullptr;
        AppModel::timings = {};
        GridFixture::TearDown();
    }
};

} // namespace

TEST_F(OpeningHostTest, TheNoteTurnsAfterTheLongWaitAndTryAgainTakesItDown) {
    // The 120 ms between the two waits is the room the checks of the unstalled note have before
    // its words turn.
    AppModel::timings.openingNote = std::chrono::milliseconds(30);
    AppModel::timings.openingStall = std::chrono::milliseconds(150);
    const std::filesystem::path folder = home / "Slow";
    std::filesystem::create_directories(folder);
    LibraryStore(folder).ensureLibrary();
    AppModel::beforeRead = [this](const std::filesystem::path&) {
        while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    };
    GridView view(model.get());
    view.resize(900, 600);
    view.show();
    view.setLaunchShown(true);
    model->setLibrary(KnownLibrary{"Slow", folder, "Roza"});
    model->reloadLibrary();
    // Nothing has spun the event loop since the reload, so the wait for the note has had no chance
    // to end.
    EXPECT_EQ(view.showing(), GridView::Showing::skeleton); // a short read shows no note

    ASSERT_TRUE(spinUntil([&] { return view.showing() == GridView::Showing::openingNote; }));
    OpeningNote* note = view.openingNote();
    EXPECT_TRUE(note->isVisible());
    EXPECT_FALSE(view.skeleton()->isVisible());
    EXPECT_EQ(note->titleText(), "Opening Slow…");
    EXPECT_EQ(note->lineText(), "Reading the library's list.");
    EXPECT_FALSE(note->tryAgainButton()->isVisible());

    ASSERT_TRUE(spinUntil([&] { return note->titleText() == "Slow hasn't arrived"; }));
    EXPECT_EQ(note->lineText(), "This library's folder isn't answering. Check its drive is connected.");
    EXPECT_TRUE(note->tryAgainButton()->isVisible());
    EXPECT_EQ(note->cancelButton()->text(), "Open another library");

    note->tryAgainButton()->click();
    EXPECT_NE(view.showing(), GridView::Showing::openingNote); // gone at once
    EXPECT_FALSE(note->isVisible());
    // The new read is slow too: the note comes back, not stalled.
    ASSERT_TRUE(spinUntil([&] { return view.showing() == GridView::Showing::openingNote; }));
    EXPECT_EQ(note->titleText(), "Opening Slow…");

    // Held reads go on from here. ensureLibrary() made a library without pictures, so the view
    // ends at its empty state.
    release = true;
    ASSERT_TRUE(spinUntil([&] { return view.showing() == GridView::Showing::emptyState; }));
    EXPECT_FALSE(note->isVisible());
}
