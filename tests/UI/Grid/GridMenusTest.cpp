/*
 * Builds the grid's card, background and move menus from a small made-up library and compares them
 * with the expected rows, written out as text. A test loads items and boards into the model,
 * refreshes the controller, asks it for a menu and then runs some of the rows' actions to see what
 * they change in the model. The model and the controller are shared state: picks, focus, route and
 * arrangement decide which rows appear. A route or a library therefore has to be set and refreshed
 * before a menu is asked for.
 */
#include "support/GridFixture.h"

#include "UI/Chat/ChatScreenModel.h"
#include "UI/Grid/GridController.h"
#include "UI/Screens/Screens.h"

using namespace roza;

namespace {

// One line per entry: a row's title (with "✓" when on, "(off)" when disabled, "▸" with children),
// "—" for a separator and "# text" for a heading.
std::vector<std::string> lines(const std::vector<MenuEntry>& entries) {
    // Marks are added in a fixed order, tick, then off, then arrow, so an expected text has to
    // follow it: a row that is both on and disabled reads "Title ✓ (off)".
    std::vector<std::string> out;
    for (const auto& entry : entries) {
        if (const MenuItem* item = entry.item()) {
            std::string line = item->title.toStdString();
            if (item->isOn) line += " ✓";
            if (!item->isEnabled) line += " (off)";
            if (item->hasChildren()) line += " ▸";
            out.push_back(line);
        } else if (entry.kind() == MenuEntry::Case::separator) {
            out.push_back("—");
        } else if (entry.kind() == MenuEntry::Case::heading) {
            out.push_back("# " + std::get<MenuEntry::Heading>(entry.value).text.toStdString());
        } else {
            // An entry of some other kind still leaves a line, so it breaks the comparison instead
            // of vanishing from it.
            out.push_back("?");
        }
    }
    return out;
}

// Looks through the top level only and compares the bare title, without the marks that lines()
// adds. The result points into `entries`, so it is good only while that vector lives unchanged; it
// is null when no row has the title.
const MenuItem* rowTitled(const std::vector<MenuEntry>& entries, const std::string& title) {
    for (const auto& entry : entries)
        if (const MenuItem* item = entry.item(); item && item->title.toStdString() == title) return item;
    return nullptr;
}

// Holds a controller that stays unattached until showLibrary() runs, which lets a test set up its
// own library first.
class GridMenusTest : public GridFixture {
protected:
    GridController controller;

    // Starts from the fixture's 800 by 600 picture and overwrites what the menus depend on: the
    // kind, the board and the saved mark. Without a board the item is loose, which differs from a
    // board given as an empty text.
    static LibraryItem of(const std::string& id, const std::string& kind, std::uint64_t addedAt,
                          std::optional<std::string> board = std::nullopt, bool saved = false) {
        LibraryItem item = picture(id, 800, 600, addedAt);
        item.kind = kind;
        item.folder = std::move(board);
        item.starred = saved;
        return item;
    }
    // Replaces the whole reading of the model, so items from an earlier call do not linger.
    void showLibrary(std::vector<LibraryItem> items, std::vector<std::string> boards) {
        Manifest manifest;
        manifest.items = std::move(items);
        manifest.folders = std::move(boards);
        model->setReading(LibraryReading(home / "lib", manifest, {}));
        // The model already holds the reading when the controller meets it. A later call finds a
        // model in place and just refreshes.
        if (!controller.model) controller.attach(model.get());
        controller.refresh(false);
    }
    // The library most tests share: "a" is loose, "b" lies on Posters, "c" is a saved link and "d"
    // a saved video. Three boards exist, of which two hold nothing.
    void standard() {
        showLibrary({of("a", "image", 9), of("b", "image", 8, "Posters"), of("c", "link", 7, std::nullopt, true),
                     of("d", "video", 6, std::nullopt, true)},
                    {"Posters", "Type", "Colour"});
    }
};

} // namespace

// Asking for the menu already changes the model, before any row is chosen. A pick that consists of
// just this card is dropped, the card takes the focus and it goes to the front of the recent
// items.
TEST_F(GridMenusTest, OneCardMenuFocusesTheCardAndClearsTheOnlyPick) {
    standard();
    controller.pick({"a"});
    const auto entries = controller.cardMenu("a");
    EXPECT_EQ(lines(entries), (std::vector<std::string>{"Open", "Save", "Copy", "Export", "More like this", "—",
                                                        "Move to board ▸", "Add tag", "—", "Move to Trash"}));
    EXPECT_TRUE(model->selection().empty());
    EXPECT_EQ(model->focusedItem(), std::optional<std::string>("a"));
    EXPECT_EQ(model->recentIds().front(), "a");
    const MenuItem* trash = rowTitled(entries, "Move to Trash");
    // Stops here when the row is missing, since the next lines read through the pointer.
    ASSERT_TRUE(trash);
    EXPECT_EQ(trash->shortcut, std::optional<QString>(QStringLiteral("Delete")));
    EXPECT_EQ(trash->role, MenuItem::Role::destructive);
    EXPECT_EQ(rowTitled(entries, "Copy")->shortcut, std::optional<QString>(QStringLiteral("Ctrl+C")));
    // Icons on every row of the card menu.
    for (const auto& entry : entries)
        if (const MenuItem* item = entry.item()) {
            EXPECT_TRUE(item->icon.has_value()) << item->title.toStdString();
        }
}

// A card that belongs to a larger pick speaks for the whole pick: the titles carry the count of 3,
// and "Open" and "More like this" are gone because they concern one item.
TEST_F(GridMenusTest, OneOfSeveralPicksCountsThePicks) {
    standard();
    controller.pick({"a", "b", "d"});
    const auto entries = controller.cardMenu("b");
    EXPECT_EQ(lines(entries),
              (std::vector<std::string>{"Save (3)", "Copy (3)", "Copy as layout (3) (off)", "Export (3)", "—",
                                        "Move 3 to board ▸", "Add tag to 3", "—", "Move to Trash (3)"}));
    EXPECT_EQ(model->selection().size(), 3u); // the picks stay
    // Several picks: no current board, and "No board" after a separator.
    const MenuItem* move = rowTitled(entries, "Move 3 to board");
    ASSERT_TRUE(move);
    // "b" lies on Posters, yet no board is ticked, as the three items do not share one.
    EXPECT_EQ(lines(move->children), (std::vector<std::string>{"Posters", "Type", "Colour", "—", "No board"}));
}

// Each kind is looked at on the saved route, where all three items are starred. The second row
// then reads "Unsave" in place of "Save".
TEST_F(GridMenusTest, SavedItemsOfferUnsaveAndOnlyPicturesAndVideosLookAlikes) {
    showLibrary({of("f", "font", 9, std::nullopt, true), of("d", "video", 6, std::nullopt, true),
                 of("l", "link", 5, std::nullopt, true)},
                {});
    model->setRoute(Route::of(Route::Case::saved));
    // The route alone does not change what the test sees as shown; the refresh comes before the
    // items are counted.
    controller.refresh(false);
    ASSERT_EQ(controller.items.size(), 3u);
    for (const auto& [id, looksAlike] :
         std::vector<std::pair<std::string, bool>>{{"f", false}, {"d", true}, {"l", false}}) {
        const auto menu = lines(controller.cardMenu(id));
        // Guards the index 1 read on the next line.
        ASSERT_GT(menu.size(), 1u) << id;
        EXPECT_EQ(menu[1], "Unsave") << id;
        EXPECT_EQ(std::count(menu.begin(), menu.end(), "More like this"), looksAlike ? 1 : 0) << id;
    }
}

// The loose card "a" gets the plain list of boards. Card "b" gets a tick on Posters and, after a
// separator, a way off its board.
TEST_F(GridMenusTest, MoveRowOfOneCardShowsItsBoard) {
    standard();
    const auto loose = controller.cardMenu("a");
    EXPECT_EQ(lines(rowTitled(loose, "Move to board")->children),
              (std::vector<std::string>{"Posters", "Type", "Colour"}));
    const auto onBoard = controller.cardMenu("b");
    const MenuItem* move = rowTitled(onBoard, "Move to board");
    EXPECT_EQ(lines(move->children), (std::vector<std::string>{"Posters ✓", "Type", "Colour", "—", "No board"}));
    // The narrowing is optional, so it is checked before its label and its text for no match are
    // read.
    ASSERT_TRUE(move->narrowing);
    EXPECT_EQ(move->narrowing->label, QStringLiteral("Search boards"));
    EXPECT_EQ(move->narrowing->none, QStringLiteral("No matching boards"));
}

// A board stored as the empty text is no board: nothing to take the item off, in either menu.
TEST_F(GridMenusTest, AnEmptyBoardIsNoBoard) {
    // std::string() is a board that is present but empty, unlike std::nullopt, so a check for
    // presence alone would offer "No board" here.
    showLibrary({of("e", "image", 9, std::string()), of("b", "image", 8, "Posters")}, {"Posters", "Type"});
    // The menu is a temporary that lives to the end of the full expression, long enough for
    // lines() to copy the texts out of it.
    EXPECT_EQ(lines(rowTitled(controller.cardMenu("e"), "Move to board")->children),
              (std::vector<std::string>{"Posters", "Type"}));
    // With the focus on "e" the background menu's move row concerns that card, which puts the same
    // rule to the test by its other way in.
    controller.focus(std::string("e"), false);
    EXPECT_EQ(lines(rowTitled(controller.backgroundMenu(), "Move to board")->children),
              (std::vector<std::string>{"Posters", "Type"}));
}

TEST_F(GridMenusTest, NoBoardsNoMoveRow) {
    // With no board to move to, the row is left out altogether. That differs from a library with
    // boards but no target, where the row stays and is off.
    showLibrary({of("a", "image", 9)}, {});
    const auto card = lines(controller.cardMenu("a"));
    EXPECT_EQ(card, (std::vector<std::string>{"Open", "Save", "Copy", "Export", "More like this", "—", "Add tag", "—",
                                              "Move to Trash"}));
    const auto background = lines(controller.backgroundMenu());
    EXPECT_EQ(std::count(background.begin(), background.end(), "Move to board (off)"), 0);
}

TEST_F(GridMenusTest, UnknownIdOrNoModelGivesNothing) {
    standard();
    // An id that is not among the items gives an empty menu, not one with disabled rows.
    EXPECT_TRUE(controller.cardMenu("gone").empty());
    // This controller is never attached, so it has no model to ask.
    GridController alone;
    EXPECT_TRUE(alone.cardMenu("a").empty());
    EXPECT_TRUE(alone.backgroundMenu().empty());
}

// Both items are marked deleted and the route is the trash. The titles carry no count even with
// two picks.
TEST_F(GridMenusTest, TrashRouteHasRestoreAndDeleteForeverOnly) {
    LibraryItem gone = of("x", "image", 9);
    gone.deleted = true;
    LibraryItem gone2 = of("y", "image", 8);
    gone2.deleted = true;
    showLibrary({gone, gone2}, {"Posters"});
    model->setRoute(Route::of(Route::Case::trash));
    controller.refresh(false);
    ASSERT_EQ(controller.items.size(), 2u);
    controller.pick({"x", "y"});
    const auto entries = controller.cardMenu("x");
    EXPECT_EQ(lines(entries), (std::vector<std::string>{"Restore", "Delete forever"}));
    EXPECT_EQ(entries[1].item()->role, MenuItem::Role::destructive);
    // Asked from the other picked card, the menu has the same two rows.
    EXPECT_EQ(lines(controller.cardMenu("y")).size(), 2u);
    const auto background = lines(controller.backgroundMenu());
    // The list names the move row in both forms it could take here, the one for two picks and the
    // one without a target, so neither can slip through.
    for (const char* absent : {"Paste", "Add", "Move 2 to board ▸", "Move to board (off)"})
        EXPECT_EQ(std::count(background.begin(), background.end(), absent), 0) << absent;
}

// Sets each state the menu shows to a value that can be told apart: oldest first, not fixed, 4
// tiles, sidebar collapsed, inspector open.
TEST_F(GridMenusTest, BackgroundMenuOfTheView) {
    standard();
    model->setGridArrangement(LibrarySort::oldest, false, 4);
    model->setSidebarCollapsed(true);
    model->setInspectorOpen(true);
    // Without picks or a focused card the move row has no target, which is why it is expected to
    // be off and without an arrow.
    controller.clearPicks();
    auto entries = controller.backgroundMenu();
    EXPECT_EQ(lines(entries), (std::vector<std::string>{"# Fit", "Responsive ✓", "Fixed", "—", "Sort by ▸", "—",
                                                        "Select all", "Move to board (off)", "Paste", "Add", "—",
                                                        "Show sidebar", "Show inspector ✓", "—", "Refresh"}));
    // The Ask AI rail open over the inspector: the inspector does not show, and is not ticked.
    auto chat = std::make_shared<ChatScreenModel>(model->prefs(), nullptr, ChatSessionStore::forChannel());
    // The screens object is shared beyond this test, so the chat is taken out again below.
    // Otherwise an open rail could change the ticks in a later test.
    Screens::shared().setChat(chat);
    chat->setOpen(true);
    EXPECT_FALSE(rowTitled(controller.backgroundMenu(), "Show inspector")->isOn);
    chat->setOpen(false);
    EXPECT_TRUE(rowTitled(controller.backgroundMenu(), "Show inspector")->isOn);
    Screens::shared().setChat(nullptr);
    EXPECT_EQ(lines(rowTitled(entries, "Sort by")->children),
              (std::vector<std::string>{"Newest first", "Oldest first ✓", "Name A–Z"}));
    for (const auto& entry : entries)
        if (const MenuItem* item = entry.item()) {
            EXPECT_FALSE(item->icon.has_value());
        }

    // A fit keeps the sort and the tiles read when it is chosen, not when the menu was built.
    model->setGridArrangement(LibrarySort::name, false, 3);
    // `entries` was built with oldest first and 4 tiles, but the model now holds name and 3. The
    // row changes just the fixed flag: {name, false, 3} becomes {name, true, 3}.
    rowTitled(entries, "Fixed")->action();
    EXPECT_EQ(model->gridArrangement(), (AppModel::GridArrangement{LibrarySort::name, true, 3}));
    // Child 0 is "Newest first". The sort changes and the fixed flag set a moment ago stays.
    rowTitled(entries, "Sort by")->children[0].item()->action();
    EXPECT_EQ(model->gridArrangement(), (AppModel::GridArrangement{LibrarySort::newest, true, 3}));
    // The sidebar was collapsed above, so choosing the row opens it.
    rowTitled(entries, "Show sidebar")->action();
    EXPECT_FALSE(model->sidebarCollapsed());
    rowTitled(entries, "Select all")->action();
    EXPECT_EQ(model->selection().size(), 4u);

    // The move row follows the targets.
    entries = controller.backgroundMenu();
    // Select all has picked the four items, hence the count in the title. The pointer reaches into
    // `entries` and must not be used after the next assignment to it.
    const MenuItem* several = rowTitled(entries, "Move 4 to board");
    ASSERT_TRUE(several);
    EXPECT_EQ(lines(several->children), (std::vector<std::string>{"Posters", "Type", "Colour", "—", "No board"}));
    // The focus moves the row from the four picks to the one card "b", and the tick on Posters
    // returns with it.
    controller.focus(std::string("b"), false);
    entries = controller.backgroundMenu();
    EXPECT_EQ(lines(rowTitled(entries, "Move to board")->children),
              (std::vector<std::string>{"Posters ✓", "Type", "Colour", "—", "No board"}));
    controller.focus(std::string("a"), false);
    entries = controller.backgroundMenu();
    EXPECT_EQ(lines(rowTitled(entries, "Move to board")->children),
              (std::vector<std::string>{"Posters", "Type", "Colour"}));
}

// A board exists but there is nothing to move, so the row is shown disabled and without children.
// "Select all" is off for the same reason.
TEST_F(GridMenusTest, BackgroundMenuOfAnEmptyGrid) {
    showLibrary({}, {"Posters"});
    const auto entries = controller.backgroundMenu();
    const MenuItem* all = rowTitled(entries, "Select all");
    ASSERT_TRUE(all);
    EXPECT_FALSE(all->isEnabled);
    const MenuItem* move = rowTitled(entries, "Move to board");
    ASSERT_TRUE(move);
    EXPECT_FALSE(move->isEnabled);
    EXPECT_FALSE(move->hasChildren());
}

// Builds the row directly, without a model, and writes down the board each chosen child hands to
// the callback. No value stands for "No board".
TEST_F(GridMenusTest, MoveRowsMoveWhereTheyAreChosen) {
    std::vector<std::optional<std::string>> moves;
    const MenuItem row = GridController::buildMoveMenu(
        MenuItem(QStringLiteral("Move to board")), {"Posters", "Type", "Pastels"}, std::string("Type"), true,
        [&](const std::optional<std::string>& board) { moves.push_back(board); });
    EXPECT_EQ(lines(row.children), (std::vector<std::string>{"Posters", "Type ✓", "Pastels", "—", "No board"}));
    row.children[0].item()->action();
    // The separator takes an index of its own: three boards at 0 to 2, the separator at 3 and "No
    // board" at 4.
    row.children[4].item()->action();
    EXPECT_EQ(moves, (std::vector<std::optional<std::string>>{std::string("Posters"), std::nullopt}));

    // Only spaces typed: "No board" first (off: a board is current), then every board.
    moves.clear();
    auto typed = row.narrowing->rows(QStringLiteral("   "));
    // The narrowed rows are plain items without a separator: "No board" and the three boards make
    // 4, which puts "Type" at index 2.
    ASSERT_EQ(typed.size(), 4u);
    EXPECT_EQ(typed[0].title, QStringLiteral("No board"));
    EXPECT_FALSE(typed[0].isOn);
    EXPECT_EQ(typed[2].title, QStringLiteral("Type"));
    EXPECT_TRUE(typed[2].isOn);
    typed[0].action();
    EXPECT_EQ(moves, (std::vector<std::optional<std::string>>{std::nullopt}));

    // A word narrows to the boards that match it.
    moves.clear();
    // Case does not matter, as "pa" finds "Pastels". "No board" is not offered once a word is
    // typed.
    typed = row.narrowing->rows(QStringLiteral("pa"));
    ASSERT_EQ(typed.size(), 1u);
    EXPECT_EQ(typed[0].title, QStringLiteral("Pastels"));
    typed[0].action();
    EXPECT_EQ(moves, (std::vector<std::optional<std::string>>{std::string("Pastels")}));
    EXPECT_TRUE(row.narrowing->rows(QStringLiteral("zzz")).empty());
}

TEST_F(GridMenusTest, MoveChoicesForTheSelectionBar) {
    standard();
    // "a" is loose and "b" is on Posters, so no board is ticked, and "No board" is offered
    // although it would change just one of them.
    EXPECT_EQ(lines(controller.moveChoices({"a", "b"})),
              (std::vector<std::string>{"Posters", "Type", "Colour", "—", "No board"}));
}

// A menu can outlive the controller that built it, so its actions must cope with that. The model
// is still alive here, and its empty selection shows that the action did nothing.
TEST_F(GridMenusTest, RowsDoNothingOnceTheControllerIsGone) {
    standard();
    auto other = std::make_unique<GridController>();
    other->attach(model.get());
    other->refresh(false);
    auto entries = other->backgroundMenu();
    other.reset();
    rowTitled(entries, "Select all")->action(); // its controller is gone: nothing, no crash
    EXPECT_TRUE(model->selection().empty());
}
