#include "UI/Sidebar/plain/SidebarRules.h"

#include <gtest/gtest.h>

namespace roza {
namespace {

using Row = SidebarRowID;
using RC = SidebarRowID::Case;
using E = SidebarEditing::Case;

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
    };
    EXPECT_EQ(SidebarRules::mediaCount(items), 5u);
    EXPECT_EQ(SidebarRules::unsortedCount(items), 2u); // the link and the image on the empty board name
    EXPECT_EQ(SidebarRules::boardCounts(items),
              (std::map<std::string, std::size_t>{{"", 1}, {"Tiny UI", 1}, {"UX", 3}}));
    EXPECT_EQ(SidebarRules::tagCounts(items), (std::map<std::string, std::size_t>{{"blue", 1}, {"red", 2}}));
}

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
        const auto& listed = std::string(c.name) == "no library" ? std::vector<std::string>{} : boards;
        EXPECT_EQ(rowsOf(SidebarRules::boardLines(listed, c.groups, c.folded, c.editing)), c.rows) << c.name;
    }
    const auto folded = SidebarRules::boardLines(boards, groups, {"G"}, SidebarEditing::of(E::newBoard));
    EXPECT_EQ(folded.back().kind, BoardListLine::Case::newBoardField);
    EXPECT_EQ(folded[2].group, groups[0]); // a group line carries its group, folded or not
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
    const std::string flag = "\U0001F1EF\U0001F1F5";
    struct Case {
        std::string text;
        std::string clipped;
    };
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
    const Left lefts[] = {{std::string(31, 'a'), std::nullopt},
                          {std::string(32, 'a'), 8},
                          {std::string(39, 'a'), 1},
                          {std::string(40, 'a'), 0},
                          {std::string(45, 'a'), 0},
                          {link, std::nullopt},
                          {" http://" + std::string(40, 'a'), std::nullopt}};
    for (const Left& c : lefts) EXPECT_EQ(SidebarRules::lettersLeft(c.text), c.left) << c.text.size();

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
    const Case cases[] = {
        {"amber", "gold", "lime"},       {"pink", "magenta", "red"},          {"graphite", "graphite", "vermilion"},
        {"stone", "stone", "vermilion"}, {"chartreuse", "purple", "magenta"}, {std::nullopt, "purple", "magenta"},
        {"blue", "blue", "violet"},      {"magenta", "magenta", "red"},       {"Blue", "purple", "magenta"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SidebarRules::boardColorName(c.stored), c.read) << c.stored.value_or("none");
        EXPECT_EQ(SidebarRules::nextBoardColor(c.stored), c.next) << c.stored.value_or("none");
    }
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
    EXPECT_EQ(Row::group("a \"b\" \\c").text(), "group(\"a \\\"b\\\" \\\\c\")");
    EXPECT_EQ(Row::tag("x\ny").text(), "tag(\"x\\ny\")");
}

} // namespace
} // namespace roza
