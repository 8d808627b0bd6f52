/*
 * Runs a GridController directly against a model and checks what picking, focusing, refreshing and
 * changing route leave behind in both. The picks, the focused item and the route live in the
 * model, while the shown items, the anchor and the scroll memory live in the controller. A test
 * fills the model, then attaches the controller, which reads the items there and then. After a
 * later change of library or route the test calls refresh itself before it looks at the result.
 */
#include "support/GridFixture.h"

#include "base/Environment.h"
#include "UI/Grid/GridCanvas.h"
#include "UI/Grid/GridContainer.h"
#include "UI/Grid/GridController.h"

#include <QScrollArea>
#include <QScrollBar>

using namespace roza;

namespace {

// GoogleTest builds a new fixture object for each test, so the anchor and the scroll memory start
// out fresh.
class GridControllerTest : public GridFixture {
protected:
    GridController controller;
    std::vector<std::string> ids(const std::vector<std::string>& list) { return list; }
    // A copy in a std::set, so comparisons ignore the order in which cards were picked.
    std::set<std::string> picks() const { return model->selection(); }
};

} // namespace

TEST_F(GridControllerTest, RefreshTakesTheSearchResultsAndPrunes) {
    showPictures(4);
    controller.attach(model.get());
    EXPECT_EQ(GridController::current(), &controller);
    ASSERT_EQ(controller.count(), 4);
    EXPECT_TRUE(controller.loaded());
    EXPECT_FALSE(controller.isEmpty());
    EXPECT_EQ(controller.items[0].id, "p0");

    controller.pick({"p1", "p2"});
    // The focus is let go and then set on the model directly, so p3 is focused and the anchor
    // without being one of the picks.
    controller.focus(std::nullopt, false);
    model->setFocusedItem("p3");
    controller.anchor = "p3";
    // Connected after the picks are made, so the count covers just what the refresh writes.
    int selectionWrites = 0;
    QObject::connect(model.get(), &AppModel::changed, [&](AppModel::Field f) {
        if (f == AppModel::Field::selection) ++selectionWrites;
    });
    // p3 leaves the results: its focus and anchor go, the picks stay and are not written again.
    std::vector<LibraryItem> items = {picture("p0", 10, 10, 9), picture("p1", 10, 10, 8), picture("p2", 10, 10, 7)};
    show(items);
    controller.refresh(false);
    EXPECT_FALSE(model->focusedItem());
    EXPECT_FALSE(controller.anchor);
    EXPECT_EQ(picks(), (std::set<std::string>{"p1", "p2"}));
    EXPECT_EQ(selectionWrites, 0);
    // Now both picks have left the results, which is the case where pruning does have to change
    // the selection.
    show({picture("p0", 10, 10, 9)});
    controller.refresh(false);
    EXPECT_TRUE(picks().empty());
}

TEST_F(GridControllerTest, RepeatedIdsPointAtTheFirst) {
    // The widths differ, 10 against 20, so the width shows which of the two a lookup by id
    // returned. Both stay in the items; just the index settles on one.
    LibraryItem first = picture("same", 10, 10, 9);
    LibraryItem second = picture("same", 20, 10, 8);
    show({first, second});
    controller.attach(model.get());
    ASSERT_EQ(controller.items.size(), 2u);
    EXPECT_EQ(controller.placeOf("same"), 0u);
    EXPECT_EQ(controller.item("same")->width, 10u);
    EXPECT_FALSE(controller.item("other"));
}

TEST_F(GridControllerTest, ShiftRangesAndTheirAnchor) {
    showPictures(6);
    controller.attach(model.get());
    controller.extendPick("p1"); // no anchor, no focus: p1 alone, no anchor
    EXPECT_EQ(picks(), (std::set<std::string>{"p1"}));
    EXPECT_EQ(model->focusedItem(), std::optional<std::string>("p1"));
    EXPECT_FALSE(controller.anchor);
    // With p1 focused and no anchor, the range runs over the places 1 to 4 with both ends
    // included. Each step here builds on the state the one before it left.
    controller.extendPick("p4"); // the focused item is the other end
    EXPECT_EQ(picks(), (std::set<std::string>{"p1", "p2", "p3", "p4"}));
    EXPECT_FALSE(controller.anchor);
    controller.extendPick("gone"); // not shown: picked alone, becomes the anchor when there was none
    EXPECT_EQ(picks(), (std::set<std::string>{"gone"}));
    EXPECT_EQ(controller.anchor, std::optional<std::string>("gone"));
    EXPECT_EQ(controller.targetIds(), std::vector<std::string>{}); // a pick the grid does not show is no target
}

TEST_F(GridControllerTest, TogglesAndTargets) {
    showPictures(5);
    controller.attach(model.get());
    controller.togglePick("p2", true);
    controller.togglePick("p2", true); // the only pick off again: no focus
    EXPECT_TRUE(picks().empty());
    EXPECT_FALSE(model->focusedItem());
    // Picked in the order p3, p0, p1. Once p1 is off again, p0 is the latest pick left but p3
    // stands later in the grid, so focus on p3 shows that grid order decides, not the order of
    // picking.
    controller.togglePick("p3", true);
    controller.togglePick("p0", true);
    controller.togglePick("p1", true);
    controller.togglePick("p1", true); // focus goes to the last remaining pick in grid order
    EXPECT_EQ(model->focusedItem(), std::optional<std::string>("p3"));
    EXPECT_EQ(controller.targetIds(), (std::vector<std::string>{"p0", "p3"}));
    // With false the card replaces the picks instead of joining them.
    controller.togglePick("p4", false);
    EXPECT_EQ(picks(), (std::set<std::string>{"p4"}));
    EXPECT_EQ(controller.anchor, std::optional<std::string>("p4"));
    controller.clearPicks();
    EXPECT_EQ(controller.targetIds(), std::vector<std::string>{});
    // With no picks the focused item is the target, even an id the grid does not show. A pick that
    // is not shown, by contrast, is left out of the targets.
    model->setFocusedItem("elsewhere");
    EXPECT_EQ(controller.targetIds(), std::vector<std::string>{"elsewhere"});
    controller.focus("p2", true);
    EXPECT_EQ(model->recentIds().front(), "p2");
    EXPECT_EQ(controller.anchor, std::optional<std::string>("p2"));
}

TEST_F(GridControllerTest, PickAllOpensTheInspectorOnlyWithItems) {
    show({});
    controller.attach(model.get());
    EXPECT_TRUE(controller.isEmpty());
    // Selecting all of nothing must leave the inspector shut.
    controller.selectAll();
    EXPECT_FALSE(model->inspectorOpen());
    showPictures(3);
    controller.refresh(false);
    controller.selectAll();
    EXPECT_EQ(picks().size(), 3u);
    EXPECT_FALSE(model->focusedItem());
    EXPECT_TRUE(model->inspectorOpen());
}

TEST_F(GridControllerTest, TheEnvironmentsRouteOpensAtAttach) {
    LibraryItem onBoard = picture("b", 10, 10, 5);
    onBoard.folder = "Posters";
    show({onBoard, picture("c", 10, 10, 4)});
    // Set before attach, because attach is where the route is taken up and written to the model.
    Environment::StandIn route{"ROZA_ROUTE", std::string("board:Posters")};
    controller.attach(model.get());
    EXPECT_EQ(model->route(), Route::board("Posters"));
    EXPECT_EQ(controller.route, Route::board("Posters"));
    ASSERT_EQ(controller.items.size(), 1u);
    EXPECT_EQ(controller.items[0].id, "b");
}

TEST_F(GridControllerTest, AnEnvironmentsRouteThatNamesNoGridRouteKeepsTheModelsRoute) {
    show({picture("a", 10, 10, 5)});
    struct Case {
        const char* text;
        Route route;
    };
    // The first three texts leave the saved route standing. The prefix and its colon are enough
    // for a board, so an empty name still gives a board route.
    const Case cases[] = {
        {"unsorted", Route::of(Route::Case::saved)},
        {"Posters", Route::of(Route::Case::saved)},
        {"", Route::of(Route::Case::saved)},
        {"all", Route()},
        {"trash", Route::of(Route::Case::trash)},
        {"tag:red", Route::tag("red")},
        {"board:", Route::board("")},
    };
    for (const auto& c : cases) {
        GridController fresh;
        // Starting from saved, which is not the default route, tells a route that was kept from
        // one reset to Route().
        model->setRoute(Route::of(Route::Case::saved));
        Environment::StandIn route{"ROZA_ROUTE", std::string(c.text)};
        fresh.attach(model.get());
        EXPECT_EQ(model->route(), c.route) << c.text;
        EXPECT_EQ(fresh.route, c.route) << c.text;
    }
}

TEST_F(GridControllerTest, EachRouteReopensWhereItWasLeft) {
    showPictures(300);
    GridContainer container(&controller);
    container.resize(1000, 700);
    container.show();
    controller.attach(model.get());
    GridCanvas* canvas = container.canvas();
    // More than 2000 points of grid in a container 700 high leave over 1300 to scroll, so the
    // offsets 500 and 900 are within reach.
    ASSERT_GT(canvas->height(), 2000);
    canvas->scrollTo(500);
    model->setRoute(Route::of(Route::Case::saved));
    controller.refresh(false);
    // The offset is filed under the route being left, although the model already holds the new one
    // by the time of the refresh.
    EXPECT_EQ(controller.scrollMemory.at(Route()), 500);
    model->setRoute(Route());
    controller.refresh(false);
    EXPECT_EQ(canvas->scrollOffset(), 500);
    canvas->scrollTo(900);
    controller.refresh(false); // a library read again on the same route keeps the user's place
    EXPECT_EQ(canvas->scrollOffset(), 900);
    // Leaving a second time replaces the remembered 500 with 900.
    model->setRoute(Route::of(Route::Case::saved));
    controller.refresh(false);
    model->setRoute(Route());
    controller.refresh(false);
    EXPECT_EQ(canvas->scrollOffset(), 900); // left at 900 this time
}
