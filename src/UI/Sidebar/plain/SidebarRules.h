#pragma once

// The sidebar's rules, apart from any window: the identities of its rows and open fields, the lines
// of the boards list, the counts beside rows, moving a board in the order, the row that shows as
// selected, the limits on typed names, the board colours, and the row the pointer lights. The
// sidebar's state (SidebarState) inherits them, so they are reached as SidebarState::boardLines and
// so on; the window's model counts with them.

#include "kit/plain/RowUnderPointer.h"
#include "library/BoardGroup.h"
#include "library/ItemList.h"
#include "library/LibraryItem.h"
#include "model/plain/Route.h"

#include <array>
#include <cstddef>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace roza {

// One row of the sidebar (selection, hover, lit rows and frames).
struct SidebarRowID {
    enum class Case { all, unsorted, recent, saved, tags, trash, askAI, board, group, addBoard, tag, newTag, field };
    Case kind = Case::all;
    std::string name; // boards, groups and tags

    static SidebarRowID of(Case fixed) { return {fixed, {}}; }
    static SidebarRowID board(std::string name) { return {Case::board, std::move(name)}; }
    static SidebarRowID group(std::string name) { return {Case::group, std::move(name)}; }
    static SidebarRowID tag(std::string name) { return {Case::tag, std::move(name)}; }
    bool operator==(const SidebarRowID&) const = default;
    auto operator<=>(const SidebarRowID&) const = default;

    // The case name ("all", "askAI"), and for boards, groups and tags the name as a quoted literal
    // after it: board("Mood \"A\"").
    std::string text() const;
};

// The inline name field that is open (at most one in the sidebar).
struct SidebarEditing {
    enum class Case { renameBoard, renameTag, renameGroup, newBoard, newTag, newGroup };
    Case kind = Case::newBoard;
    std::string name; // the old name of a rename

    static SidebarEditing of(Case kind, std::string name = {}) { return {kind, std::move(name)}; }
    bool operator==(const SidebarEditing&) const = default;
    // Whether the field names a board (and so carries a colour dot).
    bool namesBoard() const { return kind == Case::renameBoard || kind == Case::newBoard; }
    bool namesTag() const { return kind == Case::renameTag || kind == Case::newTag; }
};

// One line of the boards list.
struct BoardListLine {
    enum class Case { board, group, groupField, renameGroupField, renameBoardField, newBoardField, addBoard };
    Case kind = Case::addBoard;
    std::string name;    // the board's or group's name
    bool nested = false; // a board listed under its group
    BoardGroup group;    // a group line's group

    bool operator==(const BoardListLine&) const = default;
    // The row the line is: a board, a group, Add board, or a field.
    SidebarRowID row() const;
    bool isField() const {
        return kind == Case::groupField || kind == Case::renameGroupField || kind == Case::renameBoardField ||
               kind == Case::newBoardField;
    }
};

// Where a dragged board would land against a row.
enum class DropEdge { before, after };

struct SidebarRules {
    // --- counts ---------------------------------------------------------------------------------------
    // The three counts beside the rows, from one pass over the items: `all` and `unsorted` as below,
    // and `boards` as boardCounts.
    struct Counts {
        std::size_t all = 0;
        std::size_t unsorted = 0;
        std::map<std::string, std::size_t> boards;
        bool operator==(const Counts&) const = default;
    };
    static Counts counts(const ItemList& items);
    // The counts of one list after another, each brought from the last: the runs of places the new
    // list shares with the last one counted (ItemList::sharesChunk) are not looked at again, so the
    // counts after a change of a few items cost the runs that hold them.
    class Counter {
    public:
        const Counts& count(const ItemList& items);
        // The counts of the list counted last.
        const Counts& counts() const { return totals_; }

    private:
        friend struct SidebarRules;
        // The counts of one run of places.
        struct Part {
            std::size_t all = 0;
            std::size_t unsorted = 0;
            std::vector<std::pair<std::string, std::size_t>> boards;
        };
        static Part countRun(const ItemList& items, std::size_t start, std::size_t end);
        // Runs counted together on one thread of the pool.
        static constexpr std::size_t kRunsInSlice = 32;
        void take(const Part& part, bool adding);

        ItemList counted_;
        std::vector<Part> parts_;
        Counts totals_;
    };
    // Live pictures, videos and links (the All row).
    static std::size_t mediaCount(const ItemList& items);
    // Those of them on no board, or on the board with the empty name (the Unsorted row).
    static std::size_t unsortedCount(const ItemList& items);
    // Live items of every kind per board, the empty board name counted under itself.
    static std::map<std::string, std::size_t> boardCounts(const ItemList& items);
    // Each tag of each live item, a repeated tag counted each time.
    static std::map<std::string, std::size_t> tagCounts(const ItemList& items);

    // --- the boards list ----------------------------------------------------------------------------
    // The ungrouped boards, the new group's field, each group with its boards unless folded, and last
    // the new board's field or Add board. Names compare as exact bytes.
    static std::vector<BoardListLine> boardLines(const std::vector<std::string>& boards,
                                                 const std::vector<BoardGroup>& groups,
                                                 const std::set<std::string>& folded,
                                                 const std::optional<SidebarEditing>& editing);
    // The order with `board` moved before (or after) `target`; none when nothing would change, the
    // two are one board, or either is not in the order.
    static std::optional<std::vector<std::string>>
    movedBoards(const std::vector<std::string>& order, const std::string& board, const std::string& target, bool after);
    // The edge of a row a drop at `y` (from the row's top) lands on: the upper half is before.
    static DropEdge dropEdge(double y, double rowHeight);

    // The row that shows as selected for a route and a search text.
    static std::optional<SidebarRowID> selectedRow(const Route& route, std::string_view search);

    // --- names ---------------------------------------------------------------------------------------
    static constexpr std::size_t kNameLimit = 40;
    static constexpr std::size_t kLinkLimit = 400;
    // The text cut to 40 Unicode scalars (400 for a web address), never inside a character.
    static std::string clipName(std::string_view text);
    // Letters left before the limit, shown from 32 on; none below that and for a web address.
    static std::optional<int> lettersLeft(std::string_view text);
    // What a name field of `limit` letters shows once `count` are typed: the letters left, from eight
    // before the limit on (0 past it); none before that. The sidebar's names and the inspector's tag
    // field tell their limit so.
    static std::optional<int> lettersLeft(std::size_t count, std::size_t limit);
    // The name trimmed of white space and new lines; none when nothing is left.
    static std::optional<std::string> trimmedName(std::string_view text);

    // --- colours -------------------------------------------------------------------------------------
    // The fifteen colours a board's dot steps through, in order.
    static const std::array<std::string_view, 15>& boardColorNames();
    // A stored colour name as read: old names as their new ones, unknown and missing as "purple".
    static std::string boardColorName(const std::optional<std::string>& name);
    // The colour after this one in the cycle (from the first place for one outside it).
    static std::string nextBoardColor(const std::optional<std::string>& name);

    // --- menus ---------------------------------------------------------------------------------------
    // A rectangle in menu coordinates (y growing downward).
    struct MenuBox {
        double x = 0, y = 0, width = 0, height = 0;
        double right() const { return x + width; }
        double bottom() const { return y + height; }
        bool operator==(const MenuBox&) const = default;
    };
    struct MenuPlacement {
        MenuBox frame;
        double growX = 0;    // the point along the card's width it grows from, 0 to 1
        bool upward = false; // the card opens above its control
        bool operator==(const MenuPlacement&) const = default;
    };
    // Where a sidebar menu of `width` by `height` opens at its control `anchor`, kept 12 points inside
    // `bounds` and 6 from the control: above or below by the room there (`preferBelow` leans
    // downward), cut to the room and never below 0, its left edge at the control's and inside the
    // bounds.
    static MenuPlacement placeMenu(const MenuBox& anchor, const MenuBox& bounds, double width, double height,
                                   bool preferBelow);
    // Whether the click that just closed a menu (`closedAt` seconds, at `x`, `y`) was on this control,
    // so it toggles the menu shut instead of opening it again: under 0.4 s ago, within 1 point of it.
    static bool menuJustClosedOn(const MenuBox& anchor, double now, double closedAt, double x, double y);
    // The tag delete question's message: "It comes off 1 item. …", else the count in the user's locale.
    static std::string tagDeleteMessage(std::size_t count);
    // The moved toast: "Moved to <board>" for one item, else "Moved 3 to <board>" (the count in the
    // user's locale); the board name as notices show it.
    static std::string movedMessage(std::size_t count, const std::string& shownBoard);

    // --- hover ---------------------------------------------------------------------------------------
    using RowFrame = RowSpan<SidebarRowID>;
    // The row under a vertical position, over frames sorted by their top (rowUnderPointer).
    static std::optional<SidebarRowID> sidebarHoverRow(const std::vector<RowFrame>& rows, double y) {
        return rowUnderPointer(rows, y);
    }
};

} // namespace roza
