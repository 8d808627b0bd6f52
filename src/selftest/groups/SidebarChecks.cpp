// The "sidebar" group: the rules behind the sidebar, without drawing it: the row the pointer lights,
// the selected row, the counts, a dropped board's new order, the boards list's lines, the name
// limits, board addresses, toast names, colours and faces, the update card's words and the two
// sidebar menus' rows.

#include "selftest/Groups.h"
#include "selftest/SelfTest.h"

#include "base/JSONParser.h"
#include "base/JSONValue.h"
#include "base/JSONWriter.h"
#include "base/Text.h"
#include "boards/BoardSources.h"
#include "kit/design/Colours.h"
#include "kit/design/IconDrawing.h"
#include "UI/Drag/WindowDrop.h"
#include "UI/Sidebar/BoardFacePicker.h"
#include "UI/Sidebar/plain/UpdateCardRules.h"
#include "UI/Sidebar/SidebarState.h"

#include <optional>
#include <string>
#include <vector>

namespace roza::SelfTest {

namespace {

using Row = SidebarRowID;
using RC = SidebarRowID::Case;

// What differs between fixture items. An empty board means the item is on no board, and makeItem
// then leaves the "folder" field out altogether instead of writing an empty one.
struct ItemSpec {
    const char* kind;
    bool deleted;
    std::optional<std::string> board;
};

// One fixture item: the fields every item carries, its kind, whether it is in the Trash and its
// board, written as JSON and read back with the library's own item reader.
std::optional<LibraryItem> makeItem(int index, const ItemSpec& spec) {
    JSONObject object;
    object.set("id", JSONValue::string("i" + std::to_string(index)));
    object.set("kind", JSONValue::string(spec.kind));
    for (const char* key : {"title", "file", "size", "format", "source", "date"})
        object.set(key, JSONValue::string(""));
    object.set("bytes", JSONValue::integer(0));
    // Counts from 1, so the first item does not get a time of zero and later specs are newer.
    object.set("addedAt", JSONValue::integer(index + 1));
    object.set("tags", JSONValue::array({}));
    object.set("notes", JSONValue::array({}));
    object.set("starred", JSONValue::boolean(false));
    object.set("deleted", JSONValue::boolean(spec.deleted));
    if (spec.board) object.set("folder", JSONValue::string(*spec.board));
    JSONWriter writer(false);
    writer.writeValue(JSONValue::object(std::move(object)));
    JSONParser parser;
    const auto element = parser.parse(writer.takeBytes());
    // Text that does not parse and an object the item reader turns down end the same way, as no
    // item.
    return element ? LibraryItem::decode(*element) : std::nullopt;
}

// An item that cannot be read back is dropped without a message here. The loss shows up later, as
// a count that comes out too low in the checks on mediaCount and boardCounts.
std::vector<LibraryItem> makeItems(const std::vector<ItemSpec>& specs) {
    std::vector<LibraryItem> items;
    for (std::size_t i = 0; i < specs.size(); ++i)
        if (auto item = makeItem(int(i), specs[i])) items.push_back(std::move(*item));
    return items;
}

// Keeps only the row identity of each line, so whole lists can be compared in one go. The kind of
// a line is lost on the way, which is why the checks on edit fields also look at kind directly.
std::vector<Row> rowsOf(const std::vector<BoardListLine>& lines) {
    std::vector<Row> rows;
    for (const auto& line : lines) rows.push_back(line.row());
    return rows;
}

// Entries that hold no item are skipped, so the expected lists below name only the titled rows, in
// menu order.
std::vector<std::string> itemTitles(const std::vector<MenuEntry>& entries) {
    std::vector<std::string> titles;
    for (const auto& entry : entries)
        if (const MenuItem* item = entry.item()) titles.push_back(item->title.toStdString());
    return titles;
}

} // namespace

void sidebar() {
    // Three rows 32 high with gaps of 4 between them, at 32 to 36 and 68 to 72. The hover checks
    // below depend on these numbers.
    const std::vector<SidebarRules::RowFrame> hover{
        {Row::of(RC::all), 0, 32}, {Row::of(RC::recent), 36, 68}, {Row::of(RC::saved), 72, 104}};
    const auto lit = [&](double y) { return SidebarState::sidebarHoverRow(hover, y); };
    check("hover: the row the pointer is in is lit", lit(50) == Row::of(RC::recent));
    check("hover: the top edge of a row is that row", lit(36) == Row::of(RC::recent));
    // 33 is 1 below the first row and 3 above the second, so the first stays lit; 35 is the other
    // way round. The exact middle, 34, is left unchecked.
    check("hover: in the gap, the nearer row stays lit", lit(33) == Row::of(RC::all) && lit(35) == Row::of(RC::recent));
    check("hover: above the first and below the last, the end rows",
          lit(-10) == Row::of(RC::all) && lit(300) == Row::of(RC::saved));
    // The answer is optional, and an empty list of rows has to give no row instead of falling back
    // to an end row.
    check("hover: no rows, nothing lit", !SidebarState::sidebarHoverRow({}, 10));

    using R = Route::Case;
    check("All is selected on All with no search", SidebarState::selectedRow(Route(), "") == Row::of(RC::all));
    check("a search selects no main row",
          !SidebarState::selectedRow(Route::of(R::unsorted), "red") && !SidebarState::selectedRow(Route(), "x"));
    // Saved is asked with a search of one space, which has to count as no search; otherwise it
    // would lose its selection as the main rows do under "red" or "x".
    check("Recently used, Saved and Trash select themselves",
          SidebarState::selectedRow(Route::of(R::recent), "") == Row::of(RC::recent) &&
              SidebarState::selectedRow(Route::of(R::saved), " ") == Row::of(RC::saved) &&
              SidebarState::selectedRow(Route::of(R::trash), "") == Row::of(RC::trash));
    check("a board stays selected under a search",
          SidebarState::selectedRow(Route::board("UX"), "red") == Row::board("UX"));
    check("a tag selects nothing in the sidebar", !SidebarState::selectedRow(Route::tag("red"), ""));

    // Seven items chosen so that kind, Trash and board each change a count: a font and an icon
    // that are not media, a trashed picture on UX, and a link on no board.
    const auto items = makeItems({{"image", false, "UX"},
                                  {"video", false, "UX"},
                                  {"link", false, std::nullopt},
                                  {"font", false, "UX"},
                                  {"icon", false, std::nullopt},
                                  {"image", true, "UX"},
                                  {"image", false, "Tiny UI"}});
    // The four are the picture and video on UX, the link and the Tiny UI picture. The font, the
    // icon and the trashed picture drop out.
    check("All counts live pictures, videos and links only", SidebarState::mediaCount(items) == 4);
    const auto boards = SidebarState::boardCounts(items);
    // A board missing from the map reads as 0, so a missing count fails its check instead of
    // making at throw.
    const auto countOf = [&](const std::string& board) { return boards.contains(board) ? boards.at(board) : 0; };
    // UX has four items, but one is in the Trash, leaving the picture, the video and the font.
    check("a board counts its live items, fonts included", countOf("UX") == 3 && countOf("Tiny UI") == 1);

    // The middle of a row 32 high is 16, so 8 falls in the top half and 24 in the bottom half.
    check("drop: top half is before, bottom half after",
          SidebarState::dropEdge(8, 32) == DropEdge::before && SidebarState::dropEdge(24, 32) == DropEdge::after);
    const std::vector<std::string> order{"A", "B", "C", "D"};
    using Order = std::optional<std::vector<std::string>>;
    // The last argument is true for after and false for before. The moved board is taken out first
    // and then put beside its target: A leaves B, C, D and lands behind C.
    check("drop: A after C", SidebarState::movedBoards(order, "A", "C", true) == Order({"B", "C", "A", "D"}));
    check("drop: D before B", SidebarState::movedBoards(order, "D", "B", false) == Order({"A", "D", "B", "C"}));
    // A already stands before B, B already stands after A, and B cannot move next to itself. The
    // result is empty, not an unchanged list, so a caller can tell that there is nothing to send.
    check("drop: a drop that changes nothing sends nothing", !SidebarState::movedBoards(order, "A", "B", false) &&
                                                                 !SidebarState::movedBoards(order, "B", "A", true) &&
                                                                 !SidebarState::movedBoards(order, "B", "B", true));
    check("drop: an unknown board moves nothing", !SidebarState::movedBoards(order, "Z", "A", false));

    // The group lists C before B, the reverse of order. The lines must follow the group's own
    // order inside it, while the ungrouped A and D keep theirs from the full list.
    const std::vector<BoardGroup> work{{"Work", {"C", "B"}}};
    check("boards: ungrouped first, then each group and its boards, then Add board",
          rowsOf(SidebarState::boardLines(order, work, {}, std::nullopt)) ==
              std::vector<Row>{Row::board("A"), Row::board("D"), Row::group("Work"), Row::board("C"), Row::board("B"),
                               Row::of(RC::addBoard)});
    // The third argument names the shut groups. Work keeps its heading there and loses only the
    // boards under it.
    const auto folded =
        SidebarState::boardLines(order, work, {"Work"}, SidebarEditing::of(SidebarEditing::Case::newBoard));
    check("boards: a shut group hides its boards; the new-board field takes Add board's place",
          rowsOf(folded) ==
                  std::vector<Row>{Row::board("A"), Row::board("D"), Row::group("Work"), Row::of(RC::field)} &&
              folded.back().kind == BoardListLine::Case::newBoardField);
    const auto grouping = SidebarState::boardLines(order, work, {}, SidebarEditing::of(SidebarEditing::Case::newGroup));
    // With A and D ungrouped, the field is expected at index 2. The size is tested first so that a
    // short list fails the check instead of being read past its end.
    check("boards: the group-name field comes after the ungrouped boards",
          grouping.size() >= 3 && grouping[2].kind == BoardListLine::Case::groupField);

    // 26 letters of address and 500 more make 526, well past the limit of 400 for a link, so the
    // clipping has something to cut.
    const std::string link = "https://www.pinterest.com/" + std::string(500, 'b');
    check("a name stops at 40 letters", scalarCount(SidebarState::clipName(std::string(50, 'a'))) == 40);
    check("a link may run to 400", scalarCount(SidebarState::clipName(link)) == 400);
    // The number left is 40 minus the length, so 32 letters leave 8. At 40 the answer is 0, which
    // is still shown and differs from the empty answer given at 31 letters or for a link.
    check("letters left show from 32 on, never for a link",
          !SidebarState::lettersLeft(std::string(31, 'a')) && SidebarState::lettersLeft(std::string(32, 'a')) == 8 &&
              SidebarState::lettersLeft(std::string(40, 'a')) == 0 && !SidebarState::lettersLeft(link));
    check("an empty name cancels; spaces are trimmed",
          !SidebarState::trimmedName("   ") && SidebarState::trimmedName("  UX ") == "UX");
    // recognize returns one of several alternatives; only BoardSource means that the text can be
    // imported from.
    const auto isBoard = [](std::string_view text) {
        return std::holds_alternative<BoardSource>(BoardSources::recognize(text));
    };
    check("a Pinterest, Are.na or Cosmos link asks for an import",
          isBoard("https://www.pinterest.com/x/y/") && isBoard("https://www.are.na/a/b") &&
              !isBoard("https://example.com/a/b") && !isBoard("Pinterest"));
    // 24 letters and the ellipsis make 25. Scalars are counted, not bytes, because the ellipsis
    // alone takes three bytes in UTF-8.
    check("board names in toasts stop at 24 with …",
          scalarCount(WindowDrop::shownBoardName(std::string(30, 'x'))) == 25);
    check("old colours read as their new names", SidebarState::boardColorName("amber") == "gold" &&
                                                     SidebarState::boardColorName("graphite") == "graphite" &&
                                                     SidebarState::boardColorName("pink") == "magenta");
    check("an unknown or missing colour is purple", SidebarState::boardColorName("chartreuse") == "purple");
    // magenta is the last colour and red the first, so this one step tests the wrap.
    check("the field's dot steps through all fifteen and wraps",
          SidebarState::nextBoardColor("blue") == "violet" && SidebarState::nextBoardColor("magenta") == "red");
    const auto& faces = IconDrawing::boardIcons();
    // The count is fixed, so adding or removing a face means changing it here too. folder must
    // stay in front as well as being the fallback for an unknown name.
    check("69 faces, folder first; an unknown face is folder",
          faces.size() == 69 && faces.front().name == "folder" &&
              SidebarState::boardFace(std::string("banana")).name == "folder" &&
              SidebarState::boardFace(std::string("bolt")).name == "bolt");
    check("the folder face is the folder drawing",
          SidebarState::boardFace(std::string("folder")) == IconDrawing::folder());
    bool white = true;
    // Compares addresses, not values: tickColour has to return a reference to the shared
    // Colours::white itself. A separate colour that looks equally white would fail.
    for (std::string_view colour : SidebarState::boardColorNames())
        white = white && &BoardFacePicker::tickColour(std::string(colour)) == &Colours::white;
    check("every offered colour takes a white tick", white);

    using namespace UpdateCard;
    check("update card: hidden stays hidden", !shown(std::nullopt, Updater::Hidden{}, false));
    check("update card: a failure offers Retry update",
          line(*shown(std::nullopt, Updater::Failed{"The update could not be downloaded."}, false)) == "Retry update");
    check("update card: one line each", line(Downloading{24, 0, 0}) == "Updating 24%");
    // Updater::Downloading goes in and the card's form comes out, with the percentage and both
    // sizes unchanged. Rounding is left to sizeText, checked next.
    check("update card: downloading carries its numbers",
          shown(std::nullopt, Updater::Downloading{24, 9.6, 12.8}, false) == Shown(Downloading{24, 9.6, 12.8}));
    // The card's own size text stands for the format "%.1f MB".
    check("update card: sizes with one decimal", sizeText(9.6) == "9.6 MB" && sizeText(12.84) == "12.8 MB");

    SidebarState blank;
    check("blank sidebar menu: New board, the import row, New tag, Collapse sidebar",
          itemTitles(blank.addMenu()) ==
              std::vector<std::string>{"New board", "From Pinterest, Are.na or Cosmos", "New tag", "Collapse sidebar"});
    // The label speaks of the three services; the rows are the empty board and the one import row.
    check("Add board's menu: Empty board, then the three services by name",
          itemTitles(blank.addBoardMenu()) ==
              std::vector<std::string>{"Empty board", "From Pinterest, Are.na or Cosmos"});
}

} // namespace roza::SelfTest
