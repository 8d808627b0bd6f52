/*
 * Drives SidebarState as the window would: a command or setEditing opens a name field, and finish
 * closes it and turns the text into an edit. With a model attached, an edit shows in the model
 * first and reaches the library folder later, so the tests wait before they read the folder back
 * with stored(). Mouse state, board import and environment texts are replaced through hooks, and
 * KitTimers moves time by hand.
 */
#include "SidebarFixture.h"

#include "kit/design/Colours.h"
#include "kit/design/IconDrawing.h"
#include "prefs/Channel.h"
#include "UI/Drag/WindowDrop.h"
#include "UI/Sidebar/SidebarState.h"

#include <gtest/gtest.h>

namespace roza {
namespace {

using E = SidebarEditing::Case;

class SidebarStateTest : public SidebarFixture {
protected:
    // A test may leave the static hook holding a lambda that refers to its own local variable,
    // which is gone by now. It is replaced before the fixture takes down the rest.
    void TearDown() override {
        SidebarState::isMouseDown = [] { return false; };
        SidebarFixture::TearDown();
    }
};

TEST_F(SidebarStateTest, ANewBoardLandsWithItsColourAndABoardAddressAddsNone) {
    const auto folder = showLibrary({"A"});
    SidebarState state;
    state.attach(*model);
    state.perform(Command::newBoard);
    ASSERT_EQ(state.editing(), SidebarEditing::of(E::newBoard));
    state.finish("Posters", "teal");
    EXPECT_EQ(state.editing(), std::nullopt);
    // Shown at once, ahead of the store.
    EXPECT_EQ(model->folders(), (std::vector<std::string>{"A", "Posters"}));
    ASSERT_TRUE(AppModel::waitForWindowEdits(kPatience));
    const Manifest after = stored(folder);
    EXPECT_EQ(after.folders, (std::vector<std::string>{"A", "Posters"}));
    EXPECT_EQ(after.folderColors.at("Posters"), "teal");

    std::vector<std::string> imported;
    // The import hook is shared, and the replacement refers to a local vector, so the former one
    // is kept and put back as soon as finish has returned.
    auto before = SidebarState::boardImport().startOffer;
    SidebarState::boardImport().startOffer = [&](const std::string& address) { imported.push_back(address); };
    state.setEditing(SidebarEditing::of(E::newBoard));
    state.finish("https://www.pinterest.com/ann/kitchen/", "purple");
    SidebarState::boardImport().startOffer = before;
    EXPECT_EQ(imported, (std::vector<std::string>{"https://www.pinterest.com/ann/kitchen/"}));
    // Waiting first gives a wrongly made board time to reach the folder, where the next check
    // would find it.
    ASSERT_TRUE(AppModel::waitForWindowEdits(kPatience));
    EXPECT_EQ(stored(folder).folders, (std::vector<std::string>{"A", "Posters"}));
}

TEST_F(SidebarStateTest, ANewTagSpelledLikeAnExistingOneOpensIt) {
    const auto folder = showLibrary({"A"}, {"Red"});
    SidebarState state;
    state.attach(*model);
    model->setQuery("x");
    state.setTagsOpen(true);
    state.setEditing(SidebarEditing::of(E::newTag));
    // The match ignores case, but the route takes the existing spelling, Red. Opening the tag also
    // clears the search and closes the flyout, and no second tag is stored.
    state.finish("red", "purple");
    EXPECT_EQ(model->route(), Route::tag("Red"));
    EXPECT_EQ(model->query(), "");
    EXPECT_FALSE(state.tagsOpen());
    ASSERT_TRUE(AppModel::waitForWindowEdits(kPatience));
    EXPECT_EQ(stored(folder).tags, (std::vector<std::string>{"Red"}));

    state.setEditing(SidebarEditing::of(E::newTag));
    state.finish("Blue", "purple");
    ASSERT_TRUE(AppModel::waitForWindowEdits(kPatience));
    EXPECT_EQ(stored(folder).tags, (std::vector<std::string>{"Red", "Blue"}));
}

TEST_F(SidebarStateTest, GroupingClearsThePicksAndARefusedGroupShowsTheStoresText) {
    const auto folder = showLibrary({"A", "B", "C"});
    SidebarState state;
    state.attach(*model);
    state.togglePicked("A");
    state.perform(Command::groupBoards); // one pick is no group
    EXPECT_EQ(state.editing(), std::nullopt);
    state.togglePicked("B");
    state.perform(Command::groupBoards);
    ASSERT_EQ(state.editing(), SidebarEditing::of(E::newGroup));
    state.finish(std::nullopt, "purple"); // a cancel keeps the picks
    EXPECT_EQ(state.picked(), (std::vector<std::string>{"A", "B"}));
    // Opens the field directly, without the command's demand for at least two picks.
    state.setEditing(SidebarEditing::of(E::newGroup));
    state.finish("Work", "purple");
    EXPECT_TRUE(state.picked().empty());
    // The model may have no reading while the library loads, so the lambda checks for one before
    // it looks inside.
    ASSERT_TRUE(until([&] { return model->reading() && !model->reading()->manifest().boardGroups.empty(); }));
    EXPECT_EQ(stored(folder).boardGroups, (std::vector<BoardGroup>{{"Work", {"A", "B"}}}));

    // A board already in a group: the store refuses and the failure text shows.
    std::vector<std::string> errors;
    // Connected after the first group, so that errors holds just what the later steps report. The
    // test on lastError keeps a change to no error from being dereferenced.
    QObject::connect(model.get(), &AppModel::changed, [&](AppModel::Field field) {
        if (field == AppModel::Field::lastError && model->lastError()) errors.push_back(*model->lastError());
    });
    state.togglePicked("A");
    state.togglePicked("C");
    state.setEditing(SidebarEditing::of(E::newGroup));
    state.finish("More", "purple");
    // The picks are gone as soon as finish returns, although the refusal arrives later and has to
    // be waited for.
    EXPECT_TRUE(state.picked().empty());
    ASSERT_TRUE(until([&] { return !errors.empty(); }));
    EXPECT_EQ(errors.front(), "Couldn't group the boards");

    // Renaming the group, then a read-only library refusing before anything is written.
    state.setEditing(SidebarEditing::of(E::renameGroup, "Work"));
    state.finish("Studio", "purple");
    ASSERT_TRUE(until([&] { return model->reading()->manifest().boardGroups.front().name == "Studio"; }));
    // Holds until the end of the test, so nothing after this line can write to the library.
    Channel::BundleIdOverride readOnly{std::string(kReadOnlyBundleId)};
    errors.clear();
    state.setEditing(SidebarEditing::of(E::renameGroup, "Studio"));
    state.finish("Later", "purple");
    // There is no wait here: a read-only refusal is reported before finish returns, unlike the
    // store's refusal above.
    ASSERT_FALSE(errors.empty());
    EXPECT_EQ(errors.front(), kReadOnlyNotice);
    EXPECT_EQ(stored(folder).boardGroups.front().name, "Studio");
}

TEST_F(SidebarStateTest, RenamingABoardKeepsItsColourUnlessTheDotChangedIt) {
    const auto folder = showLibrary({"A"});
    // Written straight to the folder, behind the model's back, so the model has to reload, and the
    // test waits until the colour shows.
    LibraryStore(folder).setBoardColor("A", "blue");
    model->reloadLibrary();
    ASSERT_TRUE(until([&] { return model->reading()->manifest().folderColors.contains("A"); }));
    SidebarState state;
    state.attach(*model);
    model->setRoute(Route::board("A"));
    state.setEditing(SidebarEditing::of(E::renameBoard, "A"));
    state.finish("A", "blue"); // nothing changed: nothing written
    EXPECT_TRUE(model->ahead().empty());
    state.setEditing(SidebarEditing::of(E::renameBoard, "A"));
    state.finish("Alpha", "violet");
    // The window stood on board A, and its route follows the new name at once, before the store
    // has written anything.
    EXPECT_EQ(model->route(), Route::board("Alpha"));
    ASSERT_TRUE(AppModel::waitForWindowEdits(kPatience));
    const Manifest after = stored(folder);
    EXPECT_EQ(after.folders, (std::vector<std::string>{"Alpha"}));
    // The lookup throws if the colour was not carried over to the new name.
    EXPECT_EQ(after.folderColors.at("Alpha"), "violet");
}

TEST_F(SidebarStateTest, FinishWithoutAFieldOrModelOnlyClosesIt) {
    SidebarState state;
    state.finish("Posters", "red"); // no field open
    EXPECT_EQ(state.editing(), std::nullopt);
    // Opening a field needs no model; without one, finish has nowhere to send the name and simply
    // drops it.
    state.perform(Command::newBoard);
    state.finish("Posters", "red"); // no model
    EXPECT_EQ(state.editing(), std::nullopt);
}

TEST_F(SidebarStateTest, TheDragWatchClearsTheDragAboutHalfASecondAfterRelease) {
    // Declared before the state, so the hook's reference stays valid for as long as the state can
    // ask for it.
    bool down = true;
    SidebarState::isMouseDown = [&] { return down; };
    SidebarState state;
    state.setReordering("Moodboard");
    state.setDropOver("Moodboard");
    state.watchDrag();
    state.watchDrag(); // one watch
    EXPECT_EQ(KitTimers::waiting(), 1u);
    KitTimers::advance(2);
    EXPECT_EQ(state.reordering(), "Moodboard");
    down = false;
    // Still there 0.45 s after the release and gone at 0.55 s, which brackets the half second.
    KitTimers::advance(0.45);
    EXPECT_EQ(state.reordering(), "Moodboard");
    KitTimers::advance(0.1);
    EXPECT_EQ(state.reordering(), std::nullopt);
    EXPECT_EQ(state.dropOver(), std::nullopt);
    EXPECT_FALSE(state.watchingDrag());
    state.endDrag();
    state.endDrag(); // harmless twice

    // A press again in the middle starts the count over.
    state.setReordering("B");
    state.watchDrag();
    KitTimers::advance(0.35);
    down = true;
    KitTimers::advance(0.1);
    down = false;
    // By now 0.87 s have passed since the watch began with the button up. The drag is still there
    // because the press restarted the count, which stands at 0.42 s.
    KitTimers::advance(0.42);
    EXPECT_EQ(state.reordering(), "B");
    KitTimers::advance(0.1);
    EXPECT_EQ(state.reordering(), std::nullopt);
}

TEST_F(SidebarStateTest, SnapshotSwitchesSetTheStateAndTheRouteWaitsForTheModel) {
    // Both overrides must stand before the state is constructed, as it reads them there. The
    // checks before attach show this.
    Environment::Override routeText{"ROZA_ROUTE", "board:Posters"};
    Environment::Override newTagText{"ROZA_SNAPSHOT_NEWTAG", "moo"};
    SidebarState state;
    EXPECT_TRUE(state.tagsOpen());
    EXPECT_EQ(state.editing(), SidebarEditing::of(E::newTag));
    EXPECT_EQ(state.newTagText(), "moo");
    EXPECT_EQ(state.pendingRoute(), "board:Posters");
    state.attach(*model);
    // No library is shown in this test, and the route is taken over all the same.
    EXPECT_EQ(model->route(), Route::board("Posters"));
    EXPECT_EQ(SidebarState::current(), &state);
    state.closeTagsFlyout();
    EXPECT_FALSE(state.tagsOpen());
    EXPECT_EQ(state.editing(), std::nullopt);
    EXPECT_EQ(state.newTagText(), "");
}

TEST_F(SidebarStateTest, CommandsReachTheStateUntilItGoes) {
    // Held by pointer so that it can be destroyed in the middle of the test while the model lives
    // on.
    auto state = std::make_unique<SidebarState>();
    state->attach(*model);
    Command::perform(Command::toggleSidebar);
    EXPECT_TRUE(model->sidebarCollapsed());
    Command::perform(Command::newBoard); // opens the sidebar first
    EXPECT_FALSE(model->sidebarCollapsed());
    EXPECT_EQ(state->editing(), SidebarEditing::of(E::newBoard));
    state.reset();
    Command::perform(Command::toggleSidebar); // its observer went with it
    EXPECT_FALSE(model->sidebarCollapsed());
}

TEST_F(SidebarStateTest, ColoursAndFacesComeFromTheDesignTables) {
    // Addresses are compared, so boardColor has to return a reference to the table's own entry; an
    // equal copy would fail.
    EXPECT_EQ(&SidebarState::boardColor(std::string("teal")), &Colours::boardTeal);
    EXPECT_EQ(&SidebarState::boardColor(std::string("amber")), &Colours::boardGold);
    EXPECT_EQ(&SidebarState::boardColor(std::nullopt), &Colours::boardPurple);
    EXPECT_EQ(&SidebarState::boardColor(std::string("graphite")), &Colours::boardGraphite);
    // Pins the size of the icon table, so adding or removing an icon means changing this number.
    EXPECT_EQ(IconDrawing::boardIcons().size(), 69u);
    // An unknown icon name falls back to the folder, just as a missing one does.
    EXPECT_EQ(SidebarState::boardFace(std::string("banana")), IconDrawing::folder());
    EXPECT_EQ(SidebarState::boardFace(std::nullopt), IconDrawing::folder());
    EXPECT_EQ(SidebarState::boardFace(std::string("bolt")).name, "bolt");
}

} // namespace
} // namespace roza
