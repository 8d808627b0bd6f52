/*
 * Drives the empty state two ways: inside a live GridView, where model changes decide which screen
 * shows, and as widgets built directly with a chosen EmptyScreen. The grid tests change the
 * model's content, query or route, let the event loop run, then read the title, button or screen
 * from the view's one EmptyStateView. The direct tests check the button or the caller's row, the
 * layout and the wrapping, and the last one covers the notes for files that are absent. Tests
 * without the fixture call qtApp() first, since Qt widgets need an application object before they
 * are constructed.
 */
#include "support/GridFixture.h"

#include "kit/design/Illustration.h"
#include "kit/ScreenKit.h"
#include "prefs/Command.h"
#include "UI/Empty/EmptyStateView.h"
#include "UI/Grid/GridView.h"

#include <QAbstractButton>

using namespace roza;

namespace {

class EmptyGridTest : public GridFixture {};

} // namespace

// The state pointer is fetched once and read again after the grid has come and gone, so GridView
// must keep the same EmptyStateView and change its screen, not build a new one each time.
TEST_F(EmptyGridTest, TheGridSaysWhatToDoAndItsButtonDoesIt) {
    GridView view(model.get());
    view.resize(900, 600);
    view.show();
    view.setLaunchShown(true);
    show({});
    ASSERT_TRUE(spinUntil([&] { return view.showing() == GridView::Showing::emptyState; }));
    EmptyStateView* state = view.emptyState();
    EXPECT_TRUE(state->isVisible());
    EXPECT_EQ(state->titleText()->text(), "Nothing here yet");
    ASSERT_TRUE(state->button());
    EXPECT_EQ(state->button()->text(), "Add content");
    std::vector<Command> performed;
    // The observer writes into performed by reference; performed is declared first, so it outlives
    // the observer.
    CommandObserver observer = Command::observe([&](Command command) { performed.push_back(command); });
    state->button()->click();
    ASSERT_EQ(performed.size(), 1u);
    EXPECT_EQ(performed[0], Command(Command::importMedia));

    showPictures(5);
    ASSERT_TRUE(spinUntil([&] { return view.showing() == GridView::Showing::grid; }));
    EXPECT_FALSE(state->isVisible());
    // The five pictures are still in the library and only the query hides them, so the screen must
    // offer to clear the filter, not to add content.
    model->setQuery("zebra");
    ASSERT_TRUE(spinUntil([&] { return view.showing() == GridView::Showing::emptyState; }));
    EXPECT_EQ(state->titleText()->text(), "Nothing matches");
    ASSERT_TRUE(state->button());
    EXPECT_EQ(state->button()->text(), "Clear filter");
    state->button()->click();
    // The query is read straight after the click, so the button has to clear it synchronously;
    // only the grid's return is waited for.
    EXPECT_EQ(model->query(), "");
    ASSERT_TRUE(spinUntil([&] { return view.showing() == GridView::Showing::grid; }));
}

TEST_F(EmptyGridTest, AListThatCannotBeReadIsNotShownAsAnEmptyLibrary) {
    GridView view(model.get());
    view.resize(900, 600);
    view.show();
    view.setLaunchShown(true);
    Manifest unreadable;
    unreadable.fileUnreadable = true;
    // The unreadable flag travels in the manifest of an otherwise empty reading, so the flag alone
    // separates this case from a library with nothing in it.
    model->setReading(LibraryReading(home / "lib", unreadable, {}));
    ASSERT_TRUE(spinUntil([&] { return view.showing() == GridView::Showing::emptyState; }));
    EmptyStateView* state = view.emptyState();
    EXPECT_EQ(state->titleText()->text(), "Couldn't read this library's list");
    EXPECT_EQ(state->screen(), EmptyScreen::unreadableList());
    EXPECT_FALSE(state->button()); // nothing offered to add to a list that is not written
    // Nor on a board, in the trash or under typed words.
    for (const Route& route : {Route::board("Posters"), Route::of(Route::Case::trash)}) {
        model->setRoute(route);
        ASSERT_TRUE(spinUntil([&] { return view.showing() == GridView::Showing::emptyState; }));
        EXPECT_EQ(state->screen(), EmptyScreen::unreadableList()) << route.text();
    }
    model->setQuery("zebra");
    // The empty state is already up, so there is no switch to wait for; the fixed wait gives a
    // wrong change to the no-matches screen time to happen.
    spinFor(50);
    EXPECT_EQ(state->screen(), EmptyScreen::unreadableList());

    // Read whole again, the library is what its list holds.
    model->setQuery("");
    // Query and route both go back first, because typed words would lead to no matches and the
    // trash route to the trash screen, never to home.
    model->setRoute(Route::of(Route::Case::all));
    show({});
    ASSERT_TRUE(spinUntil([&] { return state->screen() == EmptyScreen::home(); }));
}

TEST(EmptyStateView, CallersRowReplacesTheScreensButton) {
    qtApp();
    int pressed = 0;
    // Created without a parent and never deleted here: the view adopts the row, and Qt deletes
    // children with their parent.
    auto* row = new QWidget;
    row->setFixedSize(120, 28);
    EmptyStateView given(EmptyScreen::home(), false, row, [&] { ++pressed; });
    EXPECT_EQ(given.button(), nullptr);
    EXPECT_EQ(given.buttons(), row);
    EXPECT_EQ(row->parentWidget(), &given);

    EmptyStateView bare(EmptyScreen::trash());
    EXPECT_EQ(bare.button(), nullptr);
    bare.resize(600, 400);
    bare.show();
    // Without a button the stack ends with the line, centred in the room.
    const QRect line = bare.lineText()->geometry();
    // The view is 400 high, so the middle of the stack, from the top of the art to the bottom of
    // the line, should be at 200. The tolerance of 2 absorbs rounding and QRect::bottom() being
    // one less than top plus height.
    const QRect art = bare.illustration()->geometry();
    EXPECT_NEAR((art.top() + line.bottom()) / 2.0, 200, 2);
    EXPECT_EQ(pressed, 0);
}

TEST(EmptyStateView, FormsAndTheLinesWidth) {
    qtApp();
    EmptyStateView full(EmptyScreen::home());
    EmptyStateView compact(EmptyScreen::home(), true);
    EXPECT_EQ(full.illustration()->size(), 64);
    EXPECT_EQ(compact.illustration()->size(), 40);
    const double digit = EmptyStateView::lineWidth(1);
    EXPECT_GT(digit, 6);
    EXPECT_LT(digit, 9);
    full.resize(900, 600);
    full.show();
    // The bound is fractional while a widget's width is whole pixels, hence the rounding up.
    EXPECT_LE(full.lineText()->width(), std::ceil(EmptyStateView::lineWidth(44)));
    // A long line wraps inside the bound and grows the view rather than being cut.
    EmptyScreen wordy = EmptyScreen::home();
    wordy.line = "A line long enough to need more than one line of body text at forty-four characters wide";
    full.setScreen(wordy);
    // One line of body text is 18 high, so anything above 19 means the text wrapped.
    EXPECT_GT(full.lineText()->height(), 18 + 1);
    // An art the table lacks draws the search picture; the words still show.
    wordy.art = "no-such-picture";
    full.setScreen(wordy);
    EXPECT_EQ(full.titleText()->text(), "Nothing here yet");
}

TEST(FileNotes, NotHereAndMissing) {
    qtApp();
    int tried = 0;
    NotHereNote failed(FileHere::State::inCloud, std::nullopt, true, [&] { ++tried; });
    ASSERT_TRUE(failed.tryAgainButton());
    EXPECT_EQ(failed.lineText()->text(), "It didn't download. Check you're online.");
    failed.tryAgainButton()->click();
    EXPECT_EQ(tried, 1);
    // With the failed flag false there is no button, so the empty callback has nothing to call it.
    NotHereNote waiting(FileHere::State::inCloud, std::string("iCloud Drive"), false, {});
    EXPECT_EQ(waiting.tryAgainButton(), nullptr);
    EXPECT_EQ(waiting.titleText()->text(), "Not here yet");
    EXPECT_EQ(waiting.lineText()->text(), "Downloading from iCloud Drive\u2026");
    MissingFileNote missing;
    EXPECT_EQ(missing.tryAgainButton(), nullptr);
    EXPECT_EQ(missing.titleText()->text(), "This file is missing");
    EXPECT_EQ(missing.lineText()->width(), 280);
    EXPECT_EQ(missing.illustration()->size(), 64);
}
