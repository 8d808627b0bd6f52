/*
 * Checks the plain rules behind the sidebar: counting items, listing board rows, moving boards,
 * clipping names, stepping colours, picking the selected and hovered rows, and placing menus. The
 * rules get their whole input as arguments, so most tests run a table of cases through one loop
 * and name the failing case in the message. No library folder, window or timer is involved. Two
 * tests carry state: one leads a single Counter through a chain of changing lists, the other
 * switches ICU's default locale and puts it back at its end.
 */
#include "UI/Sidebar/plain/SidebarRules.h"

#include <gtest/gtest.h>
#include <unicode/locid.h>

#include <random>

namespace roza {
namespace {

using Row = SidebarRowID;
using RC = SidebarRowID::Case;
using E = SidebarEditing::Case;

// A board of std::nullopt and a board with an empty name are two different inputs, and the counts
// tell them apart.
LibraryItem item(std::string kind, std::optional<std::string> board, bool deleted = false,
                 std::vector<std::string> tags = {}) {
    LibraryItem made;
    made.kind = std::move(kind);
    made.folder = std::move(board);
    made.deleted = deleted;
    made.tags = std::move(tags);
    return made;
}

TEST(SidebarRulesTest, CountsTakeLiveItemsByTheirKindAndBoard) {
    const std::vector<LibraryItem> items{
        item("image", "UX"),
        item("video", "UX"),
        item("link", std::nullopt, false, {"red", "red"}),
        item("font", "UX"),
        item("icon", std::nullopt),
        item("image", "UX", true, {"red"}),
        item("image", "Tiny UI", false, {"blue"}),
        item("image", ""),
        item("video", "UX"), // back to a board counted before
    };
    // Nine items less the deleted image, the font and the icon leave 6: a link is media here, a
    // font or an icon is not.
    EXPECT_EQ(SidebarRules::mediaCount(items), 6u);
    // The icon has no board either, yet the answer is 2 and not 3, because only media can be
    // unsorted.
    EXPECT_EQ(SidebarRules::unsortedCount(items), 2u); // the link and the image on the empty board name
    // UX reaches 4 with an image, two videos and the font, so a board counts its fonts although
    // the media count leaves them out. Items without a board get no entry, while the empty name
    // gets its own.
    EXPECT_EQ(SidebarRules::boardCounts(items),
              (std::map<std::string, std::size_t>{{"", 1}, {"Tiny UI", 1}, {"UX", 4}}));
    // Tags are counted by entry, not by item: the link carries red twice and adds 2. The deleted
    // image's red adds nothing.
    EXPECT_EQ(SidebarRules::tagCounts(items), (std::map<std::string, std::size_t>{{"blue", 1}, {"red", 2}}));
}

// Counts brought from the last counted list through changes at random (items changed, added and
// removed, lists that share none of their runs) are the counts of a count afresh.
TEST(SidebarRulesTest, CountsBroughtFromTheListBeforeAreTheCountsAfresh) {
    // The fixed seed gives the same sequence in each run, so a failing step can be reached again.
    // The compiler chooses the order in which made() draws its three numbers, so different
    // compilers may build different lists.
    std::mt19937 random(11);
    const std::vector<std::optional<std::string>> boards{std::nullopt, "", "UX", "Tiny UI", "Posters"};
    const char* kinds[] = {"image", "video", "link", "font", "icon"};
    const auto made = [&] { return item(kinds[random() % 5], boards[random() % boards.size()], random() % 7 == 0); };
    ItemList list;
    for (int i = 0; i < 3000; ++i) list.push_back(made());
    // One counter lives through the 60 steps, so an answer can build on the list counted before
    // it. A new counter for each step would test nothing but first counts.
    SidebarRules::Counter counter;
    for (int step = 0; step < 60; ++step) {
        switch (random() % 4) {
        case 0:
            for (int k = 0; k < 3; ++k) list.changing(random() % list.size()) = made();
            break;
        case 1:
            // Adds 0 to 699 items at the end. A draw of 0 leaves the list as it was, which the
            // counter must also bear.
            for (int k = int(random() % 700); k > 0; --k) list.push_back(made());
            break;
        case 2:
            // The start lies below the middle: with 3000 items it is 0 to 1499, so between 1 and
            // 1500 items go and the second half stays.
            list.erase(list.begin() + std::ptrdiff_t(random() % (list.size() / 2)),
                       list.begin() + std::ptrdiff_t(list.size() / 2));
            break;
        case 3:
            list = ItemList(list.toVector()); // the same items, none of them shared
            break;
        }
        // ASSERT stops at the first wrong step, since a counter that builds on its last answer
        // could carry the error into the steps after it.
        ASSERT_EQ(counter.count(list), SidebarRules::counts(list)) << step;
    }
    // Going from a filled list straight to an empty one makes the counter give up whatever it had
    // counted.
    ASSERT_EQ(counter.count(ItemList()), SidebarRules::counts(ItemList()));
}

// Reduces lines to their row IDs, so the table below compares order and identity alone. Kind,
// group and nesting are lost here and get their own checks after the table.
std::vector<Row> rowsOf(const std::vector<BoardListLine>& lines) {
    std::vector<Row> rows;
    for (const auto& line : lines) rows.push_back(line.row());
    return rows;
}

TEST(SidebarRulesTest, BoardLinesListUngroupedBoardsThenGroupsThenTheLastRow) {
    const std::vector<std::string> boards{"A", "B", "C", "D"};
    const std::vector<BoardGroup> groups{{"G", {"B", "C"}}};
    const Row addBoard = Row::of(RC::addBoard), field = Row::of(RC::field);
    struct Case {
        const char* name;
        std::vector<BoardGroup> groups;
        std::set<std::string> folded;
        std::optional<SidebarEditing> editing;
        std::vector<Row> rows;
    };
    // An open field either replaces a row or adds one. A new board's field takes the place of Add
    // board, a rename takes the place of the row being renamed, and a new group's field comes in
    // before Add board, which stays. Folding G drops B and C but keeps the row of G itself.
    const Case cases[] = {
        {"open group",
         groups,
         {},
         std::nullopt,
         {Row::board("A"), Row::board("D"), Row::group("G"), Row::board("B"), Row::board("C"), addBoard}},
        {"folded, new board",
         groups,
         {"G"},
         SidebarEditing::of(E::newBoard),
         {Row::board("A"), Row::board("D"), Row::group("G"), field}},
        {"new group, no groups",
         {},
         {},
         SidebarEditing::of(E::newGroup),
         {Row::board("A"), Row::board("B"), Row::board("C"), Row::board("D"), field, addBoard}},
        {"renaming a nested board",
         groups,
         {},
         SidebarEditing::of(E::renameBoard, "C"),
         {Row::board("A"), Row::board("D"), Row::group("G"), Row::board("B"), field, addBoard}},
        {"renaming the group",
         groups,
         {"G"},
         SidebarEditing::of(E::renameGroup, "G"),
         {Row::board("A"), Row::board("D"), field, addBoard}},
        {"no library", {}, {}, std::nullopt, {addBoard}},
    };
    for (const Case& c : cases) {
        // One arm is a temporary and the other an lvalue, so the conditional yields a new vector.
        // Binding it to a const reference keeps it alive to the end of this pass.
        const auto& listed = std::string(c.name) == "no library" ? std::vector<std::string>{} : boards;
        EXPECT_EQ(rowsOf(SidebarRules::boardLines(listed, c.groups, c.folded, c.editing)), c.rows) << c.name;
    }
    // The lines are A, D, G and the field, so index 2 is the group and the last line is the field.
    const auto folded = SidebarRules::boardLines(boards, groups, {"G"}, SidebarEditing::of(E::newBoard));
    EXPECT_EQ(folded.back().kind, BoardListLine::Case::newBoardField);
    EXPECT_EQ(folded[2].group, groups[0]); // a group line carries its group, folded or not
    // The lines are A, D, G, B, the field for C, and Add board. Index 4 is therefore the field,
    // and it keeps the nesting of the board it stands for.
    const auto open = SidebarRules::boardLines(boards, groups, {}, SidebarEditing::of(E::renameBoard, "C"));
    EXPECT_EQ(open[4].kind, BoardListLine::Case::renameBoardField);
    EXPECT_TRUE(open[4].nested);
    EXPECT_FALSE(open[0].nested);
}

TEST(SidebarRulesTest, MovedBoardsAnswersOnlyARealChange) {
    const std::vector<std::string> order{"A", "B", "C", "D"};
    using Order = std::optional<std::vector<std::string>>;
    struct Case {
        const char* board;
        const char* target;
        bool after;
        Order moved;
    };
    // The board is taken out first and then put beside its target: A after C goes through B, C, D
    // to B, C, A, D. A place the board already has, the board itself as target, and an unknown
    // name on either side give no order at all.
    const Case cases[] = {
        {"A", "C", true, std::vector<std::string>{"B", "C", "A", "D"}},
        {"D", "B", false, std::vector<std::string>{"A", "D", "B", "C"}},
        {"A", "D", true, std::vector<std::string>{"B", "C", "D", "A"}},
        {"A", "B", false, std::nullopt},
        {"B", "A", true, std::nullopt},
        {"B", "B", true, std::nullopt},
        {"Z", "A", false, std::nullopt},
        {"A", "Z", false, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SidebarRules::movedBoards(order, c.board, c.target, c.after), c.moved) << c.board << c.target;
    // Half of 32 is 16, and the exact middle already counts as after.
    EXPECT_EQ(SidebarRules::dropEdge(15.9, 32), DropEdge::before);
    EXPECT_EQ(SidebarRules::dropEdge(16, 32), DropEdge::after);
}

TEST(SidebarRulesTest, TheSelectedRowFollowsTheRouteAndTheSearch) {
    using R = Route::Case;
    struct Case {
        Route route;
        const char* search;
        std::optional<Row> row;
    };
    // A search takes the selection away from the fixed rows but not from a board. Blank text such
    // as spaces and a newline is no search. A tag route has no row of its own, so nothing is
    // selected even without a search.
    const Case cases[] = {
        {Route(), "", Row::of(RC::all)},
        {Route(), "x", std::nullopt},
        {Route::of(R::unsorted), "", Row::of(RC::unsorted)},
        {Route::of(R::recent), "x", std::nullopt},
        {Route::of(R::saved), " \n ", Row::of(RC::saved)},
        {Route::of(R::trash), "red", std::nullopt},
        {Route::board("A"), "red", Row::board("A")},
        {Route::tag("red"), "", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(SidebarRules::selectedRow(c.route, c.search), c.row) << c.route.text();
}

TEST(SidebarRulesTest, NamesStopAt40AndLinksAt400WithoutSplittingACharacter) {
    const std::string link = "https://www.pinterest.com/" + std::string(500, 'b');
    // Two code points that show as one flag, and they count as 2 towards the limit.
    const std::string flag = "\U0001F1EF\U0001F1F5";
    struct Case {
        std::string text;
        std::string clipped;
    };
    // With 38 letters the flag ends at 38 + 2 = 40 and fits; with 39 it would end at 41, so the
    // whole flag goes and 39 letters remain. Leading spaces and capitals still make a link, and
    // those spaces count towards its 400. A leading newline does not, so that text is cut at 40
    // like a name.
    const Case cases[] = {
        {std::string(50, 'a'), std::string(40, 'a')},
        {std::string(40, 'a'), std::string(40, 'a')},
        {link, link.substr(0, 400)},
        {"  HTTPS://" + std::string(500, 'x'), ("  HTTPS://" + std::string(500, 'x')).substr(0, 400)},
        {std::string(39, 'a') + flag, std::string(39, 'a')}, // the flag would be cut in two
        {std::string(38, 'a') + flag + "b", std::string(38, 'a') + flag},
        {"\nhttps://" + std::string(50, 'x'), ("\nhttps://" + std::string(50, 'x')).substr(0, 40)},
    };
    for (const Case& c : cases) EXPECT_EQ(SidebarRules::clipName(c.text), c.clipped) << c.text.substr(0, 12);

    struct Left {
        std::string text;
        std::optional<int> left;
    };
    // The number appears once 8 or fewer letters are left: 31 letters leave 9 and show nothing, 32
    // leave 8. It stops at 0 for a text that is already too long, and a link has no number.
    const Left lefts[] = {{std::string(31, 'a'), std::nullopt},
                          {std::string(32, 'a'), 8},
                          {std::string(39, 'a'), 1},
                          {std::string(40, 'a'), 0},
                          {std::string(45, 'a'), 0},
                          {link, std::nullopt},
                          {" http://" + std::string(40, 'a'), std::nullopt}};
    for (const Left& c : lefts) EXPECT_EQ(SidebarRules::lettersLeft(c.text), c.left) << c.text.size();

    // A name of nothing but blanks becomes no name, not an empty one. Unlike the link check above,
    // trimming takes a newline for a blank.
    EXPECT_EQ(SidebarRules::trimmedName("   "), std::nullopt);
    EXPECT_EQ(SidebarRules::trimmedName(" \n"), std::nullopt);
    EXPECT_EQ(SidebarRules::trimmedName("  UX "), "UX");
}

TEST(SidebarRulesTest, ColoursReadOldNamesAndStepThroughTheCycle) {
    struct Case {
        std::optional<std::string> stored;
        const char* read;
        const char* next;
    };
    // The next colour follows from the colour as read, not as stored: amber reads as gold, and
    // gold steps to lime. Unknown, missing or wrongly capitalised names read as purple. Graphite
    // and stone are kept as they are, and both step to vermilion.
    const Case cases[] = {
        {"amber", "gold", "lime"},       {"pink", "magenta", "red"},          {"graphite", "graphite", "vermilion"},
        {"stone", "stone", "vermilion"}, {"chartreuse", "purple", "magenta"}, {std::nullopt, "purple", "magenta"},
        {"blue", "blue", "violet"},      {"magenta", "magenta", "red"},       {"Blue", "purple", "magenta"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SidebarRules::boardColorName(c.stored), c.read) << c.stored.value_or("none");
        EXPECT_EQ(SidebarRules::nextBoardColor(c.stored), c.next) << c.stored.value_or("none");
    }
    // Fifteen steps lead back to the start only if the length of the cycle divides 15, so a change
    // to the number of colours in it must change this number too.
    for (std::string_view start : SidebarRules::boardColorNames()) {
        std::string colour(start);
        for (int step = 0; step < 15; ++step) colour = SidebarRules::nextBoardColor(colour);
        EXPECT_EQ(colour, start);
    }
}

TEST(SidebarRulesTest, TheHoverRowIsTheRowUnderThePointerElseTheNearestMiddle) {
    const std::vector<SidebarRules::RowFrame> rows{
        {Row::of(RC::all), 0, 32}, {Row::of(RC::recent), 36, 68}, {Row::of(RC::saved), 72, 104}};
    struct Case {
        double y;
        std::optional<Row> row;
    };
    // Between the first two rows lies a gap from 32 to 36, and their middles are 16 and 52. A
    // pointer at 34 is 18 from both and goes to the upper row; at 35 it is 19 against 17 and goes
    // to the lower.
    const Case cases[] = {
        {50, Row::of(RC::recent)}, {36, Row::of(RC::recent)}, {32, Row::of(RC::all)},  {33, Row::of(RC::all)},
        {34, Row::of(RC::all)},    {35, Row::of(RC::recent)}, {-10, Row::of(RC::all)}, {300, Row::of(RC::saved)},
    };
    for (const Case& c : cases) EXPECT_EQ(SidebarRules::sidebarHoverRow(rows, c.y), c.row) << c.y;
    EXPECT_EQ(SidebarRules::sidebarHoverRow({}, 10), std::nullopt);
}

TEST(SidebarRulesTest, RowTextsQuoteTheirNames) {
    EXPECT_EQ(Row::of(RC::askAI).text(), "askAI");
    EXPECT_EQ(Row::board("Mood").text(), "board(\"Mood\")");
    // Quotes and backslashes inside a name are escaped, so the closing quote stays unambiguous.
    // The sidebar's keyboard focus names are built from these texts.
    EXPECT_EQ(Row::group("a \"b\" \\c").text(), "group(\"a \\\"b\\\" \\\\c\")");
    EXPECT_EQ(Row::tag("x\ny").text(), "tag(\"x\\ny\")");
}

TEST(SidebarRulesTest, AMenuOpensWhereThereIsRoomCutToItAndInsideTheBounds) {
    using Box = SidebarRules::MenuBox;
    const Box screen{0, 0, 1000, 800}; // 12 points in: 12…988 across, 12…788 down
    struct Case {
        const char* what;
        Box anchor;
        Box bounds;
        double width, height;
        bool preferBelow;
        Box frame;
        // Where the middle of the control falls across the menu, as a share of the menu's width: a
        // control from 8 to 192 has its middle at 100, and (100 - 12) / 250 is 0.352.
        double growX;
        bool upward;
    };
    // The room on a side is what remains after the 6-point gap and the 12-point inset. For a
    // control at 400 that is 400 - 6 - 12 = 382 above and 788 - 438 = 350 below, so a menu of 2000
    // goes up and is cut to 382. Near the right edge x becomes 988 - 250 = 738, and the share,
    // which would be 1.016, is held at 1.
    const Case cases[] = {
        {"room above: up, 6 points off the control",
         {8, 700, 184, 32},
         screen,
         250,
         200,
         false,
         {12, 494, 250, 200},
         0.352,
         true},
        {"no room above, more below: down",
         {8, 20, 184, 32},
         screen,
         250,
         200,
         false,
         {12, 58, 250, 200},
         0.352,
         false},
        {"taller than either side: the larger room above, cut to it",
         {8, 400, 184, 32},
         screen,
         250,
         2000,
         false,
         {12, 12, 250, 382},
         0.352,
         true},
        {"below preferred and it fits: down",
         {8, 100, 184, 32},
         screen,
         250,
         200,
         true,
         {12, 138, 250, 200},
         0.352,
         false},
        {"below preferred, too little there and more above: up",
         {8, 700, 184, 32},
         screen,
         250,
         200,
         true,
         {12, 494, 250, 200},
         0.352,
         true},
        {"below preferred, taller than either side and more room below: down, cut",
         {8, 300, 184, 32},
         screen,
         250,
         2000,
         true,
         {12, 338, 250, 450},
         0.352,
         false},
        {"no room at all: never below 0", {8, 10, 10, 10}, {0, 0, 100, 30}, 50, 100, false, {12, 4, 50, 0}, 0.02, true},
        {"a control near the right edge: x kept inside, grows from its right",
         {900, 400, 184, 32},
         screen,
         250,
         100,
         false,
         {738, 294, 250, 100},
         1,
         true},
        {"no width: grows from 0", {100, 400, 40, 32}, screen, 0, 100, false, {100, 294, 0, 100}, 0, true},
    };
    for (const Case& c : cases) {
        const auto placed = SidebarRules::placeMenu(c.anchor, c.bounds, c.width, c.height, c.preferBelow);
        EXPECT_EQ(placed.upward, c.upward) << c.what;
        EXPECT_DOUBLE_EQ(placed.frame.x, c.frame.x) << c.what;
        EXPECT_DOUBLE_EQ(placed.frame.y, c.frame.y) << c.what;
        EXPECT_DOUBLE_EQ(placed.frame.width, c.frame.width) << c.what;
        EXPECT_DOUBLE_EQ(placed.frame.height, c.frame.height) << c.what;
        EXPECT_NEAR(placed.growX, c.growX, 1e-9) << c.what;
    }
}

TEST(SidebarRulesTest, TheClickThatClosedAMenuOnItsControlDoesNotReopenIt) {
    const SidebarRules::MenuBox control{10, 100, 180, 32};
    struct Case {
        double after, x, y;
        bool guarded;
    };
    // The guard lasts less than 0.4 s and reaches 1 point beyond the control, whose right edge is
    // 190: 191 is inside, 191.5 is not. Both times are passed as absolute values, the later one
    // first.
    const Case cases[] = {
        {0.39, 50, 110, true}, {0.4, 50, 110, false},   {0.1, 191, 110, true}, {0.1, 191.5, 110, false},
        {0.1, 50, 99, true},   {0.1, 50, 133.5, false}, {0.1, 9, 133, true},   {-0.0, 50, 110, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SidebarRules::menuJustClosedOn(control, 10 + c.after, 10, c.x, c.y), c.guarded)
            << c.after << " s at " << c.x << "," << c.y;
}

TEST(SidebarRulesTest, CountsInTheMessagesUseTheLocale) {
    // The default locale belongs to the whole process, so it is kept here for the last line. The
    // checks use EXPECT, which lets a mismatch still reach that line.
    const icu::Locale before = icu::Locale::getDefault();
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale::setDefault(icu::Locale("en_US"), status);
    EXPECT_EQ(SidebarRules::tagDeleteMessage(1), "It comes off 1 item. The item isn't deleted.");
    // Only 1 takes the singular; 0 reads as a plural.
    EXPECT_EQ(SidebarRules::tagDeleteMessage(0), "It comes off 0 items. The items aren't deleted.");
    EXPECT_EQ(SidebarRules::tagDeleteMessage(1234), "It comes off 1,234 items. The items aren't deleted.");
    // A single item is moved without a number in the text.
    EXPECT_EQ(SidebarRules::movedMessage(1, "UX"), "Moved to UX");
    EXPECT_EQ(SidebarRules::movedMessage(3, "UX"), "Moved 3 to UX");
    EXPECT_EQ(SidebarRules::movedMessage(1234, "UX"), "Moved 1,234 to UX");
    icu::Locale::setDefault(icu::Locale("de_DE"), status);
    EXPECT_EQ(SidebarRules::movedMessage(1234, "UX"), "Moved 1.234 to UX");
    icu::Locale::setDefault(before, status);
}

} // namespace
} // namespace roza
